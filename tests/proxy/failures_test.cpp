// Proxies that fail: a CONNECT answered with 407 or 502, a proxy that closes at once, and one
// where nothing listens. An https:// request through them fails at the send, promptly, and
// never hands over the proxy's body as the origin's; an http:// request gets the proxy's own
// answer, since the proxy is the server it asked. Each attempt is made twice on one session,
// so a refusal left behind on a kept connection would show in the second.
#include <gtest/gtest.h>

#include "platform/linux/error_numbers.h"
#include "proxy_support.h"

namespace {

const std::string PROXY_BODY = "PROXY BODY";  // how recording_proxy.py's refusals begin

TEST(ProxyFailures, FailingProxyGivesItsFailureNeverTheOriginsAnswer) {
    struct Row {
        const char* what;
        const char* scheme;
        int proxyPort;
        const char* listener;  // the proxy's listener that must have seen it; "" for none
        int result;
        unsigned long error;  // for a negative result
    };
    const Row rows[] = {
        {"CONNECT answered 407", "https", Proxies().refuse407, "407", ERR_SEND,
         NUMBER_CONNECTION_ERROR},
        {"CONNECT answered 502", "https", Proxies().refuse502, "502", ERR_SEND,
         NUMBER_CONNECTION_ERROR},
        {"CONNECT met by a close", "https", Proxies().close, "close", ERR_SEND,
         NUMBER_CONNECTION_ERROR},
        {"no proxy listening, https", "https", Server().refused, "", ERR_SEND,
         NUMBER_CANNOT_CONNECT},
        {"GET answered 407", "http", Proxies().refuse407, "407", 407, 0},
        {"GET answered 502", "http", Proxies().refuse502, "502", 502, 0},
        {"GET met by a close", "http", Proxies().close, "close", ERR_RECEIVE,
         NUMBER_INVALID_SERVER_RESPONSE},
        {"no proxy listening, http", "http", Server().refused, "", ERR_SEND, NUMBER_CANNOT_CONNECT},
    };
    for (const Row& row : rows) {
        const bool https = std::string(row.scheme) == "https";
        ProxyVariables variables({{https ? "https_proxy" : "http_proxy", ProxyUrl(row.proxyPort)}});
        const ProxyLog log;
        Session s;
        Vh().SetCookies(s, L"sid=7f3a9c");
        for (int attempt = 1; attempt <= 2; ++attempt) {
            const std::string what = std::string(row.what) + ", attempt " + std::to_string(attempt);
            const Outcome o = GetOn(s, OriginUrl(row.scheme, "localhost",
                                                 https ? Server().https : Server().http, "/echo"));
            EXPECT_EQ(o.result, row.result) << what << ": " << o.lastError;
            if (row.result < 0) {
                EXPECT_EQ(o.lastError, ErrorText(row.error)) << what;
                EXPECT_EQ(o.length, 0) << what;
                if (row.result == ERR_SEND) {
                    EXPECT_TRUE(o.untouched) << what;
                }
            } else {
                // The proxy's own answer, as it sent it: no origin was asked.
                EXPECT_EQ(o.body.rfind(PROXY_BODY, 0), 0u) << what << ": " << o.body;
            }
            if (https) {
                EXPECT_EQ(o.body.find(PROXY_BODY), std::string::npos) << what;
            }
        }
        const std::vector<ProxyRecord> records = log.Since();
        if (*row.listener == '\0') {
            EXPECT_TRUE(records.empty()) << row.what;
            continue;
        }
        ASSERT_EQ(records.size(), 2u) << row.what << ": one record per attempt";
        for (const ProxyRecord& record : records) {
            EXPECT_EQ(record.listener, row.listener) << row.what;
            EXPECT_EQ(record.head.requestLine.rfind(https ? "CONNECT " : "GET http://", 0), 0u)
                << row.what << ": " << record.head.requestLine;
            if (https) {
                EXPECT_TRUE(record.head.All("Cookie").empty()) << row.what;
            }
        }
    }
}

}  // namespace
