// Rows of cookie texts and the lists they leave, shared by the tests of the list itself and
// the tests of the same rows through the exported functions.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "texts.h"

namespace cookie_rows {

using Pairs = std::vector<std::pair<std::wstring, std::wstring>>;

// The cookie text of a list, as UTF-8 (the rows use ASCII only).
inline std::string Rendered(const Pairs& pairs) {
    std::string text;
    for (const auto& [name, value] : pairs) {
        if (!text.empty()) text += "; ";
        for (wchar_t c : name + L"=" + value) text += static_cast<char>(c);
    }
    return text;
}

// A text or a list for a failure message; a text stands between < and >.
inline std::string Printable(const std::wstring& text) {
    return "<" + vhtest::Narrow(text) + ">";
}

inline std::string Printable(const Pairs& pairs) {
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

struct ImportRow {
    std::wstring text;
    Pairs list;
};

// Cookie text given to ImportCookies / HttpSetCookies, the list it leaves, and (by Rendered)
// the text that GetCookieString / HttpGetCookies then give.
inline const ImportRow kImportRows[] = {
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

struct ApplyRow {
    std::wstring before;  // cookie text imported first
    std::wstring text;    // one Set-Cookie value
    Pairs after;
};

inline const ApplyRow kApplyRows[] = {
    {L"", L"SID=abc; Path=/; HttpOnly", {{L"SID", L"abc"}}},
    {L"SID=abc", L"sid=xyz; Max-Age=0", {{L"SID", L"xyz"}}},
    {L"a=1; A=2", L"A=3", {{L"a", L"3"}, {L"A", L"2"}}},
    {L"x=1; y=2", L"x=; Path=/", {{L"x", L""}, {L"y", L"2"}}},
    {L"x=1", L"y=2", {{L"x", L"1"}, {L"y", L"2"}}},
    {L"", L"a=1\r\nb=2", {{L"a", L"1"}, {L"b", L"2"}}},
    {L"", L"a=1\r\nA=2", {{L"a", L"2"}}},
    {L"", L"a=1\nb=2", {{L"a", L"1\nb=2"}}},
    // A CR that no LF follows is read as a space, in a name as in a value.
    {L"", L"a=1\rb=2", {{L"a", L"1 b=2"}}},
    {L"", L"a\rb=1", {{L"a b", L"1"}}},
    {L"a b=old", L"a\rb=new", {{L"a b", L"new"}}},
    {L"", L"q=\"x\r\"", {{L"q", L"x "}}},
    {L"", L"a=1\r\r\nb=2", {{L"a", L"1"}, {L"b", L"2"}}},
    {L"", L"crinj=1\rPath=/; x", {{L"crinj", L"1 Path=/"}}},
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

}  // namespace cookie_rows
