// The two conversions between the library's wide text (UTF-32 wchar_t here) and UTF-8, written
// once for every user on this side. Neither refuses input: a unit that is no Unicode scalar
// value (a surrogate, a value above U+10FFFF) and a byte sequence that is no well-formed UTF-8
// become U+FFFD, as the Windows conversion with flags 0 does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The scalar value a unit stands for: itself, or U+FFFD.
inline char32_t ScalarOf(wchar_t unit) {
    const auto value = static_cast<std::uint32_t>(unit);
    if (value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0xFFFD;
    return value;
}

// Bytes of the UTF-8 form of a scalar value.
inline std::size_t Utf8SizeOf(char32_t scalar) {
    return scalar < 0x80 ? 1 : scalar < 0x800 ? 2 : scalar < 0x10000 ? 3 : 4;
}

// Writes the UTF-8 form of a scalar value at out; returns the end.
char* EncodeUtf8(char32_t scalar, char* out);

// Bytes the UTF-8 form of units of text takes.
std::size_t Utf8SizeOf(const wchar_t* text, std::size_t units);

// Appends the UTF-8 form of units of text to out.
void AppendUtf8(const wchar_t* text, std::size_t units, std::string& out);

// Appends UTF-8 bytes as wide text to out.
void AppendWide(std::string_view bytes, std::wstring& out);

// Received header bytes kept whole in wide text (PEP 383's way): a byte that is no part of
// well-formed UTF-8 (always 0x80 or above) is held as the lone surrogate HELD_BYTE_BASE + byte,
// U+DC80 to U+DCFF, which no well-formed text holds, so that the text can go back out byte for
// byte. Anything shown to the host still shows each as U+FFFD (ScalarOf).
inline constexpr std::uint32_t HELD_BYTE_BASE = 0xDC00;

inline bool IsHeldByte(wchar_t unit) {
    const auto value = static_cast<std::uint32_t>(unit);
    return value >= HELD_BYTE_BASE + 0x80 && value <= HELD_BYTE_BASE + 0xFF;
}

// As AppendWide, each byte outside well-formed UTF-8 held instead of replaced.
void AppendWideHoldingBytes(std::string_view bytes, std::wstring& out);

// As AppendUtf8, each held byte (IsHeldByte) written as that byte: text from
// AppendWideHoldingBytes comes back as the bytes it was made of.
void AppendUtf8ReleasingBytes(const wchar_t* text, std::size_t units, std::string& out);
