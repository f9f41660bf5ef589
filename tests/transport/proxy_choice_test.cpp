// The proxy each request takes from the environment: which variable serves which scheme and in
// what order, the route each kind of proxy gives, the Basic credentials of a forwarded request,
// and the hosts no_proxy covers (names, addresses with prefix lengths, "*"). Each case runs
// ChooseProxy over a fake environment. The no_proxy rows also ask libcurl, through the process's
// variables, where it would connect, and must agree with it (but where noted); libcurl is
// stopped before it opens a socket. Credentials are dummies, so a failure may print them.
#include <gtest/gtest.h>

#include <curl/curl.h>
#include <netinet/in.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "proxy_choice.h"
#include "transport_support.h"

namespace {

using Route = ProxyChoice::Route;
using Variables = std::vector<std::pair<const char*, const char*>>;

// The fake environment of the case running.
const Variables* fakeVariables = nullptr;

const char* FakeEnvironment(const char* name) {
    for (const auto& [variable, value] : *fakeVariables) {
        if (std::strcmp(variable, name) == 0) return value;
    }
    return nullptr;
}

ProxyChoice Choose(const Variables& variables, bool secure, const char* host) {
    fakeVariables = &variables;
    ProxyChoice choice = ChooseProxy(secure, host, &FakeEnvironment);
    fakeVariables = nullptr;
    return choice;
}

const char* RouteName(Route route) {
    switch (route) {
        case Route::Direct:
            return "Direct";
        case Route::Forward:
            return "Forward";
        case Route::Tunnel:
            return "Tunnel";
    }
    return "?";
}

const char* const PROXY = "http://proxy.test:3128";
const char* const OTHER = "http://other.test:8080";

TEST(ProxyChoice, EachSchemeTakesItsVariableInOrder) {
    const struct {
        const char* what;
        Variables variables;
        bool secure;
        Route route;
        const char* proxy;
    } rows[] = {
        {"nothing set, http", {}, false, Route::Direct, ""},
        {"nothing set, https", {}, true, Route::Direct, ""},
        {"http_proxy, http", {{"http_proxy", PROXY}}, false, Route::Forward, PROXY},
        {"http_proxy, https", {{"http_proxy", PROXY}}, true, Route::Direct, ""},
        // In a CGI program HTTP_PROXY comes from the request's "Proxy:" header.
        {"HTTP_PROXY is never read", {{"HTTP_PROXY", PROXY}}, false, Route::Direct, ""},
        {"https_proxy, https", {{"https_proxy", PROXY}}, true, Route::Tunnel, PROXY},
        {"https_proxy, http", {{"https_proxy", PROXY}}, false, Route::Direct, ""},
        {"HTTPS_PROXY, https", {{"HTTPS_PROXY", PROXY}}, true, Route::Tunnel, PROXY},
        {"HTTPS_PROXY, http", {{"HTTPS_PROXY", PROXY}}, false, Route::Direct, ""},
        {"all_proxy, http", {{"all_proxy", PROXY}}, false, Route::Forward, PROXY},
        {"all_proxy, https", {{"all_proxy", PROXY}}, true, Route::Tunnel, PROXY},
        {"ALL_PROXY, http", {{"ALL_PROXY", PROXY}}, false, Route::Forward, PROXY},
        {"ALL_PROXY, https", {{"ALL_PROXY", PROXY}}, true, Route::Tunnel, PROXY},
        {"http_proxy before all_proxy",
         {{"all_proxy", OTHER}, {"http_proxy", PROXY}},
         false,
         Route::Forward,
         PROXY},
        {"https_proxy before HTTPS_PROXY",
         {{"HTTPS_PROXY", OTHER}, {"https_proxy", PROXY}},
         true,
         Route::Tunnel,
         PROXY},
        {"HTTPS_PROXY before all_proxy",
         {{"all_proxy", OTHER}, {"HTTPS_PROXY", PROXY}},
         true,
         Route::Tunnel,
         PROXY},
        {"all_proxy before ALL_PROXY",
         {{"ALL_PROXY", OTHER}, {"all_proxy", PROXY}},
         false,
         Route::Forward,
         PROXY},
        {"HTTP_PROXY does not stand in for http_proxy",
         {{"HTTP_PROXY", OTHER}, {"all_proxy", PROXY}},
         false,
         Route::Forward,
         PROXY},
        {"an empty http_proxy is unset",
         {{"http_proxy", ""}, {"all_proxy", PROXY}},
         false,
         Route::Forward,
         PROXY},
        {"an empty https_proxy is unset",
         {{"https_proxy", ""}, {"HTTPS_PROXY", PROXY}},
         true,
         Route::Tunnel,
         PROXY},
        {"an empty all_proxy is unset",
         {{"all_proxy", ""}, {"ALL_PROXY", PROXY}},
         false,
         Route::Forward,
         PROXY},
        {"all of them empty",
         {{"http_proxy", ""}, {"https_proxy", ""}, {"all_proxy", ""}, {"ALL_PROXY", ""}},
         false,
         Route::Direct,
         ""},
    };
    for (const auto& row : rows) {
        const ProxyChoice choice = Choose(row.variables, row.secure, "origin.test");
        EXPECT_STREQ(RouteName(choice.route), RouteName(row.route)) << row.what;
        EXPECT_EQ(choice.proxy, row.proxy) << row.what;
        EXPECT_TRUE(choice.authorization.empty()) << row.what;
    }
}

TEST(ProxyChoice, TheProxysKindDecidesTheRoute) {
    const struct {
        const char* proxy;
        bool secure;
        Route route;
        // Forward only: where the connection goes.
        bool proxySecure;
        const char* proxyHost;
        std::uint16_t proxyPort;
    } rows[] = {
        {"http://proxy.test:3128", false, Route::Forward, false, "proxy.test", 3128},
        {"proxy.test:3128", false, Route::Forward, false, "proxy.test", 3128},
        {"HTTP://Proxy.Test:3128", false, Route::Forward, false, "Proxy.Test", 3128},
        {"http://proxy.test", false, Route::Forward, false, "proxy.test", 1080},
        {"proxy.test", false, Route::Forward, false, "proxy.test", 1080},
        {"http://proxy.test:80/", false, Route::Forward, false, "proxy.test", 80},
        {"http://127.0.0.1:3128/ignored/path", false, Route::Forward, false, "127.0.0.1", 3128},
        {"http://[::1]:3128", false, Route::Forward, false, "[::1]", 3128},
        {"https://proxy.test:8443", false, Route::Forward, true, "proxy.test", 8443},
        {"https://proxy.test", false, Route::Forward, true, "proxy.test", 443},
        {"http://proxy.test:3128", true, Route::Tunnel, false, "", 0},
        {"https://proxy.test:8443", true, Route::Tunnel, false, "", 0},
        {"socks4://proxy.test:1080", false, Route::Tunnel, false, "", 0},
        {"socks4a://proxy.test:1080", false, Route::Tunnel, false, "", 0},
        {"socks5://proxy.test:1080", false, Route::Tunnel, false, "", 0},
        {"socks5h://proxy.test:1080", false, Route::Tunnel, false, "", 0},
        {"socks://proxy.test:1080", false, Route::Tunnel, false, "", 0},
        {"socks5h://proxy.test:1080", true, Route::Tunnel, false, "", 0},
        // What libcurl refuses stays with it, so the request fails as it does today.
        {"ftp://proxy.test:21", false, Route::Tunnel, false, "", 0},
        {"ftp.proxy.test:3128", false, Route::Tunnel, false, "", 0},  // libcurl guesses ftp://
        {"http://proxy.test:99999", false, Route::Tunnel, false, "", 0},
        {"http://pro xy.test:3128", false, Route::Tunnel, false, "", 0},
    };
    for (const auto& row : rows) {
        const std::string what = std::string(row.proxy) + (row.secure ? ", https" : ", http");
        const Variables variables = {{row.secure ? "https_proxy" : "http_proxy", row.proxy}};
        const ProxyChoice choice = Choose(variables, row.secure, "origin.test");
        EXPECT_STREQ(RouteName(choice.route), RouteName(row.route)) << what;
        EXPECT_EQ(choice.proxy, row.proxy) << what << ": not as the variable gave it";
        EXPECT_EQ(choice.proxySecure, row.proxySecure) << what;
        EXPECT_EQ(choice.proxyHost, row.proxyHost) << what;
        EXPECT_EQ(choice.proxyPort, row.proxyPort) << what;
    }
}

// A forwarded request carries the proxy URL's user and password, percent-decoded, as Basic
// credentials; through a tunnel libcurl sends them in the CONNECT itself.
TEST(ProxyChoice, CredentialsBecomeBasicForAForwardedRequest) {
    const struct {
        const char* what;
        const char* proxy;
        bool secure;
        Route route;
        const char* authorization;
    } rows[] = {
        {"user and password", "http://ann:dummy@proxy.test:3128", false, Route::Forward,
         "Basic YW5uOmR1bW15"},
        {"percent-decoded", "http://a%40b:d%3Au%25m@proxy.test:3128", false, Route::Forward,
         "Basic YUBiOmQ6dSVt"},  // a@b:d:u%m
        {"an escaped letter", "http://%41nn:x@proxy.test", false, Route::Forward, "Basic QW5uOng="},
        {"UTF-8 bytes", "http://%C3%A9:x@proxy.test", false, Route::Forward, "Basic w6k6eA=="},
        {"a user alone", "http://ann@proxy.test:3128", false, Route::Forward, "Basic YW5uOg=="},
        {"an empty password", "http://ann:@proxy.test:3128", false, Route::Forward,
         "Basic YW5uOg=="},
        {"one byte past a whole group", "http://ann:d@proxy.test", false, Route::Forward,
         "Basic YW5uOmQ="},
        {"an empty user", "http://:dummy@proxy.test:3128", false, Route::Forward, "Basic OmR1bW15"},
        {"without a scheme", "ann:dummy@proxy.test:3128", false, Route::Forward,
         "Basic YW5uOmR1bW15"},
        {"to an https:// proxy", "https://ann:dummy@proxy.test", false, Route::Forward,
         "Basic YW5uOmR1bW15"},
        {"none", "http://proxy.test:3128", false, Route::Forward, ""},
        {"an https:// origin: libcurl's CONNECT carries them", "http://ann:dummy@proxy.test", true,
         Route::Tunnel, ""},
        {"SOCKS: libcurl's", "socks5://ann:dummy@proxy.test", false, Route::Tunnel, ""},
        // libcurl drops a proxy whose credentials decode to a control character; left to it.
        {"a control character", "http://a%0D%0Ab:dummy@proxy.test", false, Route::Tunnel, ""},
    };
    for (const auto& row : rows) {
        const Variables variables = {{row.secure ? "https_proxy" : "http_proxy", row.proxy}};
        const ProxyChoice choice = Choose(variables, row.secure, "origin.test");
        EXPECT_STREQ(RouteName(choice.route), RouteName(row.route)) << row.what;
        EXPECT_EQ(choice.authorization, row.authorization) << row.what;
        EXPECT_EQ(choice.proxy, row.proxy) << row.what << ": libcurl gets the URL whole";
    }
}

// libcurl 7.88.1 compares an IPv6 host with the entries as text; here it is an address.
enum class Libcurl { Agrees, ComparesIpv6AsText };

struct CoverRow {
    const char* list;
    const char* host;
    bool covered;
    Libcurl libcurl = Libcurl::Agrees;
};

// The ports libcurl is pointed at: the proxy's, and the origin's (every origin host is sent
// there, so no name is looked up).
constexpr int PROBE_PROXY_PORT = 3128;
constexpr int PROBE_ORIGIN_PORT = 8080;

// Records the port of the address libcurl opens its socket for, and opens none.
curl_socket_t RecordPort(void* port, curlsocktype, curl_sockaddr* address) {
    int& out = *static_cast<int*>(port);
    if (address->family == AF_INET) {
        out = ntohs(reinterpret_cast<const sockaddr_in*>(&address->addr)->sin_port);
    } else if (address->family == AF_INET6) {
        out = ntohs(reinterpret_cast<const sockaddr_in6*>(&address->addr)->sin6_port);
    }
    return CURL_SOCKET_BAD;
}

// Whether libcurl itself, reading http_proxy and no_proxy from the process, would send an
// http:// request for host to the proxy.
bool LibcurlUsesTheProxy(const char* list, const std::string& host) {
    const std::string proxy = "http://127.0.0.1:" + std::to_string(PROBE_PROXY_PORT);
    const ScopedEnv httpProxy("http_proxy", proxy.c_str());
    const ScopedEnv noProxy("no_proxy", list);
    CURL* easy = curl_easy_init();
    EXPECT_NE(easy, nullptr);
    if (easy == nullptr) return false;
    const bool v6 = host.find(':') != std::string::npos;
    const std::string url = std::string("http://") + (v6 ? "[" + host + "]" : host) + ":" +
                            std::to_string(PROBE_ORIGIN_PORT) + "/";
    const std::string to = "::127.0.0.1:" + std::to_string(PROBE_ORIGIN_PORT);
    curl_slist* connectTo = curl_slist_append(nullptr, to.c_str());
    int port = 0;
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_CONNECT_TO, connectTo);
    curl_easy_setopt(easy, CURLOPT_OPENSOCKETFUNCTION, &RecordPort);
    curl_easy_setopt(easy, CURLOPT_OPENSOCKETDATA, &port);
    curl_easy_perform(easy);
    curl_easy_cleanup(easy);
    curl_slist_free_all(connectTo);
    EXPECT_TRUE(port == PROBE_PROXY_PORT || port == PROBE_ORIGIN_PORT)
        << list << ", " << host << ": libcurl opened no socket";
    return port == PROBE_PROXY_PORT;
}

