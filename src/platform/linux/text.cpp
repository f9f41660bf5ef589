#include "text.h"

#include <cstdint>
#include <cwchar>

std::string ToUtf8(const wchar_t* text, std::size_t length) {
    if (text == nullptr) return std::string();
    if (length == std::string::npos) length = std::wcslen(text);
    // Header text is nearly always ASCII: then each unit is its byte, copied in one pass.
    std::size_t ascii = 0;
    while (ascii < length && static_cast<std::uint32_t>(text[ascii]) < 0x80) ++ascii;
    if (ascii == length) return std::string(text, text + length);
    std::string out;
    // WideCharToMultiByte takes int lengths: convert in pieces that fit.
    constexpr std::size_t PIECE = 1 << 20;
    for (std::size_t done = 0; done < length;) {
        const int units = static_cast<int>(length - done < PIECE ? length - done : PIECE);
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

namespace {

constexpr wchar_t REPLACEMENT = 0xFFFD;

// Length of the well-formed UTF-8 sequence at bytes[i], or 0 when none starts there.
std::size_t SequenceLength(std::string_view bytes, std::size_t i, char32_t& cp) {
    const auto b0 = static_cast<unsigned char>(bytes[i]);
    std::size_t n;
    char32_t min;
    if (b0 < 0x80) {
        cp = b0;
        return 1;
    } else if ((b0 & 0xE0) == 0xC0) {
        n = 2, min = 0x80, cp = b0 & 0x1F;
    } else if ((b0 & 0xF0) == 0xE0) {
        n = 3, min = 0x800, cp = b0 & 0x0F;
    } else if ((b0 & 0xF8) == 0xF0) {
        n = 4, min = 0x10000, cp = b0 & 0x07;
    } else {
        return 0;
    }
    if (i + n > bytes.size()) return 0;
    for (std::size_t k = 1; k < n; ++k) {
        const auto b = static_cast<unsigned char>(bytes[i + k]);
        if ((b & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (b & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return n;
}

}  // namespace

std::wstring FromUtf8(std::string_view bytes) {
    std::wstring out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        char32_t cp = 0;
        const std::size_t n = SequenceLength(bytes, i, cp);
        if (n == 0) {
            out += REPLACEMENT;
            ++i;
        } else {
            out += static_cast<wchar_t>(cp);
            i += n;
        }
    }
    return out;
}
