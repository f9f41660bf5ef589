// Reading header fields of a received response: text values whole at any length.
#pragma once

#include <vector>

#include "platform/platform.h"

// Queries a text header field (by its information level and, when index is not null, its
// occurrence) into fixed, which holds capacity units. A value too long for it is asked for
// again with the size the platform reports, into spare, which grows to fit. Returns the
// zero-terminated value, or null when it cannot be read; error then holds the platform's
// code (ERROR_WINHTTP_HEADER_NOT_FOUND when there is no such field or occurrence).
const wchar_t* QueryWholeText(HINTERNET request, DWORD infoLevel, LPDWORD index, wchar_t* fixed,
                              DWORD capacity, std::vector<wchar_t>& spare, DWORD& error);
