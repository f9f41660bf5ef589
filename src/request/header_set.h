// The fixed request headers of a desktop browser's same-origin page request.
#pragma once

#include "platform/platform.h"

// Adds the ten fixed header lines to a request, in order, one platform call each. Origin and
// Referer name the request's origin: scheme, host and the port when it is not the scheme's
// own, as a browser writes them. host holds at most HOST_NAME_CAPACITY - 1 characters. A line
// the platform refuses is skipped.
void AddFixedHeaders(HINTERNET request, bool secure, const wchar_t* host, INTERNET_PORT port);

// Adds one NUL-terminated header text as it stands.
void AddHeaderLine(HINTERNET request, const wchar_t* line);
