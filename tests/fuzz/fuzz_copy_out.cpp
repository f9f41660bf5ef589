// The two ways text leaves the library. CopyOutText: never a byte past the capacity, a cut
// copy with its zero byte, the full size stored. CopyOutErrorMessage: the whole message or
// no usable text, and the sizes it returns.
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "copy_out.h"
#include "fuzz_support.h"

namespace {

constexpr char UNTOUCHED = '\x5A';
// Capacities up to this get a buffer of exactly that size; larger ones one just big enough
// for what may be written, so that any write beyond it is still caught.
constexpr int LARGEST_EXACT_BUFFER = 1 << 16;

struct Input {
    bool nullBuffer;
    bool nullLength;
    bool errorMessage;
    std::uint8_t capacityMode;
    std::int32_t capacityValue;
    const std::uint8_t* rest;
    std::size_t restSize;
};

bool ReadInput(const std::uint8_t* data, std::size_t size, Input& in) {
    if (size < 6) return false;
    in.nullBuffer = (data[0] & 1) != 0;
    in.nullLength = (data[0] & 2) != 0;
    in.errorMessage = (data[0] & 4) != 0;
    in.capacityMode = data[1];
    std::uint32_t raw =
        data[2] | (data[3] << 8) | (data[4] << 16) | (static_cast<std::uint32_t>(data[5]) << 24);
    std::memcpy(&in.capacityValue, &raw, sizeof(raw));
    in.rest = data + 6;
    in.restSize = size - 6;
    return true;
}

// Most inputs get a capacity near the text's size, where the cuts happen; the rest any
// 32-bit value, negative and huge ones included.
int ChooseCapacity(const Input& in, int needed) {
    if (in.capacityMode < 0x80) {
        return needed + static_cast<std::int8_t>(in.capacityValue & 0xFF) % 8;
    }
    if (in.capacityMode < 0xC0) return static_cast<int>(in.capacityValue & 0x0F) - 2;
    return in.capacityValue;
}

std::size_t BufferSize(int capacity, int needed) {
    if (capacity <= 0) return 1;
    if (capacity <= LARGEST_EXACT_BUFFER) return static_cast<std::size_t>(capacity);
    return static_cast<std::size_t>(needed) + 1;
}

void CheckText(const Input& in) {
    const std::wstring text = fuzz::WideFromBytes(in.rest, in.restSize);
    const std::string utf8 = fuzz::ReferenceUtf8(text);
    const int needed = static_cast<int>(utf8.size());
    const int capacity = ChooseCapacity(in, needed);
    const std::size_t bufferSize = BufferSize(capacity, needed);
    std::unique_ptr<char[]> buffer(new char[bufferSize]);
    std::memset(buffer.get(), UNTOUCHED, bufferSize);

    int length = capacity;
    CopyOutText(text.data(), text.size(), in.nullBuffer ? nullptr : buffer.get(),
                in.nullLength ? nullptr : &length);

    std::size_t written = 0;
    if (in.nullLength) {
        // Nothing at all happens.
    } else {
        FUZZ_CHECK(length == needed, "the full UTF-8 size is stored");
        if (!in.nullBuffer && capacity > 0 && needed > 0) {
            const int copied = needed < capacity - 1 ? needed : capacity - 1;
            FUZZ_CHECK(
                std::memcmp(buffer.get(), utf8.data(), static_cast<std::size_t>(copied)) == 0,
                "the copy is the front of the UTF-8 text");
            FUZZ_CHECK(buffer[static_cast<std::size_t>(copied)] == '\0', "a zero byte follows");
            written = static_cast<std::size_t>(copied) + 1;
        }
    }
    for (std::size_t i = written; i < bufferSize; ++i) {
        FUZZ_CHECK(buffer[i] == UNTOUCHED, "nothing is written past the copy");
    }
}

void CheckErrorMessage(const Input& in) {
    std::uint32_t code = 0;
    for (std::size_t i = 0; i < in.restSize && i < 4; ++i)
        code |= std::uint32_t{in.rest[i]} << (8 * i);
    char expected[64];
    const int count = std::snprintf(expected, sizeof(expected), "WinHTTP error: %lu (0x%08X)",
                                    static_cast<unsigned long>(code), code);
    const int capacity = ChooseCapacity(in, count);
    const std::size_t bufferSize = BufferSize(capacity, count);
    std::unique_ptr<char[]> buffer(new char[bufferSize]);
    std::memset(buffer.get(), UNTOUCHED, bufferSize);

    int length = capacity;
    const int result = CopyOutErrorMessage(code, in.nullBuffer ? nullptr : buffer.get(),
                                           in.nullLength ? nullptr : &length);
    if (in.nullLength) {
        FUZZ_CHECK(result == count + 1, "a size query counts the zero byte");
    } else {
        FUZZ_CHECK(result == count && length == count, "the size without the zero byte");
    }
    const bool fits = !in.nullLength && !in.nullBuffer && capacity > count;
    if (fits) {
        FUZZ_CHECK(std::memcmp(buffer.get(), expected, static_cast<std::size_t>(count) + 1) == 0,
                   "a buffer with room gets the whole message and its zero byte");
    }
    // Never a byte past the capacity, and nothing at all without a usable buffer.
    const std::size_t limit = fits ? static_cast<std::size_t>(count) + 1
                              : (in.nullLength || in.nullBuffer || capacity <= 0)
                                  ? 0
                                  : static_cast<std::size_t>(capacity);
    for (std::size_t i = limit; i < bufferSize; ++i) {
        FUZZ_CHECK(buffer[i] == UNTOUCHED, "nothing is written past the message or capacity");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Input in{};
    if (!ReadInput(data, size, in)) return 0;
    if (in.errorMessage) {
        CheckErrorMessage(in);
    } else {
        CheckText(in);
    }
    return 0;
}
