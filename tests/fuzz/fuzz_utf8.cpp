// The wide-text-to-UTF-8 conversion: the size it reports is the size it writes, what it
// writes is well-formed UTF-8 (ill-formed units become U+FFFD), and a buffer too small by
// one byte is refused without a byte written.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "error_numbers.h"
#include "fuzz_support.h"
#include "platform/seam.h"

namespace {

constexpr char UNTOUCHED = '\x5A';

// A heap buffer of exactly size bytes (so that the address sanitizer sees any write past
// it), filled with UNTOUCHED.
std::unique_ptr<char[]> Buffer(std::size_t size) {
    std::unique_ptr<char[]> buffer(new char[size == 0 ? 1 : size]);
    std::memset(buffer.get(), UNTOUCHED, size == 0 ? 1 : size);
    return buffer;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    // The first byte chooses how the length is given: explicitly, or as zero-terminated.
    const bool zeroTerminated = (data[0] & 1) != 0;
    const std::wstring input = fuzz::WideFromBytes(data + 1, size - 1);
    const std::wstring converted = zeroTerminated ? fuzz::UpToZero(input) + L'\0' : input;
    const int srcLength = zeroTerminated ? -1 : static_cast<int>(input.size());
    const std::string expected = fuzz::ReferenceUtf8(converted);

    SetThreadLastError(0);
    const int measured = WideToUtf8(input.c_str(), srcLength, nullptr, 0);
    if (converted.empty()) {
        FUZZ_CHECK(measured == 0, "an empty input is refused");
        FUZZ_CHECK(ThreadLastError() == PLATFORM_ERROR_INVALID_PARAMETER,
                   "an empty input is a bad argument");
        return 0;
    }
    FUZZ_CHECK(measured == static_cast<int>(expected.size()), "the size query counts every byte");

    auto exact = Buffer(static_cast<std::size_t>(measured));
    const int written = WideToUtf8(input.c_str(), srcLength, exact.get(), measured);
    FUZZ_CHECK(written == measured, "the conversion writes the size the query gave");
    FUZZ_CHECK(std::memcmp(exact.get(), expected.data(), expected.size()) == 0,
               "each unit becomes its UTF-8 form, ill-formed ones U+FFFD");
    FUZZ_CHECK(fuzz::IsValidUtf8(exact.get(), static_cast<std::size_t>(written)),
               "the output is well-formed UTF-8");

    auto shortBuffer = Buffer(static_cast<std::size_t>(measured - 1));
    SetThreadLastError(0);
    const int refused = WideToUtf8(input.c_str(), srcLength, shortBuffer.get(), measured - 1);
    if (measured > 1) {
        FUZZ_CHECK(refused == 0, "a buffer one byte short is refused");
        FUZZ_CHECK(ThreadLastError() == PLATFORM_ERROR_INSUFFICIENT_BUFFER,
                   "a short buffer says so");
        for (int i = 0; i < measured - 1; ++i) {
            FUZZ_CHECK(shortBuffer[i] == UNTOUCHED, "a refused conversion writes nothing");
        }
    } else {
        FUZZ_CHECK(refused == measured, "size 0 with a buffer is a size query");
    }
    return 0;
}
