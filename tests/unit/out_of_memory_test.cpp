// Memory running out anywhere inside a call: no exception leaves the library, a request
// returns a negative code and closes what it opened, and the other exports keep their
// results meaningful. Each test fails the first allocation, then the second, and so on, until
// the call runs without meeting a refusal.
#include <cstring>
#include <string>

#include "cookies/cookie_forms.h"
#include "cookies/cookie_list.h"
#include "failing_new.h"
#include "session/session.h"
#include "texts.h"
#include "unit_support.h"

namespace {

using unit::LibraryTest;

// Upper bound on the allocations one call makes, so that a sweep always ends.
constexpr std::size_t MAX_ALLOCATIONS = 500;

class OutOfMemoryTest : public LibraryTest {};

TEST_F(OutOfMemoryTest, ARequestReturnsANegativeCodeAndClosesWhatItOpened) {
    const int handle = Open();
    fake::Response response;
    response.status = 302;
    response.location = L"https://example.com/" + std::wstring(100, L'l');
    response.setCookies = {L"first=" + std::wstring(40, L'1'), L"second=2", L"third=3"};
    response.body = "body";
    fake::SetResponse(response);

    bool completed = false;
    for (std::size_t allowed = 0; allowed < MAX_ALLOCATIONS && !completed; ++allowed) {
        SCOPED_TRACE("allocation " + std::to_string(allowed) + " refused");
        HttpSetCookies(handle, L"session=abcdefghijklmnopqrstuvwxyz; other=1");
        char buffer[16];
        int length = sizeof(buffer);
        int result = 0;
        bool refused = false;
        {
            oom::FailingAllocations failing(allowed);
            result = HttpPost(handle, L"https://example.com/form", "a=1", 3, buffer, &length);
            refused = failing.refused();
        }
        if (refused) {
            EXPECT_LT(result, 0);
            EXPECT_EQ(length, 0);
            EXPECT_EQ(unit::LastErrorText(handle), unit::MessageFor(8));
        } else {
            completed = true;
            EXPECT_EQ(result, 302);
            EXPECT_EQ(length, 4);
        }
        EXPECT_EQ(fake::OpenHandles(fake::Kind::Request), 0);
        EXPECT_EQ(fake::OpenHandles(fake::Kind::Connection), 0);
    }
    EXPECT_TRUE(completed);
}

// A head's results are applied whole or not at all: the new redirect target with every one of
// its cookies, or the target and the list the session had.
TEST_F(OutOfMemoryTest, AHeadsRedirectTargetAndCookiesApplyWholeOrNotAtAll) {
    const int handle = Open();
    fake::Response before;
    before.status = 301;
    before.location = L"https://example.com/old-" + std::wstring(60, L'o');
    fake::SetResponse(before);
    ASSERT_EQ(unit::Get(handle).result, 301);
    const std::string oldLocation = unit::Location(handle);

    fake::Response response;
    response.status = 302;
    response.location = L"https://example.com/new-" + std::wstring(60, L'n');
    // One value updates a pair, two are new, one sets a new name twice.
    response.setCookies = {L"other=" + std::wstring(30, L'2') + L"; Path=/",
                           L"fresh=" + std::wstring(30, L'3'), L"late=4", L"LATE=5"};
    response.body = "body";
    fake::SetResponse(response);
    const std::string oldCookies = "session=" + std::string(30, 's') + "; other=1";
    const std::string newCookies = "session=" + std::string(30, 's') +
                                   "; other=" + std::string(30, '2') +
                                   "; fresh=" + std::string(30, '3') + "; late=5";
    const std::string newLocation = "https://example.com/new-" + std::string(60, 'n');

    bool completed = false;
    for (std::size_t allowed = 0; allowed < MAX_ALLOCATIONS && !completed; ++allowed) {
        SCOPED_TRACE("allocation " + std::to_string(allowed) + " refused");
        HttpSetCookies(handle, std::wstring(oldCookies.begin(), oldCookies.end()).c_str());
        fake::SetResponse(before);
        ASSERT_EQ(unit::Get(handle).result, 301);
        fake::SetResponse(response);
        char buffer[16];
        int length = sizeof(buffer);
        int result = 0;
        bool refused = false;
        {
            oom::FailingAllocations failing(allowed);
            result = HttpGet(handle, unit::URL, buffer, &length);
            refused = failing.refused();
        }
        const std::string location = unit::Location(handle);
        const std::string cookies = unit::Cookies(handle);
        const bool old = location == oldLocation && cookies == oldCookies;
        const bool whole = location == newLocation && cookies == newCookies;
        EXPECT_TRUE(old || whole) << location << " / " << cookies;
        if (refused) {
            EXPECT_LT(result, 0);
            EXPECT_EQ(unit::LastErrorText(handle), unit::MessageFor(8));
            // Results of a head that arrived are reported at the receive.
            if (whole) {
                EXPECT_EQ(result, ERR_RECEIVE);
            }
        } else {
            completed = true;
            EXPECT_EQ(result, 302);
            EXPECT_TRUE(whole);
        }
    }
    EXPECT_TRUE(completed);
}

TEST_F(OutOfMemoryTest, ACookieImportLeavesTheOldListOrTheNewOneWhole) {
    const int handle = Open();
    const std::string full = vhtest::CookiePairs(200);
    const std::wstring text = vhtest::Widen(full);
    bool completed = false;
    std::size_t refusals = 0;
    for (std::size_t allowed = 0; allowed < 4 * MAX_ALLOCATIONS && !completed; ++allowed) {
        SCOPED_TRACE("allocation " + std::to_string(allowed) + " refused");
        HttpSetCookies(handle, L"x=1");
        bool refused = false;
        {
            oom::FailingAllocations failing(allowed);
            HttpSetCookies(handle, text.c_str());
            refused = failing.refused();
        }
        const std::string cookies = unit::Cookies(handle);
        if (refused) {
            ++refusals;
            EXPECT_EQ(cookies, "x=1");
        } else {
            completed = true;
            EXPECT_EQ(cookies, full);
        }
    }
    EXPECT_TRUE(completed);
    EXPECT_GT(refusals, 400u);  // every pair allocates: the sweep went through the whole text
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

// The merge of one response's values into a list, refused at each allocation in turn: the
// list is the old one or the new one whole, and a later merge finds every name where it stands
// (the name index is right after a merge was taken back).
TEST(CookieListOutOfMemory, AResponsesValuesMergeWholeOrNotAtAll) {
    struct Row {
        const char* what;
        std::size_t pairs;  // x0=0 .. in the list before
        bool indexed;       // a merge built the name index before
        std::vector<std::wstring> values;
    };
    const std::wstring filler(40, L'v');
    const Row rows[] = {
        {"updates and appends, index built",
         40,
         true,
         {L"x3=" + filler, L"new1=" + filler, L"X3=again" + filler, L"new2=2\r\nnew3=" + filler,
          L"NEW1=last" + filler}},
        {"the same, index not built yet",
         40,
         false,
         {L"x3=" + filler, L"new1=" + filler, L"X3=again" + filler, L"new2=2\r\nnew3=" + filler,
          L"NEW1=last" + filler}},
        {"appends that grow the index",
         7,
         true,
         {L"a=1", L"b=" + filler, L"c=3", L"d=" + filler, L"e=5", L"f=" + filler, L"g=7"}},
        {"a bare CR copies the text", 3, true, {L"x1=a\rb" + filler, L"y=\r" + filler}},
        {"an empty list", 0, false, {L"a=" + filler, L"b=2"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        std::vector<CookiePair> start;
        for (std::size_t i = 0; i < row.pairs; ++i) {
            start.push_back({L"x" + std::to_wstring(i), std::to_wstring(i)});
        }
        std::vector<CookiePair> merged = start;
        for (const std::wstring& value : row.values) MergeSetCookiePlain(merged, value.c_str());
        const std::wstring before = RenderCookiesPlain(start, false, {}, {});
        const std::wstring after = RenderCookiesPlain(merged, false, {}, {});
        ASSERT_NE(before, after);

        bool completed = false;
        for (std::size_t allowed = 0; allowed < MAX_ALLOCATIONS && !completed; ++allowed) {
            SCOPED_TRACE("allocation " + std::to_string(allowed) + " refused");
            CookieList list(start);
            if (row.indexed) list.ApplySetCookie(L"x0=0");  // no change, but the index is built
            const std::wstring line = list.RequestCookieLine();
            bool refused = false;
            {
                oom::FailingAllocations failing(allowed);
                try {
                    list.ApplySetCookies(row.values);
                } catch (const std::bad_alloc&) {
                }
                refused = failing.refused();
            }
            const std::wstring now = list.GetCookieString();
            if (refused) {
                EXPECT_EQ(now, before);
                EXPECT_EQ(list.RequestCookieLine(), line);
                // Every name still found where it stands: a value set on each goes in place.
                std::vector<CookiePair> model = start;
                for (const CookiePair& pair : start) {
                    const std::wstring set = pair.name + L"=set";
                    list.ApplySetCookie(set.c_str());
                    MergeSetCookiePlain(model, set.c_str());
                }
                list.ApplySetCookie(L"NEW1=z");
                MergeSetCookiePlain(model, L"NEW1=z");
                EXPECT_EQ(list.GetCookieString(), RenderCookiesPlain(model, false, {}, {}));
            } else {
                completed = true;
                EXPECT_EQ(now, after);
                EXPECT_EQ(list.RequestCookieLine(),
                          RenderCookiesPlain(merged, true, L"Cookie: ", L"\r\n"));
            }
        }
        EXPECT_TRUE(completed);
    }
}

}  // namespace
