// A library whose session table has never held a session, in a process of its own: every
// handle is bad, the table grows one slot per HttpInit up to 32, and neither a refused
// allocation nor a failing open leaves it changed beyond the slot it appended.
#include <cstring>

#include "failing_new.h"
#include "session/session.h"
#include "unit_support.h"

namespace {

TEST(FreshLibrary, GrowsTheTableOneSlotAtATimeUpToThirtyTwo) {
    ASSERT_TRUE(g_sessions.empty()) << "run this test in a process of its own";

    // Before the first HttpInit every handle is bad.
    for (int handle : {0, 1, 32}) {
        char buffer[8];
        std::memset(buffer, 0x7f, sizeof(buffer));
        int length = 8;
        EXPECT_EQ(HttpGet(handle, unit::URL, buffer, &length), ERR_BAD_HANDLE);
        EXPECT_EQ(length, 0);
        length = 8;
        HttpGetCookies(handle, buffer, &length);
        EXPECT_EQ(length, 0);
        EXPECT_EQ(std::string(buffer, 8), std::string(8, '\x7f'));
    }

    // No memory for the table: nothing changes, nothing is opened.
    {
        oom::FailingAllocations failing(0);
        EXPECT_EQ(HttpInit(), 0);
        EXPECT_TRUE(failing.refused());
    }
    EXPECT_TRUE(g_sessions.empty());
    EXPECT_TRUE(fake::Opens().empty());

    // A failing open keeps the slot it appended, free, and the next HttpInit takes it.
    fake::FailStep(fake::Step::Open, ERROR_WINHTTP_INTERNAL_ERROR, 0, 1);
    EXPECT_EQ(HttpInit(), 0);
    EXPECT_EQ(g_sessions.size(), 1u);
    EXPECT_EQ(GetSession(1), nullptr);

    const Session* first = nullptr;
    for (int expected = 1; expected <= MAX_SESSIONS; ++expected) {
        ASSERT_EQ(HttpInit(), expected);
        EXPECT_EQ(g_sessions.size(), static_cast<std::size_t>(expected));
        if (expected == 1) first = GetSession(1);
    }
    EXPECT_EQ(GetSession(1), first) << "a session moved while the table grew";

    const auto opens = fake::Opens().size();
    EXPECT_EQ(HttpInit(), 0);
    EXPECT_EQ(g_sessions.size(), 32u);
    EXPECT_EQ(fake::Opens().size(), opens);

    for (int handle = 1; handle <= MAX_SESSIONS; ++handle) HttpClose(handle);
    EXPECT_EQ(fake::OpenHandles(fake::Kind::Session), 0);
    EXPECT_EQ(fake::BadCloses(), 0);
}

}  // namespace
