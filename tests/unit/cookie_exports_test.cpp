// The cookie rows through the exported functions: the text a host gets back after
// HttpSetCookies, and after a Set-Cookie value arrives in a response.
#include "cookie_rows.h"
#include "unit_support.h"

namespace {

using cookie_rows::Printable;
using cookie_rows::Rendered;
using unit::LibraryTest;

// Runs the shared cookie rows through a session handle: the list is written with HttpSetCookies,
// two of the tests then merge a faked response into it, and the text read back is compared with
// the expected list. One handle serves a whole test, so every row relies on HttpSetCookies
// replacing what the row before it left.
class CookieExportsTest : public LibraryTest {};

TEST_F(CookieExportsTest, SetCookiesReplacesTheListWithThePiecesOfTheText) {
    const int handle = Open();
    for (const cookie_rows::ImportRow& row : cookie_rows::kImportRows) {
        SCOPED_TRACE("text " + Printable(row.text));
        // Seeds a pair that no row expects, so an import that appended, or ignored an empty text,
        // would show old=gone.
        HttpSetCookies(handle, L"old=gone");
        HttpSetCookies(handle, row.text.c_str());
        EXPECT_EQ(unit::Cookies(handle), Rendered(row.list));
    }
}

TEST_F(CookieExportsTest, ASetCookieValueInAResponseMergesIntoTheList) {
    const int handle = Open();
    for (const cookie_rows::ApplyRow& row : cookie_rows::kApplyRows) {
        SCOPED_TRACE("before " + Printable(row.before) + ", Set-Cookie " + Printable(row.text));
        HttpSetCookies(handle, row.before.c_str());
        fake::Response response;
        response.setCookies = {row.text};
        fake::SetResponse(response);
        EXPECT_EQ(unit::Get(handle).result, 200);
        EXPECT_EQ(unit::Cookies(handle), Rendered(row.after));
    }
}

TEST_F(CookieExportsTest, ValuesOfOneResponseMergeInHeaderOrder) {
    const int handle = Open();
    HttpSetCookies(handle, L"keep=1; ID=old");
    fake::Response response;
    // ID keeps its place and spelling while its value goes from old to first to last; new is
    // appended, then set to 2.
    response.setCookies = {L"id=first; Path=/", L"new=1", L"Id=last", L"NEW=2; Secure"};
    fake::SetResponse(response);
    ASSERT_EQ(unit::Get(handle).result, 200);
    EXPECT_EQ(unit::Cookies(handle), "keep=1; ID=last; new=2");
}

}  // namespace
