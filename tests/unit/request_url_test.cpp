// How a request reads its URL: where the authority ends, what the platform's split is handed
// and must agree with, where the connection goes, the target, the Origin and Referer lines,
// the conversion of a host that is not ASCII, and the URLs refused with ERR_BAD_URL.
#include <functional>

#include "fake_idn.h"
#include "texts.h"
#include "unit_support.h"

namespace {

using vhtest::Narrow;

using unit::LibraryTest;

class RequestUrlTest : public LibraryTest {};

TEST_F(RequestUrlTest, TheAuthorityEndsAtSlashQueryOrFragmentAndOriginCarriesAnOtherPort) {
    const struct {
        std::wstring url;
        std::wstring split;  // the URL the platform's split is handed
        std::wstring host;   // connection
        INTERNET_PORT port;
        std::wstring target;
        std::wstring origin;  // Referer is origin + "/"
    } rows[] = {
        {L"https://example.com", L"https://example.com/", L"example.com", 443, L"/",
         L"https://example.com"},
        {L"http://example.com", L"http://example.com/", L"example.com", 80, L"/",
         L"http://example.com"},
        {L"http://example.com:8080/a/b?q=1&r=2#frag", L"http://example.com:8080/a/b?q=1&r=2",
         L"example.com", 8080, L"/a/b?q=1&r=2", L"http://example.com:8080"},
        // A registered name goes out in lower case, in the connection and the origin alike.
        {L"HTTPS://Example.COM:8443/x/?", L"HTTPS://example.com:8443/x/?", L"example.com", 8443,
         L"/x/?", L"https://example.com:8443"},
        {L"http://WWW.EXAMPLE.ORG", L"http://www.example.org/", L"www.example.org", 80, L"/",
         L"http://www.example.org"},
        {L"http://LocalHost:8080/A/B?Q=X", L"http://localhost:8080/A/B?Q=X", L"localhost", 8080,
         L"/A/B?Q=X", L"http://localhost:8080"},
        // The scheme's own port is no part of the origin; the other scheme's port is.
        {L"http://example.com:80/p", L"http://example.com:80/p", L"example.com", 80, L"/p",
         L"http://example.com"},
        {L"https://example.com:443", L"https://example.com:443/", L"example.com", 443, L"/",
         L"https://example.com"},
        {L"https://example.com:80/", L"https://example.com:80/", L"example.com", 80, L"/",
         L"https://example.com:80"},
        {L"http://example.com:443/", L"http://example.com:443/", L"example.com", 443, L"/",
         L"http://example.com:443"},
        {L"http://127.0.0.1:0080/", L"http://127.0.0.1:80/", L"127.0.0.1", 80, L"/",
         L"http://127.0.0.1"},
        {L"http://example.com:/p", L"http://example.com/p", L"example.com", 80, L"/p",
         L"http://example.com"},
        // A query or a fragment right after the authority.
        {L"http://localhost:8080?x=1", L"http://localhost:8080/?x=1", L"localhost", 8080, L"/?x=1",
         L"http://localhost:8080"},
        {L"http://localhost:8080#frag", L"http://localhost:8080/", L"localhost", 8080, L"/",
         L"http://localhost:8080"},
        {L"http://localhost?a#b?c", L"http://localhost/?a", L"localhost", 80, L"/?a",
         L"http://localhost"},
        {L"http://h/p#x@y\\z w", L"http://h/p", L"h", 80, L"/p", L"http://h"},
        // What looks like a second authority after '?' or '#' is no authority.
        {L"http://localhost:1?@127.0.0.1:9/x", L"http://localhost:1/?@127.0.0.1:9/x", L"localhost",
         1, L"/?@127.0.0.1:9/x", L"http://localhost:1"},
        {L"http://localhost:1#@127.0.0.1:9/x", L"http://localhost:1/", L"localhost", 1, L"/",
         L"http://localhost:1"},
        {L"http://localhost:1/@127.0.0.1:9/x", L"http://localhost:1/@127.0.0.1:9/x", L"localhost",
         1, L"/@127.0.0.1:9/x", L"http://localhost:1"},
        // IPv6 literals keep their brackets.
        {L"http://[::1]:8080/v6", L"http://[::1]:8080/v6", L"[::1]", 8080, L"/v6",
         L"http://[::1]:8080"},
        {L"https://[::1]?q", L"https://[::1]/?q", L"[::1]", 443, L"/?q", L"https://[::1]"},
        // An IPv6 literal keeps its hex digits as written.
        {L"http://[::FFFF:7F00:1]:8080/v6", L"http://[::FFFF:7F00:1]:8080/v6", L"[::FFFF:7F00:1]",
         8080, L"/v6", L"http://[::FFFF:7F00:1]:8080"},
        {L"http://[fe80::Ab:cD]/", L"http://[fe80::Ab:cD]/", L"[fe80::Ab:cD]", 80, L"/",
         L"http://[fe80::Ab:cD]"},
        // A name that is not ASCII goes everywhere in its ASCII form.
        {L"http://b\u00fccher.example:81/x", L"http://xn--bcher-kva.example:81/x",
         L"xn--bcher-kva.example", 81, L"/x", L"http://xn--bcher-kva.example:81"},
        {L"https://www.B\u00fccher.Example/", L"https://www.xn--bcher-kva.example/",
         L"www.xn--bcher-kva.example", 443, L"/", L"https://www.xn--bcher-kva.example"},
    };
    const int handle = Open();
    for (const auto& row : rows) {
        SCOPED_TRACE(Narrow(row.url));
        fake::ClearRecords();
        const int result = unit::Get(handle, row.url.c_str()).result;
        EXPECT_EQ(result, 200);
        if (result != 200) continue;
        const auto cracks = fake::Cracks();
        ASSERT_EQ(cracks.size(), 1u);
        EXPECT_EQ(Narrow(cracks[0].url), Narrow(row.split));
        const auto connects = fake::Connects();
        ASSERT_EQ(connects.size(), 1u);
        EXPECT_EQ(Narrow(connects[0].host), Narrow(row.host));
        EXPECT_EQ(connects[0].port, row.port);
        EXPECT_EQ(Narrow(fake::OpenRequests()[0].target), Narrow(row.target));
        const auto lines = unit::HeaderLines();
        ASSERT_GE(lines.size(), 3u);
        EXPECT_EQ(Narrow(lines[1]), Narrow(L"Origin: " + row.origin + L"\r\n"));
        EXPECT_EQ(Narrow(lines[2]), Narrow(L"Referer: " + row.origin + L"/\r\n"));
    }
}

// The split is compared with the core's reading without regard to letter case; whatever case
// the split gives, the connection and the origin take the core's lower case.
TEST_F(RequestUrlTest, ASplitThatSpellsTheHostInOtherCaseAgreesAndTheCoreSpellingGoesOut) {
    const int handle = Open();
    fake::ScriptCrack(fake::CrackResult{INTERNET_SCHEME_HTTP, L"EXAMPLE.Com", 8080, L"/p"});
    ASSERT_EQ(unit::Get(handle, L"http://Example.com:8080/p").result, 200);
    EXPECT_EQ(fake::Cracks()[0].url, L"http://example.com:8080/p");
    EXPECT_EQ(fake::Connects()[0].host, L"example.com");
    EXPECT_EQ(unit::HeaderLines()[1], L"Origin: http://example.com:8080\r\n");

    fake::ClearRecords();
    fake::ScriptCrack(fake::CrackResult{INTERNET_SCHEME_HTTP, L"::ffff:7f00:1", 8080, L"/"});
    ASSERT_EQ(unit::Get(handle, L"http://[::FFFF:7F00:1]:8080/").result, 200);
    EXPECT_EQ(fake::Connects()[0].host, L"::ffff:7f00:1");
    EXPECT_EQ(unit::HeaderLines()[1], L"Origin: http://[::FFFF:7F00:1]:8080\r\n");
}

// Lower case comes after the conversion: an ASCII form in capitals goes out in small letters.
TEST_F(RequestUrlTest, AConvertedHostIsPutInLowerCase) {
    const int handle = Open();
    fake::ScriptIdn(std::wstring(L"XN--E1AFMKFD.Test"));
    ASSERT_EQ(unit::Get(handle, L"http://\u043f\u0440\u0438\u043c\u0435\u0440.test/").result, 200);
    EXPECT_EQ(fake::Cracks()[0].url, L"http://xn--e1afmkfd.test/");
    EXPECT_EQ(fake::Connects()[0].host, L"xn--e1afmkfd.test");
    EXPECT_EQ(unit::HeaderLines()[1], L"Origin: http://xn--e1afmkfd.test\r\n");
}

TEST_F(RequestUrlTest, OnlyAHostThatIsNotAsciiIsConvertedOnce) {
    const int handle = Open();
    ASSERT_EQ(unit::Get(handle, L"http://example.com:8080/x?\u00fc#\u00fc").result, 200);
    EXPECT_TRUE(fake::IdnCalls().empty()) << "an ASCII host was converted";

    fake::ClearRecords();
    ASSERT_EQ(unit::Get(handle, L"http://\u043f\u0440\u0438\u043c\u0435\u0440.test/").result, 200);
    const auto calls = fake::IdnCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].input, L"\u043f\u0440\u0438\u043c\u0435\u0440.test");
    EXPECT_EQ(calls[0].inputLength, 11);
    EXPECT_EQ(calls[0].flags, 0u);
    EXPECT_EQ(fake::Connects()[0].host, L"xn--e1afmkfd.test");
    EXPECT_EQ(unit::HeaderLines()[1], L"Origin: http://xn--e1afmkfd.test\r\n");
}

