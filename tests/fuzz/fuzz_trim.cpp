// trim: removes exactly the tab, line feed, carriage return and space units at both ends.
#include <cstddef>
#include <cstdint>
#include <string>

#include "cookies/cookie_pair.h"
#include "fuzz_support.h"

namespace {
bool IsCookieSpace(wchar_t c) {
    return c == L'\t' || c == L'\n' || c == L'\r' || c == L' ';
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::wstring input = fuzz::WideFromBytes(data, size);
    const std::wstring result = trim(input);

    // The expected result is worked out here without trim. For L" a b\n", leading ends at 1.
    std::size_t leading = 0;
    while (leading < input.size() && IsCookieSpace(input[leading])) ++leading;
    if (leading == input.size()) {
        FUZZ_CHECK(result.empty(), "all whitespace trims to the empty text");
        return 0;
    }
    // This check stands before the next one because front() and back() are undefined on an empty
    // string.
    FUZZ_CHECK(!result.empty(), "content survives");
    FUZZ_CHECK(!IsCookieSpace(result.front()) && !IsCookieSpace(result.back()),
               "no whitespace is left at either end");
    // A result longer than the rest of the input fails here too, since compare clamps its range.
    // With L" a b\n" the result L"a b" matches from index 1, and the loop then checks only index
    // 4.
    FUZZ_CHECK(input.compare(leading, result.size(), result) == 0,
               "the result is the input from its first content unit");
    for (std::size_t i = leading + result.size(); i < input.size(); ++i) {
        FUZZ_CHECK(IsCookieSpace(input[i]), "only whitespace is cut from the end");
    }
    FUZZ_CHECK(trim(result) == result, "trimming twice changes nothing");
    return 0;
}
