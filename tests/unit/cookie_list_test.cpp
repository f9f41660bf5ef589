// The cookie list on its own: trim, import from cookie text, rendering, the merge of Set-Cookie
// values, the quote rule shared by both parsers, where the two parsers differ, and the round
// trip. The same rows through the exported functions are in cookie_exports_test.cpp.
#include <gtest/gtest.h>

#include "cookie_rows.h"
#include "cookies/cookie_list.h"

namespace {

using cookie_rows::Pairs;
using cookie_rows::Printable;

Pairs PairsOf(const CookieList& list) {
    Pairs pairs;
    for (const CookiePair& pair : list.Pairs()) pairs.emplace_back(pair.name, pair.value);
    return pairs;
}

CookieList ListOf(const Pairs& pairs) {
    std::vector<CookiePair> list;
    for (const auto& [name, value] : pairs) list.push_back(CookiePair{name, value});
    return CookieList(std::move(list));
}

TEST(Trim, StripsExactlyTabLineFeedCarriageReturnAndSpaceAtBothEnds) {
    const struct {
        std::wstring text;
        std::wstring trimmed;
    } rows[] = {
        {L" \t a b \r\n", L"a b"},
        {L"", L""},
        {L" \t\r\n \n", L""},
        {L"x", L"x"},
        {L"\va\v", L"\va\v"},
        {L"\fa\f", L"\fa\f"},
        {L"\u00A0a\u00A0", L"\u00A0a\u00A0"},
        {L" \v ", L"\v"},
        {L"\r\na\tb\r\n", L"a\tb"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(trim(row.text), row.trimmed) << "trim of " << Printable(row.text);
    }
}

TEST(ImportCookies, ReplacesTheListWithThePiecesOfTheText) {
    for (const cookie_rows::ImportRow& row : cookie_rows::kImportRows) {
        SCOPED_TRACE("text " + Printable(row.text));
        CookieList list = ListOf({{L"old", L"gone"}});
        list.ImportCookies(row.text.c_str());
        EXPECT_EQ(PairsOf(list), row.list)
            << "got " << Printable(PairsOf(list)) << ", wanted " << Printable(row.list);
        const std::string rendered = cookie_rows::Rendered(row.list);
        EXPECT_EQ(list.GetCookieString(), std::wstring(rendered.begin(), rendered.end()));
    }
}

TEST(ApplySetCookie, MergesOneValueIntoTheList) {
    for (const cookie_rows::ApplyRow& row : cookie_rows::kApplyRows) {
        SCOPED_TRACE("before " + Printable(row.before) + ", Set-Cookie " + Printable(row.text));
        CookieList list;
        list.ImportCookies(row.before.c_str());
        list.ApplySetCookie(row.text.c_str());
        EXPECT_EQ(PairsOf(list), row.after)
            << "got " << Printable(PairsOf(list)) << ", wanted " << Printable(row.after);
    }
}

// The same text through both parsers, starting from an empty list: ImportCookies cuts at ";"
// before it looks for "=", keeps an empty name and never looks at lines; ApplySetCookie looks
// for the first "=" of the line, skips an empty name and cuts at CR LF.
TEST(CookieParsers, DifferWhereTheirRulesDiffer) {
    const struct {
        std::wstring text;
        Pairs imported;
        Pairs applied;
    } rows[] = {
        {L"Secure; a=1", {{L"a", L"1"}}, {{L"Secure; a", L"1"}}},
        {L"a=1; b=2", {{L"a", L"1"}, {L"b", L"2"}}, {{L"a", L"1"}}},
        {L"=3", {{L"", L"3"}}, {}},
        {L"a=1\r\nb=2", {{L"a", L"1\r\nb=2"}}, {{L"a", L"1"}, {L"b", L"2"}}},
        {L"a=1; A=2", {{L"a", L"1"}, {L"A", L"2"}}, {{L"a", L"1"}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE("text " + Printable(row.text));
        CookieList imported;
        imported.ImportCookies(row.text.c_str());
        EXPECT_EQ(PairsOf(imported), row.imported) << Printable(PairsOf(imported));
        CookieList applied;
        applied.ApplySetCookie(row.text.c_str());
        EXPECT_EQ(PairsOf(applied), row.applied) << Printable(PairsOf(applied));
    }
}

TEST(CookieParsers, ImportAppendsWhereApplyUpdatesTheFirstMatch) {
    CookieList list;
    list.ImportCookies(L"n=1; N=2; n=3");
    EXPECT_EQ(PairsOf(list), (Pairs{{L"n", L"1"}, {L"N", L"2"}, {L"n", L"3"}}));
    list.ApplySetCookie(L"N=9");
    EXPECT_EQ(PairsOf(list), (Pairs{{L"n", L"9"}, {L"N", L"2"}, {L"n", L"3"}}));
}

// Importing a rendering gives the list back unless a name holds ";" or a value begins or ends
// with whitespace or is enclosed in double quotes; then exactly those rules apply.
TEST(CookieParsers, ImportingARenderingGivesTheListBackWhereTheRulesAllow) {
    const struct {
        Pairs list;
        Pairs imported;
    } rows[] = {
        {{{L"a", L"1"}, {L"b", L"x y"}, {L"", L"3"}, {L"k", L""}, {L"A", L"v=w"}},
         {{L"a", L"1"}, {L"b", L"x y"}, {L"", L"3"}, {L"k", L""}, {L"A", L"v=w"}}},
        {{{L"q", L"\"x"}, {L"r", L"x\""}, {L"\u00e9", L"\u20ac"}},
         {{L"q", L"\"x"}, {L"r", L"x\""}, {L"\u00e9", L"\u20ac"}}},
        {{{L"Secure; a", L"1"}}, {{L"a", L"1"}}},
        {{{L"a", L" x\t"}}, {{L"a", L"x"}}},
        {{{L"a", L"\"q\""}}, {{L"a", L"q"}}},
        {{{L"a", L"\" q \""}}, {{L"a", L" q "}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE("list " + Printable(row.list));
        const CookieList source = ListOf(row.list);
        CookieList copy;
        copy.ImportCookies(source.GetCookieString().c_str());
        EXPECT_EQ(PairsOf(copy), row.imported) << Printable(PairsOf(copy));
    }
}

}  // namespace
