// TLS sessions are kept for the whole process: a new session's first HTTPS request resumes one
// that an earlier session made with the same server, name and TLS settings, and only then; a
// resumed connection is checked as strictly as a new one. The server tells which it was
// ("/tls"). Each test trusts the test CA through a file of its own name, so the cached TLS
// sessions it can meet are the ones it made itself (the trust store is part of the match).
// Each test runs in a process of its own (see CMakeLists.txt): where the process shares one
// trust store, the trust of its first HTTPS request is the trust of all its requests, and the
// cached sessions of one test would meet the next. The tests that change SSL_CERT_FILE or
// SSL_CERT_DIR within the process run only where that change is followed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>

#include "transport_support.h"
#include "trust_store.h"

namespace {

namespace fs = std::filesystem;

constexpr unsigned TLS12_13 = TLS_VERSION_1_2 | TLS_VERSION_1_3;
constexpr unsigned TLS12 = TLS_VERSION_1_2;
constexpr unsigned TLS13 = TLS_VERSION_1_3;
const std::string REFUSED = "error 12175";

// The first request of a new session: what the server says of its TLS session ("TLSv1.3 new",
// "TLSv1.2 resumed", ...), or "error N".
std::string FirstTls(const char* port, unsigned tls = TLS12_13,
                     const wchar_t* host = L"localhost") {
    UniqueSession session = OpenSession(TEST_AGENT, tls);
    Call call;
    call.port = PortOf(port);
    call.secure = true;
    call.host = host;
    call.target = L"/tls";
    const Answer answer = Perform(session.get(), call);
    if (answer.outcome.failedAt != RequestStage::None) {
        return "error " + std::to_string(answer.outcome.error);
    }
    if (answer.outcome.status != 200) return "status " + std::to_string(answer.outcome.status);
    std::string text = answer.body;
    if (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

constexpr const char* GOOD = "VH_HTTPS_PORT";
constexpr const char* NAME_ONLY = "VH_HTTPS_NAMEONLY_PORT";

// Trusts a copy of the test CA made for this test alone.
class TlsResume : public testing::Test {
  protected:
    void SetUp() override {
        const char* ca = std::getenv("VH_CA_FILE");
        ASSERT_NE(ca, nullptr) << "run through tests/server/run_with_server.py --tls-dir DIR";
        tlsDir_ = fs::path(ca).parent_path();
        const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(test->test_suite_name()) + "." + test->name();
        for (char& c : name) {
            if (c == '/') c = '.';
        }
        copy_ = fs::temp_directory_path() /
                ("vh-trust-" + std::to_string(getpid()) + "-" + name + ".pem");
        std::error_code error;
        fs::copy_file(ca, copy_, fs::copy_options::overwrite_existing, error);
        ASSERT_FALSE(error) << "cannot copy " << ca << " to " << copy_ << ": " << error.message();
        trust_.emplace("SSL_CERT_FILE", copy_.c_str());
    }
    void TearDown() override {
        trust_.reset();
        std::error_code ignored;
        fs::remove(copy_, ignored);
    }

    fs::path tlsDir_;
    fs::path copy_;
    std::optional<ScopedEnv> trust_;
};

// Versions a session asks for, and the version the server then settles on.
struct VersionsCase {
    const char* name;
    unsigned tls;
    const char* version;
};

void PrintTo(const VersionsCase& row, std::ostream* out) {
    *out << row.name;
}

class ResumeUnderVersions : public TlsResume, public testing::WithParamInterface<VersionsCase> {};

TEST_P(ResumeUnderVersions, NextSessionsResumeTheFirstSessionsTls) {
    const std::string version = GetParam().version;
    EXPECT_EQ(FirstTls(GOOD, GetParam().tls), version + " new");
    // The session before has closed; what it left in the cache serves the next ones, also a
    // ticket that came on a resumed connection.
    EXPECT_EQ(FirstTls(GOOD, GetParam().tls), version + " resumed");
    EXPECT_EQ(FirstTls(GOOD, GetParam().tls), version + " resumed");
}

INSTANTIATE_TEST_SUITE_P(Versions, ResumeUnderVersions,
                         testing::Values(VersionsCase{"Tls12And13", TLS12_13, "TLSv1.3"},
                                         VersionsCase{"Tls12", TLS12, "TLSv1.2"},
                                         VersionsCase{"Tls13", TLS13, "TLSv1.3"},
                                         VersionsCase{"PlatformDefault",
                                                      TLS_VERSIONS_PLATFORM_DEFAULT, "TLSv1.3"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TlsResume, SessionWithOtherVersionsStartsAfresh) {
    EXPECT_EQ(FirstTls(GOOD, TLS12_13), "TLSv1.3 new");
    // Same version negotiated, other versions asked: not the cached session.
    EXPECT_EQ(FirstTls(GOOD, TLS13), "TLSv1.3 new");
    EXPECT_EQ(FirstTls(GOOD, TLS12), "TLSv1.2 new");
    // Each one's own session is still there.
    EXPECT_EQ(FirstTls(GOOD, TLS12_13), "TLSv1.3 resumed");
    EXPECT_EQ(FirstTls(GOOD, TLS12), "TLSv1.2 resumed");
}

TEST_F(TlsResume, NameTheCertificateDoesNotCoverStillFails) {
    // The certificate names localhost only; the same server reached as 127.0.0.1 must fail
    // its check rather than resume what localhost left.
    EXPECT_EQ(FirstTls(NAME_ONLY), "TLSv1.3 new");
    EXPECT_EQ(FirstTls(NAME_ONLY, TLS12_13, L"127.0.0.1"), REFUSED);
    EXPECT_EQ(FirstTls(NAME_ONLY, TLS12, L"127.0.0.1"), REFUSED);
    EXPECT_EQ(FirstTls(NAME_ONLY), "TLSv1.3 resumed");
}

// Where the process shares one trust store, a change of trust is not followed at all
// (TrustChange in transport_trust_test.cpp); these two need a trust read per connection.
bool TrustIsReadOnce() {
    return SharedTrustInUse();
}

TEST_F(TlsResume, TrustThatRefusesTheServerGetsNoCachedSession) {
    if (TrustIsReadOnce()) GTEST_SKIP() << "the process shares one trust store";
    EXPECT_EQ(FirstTls(GOOD), "TLSv1.3 new");
    {
        // A trust store that holds another certificate only.
        const std::string other = (tlsDir_ / "selfsigned.pem").string();
        const ScopedEnv file("SSL_CERT_FILE", other.c_str());
        EXPECT_EQ(FirstTls(GOOD), REFUSED);
    }
    EXPECT_EQ(FirstTls(GOOD), "TLSv1.3 resumed");
}

TEST_F(TlsResume, SystemStoreRefusesTheTestCaAndItsCachedSession) {
    // Without SSL_CERT_FILE and SSL_CERT_DIR the system store is used, which does not hold the
    // test CA: the server is refused, and what a session that trusted the test CA left in the
    // cache is not taken instead.
    if (TrustIsReadOnce()) GTEST_SKIP() << "the process shares one trust store";
    EXPECT_EQ(FirstTls(GOOD), "TLSv1.3 new");
    {
        const ScopedEnv noFile("SSL_CERT_FILE", nullptr);
        const ScopedEnv noDirectory("SSL_CERT_DIR", nullptr);
        EXPECT_EQ(FirstTls(GOOD), REFUSED);
        EXPECT_EQ(FirstTls(GOOD, TLS12), REFUSED);
    }
    EXPECT_EQ(FirstTls(GOOD), "TLSv1.3 resumed");
}

}  // namespace
