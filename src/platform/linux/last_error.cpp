// The thread's last error code, as WinHTTP keeps it: one value per thread, set by failing
// operations and left alone by succeeding ones.
#include "winhttp_api.h"

namespace {
thread_local DWORD t_lastError = 0;
}

DWORD GetLastError() { return t_lastError; }

void SetLastError(DWORD code) { t_lastError = code; }
