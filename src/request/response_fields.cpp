#include "request/response_fields.h"

namespace {

bool QueryInto(HINTERNET request, DWORD infoLevel, LPDWORD index, wchar_t* buffer, DWORD& length) {
    return WinHttpQueryHeaders(request, infoLevel, WINHTTP_HEADER_NAME_BY_INDEX, buffer, &length,
                               index) != FALSE;
}

}  // namespace

const wchar_t* QueryWholeText(HINTERNET request, DWORD infoLevel, LPDWORD index, wchar_t* fixed,
                              DWORD capacity, std::vector<wchar_t>& spare, DWORD& error) {
    // Only the first unit is cleared: a query that succeeds writes a terminated value, and the
    // last unit is terminated below as well.
    fixed[0] = L'\0';
    DWORD length = capacity * sizeof(wchar_t);
    if (QueryInto(request, infoLevel, index, fixed, length)) {
        fixed[capacity - 1] = L'\0';
        return fixed;
    }
    error = GetLastError();
    // A value that does not fit leaves the buffer and the index alone and reports the size it
    // needs in bytes, its terminator included. Asking again is worth it only with more room.
    if (error != ERROR_INSUFFICIENT_BUFFER || length <= capacity * sizeof(wchar_t)) {
        return nullptr;
    }
    const std::size_t units = (length + sizeof(wchar_t) - 1) / sizeof(wchar_t);
    spare.assign(units, L'\0');
    length = static_cast<DWORD>(units * sizeof(wchar_t));
    if (!QueryInto(request, infoLevel, index, spare.data(), length)) {
        error = GetLastError();
        return nullptr;
    }
    spare[units - 1] = L'\0';
    return spare.data();
}
