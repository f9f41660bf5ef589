#include "platform/windows/response_fields.h"

#include <cwchar>

#include "text/header_text.h"

namespace {

// Room for any Content-Length that fits in 64 bits, with spaces around it.
constexpr DWORD LENGTH_CAPACITY = 32;
// Enough to tell a coding from none; a longer value does not fit but is there all the same.
constexpr DWORD CODING_CAPACITY = 32;

bool QueryInto(HINTERNET request, DWORD infoLevel, LPDWORD index, wchar_t* buffer, DWORD& length) {
    return WinHttpQueryHeaders(request, infoLevel, WINHTTP_HEADER_NAME_BY_INDEX, buffer, &length,
                               index) != FALSE;
}

// The decimal number a header value holds, spaces and tabs around it allowed; false when it
// holds anything else or does not fit in 64 bits.
bool ParseLength(const wchar_t* text, std::uint64_t& value) {
    while (IsBlank(*text)) ++text;
    if (*text < L'0' || *text > L'9') return false;
    value = 0;
    for (; *text >= L'0' && *text <= L'9'; ++text) {
        const auto digit = static_cast<std::uint64_t>(*text - L'0');
        if (value > (UINT64_MAX - digit) / 10) return false;
        value = value * 10 + digit;
    }
    while (IsBlank(*text)) ++text;
    return *text == L'\0';
}

// True when the head may name a coding at infoLevel: any answer but "no such header" may mean
// one (a value too long for the buffer is there all the same); an empty value names none.
bool MayHoldCoding(HINTERNET request, DWORD infoLevel) {
    wchar_t coding[CODING_CAPACITY];
    coding[0] = L'\0';
    DWORD length = sizeof(coding);
    if (QueryInto(request, infoLevel, WINHTTP_NO_HEADER_INDEX, coding, length)) {
        return coding[0] != L'\0';
    }
    return GetLastError() != ERROR_WINHTTP_HEADER_NOT_FOUND;
}

}  // namespace

const wchar_t* QueryWholeText(HINTERNET request, DWORD infoLevel, LPDWORD index, wchar_t* fixed,
                              DWORD capacity, std::vector<wchar_t>& spare, DWORD& error) {
    // Only the first unit is cleared: a query that succeeds writes a terminated value, and the
    // last unit is terminated below as well.
    fixed[0] = L'\0';
    DWORD length = capacity * sizeof(wchar_t);
    // The occurrence asked for, kept for a second query: the platform may move the index even
    // on a query that fails.
    const DWORD occurrence = index != nullptr ? *index : 0;
    if (QueryInto(request, infoLevel, index, fixed, length)) {
        fixed[capacity - 1] = L'\0';
        return fixed;
    }
    error = GetLastError();
    // A value that does not fit leaves the buffer alone and reports the size it needs in
    // bytes, its terminator included. Asking again is worth it only with more room.
    if (error != ERROR_INSUFFICIENT_BUFFER || length <= capacity * sizeof(wchar_t)) {
        return nullptr;
    }
    const std::size_t units = (length + sizeof(wchar_t) - 1) / sizeof(wchar_t);
    spare.assign(units, L'\0');
    length = static_cast<DWORD>(units * sizeof(wchar_t));
    if (index != nullptr) *index = occurrence;
    if (!QueryInto(request, infoLevel, index, spare.data(), length)) {
        error = GetLastError();
        return nullptr;
    }
    spare[units - 1] = L'\0';
    return spare.data();
}

bool BodyEndedEarly(HINTERNET request, const wchar_t* verb, DWORD status, std::uint64_t received) {
    if (status == 204 || status == 304 || (status >= 100 && status < 200) ||
        (verb != nullptr && std::wcscmp(verb, L"HEAD") == 0)) {
        return false;
    }
    wchar_t text[LENGTH_CAPACITY];
    text[0] = L'\0';
    DWORD length = sizeof(text);
    std::uint64_t announced = 0;
    if (!QueryInto(request, WINHTTP_QUERY_CONTENT_LENGTH, WINHTTP_NO_HEADER_INDEX, text, length)) {
        return false;
    }
    text[LENGTH_CAPACITY - 1] = L'\0';
    if (!ParseLength(text, announced) || received >= announced) return false;
    // A transfer coding frames the body in place of the length, which it overrides (RFC 9112
    // section 6.3); a content coding changes the length on the way. Either way the announced
    // length is no measure.
    return !MayHoldCoding(request, WINHTTP_QUERY_TRANSFER_ENCODING) &&
           !MayHoldCoding(request, WINHTTP_QUERY_CONTENT_ENCODING);
}
