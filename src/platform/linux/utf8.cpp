// Wide text (UTF-32 wchar_t here) to UTF-8, with the results WideCharToMultiByte gives for
// CP_UTF8 and flags 0: ill-formed units are replaced by U+FFFD, never refused.
#include <cstring>

#include "winhttp_api.h"

namespace {

constexpr char32_t REPLACEMENT = 0xFFFD;

char32_t ScalarOf(wchar_t unit) {
    auto cp = static_cast<std::uint32_t>(unit);
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return REPLACEMENT;
    return cp;
}

int EncodedSize(char32_t cp) { return cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4; }

char* Encode(char32_t cp, char* out) {
    if (cp < 0x80) {
        *out++ = static_cast<char>(cp);
    } else if (cp < 0x800) {
        *out++ = static_cast<char>(0xC0 | (cp >> 6));
        *out++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        *out++ = static_cast<char>(0xE0 | (cp >> 12));
        *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        *out++ = static_cast<char>(0xF0 | (cp >> 18));
        *out++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (cp & 0x3F));
    }
    return out;
}

}  // namespace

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

    std::size_t needed = 0;
    for (std::size_t i = 0; i < units; ++i) needed += EncodedSize(ScalarOf(src[i]));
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
    for (std::size_t i = 0; i < units; ++i) out = Encode(ScalarOf(src[i]), out);
    return static_cast<int>(needed);
}
