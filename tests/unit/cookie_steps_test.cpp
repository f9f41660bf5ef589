// The cookie list keeps a name index and its rendered Cookie line beside the pairs. Random
// runs of imports, merges, clears and copies, each step checked against a plain model (a bare
// vector changed by the plain merge and rendered by the plain rendering): the same pairs, the
// same cookie text and the same Cookie line after every step.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "cookie_rows.h"
#include "cookies/cookie_forms.h"
#include "cookies/cookie_list.h"

namespace {

using cookie_rows::Printable;

// Names that differ only in case or share a beginning, and enough of them that a list
// outgrows the index's first table; values with and without control units and quotes.
const std::wstring kNames[] = {L"a",  L"A",  L"ab", L"aB", L"AB",  L"abc",    L"b",     L"s0",
                               L"S0", L"s1", L"s2", L"s3", L"s4",  L"s5",     L"s6",    L"s7",
                               L"s8", L"s9", L"t0", L"t1", L"t2",  L"t3",     L"t4",    L"t5",
                               L"t6", L"t7", L"t8", L"t9", L"x y", L"\u00e9", L"\u00c9"};
const std::wstring kValues[] = {
    L"1", L"2", L"22", L"", L"\"q\"", L"x\ty", L"x\x01y", L"\x7f", L"long-value-0123456789"};

class Steps {
  public:
    explicit Steps(std::uint32_t seed) : random_(seed) {}

    std::size_t Pick(std::size_t count) { return random_() % count; }

    std::wstring Piece() {
        return kNames[Pick(std::size(kNames))] + L"=" + kValues[Pick(std::size(kValues))];
    }

    // Cookie text of up to 40 pieces, some with an attribute or without "=".
    std::wstring ImportText() {
        std::wstring text;
        const std::size_t pieces = Pick(41);
        for (std::size_t i = 0; i < pieces; ++i) {
            if (!text.empty()) text += L"; ";
            text += Pick(10) == 0 ? L"nothing" : Piece();
        }
        return text;
    }

    // One Set-Cookie value, or up to four separated by CR LF, some with attributes.
    std::wstring SetCookieText() {
        std::wstring text;
        const std::size_t lines = 1 + Pick(4);
        for (std::size_t i = 0; i < lines; ++i) {
            if (i > 0) text += L"\r\n";
            text += Piece();
            if (Pick(3) == 0) text += L"; Path=/; HttpOnly";
        }
        return text;
    }

  private:
    std::mt19937 random_;
};

void ExpectSameAsModel(CookieList& list, const std::vector<CookiePair>& model) {
    ASSERT_EQ(list.Pairs().size(), model.size());
    for (std::size_t i = 0; i < model.size(); ++i) {
        EXPECT_EQ(list.Pairs()[i].name, model[i].name) << "pair " << i;
        EXPECT_EQ(list.Pairs()[i].value, model[i].value) << "pair " << i;
    }
    EXPECT_EQ(list.GetCookieString(), RenderCookiesPlain(model, false, {}, {}));
    EXPECT_EQ(list.RequestCookieLine(), RenderCookiesPlain(model, true, L"Cookie: ", L"\r\n"));
}

TEST(CookieSteps, EveryStepLeavesWhatThePlainFormsGive) {
    for (std::uint32_t seed = 1; seed <= 200; ++seed) {
        Steps steps(seed);
        CookieList list;
        std::vector<CookiePair> model;
        for (int step = 0; step < 60; ++step) {
            const std::size_t kind = steps.Pick(10);
            std::wstring text;
            if (kind == 0) {
                text = steps.ImportText();
                list.ImportCookies(text.c_str());
                CookieList plain;
                plain.ImportCookies(text.c_str());
                model = plain.Pairs();
            } else if (kind == 1) {
                list.Clear();
                model.clear();
            } else if (kind == 2) {
                CookieList copy = list;  // a session table that grows copies its lists
                list = copy;
            } else {
                text = steps.SetCookieText();
                list.ApplySetCookie(text.c_str());
                MergeSetCookiePlain(model, text.c_str());
            }
            SCOPED_TRACE("seed " + std::to_string(seed) + " step " + std::to_string(step) +
                         " kind " + std::to_string(kind) + " text " + Printable(text));
            ExpectSameAsModel(list, model);
            if (HasFailure()) return;
        }
    }
}

// A value set to what the pair holds leaves the line as it was; a value changed, a pair added
// and a pair taken out by a control unit each show in the next line.
TEST(CookieSteps, TheCookieLineFollowsEachKindOfChange) {
    CookieList list;
    list.ImportCookies(L"a=1; b=2");
    EXPECT_EQ(list.RequestCookieLine(), L"Cookie: a=1; b=2\r\n");
    const struct {
        const wchar_t* setCookie;
        const wchar_t* line;
    } rows[] = {
        {L"A=1", L"Cookie: a=1; b=2\r\n"},
        {L"B=3; Path=/", L"Cookie: a=1; b=3\r\n"},
        {L"c=4\r\na=5", L"Cookie: a=5; b=3; c=4\r\n"},
        {L"b=x\x01y", L"Cookie: a=5; c=4\r\n"},
        {L"b=6", L"Cookie: a=5; b=6; c=4\r\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(Printable(row.setCookie));
        list.ApplySetCookie(row.setCookie);
        EXPECT_EQ(list.RequestCookieLine(), row.line);
    }
    list.ImportCookies(L"z=9");
    EXPECT_EQ(list.RequestCookieLine(), L"Cookie: z=9\r\n");
    list.ApplySetCookie(L"Z=8");
    EXPECT_EQ(list.RequestCookieLine(), L"Cookie: z=8\r\n");
    list.Clear();
    EXPECT_EQ(list.RequestCookieLine(), L"");
    list.ApplySetCookie(L"n=1");
    EXPECT_EQ(list.RequestCookieLine(), L"Cookie: n=1\r\n");
}

// Import may store one name twice; a merge updates the first of them, also once the list has
// outgrown the index's first table and the index has been rebuilt larger.
TEST(CookieSteps, AMergeIntoALongListUpdatesTheFirstPairOfTheName) {
    std::wstring text;
    for (int i = 0; i < 100; ++i) text += L"k" + std::to_wstring(i) + L"=v; ";
    text += L"K7=second";
    CookieList list;
    list.ImportCookies(text.c_str());
    for (int i = 100; i < 200; ++i)
        list.ApplySetCookie((L"k" + std::to_wstring(i) + L"=n").c_str());
    list.ApplySetCookie(L"k7=new\r\nK150=newer");
    ASSERT_EQ(list.Pairs().size(), 201u);
    EXPECT_EQ(list.Pairs()[7].value, L"new");
    EXPECT_EQ(list.Pairs()[100].value, L"second");
    EXPECT_EQ(list.Pairs()[151].name, L"k150");
    EXPECT_EQ(list.Pairs()[151].value, L"newer");
}

}  // namespace
