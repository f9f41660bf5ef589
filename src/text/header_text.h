// The character rules of header text, each written once for the library and its Linux side:
// which units a header line may hold, how its ends are trimmed, how names are compared, what
// becomes of a bare CR. Every function takes bytes (char) and wide units (wchar_t) alike and
// looks only at a unit's value: a wide unit above 0xFF is never ASCII, a byte from 0x80 up is
// part of a UTF-8 sequence.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

// A unit's value, never negative whether char and wchar_t are signed or not.
template <typename Unit>
constexpr std::uint32_t UnitValue(Unit unit) {
    return static_cast<std::uint32_t>(static_cast<std::make_unsigned_t<Unit>>(unit));
}

// A control character that cannot stand in a header value: the C0 controls but tab, and DEL.
// CR or LF would start a line of its own; transports drop a line that holds the others.
// Written without branches, so that a loop over a text can be vectorised.
template <typename Unit>
constexpr bool IsHeaderControl(Unit unit) {
    const std::uint32_t value = UnitValue(unit);
    return ((value < 0x20) & (value != '\t')) | (value == 0x7F);
}

// IsHeaderControl, tab included: every C0 control and DEL. For text where a tab is no
// better than any other control (a host name).
template <typename Unit>
constexpr bool IsHeaderControlOrTab(Unit unit) {
    const std::uint32_t value = UnitValue(unit);
    return (value < 0x20) | (value == 0x7F);
}

// Every control character Unicode has: C0, DEL and C1 (0x80 to 0x9F). For wide text, where
// a C1 unit is a character of its own and not part of a UTF-8 sequence.
template <typename Unit>
constexpr bool IsUnicodeControl(Unit unit) {
    const std::uint32_t value = UnitValue(unit);
    return value < 0x20 || (value >= 0x7F && value <= 0x9F);
}

// True when some unit of text is a header control (tab allowed).
template <typename Unit>
constexpr bool HoldsHeaderControl(std::basic_string_view<Unit> text) {
    for (Unit unit : text) {
        if (IsHeaderControl(unit)) return true;
    }
    return false;
}
constexpr bool HoldsHeaderControl(std::string_view text) {
    return HoldsHeaderControl<char>(text);
}
constexpr bool HoldsHeaderControl(std::wstring_view text) {
    return HoldsHeaderControl<wchar_t>(text);
}

// Space or tab: what surrounds a header value and starts a folded line.
template <typename Unit>
constexpr bool IsBlank(Unit unit) {
    const std::uint32_t value = UnitValue(unit);
    return value == ' ' || value == '\t';
}

template <typename Unit>
constexpr bool IsLineEnd(Unit unit) {
    const std::uint32_t value = UnitValue(unit);
    return value == '\r' || value == '\n';
}

template <typename Unit>
constexpr bool IsBlankOrLineEnd(Unit unit) {
    return IsBlank(unit) || IsLineEnd(unit);
}

namespace header_text_detail {
inline constexpr std::array<bool, 128> TOKEN_CHARACTERS = [] {
    std::array<bool, 128> table{};
    for (int c = '0'; c <= '9'; ++c) table[c] = true;
    for (int c = 'a'; c <= 'z'; ++c) table[c] = table[c - 'a' + 'A'] = true;
    for (char c : std::string_view("!#$%&'*+-.^_`|~")) table[static_cast<unsigned char>(c)] = true;
    return table;
}();
}  // namespace header_text_detail

// A character of a token (a header name, a method): letters, digits and !#$%&'*+-.^_`|~.
template <typename Unit>
constexpr bool IsTokenCharacter(Unit unit) {
    const std::uint32_t value = UnitValue(unit);
    return value < header_text_detail::TOKEN_CHARACTERS.size() &&
           header_text_detail::TOKEN_CHARACTERS[value];
}

// A non-empty run of token characters.
template <typename Unit>
constexpr bool IsToken(std::basic_string_view<Unit> text) {
    if (text.empty()) return false;
    for (Unit unit : text) {
        if (!IsTokenCharacter(unit)) return false;
    }
    return true;
}
constexpr bool IsToken(std::string_view text) {
    return IsToken<char>(text);
}
constexpr bool IsToken(std::wstring_view text) {
    return IsToken<wchar_t>(text);
}

// The text without spaces and tabs at either end: a header value as it is sent.
template <typename Unit>
constexpr std::basic_string_view<Unit> TrimBlanks(std::basic_string_view<Unit> text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    return text;
}

