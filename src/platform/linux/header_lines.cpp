#include "header_lines.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "text.h"

namespace {

constexpr std::array<bool, 256> TOKEN_BYTES = [] {
    std::array<bool, 256> bytes{};
    for (int c = '0'; c <= '9'; ++c) bytes[c] = true;
    for (int c = 'a'; c <= 'z'; ++c) bytes[c] = bytes[c - 'a' + 'A'] = true;
    for (char c : std::string_view("!#$%&'*+-.^_`|~")) bytes[static_cast<unsigned char>(c)] = true;
    return bytes;
}();

template <typename Unit>
std::uint32_t CodeOf(Unit unit) {
    return static_cast<std::uint32_t>(static_cast<std::make_unsigned_t<Unit>>(unit));
}

bool IsTokenCode(std::uint32_t code) {
    return code < TOKEN_BYTES.size() && TOKEN_BYTES[code];
}

bool IsBlankCode(std::uint32_t code) {
    return code == ' ' || code == '\t';
}

bool IsLineEndCode(std::uint32_t code) {
    return code == '\r' || code == '\n';
}

bool IsControlCode(std::uint32_t code) {
    return (code < 0x20 && code != '\t') || code == 0x7F;
}

#if defined(__SSE2__)
static_assert(sizeof(wchar_t) == 4, "the block below packs 32-bit units");

// 16 units at text as 16 bytes at out, and the mask of those that are not printable ASCII or
// tab. The packs saturate: a unit above 0xFF becomes 0xFF and a negative one 0, both caught.
int NarrowBlock(const wchar_t* text, char* out) {
    const auto* in = reinterpret_cast<const __m128i*>(text);
    const __m128i low = _mm_packs_epi32(_mm_loadu_si128(in), _mm_loadu_si128(in + 1));
    const __m128i high = _mm_packs_epi32(_mm_loadu_si128(in + 2), _mm_loadu_si128(in + 3));
    const __m128i bytes = _mm_packus_epi16(low, high);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), bytes);
    // As signed bytes, 0x80 and up are negative: "below 0x20" takes them with the controls.
    const __m128i below = _mm_cmplt_epi8(bytes, _mm_set1_epi8(0x20));
    const __m128i tab = _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\t'));
    const __m128i del = _mm_cmpeq_epi8(bytes, _mm_set1_epi8(0x7F));
    return _mm_movemask_epi8(_mm_or_si128(_mm_andnot_si128(tab, below), del));
}
#endif

// Copies length units to out as bytes; true when each was printable ASCII or tab.
bool NarrowPrintable(const wchar_t* text, std::size_t length, char* out) {
#if defined(__SSE2__)
    if (length >= 16) {
        int unusual = 0;
        std::size_t at = 0;
        for (; at + 16 <= length; at += 16) unusual |= NarrowBlock(text + at, out + at);
        // The rest as one more block that overlaps the last: those bytes come out the same.
        if (at < length) unusual |= NarrowBlock(text + length - 16, out + length - 16);
        return unusual == 0;
    }
#endif
    std::uint32_t unusual = 0;
    for (std::size_t i = 0; i < length; ++i) {
        const auto code = static_cast<std::uint32_t>(text[i]);
        out[i] = static_cast<char>(code);
        // Below 0x20 or from 0x7F up, other than tab.
        unusual |= static_cast<std::uint32_t>(code - 0x20 >= 0x5F) & (code != '\t');
    }
    return unusual == 0;
}

// Enough for a usual request's lines at the first addition.
constexpr std::size_t INITIAL_CAPACITY = 1024;

unsigned KnownHeaderOf(std::string_view name) {
    // Accept, Expect, Content-Type and User-Agent: most names are ruled out by their first
    // letter.
    const char first = static_cast<char>(name.front() | 0x20);
    if (first != 'a' && first != 'e' && first != 'c' && first != 'u') return 0;
    switch (name.size()) {
        case 6:
            if (EqualsIgnoringCase(name, "Accept")) return KNOWN_ACCEPT;
            if (EqualsIgnoringCase(name, "Expect")) return KNOWN_EXPECT;
            return 0;
        case 10:
            if (EqualsIgnoringCase(name, "User-Agent")) return KNOWN_USER_AGENT;
            return 0;
        case 12:
            if (EqualsIgnoringCase(name, "Content-Type")) return KNOWN_CONTENT_TYPE;
            return 0;
        default:
            return 0;
    }
}

}  // namespace

bool IsToken(std::string_view name) {
    if (name.empty()) return false;
    for (char c : name) {
        if (!IsTokenCode(CodeOf(c))) return false;
    }
    return true;
}

