// Where a URL sends the request, checked on what the server received: the authority ends at
// the first '/', '?' or '#', the fragment is never sent, Origin and Referer name the origin
// with its port, a host goes out in lower case and one that is not ASCII in its ASCII form,
// dot segments stay as written, and what looks like a second authority after '?' or '#'
// never reaches the server it names.
#include <cwchar>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host_support.h"
#include "platform/linux/error_numbers.h"
#include "platform/seam.h"

namespace {

enum class Outcome {
    Echoed,    // 200 from /echo: request target and Origin checked
    NotFound,  // the server's 404 for a target whose path is "/"
    Refused,   // ERR_SEND on the refused port: the server on the other port never saw it
    BadUrl,    // ERR_BAD_URL, nothing sent
};

struct UrlRow {
    const char* name;
    std::wstring url;  // {P}: the server's port, {R}: the refused port
    Outcome outcome;
    std::string target = "";      // Echoed: the request target the server received
    std::string originHost = "";  // Echoed: Origin is "http://" + this + ":" + P
};

// The marks {P} and {R} replaced by the ports. Compared unit by unit: glibc's vectorised
// wmemcmp reads past a short string's end, which valgrind reports in the host test run.
std::wstring Expand(const std::wstring& url) {
    std::wstring out;
    for (std::size_t at = 0; at < url.size(); ++at) {
        const bool mark = at + 2 < url.size() && url[at] == L'{' && url[at + 2] == L'}';
        if (mark && url[at + 1] == L'P') {
            out += std::to_wstring(Server().http);
        } else if (mark && url[at + 1] == L'R') {
            out += std::to_wstring(Server().refused);
        } else {
            out += url[at];
            continue;
        }
        at += 2;
    }
    return out;
}

TEST(Urls, TheAuthorityTheTargetAndTheOriginAsTheServerSawThem) {
    const UrlRow rows[] = {
        {"a fragment after the query", L"http://localhost:{P}/echo?a=1#frag", Outcome::Echoed,
         "/echo?a=1", "localhost"},
        {"a fragment holding a query", L"http://localhost:{P}/echo#frag?x=1", Outcome::Echoed,
         "/echo", "localhost"},
        {"an empty fragment", L"http://localhost:{P}/echo?q#", Outcome::Echoed, "/echo?q",
         "localhost"},
        // A registered name goes out in lower case: connection, Host, Origin and Referer.
        {"scheme and host in capitals", L"HTTP://LOCALHOST:{P}/echo", Outcome::Echoed, "/echo",
         "localhost"},
        {"a host in mixed case", L"http://LocalHost:{P}/echo", Outcome::Echoed, "/echo",
         "localhost"},
        // Dot segments go out as written: a host that wants them removed does it first.
        {"dot segments in the path", L"http://localhost:{P}/echo/a/../b/./c", Outcome::Echoed,
         "/echo/a/../b/./c", "localhost"},
        {"a query right after the port", L"http://localhost:{P}?x=1", Outcome::NotFound},
        {"a fragment right after the port", L"http://localhost:{P}#x", Outcome::NotFound},
        {"fullwidth letters, whose ASCII form is localhost",
         L"http://\uff4c\uff4f\uff43\uff41\uff4c\uff48\uff4f\uff53\uff54:{P}/echo", Outcome::Echoed,
         "/echo", "localhost"},
        {"another host after '?@'", L"http://localhost:{R}?@127.0.0.1:{P}/echo", Outcome::Refused},
        {"another host after '#@'", L"http://localhost:{R}#@127.0.0.1:{P}/echo", Outcome::Refused},
        {"another host after '/@'", L"http://localhost:{R}/@127.0.0.1:{P}/echo", Outcome::Refused},
        {"a user part naming the refused port", L"http://localhost:{R}@127.0.0.1:{P}/echo",
         Outcome::BadUrl},
        {"user and password", L"http://user:pw@localhost:{P}/echo", Outcome::BadUrl},
        {"a backslash before an @", L"http://localhost:{R}\\@127.0.0.1:{P}/echo", Outcome::BadUrl},
        {"a space in the host", L"http://local host:{P}/echo", Outcome::BadUrl},
        {"a tab after the port", L"http://localhost:{P}\t/echo", Outcome::BadUrl},
        {"port 0", L"http://localhost:0/echo", Outcome::BadUrl},
        {"port 65536", L"http://localhost:65536/echo", Outcome::BadUrl},
        {"an empty host", L"http://:{P}/echo", Outcome::BadUrl},
        {"a host with no ASCII form", L"http://local\ufffdhost:{P}/echo", Outcome::BadUrl},
    };
    for (const UrlRow& row : rows) {
        SCOPED_TRACE(row.name);
        const std::wstring url = Expand(row.url);
        Session s;
        char buffer[4096] = "untouched";
        int length = sizeof buffer;
        const int result = Vh().Get(s, url.c_str(), buffer, &length);
        switch (row.outcome) {
            case Outcome::Echoed: {
                EXPECT_EQ(result, 200);
                if (result != 200) break;
                const EchoedRequest echoed =
                    ParseEcho(std::string(buffer, static_cast<std::size_t>(length)));
                const std::string origin =
                    "http://" + row.originHost + ":" + std::to_string(Server().http);
                EXPECT_EQ(echoed.requestLine, "GET " + row.target + " HTTP/1.1");
                EXPECT_EQ(echoed.Only("Origin"), origin);
                EXPECT_EQ(echoed.Only("Referer"), origin + "/");
                EXPECT_EQ(echoed.Only("Host"),
                          row.originHost + ":" + std::to_string(Server().http));
                break;
            }
            case Outcome::NotFound:
                EXPECT_EQ(result, 404);
                EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(length)), "not found\n");
                break;
            case Outcome::Refused:
                EXPECT_EQ(result, ERR_SEND) << "the request reached a server";
                EXPECT_EQ(LastErrorText(s), ErrorText(NUMBER_CANNOT_CONNECT));
                EXPECT_EQ(length, 0);
                break;
            case Outcome::BadUrl:
                EXPECT_EQ(result, ERR_BAD_URL);
                EXPECT_EQ(length, 0);
                EXPECT_STREQ(buffer, "untouched");
                break;
        }
    }
}

