// Helpers of the transport tests: the Linux side of the platform seam called directly (no
// library core in between), against the servers the tests start on 127.0.0.1.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/seam.h"

struct SessionCloser {
    void operator()(PlatformSession* session) const { ClosePlatformSession(session); }
};
using UniqueSession = std::unique_ptr<PlatformSession, SessionCloser>;

inline constexpr wchar_t TEST_AGENT[] = L"VelmoranthHttp transport test";

UniqueSession OpenSession(const wchar_t* agent = TEST_AGENT,
                          unsigned tls = TLS_VERSION_1_2 | TLS_VERSION_1_3);

// The port in the environment variable; fails the test when it is not set.
std::uint16_t PortOf(const char* variable);
// The index-th port of a comma-separated list in the environment variable.
std::uint16_t PortOf(const char* variable, std::size_t index);

// Short bounds for tests: each far above what a local answer takes.
inline constexpr RequestBounds TEST_BOUNDS{5000, 5000, 5000, 10000};

// One request as a test describes it.
struct Call {
    std::uint16_t port = 0;
    std::wstring target = L"/";
    bool secure = false;
    std::wstring scheme;  // empty: "http" or "https" as secure says
    std::wstring host = L"localhost";
    std::wstring verb = L"GET";
    std::vector<std::wstring> lines;  // each "Name: value\r\n"
    std::string body;
    RequestBounds bounds = TEST_BOUNDS;
    std::size_t capacity = 1 << 20;
    bool sink = true;  // false: no sink at all
};

struct Answer {
    RequestOutcome outcome;
    std::string body;  // the sink's bytes, by the count the outcome gives
};

// Performs the call on the session; the sink's bytes beyond the count are checked untouched.
Answer Perform(PlatformSession* session, const Call& call);

// UTF-32 text of ASCII or Latin-1 bytes, and back (units above 0xFF become '?').
std::wstring Wide(const std::string& text);
std::string Narrow(const std::wstring& text);

// Test names of the seam's enums.
const char* StageName(RequestStage stage);
const char* BodyEndName(BodyEnd end);

// An environment variable set to value (unset for a null value) while this lives; the earlier
// value comes back after.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, const char* value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    std::string name_;
    bool had_ = false;
    std::string previous_;
};
