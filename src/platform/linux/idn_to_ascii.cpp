// IdnToAscii over NameToAscii (idna.h).
#include <cstring>
#include <string>

#include "guard.h"
#include "idna.h"
#include "text.h"
#include "winhttp_api.h"

namespace {

// A wchar_t holds a whole code point here, so surrogates are refused. Zero is too: NameToAscii
// passes the name on as a C string, which would end there.
bool IsScalar(wchar_t unit) {
    const auto value = static_cast<std::uint32_t>(unit);
    return value != 0 && value <= 0x10FFFF && (value < 0xD800 || value > 0xDFFF);
}

}  // namespace

int IdnToAscii(DWORD flags, LPCWSTR unicode, int unicodeLength, LPWSTR ascii, int asciiSize) {
    return Guarded(0, [&]() -> int {
        if (flags != 0 || unicode == nullptr || unicodeLength == 0 || unicodeLength < -1 ||
            asciiSize < 0 || (ascii == nullptr && asciiSize != 0)) {
            return FailWith(ERROR_INVALID_PARAMETER, 0);
        }
        // With -1 the terminator is counted and written, with an explicit length neither: "bücher"
        // becomes "xn--bcher-kva", 14 units for -1 and 13 for a length of 6.
        const bool withZero = unicodeLength == -1;
        const std::size_t units =
            withZero ? std::wcslen(unicode) : static_cast<std::size_t>(unicodeLength);
        if (units == 0) return FailWith(ERROR_INVALID_NAME, 0);
        for (std::size_t i = 0; i < units; ++i) {
            if (!IsScalar(unicode[i])) return FailWith(ERROR_INVALID_NAME, 0);
        }
        std::string converted;
        if (!NameToAscii(ToUtf8(unicode, units), converted)) return FailWith(ERROR_INVALID_NAME, 0);

        const std::size_t needed = converted.size() + (withZero ? 1 : 0);
        // A size of 0 asks for the room needed: nothing is written, and ascii may be null.
        if (asciiSize == 0) return static_cast<int>(needed);
        if (needed > static_cast<std::size_t>(asciiSize)) {
            return FailWith(ERROR_INSUFFICIENT_BUFFER, 0);
        }
        for (std::size_t i = 0; i < converted.size(); ++i) {
            // NameToAscii lets no byte above 0x7F through, so each char widens to the same value.
            ascii[i] = static_cast<wchar_t>(converted[i]);
        }
        if (withZero) ascii[converted.size()] = L'\0';
        return static_cast<int>(needed);
    });
}
