// Rows: null and non-null pointers in every combination each export allows, and negative,
// zero, one and huge lengths, on the prepared session.
#include <climits>

#include "arguments_support.h"

namespace args {
namespace {

// After RedirectUrl() the session holds its cookie and redirect target.
const Expect kRedirected{.cookies = "keep=1; new=2", .location = "/new"};

// Works on its own copy and overwrites only the cookies and the target, so a caller states just
// the result, length and buffer of its row.
Expect Redirected(Expect e) {
    e.cookies = kRedirected.cookies;
    e.location = kRedirected.location;
    return e;
}

// Part(false, "url") gives "null url", and Part(true, "url") gives "url".
std::string Part(bool given, const char* name) {
    return given ? name : std::string("null ") + name;
}

// HttpGet and HttpPost with each of url, body (POST only), buffer and length null or not.
void RequestPointerRows(std::vector<Row>& rows) {
    // 11 body bytes and the zero byte, 12 in all.
    const std::string body = std::string(REDIRECT_BODY) + '\0';
    for (bool post : {false, true}) {
        // Each bit of the mask says whether one pointer is given. Bit 8, the body, exists for POST
        // only, hence 16 masks there and 8 for GET. Mask 5 is 1 + 4: url and length given, buffer
        // null.
        for (int mask = 0; mask < (post ? 16 : 8); ++mask) {
            // For GET, data stays false because the mask stops at 7, so any test of it must also
            // ask for post.
            const bool url = mask & 1, buffer = mask & 2, length = mask & 4, data = mask & 8;
            std::string name = post ? "HttpPost(" : "HttpGet(";
            name += Part(url, "url") + ", ";
            if (post) name += Part(data, "body") + " of length 3, ";
            name += Part(buffer, "buffer") + ", " + Part(length, "length") + ")";
            // Captures by value, since the loop variables are gone by the time the row runs.
            auto call = [=](Ctx& c) {
                // Held in a local so that the pointer taken from it stays valid during the call.
                const std::wstring target = RedirectUrl();
                c.length = 64;
                const wchar_t* u = url ? target.c_str() : nullptr;
                char* b = buffer ? c.buf() : nullptr;
                int* l = length ? &c.length : nullptr;
                c.result = post ? Vh().Post(c.session, u, data ? "a=1" : nullptr, 3, b, l)
                                : Vh().Get(c.session, u, b, l);
            };
            // The branches follow the order of refusal: a POST with both url and body null expects
            // ERR_BAD_URL, not ERR_SEND. A null buffer or length is no error. The request is still
            // made, so the new cookie and target are expected even when nothing can be copied out.
            Expect e;
            if (!url) {
                e = {.result = ERR_BAD_URL, .written = Untouched()};
            } else if (post && !data) {
                // A body that is not there: refused before anything is opened.
                e = {.result = ERR_SEND,
                     .written = Untouched(),
                     .lastError = PLATFORM_ERROR_INVALID_PARAMETER};
            } else {
                e = Redirected({.result = 302, .written = buffer ? Bytes(body) : Untouched()});
            }
            // The stored length counts bytes copied, not bytes received: mask 7 of HttpGet expects
            // 11, but mask 5, without a buffer, expects 0 although the result is also 302.
            if (length) e.length = e.result == 302 && buffer ? 11 : 0;
            if (!length) e.length = 64;  // the row's variable, never passed
            rows.push_back({name, call, e});
        }
    }
}

// The capacity in *responseLength: below 1 means 4096, 1 leaves room for the zero byte only.
void CapacityRows(std::vector<Row>& rows) {
    // 4095 body bytes and the zero byte fill the default capacity of 4096 exactly.
    const std::string full = Pattern(4095) + '\0';
    struct Case {
        const char* name;
        // When false, the call gets a null pointer and the row's variable must keep the value in
        // capacity.
        bool givesLength;
        int capacity;
    };
    const Case defaults[] = {{"a null length", false, 0},
                             {"capacity 0", true, 0},
                             {"capacity -1", true, -1},
                             {"capacity INT_MIN", true, INT_MIN}};
    for (bool post : {false, true}) {
        const char* fn = post ? "HttpPost, " : "HttpGet, ";
        for (const Case& k : defaults) {
            // A 200 answer also clears the prepared redirect target, so these rows expect an empty
            // location.
            rows.push_back({std::string(fn) + k.name + ": 4095 bytes of a longer body",
                            [=](Ctx& c) {
                                // The 5000 bytes exceed the default capacity, so the cut at 4095
                                // is visible.
                                const std::wstring url = HttpUrl("/bytes?size=5000");
                                c.length = k.capacity;
                                int* l = k.givesLength ? &c.length : nullptr;
                                c.result =
                                    post ? Vh().Post(c.session, url.c_str(), "a", 1, c.buf(), l)
                                         : Vh().Get(c.session, url.c_str(), c.buf(), l);
                            },
                            {.result = 200,
                             .length = k.givesLength ? 4095 : k.capacity,
                             .written = Bytes(full),
                             .location = ""}});
        }
        const struct {
            const char* name;
            int capacity;
            // What fits beside the zero byte; its size is also the expected stored length.
            // Capacity 2 leaves room for "s" and stores 1, and capacity 12 is the exact fit for
            // the 11-byte body.
            std::string stored;
        } sizes[] = {{"capacity 1: the zero byte only", 1, ""},
                     {"capacity 2: one byte", 2, "s"},
                     {"capacity 12: the whole body", 12, REDIRECT_BODY},
                     {"capacity INT_MAX", INT_MAX, REDIRECT_BODY}};
        for (const auto& k : sizes) {
            rows.push_back(
                {std::string(fn) + k.name,
                 [=](Ctx& c) {
                     const std::wstring url = RedirectUrl();
                     // INT_MAX claims far more room than the buffer has. This works because only
                     // the body and its zero byte are written, and the canaries after them must
                     // survive.
                     c.length = k.capacity;
                     c.result = post ? Vh().Post(c.session, url.c_str(), "a", 1, c.buf(), &c.length)
                                     : Vh().Get(c.session, url.c_str(), c.buf(), &c.length);
                 },
                 Redirected({.result = 302,
                             .length = static_cast<int>(k.stored.size()),
                             .written = Bytes(k.stored + '\0')})});
        }
    }
}

// bodyLength below 1 sends an empty body; a null body with a positive length sends nothing.
void BodyLengthRows(std::vector<Row>& rows) {
    // Static, so the pointer copied into each row is still valid when the row runs. It holds 7
    // bytes before its terminator, with a zero byte at index 5. The expected text is therefore
    // built with an explicit size; from the pointer alone it would end after "a=1&b".
    static const char kBody[] = "a=1&b\0z";
    const struct {
        const char* name;
        const char* body;
        int length;
        std::string sent;
    } cases[] = {
        {"bodyLength 7, a zero byte inside", kBody, 7, std::string(kBody, 7)},
        {"bodyLength 3", kBody, 3, "a=1"},
        {"bodyLength 0", kBody, 0, ""},
        {"bodyLength -1", kBody, -1, ""},
        {"bodyLength INT_MIN", kBody, INT_MIN, ""},
        {"null body, bodyLength 0", nullptr, 0, ""},
        {"null body, bodyLength -7", nullptr, -7, ""},
    };
    for (const auto& k : cases) {
        const std::string sent = k.sent;
        rows.push_back({std::string("HttpPost, ") + k.name,
                        [=](Ctx& c) {
                            // The whole buffer is offered so that the echoed request is not cut
                            // before it is parsed.
                            c.length = static_cast<int>(BUFFER_SIZE);
                            c.result = Vh().Post(c.session, HttpUrl("/echo").c_str(), k.body,
                                                 k.length, c.buf(), &c.length);
                        },
                        {.result = 200,
                         .written = CountedBody(),
                         .location = "",
                         .check = [sent](const Ctx& c) {
                             // Takes the stored length as the size, because the echo may contain a
                             // zero byte from the body.
                             const EchoedRequest echoed = ParseEcho(
                                 std::string(c.buffer.data(), static_cast<std::size_t>(c.length)));
                             EXPECT_EQ(echoed.body, sent) << "body sent";
                             // Content-Length must appear exactly as the size sent, so an empty
                             // body still needs the line with "0".
                             EXPECT_EQ(echoed.Only("Content-Length"), std::to_string(sent.size()));
                         }}});
    }
    // The smallest and the largest positive length: with a null body both are refused before
    // anything is sent, and the last error changes from the prepared one.
    for (int length : {1, INT_MAX}) {
        rows.push_back(
            {"HttpPost, null body, bodyLength " + std::string(length == 1 ? "1" : "INT_MAX"),
             [=](Ctx& c) {
                 c.length = 64;
                 c.result = Vh().Post(c.session, HttpUrl("/echo").c_str(), nullptr, length, c.buf(),
                                      &c.length);
             },
             {.result = ERR_SEND,
              .length = 0,
              .written = Untouched(),
              .lastError = PLATFORM_ERROR_INVALID_PARAMETER}});
    }
}

// The copy-out rule of HttpGetCookies and HttpGetLocation, for a text of `text` bytes.
void CopyOutRows(std::vector<Row>& rows, const char* fn, std::function<void(int, char*, int*)> copy,
                 const std::string& text) {
    // The size without the zero byte: 6 for "keep=1" and 5 for "/kept".
    const int size = static_cast<int>(text.size());
    const struct {
        std::string name;
        bool buffer;
        bool length;
        // Capacity counts the zero byte. For "keep=1", capacity 7 takes it whole, and capacity 6
        // gives "keep=" and the zero byte. The stored length is 6 in both cases, since it reports
        // the full size and not what was copied; that lets a caller ask for the size first with
        // capacity 0.
        int capacity;
        Written written;
    } cases[] = {
        {"capacity 64", true, true, 64, Bytes(text + '\0')},
        {"capacity of the size + 1", true, true, size + 1, Bytes(text + '\0')},
        {"capacity of the size: cut by one", true, true, size,
         Bytes(text.substr(0, text.size() - 1) + '\0')},
        {"capacity 1: the zero byte only", true, true, 1, Bytes(std::string(1, '\0'))},
        {"capacity 0: size only", true, true, 0, Untouched()},
        {"capacity -1: size only", true, true, -1, Untouched()},
        {"capacity INT_MIN: size only", true, true, INT_MIN, Untouched()},
        {"capacity INT_MAX", true, true, INT_MAX, Bytes(text + '\0')},
        {"null buffer, capacity 64", false, true, 64, Untouched()},
        {"null buffer, capacity 0", false, true, 0, Untouched()},
        {"null length", true, false, 64, Untouched()},
        {"null buffer, null length", false, false, 64, Untouched()},
    };
    for (const auto& k : cases) {
        const bool buffer = k.buffer, length = k.length;
        const int capacity = k.capacity;
        rows.push_back({std::string(fn) + ", " + k.name,
                        [=](Ctx& c) {
                            // Set even when the pointer is not passed; the row then expects this
                            // value unchanged.
                            c.length = capacity;
                            copy(c.session, buffer ? c.buf() : nullptr,
                                 length ? &c.length : nullptr);
                        },
                        {.length = length ? size : capacity, .written = k.written}});
    }
}

// HttpGetLastError's own rule: the whole message or no usable text; the size with the zero
// byte for a null length.
void LastErrorRows(std::vector<Row>& rows) {
    const std::string message = ErrorText(NUMBER_CANNOT_CONNECT);
    const int size = static_cast<int>(message.size());  // 33
    // The result is the message size at whatever capacity is given, and one more for a null
    // length: 33 or 34. A capacity of 33 is one short, so the first 33 bytes may hold anything,
    // but byte 34 must still be a canary.
    const struct {
        std::string name;
        bool buffer;
        bool length;
        int capacity;
        int result;
        Written written;
    } cases[] = {
        {"capacity 64", true, true, 64, size, Bytes(message + '\0')},
        {"capacity of the size + 1", true, true, size + 1, size, Bytes(message + '\0')},
        {"capacity of the size: no usable text", true, true, size, size, AnythingWithin(size)},
        {"capacity 1: no usable text", true, true, 1, size, AnythingWithin(1)},
        {"capacity 0", true, true, 0, size, Untouched()},
        {"capacity -1", true, true, -1, size, Untouched()},
        {"capacity INT_MIN", true, true, INT_MIN, size, Untouched()},
        {"capacity INT_MAX", true, true, INT_MAX, size, Bytes(message + '\0')},
        {"null buffer", false, true, 64, size, Untouched()},
        {"null length: the size with its zero byte", true, false, 64, size + 1, Untouched()},
        {"null buffer, null length", false, false, 64, size + 1, Untouched()},
    };
    for (const auto& k : cases) {
        const bool buffer = k.buffer, length = k.length;
        const int capacity = k.capacity;
        rows.push_back(
            {"HttpGetLastError, " + k.name,
             [=](Ctx& c) {
                 // Serves both as the capacity passed in and, for a null length, as the value that
                 // must remain.
                 c.length = capacity;
                 c.result = Vh().GetLastError(c.session, buffer ? c.buf() : nullptr,
                                              length ? &c.length : nullptr);
             },
             {.result = k.result, .length = length ? size : capacity, .written = k.written}});
    }
}

}  // namespace

std::vector<Row> PointerRows() {
    std::vector<Row> rows;
    RequestPointerRows(rows);
    CapacityRows(rows);
    BodyLengthRows(rows);
    // The library is loaded after the table is made: the exports are looked up at call time.
    CopyOutRows(
        rows, "HttpGetCookies", [](int h, char* b, int* l) { Vh().GetCookies(h, b, l); }, COOKIES);
    // "/kept" has another size than the cookie text, so the same cases give other cuts: capacity 5
    // yields "/kep" and the zero byte, with 5 stored.
    CopyOutRows(
        rows, "HttpGetLocation", [](int h, char* b, int* l) { Vh().GetLocation(h, b, l); },
        LOCATION);
    // Unlike a cut text, an empty one gets no zero byte: length 0 is the only sign, and the buffer
    // keeps its old contents.
    rows.push_back({"HttpGetCookies, an empty list leaves the buffer untouched",
                    [](Ctx& c) {
                        Vh().ClearCookies(c.session);
                        c.length = 64;
                        Vh().GetCookies(c.session, c.buf(), &c.length);
                    },
                    {.length = 0, .written = Untouched(), .cookies = ""}});
    rows.push_back({"HttpGetLocation, no target leaves the buffer untouched",
                    [](Ctx& c) {
                        // A 200 answer removes the prepared target. If this request fails, the
                        // assertion leaves only the lambda, and the row's checks still run.
                        ASSERT_EQ(Vh().Get(c.session, HttpUrl("/status").c_str(), nullptr, nullptr),
                                  200);
                        c.length = 64;
                        Vh().GetLocation(c.session, c.buf(), &c.length);
                    },
                    {.length = 0, .written = Untouched(), .location = ""}});
    LastErrorRows(rows);
    rows.push_back({"HttpSetUserAgent, null agent changes nothing",
                    [](Ctx& c) { Vh().SetUserAgent(c.session, nullptr); },
                    {}});
    // Null counts as an empty text here, whereas a null agent is ignored.
    rows.push_back({"HttpSetCookies, null text empties the list",
                    [](Ctx& c) { Vh().SetCookies(c.session, nullptr); },
                    {.cookies = ""}});
    // Only the cookies are listed as changed, so the target, the last error and the agent must
    // stay as prepared.
    rows.push_back({"HttpClearCookies empties the list only",
                    [](Ctx& c) { Vh().ClearCookies(c.session); },
                    {.cookies = ""}});
    return rows;
}

}  // namespace args
