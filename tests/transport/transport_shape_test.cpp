// What the server receives from this side, asserted on the test server's /echo copy: the
// target escaped so that no URL can break the request line, the caller's lines as given (in
// UTF-8, in order, repeated names kept), the agent and the transport's own Host and
// Accept-Encoding, and nothing else of libcurl's; bodies whole, without "Expect".
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "echo.h"
#include "texts.h"
#include "transport_support.h"

namespace {

using vhtest::ParseEcho;
using vhtest::Pattern;
using Values = std::vector<std::string>;

std::uint16_t Http() {
    return PortOf("VH_HTTP_PORT");
}

// Sends the call and returns the request as the server saw it.
vhtest::EchoedRequest Echo(PlatformSession* session, Call call) {
    // Get() leaves the port alone, and 0 stands for the plain HTTP test server. The call is a
    // copy, so the caller's own stays unchanged.
    if (call.port == 0) call.port = Http();
    const Answer answer = Perform(session, call);
    EXPECT_EQ(StageName(answer.outcome.failedAt), std::string("none"));
    EXPECT_EQ(answer.outcome.status, 200u);
    // A cut echo would parse as a shorter request, so a caller that sends a large body must also
    // raise the capacity.
    EXPECT_EQ(BodyEndName(answer.outcome.bodyEnd), std::string("whole"));
    return ParseEcho(answer.body);
}

Call Get(const std::wstring& target, std::vector<std::wstring> lines = {}) {
    Call call;
    call.target = target;
    call.lines = std::move(lines);
    return call;
}

TEST(Shape, TargetIsEscapedSoNoUrlCanBreakTheRequestLine) {
    // A percent sign already in the target stays as it is, so %41 is not escaped twice, and a #
    // becomes %23 instead of ending the target as a fragment. A lone surrogate such as 0xD800 has
    // no UTF-8 form and goes out as the replacement character, EF BF BD. A missing first slash is
    // added.
    const struct {
        std::wstring target;
        std::string sent;
    } rows[] = {
        {L"/echo?p a\"<>#x?q r#s", "/echo?p%20a%22%3C%3E%23x?q%20r%23s"},
        {L"/echo?a\r\nX-Injected: 1\r\n\r\nGET /",
         "/echo?a%0D%0AX-Injected:%201%0D%0A%0D%0AGET%20/"},
        {L"/echo?[x]{y}|\\^`", "/echo?%5Bx%5D%7By%7D%7C%5C%5E%60"},
        {L"/echo?\x01\t\x7F", "/echo?%01%09%7F"},
        {L"/echo?%41%%zz&a=b;c=d,e'f(g)*!$+@:/~", "/echo?%41%%zz&a=b;c=d,e'f(g)*!$+@:/~"},
        {std::wstring(L"/echo?\x00FC\x20AC") + static_cast<wchar_t>(0x1F600),
         "/echo?%C3%BC%E2%82%AC%F0%9F%98%80"},
        {std::wstring(L"/echo?") + static_cast<wchar_t>(0xD800), "/echo?%EF%BF%BD"},
        {L"echo?no-slash", "/echo?no-slash"},
        // Dot segments go as given, not squashed into /echo/b/c.
        {L"/echo/a/../b/./c", "/echo/a/../b/./c"},
    };
    UniqueSession session = OpenSession();
    for (const auto& row : rows) {
        SCOPED_TRACE("expected target " + row.sent);
        const vhtest::EchoedRequest echoed = Echo(session.get(), Get(row.target));
        EXPECT_EQ(echoed.requestLine, "GET " + row.sent + " HTTP/1.1");
        // The line breaks in the second row must stay inside the target as %0D%0A, not start a
        // header.
        EXPECT_TRUE(echoed.All("X-Injected").empty());
    }
}

TEST(Shape, OnlyTheCallersLinesTheAgentAndTheTransportsOwnGoOut) {
    UniqueSession session = OpenSession(L"Agent/1.0 (test)");
    const vhtest::EchoedRequest echoed = Echo(
        session.get(),
        Get(L"/echo", {L"X-One: 1\r\n", L"X-Two: two\r\n", L"X-Empty:\r\n", L"X-One: again\r\n"}));
    EXPECT_EQ(echoed.requestLine, "GET /echo HTTP/1.1");
    std::vector<std::string> names;
    // Lower case and sorting make the comparison independent of spelling and order but keep
    // repeats, so x-one must appear twice and any extra header, such as libcurl's default Accept,
    // fails the test.
    for (const auto& header : echoed.headers) names.push_back(vhtest::Lower(header.first));
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (Values{"accept-encoding", "host", "user-agent", "x-empty", "x-one", "x-one",
                             "x-two"}));
    EXPECT_EQ(echoed.All("User-Agent"), Values{"Agent/1.0 (test)"});
    EXPECT_EQ(echoed.All("X-One"), (Values{"1", "again"}));
    // Sorting the names lost their order, so it is checked here on its own.
    EXPECT_LT(echoed.IndexOf("X-Two"), echoed.IndexOf("X-Empty"));
    EXPECT_EQ(echoed.All("X-Empty"), Values{""});
}

