// Wide text (UTF-32 wchar_t here) to UTF-8, with the results WideCharToMultiByte gives for
// CP_UTF8 and flags 0: ill-formed units are replaced by U+FFFD, never refused.
#include <cstring>

#include "utf8_codec.h"
#include "winhttp_api.h"

int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR src, int srcLength, LPSTR dst,
                        int dstSize, LPCSTR defaultChar, LPBOOL usedDefaultChar) {
    if (codePage != CP_UTF8 || flags != 0 || src == nullptr || srcLength == 0 ||
        srcLength < -1 || dstSize < 0 || (dst == nullptr && dstSize != 0) ||
        defaultChar != nullptr || usedDefaultChar != nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // With -1 the terminating zero is counted and converted too, so the output ends in a zero
    // byte; with an explicit length none is added.
    const std::size_t units =
        srcLength == -1 ? std::wcslen(src) + 1 : static_cast<std::size_t>(srcLength);

    // Measured before anything is written, so a buffer that is too small is left untouched. The
    // total must also fit the int result.
    std::size_t needed = 0;
    for (std::size_t i = 0; i < units; ++i) needed += Utf8SizeOf(ScalarOf(src[i]));
    if (needed > 0x7FFFFFFF) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    // A size query: U+00E9 alone with srcLength -1 gives 2 + 1 = 3.
    if (dstSize == 0) return static_cast<int>(needed);
    if (needed > static_cast<std::size_t>(dstSize)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    char* out = dst;
    // Needs no bounds check: it encodes the same scalars that were measured above.
    for (std::size_t i = 0; i < units; ++i) out = EncodeUtf8(ScalarOf(src[i]), out);
    return static_cast<int>(needed);
}
