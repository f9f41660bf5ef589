// The platform seam. The library's own code includes this header and nothing else of the
// platform: on Windows it is the system's WinHTTP, elsewhere our own WinHTTP-shaped layer.
#pragma once

#ifdef _WIN32
#include <windows.h>
#include <winhttp.h>

// Windows runs the detach step from DllMain, before static teardown.
inline constexpr bool PLATFORM_DETACH_AT_TEARDOWN = false;

// WinHTTP decodes a body as it is read, so it needs no word of where it will be read to.
inline void HintBodyBuffer(HINTERNET, void*, DWORD) {}
#else
#include "linux/body_buffer.h"
#include "linux/winhttp_api.h"

// No loader callback on Linux: the detach step runs when the library is torn down.
inline constexpr bool PLATFORM_DETACH_AT_TEARDOWN = true;
#endif

#include "table_lock.h"
