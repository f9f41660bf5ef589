// Memory running out inside a call of the shipped library, through its exports: the program's
// allocation functions refuse the Nth allocation of the calling thread (failing_malloc.h), for
// N = 0, 1, 2, ... until the call runs without meeting a refusal. Whatever N, the session holds
// its old state or the new one whole, and a request gives a valid result with a number that
// says what happened.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "failing_malloc.h"
#include "host_support.h"

namespace {

// Upper bound on the allocations one call makes, so that a sweep always ends.
constexpr std::size_t MAX_ALLOCATIONS = 20000;

// ERROR_NOT_ENOUGH_MEMORY, what a refusal the library sees as such reports.
constexpr unsigned long NOT_ENOUGH_MEMORY = 8;

unsigned long LastErrorNumber(int handle) {
    unsigned long number = 0;
    EXPECT_EQ(std::sscanf(LastErrorText(handle).c_str(), "WinHTTP error: %lu", &number), 1);
    return number;
}

TEST(OutOfMemory, SetCookiesKeepsTheOldListOrTakesTheNewOneWhole) {
    Session s;
    const std::string full = vhtest::CookiePairs(200);
    const std::wstring text = vhtest::Widen(full);
    bool completed = false;
    std::size_t refusals = 0;
    for (std::size_t allowed = 0; allowed < MAX_ALLOCATIONS && !completed; ++allowed) {
        SCOPED_TRACE("allocation " + std::to_string(allowed) + " refused");
        Vh().SetCookies(s, L"x=1");
        bool refused = false;
        {
            vhtest::FailingMalloc failing(allowed);
            Vh().SetCookies(s, text.c_str());
            refused = failing.refused();
        }
        const std::string cookies = Cookies(s);
        if (refused) {
            ++refusals;
            ASSERT_EQ(cookies, "x=1");
        } else {
            completed = true;
            EXPECT_EQ(cookies, full);
        }
    }
    EXPECT_TRUE(completed);
    EXPECT_GT(refusals, 400u);  // every pair allocates: the sweep went through the whole text
}

// Responses of the test server, each with a head that sets cookies; before each, the session
// holds two cookies and (on a kept session) a redirect target. After the call the target and
// the list are the old ones or the new ones whole, and a failed call reports 8: every refusal
// here is one the transport says is memory running out (before, one while the head was read
// came out as 12183, a head too large).
struct Row {
    const char* what;
    bool fresh;  // a new session for each call: a new channel and connection
    std::string path;
    int status;
    std::string location;  // the new target
    bool bodyFails;        // some refusals fail the body after its head was applied
};

void PrintTo(const Row& row, std::ostream* out) {
    *out << row.what;
}

class OutOfMemoryRequests : public testing::TestWithParam<Row> {};

TEST_P(OutOfMemoryRequests, HeadResultsApplyWholeOrNotAtAll) {
    const Row& row = GetParam();
    const std::wstring oldUrl = HttpUrl("/setcookie?code=301&location=%2Fold-target");
    const std::wstring newUrl = HttpUrl(row.path);
    const std::string oldCookies = "session=ssssssssssssssssssss; other=1";
    const std::string newCookies =
        "session=ssssssssssssssssssss; other=22222222222222222222; "
        "fresh=33333333333333333333; late=4";
    const std::string oldLocation = row.fresh ? "" : "/old-target";
    std::vector<char> buffer(64 * 1024);
    std::map<unsigned long, int> numbers;
    std::size_t bodyFailures = 0;
    std::size_t queryLost = 0;
    bool completed = false;
    auto kept = std::make_unique<Session>();
    for (std::size_t allowed = 0; allowed < MAX_ALLOCATIONS && !completed; ++allowed) {
        SCOPED_TRACE("allocation " + std::to_string(allowed) + " refused");
        if (row.fresh) kept = std::make_unique<Session>();
        const Session& s = *kept;
        ASSERT_GT(s.handle(), 0);
        Vh().SetCookies(s, std::wstring(oldCookies.begin(), oldCookies.end()).c_str());
        if (!row.fresh) {
            ASSERT_EQ(Get(s, oldUrl).status, 301);
        }
        ASSERT_EQ(Location(s), oldLocation);
        int length = static_cast<int>(buffer.size());
        int result = 0;
        bool refused = false;
        {
            vhtest::FailingMalloc failing(allowed);
            result = Vh().Get(s, newUrl.c_str(), buffer.data(), &length);
            refused = failing.refused();
        }
        const std::string location = Location(s);
        const std::string cookies = Cookies(s);
        const bool old = location == oldLocation && cookies == oldCookies;
        const bool whole = location == row.location && cookies == newCookies;
        // libcurl 7.88 does not look at the result when it takes the query out of the URL it
        // has split (url.c, parseurlandfillconn): memory running out there sends the request
        // for the path alone, which this server answers with a plain 200 (an empty body for
        // /gzip). Not ours to mend (docs/api.md); that answer is then applied whole.
        const bool pathAlone = result == 200 && (row.status != 200 || length == 0);
        if (refused && pathAlone && location.empty() && cookies == oldCookies) {
            ++queryLost;
            continue;
        }
        EXPECT_TRUE(old || whole) << result << ": " << location << " / " << cookies;
        if (!refused) {
            completed = true;
            EXPECT_EQ(result, row.status);
            EXPECT_TRUE(whole);
            continue;
        }
        if (result == row.status) {
            EXPECT_TRUE(whole);  // a refusal the transport got over by itself
            continue;
        }
        EXPECT_TRUE(result == ERR_SEND || result == ERR_RECEIVE) << result;
        EXPECT_EQ(length, 0);
        const unsigned long number = LastErrorNumber(s);
        ++numbers[number];
        EXPECT_EQ(number, NOT_ENOUGH_MEMORY);
        // A failure after the head keeps its results; a failed send never had them.
        if (whole) {
            EXPECT_EQ(result, ERR_RECEIVE);
            ++bodyFailures;
        }
    }
    EXPECT_TRUE(completed);
    EXPECT_GT(numbers[NOT_ENOUGH_MEMORY], 0);
    if (row.bodyFails) {
        EXPECT_GT(bodyFailures, 0u);
    }
    std::string seen;
    for (const auto& [number, count] : numbers) {
        seen += " " + std::to_string(number) + "x" + std::to_string(count);
    }
    std::printf("%s: numbers seen:%s; %zu requests without their query\n", row.what, seen.c_str(),
                queryLost);
}

const std::string SET_COOKIES =
    "&v=other%3D22222222222222222222%3B%20Path%3D%2F&v=fresh%3D33333333333333333333"
    "&v=late%3D4";
const std::string GZIP_COOKIES =
    "&cookie=other%3D22222222222222222222%3B%20Path%3D%2F&cookie=fresh%3D33333333333333333333"
    "&cookie=late%3D4";

INSTANTIATE_TEST_SUITE_P(
    Rows, OutOfMemoryRequests,
    testing::Values(
        Row{"a 302 on a kept connection", false,
            "/setcookie?code=302&location=%2Fnew-target%3Fa%3D1" + SET_COOKIES, 302,
            "/new-target?a=1", false},
        Row{"a 302 on a new session", true,
            "/setcookie?code=302&location=%2Fnew-target%3Fa%3D1" + SET_COOKIES, 302,
            "/new-target?a=1", false},
        // The body is decoded here (zlib): its refusals come after the head was applied.
        Row{"a gzip body after its head", false, "/gzip?size=20000&text=1" + GZIP_COOKIES, 200, "",
            true}),
    [](const testing::TestParamInfo<Row>& info) {
        std::string name;
        for (const char c : std::string(info.param.what)) {
            if (std::isalnum(static_cast<unsigned char>(c))) name += c;
        }
        return name;
    });

}  // namespace
