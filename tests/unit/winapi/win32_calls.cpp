// The Win32 pieces the seam's Windows side calls besides WinHTTP, as the platform gives them:
// the thread's last error (one value per thread, set by failing calls, left alone by succeeding
// ones) and WideCharToMultiByte for CP_UTF8 with flags 0 (wide text is UTF-32 here; an
// ill-formed unit becomes U+FFFD, never refused).
#include <cstring>

#include "utf8_codec.h"
#include "winhttp_api.h"

namespace {
thread_local DWORD t_lastError = 0;
}

DWORD GetLastError() { return t_lastError; }

void SetLastError(DWORD code) { t_lastError = code; }

int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR src, int srcLength, LPSTR dst,
                        int dstSize, LPCSTR defaultChar, LPBOOL usedDefaultChar) {
    if (codePage != CP_UTF8 || flags != 0 || src == nullptr || srcLength == 0 ||
        srcLength < -1 || dstSize < 0 || (dst == nullptr && dstSize != 0) ||
        defaultChar != nullptr || usedDefaultChar != nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const std::size_t units =
        srcLength == -1 ? std::wcslen(src) + 1 : static_cast<std::size_t>(srcLength);

    const std::size_t needed = Utf8SizeOf(src, units);
    if (needed > 0x7FFFFFFF) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    if (dstSize == 0) return static_cast<int>(needed);
    if (needed > static_cast<std::size_t>(dstSize)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    char* out = dst;
    for (std::size_t i = 0; i < units; ++i) out = EncodeUtf8(ScalarOf(src[i]), out);
    return static_cast<int>(needed);
}
