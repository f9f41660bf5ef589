// Rows: every export that takes a handle, with handles that name no open session.
#include <climits>

#include "arguments_support.h"

namespace args {
namespace {

// Builds the rows that call each listed export with handles naming no open session. Two lists are
// crossed: the bad handles, and the calls with what each should leave behind. The handle is worked
// out when a row runs, from that row's own context, and then passed to the call. The prepared and
// bystander sessions are not touched by these calls, so an expectation describes only the return
// value, the stored length and the caller's buffer.
struct BadHandle {
    const char* name;
    std::function<int(const Ctx&)> value;
};

const BadHandle kBadHandles[] = {
    {"handle 0", [](const Ctx&) { return 0; }},
    {"handle minus 1", [](const Ctx&) { return -1; }},
    {"handle 33", [](const Ctx&) { return 33; }},
    {"handle INT_MIN", [](const Ctx&) { return INT_MIN; }},
    {"handle INT_MAX", [](const Ctx&) { return INT_MAX; }},
    {"a closed handle", [](const Ctx& c) { return c.closed; }},
    // Within 1 to 32, but past the slots this process ever made (three at most).
    {"handle 31, past the table", [](const Ctx&) { return 31; }},
};

// One export called with a bad handle, and what the rule says it does then.
struct Call {
    // Becomes the first half of the row's name, as in "HttpGet, handle 33".
    const char* name;
    std::function<void(Ctx&, int)> call;
    // An empty expectation still asserts something: the prepared session must look as it did
    // before the call.
    Expect expect;
};

std::vector<Call> Calls() {
    // The rows using this start with length 64, so the expected 0 proves that the call stored it.
    const Expect refused{.result = ERR_BAD_HANDLE, .length = 0, .written = Untouched()};
    // These exports return nothing, so only the length and the buffer are checked.
    const Expect sizeZero{.length = 0, .written = Untouched()};
    const std::string threadMessage = ErrorText(NUMBER_UNRECOGNIZED_SCHEME);
    return {
        {"HttpClose", [](Ctx&, int h) { Vh().Close(h); }, {}},
        {"HttpSetUserAgent", [](Ctx&, int h) { Vh().SetUserAgent(h, L"Bad/1"); }, {}},
        {"HttpGet",
         [](Ctx& c, int h) {
             c.length = 64;
             c.result = Vh().Get(h, HttpUrl("/echo").c_str(), c.buf(), &c.length);
         },
         refused},
        {"HttpGet with a null length",
         [](Ctx& c, int h) { c.result = Vh().Get(h, HttpUrl("/echo").c_str(), c.buf(), nullptr); },
         {.result = ERR_BAD_HANDLE, .written = Untouched()}},
        {"HttpGet with a null url",
         [](Ctx& c, int h) {
             // With both the handle and the url bad, the handle decides: the result is
             // ERR_BAD_HANDLE, while the same null url on an open session gives ERR_BAD_URL.
             c.length = 64;
             c.result = Vh().Get(h, nullptr, c.buf(), &c.length);
         },
         refused},
        {"HttpPost",
         [](Ctx& c, int h) {
             c.length = 64;
             c.result = Vh().Post(h, HttpUrl("/echo").c_str(), "a=1", 3, c.buf(), &c.length);
         },
         refused},
        {"HttpPost with a null body and length",
         [](Ctx& c, int h) {
             // On an open session a null body of length 3 gives ERR_SEND; here the handle error
             // comes first.
             c.result = Vh().Post(h, HttpUrl("/echo").c_str(), nullptr, 3, c.buf(), nullptr);
         },
         {.result = ERR_BAD_HANDLE, .written = Untouched()}},
        {"HttpSetCookies", [](Ctx&, int h) { Vh().SetCookies(h, L"bad=1"); }, {}},
        {"HttpSetCookies with null", [](Ctx&, int h) { Vh().SetCookies(h, nullptr); }, {}},
        {"HttpClearCookies", [](Ctx&, int h) { Vh().ClearCookies(h); }, {}},
        {"HttpGetCookies",
         [](Ctx& c, int h) {
             c.length = 64;
             Vh().GetCookies(h, c.buf(), &c.length);
         },
         sizeZero},
        {"HttpGetCookies with a null length",
         [](Ctx& c, int h) { Vh().GetCookies(h, c.buf(), nullptr); },
         {}},
        {"HttpGetLocation",
         [](Ctx& c, int h) {
             c.length = 64;
             Vh().GetLocation(h, c.buf(), &c.length);
         },
         sizeZero},
        {"HttpGetLocation with a null length",
         [](Ctx& c, int h) { Vh().GetLocation(h, c.buf(), nullptr); },
         {}},
        // A handle that names no session reports the calling thread's own last error.
        {"HttpGetLastError",
         [](Ctx& c, int h) {
             // 64 bytes hold the 33-byte message and its zero byte. The stored length leaves the
             // zero byte out, while the size returned for a null length counts it, giving 34.
             c.length = 64;
             c.result = Vh().GetLastError(h, c.buf(), &c.length);
         },
         {.result = 33, .length = 33, .written = Bytes(threadMessage + '\0')}},
        {"HttpGetLastError with a null length",
         [](Ctx& c, int h) { c.result = Vh().GetLastError(h, c.buf(), nullptr); },
         {.result = 34, .written = Untouched()}},
    };
}

}  // namespace

std::vector<Row> HandleRows() {
    std::vector<Row> rows;
    for (const Call& call : Calls()) {
        for (const BadHandle& handle : kBadHandles) {
            // Copied because the vector from Calls() is gone once the loop ends, and the row runs
            // later.
            auto fn = call.call;
            auto value = handle.value;
            rows.push_back({std::string(call.name) + ", " + handle.name,
                            [fn, value](Ctx& c) { fn(c, value(c)); }, call.expect});
        }
    }
    return rows;
}

}  // namespace args