// Each row through no_proxy beside http_proxy: a covered host goes direct, any other to the
// proxy in absolute form; libcurl sends it the same way, or (where noted) the other.
void CheckCovers(const CoverRow& row) {
    const Variables variables = {{"http_proxy", PROXY}, {"no_proxy", row.list}};
    const ProxyChoice choice = Choose(variables, false, row.host);
    EXPECT_STREQ(RouteName(choice.route), RouteName(row.covered ? Route::Direct : Route::Forward))
        << "no_proxy=\"" << row.list << "\", host " << row.host;
    EXPECT_EQ(choice.proxy, row.covered ? "" : PROXY) << row.list << ", " << row.host;
    const bool libcurlCovers = !LibcurlUsesTheProxy(row.list, row.host);
    EXPECT_EQ(libcurlCovers, row.libcurl == Libcurl::Agrees ? row.covered : !row.covered)
        << "libcurl, no_proxy=\"" << row.list << "\", host " << row.host;
}

TEST(ProxyChoice, NoProxyCoversNamesAndTheNamesUnderThem) {
    const CoverRow rows[] = {
        {"localhost", "localhost", true},
        {"localhost", "sub.localhost", true},
        {"localhost", "a.b.localhost", true},
        {".localhost", "sub.localhost", true},
        {".localhost", "localhost", true},
        {"localhost.", "localhost", true},
        {"localhost", "localhost.", true},
        {"LocalHost", "localhost", true},
        {"calhost", "localhost", false},
        {"sub.localhost", "localhost", false},
        {"localhost", "localhost.test", false},
        {"..localhost", "sub.localhost", false},
        {"*.localhost", "sub.localhost", false},
        {".", "localhost", false},
        // A port in an entry: libcurl's entries carry none, so it never matches.
        {"localhost:80", "localhost", false},
        // Lists: commas, spaces and tabs separate, each run of them once; nothing else does.
        {"a.test,localhost", "localhost", true},
        {"a.test, localhost", "localhost", true},
        {"a.test  ,  localhost", "localhost", true},
        {"a.test localhost", "localhost", true},
        {"a.test\tlocalhost", "localhost", true},
        {"a.test,,localhost,", "localhost", true},
        {" localhost ", "localhost", true},
        {"a.test;localhost", "localhost", false},
        {",,,", "localhost", false},
        // "*" covers everything only as the whole list.
        {"*", "localhost", true},
        {"*", "127.0.0.1", true},
        {"*", "::1", true},
        {"*,a.test", "localhost", false},
        {"a.test,*", "localhost", false},
        {" *", "localhost", false},
        // A name entry does not cover an address, nor an address entry a name.
        {"localhost", "127.0.0.1", false},
        {"127.0.0.1", "localhost", false},
        {"::1", "localhost", false},
    };
    for (const CoverRow& row : rows) CheckCovers(row);
}

