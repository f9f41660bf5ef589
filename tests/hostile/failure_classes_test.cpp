// One row per class of failure a host meets: how it is provoked, the result the call returns,
// and the error number HttpGetLastError then gives, for the session and for the calling thread.
// After each failure the session serves its next request with that request's own answer.
//
// Under Wine a row whose numbers differ from Windows' checks Wine's own and prints the gap
// ("[ WINE VALUE ]").
#include <gtest/gtest.h>

#include <cctype>
#include <optional>
#include <ostream>
#include <string>

#include "hostile_support.h"

namespace {

using namespace hostile;

constexpr unsigned long NAME_NOT_RESOLVED = 12007;
constexpr unsigned long CANNOT_CONNECT = 12029;

// A name under the reserved .invalid domain: no resolver answers it, none is asked beyond the
// machine.
constexpr const char* UNKNOWN_HOST = "no-such-host.invalid";

struct FailureRow {
    const char* failure;  // the class of failure
    const char* scheme;
    const char* host;          // localhost, or a name that does not resolve
    const char* portVariable;  // the hostile server's listener (or refused port)
    const char* path;
    int result;
    unsigned long lastError;
    OnWine wine = {};
};

void PrintTo(const FailureRow& row, std::ostream* os) {
    *os << row.failure;
}

std::wstring UrlOf(const FailureRow& row) {
    const std::string url = std::string(row.scheme) + "://" + row.host + ":" +
                            std::to_string(vhtest::PortFromEnv(row.portVariable)) + row.path;
    return std::wstring(url.begin(), url.end());
}

class FailureClasses : public testing::TestWithParam<FailureRow> {};

TEST_P(FailureClasses, ResultAndErrorNumber) {
    const FailureRow& row = GetParam();
    const std::optional<Want> want =
        WantHere(row.failure, Want{row.result, "", row.lastError}, row.wine);
    ASSERT_TRUE(want) << "every row is checked under Wine too";
    ASSERT_LT(row.result, 0) << "a row is a failure";
    Session session;
    const Outcome got = Get(session, UrlOf(row), 4096);  // a failure stores 0 (checked there)
    EXPECT_EQ(got.result, want->result);
    EXPECT_EQ(got.body, want->body);
    EXPECT_EQ(LastError(session), want->lastError) << "the session's last error";
    if (want->result < 0) {
        // What HttpGetLastError gives for a handle that names no session: the same number,
        // though the request's handles were closed after the failure.
        EXPECT_EQ(LastError(0), want->lastError) << "the calling thread's last error";
    }
    ExpectNextRequestServed(session);
    EXPECT_EQ(LastError(session), want->lastError) << "kept after a later success";
    EXPECT_EQ(Cookies(session), "");  // no row sets a cookie
}

INSTANTIATE_TEST_SUITE_P(
    Rows, FailureClasses,
    testing::Values(
        FailureRow{"refused port", "http", "localhost", "VH_HOSTILE_REFUSED_PORT", "/", ERR_SEND,
                   CANNOT_CONNECT},
        FailureRow{"unknown host", "http", UNKNOWN_HOST, "VH_HOSTILE_PORT", "/", ERR_SEND,
                   NAME_NOT_RESOLVED},
        FailureRow{"certificate for another host", "https", "localhost",
                   "VH_HOSTILE_WRONGHOST_PORT", "/", ERR_SEND, SECURE_FAILURE,
                   WineGives(ERR_SEND, "", WINE_SECURE_CHANNEL_ERROR, WINE_TLS_FAILURE)},
        FailureRow{"certificate from no trusted CA", "https", "localhost",
                   "VH_HOSTILE_UNTRUSTED_PORT", "/", ERR_SEND, SECURE_FAILURE,
                   WineGives(ERR_SEND, "", WINE_SECURE_CHANNEL_ERROR, WINE_TLS_FAILURE)},
        FailureRow{"expired certificate", "https", "localhost", "VH_HOSTILE_EXPIRED_PORT", "/",
                   ERR_SEND, SECURE_FAILURE,
                   WineGives(ERR_SEND, "", WINE_SECURE_CHANNEL_ERROR, WINE_TLS_FAILURE)},
        FailureRow{"body cut short of its Content-Length", "http", "localhost", "VH_HOSTILE_PORT",
                   "/short-body", ERR_RECEIVE, CONNECTION_ERROR},
        FailureRow{"chunked body cut mid-chunk", "http", "localhost", "VH_HOSTILE_PORT",
                   "/chunk-cut", ERR_RECEIVE, CONNECTION_ERROR,
                   WineGives(200, "firsthello", 0,
                             "Wine's WinHTTP ends a chunked body at the close, even mid-chunk, "
                             "as if it were whole")},
        // The one row that waits out the 30 s receive bound, which no export shortens.
        FailureRow{"body stalled past the receive bound", "http", "localhost", "VH_HOSTILE_PORT",
                   "/stop-mid-body?seconds=45", ERR_RECEIVE, TIMEOUT,
                   WineGives(ERR_RECEIVE, "", WINE_RECEIVE_TIMEOUT,
                             "Wine's WinHTTP gives the raw 10060 for a read that timed out")},
        FailureRow{"reply that is not HTTP", "http", "localhost", "VH_HOSTILE_PORT", "/garbage",
                   ERR_RECEIVE, INVALID_SERVER_RESPONSE},
        FailureRow{"connection closed without a reply", "http", "localhost", "VH_HOSTILE_PORT",
                   "/no-answer", ERR_RECEIVE, INVALID_SERVER_RESPONSE}),
    [](const testing::TestParamInfo<FailureRow>& info) {
        std::string name;  // the failure in CamelCase: "refused port" -> RefusedPort
        bool upper = true;
        for (const char* c = info.param.failure; *c != '\0'; ++c) {
            if (std::isalnum(static_cast<unsigned char>(*c)) == 0) {
                upper = true;
            } else {
                name +=
                    upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(*c))) : *c;
                upper = false;
            }
        }
        return name;
    });

}  // namespace
