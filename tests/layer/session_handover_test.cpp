// What a closed session leaves to the sessions opened after it: no connection (a kept one is
// closed with its session, never answers another session's request) and nothing of its requests
// (a later session's request goes out as that request alone asks).
#include <gtest/gtest.h>

#include <string>

#include "layer_support.h"

namespace {

class SessionHandover : public ::testing::TestWithParam<bool> {
  protected:
    Server server() const { return GetParam() ? HttpsServer() : HttpServer(); }
};

TEST_P(SessionHandover, SessionClosedWithAKeptConnectionLeavesItToNoLaterSession) {
    // Several rounds, so that whatever a closed session could leave behind meets the next ones.
    for (int round = 0; round < 4; ++round) {
        UniqueHandle closed = OpenSession();
        // The reset goes out on a connection the session then keeps, counted before the reset.
        ResetConnectionCount(closed.get(), server());
        closed.reset();
        UniqueHandle next = OpenSession();
        // 0 would mean the count was asked on the closed session's connection.
        EXPECT_EQ(ConnectionCount(next.get(), server()), 1) << "round " << round;
        // The new session keeps its own connection for its next request.
        EXPECT_EQ(ConnectionCount(next.get(), server()), 1) << "round " << round;
    }
}

TEST_P(SessionHandover, RequestOfALaterSessionCarriesNothingOfAnEarlierOne) {
    struct Earlier {
        const wchar_t* verb;
        const char* body;
    };
    // What a closed session's last request may leave on its handles: a verb, a copied body.
    const Earlier rows[] = {{L"POST", "secret=1"}, {L"PUT", "secret=2"}, {L"DELETE", ""}};
    for (const Earlier& row : rows) {
        {
            UniqueHandle earlier = OpenSession(L"Earlier/1");
            Exchange exchange = OpenExchange(earlier.get(), server(), L"/echo", row.verb);
            ASSERT_EQ(AddHeaders(exchange.get(), L"X-Earlier: 1"), 0u);
            ASSERT_EQ(Send(exchange.get(), row.body), 0u);
            ASSERT_EQ(Receive(exchange.get()), 0u);
            std::string body;
            ASSERT_EQ(ReadAll(exchange.get(), body), 0u);
        }
        UniqueHandle later = OpenSession(L"Later/1");
        const Fetched fetched = Fetch(later.get(), server(), L"/echo");
        ASSERT_EQ(fetched.error, 0u);
        const vhtest::EchoedRequest echoed = ParseEcho(fetched.body);
        EXPECT_EQ(echoed.requestLine, "GET /echo HTTP/1.1") << "after " << row.body;
        EXPECT_EQ(echoed.body, "") << "after " << row.body;
        EXPECT_EQ(echoed.IndexOf("X-Earlier"), -1) << "after " << row.body;
        EXPECT_EQ(echoed.IndexOf("Content-Length"), -1) << "after " << row.body;
        EXPECT_EQ(echoed.Only("User-Agent"), "Later/1") << "after " << row.body;
    }
}

INSTANTIATE_TEST_SUITE_P(Schemes, SessionHandover, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Https" : "Http"; });

}  // namespace