TEST(ProxyChoice, NoProxyCoversAddressesAndRanges) {
    const CoverRow rows[] = {
        {"127.0.0.1", "127.0.0.1", true},
        {"127.0.0.2", "127.0.0.1", false},
        {"0.0.1", "127.0.0.1", false},
        {"127.0.0.1.", "127.0.0.1", false},
        {"127.0.0.1:80", "127.0.0.1", false},
        {"127.0.0.1", "127.0.0.1.", true},  // a name then, its trailing dot ignored
        // The host in any of the forms libcurl's URL parser writes as four decimal parts.
        {"127.0.0.1", "127.1", true},
        {"127.0.0.1", "0x7f.0.0.1", true},
        {"127.0.0.1", "2130706433", true},
        {"127.0.0.1", "0177.0.0.1", true},
        {"127.0.0.1", "00127.0.0.1", false},  // octal: 87.0.0.1
        // IPv4 ranges.
        {"127.0.0.0/8", "127.0.0.1", true},
        {"127.0.0.5/8", "127.0.0.1", true},
        {"127.0.0.0/24", "127.0.0.1", true},
        {"127.0.1.0/24", "127.0.0.1", false},
        {"10.0.0.0/8", "127.0.0.1", false},
        {"192.168.0.0/17", "192.168.127.255", true},
        {"192.168.0.0/17", "192.168.128.0", false},
        {"127.0.0.1/32", "127.0.0.1", true},
        {"127.0.0.0/32", "127.0.0.1", false},
        {"127.0.0.1/33", "127.0.0.1", false},
        {"127.0.0.0/-8", "127.0.0.1", false},
        // A length of 0, or none that reads as a number, compares the whole address (as
        // libcurl does); the digits before any other character are the length.
        {"0.0.0.0/0", "127.0.0.1", false},
        {"127.0.0.1/0", "127.0.0.1", true},
        {"127.0.0.1/abc", "127.0.0.1", true},
        {"127.0.0.0/", "127.0.0.1", false},
        {"127.0.0.0/8x", "127.0.0.1", true},
        {"127.0.0.0/+8", "127.0.0.1", true},
        {"127.0.0.0/ 8", "127.0.0.1", false},  // the space ends the entry
        // IPv6, compared as addresses, prefix lengths too, as libcurl's documentation has it;
        // libcurl 7.88.1 itself compares the host's text.
        {"::1", "::1", true},
        {"0:0::1", "::1", true, Libcurl::ComparesIpv6AsText},
        {"::1", "0:0:0:0:0:0:0:1", true},
        {"FE80::1", "fe80::1", true},
        {"::2", "::1", false},
        {"[::1]", "::1", false},
        {"::1/128", "::1", true, Libcurl::ComparesIpv6AsText},
        {"::/127", "::1", true, Libcurl::ComparesIpv6AsText},
        {"::/128", "::1", false},
        {"::1/129", "::1", false},
        {"fe80::/10", "fe80::1", true, Libcurl::ComparesIpv6AsText},
        {"fe80::/10", "febf::1", true, Libcurl::ComparesIpv6AsText},
        {"fe80::/10", "fec0::1", false},
        {"2001:db8::/32", "2001:db8:1::5", true, Libcurl::ComparesIpv6AsText},
        {"2001:db8::/32", "2001:db9::1", false},
        {"2001:db8::/33", "2001:db8:7fff::1", true, Libcurl::ComparesIpv6AsText},
        {"2001:db8::/33", "2001:db8:8000::1", false},
        {"::ffff:127.0.0.1", "::ffff:7f00:1", true, Libcurl::ComparesIpv6AsText},
        // The families never cover each other.
        {"127.0.0.1", "::ffff:127.0.0.1", false},
        {"::ffff:127.0.0.1", "127.0.0.1", false},
        {"127.0.0.0/8", "::1", false},
        {"::/0", "127.0.0.1", false},
        {"a.test, 10.0.0.0/8 ::1", "::1", true},
    };
    for (const CoverRow& row : rows) CheckCovers(row);
}

