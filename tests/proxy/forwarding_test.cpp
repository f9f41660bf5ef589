// Requests through a working proxy: an http:// URL in absolute form with the library's whole
// header set, an https:// URL through a CONNECT tunnel that carries none of the page's lines,
// the certificate checked against the origin's name, and kept connections. Each case asserts
// on what the recording proxy and the origin received.
#include <gtest/gtest.h>

#include "platform/linux/error_numbers.h"
#include "proxy_support.h"

namespace {

const std::string COOKIES = "sid=7f3a9c; lang=en";

std::string Authority(const std::string& host, int port) {
    return host + ":" + std::to_string(port);
}

// Each scheme with the variable that names its proxy and the test server's port for it.
struct SchemeRow {
    const char* scheme;
    const char* variable;
    int port;
};
std::vector<SchemeRow> BothSchemes() {
    return {{"http", "http_proxy", Server().http}, {"https", "https_proxy", Server().https}};
}

TEST(ProxyForwarding, HttpGoesOutInAbsoluteFormWithTheLibrarysHeaders) {
    const int port = Server().http;
    const std::string path = "/echo?x=1&y=a%20b";
    const std::wstring url = OriginUrl("http", "127.0.0.1", port, path);
    const std::string form = "user=ann&pass=a%20b";
    struct Row {
        const char* what;
        bool post;
    };
    for (const Row row : {Row{"GET", false}, Row{"POST", true}}) {
        // The same request straight to the origin first: what the proxy must be sent.
        auto send = [&] {
            Session s;
            Vh().SetCookies(s, Widen(COOKIES).c_str());
            return row.post ? Post(s, url, form) : Get(s, url);
        };
        Response direct;
        {
            ProxyVariables none({});
            direct = send();
        }
        ASSERT_EQ(direct.status, 200) << row.what;
        const EchoedRequest atOrigin = ParseEcho(direct.body);

        ProxyVariables variables({{"http_proxy", ProxyUrl(Proxies().forward)}});
        const ProxyLog log;
        const Response proxied = send();
        ASSERT_EQ(proxied.status, 200) << row.what;
        const std::vector<ProxyRecord> records = log.Since();
        ASSERT_EQ(records.size(), 1u) << row.what;
        const EchoedRequest& head = records[0].head;
        EXPECT_EQ(head.requestLine, std::string(row.what) + " http://" +
                                        Authority("127.0.0.1", port) + path + " HTTP/1.1");
        EXPECT_EQ(head.Only("Host"), Authority("127.0.0.1", port)) << row.what;
        // Every line the origin gets directly, with the same value, Cookie among them.
        EXPECT_EQ(EndToEndHeaders(head), EndToEndHeaders(atOrigin)) << row.what;
        EXPECT_EQ(head.Only("Cookie"), COOKIES) << row.what;

        // The answer is the origin's: it saw the request the proxy passed on, body and all.
        const EchoedRequest forwarded = ParseEcho(proxied.body);
        EXPECT_EQ(forwarded.requestLine, std::string(row.what) + " " + path + " HTTP/1.1");
        EXPECT_EQ(EndToEndHeaders(forwarded), EndToEndHeaders(atOrigin)) << row.what;
        EXPECT_EQ(forwarded.body, row.post ? form : "") << row.what;
    }
}

TEST(ProxyForwarding, HttpsGoesThroughConnectWithoutThePagesLines) {
    const int port = Server().https;
    const std::wstring url = OriginUrl("https", "localhost", port, "/echo?y=2");
    Response direct;
    {
        ProxyVariables none({});
        Session s;
        Vh().SetCookies(s, Widen(COOKIES).c_str());
        direct = Get(s, url);
    }
    ASSERT_EQ(direct.status, 200);

    ProxyVariables variables({{"https_proxy", ProxyUrl(Proxies().forward)}});
    const ProxyLog log;
    Session s;
    Vh().SetCookies(s, Widen(COOKIES).c_str());
    const Response proxied = Get(s, url);
    ASSERT_EQ(proxied.status, 200) << LastErrorText(s);
    const std::vector<ProxyRecord> records = log.Since();
    ASSERT_EQ(records.size(), 1u);
    const EchoedRequest& connect = records[0].head;
    const std::string authority = Authority("localhost", port);
    EXPECT_EQ(connect.requestLine.rfind("CONNECT " + authority + " HTTP/1.", 0), 0u)
        << connect.requestLine;
    if (connect.requestLine.ends_with("HTTP/1.1")) {
        EXPECT_EQ(connect.Only("Host"), authority);  // every HTTP/1.1 request names its host
    }
    // The proxy learns where the tunnel goes, nothing of the page or its session.
    for (const char* name : {"Cookie", "Origin", "Referer"}) {
        EXPECT_TRUE(connect.All(name).empty()) << name << " in the CONNECT";
    }
    // Inside the tunnel the origin got the request as it gets it directly.
    const EchoedRequest tunnelled = ParseEcho(proxied.body);
    const EchoedRequest atOrigin = ParseEcho(direct.body);
    EXPECT_EQ(tunnelled.requestLine, "GET /echo?y=2 HTTP/1.1");
    EXPECT_EQ(EndToEndHeaders(tunnelled), EndToEndHeaders(atOrigin));
    EXPECT_EQ(tunnelled.Only("Cookie"), COOKIES);
}

// A user name and password in the proxy's URL (percent-escaped there) go to the proxy as
// Basic credentials, and never into the tunnel to the origin.
TEST(ProxyForwarding, CredentialsInTheVariableGoToTheProxyAlone) {
    const std::string proxy = "http://ann:s%3Acret@127.0.0.1:" + std::to_string(Proxies().forward);
    const std::string basic = "Basic YW5uOnM6Y3JldA==";  // "ann:s:cret" in base64
    for (const SchemeRow& row : BothSchemes()) {
        ProxyVariables variables({{row.variable, proxy}});
        const ProxyLog log;
        const Outcome o = GetOnce(OriginUrl(row.scheme, "localhost", row.port, "/echo"));
        ASSERT_EQ(o.result, 200) << row.scheme << ": " << o.lastError;
        const std::vector<ProxyRecord> records = log.Since();
        ASSERT_EQ(records.size(), 1u) << row.scheme;
        EXPECT_EQ(records[0].head.Only("Proxy-Authorization"), basic) << row.scheme;
        EXPECT_TRUE(records[0].head.All("Authorization").empty()) << row.scheme;
        if (std::string(row.scheme) == "https") {
            const EchoedRequest tunnelled = ParseEcho(o.body);
            EXPECT_TRUE(tunnelled.All("Proxy-Authorization").empty()) << "sent into the tunnel";
            EXPECT_TRUE(tunnelled.All("Authorization").empty()) << "sent into the tunnel";
        }
    }
}

// The certificate names the origin, not the proxy: the proxy is named localhost here, so a
// check against the proxy's name would take the certificate made for the name localhost alone
// when the URL's host is 127.0.0.1.
TEST(ProxyForwarding, CertificateIsCheckedAgainstTheOriginsName) {
    const int nameOnly = vhtest::PortFromEnv("VH_HTTPS_NAMEONLY_PORT");
    ASSERT_NE(nameOnly, 0) << "the test server runs without TLS";
    struct Row {
        const char* what;
        std::string host;
        int port;
        int result;
        unsigned long error;
    };
    const Row rows[] = {
        {"made for wrong.example", "localhost", Server().httpsWrongHost, ERR_SEND,
         NUMBER_SECURE_FAILURE},
        {"self-signed", "localhost", Server().httpsUntrusted, ERR_SEND, NUMBER_SECURE_FAILURE},
        {"for the name only, asked by address", "127.0.0.1", nameOnly, ERR_SEND,
         NUMBER_SECURE_FAILURE},
        {"for the name only, asked by name", "localhost", nameOnly, 200, 0},
    };
    for (const Row& row : rows) {
        const std::wstring url = OriginUrl("https", row.host, row.port, "/echo");
        Outcome proxied;
        std::vector<ProxyRecord> records;
        {
            ProxyVariables variables(
                {{"https_proxy", "http://localhost:" + std::to_string(Proxies().forward)}});
            const ProxyLog log;
            proxied = GetOnce(url);
            records = log.Since();
        }
        Outcome direct;
        {
            ProxyVariables none({});
            direct = GetOnce(url);
        }
        EXPECT_EQ(proxied.result, row.result) << row.what;
        EXPECT_EQ(proxied.result, direct.result) << row.what << ": not as when sent directly";
        if (row.result < 0) {
            EXPECT_EQ(proxied.lastError, ErrorText(row.error)) << row.what;
            EXPECT_EQ(proxied.lastError, direct.lastError) << row.what;
            EXPECT_TRUE(proxied.untouched) << row.what;
        }
        ASSERT_EQ(records.size(), 1u) << row.what << ": the request did not go to the proxy";
        EXPECT_EQ(records[0].head.requestLine.rfind(
                      "CONNECT " + Authority(row.host, row.port) + " HTTP/1.", 0),
                  0u)
            << row.what;
    }
}

// Two requests of one session through the proxy: each gets its own answer, and the session
// keeps its connection to the proxy (for https, its tunnel) for the second.
TEST(ProxyForwarding, KeptConnectionCarriesTheSecondRequest) {
    for (const SchemeRow& row : BothSchemes()) {
        ProxyVariables variables({{row.variable, ProxyUrl(Proxies().forward)}});
        const ProxyLog log;
        Session s;
        for (const char* query : {"?n=1", "?n=2"}) {
            const Response r =
                Get(s, OriginUrl(row.scheme, "localhost", row.port, std::string("/echo") + query));
            ASSERT_EQ(r.status, 200) << row.scheme << query << ": " << LastErrorText(s);
            EXPECT_EQ(ParseEcho(r.body).requestLine, std::string("GET /echo") + query + " HTTP/1.1")
                << row.scheme << ": not the answer to this request";
        }
        const std::vector<ProxyRecord> records = log.Since();
        if (std::string(row.scheme) == "http") {
            ASSERT_EQ(records.size(), 2u);
            EXPECT_EQ(records[1].head.requestLine.rfind("GET http://", 0), 0u);
            EXPECT_EQ(records[0].connection, records[1].connection)
                << "the second request came on a new connection to the proxy";
        } else {
            ASSERT_EQ(records.size(), 1u) << "the second request opened a second tunnel";
            EXPECT_EQ(records[0].head.requestLine.rfind("CONNECT ", 0), 0u);
        }
    }
}

}  // namespace
