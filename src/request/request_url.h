// The request's URL as the library reads it. The authority is settled here, by the library's
// own rules, before the platform sees the request: both builds then reach the same host
// whatever their own readers do with odd URLs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "request/url_limits.h"
#include "text/port_text.h"

// The schemes' own ports.
inline constexpr std::uint16_t HTTP_DEFAULT_PORT = 80;
inline constexpr std::uint16_t HTTPS_DEFAULT_PORT = 443;

struct RequestUrl {
    // The scheme as written; secure when it is "https" in any letter case. Any other scheme
    // is the platform's to serve or refuse.
    std::wstring_view scheme;
    bool secure = false;
    // The host name as it goes out, in Origin and Referer too: ASCII (a name that is not is
    // converted to its IDNA form) in lower case, an IPv6 literal as written with its brackets.
    wchar_t host[HOST_NAME_CAPACITY] = {};
    std::size_t hostLength = 0;
    std::uint16_t port = 0;    // never 0 once read: the written port or the scheme's own
    bool portWritten = false;  // the URL wrote a port
    // Path and query, never empty, starting with '/', without the fragment: a view of the URL,
    // or of ownTarget when a '/' had to be put in front.
    std::wstring_view target;
    std::wstring ownTarget;
};

// Reads url into out. False for a URL no request can go to: no "scheme://", a user part, a
// backslash, space or control character in the authority, an empty host, a port that is not
// 1 to 65535, or a host the platform cannot convert to ASCII or longer than MAX_HOST_UNITS.
// The URL must outlive out.
bool ReadRequestUrl(const wchar_t* url, RequestUrl& out);

// The target's limit: false when url's target is longer than MAX_TARGET_UNITS. Checked apart
// from ReadRequestUrl because a long target is refused after the session is found open, and
// only for http and https: a URL of another scheme is the platform's to refuse, with its own
// number. The caller then refuses the request with PLATFORM_ERROR_INSUFFICIENT_BUFFER as the
// thread's last error, the number the platform's URL split gives on Windows.
bool TargetFits(const RequestUrl& url);
