/*
 * Converts between wide text and UTF-8, with a short cut for ASCII, and escapes object names for
 * the request target.
 */
#include "text.h"

#include <cstdint>
#include <cwchar>

#include "escape.h"
#include "utf8_codec.h"

std::string ToUtf8(const wchar_t* text, std::size_t length) {
    if (text == nullptr) return std::string();
    if (length == std::string::npos) length = std::wcslen(text);
    // Header text is nearly always ASCII: then each unit is its byte, copied in one pass.
    std::size_t ascii = 0;
    while (ascii < length && static_cast<std::uint32_t>(text[ascii]) < 0x80) ++ascii;
    // Also taken for empty text, where both counts are 0.
    if (ascii == length) return std::string(text, text + length);
    std::string out;
    // WideCharToMultiByte takes int lengths: convert in pieces that fit.
    constexpr std::size_t PIECE = 1 << 20;
    // A wchar_t here is a whole code point, so a cut between pieces never splits a character.
    // 1,500,000 units go as 1,048,576 and then 451,424.
    for (std::size_t done = 0; done < length;) {
        const int units = static_cast<int>(length - done < PIECE ? length - done : PIECE);
        // The first call only measures; the second writes into the room just added at the end of
        // out.
        const int size =
            WideCharToMultiByte(CP_UTF8, 0, text + done, units, nullptr, 0, nullptr, nullptr);
        const std::size_t at = out.size();
        out.resize(at + static_cast<std::size_t>(size));
        WideCharToMultiByte(CP_UTF8, 0, text + done, units, out.data() + at, size, nullptr,
                            nullptr);
        done += static_cast<std::size_t>(units);
    }
    return out;
}

std::wstring FromUtf8(std::string_view bytes) {
    std::wstring out;
    AppendWide(bytes, out);
    return out;
}

void AppendObjectName(const wchar_t* objectName, std::string& out) {
    AppendEscapedTarget(ToUtf8(objectName), out);
}
