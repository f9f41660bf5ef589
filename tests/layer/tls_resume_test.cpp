// TLS sessions are kept for the whole process: a new session's first HTTPS request resumes one
// that an earlier session made with the same server, name and TLS settings, and only then; a
// resumed connection is checked as strictly as a new one. The server tells which it was
// ("/tls"). Each test trusts the test CA through a file of its own name, so the cached TLS
// sessions it can meet are the ones it made itself (the trust store is part of the match).
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>

#include "layer_support.h"

namespace {

namespace fs = std::filesystem;

// What the library's own sessions ask for.
constexpr DWORD TLS12_13 =
    WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_2 | WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_3;
constexpr DWORD TLS12 = WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_2;
constexpr DWORD TLS13 = WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_3;

// An environment variable set to value (unset for a null value) while this lives; the earlier
// value comes back after.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        const char* previous = std::getenv(name);
        had_ = previous != nullptr;
        if (had_) previous_ = previous;
        if (value != nullptr) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }
    ~ScopedEnv() {
        if (had_) {
            setenv(name_.c_str(), previous_.c_str(), 1);
        } else {
            unsetenv(name_.c_str());
        }
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    std::string name_;
    bool had_ = false;
    std::string previous_;
};

// SSL_CERT_FILE names file while it lives.
class TrustStore {
  public:
    explicit TrustStore(const std::string& file) : file_("SSL_CERT_FILE", file.c_str()) {}

  private:
    ScopedEnv file_;
};

