// Sessions over time and side by side: keep-alive reuse counted by the server, many sessions
// on several threads at once, the limit of 32, and a reused handle that starts clean.
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "host_support.h"

namespace {

// The number of connections the listener behind url's scheme and port accepted so far.
int ConnectionCount(int handle, const char* scheme, int port, bool reset = false) {
    const Response r =
        Get(handle, UrlOnPort(scheme, port, reset ? "/connections/reset" : "/connections"));
    EXPECT_EQ(r.status, 200);
    return std::atoi(r.body.c_str());
}

TEST(Sessions, ThirtyGetsReuseTheirConnection) {
    struct Row {
        const char* scheme;
        int port;
    };
    const Row rows[] = {{"http", Server().http}, {"https", Server().https}};
    for (const Row& row : rows) {
        if (row.port == 0) continue;  // no TLS listener
        Session s;
        // The reset's own connection was counted before the count went to 0.
        ASSERT_EQ(ConnectionCount(s, row.scheme, row.port, true), 0);
        for (int i = 0; i < 30; ++i) {
            const Response r = Get(s, UrlOnPort(row.scheme, row.port, "/bytes?size=3000"));
            ASSERT_EQ(r.status, 200) << row.scheme << " request " << i;
            ASSERT_EQ(r.length, 3000) << row.scheme << " request " << i;
        }
        EXPECT_LE(ConnectionCount(s, row.scheme, row.port), 2) << row.scheme;
    }
}

TEST(Sessions, ConnectionClosedByServerIsNotAnError) {
    Session s;
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(Get(s, HttpUrl("/close")).body, "closing\n");
        EXPECT_EQ(Get(s, HttpUrl("/bytes?size=100")).body, Pattern(100));
    }
}

// Each thread owns one session, gives it its own cookie and agent, and checks that every
// answer it gets belongs to it: nothing may leak between sessions running at once.
std::string RunOwnSession(int id, int requests) {
    Session s;
    if (s.handle() <= 0) return "no session for thread " + std::to_string(id);
    const std::string owner = "owner=" + std::to_string(id);
    Vh().SetUserAgent(s, Widen("Thread/" + std::to_string(id)).c_str());
    Vh().SetCookies(s, Widen(owner).c_str());
    const bool tls = id % 2 == 1 && Server().https != 0;
    for (int i = 0; i < requests; ++i) {
        const std::string tag = std::to_string(id) + "-" + std::to_string(i);
        const std::string path = "/echo?tag=" + tag;
        const Response r = Post(s, tls ? HttpsUrl(path) : HttpUrl(path), "body=" + tag, 65536);
        if (r.status != 200) return tag + ": status " + std::to_string(r.status);
        const EchoedRequest echoed = ParseEcho(r.body);
        std::string cookie = owner;
        if (i > 0) cookie += "; n=" + std::to_string(i - 1);
        if (echoed.requestLine != "POST " + path + " HTTP/1.1" || echoed.body != "body=" + tag ||
            echoed.Only("Cookie") != cookie ||
            echoed.Only("User-Agent") != "Thread/" + std::to_string(id)) {
            return tag + ": foreign or wrong request echoed:\n" + r.body;
        }
        const std::string set = "/setcookie?v=n%3D" + std::to_string(i);
        if (Get(s, tls ? HttpsUrl(set) : HttpUrl(set)).status != 200) return tag + ": setcookie";
    }
    const std::string expected = owner + "; n=" + std::to_string(requests - 1);
    if (Cookies(s) != expected) return std::to_string(id) + ": cookies " + Cookies(s);
    return std::string();
}

// Relies on seam.h, "Threads": "each call below is safe for concurrent use by several threads
// on different sessions".
TEST(Sessions, ManySessionsOnSeveralThreadsAtOnce) {
    constexpr int THREADS = 8;
    std::vector<std::string> outcomes(THREADS);
    std::vector<std::thread> threads;
    for (int id = 0; id < THREADS; ++id) {
        threads.emplace_back([id, &outcomes] { outcomes[id] = RunOwnSession(id, 15); });
    }
    for (std::thread& t : threads) t.join();
    for (int id = 0; id < THREADS; ++id) EXPECT_EQ(outcomes[id], "") << "thread " << id;
}

TEST(Sessions, ThirtyTwoAtMostAndEveryHandleDistinct) {
    std::vector<int> handles(32);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t, &handles] {
            for (int i = t; i < 32; i += 4) handles[i] = Vh().Init();
        });
    }
    for (std::thread& t : threads) t.join();
    std::vector<bool> seen(33, false);
    for (int h : handles) {
        ASSERT_TRUE(h >= 1 && h <= 32) << h;
        EXPECT_FALSE(seen[h]) << "handle " << h << " handed out twice";
        seen[h] = true;
    }
    EXPECT_EQ(Vh().Init(), 0);
    // Every one of them works, and closing one frees exactly its slot.
    EXPECT_EQ(Get(handles[31], HttpUrl("/bytes?size=5")).body, Pattern(5));
    Vh().Close(handles[7]);
    EXPECT_EQ(Vh().Init(), handles[7]);
    for (int h : handles) Vh().Close(h);
}

TEST(Sessions, ReusedHandleStartsClean) {
    int first = 0;
    {
        Session s;
        first = s;
        Vh().SetUserAgent(s, L"Previous/1.0");
        ASSERT_EQ(Get(s, HttpUrl("/setcookie?v=old%3D1&code=302&location=%2Fold")).status, 302);
        ASSERT_EQ(Get(s, UrlOnPort("http", Server().refused, "/")).status, ERR_SEND);
        ASSERT_EQ(Location(s), "/old");
    }
    Session again;
    ASSERT_EQ(again.handle(), first) << "the first free slot is handed out again";
    EXPECT_EQ(Cookies(again), "");
    EXPECT_EQ(Location(again), "");
    EXPECT_EQ(LastErrorText(again), "WinHTTP error: 0 (0x00000000)");
    const EchoedRequest echoed = EchoGet(again);
    EXPECT_TRUE(echoed.All("Cookie").empty());
    EXPECT_NE(echoed.Only("User-Agent"), "Previous/1.0");
    ASSERT_TRUE(echoed.Only("User-Agent").has_value());
    EXPECT_EQ(echoed.Only("User-Agent")->rfind("Mozilla/5.0 ", 0), 0u);
}

}  // namespace