// The seam writes an IPv6 host in brackets, as a URL does; either form is the same address.
TEST(ProxyChoice, AnIpv6HostMayComeInBrackets) {
    const Variables variables = {{"http_proxy", PROXY}, {"no_proxy", "::1"}};
    EXPECT_STREQ(RouteName(Choose(variables, false, "[::1]").route), "Direct");
    EXPECT_STREQ(RouteName(Choose(variables, false, "[::2]").route), "Forward");
}

TEST(ProxyChoice, NoProxyVariablesAndWhatTheyCover) {
    const struct {
        const char* what;
        Variables variables;
        bool secure;
        Route route;
    } rows[] = {
        {"NO_PROXY", {{"http_proxy", PROXY}, {"NO_PROXY", "origin.test"}}, false, Route::Direct},
        {"no_proxy before NO_PROXY",
         {{"http_proxy", PROXY}, {"no_proxy", "a.test"}, {"NO_PROXY", "origin.test"}},
         false,
         Route::Forward},
        {"an empty no_proxy is unset",
         {{"http_proxy", PROXY}, {"no_proxy", ""}, {"NO_PROXY", "origin.test"}},
         false,
         Route::Direct},
        {"no_proxy covers all_proxy",
         {{"all_proxy", PROXY}, {"no_proxy", "origin.test"}},
         false,
         Route::Direct},
        {"no_proxy covers https_proxy",
         {{"https_proxy", PROXY}, {"no_proxy", "origin.test"}},
         true,
         Route::Direct},
        {"no_proxy covers a SOCKS proxy",
         {{"all_proxy", "socks5h://proxy.test"}, {"no_proxy", "*"}},
         true,
         Route::Direct},
        {"no_proxy for another host",
         {{"https_proxy", PROXY}, {"no_proxy", "a.test"}},
         true,
         Route::Tunnel},
    };
    for (const auto& row : rows) {
        const ProxyChoice choice = Choose(row.variables, row.secure, "origin.test");
        EXPECT_STREQ(RouteName(choice.route), RouteName(row.route)) << row.what;
        if (row.route == Route::Direct) {
            EXPECT_EQ(choice.proxy, "") << row.what;
        }
    }
}

}  // namespace
