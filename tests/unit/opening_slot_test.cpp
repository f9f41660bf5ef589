// A slot that HttpInit is still setting up is not open: the other calls on its handle do not
// see it, so a stale HttpClose cannot free it and no handle goes to two callers. The fake's
// open pause holds that HttpInit inside WinHttpOpen while the test acts on the table.
#include <thread>

#include "session/session.h"
#include "unit_support.h"

namespace {

using unit::LibraryTest;

// An HttpInit on a thread of its own, held inside its WinHttpOpen until Finish.
class PausedInit {
  public:
    PausedInit() {
        fake::PauseNextOpen();
        thread_ = std::thread([this] { handle_ = HttpInit(); });
        fake::WaitUntilOpenPaused();
    }
    ~PausedInit() {
        if (thread_.joinable()) Finish();
    }
    PausedInit(const PausedInit&) = delete;
    PausedInit& operator=(const PausedInit&) = delete;

    // Lets the open go on and returns HttpInit's result.
    int Finish() {
        fake::ResumeOpen();
        thread_.join();
        return handle_;
    }

  private:
    std::thread thread_;
    int handle_ = -1;
};

class OpeningSlotTest : public LibraryTest {
  protected:
    void TearDown() override {
        fake::ResumeOpen();  // disarms a pause that a failed test left behind
        LibraryTest::TearDown();
    }
};

TEST_F(OpeningSlotTest, StaleCloseDuringSetUpNeitherFreesTheSlotNorHandsItOutTwice) {
    const int kept = Open();
    HttpClose(kept);  // the host keeps this number: a stale handle from now on
    PausedInit first;

    HttpClose(kept);  // the same number, now being set up by the paused HttpInit
    const int second = HttpInit();
    const int firstHandle = first.Finish();

    EXPECT_EQ(firstHandle, kept) << "the paused HttpInit reserved the first free slot";
    EXPECT_NE(second, 0);
    EXPECT_NE(second, firstHandle) << "one handle went to two callers";
    ASSERT_NE(GetSession(firstHandle), nullptr);
    ASSERT_NE(GetSession(second), nullptr);
    EXPECT_NE(GetSession(firstHandle)->hSession, nullptr);
    EXPECT_NE(GetSession(firstHandle)->hSession, GetSession(second)->hSession);
    EXPECT_EQ(fake::OpenHandles(fake::Kind::Session), 2);

    HttpClose(firstHandle);
    HttpClose(second);
    EXPECT_EQ(fake::OpenHandles(fake::Kind::Session), 0) << "a platform session leaked";
    EXPECT_EQ(fake::BadCloses(), 0);
}

// While the slot is being set up, the calls that look a handle up find nothing there, and
// change nothing in it: no platform call, no cookie, no agent.
TEST_F(OpeningSlotTest, CallsOnTheHandleFindNoSessionUntilHttpInitReturns) {
    PausedInit init;
    const int handle = 1;
    EXPECT_EQ(GetSession(handle), nullptr);
    HttpSetUserAgent(handle, L"too early");
    HttpSetCookies(handle, L"early=1");
    const unit::Reply reply = unit::Get(handle);
    EXPECT_EQ(reply.result, ERR_BAD_HANDLE);
    EXPECT_EQ(reply.length, 0);
    HttpClose(handle);
    EXPECT_TRUE(fake::Trace().empty()) << "a call on the slot being set up reached the platform";

    ASSERT_EQ(init.Finish(), handle);
    ASSERT_NE(GetSession(handle), nullptr);
    EXPECT_EQ(std::wstring(GetSession(handle)->userAgent), DEFAULT_USER_AGENT);
    EXPECT_EQ(unit::Cookies(handle), "");
    ASSERT_EQ(fake::Opens().size(), 1u);
    EXPECT_EQ(GetSession(handle)->hSession, fake::Opens()[0].result);
    EXPECT_EQ(unit::Get(handle).result, 200);
}

// An open that fails frees the slot it reserved, once, whatever a stale close did meanwhile.
TEST_F(OpeningSlotTest, FailingOpenFreesItsSlotDespiteAStaleClose) {
    fake::FailStep(fake::Step::Open, ERROR_WINHTTP_INTERNAL_ERROR, 0, 1);
    PausedInit init;
    HttpClose(1);
    EXPECT_EQ(init.Finish(), 0);
    EXPECT_EQ(GetSession(1), nullptr);
    EXPECT_EQ(fake::Closes().size(), 0u);
    EXPECT_EQ(HttpInit(), 1);
    EXPECT_EQ(fake::OpenHandles(fake::Kind::Session), 1);
}

}  // namespace
