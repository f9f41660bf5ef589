#include "arguments_support.h"

#include <cstdio>
#include <ostream>

#include <gtest/gtest.h>

namespace args {
namespace {

using vhtest::Printable;

// A session's state as a host reads it. Reading agent and cookie header sends a request, which
// empties the redirect target: they are read last.
struct State {
    std::string cookies;
    std::string location;
    std::string lastError;
    std::string agent;
    std::string cookieHeader;
};

const std::string& DefaultAgent() {
    static const std::string agent =
        "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
        "Chrome/120.0.0.0 Safari/537.36";
    return agent;
}

// Turns the number of lines into text, so that a header sent twice gives "(2 lines)" and fails the
// comparison instead of passing on its first value.
std::string OneHeader(const EchoedRequest& echoed, const char* name) {
    const std::vector<std::string> values = echoed.All(name);
    if (values.empty()) return "(none)";
    if (values.size() > 1) return "(" + std::to_string(values.size()) + " lines)";
    return values[0];
}

// Each kind sets where the canaries must begin: Bytes("s" and a zero byte) gives from = 2, so
// bytes 2 to 8191 must be unchanged, and Untouched() gives 0, the whole buffer.
void CheckBuffer(const Written& written, const Ctx& ctx) {
    std::size_t from = 0;  // the first byte that must still be a canary
    switch (written.kind) {
        case Written::Exactly:
            EXPECT_TRUE(
                SameText(std::string(ctx.buffer.data(), written.bytes.size()), written.bytes))
                << "the bytes written";
            from = written.bytes.size();
            break;
        case Written::Counted:
            // The count is used as an index next, so it has to lie in 0 to 8191; otherwise the
            // check stops here.
            if (ctx.length < 0 || static_cast<std::size_t>(ctx.length) >= BUFFER_SIZE) {
                ADD_FAILURE() << "stored count " << ctx.length;
                return;
            }
            EXPECT_EQ(ctx.buffer[static_cast<std::size_t>(ctx.length)], '\0')
                << "the zero byte behind the body";
            from = static_cast<std::size_t>(ctx.length) + 1;
            break;
        case Written::Within:
            from = static_cast<std::size_t>(written.within);
            break;
    }
    for (std::size_t i = from; i < BUFFER_SIZE; ++i) {
        if (ctx.buffer[i] != CANARY) {
            ADD_FAILURE() << "byte " << i << " past what the rule writes was changed";
            return;
        }
    }
}

void CheckState(int handle, const State& expected, bool echo, const char* which) {
    EXPECT_TRUE(SameText(Cookies(handle), expected.cookies)) << which << " cookies";
    EXPECT_EQ(Location(handle), expected.location) << which << " location";
    EXPECT_EQ(LastErrorText(handle), expected.lastError) << which << " last error";
    if (!echo) return;
    const Response r = Get(handle, HttpUrl("/echo"));
    // ASSERT leaves this function only: after a failed request the body is not parsed, but
    // CheckRow still goes on.
    ASSERT_EQ(r.status, 200) << which << " request afterwards";
    const EchoedRequest echoed = ParseEcho(r.body);
    EXPECT_EQ(Printable(OneHeader(echoed, "User-Agent")), Printable(expected.agent))
        << which << " User-Agent";
    EXPECT_EQ(Printable(OneHeader(echoed, "Cookie")), Printable(expected.cookieHeader))
        << which << " Cookie header";
}

}  // namespace

void PrintTo(const Row& row, std::ostream* out) {
    *out << "row \"" << row.name << "\"";
}

Written Untouched() {
    return Written{};
}
Written Bytes(std::string bytes) {
    return Written{Written::Exactly, std::move(bytes), 0};
}
Written CountedBody() {
    return Written{Written::Counted, "", 0};
}
Written AnythingWithin(int bytes) {
    return Written{Written::Within, "", bytes};
}

std::wstring W(const std::string& text) {
    return Widen(text);
}

std::string Hex2(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "%%%02X", value & 0xFF);
    return text;
}

