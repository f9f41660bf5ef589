// The TLS suite a secure request ends up with (the test server's /tls-suite): AES-128-GCM where
// the server takes the client's order, the server's own choice where it keeps its order (all
// three TLS 1.3 suites stay offered), and a TLS 1.2 suite for a session that allows TLS 1.2
// only. Runs beside the test server (run_with_server.py).
#include <gtest/gtest.h>

#include <curl/curl.h>

#include <cstring>
#include <string>

#include "transport_support.h"

namespace {

TEST(TlsSuite, ChosenByTheServersOrderFromWhatIsOffered) {
    const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
    if (info->ssl_version == nullptr || std::strncmp(info->ssl_version, "OpenSSL/", 8) != 0) {
        GTEST_SKIP() << "the TLS 1.3 suite order is set only where libcurl's TLS library is "
                        "OpenSSL; here it is "
                     << (info->ssl_version != nullptr ? info->ssl_version : "none");
    }
    const struct {
        const char* what;
        const char* portVariable;
        unsigned tls;
        const char* suite;  // a prefix of the suite's name
    } rows[] = {
        {"the client's order", "VH_HTTPS_PORT", TLS_VERSION_1_2 | TLS_VERSION_1_3,
         "TLS_AES_128_GCM_SHA256"},
        {"the client's order, platform default", "VH_HTTPS_PORT", TLS_VERSIONS_PLATFORM_DEFAULT,
         "TLS_AES_128_GCM_SHA256"},
        {"the server's order", "VH_HTTPS_NAMEONLY_PORT", TLS_VERSION_1_2 | TLS_VERSION_1_3,
         "TLS_AES_256_GCM_SHA384"},
        {"TLS 1.2 only", "VH_HTTPS_PORT", TLS_VERSION_1_2, "ECDHE-"},
    };
    for (const auto& row : rows) {
        UniqueSession session = OpenSession(TEST_AGENT, row.tls);
        Call call;
        call.port = PortOf(row.portVariable);
        call.target = L"/tls-suite";
        call.secure = true;
        const Answer answer = Perform(session.get(), call);
        EXPECT_EQ(answer.outcome.status, 200u) << row.what << ": error " << answer.outcome.error;
        EXPECT_EQ(answer.body.rfind(row.suite, 0), 0u)
            << row.what << ": got " << answer.body << ", wanted " << row.suite;
    }
}

}  // namespace
