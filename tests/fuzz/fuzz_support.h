// What every fuzz target shares: turning fuzz bytes into wide text, a reference UTF-8
// encoder and a check that stops the run with a message when an invariant breaks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

// Stops the run when cond is false. libFuzzer (or the replay driver) reports the input.
#define FUZZ_CHECK(cond, what)                                                                   \
    do {                                                                                         \
        if (!(cond)) {                                                                           \
            std::fprintf(stderr, "%s:%d: invariant broken: %s (%s)\n", __FILE__, __LINE__, what, \
                         #cond);                                                                 \
            std::abort();                                                                        \
        }                                                                                        \
    } while (0)

namespace fuzz {

// Code units that ASCII bytes cannot reach, picked by the bytes 0x80 to 0xFE: the UTF-8
// length boundaries, surrogates, the largest scalar and units beyond it, and the
// whitespace look-alikes that must count as content.
inline constexpr std::uint32_t SPECIAL_UNITS[] = {
    0x80,    0xA0,     0xE9,     0x7FF,      0x800,      0x2028,     0xD7FF, 0xD800,
    0xDBFF,  0xDC00,   0xDFFF,   0xE000,     0xFEFF,     0xFFFD,     0xFFFF, 0x10000,
    0x1F600, 0x10FFFF, 0x110000, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 0x0B,   0x0C,
};

// Reads wide text from fuzz bytes: a byte below 0x80 is that unit; 0xFF followed by four
// bytes is the unit they spell (little-endian), any 32-bit value; other bytes pick one of
// SPECIAL_UNITS. Zero units are kept: callers that pass the text as zero-terminated see it
// end at the first one.
inline std::wstring WideFromBytes(const std::uint8_t* data, std::size_t size) {
    std::wstring text;
    text.reserve(size);
    for (std::size_t i = 0; i < size; ++i) {
        const std::uint8_t b = data[i];
        std::uint32_t unit = b;
        if (b == 0xFF && i + 4 < size) {
            unit = data[i + 1] | (data[i + 2] << 8) | (data[i + 3] << 16) |
                   (static_cast<std::uint32_t>(data[i + 4]) << 24);
            i += 4;
        } else if (b >= 0x80) {
            unit = SPECIAL_UNITS[(b - 0x80) % (sizeof(SPECIAL_UNITS) / sizeof(SPECIAL_UNITS[0]))];
        }
        text.push_back(static_cast<wchar_t>(unit));
    }
    return text;
}

// The text up to its first zero unit: what a function taking zero-terminated text sees.
inline std::wstring UpToZero(const std::wstring& text) {
    return std::wstring(text.c_str());
}

// UTF-8 of text as the library must produce it: a unit that is no Unicode scalar value
// (a surrogate or above 0x10FFFF) becomes U+FFFD. Written independently of the library's
// converter so that the two can be compared.
inline std::string ReferenceUtf8(const std::wstring& text) {
    std::string out;
    for (wchar_t unit : text) {
        std::uint32_t cp = static_cast<std::uint32_t>(unit);
        if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

// True when bytes are well-formed UTF-8: shortest forms only, no surrogates, nothing above
// U+10FFFF.
inline bool IsValidUtf8(const char* bytes, std::size_t size) {
    std::size_t i = 0;
    while (i < size) {
        const auto lead = static_cast<std::uint8_t>(bytes[i]);
        std::size_t extra = 0;
        std::uint32_t cp = 0;
        if (lead < 0x80) {
            ++i;
            continue;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            extra = 1;
            cp = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            extra = 2;
            cp = lead & 0x0F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            extra = 3;
            cp = lead & 0x07;
        } else {
            return false;
        }
        if (size - i <= extra) return false;
        for (std::size_t k = 1; k <= extra; ++k) {
            const auto next = static_cast<std::uint8_t>(bytes[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (next & 0x3F);
        }
        if ((extra == 2 && cp < 0x800) || (extra == 3 && cp < 0x10000)) return false;
        if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += extra + 1;
    }
    return true;
}

// Splits fuzz bytes at every zero byte: several texts from one input.
inline std::vector<std::wstring> SplitAtZeroBytes(const std::uint8_t* data, std::size_t size) {
    std::vector<std::wstring> texts;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= size; ++i) {
        if (i == size || data[i] == 0) {
            texts.push_back(WideFromBytes(data + start, i - start));
            start = i + 1;
        }
    }
    return texts;
}

}  // namespace fuzz
