// Which requests the proxy variables send to the proxy and which go straight to the origin:
// the variable of each scheme (http_proxy in lower case only), all_proxy behind them, and
// no_proxy by name, by domain, by address and "*". Each row sets the variables, sends one GET
// on a fresh session and tells where it went by what the recording proxy received.
#include <gtest/gtest.h>

#include "proxy_support.h"

namespace {

enum class Way { Proxy, Direct };

struct Row {
    const char* what;
    VariableList variables;
    const char* scheme;
    const char* host;
    Way way;
};

void Check(const Row& row, int index) {
    const int port = std::string(row.scheme) == "https" ? Server().https : Server().http;
    const std::string query = "?row=" + std::to_string(index);
    ProxyVariables variables(row.variables);
    const ProxyLog log;
    const Outcome o = GetOnce(OriginUrl(row.scheme, row.host, port, "/echo" + query));
    ASSERT_EQ(o.result, 200) << row.what << ": " << o.lastError;
    EXPECT_EQ(ParseEcho(o.body).requestLine, "GET /echo" + query + " HTTP/1.1") << row.what;
    const std::vector<ProxyRecord> records = log.Since();
    if (row.way == Way::Direct) {
        EXPECT_TRUE(records.empty()) << row.what << ": went through the proxy";
        return;
    }
    ASSERT_EQ(records.size(), 1u) << row.what << ": did not go through the proxy";
    EXPECT_EQ(records[0].listener, "forward") << row.what;
    const std::string authority = std::string(row.host) + ":" + std::to_string(port);
    const std::string expected = std::string(row.scheme) == "https"
                                     ? "CONNECT " + authority + " HTTP/1."
                                     : "GET http://" + authority + "/echo" + query + " HTTP/1.1";
    EXPECT_EQ(records[0].head.requestLine.rfind(expected, 0), 0u)
        << row.what << ": " << records[0].head.requestLine;
}

TEST(ProxyVariables, EachSchemeTakesItsOwnVariable) {
    const std::string proxy = ProxyUrl(Proxies().forward);
    // A proxy where nothing listens: a request sent there fails, so a row that passes did not.
    const std::string nowhere = ProxyUrl(Server().refused);
    const Row rows[] = {
        {"http_proxy, http", {{"http_proxy", proxy}}, "http", "localhost", Way::Proxy},
        {"http_proxy, https", {{"http_proxy", proxy}}, "https", "localhost", Way::Direct},
        // The upper-case name is never read for http: in a CGI program it comes from the
        // request's "Proxy:" header.
        {"HTTP_PROXY, http", {{"HTTP_PROXY", proxy}}, "http", "localhost", Way::Direct},
        {"https_proxy, https", {{"https_proxy", proxy}}, "https", "localhost", Way::Proxy},
        {"https_proxy, http", {{"https_proxy", proxy}}, "http", "localhost", Way::Direct},
        {"HTTPS_PROXY, https", {{"HTTPS_PROXY", proxy}}, "https", "localhost", Way::Proxy},
        {"all_proxy, http", {{"all_proxy", proxy}}, "http", "localhost", Way::Proxy},
        {"all_proxy, https", {{"all_proxy", proxy}}, "https", "localhost", Way::Proxy},
        {"ALL_PROXY, https", {{"ALL_PROXY", proxy}}, "https", "localhost", Way::Proxy},
        {"http_proxy before all_proxy",
         {{"http_proxy", proxy}, {"all_proxy", nowhere}},
         "http",
         "localhost",
         Way::Proxy},
        {"https_proxy before all_proxy",
         {{"https_proxy", proxy}, {"all_proxy", nowhere}},
         "https",
         "localhost",
         Way::Proxy},
        {"a proxy without a scheme is an http:// one",
         {{"http_proxy", "127.0.0.1:" + std::to_string(Proxies().forward)}},
         "http",
         "127.0.0.1",
         Way::Proxy},
    };
    int index = 0;
    for (const Row& row : rows) Check(row, index++);
}

TEST(ProxyVariables, NoProxyIsHonoured) {
    const std::string proxy = ProxyUrl(Proxies().forward);
    auto with = [&](const char* name, const char* value) {
        return VariableList{{"http_proxy", proxy}, {"https_proxy", proxy}, {name, value}};
    };
    const Row rows[] = {
        {"the host's name, http", with("no_proxy", "localhost"), "http", "localhost", Way::Direct},
        {"the host's name, https", with("no_proxy", "localhost"), "https", "localhost",
         Way::Direct},
        {"a domain covers the names under it", with("no_proxy", "localhost"), "http",
         "sub.localhost", Way::Direct},
        {"a domain with its leading dot", with("no_proxy", ".localhost"), "http", "sub.localhost",
         Way::Direct},
        {"a suffix that is not a whole label", with("no_proxy", "calhost"), "http", "localhost",
         Way::Proxy},
        {"a name under the host does not cover it", with("no_proxy", "sub.localhost"), "http",
         "localhost", Way::Proxy},
        {"the host's address, http", with("no_proxy", "127.0.0.1"), "http", "127.0.0.1",
         Way::Direct},
        {"the host's address, https", with("no_proxy", "127.0.0.1"), "https", "127.0.0.1",
         Way::Direct},
        {"another address", with("no_proxy", "127.0.0.2"), "http", "127.0.0.1", Way::Proxy},
        {"an address does not cover a name for it", with("no_proxy", "127.0.0.1"), "http",
         "localhost", Way::Proxy},
        {"*, http", with("no_proxy", "*"), "http", "localhost", Way::Direct},
        {"*, https", with("no_proxy", "*"), "https", "127.0.0.1", Way::Direct},
        {"a list, spaces and letter case", with("no_proxy", "example.test, LOCALHOST"), "http",
         "localhost", Way::Direct},
        {"NO_PROXY", with("NO_PROXY", "localhost"), "https", "localhost", Way::Direct},
        {"no_proxy covers all_proxy too",
         {{"all_proxy", proxy}, {"no_proxy", "localhost"}},
         "http",
         "localhost",
         Way::Direct},
    };
    int index = 0;
    for (const Row& row : rows) Check(row, index++);
}

// The variables as they stand when each request is sent: one session, the proxy set for its
// second request only.
TEST(ProxyVariables, ReadForEachRequest) {
    Session s;
    const std::wstring url = OriginUrl("http", "localhost", Server().http, "/echo");
    for (const bool proxied : {false, true, false}) {
        ProxyVariables variables(proxied ? VariableList{{"http_proxy", ProxyUrl(Proxies().forward)}}
                                         : VariableList{});
        const ProxyLog log;
        const Outcome o = GetOn(s, url);
        ASSERT_EQ(o.result, 200) << o.lastError;
        EXPECT_EQ(log.Since().size(), proxied ? 1u : 0u)
            << (proxied ? "the proxy set now was not used" : "the proxy unset now was used");
    }
}

}  // namespace