TEST(Shape, CallersOwnAcceptAndAgentWin) {
    UniqueSession session = OpenSession(L"session agent");
    const vhtest::EchoedRequest echoed =
        Echo(session.get(), Get(L"/echo", {L"Accept: */*\r\n", L"User-Agent: caller agent\r\n"}));
    // All() returns each value sent under the name, so comparing with a single value also shows
    // that no default went out beside the caller's line.
    EXPECT_EQ(echoed.All("Accept"), Values{"*/*"});
    EXPECT_EQ(echoed.All("User-Agent"), Values{"caller agent"});
}

TEST(Shape, WideUnitsGoOutAsUtf8AndNeverAsOtherBytes) {
    // Units whose low byte is a tab, a colon or a letter must not turn into it.
    const struct {
        std::wstring line;
        // The low bytes of 0x0109, 0x013A and 0x0141 are a tab, a colon and an A. Cutting the
        // units to one byte would send those, while UTF-8 gives C4 89, C4 BA and C5 81.
        std::string value;
    } rows[] = {
        {L"X-Wide: 0123456789abcdef\x0109\x013A\x0141z\r\n",
         "0123456789abcdef\xC4\x89\xC4\xBA\xC5\x81z"},
        {L"X-Wide: \x0109\r\n", "\xC4\x89"},
        {std::wstring(L"X-Wide: a") + static_cast<wchar_t>(0x1F600) + L"\r\n", "a\xF0\x9F\x98\x80"},
    };
    UniqueSession session = OpenSession();
    for (const auto& row : rows) {
        EXPECT_EQ(Echo(session.get(), Get(L"/echo", {row.line})).All("X-Wide"), Values{row.value});
    }
}

TEST(Shape, ManyLinesGoOutAllAndInOrder) {
    std::vector<std::wstring> lines;
    for (int i = 0; i < 40; ++i) lines.push_back(L"X-" + std::to_wstring(i) + L": v\r\n");
    UniqueSession session = OpenSession();
    const vhtest::EchoedRequest echoed = Echo(session.get(), Get(L"/echo", lines));
    for (int i = 0; i < 40; ++i) {
        const std::string name = "X-" + std::to_string(i);
        EXPECT_EQ(echoed.All(name), Values{"v"}) << name;
        if (i > 0) {
            // Comparing each name with the one before it is enough to prove the order of all 40.
            EXPECT_LT(echoed.IndexOf("X-" + std::to_string(i - 1)), echoed.IndexOf(name));
        }
    }
}

TEST(Shape, PostBodiesGoWholeWithTheirLengthOnly) {
    UniqueSession session = OpenSession();
    const struct {
        const char* what;
        std::string body;
        std::vector<std::wstring> lines;
    } rows[] = {
        {"empty", "", {}},
        // Large enough that libcurl would ask for 100-continue on its own.
        {"large", Pattern(3 * 1024 * 1024 + 7), {L"Content-Type: application/octet-stream\r\n"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        Call call = Get(L"/echo", row.lines);
        call.verb = L"POST";
        call.body = row.body;
        // The echo repeats the request line and headers before the body, so the sink needs room
        // beyond the body's own size; 4096 bytes cover them.
        call.capacity = row.body.size() + 4096;
        const vhtest::EchoedRequest echoed = Echo(session.get(), call);
        EXPECT_EQ(echoed.requestLine, "POST /echo HTTP/1.1");
        EXPECT_EQ(echoed.All("Content-Length"), Values{std::to_string(row.body.size())});
        // Works because Content-Type is the only line a row carries, so the count is 0 or 1. The
        // empty row shows that libcurl's default form type for a POST is not sent.
        EXPECT_EQ(echoed.All("Content-Type").size(), row.lines.size());
        EXPECT_TRUE(echoed.All("Expect").empty());
        EXPECT_TRUE(echoed.All("Transfer-Encoding").empty());
        // Compared inside EXPECT_TRUE so that a mismatch does not print two bodies of 3 MB.
        EXPECT_TRUE(echoed.body == row.body) << "the body arrived changed";
    }
}

}  // namespace
