// The limits of a request's URL, the library's own rules on both builds. Lengths count wchar_t
// units as the URL gave them: UTF-16 units on Windows, UTF-32 units on Linux. The platforms size
// their own buffers from these.
#pragma once

#include <cstddef>

// The longest host, in the form it goes out (ASCII, after any IDNA conversion).
inline constexpr std::size_t MAX_HOST_UNITS = 255;
// Room for such a host and its terminating zero.
inline constexpr std::size_t HOST_NAME_CAPACITY = MAX_HOST_UNITS + 1;

// The longest request target: the path with its query, without the fragment, with the '/' put
// in front of a query that follows the authority.
inline constexpr std::size_t MAX_TARGET_UNITS = 2047;
