// One HTTP request on a session, from URL to status, cookies, redirect target and body.
#pragma once

#include <cstddef>
#include <cstdint>

#include "session/session.h"

// Bound, in milliseconds, of each connect, send and receive step (not of the whole request).
inline constexpr std::uint32_t REQUEST_TIMEOUT = 30000;
// Bound, in milliseconds, of the wait for the whole response head, however steadily it
// trickles in (WinHTTP's own default).
inline constexpr std::uint32_t HEAD_TIMEOUT = 90000;

// Capacity assumed for the caller's body buffer when it gives none.
inline constexpr int DEFAULT_RESPONSE_CAPACITY = 4096;

// Performs one request for an open session, synchronously. Returns the HTTP status, 0 for an
// unreadable status, or a negative result code (ERR_BAD_URL .. ERR_RECEIVE).
int DoRequest(Session* session, const wchar_t* verb, const wchar_t* url, const char* body,
              int bodyLength, char* responseBuffer, int* responseLength,
              const wchar_t* extraHeaders);
