// The seam's text pieces on this side, with the results their Windows counterparts give.
#include <gtest/gtest.h>

#include <locale.h>

#include <string>

#include "platform/seam.h"

namespace {

// The measured size must equal the size written, so each row that goes through here also checks
// that the two modes of WideToUtf8 agree. An empty text would give an empty string, since a length
// of 0 returns 0.
std::string Utf8(const std::wstring& text) {
    const int size = WideToUtf8(text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::string out(static_cast<std::size_t>(size), '\0');
    EXPECT_EQ(WideToUtf8(text.data(), static_cast<int>(text.size()), out.data(), size), size);
    return out;
}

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
    // A length of zero returns 0 even though pointer and buffer are usable, so a caller cannot
    // tell empty text from a failure by the return value alone.
    EXPECT_EQ(WideToUtf8(L"abc", 0, out, 4), 0);
    EXPECT_EQ(WideToUtf8(L"\u00e9\u00e9\u00e9", 3, out, 4), 0);
    EXPECT_EQ(ThreadLastError(), 122u);
    // A length of -1 reads up to the terminator and converts it too: 3 letters and 1 zero byte
    // fill the 4-byte buffer exactly, which is what lets the next check read it as a C string.
    EXPECT_EQ(WideToUtf8(L"abc", -1, out, 4), 4) << "with the terminator";
    EXPECT_STREQ(out, "abc");
}

TEST(HostToAscii, ConvertsInternationalNames) {
    wchar_t out[64];
    const std::wstring name = L"b\u00fccher.example";
    const int units = HostToAscii(name.data(), static_cast<int>(name.size()), out, 64);
    // The result is built from the returned count, which leaves out any terminator.
    EXPECT_EQ(std::wstring(out, static_cast<std::size_t>(units)), L"xn--bcher-kva.example");
    EXPECT_EQ(HostToAscii(name.data(), static_cast<int>(name.size()), out, 5), 0);
    EXPECT_EQ(ThreadLastError(), 122u);
    const std::wstring unpaired(1, static_cast<wchar_t>(0xDC00));
    EXPECT_EQ(HostToAscii(unpaired.data(), 1, out, 64), 0);
}

// The boundary rows take the lowest and highest code point of each encoded length. For example
// 0x7FF, eleven one-bits, splits into five and six and gives DF BF, while 0x800 is the first to
// need three bytes, E0 A0 80.
TEST(WideToUtf8, EncodesEveryLengthAndReplacesEachBadUnit) {
    // One replacement stands for one bad unit, never for a run of them: the pair 0xD83D, 0xDE00
    // must give six bytes, not three and not the four of a joined character.
    const std::string bad = "\xEF\xBF\xBD";
    const struct {
        const char* what;
        std::wstring text;
        std::string utf8;
    } rows[] = {
        {"two-byte boundaries", {0x80, 0x7FF}, "\xC2\x80\xDF\xBF"},
        {"three-byte boundaries", {0x800, 0xFFFF}, "\xE0\xA0\x80\xEF\xBF\xBF"},
        {"four-byte boundaries", {0x10000, 0x10FFFF}, "\xF0\x90\x80\x80\xF4\x8F\xBF\xBF"},
        {"high surrogate alone", {L'a', 0xD800, L'b'}, "a" + bad + "b"},
        {"low surrogate alone", {0xDFFF}, bad},
        {"a surrogate pair is two bad units in UTF-32", {0xD83D, 0xDE00}, bad + bad},
        {"beyond U+10FFFF", {0x110000, static_cast<wchar_t>(0x7FFFFFFF)}, bad + bad},
        {"negative unit", {static_cast<wchar_t>(-1)}, bad},
        {"embedded zero", {L'a', 0, L'b'}, std::string("a\0b", 3)},
    };
    for (const auto& row : rows) {
        // Names the row in failures raised inside Utf8 as well, whose own size check knows nothing
        // of the table.
        SCOPED_TRACE(row.what);
        EXPECT_EQ(Utf8(row.text), row.utf8);
    }
}

TEST(WideToUtf8, MeasuresWithTheTerminatorAndWritesNothingWhenShort) {
    EXPECT_EQ(WideToUtf8(L"\u00e9", -1, nullptr, 0), 3);
    // The two x's show whether a refused call touched the buffer. Two bytes would hold the letter
    // alone, but the terminator makes it 3, so nothing may be written, not even the part that
    // fits.
    char small[2] = {'x', 'x'};
    EXPECT_EQ(WideToUtf8(L"\u00e9", -1, small, 2), 0);
    EXPECT_EQ(ThreadLastError(), 122u);
    EXPECT_EQ(std::string(small, 2), "xx");
    char out[3] = {'x', 'x', 'x'};
    EXPECT_EQ(WideToUtf8(L"\u00e9", -1, out, 3), 3);
    // The explicit length 3 keeps the zero byte in the comparison; a plain literal would end
    // before it.
    EXPECT_EQ(std::string(out, 3), std::string("\xC3\xA9\0", 3));
}

// HostToAscii of the name; the units written, or "error N".
std::string Ascii(const std::wstring& name, int capacity = 256) {
    // The fill character cannot occur in a converted host name, so a changed unit after the result
    // reveals an overrun.
    std::wstring out(static_cast<std::size_t>(capacity), L'#');
    const int units = HostToAscii(name.data(), static_cast<int>(name.size()), out.data(), capacity);
    if (units == 0) return "error " + std::to_string(ThreadLastError());
    std::string ascii;
    // The units are expected to be ASCII, so narrowing each to a char loses nothing.
    for (int i = 0; i < units; ++i) ascii += static_cast<char>(out[static_cast<std::size_t>(i)]);
    // When the name fills the buffer, as 21 units in a capacity of 21, there is no unit after it
    // to look at.
    if (units < capacity) {
        EXPECT_EQ(out[static_cast<std::size_t>(units)], L'#') << "written past the units";
    }
    return ascii;
}

// Besides the scripts, the rows hold that capitals are folded before encoding, that a final dot
// survives, and that labels already in ASCII pass through unchanged next to encoded ones.
TEST(HostToAscii, ConvertsNamesOfEveryScript) {
    const struct {
        std::wstring name;
        std::string ascii;
    } rows[] = {
        {L"B\u00dcCHER.Example", "xn--bcher-kva.example"},
        {L"\u2603.net", "xn--n3h.net"},
        {L"\u043f\u0440\u0438\u043c\u0435\u0440.\u0438\u0441\u043f\u044b\u0442\u0430\u043d\u0438"
         L"\u0435",
         "xn--e1afmkfd.xn--80akhbyknj4f"},
        {L"\u4f8b\u3048.\u30c6\u30b9\u30c8", "xn--r8jz45g.xn--zckzah"},
        {std::wstring(1, static_cast<wchar_t>(0x1F600)) + L".example", "xn--e28h.example"},
        {L"www.b\u00fccher.example.", "www.xn--bcher-kva.example."},
        {L"example.com", "example.com"},
    };
    for (const auto& row : rows) EXPECT_EQ(Ascii(row.name), row.ascii);
}

// The two length rows sit just past separate limits. The label is 1 + 63 = 64 characters where DNS
// allows 63. The long name keeps its labels short but comes to 4 * 60 + 4 dots + 21 = 265
// characters. That also exceeds Ascii's default buffer of 256, yet the number expected is the one
// for a bad name, not the one for a small buffer.
TEST(HostToAscii, NamesWithoutAnAsciiFormAreRefused) {
    const std::string invalidName = "error 123";
    const struct {
        const char* what;
        std::wstring name;
    } rows[] = {
        {"U+FFFD", L"b\ufffdcher.example"},
        {"an unpaired surrogate", {L'b', wchar_t(0xD800), L'.', L'x'}},
        {"a unit beyond U+10FFFF", {L'b', wchar_t(0x110000), L'.', L'x'}},
        {"a zero unit inside", {L'b', L'\0', L'\u00fc'}},
        {"a space", L"b\u00fc cher.example"},
        {"a slash", L"b\u00fc/cher.example"},
        {"an @", L"b\u00fc@cher.example"},
        {"a colon", L"b\u00fc:81"},
        {"a leading hyphen", L"-b\u00fccher.example"},
        {"a label of 64 characters", L"\u00fc" + std::wstring(63, L'a') + L".example"},
        {"a name of more than 255 characters",
         std::wstring(60, L'a') + L"." + std::wstring(60, L'b') + L"." + std::wstring(60, L'c') +
             L"." + std::wstring(60, L'd') + L".\u00fc" + std::wstring(20, L'e')},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(Ascii(row.name), invalidName);
    }
}

TEST(HostToAscii, FitsExactlyOrWritesNothing) {
    const std::wstring name = L"b\u00fccher.example";  // 21 ASCII units
    // No room for a terminator is required: 13 units for the first label, a dot and 7 more make
    // 21, and one unit less is refused.
    EXPECT_EQ(Ascii(name, 21), "xn--bcher-kva.example");
    EXPECT_EQ(Ascii(name, 20), "error 122");
    // A null buffer with capacity 0 measures, as in WideToUtf8, instead of failing.
    EXPECT_EQ(HostToAscii(name.data(), static_cast<int>(name.size()), nullptr, 0), 21);
}

TEST(HostToAscii, WorksInTheCLocaleAndLeavesTheThreadsLocaleAlone) {
    // The test program sets no locale: the process runs in "C", where a conversion library
    // reads no byte above 0x7F unless the call provides a UTF-8 locale itself.
    ASSERT_STREQ(setlocale(LC_CTYPE, nullptr), "C");
    // Passing a zero locale only queries the calling thread's current one. The handle is compared
    // after the conversion because a locale left switched would alter whatever this thread runs
    // next.
    const locale_t before = uselocale(static_cast<locale_t>(0));
    EXPECT_EQ(Ascii(L"b\u00fccher.example"), "xn--bcher-kva.example");
    EXPECT_EQ(uselocale(static_cast<locale_t>(0)), before);
    // uselocale covers the thread and setlocale the process, so both are checked.
    EXPECT_STREQ(setlocale(LC_CTYPE, nullptr), "C");
}

TEST(Teardown, TheDetachStepRunsAtTeardown) {
    EXPECT_TRUE(DetachAtTeardown());
}

}  // namespace
