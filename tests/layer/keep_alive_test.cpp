// Connection reuse within a session, as counted by the server: kept-alive connections are
// reused over HTTP and HTTPS, a connection the server closed meanwhile is replaced without an
// error, a request closed before its body is read drops its connection, and sessions share
// nothing.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "layer_support.h"

namespace {

class KeepAlive : public ::testing::TestWithParam<bool> {
  protected:
    Server server() const { return GetParam() ? HttpsServer() : HttpServer(); }
};

TEST_P(KeepAlive, ThirtyRequestsOnOneSessionReuseTheirConnection) {
    UniqueHandle session = OpenSession();
    ResetConnectionCount(session.get(), server());
    for (int i = 0; i < 30; ++i) {
        const Fetched fetched = Fetch(session.get(), server(), L"/bytes?size=2000");
        ASSERT_EQ(fetched.error, 0u) << "request " << i;
        ASSERT_EQ(fetched.body, Pattern(2000)) << "request " << i;
    }
    EXPECT_LE(ConnectionCount(session.get(), server()), 2);
}

TEST_P(KeepAlive, StalePooledConnectionIsReplacedQuietly) {
    UniqueHandle session = OpenSession();
    ResetConnectionCount(session.get(), server());
    // A complete response on a kept-alive connection, which the server then closes.
    const Fetched first = Fetch(session.get(), server(), L"/stallbody?sent=10&size=10&seconds=0.2");
    ASSERT_EQ(first.error, 0u);
    ASSERT_EQ(first.body, Pattern(10));
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    const Fetched next = Fetch(session.get(), server(), L"/connections");
    EXPECT_EQ(next.error, 0u);
    EXPECT_EQ(next.status, 200u);
    EXPECT_EQ(next.body, "1");  // a new connection was made for it
}

TEST_P(KeepAlive, RequestClosedBeforeItsBodyIsReadDropsItsConnection) {
    UniqueHandle session = OpenSession();
    ResetConnectionCount(session.get(), server());
    {
        Exchange exchange = OpenExchange(session.get(), server(), L"/bytes?size=1000000");
        ASSERT_EQ(Send(exchange.get()), 0u);
        ASSERT_EQ(Receive(exchange.get()), 0u);
        char head[10];
        DWORD read = 0;
        ASSERT_TRUE(WinHttpReadData(exchange.get(), head, sizeof(head), &read));
        EXPECT_EQ(std::string(head, read), Pattern(read));
    }
    EXPECT_EQ(ConnectionCount(session.get(), server()), 1);
}

TEST_P(KeepAlive, SessionsShareNoConnections) {
    UniqueHandle first = OpenSession();
    UniqueHandle second = OpenSession();
    ResetConnectionCount(first.get(), server());
    EXPECT_EQ(ConnectionCount(second.get(), server()), 1);
    EXPECT_EQ(ConnectionCount(first.get(), server()), 1);
}

INSTANTIATE_TEST_SUITE_P(Schemes, KeepAlive, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Https" : "Http"; });

}  // namespace
