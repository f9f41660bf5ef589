// The fixed request headers of a desktop browser's same-origin page request.
#pragma once

#include "platform/platform.h"

// Adds the ten fixed header lines to a request, in order, one platform call each. Origin and
// Referer carry the scheme and host alone (no port, no user name). host holds at most
// HOST_NAME_CAPACITY - 1 characters. A line the platform refuses is skipped.
void AddFixedHeaders(HINTERNET request, bool secure, const wchar_t* host);

// Adds one NUL-terminated header text as it stands.
void AddHeaderLine(HINTERNET request, const wchar_t* line);
