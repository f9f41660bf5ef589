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

// The rows of tests/server/hostile_rows.tsv with a failure class.
const FailureRow ROWS[] = {
#include "failure_rows.inc"
};

INSTANTIATE_TEST_SUITE_P(
    Rows, FailureClasses, testing::ValuesIn(ROWS),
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
