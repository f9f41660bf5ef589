// The WinHTTP calls, types and numbers the Windows side is written against: the system's own
// on Windows. Compiled elsewhere (the unit tests, over their recording fake), whoever builds it
// supplies its own declarations of the same surface as "winhttp_api.h" on the include path
// (tests/unit/winapi).
#pragma once

#ifdef _WIN32
#include <windows.h>
#include <winhttp.h>
#else
#include "winhttp_api.h"
#endif
