// What comes back: statuses and redirect targets (never followed), the body capacity rules,
// chunked and compressed bodies, and bodies the server cuts short (a failed request).
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host_support.h"
#include "platform/linux/error_numbers.h"

namespace {

TEST(Responses, StatusIsReturnedAndLocationKeptFor3xxOnly) {
    struct Row {
        int code;
        const char* locationParam;  // percent-encoded, or null for no Location header
        const char* expected;       // what HttpGetLocation gives afterwards
    };
    // One session throughout: each row also shows that the previous target does not linger.
    const Row rows[] = {
        {200, "%2Fnot-a-redirect", ""},
        {300, "%2Fthree-hundred", "/three-hundred"},
        {299, "%2Fx", ""},
        {301, "http%3A%2F%2Flocalhost%2Fabs%3Fq%3D1", "http://localhost/abs?q=1"},
        {302, nullptr, ""},
        {303, "%2Fsee-other", "/see-other"},
        {304, "%2Fnot-modified", "/not-modified"},
        {307, "%2Ftemporary", "/temporary"},
        {308, "%2Fpermanent", "/permanent"},
        {399, "%2Flast", "/last"},
        {400, "%2Fbad", ""},
        {404, nullptr, ""},
        {500, "%2Ferror", ""},
    };
    Session s;
    for (const Row& row : rows) {
        std::string query = "/status?code=" + std::to_string(row.code);
        if (row.locationParam != nullptr) query += std::string("&location=") + row.locationParam;
        const Response r = Get(s, HttpUrl(query));
        EXPECT_EQ(r.status, row.code) << query;
        EXPECT_EQ(r.body, row.code == 304 ? "" : "status " + std::to_string(row.code) + "\n")
            << query;
        EXPECT_EQ(Location(s), row.expected) << query;
    }
}

// A CR that no LF follows, inside a Location or a Set-Cookie value, is handed back as a space:
// the host never finds a CR that could end a line where it reuses the text, and no cookie is
// made of what follows the CR.
TEST(Responses, ABareCrInLocationOrSetCookieComesBackAsASpace) {
    Session s;
    const Response r = Get(s, HttpUrl("/setcookie?code=302&v=a%3D1%0Db%3D2"
                                      "&location=%2Fcr%0DSet-Cookie%3A%20crinj%3D1"));
    EXPECT_EQ(r.status, 302);
    EXPECT_EQ(Location(s), "/cr Set-Cookie: crinj=1");
    EXPECT_EQ(Cookies(s), "a=1 b=2");
    EXPECT_EQ(EchoGet(s).Only("Cookie"), "a=1 b=2");
}

TEST(Responses, RedirectIsNotFollowed) {
    Session s;
    const Response r = Get(s, HttpUrl("/status?code=302&location=%2Fecho"));
    EXPECT_EQ(r.status, 302);
    EXPECT_EQ(r.body, "status 302\n");
    // A POST answered with 303 is not turned into a GET of the target either.
    const Response p = Post(s, HttpUrl("/status?code=303&location=%2Fecho"), "a=1");
    EXPECT_EQ(p.status, 303);
    EXPECT_EQ(p.body, "status 303\n");
    EXPECT_EQ(Location(s), "/echo");
}

TEST(Responses, BodyCapacityRules) {
    struct Row {
        const char* what;
        int size;           // body bytes the server sends
        bool nullLength;    // pass a null responseLength
        int capacity;       // *responseLength on the way in
        int expectedCount;  // body bytes stored
    };
    const Row rows[] = {
        {"null length: 4096", 10000, true, 0, 4095},
        {"capacity 0: 4096", 10000, false, 0, 4095},
        {"negative capacity: 4096", 10000, false, -7, 4095},
        {"capacity 1: only the zero byte", 100, false, 1, 0},
        {"exact fit", 100, false, 101, 100},
        {"cut by one", 100, false, 100, 99},
        {"room to spare", 100, false, 5000, 100},
        {"empty body", 0, false, 10, 0},
        {"large body", (1 << 20) + 3, false, 2 << 20, (1 << 20) + 3},
    };
    // One session: a cut body must not spoil the requests after it.
    Session s;
    for (const Row& row : rows) {
        const std::size_t bufferSize = 4 << 20;
        std::vector<char> buffer(bufferSize, 'x');
        int length = row.capacity;
        const std::wstring url = HttpUrl("/bytes?size=" + std::to_string(row.size));
        const int status =
            Vh().Get(s, url.c_str(), buffer.data(), row.nullLength ? nullptr : &length);
        ASSERT_EQ(status, 200) << row.what;
        if (!row.nullLength) {
            EXPECT_EQ(length, row.expectedCount) << row.what;
        }
        const std::size_t count = static_cast<std::size_t>(row.expectedCount);
        EXPECT_TRUE(std::string(buffer.data(), count) == Pattern(count)) << row.what;
        EXPECT_EQ(buffer[count], '\0') << row.what;
        EXPECT_EQ(buffer[count + 1], 'x') << row.what << ": written past the zero byte";
    }
}

TEST(Responses, NullBufferSkipsBodyButKeepsTheRest) {
    Session s;
    int length = 100;
    const std::wstring url = HttpUrl("/setcookie?v=k%3Dv&code=302&location=%2Fnext");
    EXPECT_EQ(Vh().Get(s, url.c_str(), nullptr, &length), 302);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(Location(s), "/next");
    EXPECT_EQ(Cookies(s), "k=v");
    EXPECT_EQ(Get(s, HttpUrl("/bytes?size=10")).body, Pattern(10));
}

TEST(Responses, ChunkedAndCompressedBodiesArriveDecoded) {
    struct Row {
        const char* path;
        bool compressed;
    };
    const Row rows[] = {
        {"/bytes?size=70000", false},        {"/chunked?size=70000&chunk=777", false},
        {"/gzip?size=70000", true},          {"/deflate?size=70000", true},
        {"/deflate?size=70000&raw=1", true},
    };
    Session s;
    for (const Row& row : rows) {
        if (row.compressed && SkipOnWine(std::string("decoding ") + row.path,
                                         "Wine's WinHTTP has no decompression option")) {
            continue;
        }
        const Response r = Get(s, HttpUrl(row.path));
        EXPECT_EQ(r.status, 200) << row.path;
        EXPECT_EQ(r.length, 70000) << row.path;
        EXPECT_TRUE(r.body == Pattern(70000)) << row.path << ": body differs";
    }
}

// A highly compressible body decodes to MiBs from the network reads that come with the head,
// before any is asked for: all of it still reaches a buffer large enough for it.
TEST(Responses, LargeCompressedBodyFillsALargeBufferWhole) {
    if (SkipOnWine("decoding an 8 MiB gzip body", "Wine's WinHTTP has no decompression option")) {
        return;
    }
    constexpr int SIZE = 8 << 20;
    Session s;
    for (const char* path : {"/gzip?size=8388608", "/gzip?size=8388608&text=1"}) {
        std::vector<char> buffer(SIZE + 1024);
        int length = static_cast<int>(buffer.size());
        const std::wstring url = HttpUrl(path);
        EXPECT_EQ(Vh().Get(s, url.c_str(), buffer.data(), &length), 200) << path;
        EXPECT_EQ(length, SIZE) << path;
        if (std::string(path).find("text") == std::string::npos) {
            EXPECT_TRUE(std::string(buffer.data(), SIZE) == Pattern(SIZE)) << path;
        }
    }
}

TEST(Responses, BodyCutByTheServerFailsTheRequest) {
    Session s;
    // A clean close after 300 of 1000 announced bytes: some platforms take it for the end of
    // the body, and the library compares the body with the length the head announced.
    const Response shortBody = Get(s, HttpUrl("/short?size=1000&sent=300"));
    EXPECT_EQ(shortBody.status, ERR_RECEIVE);
    EXPECT_EQ(shortBody.length, 0);
    EXPECT_EQ(LastErrorText(s), ErrorText(NUMBER_CONNECTION_ERROR));

    // A reset after 300 bytes (it may overtake the head as well).
    const Response reset = Get(s, HttpUrl("/reset?size=1000&sent=300"));
    EXPECT_EQ(reset.status, ERR_RECEIVE);
    EXPECT_EQ(reset.length, 0);
    if (!SkipOnWine("error 12030 for a reset", "Wine's WinHTTP passes on the raw socket error")) {
        EXPECT_EQ(LastErrorText(s), ErrorText(NUMBER_CONNECTION_ERROR));
    }

    // The session goes on working on a new connection.
    EXPECT_EQ(Get(s, HttpUrl("/bytes?size=500")).body, Pattern(500));
}

}  // namespace
