// WinHttpQueryHeaders on the final response: the status (as a number or as text), Location,
// Set-Cookie, Content-Length and Content-Encoding, with WinHTTP's rules for absent headers, indexes
// and small buffers.
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "guard.h"
#include "layer_handles.h"
#include "text.h"

namespace {

constexpr DWORD QUERY_LEVEL_MASK = 0x0000FFFF;

// The header field the layer answers queries of level for, besides the status; false for
// a level it does not answer.
bool FieldOf(DWORD level, HeadField& field) {
    switch (level) {
        case WINHTTP_QUERY_LOCATION:
            field = HeadField::Location;
            return true;
        case WINHTTP_QUERY_SET_COOKIE:
            field = HeadField::SetCookie;
            return true;
        case WINHTTP_QUERY_CONTENT_LENGTH:
            field = HeadField::ContentLength;
            return true;
        case WINHTTP_QUERY_CONTENT_ENCODING:
            field = HeadField::ContentEncoding;
            return true;
        default:
            return false;
    }
}

// An ASCII value as wide text, unit for unit: what FromUtf8 makes of it, without a string.
BOOL CopyAsciiText(std::string_view value, LPVOID buffer, LPDWORD length) {
    const std::size_t needed = (value.size() + 1) * sizeof(wchar_t);
    if (buffer == nullptr || *length < needed) {
        *length = static_cast<DWORD>(needed);
        return FailWith(ERROR_INSUFFICIENT_BUFFER, FALSE);
    }
    auto* out = static_cast<wchar_t*>(buffer);
    for (const char c : value) *out++ = static_cast<wchar_t>(c);
    *out = L'\0';
    *length = static_cast<DWORD>(value.size() * sizeof(wchar_t));
    return TRUE;
}

// Writes value as a zero-terminated wide string when the buffer holds it; *length is bytes.
BOOL CopyText(std::string_view value, LPVOID buffer, LPDWORD length) {
    bool ascii = true;
    for (const char c : value) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    if (ascii) return CopyAsciiText(value, buffer, length);
    const std::wstring text = FromUtf8(value);
    const std::size_t needed = (text.size() + 1) * sizeof(wchar_t);
    if (buffer == nullptr || *length < needed) {
        *length = static_cast<DWORD>(needed);
        return FailWith(ERROR_INSUFFICIENT_BUFFER, FALSE);
    }
    std::memcpy(buffer, text.c_str(), needed);
    *length = static_cast<DWORD>(text.size() * sizeof(wchar_t));
    return TRUE;
}

// The leading decimal number of a header value, as strtoul reads it (0 when none).
DWORD NumberOf(std::string_view value) {
    return static_cast<DWORD>(std::strtoul(std::string(value).c_str(), nullptr, 10));
}

BOOL CopyNumber(DWORD number, LPVOID buffer, LPDWORD length) {
    if (buffer == nullptr || *length < sizeof(DWORD)) {
        *length = sizeof(DWORD);
        return FailWith(ERROR_INSUFFICIENT_BUFFER, FALSE);
    }
    std::memcpy(buffer, &number, sizeof(number));
    *length = sizeof(DWORD);
    return TRUE;
}

}  // namespace

BOOL WinHttpQueryHeaders(HINTERNET request, DWORD infoLevel, LPCWSTR name, LPVOID buffer,
                         LPDWORD bufferLength, LPDWORD index) {
    return Guarded(FALSE, [&]() -> BOOL {
        RequestHandle* r = HandleAs<RequestHandle>(request);
        if (r == nullptr) return FALSE;
        const DWORD level = infoLevel & QUERY_LEVEL_MASK;
        const DWORD modifiers = infoLevel & ~QUERY_LEVEL_MASK;
        HeadField field = HeadField::Location;
        if (bufferLength == nullptr || name != WINHTTP_HEADER_NAME_BY_INDEX ||
            (modifiers & ~WINHTTP_QUERY_FLAG_NUMBER) != 0 ||
            (level != WINHTTP_QUERY_STATUS_CODE && !FieldOf(level, field))) {
            return FailWith(ERROR_INVALID_PARAMETER, FALSE);
        }
        if (r->stage != RequestHandle::Stage::Received) {
            return FailWith(ERROR_WINHTTP_INCORRECT_HANDLE_STATE, FALSE);
        }

        const DWORD occurrence = index != nullptr ? *index : 0;
        const bool asNumber = (modifiers & WINHTTP_QUERY_FLAG_NUMBER) != 0;
        BOOL copied;
        if (level == WINHTTP_QUERY_STATUS_CODE) {
            if (occurrence != 0) return FailWith(ERROR_WINHTTP_HEADER_NOT_FOUND, FALSE);
            const DWORD status = r->transfer->head().status();
            copied = asNumber ? CopyNumber(status, buffer, bufferLength)
                              : CopyText(std::to_string(status), buffer, bufferLength);
        } else {
            std::string_view value;
            if (!r->transfer->head().Find(field, occurrence, value)) {
                return FailWith(ERROR_WINHTTP_HEADER_NOT_FOUND, FALSE);
            }
            copied = asNumber ? CopyNumber(NumberOf(value), buffer, bufferLength)
                              : CopyText(value, buffer, bufferLength);
        }
        if (copied && index != nullptr) ++*index;  // only a successful query moves on
        return copied;
    });
}
