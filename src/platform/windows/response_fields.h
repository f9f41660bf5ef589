// Reading header fields of a received response: text values whole at any length, and the
// length a body must have.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/windows/winhttp_surface.h"

// Queries a text header field (by its information level and, when index is not null, its
// occurrence) into fixed, which holds capacity units. A value too long for it is asked for
// again, at the same occurrence, with the size the platform reports, into spare, which grows
// to fit. Returns the
// zero-terminated value, or null when it cannot be read; error then holds the platform's
// code (ERROR_WINHTTP_HEADER_NOT_FOUND when there is no such field or occurrence).
const wchar_t* QueryWholeText(HINTERNET request, DWORD infoLevel, LPDWORD index, wchar_t* fixed,
                              DWORD capacity, std::vector<wchar_t>& spare, DWORD& error);

// True when a body that the platform ended after received bytes, without an error, is shorter
// than the Content-Length its head announced. No check is possible where a transfer coding
// frames the body (it overrides the length), where a content coding changed the length on the
// way (the announced length is the coded one), nor where the response has no body (HEAD, 204,
// 304), nor where the length is absent or no number.
bool BodyEndedEarly(HINTERNET request, const wchar_t* verb, DWORD status, std::uint64_t received);
