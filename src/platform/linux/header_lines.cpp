#include "header_lines.h"

#include <algorithm>
#include <array>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "text.h"
#include "text/header_text.h"

namespace {

// Enough for a usual request's lines at the first addition.
constexpr std::size_t INITIAL_CAPACITY = 1024;

unsigned KnownHeaderOf(std::string_view name) {
    switch (name.size()) {
        case 6:
            if (EqualsIgnoringAsciiCase(name, "Accept")) return KNOWN_ACCEPT;
            if (EqualsIgnoringAsciiCase(name, "Expect")) return KNOWN_EXPECT;
            return 0;
        case 10:
            if (EqualsIgnoringAsciiCase(name, "User-Agent")) return KNOWN_USER_AGENT;
            return 0;
        case 12:
            if (EqualsIgnoringAsciiCase(name, "Content-Type")) return KNOWN_CONTENT_TYPE;
            return 0;
        default:
            return 0;
    }
}

}  // namespace

char* HeaderBlock::Grow(std::size_t extra) {
    // Room first, so that a failure leaves the block as it was.
    const std::size_t capacity = std::max({size_ + extra, 2 * capacity_, INITIAL_CAPACITY});
    auto data = std::make_unique_for_overwrite<char[]>(capacity);
    if (size_ > 0) std::memcpy(data.get(), data_.get(), size_);
    data_ = std::move(data);
    capacity_ = capacity;
    return data_.get() + size_;
}

// The general parse: one pass over the units, writing the lines straight into the block. Wide
// text that turns out to hold a non-ASCII value sets needsUtf8 and adds nothing: the caller
// converts it to UTF-8 and comes back with bytes, which may hold anything but control
// characters in a value.
template <typename Unit>
DWORD HeaderBlock::AddUnits(const Unit* text, std::size_t length, bool& needsUtf8) {
    using View = std::basic_string_view<Unit>;
    constexpr bool WIDE = sizeof(Unit) > 1;
    // A line of n units (n >= 2: a name and its colon) becomes at most n + 2 bytes.
    char* out = Room(2 * length);
    std::size_t lines = 0;
    unsigned known = 0;
    const Unit* const end = text + length;
    for (const Unit* at = text; at < end;) {
        if (IsLineEnd(*at)) {
            ++at;
            continue;
        }
        const Unit* const name = at;
        while (at < end && IsTokenCharacter(*at)) *out++ = static_cast<char>(*at++);
        if (at == name || at == end || *at != ':') return ERROR_WINHTTP_INVALID_HEADER;
        const auto nameLength = static_cast<std::size_t>(at - name);
        known |= KnownHeaderOf(std::string_view(out - nameLength, nameLength));
        ++at;  // the colon

        const Unit* lineEnd = at;
        while (lineEnd < end && !IsLineEnd(*lineEnd)) ++lineEnd;
        const View value = TrimBlanks(View(at, static_cast<std::size_t>(lineEnd - at)));
        if (value.empty()) {
            *out++ = ';';
        } else {
            *out++ = ':';
            *out++ = ' ';
            for (const Unit unit : value) {
                if (IsHeaderControl(unit) || (WIDE && UnitValue(unit) >= 0x80)) {
                    needsUtf8 = !IsHeaderControl(unit);
                    return needsUtf8 ? ERROR_SUCCESS : ERROR_WINHTTP_INVALID_HEADER;
                }
                *out++ = static_cast<char>(unit);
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

#if defined(__SSE2__)
namespace {

static_assert(sizeof(wchar_t) == 4, "the block below packs 32-bit units");

// The fast path's width: text shorter than one block takes the general parse.
constexpr std::size_t BLOCK = 16;

// IsTokenCharacter for every byte value, looked up without a range check.
constexpr std::array<bool, 256> TOKEN_BYTES = [] {
    std::array<bool, 256> table{};
    for (int c = 0; c < 128; ++c) table[static_cast<std::size_t>(c)] = IsTokenCharacter(c);
    return table;
}();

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

}  // namespace

// The fast path beside the general parse, for the usual text: one line of at least BLOCK units
// of printable ASCII (tab allowed), ended by CR and LF or by nothing. It is narrowed in SSE2
// blocks and then put in shape in place. With the ten fixed header lines of every request this
// saves about 2 900 instructions of a keep-alive GET's 138 000 (2.1 %) against the general
// parse. False, with nothing added, for any other text. The header-lines fuzz target checks
// that both give the same lines and the same refusals.
bool HeaderBlock::AddOneLine(const wchar_t* text, std::size_t length, DWORD& result) {
    while (length > 0 && IsLineEnd(text[length - 1])) --length;
    if (length < BLOCK) return false;
    char* const out = Room(length + 2);  // with the space after the colon and the zero
    int unusual = 0;
    std::size_t at = 0;
    for (; at + BLOCK <= length; at += BLOCK) unusual |= NarrowBlock(text + at, out + at);
    // The rest as one more block that overlaps the last: those bytes come out the same.
    if (at < length) unusual |= NarrowBlock(text + length - BLOCK, out + length - BLOCK);
    if (unusual != 0) return false;
    const std::string_view line(out, length);
    // The name runs to the first byte that is no token character: at the latest the zero put
    // behind the line, so the scan needs no bound of its own.
    out[length] = '\0';
    std::size_t colon = 0;
    while (TOKEN_BYTES[static_cast<unsigned char>(out[colon])]) ++colon;
    if (colon == 0 || colon == length || line[colon] != ':') {
        result = ERROR_WINHTTP_INVALID_HEADER;
        return true;
    }
    const std::string_view value = TrimBlanks(line.substr(colon + 1));
    std::size_t size = colon + 1;
    if (value.empty()) {
        out[colon] = ';';
    } else {
        // "Name: value": one space after the colon, the value moved up to it if need be.
        char* const to = out + colon + 2;
        if (value.data() != to) std::memmove(to, value.data(), value.size());
        out[colon + 1] = ' ';
        size = colon + 2 + value.size();
    }
    out[size] = '\0';
    size_ += size + 1;
    ++count_;
    known_ |= KnownHeaderOf(line.substr(0, colon));
    result = ERROR_SUCCESS;
    return true;
}
#endif

DWORD HeaderBlock::Add(const wchar_t* text, std::size_t length) {
#if defined(__SSE2__)
    DWORD result = ERROR_SUCCESS;
    if (AddOneLine(text, length, result)) return result;
#endif
    bool needsUtf8 = false;
    const DWORD error = AddUnits(text, length, needsUtf8);
    if (!needsUtf8) return error;
    const std::string bytes = ToUtf8(text, length);
    return AddUnits(bytes.data(), bytes.size(), needsUtf8);
}
