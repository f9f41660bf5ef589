// The WinHTTP calls, types and numbers the Windows side is written against: the system's own
// on Windows. Compiled elsewhere, the Windows side runs over our own declarations of the same
// surface (src/platform/linux), implemented there on libcurl and in the unit tests by a fake.
#pragma once

#ifdef _WIN32
#include <windows.h>
#include <winhttp.h>

// WinHTTP decodes a body as it is read, so it needs no word of where it will be read to.
inline void HintBodyBuffer(HINTERNET, void*, DWORD) {}
#else
#include "../linux/body_buffer.h"
#include "../linux/winhttp_api.h"
#endif
