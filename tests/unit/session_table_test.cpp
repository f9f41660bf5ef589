// The session table: handle numbers, reuse of free slots, a failing open, closing, the TLS
// setting of new sessions, the detach step, and a reused slot starting clean.
#include <atomic>
#include <mutex>
#include <set>
#include <thread>

#include "session/session.h"
#include "unit_support.h"

namespace {

using unit::LibraryTest;

constexpr DWORD TLS12_AND_TLS13 = 0x800 | 0x2000;
constexpr DWORD TLS12 = 0x800;

class SessionTableTest : public LibraryTest {};

TEST_F(SessionTableTest, HandsOutOneToThirtyTwoAndRefusesTheThirtyThird) {
    for (int expected = 1; expected <= MAX_SESSIONS; ++expected) {
        ASSERT_EQ(HttpInit(), expected);
    }
    const auto opens = fake::Opens().size();
    EXPECT_EQ(HttpInit(), 0);
    EXPECT_EQ(g_sessions.size(), 32u);
    EXPECT_EQ(fake::Opens().size(), opens) << "the 33rd HttpInit opened a platform session";
    for (int handle = 1; handle <= MAX_SESSIONS; ++handle) {
        EXPECT_NE(GetSession(handle), nullptr) << "handle " << handle << " was lost";
    }
    EXPECT_EQ(fake::Closes().size(), 0u);
}

TEST_F(SessionTableTest, HttpInitReusesTheFirstFreeSlot) {
    for (int expected = 1; expected <= 6; ++expected) ASSERT_EQ(HttpInit(), expected);
    HttpClose(5);
    HttpClose(2);
    EXPECT_EQ(HttpInit(), 2);
    EXPECT_EQ(HttpInit(), 5);
    EXPECT_EQ(HttpInit(), 7);
}

TEST_F(SessionTableTest, FailingOpenFreesItsSlotAndTheNextHttpInitGetsItBack) {
    for (int expected = 1; expected <= 3; ++expected) ASSERT_EQ(HttpInit(), expected);
    const std::size_t slots = std::max<std::size_t>(g_sessions.size(), 4);
    fake::FailStep(fake::Step::Open, ERROR_WINHTTP_INTERNAL_ERROR, 0, 1);
    SetLastError(0);

    EXPECT_EQ(HttpInit(), 0);
    EXPECT_EQ(g_sessions.size(), slots) << "the table shrank or grew by more than the slot";
    EXPECT_EQ(GetSession(4), nullptr);
    EXPECT_EQ(fake::Closes().size(), 0u) << "a null platform handle was closed";
    EXPECT_EQ(unit::LastErrorText(0), unit::MessageFor(ERROR_WINHTTP_INTERNAL_ERROR))
        << "the failed open's error code did not survive HttpInit";

    EXPECT_EQ(HttpInit(), 4);
    EXPECT_EQ(g_sessions.size(), slots);
}

TEST_F(SessionTableTest, HttpInitOpensWithTheDefaultAgentAndTls12And13) {
    const int handle = Open();
    const auto opens = fake::Opens();
    ASSERT_EQ(opens.size(), 1u);
    EXPECT_EQ(opens[0].agent, DEFAULT_USER_AGENT);
    EXPECT_EQ(opens[0].agent.size(), 111u);
    EXPECT_EQ(opens[0].accessType, 0u);
    EXPECT_FALSE(opens[0].proxyNameGiven);
    EXPECT_FALSE(opens[0].proxyBypassGiven);
    EXPECT_EQ(opens[0].flags, 0u);

    const auto options = fake::Options();
    ASSERT_EQ(options.size(), 1u);
    EXPECT_EQ(options[0].handle, opens[0].result);
    EXPECT_EQ(options[0].option, 84u);
    EXPECT_EQ(options[0].value, TLS12_AND_TLS13);
    EXPECT_EQ(options[0].length, 4u);
    EXPECT_EQ(GetSession(handle)->hSession, opens[0].result);
}

TEST_F(SessionTableTest, TlsFallsBackToTls12AloneWhenTheCombinationIsRefused) {
    fake::RefuseOption(84, ERROR_INVALID_PARAMETER, TLS12_AND_TLS13);
    const int handle = Open();
    const auto options = fake::Options();
    ASSERT_EQ(options.size(), 2u);
    EXPECT_EQ(options[0].value, TLS12_AND_TLS13);
    EXPECT_FALSE(options[0].accepted);
    EXPECT_EQ(options[1].option, 84u);
    EXPECT_EQ(options[1].value, TLS12);
    EXPECT_EQ(options[1].handle, GetSession(handle)->hSession);
    EXPECT_TRUE(options[1].accepted);
}

TEST_F(SessionTableTest, ClosingTwiceClosesThePlatformSessionOnce) {
    const int handle = Open();
    const HINTERNET platform = fake::Opens()[0].result;
    HttpClose(handle);
    HttpClose(handle);
    const auto closes = fake::Closes();
    ASSERT_EQ(closes.size(), 1u);
    EXPECT_EQ(closes[0].handle, platform);
    EXPECT_EQ(GetSession(handle), nullptr);
}

TEST_F(SessionTableTest, CloseIgnoresHandlesThatNameNoSession) {
    const int first = Open();
    const int second = Open();
    const int beyond = static_cast<int>(g_sessions.size()) + 1;
    for (int bad : {0, -1, -99, 33, beyond, 1000}) HttpClose(bad);
    EXPECT_EQ(fake::Closes().size(), 0u);
    EXPECT_NE(GetSession(first), nullptr);
    EXPECT_NE(GetSession(second), nullptr);
}

TEST_F(SessionTableTest, DetachClosesEachOpenPlatformSessionExactlyOnce) {
    for (int expected = 1; expected <= 5; ++expected) ASSERT_EQ(HttpInit(), expected);
    HttpClose(2);
    HttpSetUserAgent(4, L"other agent");  // slot 4 now holds a reopened handle
    fake::FailStep(fake::Step::Open, ERROR_WINHTTP_INTERNAL_ERROR, 0, 1);
    HttpSetUserAgent(5, L"fails");  // slot 5 stays in use with no platform session
    ASSERT_NE(GetSession(5), nullptr);
    ASSERT_EQ(GetSession(5)->hSession, nullptr);
    const std::set<HINTERNET> stillOpen = {GetSession(1)->hSession, GetSession(3)->hSession,
                                           GetSession(4)->hSession};
    fake::ClearRecords();

    DetachAllSessions();

    std::multiset<HINTERNET> closed;
    for (const fake::CloseCall& call : fake::Closes()) closed.insert(call.handle);
    EXPECT_EQ(closed, std::multiset<HINTERNET>(stillOpen.begin(), stillOpen.end()));
    EXPECT_EQ(fake::OpenHandles(fake::Kind::Session), 0);
    for (int handle = 1; handle <= MAX_SESSIONS; ++handle) {
        EXPECT_EQ(GetSession(handle), nullptr) << "slot " << handle << " is still in use";
    }
}

// A handle handed out again starts clean: no cookies, no redirect target, no last error, the
// default agent and a platform session of its own.
TEST_F(SessionTableTest, AReusedSlotKeepsNothingOfItsPreviousSession) {
    const int handle = Open();
    HttpSetUserAgent(handle, L"previous agent");
    HttpSetCookies(handle, L"login=secret");
    fake::FailStep(fake::Step::Send, ERROR_WINHTTP_CANNOT_CONNECT, 0, 1);
    ASSERT_EQ(unit::Get(handle).result, ERR_SEND);
    fake::Response redirect;
    redirect.status = 302;
    redirect.location = L"https://example.com/next";
    redirect.setCookies = {L"token=abc"};
    fake::SetResponse(redirect);
    ASSERT_EQ(unit::Get(handle).result, 302);
    ASSERT_EQ(unit::Location(handle), "https://example.com/next");
    HttpClose(handle);
    fake::Reset();

    ASSERT_EQ(HttpInit(), handle);
    EXPECT_EQ(unit::Cookies(handle), "");
    EXPECT_EQ(unit::Location(handle), "");
    EXPECT_EQ(unit::LastErrorText(handle), unit::MessageFor(0));
    ASSERT_EQ(fake::Opens().size(), 1u);
    EXPECT_EQ(fake::Opens()[0].agent, DEFAULT_USER_AGENT);

    ASSERT_EQ(unit::Get(handle).result, 200);
    for (const std::wstring& line : unit::HeaderLines()) {
        EXPECT_NE(line.rfind(L"Cookie:", 0), 0u) << "the previous session's cookies went out";
    }
    EXPECT_EQ(fake::Connects()[0].session, fake::Opens()[0].result);
}

// Threads that each open, use and close sessions never get a handle another thread holds and
// never see another session's cookies.
// The platform is used as seam.h, "Threads", lets the core use it: "Calls on different
// sessions do run at the same time on different threads".
TEST_F(SessionTableTest, SessionsOnSeveralThreadsKeepTheirOwnHandlesAndCookies) {
    constexpr int THREADS = 8;
    constexpr int ROUNDS = 40;
    std::mutex heldLock;
    std::set<int> held;
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t) {
        threads.emplace_back([t, &heldLock, &held, &failures] {
            for (int round = 0; round < ROUNDS; ++round) {
                const int handle = HttpInit();
                {
                    std::lock_guard<std::mutex> guard(heldLock);
                    if (handle < 1 || handle > MAX_SESSIONS || !held.insert(handle).second) {
                        ++failures;
                        continue;
                    }
                }
                const std::string own = "t" + std::to_string(t) + "=" + std::to_string(round);
                HttpSetCookies(handle, std::wstring(own.begin(), own.end()).c_str());
                if (unit::Get(handle).result != 200 || unit::Cookies(handle) != own) ++failures;
                {
                    std::lock_guard<std::mutex> guard(heldLock);
                    held.erase(handle);
                }
                HttpClose(handle);
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(fake::OpenHandles(fake::Kind::Session), 0);
}

}  // namespace
