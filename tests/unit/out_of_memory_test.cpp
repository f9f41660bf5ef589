// Memory running out anywhere inside a call: no exception leaves the library, a request
// returns a negative code and closes what it opened, and the other exports keep their
// results meaningful. Each test fails the first allocation, then the second, and so on, until
// the call runs without meeting a refusal.
#include <cstring>

#include "failing_new.h"
#include "session/session.h"
#include "unit_support.h"

namespace {

using unit::LibraryTest;

// Upper bound on the allocations one call makes, so that a sweep always ends.
constexpr std::size_t MAX_ALLOCATIONS = 500;

class OutOfMemoryTest : public LibraryTest {};

TEST_F(OutOfMemoryTest, ARequestReturnsANegativeCodeAndClosesWhatItOpened) {
    const int handle = Open();
    // The Location and the first cookie are too long for a string's internal buffer, so storing
    // them needs memory and the sweep also reaches refusals late in the call, after the response
    // has come in.
    fake::Response response;
    response.status = 302;
    response.location = L"https://example.com/" + std::wstring(100, L'l');
    response.setCookies = {L"first=" + std::wstring(40, L'1'), L"second=2", L"third=3"};
    response.body = "body";
    fake::SetResponse(response);

    bool completed = false;
    for (std::size_t allowed = 0; allowed < MAX_ALLOCATIONS && !completed; ++allowed) {
        SCOPED_TRACE("allocation " + std::to_string(allowed) + " refused");
        // Runs before allocations start to fail, so every round begins with the same cookies
        // whatever the round before took in or lost.
        HttpSetCookies(handle, L"session=abcdefghijklmnopqrstuvwxyz; other=1");
        char buffer[16];
        int length = sizeof(buffer);
        int result = 0;
        bool refused = false;
        {
            // The refusals last only as long as this block, because the checks and trace messages
            // below allocate too. For the same reason refused is read while the object still
            // exists.
            oom::FailingAllocations failing(allowed);
            result = HttpPost(handle, L"https://example.com/form", "a=1", 3, buffer, &length);
            refused = failing.refused();
        }
        if (refused) {
            EXPECT_LT(result, 0);
            EXPECT_EQ(length, 0);
        } else {
            // The first round without a refusal ends the sweep and has to give the normal answer:
            // the 302 itself and the 4 bytes of "body".
            completed = true;
            EXPECT_EQ(result, 302);
            EXPECT_EQ(length, 4);
        }
        EXPECT_EQ(fake::OpenHandles(fake::Kind::Request), 0);
        EXPECT_EQ(fake::OpenHandles(fake::Kind::Connection), 0);
    }
    // Fails when no round got through, so that reaching the upper bound is not mistaken for
    // success.
    EXPECT_TRUE(completed);
}

TEST_F(OutOfMemoryTest, ACookieImportKeepsThePairsImportedSoFar) {
    const int handle = Open();
    const wchar_t* text = L"alpha=111111111111; beta=222222222222; gamma=333333333333";
    const std::string full = "alpha=111111111111; beta=222222222222; gamma=333333333333";
    bool completed = false;
    for (std::size_t allowed = 0; allowed < MAX_ALLOCATIONS && !completed; ++allowed) {
        SCOPED_TRACE("allocation " + std::to_string(allowed) + " refused");
        // Leaves a pair that is not part of the new text. If a refused import kept it, the prefix
        // check would fail, so the old list must be gone even when the first allocation is
        // refused.
        HttpSetCookies(handle, L"old=1");
        bool refused = false;
        {
            oom::FailingAllocations failing(allowed);
            HttpSetCookies(handle, text);
            refused = failing.refused();
        }
        const std::string cookies = unit::Cookies(handle);
        if (refused) {
            // The list must end where a pair ends. "alpha=111111111111" has 18 characters and "; "
            // follows at 18 in full, so it passes; "alpha=111" is also a prefix, but more digits
            // follow, so it fails. An empty list and the full list pass too.
            const bool prefix =
                cookies.empty() ||
                (full.rfind(cookies, 0) == 0 &&
                 (cookies.size() == full.size() || full.compare(cookies.size(), 2, "; ") == 0));
            EXPECT_TRUE(prefix) << "not a run of whole leading pairs: " << cookies;
        } else {
            completed = true;
            EXPECT_EQ(cookies, full);
        }
    }
    EXPECT_TRUE(completed);
}

TEST_F(OutOfMemoryTest, CopyOutGivesTheWholeTextTheSizeOnlyOrNothing) {
    const int handle = Open();
    HttpSetCookies(handle, L"name=a-value-long-enough-to-need-memory; second=another-long-value");
    // Taken while memory is available, as the measure for every round below.
    const std::string full = unit::Cookies(handle);
    bool completed = false;
    for (std::size_t allowed = 0; allowed < MAX_ALLOCATIONS && !completed; ++allowed) {
        SCOPED_TRACE("allocation " + std::to_string(allowed) + " refused");
        char buffer[128];
        std::memset(buffer, 0x7f, sizeof(buffer));
        int length = sizeof(buffer);
        bool refused = false;
        {
            oom::FailingAllocations failing(allowed);
            HttpGetCookies(handle, buffer, &length);
            refused = failing.refused();
        }
        // Compares all 128 bytes with the fill, so even a partial copy or a lone terminating null
        // would show.
        const bool untouched = std::string(buffer, sizeof(buffer)) == std::string(128, '\x7f');
        if (refused) {
            // Rendering failed (reported as no cookies) or the scratch buffer was not had.
            EXPECT_TRUE(length == 0 || length == static_cast<int>(full.size())) << length;
            EXPECT_TRUE(untouched);
        } else {
            completed = true;
            // The length does not count the terminating null, which the string comparison below
            // relies on.
            EXPECT_EQ(length, static_cast<int>(full.size()));
            EXPECT_STREQ(buffer, full.c_str());
        }
    }
    EXPECT_TRUE(completed);
}

}  // namespace