// The first request of a new session with the given protocol mask (0: none set): what the
// server says of its TLS session ("TLSv1.3 new", "TLSv1.2 resumed", ...), or "error N".
std::string FirstTls(const Server& server, DWORD protocols = TLS12_13,
                     const wchar_t* host = L"localhost") {
    UniqueHandle session = OpenSession();
    if (protocols != 0) {
        const DWORD refused = SetOption(session.get(), WINHTTP_OPTION_SECURE_PROTOCOLS, protocols);
        if (refused != 0) return "option error " + std::to_string(refused);
    }
    const Fetched fetched = Fetch(session.get(), server, L"/tls", host);
    if (fetched.error != 0) return "error " + std::to_string(fetched.error);
    if (fetched.status != 200) return "status " + std::to_string(fetched.status);
    std::string text = fetched.body;
    if (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

// Trusts a copy of the test CA made for this test alone.
class TlsResume : public ::testing::Test {
  protected:
    void SetUp() override {
        const char* ca = std::getenv("VH_CA_FILE");
        ASSERT_NE(ca, nullptr) << "run through tests/server/run_with_server.py --tls-dir DIR";
        tlsDir_ = fs::path(ca).parent_path();
        const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(test->test_suite_name()) + "." + test->name();
        for (char& c : name) {
            if (c == '/') c = '.';
        }
        copy_ = fs::temp_directory_path() /
                ("vh-trust-" + std::to_string(getpid()) + "-" + name + ".pem");
        std::error_code error;
        fs::copy_file(ca, copy_, fs::copy_options::overwrite_existing, error);
        ASSERT_FALSE(error) << "cannot copy " << ca << " to " << copy_ << ": " << error.message();
        trust_.emplace(copy_.string());
    }
    void TearDown() override {
        trust_.reset();
        std::error_code ignored;
        fs::remove(copy_, ignored);
    }

    fs::path tlsDir_;
    fs::path copy_;
    std::optional<TrustStore> trust_;
};

// A mask and the version the server then settles on.
struct MaskCase {
    const char* name;
    DWORD protocols;
    const char* version;
};

void PrintTo(const MaskCase& mask, std::ostream* out) {
    *out << mask.name;
}

class ResumeUnderMask : public TlsResume, public ::testing::WithParamInterface<MaskCase> {};

TEST_P(ResumeUnderMask, NextSessionsResumeTheFirstSessionsTls) {
    const std::string version = GetParam().version;
    EXPECT_EQ(FirstTls(HttpsServer(), GetParam().protocols), version + " new");
    // The session before has closed; what it left in the cache serves the next ones, also a
    // ticket that came on a resumed connection.
    EXPECT_EQ(FirstTls(HttpsServer(), GetParam().protocols), version + " resumed");
    EXPECT_EQ(FirstTls(HttpsServer(), GetParam().protocols), version + " resumed");
}

INSTANTIATE_TEST_SUITE_P(Masks, ResumeUnderMask,
                         ::testing::Values(MaskCase{"Tls12And13", TLS12_13, "TLSv1.3"},
                                           MaskCase{"Tls12", TLS12, "TLSv1.2"},
                                           MaskCase{"Tls13", TLS13, "TLSv1.3"},
                                           MaskCase{"LibcurlDefault", 0, "TLSv1.3"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TlsResume, SessionWithAnotherMaskStartsAfresh) {
    EXPECT_EQ(FirstTls(HttpsServer(), TLS12_13), "TLSv1.3 new");
    // Same version negotiated, other mask: not the cached session.
    EXPECT_EQ(FirstTls(HttpsServer(), TLS13), "TLSv1.3 new");
    EXPECT_EQ(FirstTls(HttpsServer(), TLS12), "TLSv1.2 new");
    // Each mask's own session is still there.
    EXPECT_EQ(FirstTls(HttpsServer(), TLS12_13), "TLSv1.3 resumed");
    EXPECT_EQ(FirstTls(HttpsServer(), TLS12), "TLSv1.2 resumed");
}

TEST_F(TlsResume, NameTheCertificateDoesNotCoverStillFails) {
    // The certificate names localhost only; the same server reached as 127.0.0.1 must fail
    // its check rather than resume what localhost left.
    EXPECT_EQ(FirstTls(NameOnlyServer()), "TLSv1.3 new");
    EXPECT_EQ(FirstTls(NameOnlyServer(), TLS12_13, L"127.0.0.1"),
              "error " + std::to_string(ERROR_WINHTTP_SECURE_FAILURE));
    EXPECT_EQ(FirstTls(NameOnlyServer(), TLS12, L"127.0.0.1"),
              "error " + std::to_string(ERROR_WINHTTP_SECURE_FAILURE));
    EXPECT_EQ(FirstTls(NameOnlyServer()), "TLSv1.3 resumed");
}

TEST_F(TlsResume, TrustThatRefusesTheServerGetsNoCachedSession) {
    EXPECT_EQ(FirstTls(HttpsServer()), "TLSv1.3 new");
    {
        // A trust store that holds another certificate only.
        TrustStore other((tlsDir_ / "selfsigned.pem").string());
        EXPECT_EQ(FirstTls(HttpsServer()), "error " + std::to_string(ERROR_WINHTTP_SECURE_FAILURE));
    }
    EXPECT_EQ(FirstTls(HttpsServer()), "TLSv1.3 resumed");
}

TEST_F(TlsResume, SystemStoreRefusesTheTestCaAndItsCachedSession) {
    // Without SSL_CERT_FILE and SSL_CERT_DIR the system store is used (through its directory
    // where libcurl has one), which does not hold the test CA: the server is refused, and what
    // a session that trusted the test CA left in the cache is not taken instead.
    EXPECT_EQ(FirstTls(HttpsServer()), "TLSv1.3 new");
    {
        const ScopedEnv noFile("SSL_CERT_FILE", nullptr);
        const ScopedEnv noDirectory("SSL_CERT_DIR", nullptr);
        const std::string refused = "error " + std::to_string(ERROR_WINHTTP_SECURE_FAILURE);
        EXPECT_EQ(FirstTls(HttpsServer()), refused);
        EXPECT_EQ(FirstTls(HttpsServer(), TLS12), refused);
    }
    EXPECT_EQ(FirstTls(HttpsServer()), "TLSv1.3 resumed");
}

}  // namespace
