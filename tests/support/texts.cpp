/*
 * Pure conversions and generators that build their result in a new string and keep no state
 * between calls.
 */
#include "texts.h"

#include <cstdint>
#include <cstdio>

namespace vhtest {

std::wstring Widen(const std::string& bytes) {
    std::wstring wide;
    wide.reserve(bytes.size());
    // The unsigned loop variable keeps byte 0xE9 at 233; a signed char would widen to a negative
    // value.
    for (unsigned char c : bytes) wide += static_cast<wchar_t>(c);
    return wide;
}

std::string Narrow(const std::wstring& text) {
    std::string out;
    for (wchar_t unit : text) {
        const auto value = static_cast<std::uint32_t>(unit);
        if (value >= 0x20 && value < 0x7F && value != '\\') {
            out += static_cast<char>(value);
        } else {
            out += "\\u{" + std::to_string(value) + "}";
        }
    }
    return out;
}

std::string Printable(const std::string& bytes) {
    std::string out;
    for (unsigned char c : bytes) {
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            out += static_cast<char>(c);
        } else {
            // Four characters and the zero byte need five of these eight.
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
            out += escaped;
        }
    }
    return out;
}

std::string Lower(std::string text) {
    for (char& c : text) {
        // Plain range tests keep the fold independent of the locale.
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

std::string CookiePairs(std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0) text += "; ";
        text += "name" + std::to_string(i) + "=value" + std::to_string(i);
    }
    return text;
}

std::string Pattern(std::size_t size) {
    std::string bytes(size, '\0');
    // 251 shares no factor with a power of two, so data shifted by 256 bytes differs: index 256
    // holds 5, not 0.
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i % 251);
    return bytes;
}

}  // namespace vhtest
