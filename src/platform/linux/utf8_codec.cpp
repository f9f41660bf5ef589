#include "utf8_codec.h"

namespace {

constexpr wchar_t REPLACEMENT = 0xFFFD;

// Length of the well-formed UTF-8 sequence at bytes[i], or 0 when none starts there.
std::size_t SequenceLength(std::string_view bytes, std::size_t i, char32_t& scalar) {
    const auto b0 = static_cast<unsigned char>(bytes[i]);
    std::size_t n;
    char32_t min;
    if (b0 < 0x80) {
        scalar = b0;
        return 1;
    } else if ((b0 & 0xE0) == 0xC0) {
        // min is the smallest scalar that needs n bytes; the final check uses it to reject
        // overlong forms, such as C0 80, which decodes to 0.
        n = 2, min = 0x80, scalar = b0 & 0x1F;
    } else if ((b0 & 0xF0) == 0xE0) {
        n = 3, min = 0x800, scalar = b0 & 0x0F;
    } else if ((b0 & 0xF8) == 0xF0) {
        n = 4, min = 0x10000, scalar = b0 & 0x07;
    } else {
        return 0;
    }
    if (i + n > bytes.size()) return 0;
    for (std::size_t k = 1; k < n; ++k) {
        const auto b = static_cast<unsigned char>(bytes[i + k]);
        if ((b & 0xC0) != 0x80) return 0;
        // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
        scalar = (scalar << 6) | (b & 0x3F);
    }
    if (scalar < min || scalar > 0x10FFFF || (scalar >= 0xD800 && scalar <= 0xDFFF)) return 0;
    return n;
}

}  // namespace

char* EncodeUtf8(char32_t scalar, char* out) {
    if (scalar < 0x80) {
        *out++ = static_cast<char>(scalar);
    } else if (scalar < 0x800) {
        *out++ = static_cast<char>(0xC0 | (scalar >> 6));
        *out++ = static_cast<char>(0x80 | (scalar & 0x3F));
    } else if (scalar < 0x10000) {
        *out++ = static_cast<char>(0xE0 | (scalar >> 12));
        *out++ = static_cast<char>(0x80 | ((scalar >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (scalar & 0x3F));
    } else {
        *out++ = static_cast<char>(0xF0 | (scalar >> 18));
        *out++ = static_cast<char>(0x80 | ((scalar >> 12) & 0x3F));
        *out++ = static_cast<char>(0x80 | ((scalar >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (scalar & 0x3F));
    }
    return out;
}

std::size_t Utf8SizeOf(const wchar_t* text, std::size_t units) {
    std::size_t size = 0;
    for (std::size_t i = 0; i < units; ++i) size += Utf8SizeOf(ScalarOf(text[i]));
    return size;
}

namespace {

// Bytes of a unit's UTF-8 form, or 1 for a held byte when those are released.
template <bool RELEASE_HELD>
std::size_t Utf8SizeOfUnits(const wchar_t* text, std::size_t units) {
    if constexpr (!RELEASE_HELD) {
        return Utf8SizeOf(text, units);
    } else {
        std::size_t size = 0;
        for (std::size_t i = 0; i < units; ++i) {
            size += IsHeldByte(text[i]) ? 1 : Utf8SizeOf(ScalarOf(text[i]));
        }
        return size;
    }
}

template <bool RELEASE_HELD>
void AppendUtf8Of(const wchar_t* text, std::size_t units, std::string& out) {
    // Header text is nearly always ASCII: then each unit is its byte, narrowed in one pass
    // straight into place.
    const std::size_t start = out.size();
    out.resize(start + units);
    char* narrow = out.data() + start;
    std::size_t ascii = 0;
    for (; ascii < units; ++ascii) {
        const auto unit = static_cast<std::uint32_t>(text[ascii]);
        if (unit >= 0x80) break;
        narrow[ascii] = static_cast<char>(unit);
    }
    if (ascii == units) return;
    const std::size_t at = start + ascii;
    out.resize(at + Utf8SizeOfUnits<RELEASE_HELD>(text + ascii, units - ascii));
    char* end = out.data() + at;
    for (std::size_t i = ascii; i < units; ++i) {
        if (RELEASE_HELD && IsHeldByte(text[i])) {
            *end++ = static_cast<char>(static_cast<std::uint32_t>(text[i]) - HELD_BYTE_BASE);
        } else {
            end = EncodeUtf8(ScalarOf(text[i]), end);
        }
    }
}

template <bool HOLD>
void AppendWideOf(std::string_view bytes, std::wstring& out) {
    out.reserve(out.size() + bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        char32_t scalar = 0;
        const std::size_t n = SequenceLength(bytes, i, scalar);
        if (n == 0) {
            out += HOLD
                       ? static_cast<wchar_t>(HELD_BYTE_BASE + static_cast<unsigned char>(bytes[i]))
                       : REPLACEMENT;
            ++i;
        } else {
            out += static_cast<wchar_t>(scalar);
            i += n;
        }
    }
}

}  // namespace

void AppendUtf8(const wchar_t* text, std::size_t units, std::string& out) {
    AppendUtf8Of<false>(text, units, out);
}

void AppendUtf8ReleasingBytes(const wchar_t* text, std::size_t units, std::string& out) {
    AppendUtf8Of<true>(text, units, out);
}

void AppendWide(std::string_view bytes, std::wstring& out) {
    AppendWideOf<false>(bytes, out);
}

void AppendWideHoldingBytes(std::string_view bytes, std::wstring& out) {
    AppendWideOf<true>(bytes, out);
}
