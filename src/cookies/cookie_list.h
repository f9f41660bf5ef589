// An ordered list of cookie name/value pairs: import from cookie text, rendering back to cookie
// text and to the request's Cookie line, and the merge of Set-Cookie values. Knows nothing of
// sessions or requests; a session holds one.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "cookies/cookie_index.h"
#include "cookies/cookie_pair.h"

class CookieList {
  public:
    CookieList() = default;
    // A list holding exactly these pairs, in this order.
    explicit CookieList(std::vector<CookiePair> pairs) : pairs_(std::move(pairs)) {}

    // Replaces the list with the pairs of a cookie text ("a=1; b=2"). Null empties it. When
    // memory runs out, throws std::bad_alloc and leaves the list as it was.
    void ImportCookies(const wchar_t* text);
    // The list as cookie text, every pair in order.
    std::wstring GetCookieString() const;
    // The Cookie request header, "Cookie: " + the pairs + CR LF, or empty when no pair goes
    // out. Pairs holding a control character other than tab (below 0x20, or 0x7F) are left
    // out, so that no stored text can add a line to a request or make the transport refuse the
    // line and with it every other cookie.
    std::wstring GetRequestCookieLine() const;
    // The same line, rendered once and kept until the list changes: a request of a session
    // whose list did not change since the last one renders nothing, which matters for a
    // session holding many cookies (docs/performance.md). Valid until the list is next changed.
    const std::wstring& RequestCookieLine();
    // Merges one Set-Cookie value (or several separated by CR LF) into the list. A CR that no
    // LF follows is read as a space: no pair stored holds one. When memory runs out, throws
    // std::bad_alloc and leaves the list as it was.
    void ApplySetCookie(const wchar_t* text);
    // Merges the Set-Cookie values of one response, in order, as one change: all of them, or,
    // when memory runs out, none (std::bad_alloc, the list as it was).
    void ApplySetCookies(const std::vector<std::wstring>& values);
    // Empties the list and frees its storage, without allocating.
    void Clear() noexcept;

    const std::vector<CookiePair>& Pairs() const { return pairs_; }

  private:
    // Drops what is kept beside the pairs: the name index and the rendered line.
    void Forget() noexcept;
    // Runs eachText(merge), where merge(text) merges one value; takes every merge back when
    // one throws.
    template <typename EachText>
    void MergeWhole(const EachText& eachText);

    std::vector<CookiePair> pairs_;
    CookieNameIndex index_;
    std::wstring line_;
    bool lineRendered_ = false;
};
