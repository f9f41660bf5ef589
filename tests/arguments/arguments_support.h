// The table of bad arguments: what a row is, what it expects, and the sessions it runs on.
//
// Every row runs on fresh sessions: one prepared session with known cookies, redirect target,
// last error and User-Agent (the one rows name), a bystander session that no row names, and a
// closed handle. After the call, the row's result, the length it stored and the caller's
// buffer (canary bytes past what the rule writes) are checked, then the state of both sessions
// as a host reads it, including what the server receives from them on the next request.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host_support.h"
#include "platform/linux/error_numbers.h"
#include "platform/seam.h"

namespace args {

inline constexpr std::size_t BUFFER_SIZE = 8192;  // room for the 4096-byte default capacity
inline constexpr char CANARY = '\xA5';

// What a row's call works with.
struct Ctx {
    int session = 0;    // the prepared session
    int bystander = 0;  // another open session that no row names
    int closed = 0;     // a handle that was open and has been closed
    std::vector<char> buffer = std::vector<char>(BUFFER_SIZE, CANARY);
    int length = 0;  // the row's length variable, passed by address
    int result = 0;  // what the call returned
    char* buf() { return buffer.data(); }
};

// What the caller's buffer must hold after the call; every byte past it must still be a canary.
struct Written {
    enum Kind { Exactly, Counted, Within } kind = Exactly;
    std::string bytes = {};  // Exactly: these bytes at the front (empty: untouched)
    int within = 0;          // Within: the first `within` bytes may hold anything
};
Written Untouched();
Written Bytes(std::string bytes);
Written CountedBody();  // the stored count of body bytes, then a zero byte
Written AnythingWithin(int bytes);

// The prepared session's state after the row, as far as it differs from the prepared one.
struct Expect {
    std::optional<int> result = {};
    std::optional<int> length = {};
    Written written = {};
    std::optional<std::string> cookies = {};
    std::optional<std::string> location = {};
    std::optional<unsigned long> lastError = {};
    std::optional<std::string> agent = {};         // as received; "(none)" when no line came
    std::optional<std::string> cookieHeader = {};  // as received; default: the cookies, or "(none)"
    bool echo = true;  // false: no request afterwards (a Cookie line too long to send)
    std::function<void(const Ctx&)> check = {};  // anything else the row asserts
};

struct Row {
    std::string name = {};
    std::function<void(Ctx&)> call = {};
    Expect expect = {};
};
// How the test output shows a row: by its name.
void PrintTo(const Row& row, std::ostream* out);

// The groups of the table, and the whole table in order.
std::vector<Row> HandleRows();
std::vector<Row> PointerRows();
std::vector<Row> UrlRows();
std::vector<Row> TextRows();
std::vector<Row> AllRows();

// The prepared session: its agent, cookies and redirect target; its last error is
// CANNOT_CONNECT. The thread's own last error is UNRECOGNIZED_SCHEME when a row starts.
inline constexpr const wchar_t* AGENT = L"RowAgent/1";
inline constexpr const char* COOKIES = "keep=1";
inline constexpr const char* LOCATION = "/kept";

// A request that changes the prepared state in a known way: 302 to /new, cookie new=2, and the
// body "status 302\n".
std::wstring RedirectUrl();
inline constexpr const char* REDIRECT_BODY = "status 302\n";

// The ASCII text as wide text, and a wide text with one unit put in.
std::wstring W(const std::string& text);
std::string Hex2(unsigned value);  // "%0D": the escape of one byte

// Fresh sessions in their prepared states; Finish closes them.
Ctx Prepare();
void Finish(const Ctx& ctx);
// Every assertion of the row, each naming it.
void CheckRow(const Row& row, Ctx& ctx);

// Compares two texts without printing megabytes: sizes, and where they first differ.
testing::AssertionResult SameText(const std::string& actual, const std::string& expected);

}  // namespace args