// The characters of the path and query that go out %-escaped: controls, space, DEL and every
// byte of a non-ASCII character's UTF-8 form, and " < > [ \ ] ^ ` { | }; '%' and the other
// ASCII characters go as written. The Linux side escapes by this rule; the DLL leaves the
// escaping to WinHTTP, and Wine's sends the same bytes for every row.
TEST(Urls, TheTargetIsEscapedByItsRule) {
    const struct {
        const wchar_t* path;  // after "http://localhost:{P}"
        std::string target;
    } rows[] = {
        {L"/echo?a[]=1", "/echo?a%5B%5D=1"},
        {L"/echo/\"<>\\^`{|}", "/echo/%22%3C%3E%5C%5E%60%7B%7C%7D"},
        {L"/echo?q=\"<>\\^`{|}[]", "/echo?q=%22%3C%3E%5C%5E%60%7B%7C%7D%5B%5D"},
        {L"/echo?a b\x01"
         L"c\x7f",
         "/echo?a%20b%01c%7F"},
        {L"/echo/caf\u00e9?\u00e9=\U0001F600", "/echo/caf%C3%A9?%C3%A9=%F0%9F%98%80"},
        {L"/echo/a%2Fb?x=%41%zz&y=!$&'()*+,;=:@~-._/?",
         "/echo/a%2Fb?x=%41%zz&y=!$&'()*+,;=:@~-._/?"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(vhtest::Narrow(row.path));
        const std::wstring url = Expand(L"http://localhost:{P}") + row.path;
        Session s;
        char buffer[4096];
        int length = sizeof buffer;
        ASSERT_EQ(Vh().Get(s, url.c_str(), buffer, &length), 200);
        const EchoedRequest echoed =
            ParseEcho(std::string(buffer, static_cast<std::size_t>(length)));
        EXPECT_EQ(vhtest::Printable(echoed.requestLine),
                  vhtest::Printable("GET " + row.target + " HTTP/1.1"));
    }
}

// The URL limits, the library's own on both builds: a path with its query of 2047 units goes
// out whole, one unit more is refused before anything is sent with 122 as the calling thread's
// last error, and a host of 256 characters is refused (docs/api.md, URLs).
TEST(Urls, TheTargetAndHostLimitsHoldOnBothBuilds) {
    const std::wstring start = L"http://localhost:" + std::to_wstring(Server().http) + L"/echo?";
    const std::size_t queryUnits = 2047 - std::wstring(L"/echo?").size();
    {
        Session s;
        std::vector<char> buffer(8192);
        int length = static_cast<int>(buffer.size());
        const std::wstring url = start + std::wstring(queryUnits, L'q');
        ASSERT_EQ(Vh().Get(s, url.c_str(), buffer.data(), &length), 200);
        const EchoedRequest echoed =
            ParseEcho(std::string(buffer.data(), static_cast<std::size_t>(length)));
        EXPECT_EQ(echoed.requestLine, "GET /echo?" + std::string(queryUnits, 'q') + " HTTP/1.1");
    }
    const struct {
        const char* name;
        std::wstring url;
        unsigned long threadError;  // the calling thread's last error afterwards (0 before)
    } refused[] = {
        {"a path with its query of 2048 units", start + std::wstring(queryUnits + 1, L'q'),
         PLATFORM_ERROR_INSUFFICIENT_BUFFER},
        {"a host of 256 characters", L"http://" + std::wstring(256, L'h') + L"/", 0},
    };
    for (const auto& row : refused) {
        SCOPED_TRACE(row.name);
        Session s;
        // A known number to start from: the refused port's, on this thread and the session.
        ASSERT_EQ(Vh().Get(s, UrlOnPort("http", Server().refused, "/").c_str(), nullptr, nullptr),
                  ERR_SEND);
        char buffer[64] = "untouched";
        int length = sizeof buffer;
        EXPECT_EQ(Vh().Get(s, row.url.c_str(), buffer, &length), ERR_BAD_URL);
        EXPECT_EQ(length, 0);
        EXPECT_STREQ(buffer, "untouched");
        EXPECT_EQ(LastErrorText(0),
                  ErrorText(row.threadError != 0 ? row.threadError : NUMBER_CANNOT_CONNECT))
            << "the calling thread's last error";
        EXPECT_EQ(LastErrorText(s), ErrorText(NUMBER_CANNOT_CONNECT)) << "the session's";
    }
}

}  // namespace
