// What one request, or one session, leaves to the next: a session's requests of every kind in
// turn each go out as their own on its one kept connection; a closed session leaves no
// connection and nothing of its requests to a session opened after it. Over HTTP and HTTPS.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "echo.h"
#include "transport_support.h"

namespace {

using vhtest::ParseEcho;
using Values = std::vector<std::string>;

class Scheme : public testing::TestWithParam<bool> {
  protected:
    Call On(const std::wstring& target) const {
        Call call;
        call.secure = GetParam();
        call.port = PortOf(call.secure ? "VH_HTTPS_PORT" : "VH_HTTP_PORT");
        call.target = target;
        return call;
    }
    int Connections(PlatformSession* session, bool reset) const {
        return std::atoi(
            Perform(session, On(reset ? L"/connections/reset" : L"/connections")).body.c_str());
    }
};

using KindsInTurn = Scheme;

TEST_P(KindsInTurn, EachRequestGoesOutAsItsOwn) {
    struct Step {
        const wchar_t* verb;
        std::string body;
        std::vector<std::wstring> lines;
        const char* contentLength;  // null: none sent
    };
    const Step steps[] = {
        {L"POST", "a=1", {L"Content-Type: text/plain\r\n"}, "3"},
        {L"GET", "", {}, nullptr},
        {L"POST", "", {}, "0"},
        {L"GET", "", {L"X-Only-Here: 1\r\n"}, nullptr},
        {L"GET", "", {}, nullptr},
        {L"POST", "xyz", {}, "3"},
        {L"POST", "cd", {L"X-Only-Here: 2\r\n"}, "2"},
        {L"GET", "", {}, nullptr},
    };
    UniqueSession session = OpenSession();
    Connections(session.get(), true);
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        const Step& step = steps[i];
        SCOPED_TRACE("step " + std::to_string(i));
        Call call = On(L"/echo");
        call.verb = step.verb;
        call.body = step.body;
        call.lines = step.lines;
        const Answer answer = Perform(session.get(), call);
        ASSERT_EQ(answer.outcome.status, 200u);
        const vhtest::EchoedRequest echoed = ParseEcho(answer.body);
        EXPECT_EQ(echoed.requestLine, Narrow(step.verb) + " /echo HTTP/1.1");
        EXPECT_EQ(echoed.All("Content-Length"),
                  step.contentLength != nullptr ? Values{step.contentLength} : Values{});
        EXPECT_EQ(echoed.All("Content-Type").size(), i == 0 ? 1u : 0u);
        const bool onlyHere = !step.lines.empty() && step.lines[0].rfind(L"X-Only-Here", 0) == 0;
        EXPECT_EQ(echoed.All("X-Only-Here").size(), onlyHere ? 1u : 0u);
        EXPECT_EQ(echoed.All("Accept-Encoding"), Values{"gzip, deflate"});
        EXPECT_EQ(echoed.body, step.body);
    }
    EXPECT_EQ(Connections(session.get(), false), 0) << "all went on the first connection";
}

using Handover = Scheme;

TEST_P(Handover, AClosedSessionsKeptConnectionServesNoLaterSession) {
    // Several rounds, so that whatever a closed session could leave behind meets the next ones.
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        UniqueSession closed = OpenSession();
        // The reset goes out on a connection the session then keeps, counted before the reset.
        Connections(closed.get(), true);
        closed.reset();
        UniqueSession next = OpenSession();
        // 0 would mean the count was asked on the closed session's connection.
        EXPECT_EQ(Connections(next.get(), false), 1);
        // The new session keeps its own connection for its next request.
        EXPECT_EQ(Connections(next.get(), false), 1);
    }
}

TEST_P(Handover, ARequestOfALaterSessionCarriesNothingOfAnEarlierOne) {
    const char* bodies[] = {"secret=1", ""};
    for (const char* body : bodies) {
        SCOPED_TRACE(body);
        {
            UniqueSession earlier = OpenSession(L"Earlier/1");
            Call call = On(L"/echo");
            call.verb = L"POST";
            call.body = body;
            call.lines = {L"X-Earlier: 1\r\n", L"Content-Type: text/plain\r\n"};
            ASSERT_EQ(Perform(earlier.get(), call).outcome.status, 200u);
        }
        UniqueSession later = OpenSession(L"Later/1");
        const Answer answer = Perform(later.get(), On(L"/echo"));
        ASSERT_EQ(answer.outcome.status, 200u);
        const vhtest::EchoedRequest echoed = ParseEcho(answer.body);
        EXPECT_EQ(echoed.requestLine, "GET /echo HTTP/1.1");
        EXPECT_EQ(echoed.body, "");
        EXPECT_EQ(echoed.IndexOf("X-Earlier"), -1);
        EXPECT_EQ(echoed.IndexOf("Content-Length"), -1);
        EXPECT_EQ(echoed.IndexOf("Content-Type"), -1);
        EXPECT_EQ(echoed.All("User-Agent"), Values{"Later/1"});
    }
}

INSTANTIATE_TEST_SUITE_P(Schemes, KindsInTurn, testing::Bool(),
                         [](const auto& info) { return info.param ? "Https" : "Http"; });
INSTANTIATE_TEST_SUITE_P(Schemes, Handover, testing::Bool(),
                         [](const auto& info) { return info.param ? "Https" : "Http"; });

}  // namespace
