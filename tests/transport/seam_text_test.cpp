// The seam's text pieces on this side, with the results their Windows counterparts give.
#include <gtest/gtest.h>

#include <string>

#include "platform/seam.h"

namespace {

// Two passes: a null buffer with capacity 0 asks for the byte count, then the same call fills a
// string of exactly that size and must return the same count. The length goes in explicitly, so no
// terminator is counted.
std::string Utf8(const std::wstring& text) {
    const int size = WideToUtf8(text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::string out(static_cast<std::size_t>(size), '\0');
    EXPECT_EQ(WideToUtf8(text.data(), static_cast<int>(text.size()), out.data(), size), size);
    return out;
}

// One wchar_t holds a whole code point here, so 0x1F600 is a single unit that becomes four bytes.
// A surrogate or a value past 0x10FFFF becomes U+FFFD, the bytes EF BF BD.
TEST(WideToUtf8, ConvertsAndReplacesWhatIsNoCharacter) {
    const struct {
        std::wstring text;
        std::string utf8;
    } rows[] = {
        {L"plain", "plain"},
        {L"\u00e9\u4e2d", "\xc3\xa9\xe4\xb8\xad"},
        {std::wstring(1, static_cast<wchar_t>(0x1F600)), "\xf0\x9f\x98\x80"},
        {std::wstring(1, static_cast<wchar_t>(0xD800)), "\xef\xbf\xbd"},
        {std::wstring(1, static_cast<wchar_t>(0x110000)), "\xef\xbf\xbd"},
    };
    for (const auto& row : rows) EXPECT_EQ(Utf8(row.text), row.utf8);
}

TEST(WideToUtf8, RefusesBadArgumentsAndSmallBuffers) {
    char out[4];
    EXPECT_EQ(WideToUtf8(nullptr, 3, out, 4), 0);
    EXPECT_EQ(ThreadLastError(), 87u);
    EXPECT_EQ(WideToUtf8(L"abc", 0, out, 4), 0);
    // Capacity counts bytes, not units: three units of two bytes each need 6, and the buffer has
    // 4.
    EXPECT_EQ(WideToUtf8(L"\u00e9\u00e9\u00e9", 3, out, 4), 0);
    EXPECT_EQ(ThreadLastError(), 122u);
    EXPECT_EQ(WideToUtf8(L"abc", -1, out, 4), 4) << "with the terminator";
    EXPECT_STREQ(out, "abc");
}

TEST(HostToAscii, ConvertsInternationalNames) {
    wchar_t out[64];
    const std::wstring name = L"b\u00fccher.example";
    const int units = HostToAscii(name.data(), static_cast<int>(name.size()), out, 64);
    EXPECT_EQ(std::wstring(out, static_cast<std::size_t>(units)), L"xn--bcher-kva.example");
    // The ASCII form takes 21 units, so 5 are too few.
    EXPECT_EQ(HostToAscii(name.data(), static_cast<int>(name.size()), out, 5), 0);
    EXPECT_EQ(ThreadLastError(), 122u);
    const std::wstring unpaired(1, static_cast<wchar_t>(0xDC00));
    EXPECT_EQ(HostToAscii(unpaired.data(), 1, out, 64), 0);
}

TEST(Teardown, TheDetachStepRunsAtTeardown) {
    EXPECT_TRUE(DetachAtTeardown());
}

}  // namespace
