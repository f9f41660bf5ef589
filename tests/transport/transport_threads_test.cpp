// Sessions and requests on several threads at once: sessions of their own, one session shared,
// and a session closed while a request of it still runs. The sanitizer script runs the
// "threads" label under ThreadSanitizer.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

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

// The request keeps what it runs on; the session goes when it ends.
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
