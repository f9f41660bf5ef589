// What the server receives: the request target as escaped, and the headers and body as the
// layer sends them (libcurl's own additions switched off). Asserted on /echo's copy.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>

#include "layer_support.h"

namespace {

// Sends one request and returns the echoed request as the server saw it.
std::string Echo(HINTERNET session, const Server& server, const wchar_t* object,
                 const wchar_t* verb = L"GET", const wchar_t* headers = nullptr,
                 const std::string& body = std::string()) {
    // EXPECT is used here, not ASSERT, because a fatal gtest assertion needs a function that
    // returns void. After a failure the steps go on, and the text returned may be empty or
    // partial.
    Exchange exchange = OpenExchange(session, server, object, verb);
    if (headers != nullptr) {
        EXPECT_EQ(AddHeaders(exchange.get(), headers), 0u);
    }
    EXPECT_EQ(Send(exchange.get(), body), 0u);
    EXPECT_EQ(Receive(exchange.get()), 0u);
    EXPECT_EQ(StatusOf(exchange.get()), 200u);
    std::string echo;
    EXPECT_EQ(ReadAll(exchange.get(), echo), 0u);
    return echo;
}

bool Has(const std::string& echo, const std::string& name) {
    // All gives one entry per occurrence, so a header sent with an empty value still counts as
    // present.
    return !ParseEcho(echo).All(name).empty();
}

TEST(RequestShape, TargetIsEscapedSoNoUrlCanBreakTheRequestLine) {
    struct EscapeCase {
        std::wstring object;
        std::string target;
    };
    // Characters that could end the target or the line are escaped: CR LF becomes %0D%0A, a space
    // %20, and # becomes %23 so that nothing is cut off as a fragment. A % is passed through even
    // in "%%zz", so text the caller has escaped is not escaped twice. Other units go out as UTF-8:
    // U+20AC becomes E2 82 AC, and the lone surrogate 0xD800 becomes U+FFFD, which is EF BF BD.
    // \x1F600 is a single unit here, which needs a wchar_t of more than 16 bits. A target without
    // its first slash is given one.
    const EscapeCase cases[] = {
        {L"/echo?p a\"<>#x?q r#s", "/echo?p%20a%22%3C%3E%23x?q%20r%23s"},
        {L"/echo?a\r\nX-Injected: 1\r\n\r\nGET /",
         "/echo?a%0D%0AX-Injected:%201%0D%0A%0D%0AGET%20/"},
        {L"/echo?[x]{y}|\\^`", "/echo?%5Bx%5D%7By%7D%7C%5C%5E%60"},
        {L"/echo?\x01\t\x7F", "/echo?%01%09%7F"},
        {L"/echo?%41%%zz&a=b;c=d,e'f(g)*!$+@:/~", "/echo?%41%%zz&a=b;c=d,e'f(g)*!$+@:/~"},
        {L"/echo?\x00FC\x20AC\x1F600", "/echo?%C3%BC%E2%82%AC%F0%9F%98%80"},
        {L"/echo?\xD800", "/echo?%EF%BF%BD"},
        {L"echo?no-slash", "/echo?no-slash"},
        {L"/echo", "/echo"},
    };
    UniqueHandle session = OpenSession();
    for (const EscapeCase& c : cases) {
        SCOPED_TRACE("expected target " + c.target);
        const std::string echo = Echo(session.get(), HttpServer(), c.object.c_str());
        EXPECT_EQ(ParseEcho(echo).requestLine, "GET " + c.target + " HTTP/1.1");
    }
}

TEST(RequestShape, DotSegmentsAreSentAsGiven) {
    UniqueHandle session = OpenSession();
    // libcurl on its own removes /./ and /../ from a path before it sends it.
    Exchange exchange = OpenExchange(session.get(), HttpServer(), L"/a/../b/./c");
    ASSERT_EQ(Send(exchange.get()), 0u);
    ASSERT_EQ(Receive(exchange.get()), 0u);
    EXPECT_EQ(StatusOf(exchange.get()), 404u);  // not squashed into /b/c
}

TEST(RequestShape, OnlyTheCallersHeadersAndTheAgentAreAdded) {
    UniqueHandle session = OpenSession(L"Agent/1.0 (test)");
    const std::string echo = Echo(session.get(), HttpServer(), L"/echo", L"GET",
                                  L"X-One: 1\r\nX-Two: two\r\nX-Empty:\r\nX-One: again");
    EXPECT_EQ(ParseEcho(echo).requestLine, "GET /echo HTTP/1.1");
    EXPECT_EQ(ParseEcho(echo).All("User-Agent"), std::vector<std::string>{"Agent/1.0 (test)"});
    EXPECT_EQ(ParseEcho(echo).All("X-One"), (std::vector<std::string>{"1", "again"}));
    EXPECT_EQ(ParseEcho(echo).All("X-Two"), std::vector<std::string>{"two"});
    // In its header list libcurl takes "X-Empty:" as an order to drop that header, so the caller's
    // line handed on as it stands would not arrive.
    EXPECT_EQ(ParseEcho(echo).All("X-Empty"), std::vector<std::string>{""});
    EXPECT_EQ(ParseEcho(echo).All("Host").size(), 1u);
    for (const char* name : {"Accept", "Accept-Encoding", "Expect", "Content-Type",
                             "Content-Length", "Cookie", "Transfer-Encoding"}) {
        EXPECT_FALSE(Has(echo, name)) << name << " was sent:\n" << echo;
    }
}

TEST(RequestShape, WideUnitsGoOutAsUtf8AndNeverAsOtherBytes) {
    // Units whose low byte is a tab, a colon or a letter must not turn into it.
    UniqueHandle session = OpenSession();
    // Cut to their low bytes, U+0109, U+013A and U+0141 would be a tab, a colon and the letter A.
    // As UTF-8 they are C4 89, C4 BA and C5 81.
    const std::string wide = Echo(session.get(), HttpServer(), L"/echo", L"GET",
                                  L"X-Wide: 0123456789abcdef\x0109\x013A\x0141z");
    EXPECT_EQ(ParseEcho(wide).All("X-Wide"),
              std::vector<std::string>{"0123456789abcdef\xC4\x89\xC4\xBA\xC5\x81z"});
    // Here the wide unit is the whole value: cut to a tab, it would be trimmed as white space and
    // leave the header empty.
    const std::string shorter = Echo(session.get(), HttpServer(), L"/echo", L"GET", L"X-S: \x0109");
    EXPECT_EQ(ParseEcho(shorter).All("X-S"), std::vector<std::string>{"\xC4\x89"});
}

TEST(RequestShape, CallersOwnAcceptAndAgentWin) {
    UniqueHandle session = OpenSession(L"session agent");
    const std::string echo = Echo(session.get(), HttpServer(), L"/echo", L"GET",
                                  L"Accept: */*\r\nUser-Agent: caller agent");
    // Comparing the whole list also rules out a second field from the session's agent or from
    // libcurl's default Accept.
    EXPECT_EQ(ParseEcho(echo).All("Accept"), std::vector<std::string>{"*/*"});
    EXPECT_EQ(ParseEcho(echo).All("User-Agent"), std::vector<std::string>{"caller agent"});
}

TEST(RequestShape, ARefusedHeaderTextAddsNoneOfItsLines) {
    UniqueHandle session = OpenSession();
    Exchange exchange = OpenExchange(session.get(), HttpServer(), L"/echo");
    // The good line comes first, so a layer that stored lines while checking them would already
    // have kept X-Good. The request stays usable after the refusal and is sent without either
    // line.
    EXPECT_EQ(AddHeaders(exchange.get(), L"X-Good: 1\r\nX-Bad\r\n"), ERROR_WINHTTP_INVALID_HEADER);
    ASSERT_EQ(Send(exchange.get()), 0u);
    ASSERT_EQ(Receive(exchange.get()), 0u);
    std::string echo;
    ASSERT_EQ(ReadAll(exchange.get(), echo), 0u);
    EXPECT_FALSE(Has(echo, "X-Good"));
    EXPECT_FALSE(Has(echo, "X-Bad"));
}

TEST(RequestShape, PostBodies) {
    UniqueHandle session = OpenSession();
    const std::string empty = Echo(session.get(), HttpServer(), L"/echo", L"POST");
    EXPECT_EQ(ParseEcho(empty).requestLine, "POST /echo HTTP/1.1");
    // A POST without a body still states its length, and so does the PUT below, while an empty
    // DELETE sends no Content-Length.
    EXPECT_EQ(ParseEcho(empty).All("Content-Length"), std::vector<std::string>{"0"});
    EXPECT_FALSE(Has(empty, "Content-Type"));

    // Large enough that libcurl would ask for 100-continue on its own.
    const std::string big = Pattern(3 * 1024 * 1024 + 7);
    const std::string echo = Echo(session.get(), HttpServer(), L"/echo", L"POST",
                                  L"Content-Type: application/x-www-form-urlencoded", big);
    EXPECT_EQ(ParseEcho(echo).All("Content-Length"),
              std::vector<std::string>{std::to_string(big.size())});
    EXPECT_EQ(ParseEcho(echo).All("Content-Type"),
              std::vector<std::string>{"application/x-www-form-urlencoded"});
    EXPECT_FALSE(Has(echo, "Expect"));
    // The test must stop here on a shorter echo: the unsigned subtraction below would wrap round,
    // and compare would throw for a start past the end.
    ASSERT_GE(echo.size(), big.size());
    // Compared as a bool so that a failure does not print two texts of 3 MB.
    EXPECT_TRUE(echo.compare(echo.size() - big.size(), big.size(), big) == 0)
        << "the body arrived changed";

    const std::string put = Echo(session.get(), HttpServer(), L"/echo", L"PUT");
    EXPECT_EQ(ParseEcho(put).requestLine, "PUT /echo HTTP/1.1");
    EXPECT_EQ(ParseEcho(put).All("Content-Length"), std::vector<std::string>{"0"});
    const std::string del = Echo(session.get(), HttpServer(), L"/echo", L"DELETE");
    EXPECT_EQ(ParseEcho(del).requestLine, "DELETE /echo HTTP/1.1");
    EXPECT_FALSE(Has(del, "Content-Length"));
}

// A session's requests run on a kept handle that is set up again only when the kind of
// request changes: whatever one request set must not leak into the next.
class KindsInTurn : public ::testing::TestWithParam<bool> {};

TEST_P(KindsInTurn, EachRequestGoesOutAsItsOwn) {
    struct Step {
        const wchar_t* verb;
        std::string body;
        DWORD decompression;
        const char* contentLength;  // null: none sent
    };
    // The order of the steps matters. A GET follows a POST or PUT with a body, so a body or length
    // left behind would show. Decompression goes from 3 to 0 and from 1 to 0, so an
    // Accept-Encoding left behind would show. A GET with the body "b" stands between a bare GET
    // and an empty POST. A null contentLength differs from "0": the field must then be absent.
    const Step steps[] = {
        {L"POST", "a=1", 0, "3"}, {L"GET", "", 0, nullptr}, {L"DELETE", "", 0, nullptr},
        {L"GET", "", 3, nullptr}, {L"GET", "", 0, nullptr}, {L"PUT", "xyz", 0, "3"},
        {L"GET", "", 0, nullptr}, {L"GET", "b", 0, "1"},    {L"POST", "", 0, "0"},
        {L"POST", "cd", 1, "2"},  {L"GET", "", 0, nullptr},
    };
    const Server server = GetParam() ? HttpsServer() : HttpServer();
    UniqueHandle session = OpenSession();
    ResetConnectionCount(session.get(), server);
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        const Step& step = steps[i];
        SCOPED_TRACE("step " + std::to_string(i));
        Exchange exchange = OpenExchange(session.get(), server, L"/echo", step.verb);
        ASSERT_EQ(SetOption(exchange.get(), WINHTTP_OPTION_DECOMPRESSION, step.decompression), 0u);
        ASSERT_EQ(Send(exchange.get(), step.body), 0u);
        ASSERT_EQ(Receive(exchange.get()), 0u);
        std::string echo;
        ASSERT_EQ(ReadAll(exchange.get(), echo), 0u);

        std::string verb;
        // The verbs are plain ASCII, so cutting each wide unit to a char loses nothing.
        for (const wchar_t* c = step.verb; *c != L'\0'; ++c) verb += static_cast<char>(*c);
        EXPECT_EQ(ParseEcho(echo).requestLine, verb + " /echo HTTP/1.1");
        EXPECT_EQ(ParseEcho(echo).All("Content-Length"),
                  step.contentLength != nullptr ? std::vector<std::string>{step.contentLength}
                                                : std::vector<std::string>{});
        const std::vector<std::string> encodings = ParseEcho(echo).All("Accept-Encoding");
        // The flags are bits: 1 asks for gzip alone, 3 for gzip and deflate, and with 0 the list
        // must be empty.
        EXPECT_EQ(encodings, step.decompression == 3   ? std::vector<std::string>{"gzip, deflate"}
                             : step.decompression == 1 ? std::vector<std::string>{"gzip"}
                                                       : std::vector<std::string>{});
        // The size check comes first so that the subtraction cannot wrap. For an empty body the
        // comparison covers no characters and holds, so there the Content-Length check has to
        // catch a leftover body.
        EXPECT_TRUE(echo.size() >= step.body.size() &&
                    echo.compare(echo.size() - step.body.size(), step.body.size(), step.body) == 0)
            << "the body arrived changed:\n"
            << echo;
    }
    // Eleven requests may count two connections at most, so a change in the kind of request must
    // not cost the kept connection.
    EXPECT_LE(ConnectionCount(session.get(), server), 2);
}

