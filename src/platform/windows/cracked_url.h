// The request's URL as WinHTTP splits it. The core has read the URL already; the split is
// handed a URL rebuilt from that reading and must agree with it, so that both readings reach
// the same host.
#pragma once

#include "platform/seam.h"
#include "platform/windows/winhttp_surface.h"

// Buffer sizes of the split's parts in wide characters, terminating zero included: a longer
// host or path fails the split.
inline constexpr DWORD SPLIT_HOST_CAPACITY = 256;
inline constexpr DWORD SPLIT_PATH_CAPACITY = 2048;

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
