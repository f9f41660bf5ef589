// The seam's non-HTTP pieces: the thread's last error, UTF-8 conversion, host names to ASCII,
// and when the detach step runs. Each behaves as its Windows counterpart does (GetLastError,
// WideCharToMultiByte with CP_UTF8 and flags 0, IdnToAscii with flags 0).
#include <climits>
#include <cwchar>
#include <new>
#include <string>

#include "error_numbers.h"
#include "idna.h"
#include "platform/seam.h"
#include "utf8_codec.h"

namespace {

thread_local std::uint32_t t_lastError = 0;

int FailConversion(std::uint32_t number) {
    t_lastError = number;
    return 0;
}

bool IsScalar(wchar_t unit) {
    const auto value = static_cast<std::uint32_t>(unit);
    return value != 0 && value <= 0x10FFFF && (value < 0xD800 || value > 0xDFFF);
}

// Units of text: length itself, or up to and with the terminating zero for -1.
bool UnitsOf(const wchar_t* text, int length, std::size_t& units) {
    if (text == nullptr || length == 0 || length < -1) return false;
    units = length == -1 ? std::wcslen(text) + 1 : static_cast<std::size_t>(length);
    return true;
}

}  // namespace

void SetThreadLastError(std::uint32_t number) {
    t_lastError = number;
}

std::uint32_t ThreadLastError() {
    return t_lastError;
}

int WideToUtf8(const wchar_t* text, int units, char* out, int capacity) {
    std::size_t count = 0;
    if (!UnitsOf(text, units, count) || capacity < 0 || (out == nullptr && capacity != 0)) {
        return FailConversion(PLATFORM_ERROR_INVALID_PARAMETER);
    }
    const std::size_t needed = Utf8SizeOf(text, count);
    if (needed > INT_MAX) return FailConversion(PLATFORM_ERROR_INSUFFICIENT_BUFFER);
    if (out == nullptr || capacity == 0) return static_cast<int>(needed);
    if (needed > static_cast<std::size_t>(capacity))
        return FailConversion(PLATFORM_ERROR_INSUFFICIENT_BUFFER);
    for (std::size_t i = 0; i < count; ++i) out = EncodeUtf8(ScalarOf(text[i]), out);
    return static_cast<int>(needed);
}

int HostToAscii(const wchar_t* host, int units, wchar_t* out, int capacity) {
    std::size_t count = 0;
    if (!UnitsOf(host, units, count) || capacity < 0 || (out == nullptr && capacity != 0)) {
        return FailConversion(PLATFORM_ERROR_INVALID_PARAMETER);
    }
    const bool withZero = units == -1;
    const std::size_t nameUnits = withZero ? count - 1 : count;
    if (nameUnits == 0) return FailConversion(NUMBER_INVALID_NAME);
    for (std::size_t i = 0; i < nameUnits; ++i) {
        if (!IsScalar(host[i])) return FailConversion(NUMBER_INVALID_NAME);
    }
    std::string converted;
    try {
        std::string name;
        AppendUtf8(host, nameUnits, name);
        if (!NameToAscii(name, converted)) return FailConversion(NUMBER_INVALID_NAME);
    } catch (const std::bad_alloc&) {
        return FailConversion(PLATFORM_ERROR_NOT_ENOUGH_MEMORY);
    }
    const std::size_t needed = converted.size() + (withZero ? 1 : 0);
    if (out == nullptr || capacity == 0) return static_cast<int>(needed);
    if (needed > static_cast<std::size_t>(capacity))
        return FailConversion(PLATFORM_ERROR_INSUFFICIENT_BUFFER);
    for (std::size_t i = 0; i < converted.size(); ++i) out[i] = static_cast<wchar_t>(converted[i]);
    if (withZero) out[converted.size()] = L'\0';
    return static_cast<int>(needed);
}

bool DetachAtTeardown() {
    // No loader callback here: the detach step runs when the library is torn down.
    return true;
}