// The text without spaces, tabs, CRs and LFs at either end.
template <typename Unit>
constexpr std::basic_string_view<Unit> TrimBlanksAndLineEnds(std::basic_string_view<Unit> text) {
    while (!text.empty() && IsBlankOrLineEnd(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlankOrLineEnd(text.back())) text.remove_suffix(1);
    return text;
}

// A received header line or a piece of one, as far as it holds a value: spaces and tabs off
// the front; spaces, tabs and the line's own CR and LF off the back. A CR after the leading
// blanks belongs to the value.
template <typename Unit>
constexpr std::basic_string_view<Unit> TrimBlanksAndTrailingLineEnds(
    std::basic_string_view<Unit> text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlankOrLineEnd(text.back())) text.remove_suffix(1);
    return text;
}

// A CR that no LF follows: a bare CR, which no field value may hold (RFC 9112 section 2.2).
template <typename Unit>
constexpr bool IsBareCarriageReturnAt(std::basic_string_view<Unit> text, std::size_t at) {
    return UnitValue(text[at]) == '\r' &&
           (at + 1 == text.size() || UnitValue(text[at + 1]) != '\n');
}

// True when the text holds a bare CR.
template <typename Unit>
constexpr bool HoldsBareCarriageReturn(std::basic_string_view<Unit> text) {
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (IsBareCarriageReturnAt(text, at)) return true;
    }
    return false;
}
constexpr bool HoldsBareCarriageReturn(std::string_view text) {
    return HoldsBareCarriageReturn<char>(text);
}
constexpr bool HoldsBareCarriageReturn(std::wstring_view text) {
    return HoldsBareCarriageReturn<wchar_t>(text);
}

// Turns every bare CR of a received field value into a space, as RFC 9112 section 2.2 lets a
// recipient do, so that no stored text hands a host a CR that could end a line where it is
// reused; a CR LF pair stays. Returns how many were turned.
template <typename Unit>
constexpr std::size_t SpaceBareCarriageReturns(Unit* text, std::size_t length) {
    const std::basic_string_view<Unit> view(text, length);
    std::size_t turned = 0;
    for (std::size_t at = 0; at < length; ++at) {
        if (IsBareCarriageReturnAt(view, at)) {
            text[at] = static_cast<Unit>(' ');
            ++turned;
        }
    }
    return turned;
}
inline std::size_t SpaceBareCarriageReturns(std::string& text) {
    return SpaceBareCarriageReturns<char>(text.data(), text.size());
}
inline std::size_t SpaceBareCarriageReturns(std::wstring& text) {
    return SpaceBareCarriageReturns<wchar_t>(text.data(), text.size());
}

// A value enclosed in one pair of double quotes without them; any other value as it is.
template <typename Unit>
constexpr std::basic_string_view<Unit> UnquoteOnce(std::basic_string_view<Unit> value) {
    if (value.size() >= 2 && UnitValue(value.front()) == '"' && UnitValue(value.back()) == '"') {
        return value.substr(1, value.size() - 2);
    }
    return value;
}

// The unit with A to Z as a to z; every other unit (non-ASCII letters among them) as it is.
template <typename Unit>
constexpr std::uint32_t FoldAsciiCase(Unit unit) {
    const std::uint32_t value = UnitValue(unit);
    return value - 'A' < 26 ? value + ('a' - 'A') : value;
}

// Equality with ASCII letter case ignored, as HTTP compares header names, schemes and
// cookie names.
template <typename Unit>
constexpr bool EqualsIgnoringAsciiCase(std::basic_string_view<Unit> a,
                                       std::basic_string_view<Unit> b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Most names come in the usual spelling: equal units need no folding.
        if (a[i] != b[i] && FoldAsciiCase(a[i]) != FoldAsciiCase(b[i])) return false;
    }
    return true;
}
constexpr bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    return EqualsIgnoringAsciiCase<char>(a, b);
}
constexpr bool EqualsIgnoringAsciiCase(std::wstring_view a, std::wstring_view b) {
    return EqualsIgnoringAsciiCase<wchar_t>(a, b);
}

// Three-way order of two zero-terminated texts with ASCII letter case ignored, by folded
// unit value: below zero, zero or above zero.
template <typename Unit>
constexpr int CompareIgnoringAsciiCase(const Unit* a, const Unit* b) {
    for (;; ++a, ++b) {
        const std::uint32_t x = FoldAsciiCase(*a);
        const std::uint32_t y = FoldAsciiCase(*b);
        if (x != y) return x < y ? -1 : 1;
        if (x == 0) return 0;
    }
}