INSTANTIATE_TEST_SUITE_P(Schemes, KindsInTurn, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Https" : "Http"; });

TEST(KindsInTurn, SecureProtocolsChangedBetweenRequestsApplyToTheNext) {
    UniqueHandle session = OpenSession();
    const DWORD TLS1_1 = WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_1;
    const DWORD TLS1_3 = WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_3;
    // This fetch can leave a connection that the next one might reuse. The failure at TLS 1.1
    // shows that the new setting is applied all the same, and the last fetch shows that neither
    // the setting nor the failure sticks.
    EXPECT_EQ(Fetch(session.get(), HttpsServer(), L"/echo").error, 0u);
    // The test server takes nothing older than TLS 1.2.
    ASSERT_EQ(SetOption(session.get(), WINHTTP_OPTION_SECURE_PROTOCOLS, TLS1_1), 0u);
    EXPECT_EQ(Fetch(session.get(), HttpsServer(), L"/echo").error, ERROR_WINHTTP_SECURE_FAILURE);
    ASSERT_EQ(SetOption(session.get(), WINHTTP_OPTION_SECURE_PROTOCOLS, TLS1_3), 0u);
    EXPECT_EQ(Fetch(session.get(), HttpsServer(), L"/echo").error, 0u);
}

// Decompression: the header goes out only when asked for, and the body comes back decoded.
class Decompression : public ::testing::TestWithParam<const wchar_t*> {};

TEST_P(Decompression, OnlyWhenAsked) {
    UniqueHandle session = OpenSession();
    // The length must match the size asked for in each path of the suite below, since the decoded
    // body is compared with this text.
    const std::string expected = Pattern(100000);
    for (DWORD flags : {0u, 3u}) {
        SCOPED_TRACE("decompression flags " + std::to_string(flags));
        Exchange exchange = OpenExchange(session.get(), HttpServer(), GetParam());
        ASSERT_EQ(SetOption(exchange.get(), WINHTTP_OPTION_DECOMPRESSION, flags), 0u);
        ASSERT_EQ(Send(exchange.get()), 0u);
        ASSERT_EQ(Receive(exchange.get()), 0u);
        std::string body;
        ASSERT_EQ(ReadAll(exchange.get(), body, 1000), 0u);
        EXPECT_TRUE(body == expected) << "body of " << body.size() << " bytes differs";
    }
    // Echo has no way to set an option, so the steps are repeated here. The lambda returns a
    // value, which rules out ASSERT inside it.
    const std::string asked = [&] {
        Exchange exchange = OpenExchange(session.get(), HttpServer(), L"/echo");
        EXPECT_EQ(SetOption(exchange.get(), WINHTTP_OPTION_DECOMPRESSION, 3), 0u);
        EXPECT_EQ(Send(exchange.get()), 0u);
        EXPECT_EQ(Receive(exchange.get()), 0u);
        std::string echo;
        EXPECT_EQ(ReadAll(exchange.get(), echo), 0u);
        return echo;
    }();
    EXPECT_EQ(ParseEcho(asked).All("Accept-Encoding"), std::vector<std::string>{"gzip, deflate"});
}

INSTANTIATE_TEST_SUITE_P(Codings, Decompression,
                         ::testing::Values(L"/gzip?size=100000", L"/deflate?size=100000",
                                           L"/deflate?size=100000&raw=1"));

}  // namespace
