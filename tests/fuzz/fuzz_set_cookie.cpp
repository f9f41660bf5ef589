// Set-Cookie merging: the first text (up to the first zero byte) is imported as the starting
// list, every further text is merged as one Set-Cookie header value. Checks what each merge
// may and may not do to the list, and that the plain merge gives the same list.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "cookies/cookie_forms.h"
#include "cookies/cookie_list.h"
#include "fuzz_support.h"
#include "text/header_text.h"

namespace {

bool IsCookieSpace(wchar_t c) {
    return c == L'\t' || c == L'\n' || c == L'\r' || c == L' ';
}

// Names match when they are equal with A to Z folded to a to z, and nothing else folded.
bool SameNameIgnoringCase(const std::wstring& a, const std::wstring& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto fold = [](wchar_t c) { return (c >= L'A' && c <= L'Z') ? c - L'A' + L'a' : c; };
        if (fold(a[i]) != fold(b[i])) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::wstring> texts = fuzz::SplitAtZeroBytes(data, size);
    CookieList list;
    list.ImportCookies(texts[0].c_str());
    const std::size_t imported = list.Pairs().size();
    std::vector<CookiePair> plain = list.Pairs();

    for (std::size_t t = 1; t < texts.size(); ++t) {
        const std::vector<CookiePair> before = list.Pairs();
        list.ApplySetCookie(texts[t].c_str());
        MergeSetCookiePlain(plain, texts[t].c_str());
        FUZZ_CHECK(plain.size() == list.Pairs().size(), "the plain merge keeps as many pairs");
        for (std::size_t i = 0; i < plain.size(); ++i) {
            FUZZ_CHECK(
                plain[i].name == list.Pairs()[i].name && plain[i].value == list.Pairs()[i].value,
                "the fast merge gives what the plain one gives");
        }

        // Pairs keep their place and their name; only values change, and new pairs come last.
        FUZZ_CHECK(list.Pairs().size() >= before.size(), "a merge never removes a pair");
        for (std::size_t i = 0; i < before.size(); ++i) {
            FUZZ_CHECK(list.Pairs()[i].name == before[i].name, "a merge never renames");
        }
        for (std::size_t i = before.size(); i < list.Pairs().size(); ++i) {
            const CookiePair& pair = list.Pairs()[i];
            FUZZ_CHECK(!pair.name.empty(), "a merged name is never empty");
            FUZZ_CHECK(pair.name.find(L'=') == std::wstring::npos, "a name never holds =");
            FUZZ_CHECK(!IsCookieSpace(pair.name.front()) && !IsCookieSpace(pair.name.back()),
                       "a merged name is trimmed");
            std::wstring spaced = texts[t];
            SpaceBareCarriageReturns(spaced);
            FUZZ_CHECK(spaced.find(pair.name) != std::wstring::npos,
                       "a merged name comes from the text, a bare CR read as a space");
            for (std::size_t j = 0; j < i; ++j) {
                FUZZ_CHECK(!SameNameIgnoringCase(list.Pairs()[j].name, pair.name),
                           "a merge appends only names the list does not hold in any case");
            }
        }
        for (std::size_t i = imported; i < list.Pairs().size(); ++i) {
            const CookiePair& pair = list.Pairs()[i];
            FUZZ_CHECK(pair.name.find(L'\r') == std::wstring::npos, "a merged name holds no CR");
        }
        for (const CookiePair& pair : list.Pairs()) {
            FUZZ_CHECK(pair.value.find(L';') == std::wstring::npos, "a value never holds ;");
            FUZZ_CHECK(pair.value.find(L'\0') == std::wstring::npos, "no zero unit is stored");
        }
        // A value that changed went to the first pair of its name: a later pair whose name
        // matches an earlier one (possible only through import) is never written.
        for (std::size_t i = 0; i < before.size(); ++i) {
            if (list.Pairs()[i].value == before[i].value) continue;
            for (std::size_t j = 0; j < i; ++j) {
                FUZZ_CHECK(!SameNameIgnoringCase(before[j].name, before[i].name),
                           "only the first pair of a name is updated");
            }
        }
    }

    // Names merged into an empty list never collide, whatever the texts were.
    if (imported == 0) {
        for (std::size_t i = 0; i < list.Pairs().size(); ++i) {
            for (std::size_t j = 0; j < i; ++j) {
                FUZZ_CHECK(!SameNameIgnoringCase(list.Pairs()[i].name, list.Pairs()[j].name),
                           "no two merged names match ignoring case");
            }
        }
    }
    return 0;
}
