// Sessions on several threads at once share no connection and need no lock of the caller;
// requests on one session may also run at once, each on its own pooled multi handle; sessions
// opened and closed on several threads at once each start clean. What the process keeps for
// all sessions (TLS sessions, name lookups) is used from every thread. Run under
// ThreadSanitizer by scripts/test-sanitizers.sh (label "threads").
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "layer_support.h"

namespace {

constexpr int THREADS = 6;
constexpr int REQUESTS = 8;

// Each thread fetches REQUESTS bodies, over HTTPS and HTTP in turn; returns the failures.
int FetchMany(HINTERNET session, int seed) {
    int failures = 0;
    for (int i = 0; i < REQUESTS; ++i) {
        const Server server = (i + seed) % 2 == 0 ? HttpsServer() : HttpServer();
        const std::size_t size = 1000 + 97 * static_cast<std::size_t>(seed * REQUESTS + i);
        const std::wstring object = L"/bytes?size=" + std::to_wstring(size);
        const Fetched fetched = Fetch(session, server, object.c_str());
        if (fetched.error != 0 || fetched.status != 200 || fetched.body != Pattern(size)) {
            ++failures;
        }
    }
    return failures;
}

TEST(Threads, SessionsOfTheirOwnRunInParallel) {
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t) {
        threads.emplace_back([t, &failures] {
            UniqueHandle session = OpenSession();  // the first of these sets libcurl up
            failures += FetchMany(session.get(), t);
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(failures.load(), 0);
}

// Sessions opened, used once over HTTPS and closed, on several threads at once: every request
// works, and the sessions after a thread's first resume cached TLS sessions (the thread's own
// first one has put one in the cache by then). Not every one: under load, now and then one
// in twenty makes a full handshake though a session was cached.
TEST(Threads, ShortSessionsOnManyThreadsResumeTls) {
    constexpr int SESSIONS = 4;
    std::atomic<int> failures{0};
    std::atomic<int> resumed{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t) {
        threads.emplace_back([&failures, &resumed] {
            for (int i = 0; i < SESSIONS; ++i) {
                UniqueHandle session = OpenSession();
                const Fetched fetched = Fetch(session.get(), HttpsServer(), L"/tls");
                if (fetched.error != 0 || fetched.status != 200) {
                    ++failures;
                } else if (i > 0 && fetched.body.find(" resumed") != std::string::npos) {
                    ++resumed;
                }
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_GE(resumed.load(), THREADS * (SESSIONS - 1) / 2);
}

TEST(Threads, RequestsOnOneSessionRunInParallel) {
    UniqueHandle session = OpenSession();
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t) {
        threads.emplace_back([t, &failures, &session] { failures += FetchMany(session.get(), t); });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(failures.load(), 0);
}

// Each session posts a body of its own and gets it echoed, with its own agent, on a new
// connection: nothing of a session closed on one thread reaches a session opened on another.
TEST(Threads, SessionsOpenedAndClosedOnSeveralThreadsAtOnce) {
    constexpr int SESSIONS = 12;
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t) {
        threads.emplace_back([t, &failures] {
            for (int i = 0; i < SESSIONS; ++i) {
                const std::string tag = std::to_string(t) + "-" + std::to_string(i);
                const std::wstring agent = L"Churn/" + std::wstring(tag.begin(), tag.end());
                UniqueHandle session = OpenSession(agent.c_str());
                Exchange exchange = OpenExchange(session.get(), HttpServer(), L"/echo",
                                                 i % 2 == 0 ? L"POST" : L"GET");
                std::string body;
                if (Send(exchange.get(), i % 2 == 0 ? "body=" + tag : "") != 0 ||
                    Receive(exchange.get()) != 0 || ReadAll(exchange.get(), body) != 0) {
                    ++failures;
                    continue;
                }
                const vhtest::EchoedRequest echoed = ParseEcho(body);
                const bool posted = i % 2 == 0;
                if (echoed.requestLine != (posted ? "POST /echo HTTP/1.1" : "GET /echo HTTP/1.1") ||
                    echoed.body != (posted ? "body=" + tag : "") ||
                    echoed.Only("User-Agent") != "Churn/" + tag) {
                    ++failures;
                }
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(failures.load(), 0);
}

}  // namespace
