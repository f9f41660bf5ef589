// One HTTP request on a session, from URL to status, cookies, redirect target and body.
#pragma once

#include "platform/platform.h"
#include "session/session.h"

// Bound, in milliseconds, of each connect, send and receive step (not of the whole request).
inline constexpr DWORD REQUEST_TIMEOUT = 30000;

// Capacity assumed for the caller's body buffer when it gives none.
inline constexpr int DEFAULT_RESPONSE_CAPACITY = 4096;

// Set-Cookie values taken from one response, at header indexes 0 to 31.
inline constexpr DWORD MAX_SET_COOKIE_VALUES = 32;

// Working buffer sizes in wide characters, terminating zero included. A Location or Set-Cookie
// value too long for its buffer is read again into one of the size the platform asks for.
inline constexpr DWORD HOST_NAME_CAPACITY = 256;
inline constexpr DWORD URL_PATH_CAPACITY = 2048;
inline constexpr DWORD LOCATION_CAPACITY = 2048;
inline constexpr DWORD COOKIE_VALUE_CAPACITY = 4096;

// Performs one request for an open session, synchronously. Returns the HTTP status, 0 for an
// unreadable status, or a negative result code (ERR_BAD_URL .. ERR_RECEIVE).
int DoRequest(Session* session, const wchar_t* verb, const wchar_t* url, const char* body,
              int bodyLength, char* responseBuffer, int* responseLength,
              const wchar_t* extraHeaders);
