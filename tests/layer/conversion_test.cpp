// WideCharToMultiByte as the library uses it: wide text (UTF-32 here) to UTF-8, with every
// unit that is no Unicode scalar value written as U+FFFD, never refused.
#include <gtest/gtest.h>

#include <string>

#include "winhttp_api.h"

namespace {

struct ConversionCase {
    const char* what;
    std::wstring text;
    std::string utf8;
};

std::string Convert(const std::wstring& text) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                         nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size), '\0');
    const int written = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                            out.data(), size, nullptr, nullptr);
    EXPECT_EQ(written, size);
    return out;
}

TEST(Utf8Conversion, EncodesScalarsAndReplacesTheRest) {
    const std::string replacement = "\xEF\xBF\xBD";
    const ConversionCase cases[] = {
        {"ASCII", L"a=1; b", "a=1; b"},
        {"two-byte boundaries", {0x80, 0x7FF}, "\xC2\x80\xDF\xBF"},
        {"three-byte boundaries", {0x800, 0xFFFF}, "\xE0\xA0\x80\xEF\xBF\xBF"},
        {"four-byte boundaries", {0x10000, 0x10FFFF}, "\xF0\x90\x80\x80\xF4\x8F\xBF\xBF"},
        {"Cyrillic", L"\x043F\x0440\x0438", "\xD0\xBF\xD1\x80\xD0\xB8"},
        {"high surrogate alone", {L'a', 0xD800, L'b'}, "a" + replacement + "b"},
        {"low surrogate alone", {0xDFFF}, replacement},
        {"a surrogate pair is two bad units in UTF-32",
         {0xD83D, 0xDE00},
         replacement + replacement},
        {"beyond U+10FFFF",
         {0x110000, static_cast<wchar_t>(0x7FFFFFFF)},
         replacement + replacement},
        {"negative unit", {static_cast<wchar_t>(-1)}, replacement},
        {"embedded zero", {L'a', 0, L'b'}, std::string("a\0b", 3)},
    };
    for (const ConversionCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Convert(c.text), c.utf8);
    }
}

TEST(Utf8Conversion, MeasuresRefusesAndTerminates) {
    // -1: up to and including the terminating zero.
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, L"\x00E9", -1, nullptr, 0, nullptr, nullptr), 3);
    char out[3] = {'x', 'x', 'x'};
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, L"\x00E9", -1, out, 3, nullptr, nullptr), 3);
    EXPECT_EQ(std::string(out, 3), std::string("\xC3\xA9\0", 3));

    // Too small: nothing written, 122.
    char small[2] = {'x', 'x'};
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, L"\x00E9", -1, small, 2, nullptr, nullptr), 0);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(std::string(small, 2), "xx");

    // Bad arguments: 87.
    for (int length : {0, -2}) {
        SetLastError(0);
        EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, L"a", length, nullptr, 0, nullptr, nullptr), 0);
        EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    }
    SetLastError(0);
    EXPECT_EQ(WideCharToMultiByte(1252, 0, L"a", 1, nullptr, 0, nullptr, nullptr), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

}  // namespace
