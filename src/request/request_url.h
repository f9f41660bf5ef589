// The request's URL as the library reads it. The authority is settled here, by the library's
// own rules, before the platform's split sees the URL: both builds then reach the same host
// whatever their split does with odd URLs.
#pragma once

#include <cstddef>

#include "platform/platform.h"
#include "request/request.h"

struct RequestUrl {
    // The host name as it goes out, in Origin and Referer too: ASCII (a name that is not is
    // converted to its IDNA form) in lower case, an IPv6 literal as written with its brackets.
    wchar_t host[HOST_NAME_CAPACITY];
    // The same host as the platform's split gave it, for the connection.
    wchar_t connectHost[HOST_NAME_CAPACITY];
    // Path and query, never empty, without the fragment.
    wchar_t target[URL_PATH_CAPACITY];
    bool secure;
    INTERNET_PORT port;  // never 0
};

// Reads url into out. False for a URL no request can go to: no "scheme://", a user part, a
// backslash, space or control character in the authority, an empty host, a port that is not
// 1 to 65535, a host the platform cannot convert to ASCII, or a split that disagrees.
bool ReadRequestUrl(const wchar_t* url, RequestUrl& out);

// Room for ':' and the five digits of the largest port, and the terminating zero.
inline constexpr std::size_t PORT_TEXT_CAPACITY = 7;

// Writes ':' and the port's digits into text, zero-terminated; returns the count written.
std::size_t WritePortText(wchar_t (&text)[PORT_TEXT_CAPACITY], INTERNET_PORT port);
