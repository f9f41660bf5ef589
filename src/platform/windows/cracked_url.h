// The request's URL as WinHTTP splits it. The core has read the URL already; the split is
// handed a URL rebuilt from that reading and must agree with it, so that both readings reach
// the same host.
#pragma once

#include "platform/seam.h"
#include "platform/windows/winhttp_surface.h"
#include "request/url_limits.h"

// Buffer sizes of the split's parts in wide characters, terminating zero included: room for the
// longest host and target the core lets through.
inline constexpr DWORD SPLIT_HOST_CAPACITY = static_cast<DWORD>(HOST_NAME_CAPACITY);
inline constexpr DWORD SPLIT_PATH_CAPACITY = static_cast<DWORD>(MAX_TARGET_UNITS + 1);

struct CrackedUrl {
    // The host as the split gave it, for the connection (an IPv6 literal perhaps without its
    // brackets).
    wchar_t host[SPLIT_HOST_CAPACITY];
    // Path and query, never empty.
    wchar_t path[SPLIT_PATH_CAPACITY];
};

// Splits the URL rebuilt from request into out. False when the split refuses it or reads
// another scheme, host or port than request names.
bool CrackRequestUrl(const RequestDescription& request, CrackedUrl& out);
