// A port as a URL's authority and the Origin line write it: ':' and its decimal digits. The
// library's reading of a URL and the Windows side's rebuilt URL write it alike.
#pragma once

#include <cstddef>
#include <cstdint>

// Room for ':' and the five digits of the largest port, and the terminating zero.
inline constexpr std::size_t PORT_TEXT_CAPACITY = 7;

// Writes ':' and the port's digits into text, zero-terminated; returns the count written.
inline std::size_t WritePortText(wchar_t (&text)[PORT_TEXT_CAPACITY], std::uint16_t port) {
    wchar_t digits[PORT_TEXT_CAPACITY];
    std::size_t count = 0;
    for (unsigned value = port; count == 0 || value != 0; value /= 10) {
        digits[count++] = static_cast<wchar_t>(L'0' + value % 10);
    }
    std::size_t at = 0;
    text[at++] = L':';
    while (count > 0) text[at++] = digits[--count];
    text[at] = L'\0';
    return at;
}
