// The cookie list's fast rendering and merge against the plain forms they replace: the same
// result for every list and every text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cookie_rows.h"
#include "cookies/cookie_forms.h"

namespace {

using cookie_rows::Printable;

cookie_rows::Pairs RowsOf(const std::vector<CookiePair>& pairs) {
    cookie_rows::Pairs rows;
    for (const CookiePair& pair : pairs) rows.emplace_back(pair.name, pair.value);
    return rows;
}

std::string Printable(const std::vector<CookiePair>& pairs) {
    return cookie_rows::Printable(RowsOf(pairs));
}

// Every rendering a list has: the cookie text, the request's text and the request's line.
void ExpectSameRenderings(const std::vector<CookiePair>& pairs) {
    SCOPED_TRACE("list " + Printable(pairs));
    EXPECT_EQ(RenderCookies(pairs, false, {}, {}), RenderCookiesPlain(pairs, false, {}, {}));
    EXPECT_EQ(RenderCookies(pairs, true, {}, {}), RenderCookiesPlain(pairs, true, {}, {}));
    EXPECT_EQ(RenderCookies(pairs, true, L"Cookie: ", L"\r\n"),
              RenderCookiesPlain(pairs, true, L"Cookie: ", L"\r\n"));
}

// The fast copy checks many units at once and the rest one by one: a control unit at every
// place of texts long enough for both parts, in a name and in a value, beside a safe pair.
TEST(CookieForms, RenderingsMatchThePlainFormWhereverAControlUnitStands) {
    const wchar_t controls[] = {0x00, 0x01, 0x0A, 0x0D, 0x1F, 0x7F};
    const wchar_t safe[] = {0x09, 0x20, 0x7E, 0x80, 0xA0, static_cast<wchar_t>(0xFFFF)};
    for (std::size_t length = 1; length <= 40; ++length) {
        for (std::size_t at = 0; at < length; ++at) {
            for (wchar_t unit : controls) {
                std::wstring text(length, L'v');
                text[at] = unit;
                ExpectSameRenderings({{L"a", L"1"}, {L"n", text}, {L"b", L"2"}});
                ExpectSameRenderings({{text, L"x"}, {L"b", L"2"}});
                ExpectSameRenderings({{L"n", text}});
            }
            for (wchar_t unit : safe) {
                std::wstring text(length, L'v');
                text[at] = unit;
                ExpectSameRenderings({{L"a", L"1"}, {L"n", text}});
            }
        }
    }
}

TEST(CookieForms, RenderingsMatchThePlainFormForListsOfEveryShape) {
    const std::vector<CookiePair> lists[] = {
        {},
        {{L"", L""}},
        {{L"", L"3"}, {L"k", L""}},
        {{L"a", L"x\ny"}},
        {{L"a", L"x\ny"}, {L"b", L"\r"}},
        {{L"a", L"x\ny"}, {L"b", L"2"}, {L"c", L"\x7f"}, {L"d", L"4"}},
        {{L"Secure; a", L"1"}, {L"\u00e9", L"\u20ac"}, {L"t", L"a\tb"}},
        {{std::wstring(1000, L'n'), std::wstring(5000, L'v')}, {L"s", L"1"}},
    };
    for (const std::vector<CookiePair>& pairs : lists) ExpectSameRenderings(pairs);
}

// Both merges from the same list: each row's list, then each Set-Cookie text of the rows in
// turn on one growing list, where names of equal length differ in case and names of other
// lengths share a beginning.
TEST(CookieForms, MergesMatchThePlainForm) {
    std::vector<std::wstring> texts;
    for (const cookie_rows::ApplyRow& row : cookie_rows::kApplyRows) texts.push_back(row.text);
    texts.insert(texts.end(), {L"ab=1", L"abc=2", L"a=3", L"AB=4", L"aBc=5\r\nABC=6", L"\u00e9=7",
                               L"\u00c9=8", L"Secure; ab=9", L"ab=\"\"", L"ab", L"=x"});

    std::vector<CookiePair> fast = {{L"A", L"0"}, {L"a", L"1"}, {L"", L"e"}, {L"abcd", L"x"}};
    std::vector<CookiePair> plain = fast;
    CookieNameIndex index;
    for (const std::wstring& text : texts) {
        SCOPED_TRACE("Set-Cookie " + Printable(text));
        const cookie_rows::Pairs before = RowsOf(plain);
        bool changed = false;
        MergeSetCookie(fast, index, text.c_str(), changed);
        MergeSetCookiePlain(plain, text.c_str());
        EXPECT_EQ(RowsOf(fast), RowsOf(plain))
            << Printable(fast) << " against " << Printable(plain);
        EXPECT_EQ(changed, RowsOf(plain) != before);
    }
    bool changed = false;
    MergeSetCookie(fast, index, nullptr, changed);
    MergeSetCookiePlain(plain, nullptr);
    EXPECT_EQ(RowsOf(fast), RowsOf(plain));
    EXPECT_FALSE(changed);
}

}  // namespace
