/*
 * Reads texts through pointers to the exports and checks that the reported counts agree. The
 * checks are EXPECTs, so a mismatch marks the test as failed but the caller still gets a text.
 */
#include "read_text.h"

#include <cstddef>
#include <cstdio>

#include <gtest/gtest.h>

namespace vhtest {

std::string ReadText(CopyOutFn copyOut, int handle) {
    const CopiedText copied = CopyOutWhole(copyOut, handle);
    EXPECT_EQ(copied.stored, copied.size) << "the size changed between two reads";
    EXPECT_TRUE(copied.terminated) << "no zero byte after the text";
    return copied.text;
}

std::string LastErrorText(LastErrorFn getLastError, int handle) {
    const int size = getLastError(handle, nullptr, nullptr);
    // For a five-character message size is 6, and the second call must both return and store 5.
    // The 0x7f filler lets a terminator that was not written show.
    std::string text(static_cast<std::size_t>(size > 0 ? size : 1), '\x7f');
    int length = size;
    const int count = getLastError(handle, text.data(), &length);
    EXPECT_EQ(count, size - 1) << "the count with and without the zero byte";
    EXPECT_EQ(length, size - 1) << "the count stored";
    if (count >= 0 && count < size) {
        EXPECT_EQ(text[static_cast<std::size_t>(count)], '\0') << "the zero byte after the text";
    }
    text.resize(static_cast<std::size_t>(count > 0 ? count : 0));
    return text;
}

std::string ErrorText(unsigned long code) {
    // Even a 64-bit code fits: 15 + 20 + 4 + 16 + 1 characters and the zero byte make 57.
    char text[64];
    std::snprintf(text, sizeof text, "WinHTTP error: %lu (0x%08lX)", code, code);
    return text;
}

}  // namespace vhtest
