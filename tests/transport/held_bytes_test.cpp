// Received cookie bytes that are no UTF-8, held in wide text and given back byte for byte,
// while the copy-out to the host shows each as U+FFFD.
#include <gtest/gtest.h>

#include <string>

#include "platform/seam.h"
#include "utf8_codec.h"

namespace {

std::wstring Held(const std::string& bytes) {
    std::wstring wide;
    AppendWideHoldingBytes(bytes, wide);
    return wide;
}

std::string Released(const std::wstring& wide) {
    std::string bytes;
    AppendUtf8ReleasingBytes(wide.data(), wide.size(), bytes);
    return bytes;
}

std::string CopiedOut(const std::wstring& wide) {
    std::string out(wide.size() * 4, '\0');
    out.resize(static_cast<std::size_t>(WideToUtf8(wide.data(), static_cast<int>(wide.size()),
                                                   out.data(), static_cast<int>(out.size()))));
    return out;
}

TEST(HeldBytes, BytesThatAreNoUtf8AreHeldOneUnitEach) {
    const struct {
        const char* name;
        std::string bytes;
        std::wstring wide;
        std::string copiedOut;
    } rows[] = {
        {"ASCII", "a=1", L"a=1", "a=1"},
        {"a Latin-1 byte", "caf\xE9", L"caf\xDCE9", "caf\xEF\xBF\xBD"},
        {"well-formed UTF-8", "\xC3\xA9\xF0\x9F\x98\x80", L"\u00E9\U0001F600",
         "\xC3\xA9\xF0\x9F\x98\x80"},
        {"a sequence cut by ASCII", "\xE2\x82x", L"\xDCE2\xDC82x", "\xEF\xBF\xBD\xEF\xBF\xBDx"},
        {"a lone continuation byte and 0xFF", "\x80\xFF", L"\xDC80\xDCFF",
         "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"an overlong form", "\xC0\xAF", L"\xDCC0\xDCAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"a surrogate's UTF-8 form", "\xED\xB2\x80", L"\xDCED\xDCB2\xDC80",
         "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"above U+10FFFF", "\xF4\x90\x80\x80", L"\xDCF4\xDC90\xDC80\xDC80",
         "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::wstring wide = Held(row.bytes);
        EXPECT_EQ(wide, row.wide);
        EXPECT_EQ(Released(wide), row.bytes);
        EXPECT_EQ(CopiedOut(wide), row.copiedOut);
    }
}

// Every byte pair, and every byte before and after a well-formed character, comes back whole.
TEST(HeldBytes, EveryPairOfBytesComesBackWhole) {
    for (int first = 0; first < 256; ++first) {
        for (int second = 0; second < 256; ++second) {
            const std::string bytes = {static_cast<char>(first), static_cast<char>(second)};
            for (const std::string& text : {bytes, bytes + "\xC3\xA9", "\xC3\xA9" + bytes}) {
                const std::string back = Released(Held(text));
                if (back != text) {
                    FAIL() << "bytes " << first << ", " << second << " came back otherwise";
                }
            }
        }
    }
}

// Units outside U+DC80 to U+DCFF are text: well-formed ones go out as UTF-8, other ill-formed
// ones as U+FFFD, as they would without holding.
TEST(HeldBytes, OnlyTheHeldRangeIsReleased) {
    const std::wstring wide = {0xDC7F, 0xDC80, 0xDCFF, 0xDD00, 0xD800, 0x00E9, L'x'};
    EXPECT_EQ(Released(wide), "\xEF\xBF\xBD\x80\xFF\xEF\xBF\xBD\xEF\xBF\xBD\xC3\xA9x");
    std::string plain;
    AppendUtf8(wide.data(), wide.size(), plain);
    EXPECT_EQ(plain, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xC3\xA9x");
    std::wstring replaced;
    AppendWide("caf\xE9", replaced);
    EXPECT_EQ(replaced, L"caf\xFFFD");
}

}  // namespace
