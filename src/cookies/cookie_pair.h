// One stored cookie and the whitespace trim that the cookie parsers share.
#pragma once

#include <string>

struct CookiePair {
    std::wstring name;
    std::wstring value;
};

// The text without leading and trailing tab, line feed, carriage return and space. Every
// other unit (vertical tab, form feed, no-break space, ...) counts as content.
std::wstring trim(const std::wstring& text);