// One pass over the units, writing the lines straight into the block. Wide text that turns out
// to hold a non-ASCII value sets needsUtf8 and adds nothing: the caller converts it to UTF-8
// and comes back with bytes, which may hold anything but control characters in a value.
template <typename Unit>
DWORD HeaderBlock::AddUnits(const Unit* text, std::size_t length, bool& needsUtf8) {
    constexpr bool WIDE = sizeof(Unit) > 1;
    // A line of n units (n >= 2: a name and its colon) becomes at most n + 2 bytes.
    char* out = Room(2 * length);
    std::size_t lines = 0;
    unsigned known = 0;
    const Unit* const end = text + length;
    for (const Unit* at = text; at < end;) {
        if (IsLineEndCode(CodeOf(*at))) {
            ++at;
            continue;
        }
        const Unit* const name = at;
        while (at < end && IsTokenCode(CodeOf(*at))) *out++ = static_cast<char>(*at++);
        if (at == name || at == end || *at != ':') return ERROR_WINHTTP_INVALID_HEADER;
        const auto nameLength = static_cast<std::size_t>(at - name);
        known |= KnownHeaderOf(std::string_view(out - nameLength, nameLength));
        ++at;  // the colon

        const Unit* lineEnd = at;
        while (lineEnd < end && !IsLineEndCode(CodeOf(*lineEnd))) ++lineEnd;
        const Unit* valueEnd = lineEnd;
        while (at < valueEnd && IsBlankCode(CodeOf(*at))) ++at;
        while (valueEnd > at && IsBlankCode(CodeOf(valueEnd[-1]))) --valueEnd;
        if (at == valueEnd) {
            *out++ = ';';
        } else {
            *out++ = ':';
            *out++ = ' ';
            for (; at < valueEnd; ++at) {
                const std::uint32_t code = CodeOf(*at);
                if (IsControlCode(code) || (WIDE && code >= 0x80)) {
                    needsUtf8 = !IsControlCode(code);
                    return needsUtf8 ? ERROR_SUCCESS : ERROR_WINHTTP_INVALID_HEADER;
                }
                *out++ = static_cast<char>(*at);
            }
        }
        *out++ = '\0';
        ++lines;
        at = lineEnd;
    }
    size_ = static_cast<std::size_t>(out - data_.get());
    count_ += lines;
    known_ |= known;
    return ERROR_SUCCESS;
}

char* HeaderBlock::Room(std::size_t extra) {
    // Room first, so that a failure leaves the block as it was.
    if (capacity_ - size_ < extra) {
        const std::size_t capacity = std::max({size_ + extra, 2 * capacity_, INITIAL_CAPACITY});
        auto data = std::make_unique_for_overwrite<char[]>(capacity);
        if (size_ > 0) std::memcpy(data.get(), data_.get(), size_);
        data_ = std::move(data);
        capacity_ = capacity;
    }
    return data_.get() + size_;
}

// The usual text, one line of printable ASCII (tab allowed) ended by CR and LF or by nothing,
// is narrowed in one pass that a compiler can vectorise, and then put in shape in place.
// False, with nothing added, for any other text: the general parse takes that.
bool HeaderBlock::AddOneLine(const wchar_t* text, std::size_t length, DWORD& result) {
    while (length > 0 && IsLineEndCode(CodeOf(text[length - 1]))) --length;
    if (length < 2) return false;
    char* const out = Room(length + 2);  // with the space after the colon and the zero
    if (!NarrowPrintable(text, length, out)) return false;
    out[length] = '\0';  // not a token byte: ends the scan below
    std::size_t colon = 0;
    while (TOKEN_BYTES[static_cast<unsigned char>(out[colon])]) ++colon;
    if (colon == 0 || colon == length || out[colon] != ':') {
        result = ERROR_WINHTTP_INVALID_HEADER;
        return true;
    }
    std::size_t value = colon + 1;
    std::size_t valueEnd = length;
    while (value < valueEnd && IsBlankCode(CodeOf(out[value]))) ++value;
    while (valueEnd > value && IsBlankCode(CodeOf(out[valueEnd - 1]))) --valueEnd;
    std::size_t size = colon + 1;
    if (value == valueEnd) {
        out[colon] = ';';
    } else {
        // "Name: value": one space after the colon, the value moved up to it if need be.
        if (value != colon + 2) std::memmove(out + colon + 2, out + value, valueEnd - value);
        out[colon + 1] = ' ';
        size = colon + 2 + (valueEnd - value);
    }
    out[size] = '\0';
    size_ += size + 1;
    ++count_;
    known_ |= KnownHeaderOf(std::string_view(out, colon));
    result = ERROR_SUCCESS;
    return true;
}

DWORD HeaderBlock::Add(const wchar_t* text, std::size_t length) {
    DWORD result = ERROR_SUCCESS;
    if (AddOneLine(text, length, result)) return result;
    bool needsUtf8 = false;
    const DWORD error = AddUnits(text, length, needsUtf8);
    if (!needsUtf8) return error;
    const std::string bytes = ToUtf8(text, length);
    return AddUnits(bytes.data(), bytes.size(), needsUtf8);
}
