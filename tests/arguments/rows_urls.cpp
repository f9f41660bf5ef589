// Rows: URLs through HttpGet and HttpPost. A URL that cannot be sent is ERR_BAD_URL and
// changes nothing; a user part, a space and control characters in the authority are refused
// (the last would reach the Origin and Referer lines); in the path and query every byte that
// could break the request line is escaped; ill-formed wide units become U+FFFD; the fragment
// is never sent.
#include <climits>
#include <memory>

#include "arguments_support.h"
#include "ipv6_server.h"

namespace args {
namespace {

using UrlFn = std::function<std::wstring()>;

std::wstring Port() {
    return std::to_wstring(Server().http);
}

std::wstring WithUnit(const std::wstring& before, wchar_t unit, const std::wstring& after) {
    return before + std::wstring(1, unit) + after;
}

// Sends url on the prepared session with a buffer of BUFFER_SIZE bytes.
void Send(Ctx& c, bool post, const std::wstring& url) {
    c.length = static_cast<int>(BUFFER_SIZE);
    c.result = post ? Vh().Post(c.session, url.c_str(), "a=1", 3, c.buf(), &c.length)
                    : Vh().Get(c.session, url.c_str(), c.buf(), &c.length);
}

std::string Method(bool post) {
    return post ? "HttpPost, " : "HttpGet, ";
}

Row Refused(const std::string& name, UrlFn url, bool post) {
    return {Method(post) + name,
            [=](Ctx& c) { Send(c, post, url()); },
            {.result = ERR_BAD_URL, .length = 0, .written = Untouched()}};
}

// A URL whose host the layer will not look up: the send fails with the given code.
Row NotSent(const std::string& name, UrlFn url, unsigned long code) {
    return {Method(false) + name,
            [=](Ctx& c) { Send(c, false, url()); },
            {.result = ERR_SEND, .length = 0, .written = Untouched(), .lastError = code}};
}

// A URL that goes out: the test server echoes the request, whose target must be `target`.
// Host, Origin and Referer name the server's host and port.
Row Sent(const std::string& name, UrlFn url, bool post, const std::string& target,
         const std::string& host = "localhost") {
    const std::string line = (post ? "POST " : "GET ") + target + " HTTP/1.1";
    return {Method(post) + name,
            [=](Ctx& c) { Send(c, post, url()); },
            {.result = 200, .written = CountedBody(), .location = "", .check = [=](const Ctx& c) {
                 const EchoedRequest echoed =
                     ParseEcho(std::string(c.buffer.data(), static_cast<std::size_t>(c.length)));
                 const std::string origin = "http://" + host + ":" + std::to_string(Server().http);
                 EXPECT_EQ(echoed.requestLine, line);
                 EXPECT_EQ(echoed.Only("Origin"), origin);
                 EXPECT_EQ(echoed.Only("Referer"), origin + "/");
                 EXPECT_EQ(echoed.Only("Host"), host + ":" + std::to_string(Server().http));
                 EXPECT_EQ(echoed.IndexOf("X-Injected"), -1) << "a header line was added";
                 EXPECT_EQ(echoed.IndexOf("Authorization"), -1);
                 EXPECT_EQ(echoed.body, post ? "a=1" : "");
             }}};
}

std::string ControlName(unsigned c) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%02X", c);
    return text;
}

std::vector<unsigned> Controls() {
    std::vector<unsigned> units;
    for (unsigned c = 1; c < 0x20; ++c) units.push_back(c);
    units.push_back(0x7F);
    return units;
}

bool AlsoByPost(unsigned c) {
    return c == '\r' || c == '\n' || c == 0x01 || c == 0x7F;
}

void RefusedRows(std::vector<Row>& rows) {
    const struct {
        const char* name;
        UrlFn url;
    } cases[] = {
        {"empty url", [] { return std::wstring(); }},
        {"no scheme", [] { return L"localhost:" + Port() + L"/echo"; }},
        {"ftp scheme", [] { return L"ftp://localhost:" + Port() + L"/echo"; }},
        {"one slash after the scheme", [] { return L"http:/localhost:" + Port() + L"/echo"; }},
        {"no host", [] { return L"http:///echo"; }},
        {"10 000 characters, the path too long",
         [] {
             const std::wstring start = L"http://localhost:" + Port() + L"/echo?";
             return start + std::wstring(10000 - start.size(), L'q');
         }},
        {"10 000 characters, the host too long",
         [] { return L"http://" + std::wstring(9992, L'h') + L"/"; }},
        {"a path of 2048 characters",
         [] { return L"http://localhost:" + Port() + L"/echo?" + std::wstring(2042, L'q'); }},
        {"port 65536", [] { return std::wstring(L"http://localhost:65536/echo"); }},
        {"a letter in the port", [] { return std::wstring(L"http://localhost:8o/echo"); }},
        {"an IPv6 literal without its closing bracket", [] { return L"http://[::1/echo"; }},
        {"text after an IPv6 literal's bracket", [] { return L"http://[::1]x/echo"; }},
        {"CR LF and a header line in the host",
         [] { return L"http://localhost\r\nX-Injected: 1:" + Port() + L"/echo"; }},
        {"port 0", [] { return std::wstring(L"http://localhost:0/echo"); }},
        {"a space in the host", [] { return L"http://local host:" + Port() + L"/echo"; }},
        {"user:password@", [] { return L"http://user:secret@localhost:" + Port() + L"/echo"; }},
        {"user@", [] { return L"http://user@localhost:" + Port() + L"/echo"; }},
        {"an empty user and password", [] { return L"http://:@localhost:" + Port() + L"/echo"; }},
        {"two @ signs", [] { return L"http://a@b:c@localhost:" + Port() + L"/echo"; }},
        {"10 000 characters, the user name long",
         [] {
             const std::wstring end = L":pw@localhost:" + Port() + L"/echo";
             return L"http://" + std::wstring(10000 - 7 - end.size(), L'u') + end;
         }},
    };
    for (const auto& k : cases) {
        rows.push_back(Refused(k.name, k.url, false));
        rows.push_back(Refused(k.name, k.url, true));
    }
    for (unsigned c : Controls()) {
        const UrlFn url = [c] {
            return WithUnit(L"http://local", static_cast<wchar_t>(c), L"host:" + Port() + L"/echo");
        };
        rows.push_back(Refused("control " + ControlName(c) + " in the host", url, false));
        if (AlsoByPost(c)) {
            rows.push_back(Refused("control " + ControlName(c) + " in the host", url, true));
        }
    }
}

void SentRows(std::vector<Row>& rows) {
    for (unsigned c : Controls()) {
        const UrlFn url = [c] {
            return WithUnit(L"http://localhost:" + Port() + L"/echo?c=", static_cast<wchar_t>(c),
                            L"");
        };
        const std::string target = "/echo?c=" + Hex2(c);
        const std::string name = "control " + ControlName(c) + " in the query";
        rows.push_back(Sent(name, url, false, target));
        if (AlsoByPost(c)) rows.push_back(Sent(name, url, true, target));
    }
    const std::string replacement = "%EF%BF%BD";  // U+FFFD in UTF-8, escaped
    const struct {
        const char* name;
        std::wstring units;
        std::string escaped;
    } units[] = {
        {"an unpaired high surrogate", {wchar_t(0xD800)}, replacement},
        {"an unpaired low surrogate", {wchar_t(0xDFFF)}, replacement},
        {"a surrogate pair, which UTF-32 never holds",
         {wchar_t(0xD83D), wchar_t(0xDE00)},
         replacement + replacement},
        {"a unit of 0x110000", {wchar_t(0x110000)}, replacement},
        {"a unit of 0x7FFFFFFF", {wchar_t(0x7FFFFFFF)}, replacement},
        {"a negative unit", {wchar_t(-1)}, replacement},
        {"U+00E9", {wchar_t(0xE9)}, "%C3%A9"},
        {"U+1F600", {wchar_t(0x1F600)}, "%F0%9F%98%80"},
    };
    for (const auto& k : units) {
        const std::wstring text = k.units;
        const UrlFn url = [text] { return L"http://localhost:" + Port() + L"/echo?u=" + text; };
        rows.push_back(
            Sent(std::string(k.name) + " in the query", url, false, "/echo?u=" + k.escaped));
    }
    rows.push_back(Sent(
        "an unpaired surrogate in the query",
        [] { return WithUnit(L"http://localhost:" + Port() + L"/echo?u=", wchar_t(0xD800), L""); },
        true, "/echo?u=" + replacement));
    const std::string injected = "/echo?x%0D%0AX-Injected:%201";
    const UrlFn injection = [] {
        return L"http://localhost:" + Port() + L"/echo?x\r\nX-Injected: 1";
    };
    rows.push_back(Sent("CR LF and a header line in the query", injection, false, injected));
    rows.push_back(Sent("CR LF and a header line in the query", injection, true, injected));
    rows.push_back(Sent(
        "a space and a fragment after the query",
        [] { return L"http://localhost:" + Port() + L"/echo?a b#frag"; }, false, "/echo?a%20b"));
    rows.push_back(Sent(
        "a path of 2047 characters",
        [] { return L"http://localhost:" + Port() + L"/echo?" + std::wstring(2041, L'q'); }, false,
        "/echo?" + std::string(2041, 'q')));

    rows.push_back(Sent(
        "scheme and host in capitals", [] { return L"HTTP://LOCALHOST:" + Port() + L"/echo"; },
        false, "/echo", "localhost"));
    rows.push_back(Sent(
        "a host in mixed case", [] { return L"http://LocalHost:" + Port() + L"/echo"; }, true,
        "/echo", "localhost"));
}

// An IPv6 literal, against a server on ::1 when the machine has one; without one, the connection
// cannot be made. Either way the row ends with the prepared redirect target put back.
Row Ipv6Row(bool post) {
    struct Seen {
        bool listening = false;
        int port = 0;
        std::string head;
    };
    auto seen = std::make_shared<Seen>();
    return {Method(post) + "the IPv6 loopback literal",
            [=](Ctx& c) {
                Ipv6Server server;
                seen->listening = server.Start();
                seen->port = seen->listening ? server.port() : Server().refused;
                Send(c, post, L"http://[::1]:" + std::to_wstring(seen->port) + L"/v6");
                seen->head = server.head();
                const std::wstring back = HttpUrl("/status?code=301&location=%2Fkept");
                EXPECT_EQ(Vh().Get(c.session, back.c_str(), nullptr, nullptr), 301);
            },
            {.written = AnythingWithin(3),  // checked below, by outcome
             .check = [=](const Ctx& c) {
                 if (!seen->listening) {
                     EXPECT_EQ(c.result, ERR_SEND) << "no IPv6 loopback here";
                     EXPECT_EQ(c.length, 0);
                     EXPECT_EQ(std::string(c.buffer.data(), 3), std::string(3, CANARY));
                     return;
                 }
                 EXPECT_EQ(c.result, 200);
                 ASSERT_EQ(c.length, 2);
                 EXPECT_EQ(std::string(c.buffer.data(), 3), std::string("v6\0", 3));
                 const EchoedRequest echoed = ParseEcho(seen->head + "\r\n");
                 EXPECT_EQ(echoed.requestLine,
                           std::string(post ? "POST" : "GET") + " /v6 HTTP/1.1");
                 EXPECT_EQ(echoed.Only("Host"), "[::1]:" + std::to_string(seen->port));
                 const std::string origin = "http://[::1]:" + std::to_string(seen->port);
                 EXPECT_EQ(echoed.Only("Origin"), origin);
                 EXPECT_EQ(echoed.Only("Referer"), origin + "/");
             }}};
}

}  // namespace

std::vector<Row> UrlRows() {
    std::vector<Row> rows;
    RefusedRows(rows);
    SentRows(rows);
    rows.push_back(NotSent(
        "empty IPv6 brackets", [] { return L"http://[]:" + Port() + L"/echo"; },
        NUMBER_NAME_NOT_RESOLVED));
    rows.push_back(Ipv6Row(false));
    rows.push_back(Ipv6Row(true));
    return rows;
}

}  // namespace args
