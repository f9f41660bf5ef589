// Where wide text may be cut short: never between the two halves of a surrogate pair, since a
// half alone is no character. Where wchar_t is UTF-16 (Windows) a pair is one character beyond
// U+FFFF; where it is UTF-32 (Linux) every unit is a whole character and the cut falls where it
// is asked to, and a pair of surrogate values there (ill-formed text) is kept together all the
// same, so that one text is cut alike on both builds.
#pragma once

#include <cstddef>
#include <cstdint>

#include "text/header_text.h"

template <typename Unit>
constexpr bool IsHighSurrogate(Unit unit) {
    const std::uint32_t value = UnitValue(unit);
    return value >= 0xD800 && value <= 0xDBFF;
}

template <typename Unit>
constexpr bool IsLowSurrogate(Unit unit) {
    const std::uint32_t value = UnitValue(unit);
    return value >= 0xDC00 && value <= 0xDFFF;
}

// How many of the first units of text to keep when at most most of them fit: most, or one
// fewer where the cut would fall inside a surrogate pair. text must hold at least most + 1
// units (its terminator counts), so that the unit after the cut can be looked at.
template <typename Unit>
constexpr std::size_t UnitsBeforeCut(const Unit* text, std::size_t most) {
    if (most == 0) return 0;
    return IsHighSurrogate(text[most - 1]) && IsLowSurrogate(text[most]) ? most - 1 : most;
}