std::wstring RedirectUrl() {
    return HttpUrl("/status?code=302&location=%2Fnew&cookie=new%3D2");
}

// Uses EXPECT because ASSERT cannot return from a function with a result; the test asks
// HasFailure() and still has the handles to close.
Ctx Prepare() {
    Ctx ctx;
    ctx.session = Vh().Init();
    ctx.bystander = Vh().Init();
    ctx.closed = Vh().Init();
    EXPECT_GT(ctx.session, 0);
    EXPECT_GT(ctx.bystander, 0);
    EXPECT_GT(ctx.closed, 0);
    // Closed after all three are open, so that no later Init here could hand its number out again.
    Vh().Close(ctx.closed);

    Vh().SetUserAgent(ctx.session, AGENT);
    Vh().SetCookies(ctx.session, W(COOKIES).c_str());
    // The 301 leaves "/kept" as redirect target and the refused connection then leaves
    // CANNOT_CONNECT; CheckRow's defaults expect both, so the failed request has to keep the
    // target.
    EXPECT_EQ(Get(ctx.session, HttpUrl("/status?code=301&location=%2Fkept")).status, 301);
    EXPECT_EQ(Get(ctx.session, UrlOnPort("http", Server().refused, "/")).status, ERR_SEND);

    Vh().SetCookies(ctx.bystander, L"other=2");
    EXPECT_EQ(Get(ctx.bystander, HttpUrl("/status?code=302&location=%2Felsewhere")).status, 302);

    // The thread's own last error: what HttpGetLastError reports for a bad handle.
    EXPECT_EQ(Vh().Get(ctx.session, L"ftp://localhost/", nullptr, nullptr), ERR_BAD_URL);
    return ctx;
}

void Finish(const Ctx& ctx) {
    Vh().Close(ctx.session);
    Vh().Close(ctx.bystander);
}

void CheckRow(const Row& row, Ctx& ctx) {
    SCOPED_TRACE("row: " + row.name);
    const Expect& e = row.expect;
    if (e.result) {
        EXPECT_EQ(ctx.result, *e.result) << "result";
    }
    if (e.length) {
        EXPECT_EQ(ctx.length, *e.length) << "stored length";
    }
    CheckBuffer(e.written, ctx);
    if (e.check) e.check(ctx);

    State session;
    session.cookies = e.cookies.value_or(COOKIES);
    session.location = e.location.value_or(LOCATION);
    session.lastError = ErrorText(e.lastError.value_or(NUMBER_CANNOT_CONNECT));
    session.agent = e.agent.value_or("RowAgent/1");
    session.cookieHeader =
        e.cookieHeader.value_or(session.cookies.empty() ? "(none)" : session.cookies);
    CheckState(ctx.session, session, e.echo, "session:");

    const State bystander{"other=2", "/elsewhere", ErrorText(0), DefaultAgent(), "other=2"};
    CheckState(ctx.bystander, bystander, true, "bystander:");
}

testing::AssertionResult SameText(const std::string& actual, const std::string& expected) {
    if (actual == expected) return testing::AssertionSuccess();
    std::size_t at = 0;
    while (at < actual.size() && at < expected.size() && actual[at] == expected[at]) ++at;
    // Starts up to 20 bytes before the difference: at 50 gives from 30. As at is within both
    // texts, neither substr starts past the end.
    const std::size_t from = at > 20 ? at - 20 : 0;
    return testing::AssertionFailure()
           << actual.size() << " bytes where " << expected.size() << " were expected; first "
           << "difference at byte " << at << ": got \"" << Printable(actual.substr(from, 60))
           << "\", expected \"" << Printable(expected.substr(from, 60)) << "\"";
}

std::vector<Row> AllRows() {
    std::vector<Row> rows;
    for (auto group : {HandleRows, PointerRows, UrlRows, TextRows}) {
        std::vector<Row> more = group();
        rows.insert(rows.end(), std::make_move_iterator(more.begin()),
                    std::make_move_iterator(more.end()));
    }
    return rows;
}

}  // namespace args
