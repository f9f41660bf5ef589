// The trust HTTPS peers are checked against, across the sessions of one process: what one
// session's requests refused, a later session's first request refuses with the same number,
// whatever TLS sessions the process keeps; a kept TLS session is resumed only for the name it
// was made with. Runs beside the test server (run_with_server.py), whose test CA SSL_CERT_FILE
// names. With the shared trust store built in (VH_SHARED_TRUST_STORE), the store is in use and
// holds the trust of the first secure request; without it, each request reads the environment.
// TrustChange switches SSL_CERT_FILE and runs in a process of its own.
#include <gtest/gtest.h>

#include <curl/curl.h>

#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>

#include "error_numbers.h"
#include "transport_support.h"
#include "trust_store.h"

namespace {

Call Secure(const char* portVariable, const std::wstring& target = L"/tls") {
    Call call;
    call.port = PortOf(portVariable);
    call.target = target;
    call.secure = true;
    return call;
}

// "TLSv1.3 new" or "TLSv1.3 resumed": the /tls route's word for the connection.
std::string ResumedOrNew(const Answer& answer) {
    const std::size_t space = answer.body.find(' ');
    if (space == std::string::npos) return answer.body;
    std::string word = answer.body.substr(space + 1);
    while (!word.empty() && (word.back() == '\n' || word.back() == '\r')) word.pop_back();
    return word;
}

void ExpectRefusedAtSend(const Answer& answer, const char* what) {
    EXPECT_EQ(StageName(answer.outcome.failedAt), std::string(StageName(RequestStage::Send)))
        << what;
    EXPECT_EQ(answer.outcome.error, NUMBER_SECURE_FAILURE) << what;
    EXPECT_FALSE(answer.outcome.headArrived) << what;
}

void ExpectArrived(const Answer& answer, const char* what) {
    EXPECT_TRUE(answer.outcome.headArrived) << what << ": error " << answer.outcome.error;
    EXPECT_EQ(answer.outcome.status, 200u) << what;
}

TEST(Trust, TheSharedStoreIsInUseWhereItIsBuilt) {
    const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
    const bool openSsl3 =
        info->ssl_version != nullptr && std::strncmp(info->ssl_version, "OpenSSL/3.", 10) == 0;
    UniqueSession session = OpenSession();
    ExpectArrived(Perform(session.get(), Secure("VH_HTTPS_PORT")), "trusted server");
    if (VH_SHARED_TRUST_STORE == 0) {
        EXPECT_FALSE(SharedTrustInUse());
    } else if (openSsl3) {
        EXPECT_TRUE(SharedTrustInUse());
    }
}

struct RefusalRow {
    const char* name;
    const char* portVariable;
    std::wstring host;
};

void PrintTo(const RefusalRow& row, std::ostream* out) {
    *out << row.name;
}

class SecondSession : public testing::TestWithParam<RefusalRow> {};

// The first session verifies a trusted server (building the shared store where there is one,
// and leaving a TLS session to resume); a second session's first request then meets a server
// it must refuse, and a third's the same one again.
TEST_P(SecondSession, FirstRequestRefusesAsTheFirstSessionDid) {
    const RefusalRow& row = GetParam();
    {
        UniqueSession first = OpenSession();
        ExpectArrived(Perform(first.get(), Secure("VH_HTTPS_PORT")), "trusted server");
        Call bad = Secure(row.portVariable);
        bad.host = row.host;
        ExpectRefusedAtSend(Perform(first.get(), bad), "first session");
    }
    for (const char* which : {"second session", "third session"}) {
        UniqueSession later = OpenSession();
        Call bad = Secure(row.portVariable);
        bad.host = row.host;
        ExpectRefusedAtSend(Perform(later.get(), bad), which);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, SecondSession,
    testing::Values(RefusalRow{"wrong_name", "VH_HTTPS_WRONGHOST_PORT", L"localhost"},
                    RefusalRow{"self_signed", "VH_HTTPS_UNTRUSTED_PORT", L"localhost"},
                    RefusalRow{"name_only_by_address", "VH_HTTPS_NAMEONLY_PORT", L"127.0.0.1"}),
    [](const testing::TestParamInfo<RefusalRow>& info) { return std::string(info.param.name); });

// A TLS session is kept for the process and resumed by later sessions with the same server and
// name; a connection to the same server by another name, which its certificate does not hold,
// is verified afresh and refused, before and after the resumption.
TEST(Trust, AKeptTlsSessionIsResumedOnlyForItsName) {
    Call byName = Secure("VH_HTTPS_NAMEONLY_PORT");
    Call byAddress = byName;
    byAddress.host = L"127.0.0.1";
    {
        UniqueSession first = OpenSession();
        const Answer made = Perform(first.get(), byName);
        ExpectArrived(made, "by name");
    }
    {
        UniqueSession second = OpenSession();
        ExpectRefusedAtSend(Perform(second.get(), byAddress), "by address, before");
    }
    {
        UniqueSession third = OpenSession();
        const Answer resumed = Perform(third.get(), byName);
        ExpectArrived(resumed, "by name again");
        EXPECT_EQ(ResumedOrNew(resumed), "resumed") << resumed.body;
    }
    {
        UniqueSession fourth = OpenSession();
        ExpectRefusedAtSend(Perform(fourth.get(), byAddress), "by address, after");
    }
}

// SSL_CERT_FILE changed after the first secure request: with the shared store in use the
// change is not followed (the store keeps the test CA); otherwise the next new connection
// reads the new file, which trusts only the self-signed certificate, and refuses the server
// the test CA signed.
TEST(TrustChange, ALaterChangeIsFollowedOnlyWithoutTheSharedStore) {
    const char* caFile = std::getenv("VH_CA_FILE");
    ASSERT_NE(caFile, nullptr);
    std::string selfSigned = caFile;
    selfSigned.replace(selfSigned.rfind('/') + 1, std::string::npos, "selfsigned.pem");
    {
        UniqueSession first = OpenSession();
        ExpectArrived(Perform(first.get(), Secure("VH_HTTPS_PORT")), "before the change");
    }
    const bool shared = SharedTrustInUse();
    ASSERT_EQ(setenv("SSL_CERT_FILE", selfSigned.c_str(), 1), 0);
    // Another name for the same server: no kept TLS session answers for it, so the
    // connection is verified in full against whatever trust the process now has.
    Call byAddress = Secure("VH_HTTPS_PORT");
    byAddress.host = L"127.0.0.1";
    UniqueSession second = OpenSession();
    const Answer answer = Perform(second.get(), byAddress);
    if (shared) {
        ExpectArrived(answer, "after the change, shared store");
        EXPECT_EQ(ResumedOrNew(answer), "new") << answer.body;
    } else {
        ExpectRefusedAtSend(answer, "after the change, no shared store");
    }
    ASSERT_EQ(setenv("SSL_CERT_FILE", caFile, 1), 0);
}

}  // namespace
