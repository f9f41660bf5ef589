// The cookie list: trim, import from cookie text, rendering, the merge of Set-Cookie values,
// the quote rule shared by both parsers, where the two parsers differ, and the round trip.
// Each row runs on a Session directly (to see the pairs) and through the exported functions
// (to see the text a host gets back).
#include <utility>

#include "session/session.h"
#include "unit_support.h"

namespace {

using Pairs = std::vector<std::pair<std::wstring, std::wstring>>;

Pairs PairsOf(const Session& session) {
    Pairs pairs;
    for (const CookiePair& pair : session.cookies) pairs.emplace_back(pair.name, pair.value);
    return pairs;
}

// The cookie text of a list, as UTF-8 (the rows use ASCII only).
std::string Rendered(const Pairs& pairs) {
    std::string text;
    for (const auto& [name, value] : pairs) {
        if (!text.empty()) text += "; ";
        for (wchar_t c : name + L"=" + value) text += static_cast<char>(c);
    }
    return text;
}

std::string Printable(const std::wstring& text) {
    std::string out;
    for (wchar_t c : text) {
        if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else {
            out += "\\x" + std::to_string(static_cast<unsigned>(c));
        }
    }
    return "<" + out + ">";
}

std::string Printable(const Pairs& pairs) {
    std::string out;
    for (const auto& [name, value] : pairs) {
        out += '(';
        out += Printable(name);
        out += ", ";
        out += Printable(value);
        out += ')';
    }
    return out.empty() ? "empty" : out;
}

using unit::LibraryTest;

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

struct ImportRow {
    std::wstring text;
    Pairs list;
};

// Rows of cookie text given to ImportCookies / HttpSetCookies, the list it leaves, and (by
// Rendered) the text that GetCookieString / HttpGetCookies then give.
const ImportRow kImportRows[] = {
    {L"a=1; b=2", {{L"a", L"1"}, {L"b", L"2"}}},
    {L" a = 1 ;; b=x y ; c ; =3; a=4", {{L"a", L"1"}, {L"b", L"x y"}, {L"", L"3"}, {L"a", L"4"}}},
    {L"", {}},
    {L";;", {}},
    {L"c; d", {}},
    {L"t=ab==;", {{L"t", L"ab=="}}},
    {L"a=1, b=2", {{L"a", L"1, b=2"}}},
    {L"x=", {{L"x", L""}}},
    {L"=", {{L"", L""}}},
    {L"A=1; a=2", {{L"A", L"1"}, {L"a", L"2"}}},
    {L"\ta\t=\t1\r\n;\nb=2\r", {{L"a", L"1"}, {L"b", L"2"}}},
    {L"v=\v1\f", {{L"v", L"\v1\f"}}},
    // The quote rule, on the trimmed value.
    {L"q=\"\"", {{L"q", L""}}},
    {L"q=\"", {{L"q", L"\""}}},
    {L"q=\"\"\"", {{L"q", L"\""}}},
    {L"q=\"x", {{L"q", L"\"x"}}},
    {L"q=x\"", {{L"q", L"x\""}}},
    {L"q= \" x \" ", {{L"q", L" x "}}},
    {L"q=\"\"x\"\"", {{L"q", L"\"x\""}}},
    // A ";" inside quotes cuts like any other.
    {L"q=\"a;b\"", {{L"q", L"\"a"}}},
    {L"q=\"a;b=c\"", {{L"q", L"\"a"}, {L"b", L"c\""}}},
};

class ImportCookiesTest : public LibraryTest {};

TEST_F(ImportCookiesTest, ReplacesTheListWithThePiecesOfTheText) {
    const int handle = Open();
    for (const ImportRow& row : kImportRows) {
        SCOPED_TRACE("text " + Printable(row.text));
        Session session;
        session.cookies.push_back(CookiePair{L"old", L"gone"});
        session.ImportCookies(row.text.c_str());
        EXPECT_EQ(PairsOf(session), row.list)
            << "got " << Printable(PairsOf(session)) << ", wanted " << Printable(row.list);
        const std::string rendered = Rendered(row.list);
        EXPECT_EQ(session.GetCookieString(), std::wstring(rendered.begin(), rendered.end()));

        HttpSetCookies(handle, L"old=gone");
        HttpSetCookies(handle, row.text.c_str());
        EXPECT_EQ(unit::Cookies(handle), Rendered(row.list));
    }
}

struct ApplyRow {
    std::wstring before;  // cookie text imported first
    std::wstring text;    // one Set-Cookie value
    Pairs after;
};

const ApplyRow kApplyRows[] = {
    {L"", L"SID=abc; Path=/; HttpOnly", {{L"SID", L"abc"}}},
    {L"SID=abc", L"sid=xyz; Max-Age=0", {{L"SID", L"xyz"}}},
    {L"a=1; A=2", L"A=3", {{L"a", L"3"}, {L"A", L"2"}}},
    {L"x=1; y=2", L"x=; Path=/", {{L"x", L""}, {L"y", L"2"}}},
    {L"x=1", L"y=2", {{L"x", L"1"}, {L"y", L"2"}}},
    {L"", L"a=1\r\nb=2", {{L"a", L"1"}, {L"b", L"2"}}},
    {L"", L"a=1\r\nA=2", {{L"a", L"2"}}},
    {L"", L"a=1\nb=2", {{L"a", L"1\nb=2"}}},
    {L"", L"a=1\rb=2", {{L"a", L"1\rb=2"}}},
    {L"", L"\r\n\r\na=1\r\n\r\n", {{L"a", L"1"}}},
    {L"", L"a=1\r", {{L"a", L"1"}}},
    {L"", L" a = 1 ; b=2", {{L"a", L"1"}}},
    {L"", L"Secure; a=1", {{L"Secure; a", L"1"}}},
    {L"x=1", L"=abc; Path=/", {{L"x", L"1"}}},
    {L"x=1", L"novalue", {{L"x", L"1"}}},
    {L"x=1", L"", {{L"x", L"1"}}},
    {L"", L"a=b=c; x=y", {{L"a", L"b=c"}}},
    {L"a=1", L"a=2; Expires=Thu, 01 Jan 1970 00:00:00 GMT", {{L"a", L"2"}}},
    // The quote rule, on the trimmed value before the first ";".
    {L"", L"q=\"\"; Path=/", {{L"q", L""}}},
    {L"", L"q=\"", {{L"q", L"\""}}},
    {L"", L"q=\"\"\"", {{L"q", L"\""}}},
    {L"", L"q=\"x; Path=/", {{L"q", L"\"x"}}},
    {L"", L"q=x\"", {{L"q", L"x\""}}},
    {L"", L"q= \" x \" ; Secure", {{L"q", L" x "}}},
};

class ApplySetCookieTest : public LibraryTest {};

TEST_F(ApplySetCookieTest, MergesOneValueIntoTheList) {
    const int handle = Open();
    for (const ApplyRow& row : kApplyRows) {
        SCOPED_TRACE("before " + Printable(row.before) + ", Set-Cookie " + Printable(row.text));
        Session session;
        session.ImportCookies(row.before.c_str());
        session.ApplySetCookie(row.text.c_str());
        EXPECT_EQ(PairsOf(session), row.after)
            << "got " << Printable(PairsOf(session)) << ", wanted " << Printable(row.after);

        // The same value arriving in a response.
        HttpSetCookies(handle, row.before.c_str());
        fake::Response response;
        response.setCookies = {row.text};
        fake::SetResponse(response);
        EXPECT_EQ(unit::Get(handle).result, 200);
        EXPECT_EQ(unit::Cookies(handle), Rendered(row.after));
    }
}

TEST_F(ApplySetCookieTest, ValuesOfOneResponseMergeInHeaderOrder) {
    const int handle = Open();
    HttpSetCookies(handle, L"keep=1; ID=old");
    fake::Response response;
    response.setCookies = {L"id=first; Path=/", L"new=1", L"Id=last", L"NEW=2; Secure"};
    fake::SetResponse(response);
    ASSERT_EQ(unit::Get(handle).result, 200);
    EXPECT_EQ(unit::Cookies(handle), "keep=1; ID=last; new=2");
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
        Session imported;
        imported.ImportCookies(row.text.c_str());
        EXPECT_EQ(PairsOf(imported), row.imported) << Printable(PairsOf(imported));
        Session applied;
        applied.ApplySetCookie(row.text.c_str());
        EXPECT_EQ(PairsOf(applied), row.applied) << Printable(PairsOf(applied));
    }
}

TEST(CookieParsers, ImportAppendsWhereApplyUpdatesTheFirstMatch) {
    Session session;
    session.ImportCookies(L"n=1; N=2; n=3");
    EXPECT_EQ(PairsOf(session), (Pairs{{L"n", L"1"}, {L"N", L"2"}, {L"n", L"3"}}));
    session.ApplySetCookie(L"N=9");
    EXPECT_EQ(PairsOf(session), (Pairs{{L"n", L"9"}, {L"N", L"2"}, {L"n", L"3"}}));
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
        Session source;
        for (const auto& [name, value] : row.list)
            source.cookies.push_back(CookiePair{name, value});
        Session copy;
        copy.ImportCookies(source.GetCookieString().c_str());
        EXPECT_EQ(PairsOf(copy), row.imported) << Printable(PairsOf(copy));
    }
}

}  // namespace
