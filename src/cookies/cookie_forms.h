// The cookie list's rendering and merge, each in the fast form the list uses beside the plain
// form it replaces. The two forms of each give the same result for every input; the tests pin
// them together. Why each fast form is shaped as it is stands beside it; what it saves is in
// docs/performance.md.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cookies/cookie_index.h"
#include "cookies/cookie_pair.h"

// The pairs as cookie text, between prefix and suffix. With headerSafe, pairs holding a
// control character other than tab are left out, and when none is left the result is empty,
// prefix and suffix included.
std::wstring RenderCookies(const std::vector<CookiePair>& pairs, bool headerSafe,
                           std::wstring_view prefix, std::wstring_view suffix);
std::wstring RenderCookiesPlain(const std::vector<CookiePair>& pairs, bool headerSafe,
                                std::wstring_view prefix, std::wstring_view suffix);

// Merges one Set-Cookie value, or several separated by CR LF, into pairs: the first pair whose
// name matches without regard to case takes the value, or a new pair is appended. A CR that
// no LF follows is read as a space first (RFC 9112 section 2.2), so no name or value stored
// holds one. Null merges nothing. The fast form finds names through index, which it builds
// when not ready and keeps up to date, and sets changed before it changes a value or appends
// a pair (a value set to what it was is no change).
void MergeSetCookie(std::vector<CookiePair>& pairs, CookieNameIndex& index, const wchar_t* text,
                    bool& changed);
// The same, recording in undo what it changes, so that TakeBackMerge can restore the pairs
// without allocating when memory runs out part way through one merge or several. Changes are
// made only with the memory for them and their record in hand: a merge that throws has
// recorded every change it made.
struct MergeUndo {
    std::size_t size = 0;  // the number of pairs before the first merge
    std::vector<std::pair<std::size_t, std::wstring>> replaced;  // where, and the old value
};
void MergeSetCookie(std::vector<CookiePair>& pairs, CookieNameIndex& index, const wchar_t* text,
                    bool& changed, MergeUndo& undo);
// Puts back every replaced value, latest first, and drops the pairs appended since; resets the
// index when it held any of them.
void TakeBackMerge(std::vector<CookiePair>& pairs, CookieNameIndex& index,
                   MergeUndo& undo) noexcept;
void MergeSetCookiePlain(std::vector<CookiePair>& pairs, const wchar_t* text);
