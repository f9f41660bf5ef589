// Text from the host or from a server never adds a line to a request, the Refresh header feeds
// nothing, and null pointers get a defined answer.
#include <cstring>

#include "unit_support.h"

namespace {

using unit::LibraryTest;

// Returns the Cookie line whole, with its CR LF, or an empty string when the request had none. A
// second Cookie line is reported as a failure here, but the search goes on and the later line is
// returned.
std::wstring CookieLine() {
    std::wstring found;
    for (const std::wstring& line : unit::HeaderLines()) {
        // rfind with position 0 matches at the start of the line only, so "Cookie:" further into
        // some other header's value does not count.
        if (line.rfind(L"Cookie:", 0) == 0) {
            EXPECT_TRUE(found.empty()) << "two Cookie lines";
            found = line;
        }
    }
    return found;
}

class GuardedInputTest : public LibraryTest {};

TEST_F(GuardedInputTest, CookiePairsHoldingControlCharactersStayOutOfTheCookieLineButInTheList) {
    // Each row gives two results for the same pairs: the line a request sends, which drops a pair
    // whole when its name or value holds a control character, and the list HttpGetCookies reports,
    // which keeps it. In the injected header row everything up to the semicolon is one pair, so
    // only t=2 is sent.
    const struct {
        const char* name;
        const wchar_t* imported;
        std::vector<std::wstring> setCookies;
        std::wstring line;  // empty: no Cookie line at all
        std::string list;
    } rows[] = {
        {"CR in an imported value",
         L"a=1; b=x\ry; c=3",
         {},
         L"Cookie: a=1; c=3\r\n",
         "a=1; b=x\ry; c=3"},
        {"LF in an imported name", L"a=1; d\ne=4", {}, L"Cookie: a=1\r\n", "a=1; d\ne=4"},
        {"injected header in a value",
         L"s=1\r\nX-Injected: yes; t=2",
         {},
         L"Cookie: t=2\r\n",
         "s=1\r\nX-Injected: yes; t=2"},
        {"LF in a Set-Cookie value",
         L"a=1",
         {L"e=x\ny; Path=/"},
         L"Cookie: a=1\r\n",
         "a=1; e=x\ny"},
        {"only unsafe pairs", L"b=x\ny", {}, L"", "b=x\ny"},
        {"SOH in an imported value",
         L"a=1; b=x\x01y; c=3",
         {},
         L"Cookie: a=1; c=3\r\n",
         "a=1; b=x\x01y; c=3"},
        {"DEL in a Set-Cookie name",
         L"a=1",
         {L"e\x7f=2; Path=/"},
         L"Cookie: a=1\r\n",
         "a=1; e\x7f=2"},
        {"a tab stays in", L"a=x\ty; b=2", {}, L"Cookie: a=x\ty; b=2\r\n", "a=x\ty; b=2"},
    };
    const int handle = Open();
    // All rows share one handle, so each HttpSetCookies has to replace what the row before left in
    // the list; otherwise the expected texts would not match.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        HttpSetCookies(handle, row.imported);
        // Cookies from a server arrive with a response, so these rows need one request to take
        // them in before the request that is examined.
        if (!row.setCookies.empty()) {
            fake::Response response;
            response.setCookies = row.setCookies;
            fake::QueueResponse(response);
            ASSERT_EQ(unit::Get(handle).result, 200);
        }
        // Drops the lines of the request that fetched the Set-Cookie headers, which would
        // otherwise show up as a second Cookie line.
        fake::ClearRecords();
        ASSERT_EQ(unit::Get(handle).result, 200);
        EXPECT_EQ(CookieLine(), row.line);
        // A request has ten lines without cookies and eleven with them. Any other count means that
        // a pair added a line of its own.
        EXPECT_EQ(unit::HeaderLines().size(), row.line.empty() ? 10u : 11u);
        EXPECT_EQ(unit::Cookies(handle), row.list);
    }
}

