/*
 * Delivers text into a caller's buffer and its size through length, which is read as the capacity
 * before the size, without the zero byte, replaces it. CopyOutText converts through a scratch
 * block and may cut the text short. CopyOutErrorMessage formats on the stack and copies everything
 * or nothing.
 */
#include "copy_out.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <new>

#include "platform/seam.h"

namespace {

// Room for the longest message (38 characters) and its zero byte, with some to spare.
constexpr std::size_t MESSAGE_CAPACITY = 64;

int Utf8Size(const wchar_t* text, std::size_t size) {
    // WideToUtf8 takes the size as an int, so a longer text counts as 0 bytes.
    if (size == 0 || size > INT_MAX) return 0;
    return WideToUtf8(text, static_cast<int>(size), nullptr, 0);
}

}  // namespace

void CopyOutText(const wchar_t* text, std::size_t size, char* buffer, int* length) {
    const int needed = Utf8Size(text, size);
    if (length == nullptr) return;
    const int capacity = *length;
    if (buffer != nullptr && capacity > 0 && needed > 0) {
        // If this allocation fails, the buffer stays untouched but the size is still stored.
        char* scratch = new (std::nothrow) char[static_cast<std::size_t>(needed) + 1];
        if (scratch != nullptr) {
            const int converted = WideToUtf8(text, static_cast<int>(size), scratch, needed);
            if (converted == needed) {
                // One byte is kept for the zero: 10 bytes needed with a capacity of 8 copies 7.
                const int copied = needed < capacity - 1 ? needed : capacity - 1;
                std::memcpy(buffer, scratch, static_cast<std::size_t>(copied));
                buffer[copied] = '\0';
            }
            delete[] scratch;
        }
    }
    *length = needed;
}

int CopyOutErrorMessage(std::uint32_t code, char* buffer, int* length) {
    // The message is ASCII: its UTF-8 form is itself.
    char message[MESSAGE_CAPACITY];
    const int written =
        std::snprintf(message, sizeof(message), "WinHTTP error: %lu (0x%08X)",
                      static_cast<unsigned long>(code), static_cast<unsigned int>(code));
    const int count = written > 0 ? written : 0;
    if (length == nullptr) return count + 1;
    // Whole, with its zero byte, or not at all.
    if (buffer != nullptr && *length > count && count > 0) {
        // Code 12002 gives 33 characters, so a capacity of 34 is the least that gets here.
        std::memcpy(buffer, message, static_cast<std::size_t>(count) + 1);
    }
    *length = count;
    return count;
}
