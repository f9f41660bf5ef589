// Bounded wide-string helpers with the contracts of their Windows namesakes, as far as the
// library uses them.
#include <cstdarg>
#include <cwchar>

#include "text/header_text.h"
#include "winhttp_api.h"

namespace {
constexpr int BAD_ARGUMENT = 22;  // EINVAL
constexpr int NO_ROOM = 34;       // ERANGE
}  // namespace

int wcscpy_s(wchar_t* dst, std::size_t dstSize, const wchar_t* src) {
    if (dst == nullptr || dstSize == 0) return BAD_ARGUMENT;
    if (src == nullptr) {
        // Leaves an empty string behind on failure, so a caller that ignores the result still
        // reads terminated text.
        dst[0] = L'\0';
        return BAD_ARGUMENT;
    }
    std::size_t length = std::wcslen(src);
    // Equality fails too, because the terminator needs a unit: with dstSize 4, "abc" fits and
    // "abcd" is refused whole, not truncated.
    if (length >= dstSize) {
        dst[0] = L'\0';
        return NO_ROOM;
    }
    std::wmemcpy(dst, src, length + 1);
    return 0;
}

int wcsncpy_s(wchar_t* dst, std::size_t dstSize, const wchar_t* src, std::size_t count) {
    if (dst == nullptr || dstSize == 0) return BAD_ARGUMENT;
    if (src == nullptr) {
        dst[0] = L'\0';
        return BAD_ARGUMENT;
    }
    // The bound is tested before the unit is read, so src needs no terminator within its first
    // count units.
    std::size_t length = 0;
    while (length < count && src[length] != L'\0') ++length;
    if (length >= dstSize) {
        dst[0] = L'\0';
        return NO_ROOM;
    }
    std::wmemcpy(dst, src, length);
    dst[length] = L'\0';
    return 0;
}

int swprintf_s(wchar_t* dst, std::size_t dstSize, const wchar_t* format, ...) {
    if (dst == nullptr || dstSize == 0 || format == nullptr) return -1;
    va_list args;
    va_start(args, format);
    int written = std::vswprintf(dst, dstSize, format, args);
    va_end(args);
    // vswprintf returns a negative value when text and terminator do not fit, and may leave
    // partial output, so that is dropped.
    if (written < 0) dst[0] = L'\0';
    return written;
}

int _wcsicmp(const wchar_t* a, const wchar_t* b) {
    return CompareIgnoringAsciiCase(a, b);
}
