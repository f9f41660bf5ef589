// The character rules of header text, byte and wide forms side by side: each row names a unit
// or a text and what every rule says of it.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "text/header_text.h"

namespace {

// One unit and the expected answer of each rule. IsBlankOrLineEnd has no column because
// ExpectUnitRow derives it from blank and lineEnd.
struct UnitRow {
    std::uint32_t value;
    bool headerControl;   // IsHeaderControl
    bool controlOrTab;    // IsHeaderControlOrTab
    bool unicodeControl;  // IsUnicodeControl
    bool blank;           // IsBlank
    bool lineEnd;         // IsLineEnd
    bool token;           // IsTokenCharacter
};

// The rows sit on both sides of the borders between classes: 0x1F and space, 0x7F and 0x80, 0x9F
// and 0xA0. Tab is the one row where the first two rules differ, and 0x80 to 0x9F are controls to
// the Unicode rule alone.
constexpr UnitRow UNIT_ROWS[] = {
    // value  header  +tab   unicode blank  lineEnd token
    {0x00, true, true, true, false, false, false},
    {0x08, true, true, true, false, false, false},
    {'\t', false, true, true, true, false, false},
    {'\n', true, true, true, false, true, false},
    {'\r', true, true, true, false, true, false},
    {0x1F, true, true, true, false, false, false},
    {' ', false, false, false, true, false, false},
    {'!', false, false, false, false, false, true},
    {'"', false, false, false, false, false, false},
    {'(', false, false, false, false, false, false},
    {',', false, false, false, false, false, false},
    {'-', false, false, false, false, false, true},
    {'0', false, false, false, false, false, true},
    {':', false, false, false, false, false, false},
    {';', false, false, false, false, false, false},
    {'=', false, false, false, false, false, false},
    {'@', false, false, false, false, false, false},
    {'A', false, false, false, false, false, true},
    {'Z', false, false, false, false, false, true},
    {'[', false, false, false, false, false, false},
    {'^', false, false, false, false, false, true},
    {'`', false, false, false, false, false, true},
    {'z', false, false, false, false, false, true},
    {'|', false, false, false, false, false, true},
    {'~', false, false, false, false, false, true},
    {0x7F, true, true, true, false, false, false},
    {0x80, false, false, true, false, false, false},
    {0x9F, false, false, true, false, false, false},
    {0xA0, false, false, false, false, false, false},
    {0xFF, false, false, false, false, false, false},
};

// Wide units whose low byte is a character the rules look at: none of them is that character.
constexpr std::uint32_t WIDE_ONLY_VALUES[] = {0x10A, 0x10D, 0x120, 0x141, 0x17F, 0xD83D, 0xFF3A};

// Runs one row through every rule for the given unit type. The trace names the value and the form,
// since the same row is checked once as char and once as wchar_t.
template <typename Unit>
void ExpectUnitRow(const UnitRow& row, Unit unit) {
    SCOPED_TRACE(testing::Message() << "unit 0x" << std::hex << row.value << " as "
                                    << (sizeof(Unit) == 1 ? "byte" : "wide unit"));
    EXPECT_EQ(IsHeaderControl(unit), row.headerControl);
    EXPECT_EQ(IsHeaderControlOrTab(unit), row.controlOrTab);
    EXPECT_EQ(IsUnicodeControl(unit), row.unicodeControl);
    EXPECT_EQ(IsBlank(unit), row.blank);
    EXPECT_EQ(IsLineEnd(unit), row.lineEnd);
    EXPECT_EQ(IsBlankOrLineEnd(unit), row.blank || row.lineEnd);
    EXPECT_EQ(IsTokenCharacter(unit), row.token);
    // Guards against sign extension: the byte 0x80 must come back as 0x80, not as 0xFFFFFF80,
    // where char is signed.
    EXPECT_EQ(UnitValue(unit), row.value);
}

TEST(HeaderTextTest, ClassifiesEachUnitTheSameAsByteAndAsWideUnit) {
    for (const UnitRow& row : UNIT_ROWS) {
        // A char holds bytes from 0x80 up as negative numbers: still the same unit.
        ExpectUnitRow(row, static_cast<char>(row.value));
        ExpectUnitRow(row, static_cast<wchar_t>(row.value));
    }
    // Catches a rule that cuts a wide unit down to its low byte: 0x10A would then pass for LF,
    // 0x10D for CR, 0x120 for a space and 0x141 for the letter A.
    for (std::uint32_t value : WIDE_ONLY_VALUES) {
        const auto unit = static_cast<wchar_t>(value);
        SCOPED_TRACE(testing::Message() << "wide unit 0x" << std::hex << value);
        EXPECT_FALSE(IsHeaderControl(unit));
        EXPECT_FALSE(IsHeaderControlOrTab(unit));
        EXPECT_FALSE(IsUnicodeControl(unit));
        EXPECT_FALSE(IsBlankOrLineEnd(unit));
        EXPECT_FALSE(IsTokenCharacter(unit));
        // Folding must leave these alone too: 0x141 stays 0x141, although its low byte is a
        // capital letter.
        EXPECT_EQ(FoldAsciiCase(unit), value);
    }
}

// Every expected text is the result of applying one function to the original text; the functions
// are not chained, so unquoted still has the outer blanks.
struct TextRow {
    std::string_view text;
    bool token;
    bool holdsHeaderControl;
    std::string_view trimBlanks;
    std::string_view trimBlanksAndLineEnds;
    std::string_view trimBlanksAndTrailingLineEnds;
    std::string_view unquoted;
};

// The three trims differ in where they stop. For CR LF, space, v, space, CR LF the first stops at
// once at both ends and changes nothing, the second leaves v, and the third clears the tail but
// stops at the leading CR. UnquoteOnce takes off one pair of quotes and needs two of them, so a
// lone quote stays.
constexpr TextRow TEXT_ROWS[] = {
    {"", false, false, "", "", "", ""},
    {"Name", true, false, "Name", "Name", "Name", "Name"},
    {"X-Custom_1.2~", true, false, "X-Custom_1.2~", "X-Custom_1.2~", "X-Custom_1.2~",
     "X-Custom_1.2~"},
    {"a b", false, false, "a b", "a b", "a b", "a b"},
    {" \t v a \t ", false, false, "v a", "v a", "v a", " \t v a \t "},
    {"\tv\r\n", false, true, "v\r\n", "v", "v", "\tv\r\n"},
    {"\r\n v \r\n", false, true, "\r\n v \r\n", "v", "\r\n v", "\r\n v \r\n"},
    {" \rv", false, true, "\rv", "v", "\rv", " \rv"},
    {"v \r \r\n", false, true, "v \r \r\n", "v", "v", "v \r \r\n"},
    {" \t\r\n", false, true, "\r\n", "", "", " \t\r\n"},
    {"a\x7F", false, true, "a\x7F", "a\x7F", "a\x7F", "a\x7F"},
    {"a\tb", false, false, "a\tb", "a\tb", "a\tb", "a\tb"},
    {"\"quoted\"", false, false, "\"quoted\"", "\"quoted\"", "\"quoted\"", "quoted"},
    {"\"\"", false, false, "\"\"", "\"\"", "\"\"", ""},
    {"\"", false, false, "\"", "\"", "\"", "\""},
    {"\"\"x\"\"", false, false, "\"\"x\"\"", "\"\"x\"\"", "\"\"x\"\"", "\"x\""},
    {"\"open", false, false, "\"open", "\"open", "\"open", "\"open"},
    {"caf\xC3\xA9", false, false, "caf\xC3\xA9", "caf\xC3\xA9", "caf\xC3\xA9", "caf\xC3\xA9"},
};

// Makes one wide unit from each byte without decoding UTF-8. Going through UnitValue keeps 0xC3 as
// 0x00C3; casting a negative char directly would give a different unit, and the byte and wide
// results could no longer be compared.
std::wstring Widen(std::string_view text) {
    std::wstring wide;
    for (char c : text) wide += static_cast<wchar_t>(UnitValue(c));
    return wide;
}

TEST(HeaderTextTest, TrimsUnquotesAndChecksTextsTheSameAsBytesAndAsWideUnits) {
    for (const TextRow& row : TEXT_ROWS) {
        SCOPED_TRACE(testing::Message() << "text \"" << row.text << "\"");
        EXPECT_EQ(IsToken(row.text), row.token);
        EXPECT_EQ(HoldsHeaderControl(row.text), row.holdsHeaderControl);
        EXPECT_EQ(TrimBlanks(row.text), row.trimBlanks);
        EXPECT_EQ(TrimBlanksAndLineEnds(row.text), row.trimBlanksAndLineEnds);
        EXPECT_EQ(TrimBlanksAndTrailingLineEnds(row.text), row.trimBlanksAndTrailingLineEnds);
        EXPECT_EQ(UnquoteOnce(row.text), row.unquoted);

        const std::wstring wide = Widen(row.text);
        // The trims return views into wide, so it has to be a named string that outlives the
        // checks below.
        const std::wstring_view view = wide;
        EXPECT_EQ(IsToken(view), row.token);
        EXPECT_EQ(HoldsHeaderControl(view), row.holdsHeaderControl);
        EXPECT_EQ(TrimBlanks(view), Widen(row.trimBlanks));
        EXPECT_EQ(TrimBlanksAndLineEnds(view), Widen(row.trimBlanksAndLineEnds));
        EXPECT_EQ(TrimBlanksAndTrailingLineEnds(view), Widen(row.trimBlanksAndTrailingLineEnds));
        EXPECT_EQ(UnquoteOnce(view), Widen(row.unquoted));
    }
}

// The trims return a view into the text they were given, never a copy.
TEST(HeaderTextTest, TrimsReturnAViewIntoTheirText) {
    // The two leading spaces put the expected start two units in. Comparing pointers instead of
    // contents is what shows that the result still lies in the original text.
    const std::string_view text = "  value\r\n";
    EXPECT_EQ(TrimBlanks(text).data(), text.data() + 2);
    EXPECT_EQ(TrimBlanksAndLineEnds(text).data(), text.data() + 2);
    EXPECT_EQ(TrimBlanksAndTrailingLineEnds(text).data(), text.data() + 2);
    EXPECT_EQ(UnquoteOnce(std::string_view("\"v\"")).size(), 1u);
}

// A bare CR is replaced by exactly one space, so spaced is as long as text, and holds is true
// exactly when turned is above 0.
struct BareCrRow {
    std::string_view text;
    bool holds;  // HoldsBareCarriageReturn
    std::string_view spaced;
    std::size_t turned;  // SpaceBareCarriageReturns' count
};

// In CR CR LF the first CR is followed by another CR and becomes a space, while the second belongs
// to the pair and stays, so the count is 1. A CR at the very end has nothing after it and is bare,
// even right after an LF.
constexpr BareCrRow BARE_CR_ROWS[] = {
    {"", false, "", 0},
    {"plain", false, "plain", 0},
    {"\r", true, " ", 1},
    {"\r\n", false, "\r\n", 0},
    {"a\rb", true, "a b", 1},
    {"/cr\rSet-Cookie: crinj=1", true, "/cr Set-Cookie: crinj=1", 1},
    {"a\r\nb", false, "a\r\nb", 0},
    // Only the CR right before an LF is part of a pair.
    {"\r\r\n", true, " \r\n", 1},
    {"a\r\r", true, "a  ", 2},
    {"\n\r", true, "\n ", 1},
    {"\r\n\r", true, "\r\n ", 1},
    // An LF alone is not this rule's: it stays.
    {"a\nb", false, "a\nb", 0},
};

TEST(HeaderTextTest, ABareCrBecomesASpaceAndACrLfPairStays) {
    for (const BareCrRow& row : BARE_CR_ROWS) {
        // Only the size goes into the trace, because the CR and LF in these texts would break up
        // the message.
        SCOPED_TRACE(testing::Message() << "text of " << row.text.size() << " bytes");
        EXPECT_EQ(HoldsBareCarriageReturn(row.text), row.holds);
        // SpaceBareCarriageReturns changes its argument in place, so it works on a copy and the
        // row stays as it is.
        std::string bytes(row.text);
        EXPECT_EQ(SpaceBareCarriageReturns(bytes), row.turned);
        EXPECT_EQ(bytes, row.spaced);

        std::wstring wide = Widen(row.text);
        EXPECT_EQ(HoldsBareCarriageReturn(std::wstring_view(wide)), row.holds);
        EXPECT_EQ(SpaceBareCarriageReturns(wide), row.turned);
        EXPECT_EQ(wide, Widen(row.spaced));
    }
    // Wide units whose low byte is CR or LF are neither.
    std::wstring wide = {wchar_t(0x10D), L'a', L'\r', wchar_t(0x10A)};
    // The real CR is followed by 0x10A, which is not an LF, so it is bare and becomes a space.
    // 0x10D is not a CR and stays, which leaves a count of 1.
    EXPECT_TRUE(HoldsBareCarriageReturn(std::wstring_view(wide)));
    EXPECT_EQ(SpaceBareCarriageReturns(wide), 1u);
    EXPECT_EQ(wide, (std::wstring{wchar_t(0x10D), L'a', L' ', wchar_t(0x10A)}));
}

// The expected order is that of a against b. The test also swaps the two, so a row covers both
// directions.
struct CaseRow {
    std::string_view a;
    std::string_view b;
    int order;  // CompareIgnoringAsciiCase's sign; equal when 0
};

// Folding decides the order in the last row: z comes after a, although the raw Z, 0x5A, is below
// a, 0x61. The pairs around the letters lie 0x20 apart just as capital and small letters do, so a
// fold that only sets that bit would wrongly make them equal.
constexpr CaseRow CASE_ROWS[] = {
    {"", "", 0},
    {"Content-Length", "content-length", 0},
    {"CONTENT-LENGTH", "Content-Length", 0},
    {"HTTPS", "https", 0},
    {"Accept", "Expect", -1},
    {"Accept", "Accep", 1},
    {"abc", "abd", -1},
    // '@' and '[' border the capital letters, '`' and '{' the small ones: none is folded.
    {"@", "`", -1},
    {"[", "{", -1},
    {"_", "_", 0},
    // Only ASCII letters fold: 0xC9 and 0xE9 stay two characters.
    {"caf\xC9", "caf\xE9", -1},
    {"Z", "a", 1},
};

// Reduces a comparison result to -1, 0 or 1, so that the test depends on its sign and not on its
// size.
int Sign(int value) {
    return (value > 0) - (value < 0);
}

TEST(HeaderTextTest, ComparesIgnoringAsciiCaseOnly) {
    for (const CaseRow& row : CASE_ROWS) {
        SCOPED_TRACE(testing::Message() << "\"" << row.a << "\" against \"" << row.b << "\"");
        EXPECT_EQ(EqualsIgnoringAsciiCase(row.a, row.b), row.order == 0);
        EXPECT_EQ(EqualsIgnoringAsciiCase(row.b, row.a), row.order == 0);
        // CompareIgnoringAsciiCase is given plain pointers here, with no length. A string_view
        // does not promise a terminating null, so the texts are first copied into strings, which
        // also keep the pointers valid.
        const std::wstring a = Widen(row.a), b = Widen(row.b);
        EXPECT_EQ(EqualsIgnoringAsciiCase(std::wstring_view(a), std::wstring_view(b)),
                  row.order == 0);
        EXPECT_EQ(Sign(CompareIgnoringAsciiCase(a.c_str(), b.c_str())), row.order);
        EXPECT_EQ(Sign(CompareIgnoringAsciiCase(b.c_str(), a.c_str())), -row.order);
        const std::string bytesA(row.a), bytesB(row.b);
        EXPECT_EQ(Sign(CompareIgnoringAsciiCase(bytesA.c_str(), bytesB.c_str())), row.order);
    }
}

}  // namespace