TEST_F(GuardedInputTest, AHostHoldingAControlCharacterIsABadUrl) {
    const int handle = Open();
    // The literal with \x01 is split before the b because a hex escape takes in every hex digit
    // after it: \x01b would be the single character 0x1B.
    for (const wchar_t* url : {L"http://exa\rmple.com/", L"http://exa\nmple.com/", L"https://a\tb/",
                               L"http://a\x01"
                               L"b:8080/",
                               L"http://ab\x7f/", L"http://x\r\nX-Injected: 1/"}) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(url)));
        fake::ClearRecords();
        const unit::Reply reply = unit::Get(handle, url);
        EXPECT_EQ(reply.result, ERR_BAD_URL);
        EXPECT_EQ(reply.length, 0);
        EXPECT_TRUE(fake::Connects().empty());
        EXPECT_TRUE(fake::Headers().empty());
    }
    // Hyphen, dot, underscore and digit still pass, so the check does not reject more than control
    // characters here.
    EXPECT_EQ(unit::Get(handle, L"http://a-b.example_1/").result, 200);
}

TEST_F(GuardedInputTest, TheRefreshHeaderIsNeverRead) {
    const int handle = Open();
    fake::Response response;
    response.refresh = L"5; url=/next";
    response.setCookies = {L"a=1"};
    fake::SetResponse(response);
    ASSERT_EQ(unit::Get(handle).result, 200);
    // The low 16 bits of a WinHTTP info level name the header; the bits above them are modifier
    // flags, so they are masked off before comparing.
    for (const fake::QueryCall& query : fake::Queries()) {
        EXPECT_NE(query.infoLevel & 0xFFFF, fake::QUERY_REFRESH);
    }
    EXPECT_EQ(unit::Cookies(handle), "a=1");
}

TEST_F(GuardedInputTest, ANullUrlIsABadUrlWithNothingOpened) {
    const int handle = Open();
    char buffer[8];
    std::memset(buffer, 0x7f, sizeof(buffer));
    int length = 8;
    EXPECT_EQ(HttpGet(handle, nullptr, buffer, &length), ERR_BAD_URL);
    EXPECT_EQ(length, 0);
    // The call before set length to 0, so it must be set again or the next check would pass
    // without HttpPost doing anything.
    length = 8;
    EXPECT_EQ(HttpPost(handle, nullptr, "a", 1, buffer, &length), ERR_BAD_URL);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(HttpGet(handle, nullptr, nullptr, nullptr), ERR_BAD_URL);
    EXPECT_EQ(std::string(buffer, 8), std::string(8, '\x7f'));
    // The records were not cleared after Open, so these two entries are the session's own set-up
    // and the three refused calls added nothing.
    EXPECT_EQ(fake::Trace(), (std::vector<std::string>{"open", "option 84"}));
}

TEST_F(GuardedInputTest, ANullBodyWithAPositiveLengthIsRefusedBeforeAnythingIsOpened) {
    const int handle = Open();
    // Gives the session a cookie and a Location first, so that the checks at the end can tell a
    // refused call that keeps them from one that resets them.
    HttpSetCookies(handle, L"a=1");
    fake::Response redirect;
    redirect.status = 302;
    redirect.location = L"/kept";
    fake::QueueResponse(redirect);
    ASSERT_EQ(unit::Get(handle).result, 302);
    fake::ClearRecords();

    char buffer[8];
    std::memset(buffer, 0x7f, sizeof(buffer));
    int length = 8;
    EXPECT_EQ(HttpPost(handle, unit::URL, nullptr, 5, buffer, &length), ERR_SEND);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(std::string(buffer, 8), std::string(8, '\x7f'));
    EXPECT_TRUE(fake::Trace().empty()) << "something was opened or sent";
    EXPECT_EQ(unit::LastErrorText(handle), unit::MessageFor(ERROR_INVALID_PARAMETER));
    // The refused post counts as no new request here: it changes the error text, but the Location
    // of the earlier 302 stays readable.
    EXPECT_EQ(unit::Location(handle), "/kept");
    EXPECT_EQ(unit::Cookies(handle), "a=1");
}

TEST_F(GuardedInputTest, ANullCookieTextEmptiesTheList) {
    const int handle = Open();
    HttpSetCookies(handle, L"a=1; b=2");
    HttpSetCookies(handle, nullptr);
    EXPECT_EQ(unit::Cookies(handle), "");
    ASSERT_EQ(unit::Get(handle).result, 200);
    EXPECT_EQ(CookieLine(), L"");
}

}  // namespace
