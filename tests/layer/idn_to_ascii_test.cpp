// IdnToAscii as the library uses it: a host name that is not ASCII to its ASCII (IDNA) form, in
// any locale of the calling process, with the system function's answers for sizes and for
// names that have no ASCII form.
#include <gtest/gtest.h>
#include <locale.h>

#include <string>

#include "texts.h"
#include "winhttp_api.h"

namespace {

using vhtest::Narrow;

// Holds one conversion's outcome; ascii is empty whenever result is not positive, so a refused
// name never shows leftover filler.
struct Converted {
    int result;
    DWORD error;
    std::wstring ascii;
};

Converted ToAscii(const std::wstring& name, int size = 256) {
    std::wstring out(static_cast<std::size_t>(size), L'#');
    SetLastError(0);
    const int result = IdnToAscii(0, name.data(), static_cast<int>(name.size()), out.data(), size);
    // Read before anything else can change the thread's last error; it was zeroed above so that an
    // older error cannot pass for this call's.
    const DWORD error = GetLastError();
    out.resize(result > 0 ? static_cast<std::size_t>(result) : 0);
    return {result, error, out};
}

TEST(IdnToAscii, ConvertsNamesToTheirAsciiForm) {
    const struct {
        std::wstring name;
        std::wstring ascii;
    } rows[] = {
        {L"b\u00fccher.example", L"xn--bcher-kva.example"},
        {L"B\u00dcCHER.Example", L"xn--bcher-kva.example"},
        {L"\u2603.net", L"xn--n3h.net"},
        {L"\u043f\u0440\u0438\u043c\u0435\u0440.\u0438\u0441\u043f\u044b\u0442\u0430\u043d\u0438"
         L"\u0435",
         L"xn--e1afmkfd.xn--80akhbyknj4f"},
        {L"\u4f8b\u3048.\u30c6\u30b9\u30c8", L"xn--r8jz45g.xn--zckzah"},
        {L"\U0001F600.example", L"xn--e28h.example"},
        {L"www.b\u00fccher.example.", L"www.xn--bcher-kva.example."},
        {L"example.com", L"example.com"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(Narrow(row.name));
        const Converted c = ToAscii(row.name);
        EXPECT_EQ(c.result, static_cast<int>(row.ascii.size()));
        EXPECT_EQ(Narrow(c.ascii), Narrow(row.ascii));
    }
}

// Each row pairs a non-ASCII or invalid unit with one reason for refusal. The label row has 1 + 63
// = 64 characters, one over the DNS limit of 63. The long name has 265 characters, though each of
// its labels is short enough by itself, so only the total length is at fault.
TEST(IdnToAscii, NamesWithoutAnAsciiFormAreRefused) {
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
        const Converted c = ToAscii(row.name);
        EXPECT_EQ(c.result, 0);
        EXPECT_EQ(c.error, ERROR_INVALID_NAME);
    }
}

TEST(IdnToAscii, SizesZeroTerminationAndBadArguments) {
    const std::wstring name = L"b\u00fccher.example";  // 21 ASCII characters
    wchar_t out[32];
    // A length of -1 means the name ends at its zero, and that zero is then counted in the result:
    // 21 + 1 = 22. With an explicit length the result is 21.
    EXPECT_EQ(IdnToAscii(0, name.c_str(), -1, nullptr, 0), 22) << "size asked, with the zero";
    EXPECT_EQ(IdnToAscii(0, name.c_str(), static_cast<int>(name.size()), nullptr, 0), 21);
    EXPECT_EQ(IdnToAscii(0, name.c_str(), -1, out, 32), 22);
    EXPECT_EQ(std::wstring(out), L"xn--bcher-kva.example");

    SetLastError(0);
    // The 21 units would hold the text but not its zero, so the call fails instead of returning an
    // unterminated name.
    EXPECT_EQ(IdnToAscii(0, name.c_str(), -1, out, 21), 0) << "no room for the zero";
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    // The same 21 units are enough here: the 14 input units are given without their zero, so none
    // is written.
    EXPECT_EQ(IdnToAscii(0, name.c_str(), 14, out, 21), 21);

    // Each row spoils one argument of an otherwise valid call. A null output is refused only
    // together with a nonzero size; with size 0, as above, it asks for the size.
    const struct {
        const char* what;
        DWORD flags;
        const wchar_t* name;
        int length;
        wchar_t* out;
        int size;
    } bad[] = {
        {"flags", 1, name.c_str(), -1, out, 32},   {"null name", 0, nullptr, -1, out, 32},
        {"length 0", 0, name.c_str(), 0, out, 32}, {"length -2", 0, name.c_str(), -2, out, 32},
        {"size -1", 0, name.c_str(), -1, out, -1}, {"null output", 0, name.c_str(), -1, nullptr, 8},
    };
    for (const auto& row : bad) {
        SetLastError(0);
        EXPECT_EQ(IdnToAscii(row.flags, row.name, row.length, row.out, row.size), 0) << row.what;
        EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER) << row.what;
    }
}

TEST(IdnToAscii, WorksInTheCLocaleAndLeavesTheThreadsLocaleAlone) {
    // The test program never sets a locale: the process runs in "C", where the conversion
    // library reads no byte above 0x7F unless the call provides a UTF-8 locale itself.
    ASSERT_STREQ(setlocale(LC_CTYPE, nullptr), "C");
    // An argument of 0 queries the thread's locale without changing it. Comparing the handles
    // afterwards catches a conversion that switches locale and does not switch back; the setlocale
    // check below covers the process-wide locale.
    const locale_t before = uselocale(static_cast<locale_t>(0));
    EXPECT_EQ(Narrow(ToAscii(L"b\u00fccher.example").ascii), "xn--bcher-kva.example");
    EXPECT_EQ(uselocale(static_cast<locale_t>(0)), before);
    EXPECT_STREQ(setlocale(LC_CTYPE, nullptr), "C");
}

}  // namespace
