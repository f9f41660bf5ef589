// What goes out on the wire: the fixed header set, the User-Agent, POST bodies, the request
// target; asserted on the request as the server received it.
#include <gtest/gtest.h>

#include "host_support.h"

namespace {

// What a session sends when SetUserAgent was never called on it.
const char* const DEFAULT_AGENT =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/120.0.0.0 Safari/537.36";

// The fixed lines in the order the library adds them; {ORIGIN} stands for the origin.
const std::pair<const char*, const char*> FIXED_HEADERS[] = {
    {"Accept", "*/*"},
    {"Origin", "{ORIGIN}"},
    {"Referer", "{ORIGIN}/"},
    {"Upgrade-Insecure-Requests", "1"},
    {"X-Requested-With", "XMLHttpRequest"},
    {"Accept-Language", "ru-RU,ru;q=0.9,en-US;q=0.8,en;q=0.7"},
    {"Cache-Control", "no-cache"},
    {"Sec-Fetch-Site", "same-origin"},
    {"Sec-Fetch-Mode", "navigate"},
    {"Sec-Fetch-Dest", "document"},
};

// Walks the table in order and requires each header's index to be greater than the one before.
// Other headers may stand in between, since only the relative order counts. Starting at -1 lets
// the first header sit at index 0.
void ExpectFixedHeaderSet(const EchoedRequest& echoed, const std::string& origin) {
    int previous = -1;
    for (const auto& [name, pattern] : FIXED_HEADERS) {
        std::string expected = pattern;
        if (expected.rfind("{ORIGIN}", 0) == 0) expected = origin + expected.substr(8);
        EXPECT_EQ(echoed.Only(name), expected) << name << " (must come exactly once)";
        const int index = echoed.IndexOf(name);
        EXPECT_GT(index, previous) << name << " out of order";
        previous = index;
    }
}

TEST(RequestHeaders, FixedSetOverHttpWithPortAndQuery) {
    Session s;
    const EchoedRequest echoed = EchoGet(s, "?x=1&y=a%20b");
    EXPECT_EQ(echoed.requestLine, "GET /echo?x=1&y=a%20b HTTP/1.1");
    // Origin and Referer name the origin: scheme, host and a port that is not the scheme's own.
    const std::string origin = "http://localhost:" + std::to_string(Server().http);
    ExpectFixedHeaderSet(echoed, origin);
    // Host carries the port as well, but not the scheme that Origin and Referer have.
    EXPECT_EQ(echoed.Only("Host"), "localhost:" + std::to_string(Server().http));
    EXPECT_EQ(echoed.Only("User-Agent"), DEFAULT_AGENT);
    EXPECT_TRUE(echoed.All("Cookie").empty()) << "no Cookie line for an empty list";
    EXPECT_TRUE(echoed.All("Content-Type").empty());
    EXPECT_TRUE(echoed.All("Expect").empty());
    // Decompression is asked for, so the request says which codings it takes.
    if (!SkipOnWine("Accept-Encoding: gzip, deflate",
                    "Wine's WinHTTP has no decompression option, so it asks for no coding")) {
        EXPECT_EQ(echoed.Only("Accept-Encoding"), "gzip, deflate");
    }
}

TEST(RequestHeaders, FixedSetOverHttpsWithoutPath) {
    if (Server().https == 0) GTEST_SKIP() << "the test server runs without TLS";
    Session s;
    // No path at all: the library asks for "/", which the server answers with 404.
    EXPECT_EQ(Get(s, UrlOnPort("https", Server().https, "")).status, 404);
    // EchoGet would not do here because it builds an http URL, so the echo is fetched and parsed
    // by hand.
    const Response r = Get(s, HttpsUrl("/echo"));
    ASSERT_EQ(r.status, 200);
    const EchoedRequest echoed = ParseEcho(r.body);
    EXPECT_EQ(echoed.requestLine, "GET /echo HTTP/1.1");
    ExpectFixedHeaderSet(echoed, "https://localhost:" + std::to_string(Server().https));
}

TEST(RequestHeaders, UserAgentDefaultChangedAndCut) {
    const std::wstring long300(300, L'a');
    // U+1F600 as the 255th character: two UTF-16 units on Windows, which the cut at 255 units
    // would split, so it is left out whole; one UTF-32 unit on Linux, which fits.
    const std::wstring across = std::wstring(254, L'a') + L"\U0001F600" + L"tail";
    const std::string acrossSent =
        std::string(254, 'a') + (sizeof(wchar_t) == 2 ? "" : "\xF0\x9F\x98\x80");
    struct Row {
        const char* what;
        const wchar_t* agent;  // null: no call to HttpSetUserAgent
        std::string expected;
    };
    const Row rows[] = {
        {"default", nullptr, DEFAULT_AGENT},
        {"changed", L"TestHost/2.0 (scripted)", "TestHost/2.0 (scripted)"},
        {"cut at 255", long300.c_str(), std::string(255, 'a')},
        {"cut before a character it would split", across.c_str(), acrossSent},
    };
    for (const Row& row : rows) {
        Session s;
        if (row.agent != nullptr) Vh().SetUserAgent(s, row.agent);
        EXPECT_EQ(EchoGet(s).Only("User-Agent"), row.expected) << row.what;
    }
}

TEST(RequestHeaders, UserAgentRefusedTextChangesNothing) {
    Session s;
    // A value other than the default is set first. If a refused text reset the agent instead of
    // leaving it alone, the default would show up below.
    Vh().SetUserAgent(s, L"Kept/1.0");
    // A line break would end the User-Agent line and turn the rest into a header of its own. Both
    // CR LF and a single LF must therefore be refused as a whole, not cut at the break.
    Vh().SetUserAgent(s, L"Evil/1.0\r\nX-Injected: 1");
    Vh().SetUserAgent(s, L"Evil/1.0\nX-Injected: 1");
    Vh().SetUserAgent(s, nullptr);
    const EchoedRequest echoed = EchoGet(s);
    EXPECT_EQ(echoed.Only("User-Agent"), "Kept/1.0");
    EXPECT_TRUE(echoed.All("X-Injected").empty());
}

TEST(RequestHeaders, PostSendsBodyBytesAndFormContentType) {
    Session s;
    std::string body = "user=ann&pass=a%20b&bin=";
    // The explicit length of 5 is needed because the string starts with a zero byte, where a plain
    // conversion would stop. With the 24 characters before it the body has 29 bytes, so a body cut
    // at the zero byte would show in Content-Length.
    body += std::string("\0\x01\xff\r\n", 5);
    const Response r = Post(s, HttpUrl("/echo"), body);
    ASSERT_EQ(r.status, 200);
    const EchoedRequest echoed = ParseEcho(r.body);
    EXPECT_EQ(echoed.requestLine, "POST /echo HTTP/1.1");
    EXPECT_EQ(echoed.Only("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(echoed.Only("Content-Length"), std::to_string(body.size()));
    EXPECT_EQ(echoed.body, body);
    ExpectFixedHeaderSet(echoed, "http://localhost:" + std::to_string(Server().http));
}

TEST(RequestHeaders, LargePostGoesOutWholeWithoutExpect) {
    Session s;
    // The body is 3 MiB and the response buffer 4 MiB, which leaves room for the request line and
    // headers that the echo adds.
    const std::string body = Pattern(3 << 20);
    const Response r = Post(s, HttpUrl("/echo"), body, 4 << 20);
    ASSERT_EQ(r.status, 200);
    const EchoedRequest echoed = ParseEcho(r.body);
    EXPECT_TRUE(echoed.All("Expect").empty());
    EXPECT_EQ(echoed.body.size(), body.size());
    EXPECT_TRUE(echoed.body == body) << "the body arrived changed";
}

TEST(RequestHeaders, EmptyPostSendsContentLengthZero) {
    struct Row {
        const char* what;
        const char* body;
        int bodyLength;
    };
    // The text "ignored" would appear in the echoed body if the length were not obeyed. A negative
    // length counts as zero.
    const Row rows[] = {
        {"zero length", "ignored", 0},
        {"negative length", "ignored", -5},
        {"null body, zero length", nullptr, 0},
    };
    for (const Row& row : rows) {
        Session s;
        std::vector<char> buffer(8192);
        int length = static_cast<int>(buffer.size());
        // Called directly because the Post helper takes its length from a std::string and so
        // cannot pass a null body or a negative length.
        ASSERT_EQ(Vh().Post(s, HttpUrl("/echo").c_str(), row.body, row.bodyLength, buffer.data(),
                            &length),
                  200)
            << row.what;
        // By now length holds the number of bytes stored, no longer the capacity.
        const EchoedRequest echoed = ParseEcho(std::string(buffer.data(), length));
        EXPECT_EQ(echoed.requestLine, "POST /echo HTTP/1.1") << row.what;
        EXPECT_EQ(echoed.Only("Content-Length"), "0") << row.what;
        EXPECT_EQ(echoed.body, "") << row.what;
    }
}

// A null body is fine with length 0, as in the test above, but a length of 10 promises bytes that
// do not exist. The call fails with ERR_SEND instead of going out as an empty POST.
TEST(RequestHeaders, NullBodyWithPositiveLengthSendsNothing) {
    Session s;
    Vh().ClearCookies(s);
    char buffer[64] = "untouched";
    int length = sizeof buffer;
    EXPECT_EQ(Vh().Post(s, HttpUrl("/echo").c_str(), nullptr, 10, buffer, &length), ERR_SEND);
    EXPECT_EQ(length, 0);
    EXPECT_STREQ(buffer, "untouched");
}

}  // namespace