TEST_F(RequestUrlTest, UrlsNoRequestCanGoToAreBadUrls) {
    const std::wstring longHost = L"http://" + std::wstring(256, L'h') + L"/";
    const struct {
        const char* name;
        std::wstring url;
        std::function<void()> script;
    } rows[] = {
        {"user and password", L"http://user:pass@example.com/", [] {}},
        {"user name only", L"http://user@example.com/", [] {}},
        {"an empty user part", L"http://@example.com/", [] {}},
        {"two @ signs", L"http://a@b@example.com/", [] {}},
        {"a user part naming another port", L"http://localhost:1@127.0.0.1:9/x", [] {}},
        {"a backslash in the host", L"http://exa\\mple.com/", [] {}},
        {"a backslash before an @", L"http://example.com\\@evil.test/", [] {}},
        {"a backslash in the port", L"http://example.com:80\\/", [] {}},
        {"a space in the host", L"http://exa mple.com/", [] {}},
        {"a space after the host", L"http://example.com /", [] {}},
        {"a tab in the host", L"http://exa\tmple.com/", [] {}},
        {"CR LF in the host", L"http://example.com\r\nX-Injected: 1/", [] {}},
        {"DEL in the host", L"http://exa\x7fmple.com/", [] {}},
        {"a C1 control in the host", L"http://exa\u0085mple.com/", [] {}},
        {"a control in the port", L"http://example.com:8\x01/", [] {}},
        {"port 0", L"http://example.com:0/", [] {}},
        {"port 00", L"https://example.com:00", [] {}},
        {"port 65536", L"http://example.com:65536/", [] {}},
        {"a port of twelve digits", L"http://example.com:100000000080/", [] {}},
        {"a letter in the port", L"http://example.com:8o/", [] {}},
        {"a sign before the port", L"http://example.com:-1/", [] {}},
        {"two ports", L"http://example.com:1:2/", [] {}},
        {"an empty host with a port", L"http://:80/", [] {}},
        {"no host before the path", L"http:///x", [] {}},
        {"no host before the query", L"http://?x", [] {}},
        {"no host before the fragment", L"http://#x", [] {}},
        {"nothing after the scheme", L"http://", [] {}},
        {"no slashes after the scheme", L"localhost:8080/echo", [] {}},
        {"one slash after the scheme", L"http:/example.com/", [] {}},
        {"an IPv6 literal without its bracket", L"http://[::1/", [] {}},
        {"text after an IPv6 literal", L"http://[::1]x/", [] {}},
        {"a wide unit in an IPv6 literal", L"http://[\u00fc]/", [] {}},
        {"a host of 256 characters", longHost, [] {}},
        {"a host with no ASCII form", L"http://b\ufffdcher.example/", [] {}},
        {"the conversion fails", L"http://b\u00fccher.example/",
         [] { fake::FailIdn(ERROR_INVALID_NAME); }},
        {"the ASCII form holds a slash", L"http://a\uff0fb.example/",
         [] { fake::ScriptIdn(std::wstring(L"a/b.example")); }},
        {"the ASCII form holds an @", L"http://\u00e4.example/",
         [] { fake::ScriptIdn(std::wstring(L"evil@xn--4ca.example")); }},
        {"the ASCII form holds a colon", L"http://\u00e4.example/",
         [] { fake::ScriptIdn(std::wstring(L"xn--4ca.example:81")); }},
        {"the ASCII form is not ASCII", L"http://\u00e4.example/",
         [] { fake::ScriptIdn(std::wstring(L"\u00e4.example")); }},
        {"the ASCII form is empty", L"http://\u00ad/", [] { fake::ScriptIdn(std::wstring()); }},
        {"the ASCII form is longer than 255", L"http://\u00e4.example/",
         [] { fake::ScriptIdn(std::wstring(256, L'a')); }},
        {"the split finds another host", L"http://example.com/",
         [] {
             fake::ScriptCrack(fake::CrackResult{INTERNET_SCHEME_HTTP, L"evil.test", 80, L"/"});
         }},
        {"the split finds another port", L"http://example.com:8080/",
         [] {
             fake::ScriptCrack(fake::CrackResult{INTERNET_SCHEME_HTTP, L"example.com", 81, L"/"});
         }},
        {"the split finds a port where none was given", L"http://example.com/",
         [] {
             fake::ScriptCrack(fake::CrackResult{INTERNET_SCHEME_HTTP, L"example.com", 81, L"/"});
         }},
        {"the split finds another scheme", L"http://example.com:8080/",
         [] {
             fake::ScriptCrack(
                 fake::CrackResult{INTERNET_SCHEME_HTTPS, L"example.com", 8080, L"/"});
         }},
    };
    const int handle = Open();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        fake::ClearRecords();
        fake::ClearScript();
        fake::ResetIdn();
        row.script();
        std::string buffer(16, '\x7f');
        int length = 16;
        EXPECT_EQ(HttpGet(handle, row.url.c_str(), buffer.data(), &length), ERR_BAD_URL);
        EXPECT_EQ(length, 0);
        EXPECT_EQ(buffer, std::string(16, '\x7f'));
        EXPECT_TRUE(fake::Connects().empty())
            << "connected to " << Narrow(fake::Connects()[0].host);
    }
}

}  // namespace
