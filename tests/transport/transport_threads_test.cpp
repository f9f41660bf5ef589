// Sessions and requests on several threads at once: sessions of their own, one session shared,
// a session closed while a request of it still runs, short sessions opened and closed on many
// threads (each starts clean; the process-wide TLS session cache serves them all). The
// sanitizer script runs the "threads" label under ThreadSanitizer.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "echo.h"
#include "texts.h"
#include "transport_support.h"

namespace {

using vhtest::Pattern;

constexpr int THREADS = 6;
constexpr int REQUESTS = 15;

// Requests of varying sizes on session; the number that came back whole and right.
int RunRequests(PlatformSession* session, int seed) {
    int right = 0;
    for (int i = 0; i < REQUESTS; ++i) {
        const std::size_t size = 100 + static_cast<std::size_t>((seed * 7919 + i * 104729) % 20000);
        Call call;
        call.port = PortOf("VH_HTTP_PORT");
        call.target = L"/bytes?size=" + std::to_wstring(size);
        const Answer answer = Perform(session, call);
        if (answer.outcome.status == 200 && answer.outcome.bodyEnd == BodyEnd::Whole &&
            answer.body == Pattern(size)) {
            ++right;
        }
    }
    return right;
}

// seam.h, "Threads": "each call below is safe for concurrent use by several threads on
// different sessions".
TEST(Threads, SessionsOfTheirOwn) {
    std::atomic<int> right{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t) {
        threads.emplace_back([t, &right] {
            UniqueSession session(OpenPlatformSession(TEST_AGENT, TLS_VERSION_1_2));
            right += RunRequests(session.get(), t);
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(right.load(), THREADS * REQUESTS);
}

// seam.h, "Threads": on the Linux side "requests on one session may overlap, each on a channel
// of its own".
TEST(Threads, OneSessionShared) {
    UniqueSession session = OpenSession();
    std::atomic<int> right{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t) {
        threads.emplace_back([t, &right, &session] { right += RunRequests(session.get(), t); });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(right.load(), THREADS * REQUESTS);
}

// Sessions opened, used once over HTTPS and closed, on several threads at once: every request
// works, and the sessions after a thread's first resume cached TLS sessions (the thread's own
// first one has put one in the cache by then). Not every one: under load, now and then one in
// twenty makes a full handshake though a session was cached.
TEST(Threads, ShortSessionsOnManyThreadsResumeTls) {
    constexpr int SESSIONS = 4;
    std::atomic<int> failures{0};
    std::atomic<int> resumed{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t) {
        threads.emplace_back([&failures, &resumed] {
            for (int i = 0; i < SESSIONS; ++i) {
                UniqueSession session(
                    OpenPlatformSession(TEST_AGENT, TLS_VERSION_1_2 | TLS_VERSION_1_3));
                Call call;
                call.port = PortOf("VH_HTTPS_PORT");
                call.secure = true;
                call.target = L"/tls";
                const Answer answer = Perform(session.get(), call);
                if (answer.outcome.status != 200) {
                    ++failures;
                } else if (i > 0 && answer.body.find(" resumed") != std::string::npos) {
                    ++resumed;
                }
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_GE(resumed.load(), THREADS * (SESSIONS - 1) / 2);
}

// Each session posts a body of its own and gets it echoed, with its own agent: nothing of a
// session closed on one thread reaches a session opened on another.
TEST(Threads, SessionsOpenedAndClosedOnSeveralThreadsAtOnce) {
    constexpr int SESSIONS = 12;
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t) {
        threads.emplace_back([t, &failures] {
            for (int i = 0; i < SESSIONS; ++i) {
                const std::string tag = std::to_string(t) + "-" + std::to_string(i);
                const std::wstring agent = L"Churn/" + std::wstring(tag.begin(), tag.end());
                UniqueSession session(OpenPlatformSession(agent.c_str(), TLS_VERSION_1_2));
                const bool posted = i % 2 == 0;
                Call call;
                call.port = PortOf("VH_HTTP_PORT");
                call.target = L"/echo";
                call.verb = posted ? L"POST" : L"GET";
                call.body = posted ? "body=" + tag : "";
                const Answer answer = Perform(session.get(), call);
                if (answer.outcome.status != 200) {
                    ++failures;
                    continue;
                }
                const vhtest::EchoedRequest echoed = vhtest::ParseEcho(answer.body);
                if (echoed.requestLine != (posted ? "POST /echo HTTP/1.1" : "GET /echo HTTP/1.1") ||
                    echoed.body != call.body || echoed.Only("User-Agent") != "Churn/" + tag) {
                    ++failures;
                }
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(failures.load(), 0);
}

// The request keeps what it runs on; the session goes when it ends. seam.h, "Threads": on the
// Linux side "ClosePlatformSession may meet a running PerformRequest of the session, which runs
// to its end on what it holds".
TEST(Threads, ASessionClosedDuringARequestEndsWithIt) {
    PlatformSession* session = OpenPlatformSession(TEST_AGENT, TLS_VERSION_1_2);
    ASSERT_NE(session, nullptr);
    Answer answer;
    std::thread request([&] {
        Call call;
        call.port = PortOf("VH_HTTP_PORT");
        call.target = L"/trickle?bytes=5&interval_ms=100";
        answer = Perform(session, call);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    ClosePlatformSession(session);
    request.join();
    EXPECT_EQ(answer.outcome.status, 200u);
    EXPECT_EQ(answer.body, Pattern(5));
}

}  // namespace
