// Cookie text import and rendering: what every imported pair must look like, the two
// renderings (each the same as its plain form), and what importing a rendering again gives
// back.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "cookies/cookie_forms.h"
#include "cookies/cookie_list.h"
#include "fuzz_support.h"

namespace {

bool IsCookieSpace(wchar_t c) {
    return c == L'\t' || c == L'\n' || c == L'\r' || c == L' ';
}

bool HasSpaceAtAnEnd(const std::wstring& text) {
    return !text.empty() && (IsCookieSpace(text.front()) || IsCookieSpace(text.back()));
}

bool IsEnclosedInQuotes(const std::wstring& text) {
    return text.size() >= 2 && text.front() == L'"' && text.back() == L'"';
}

// What a stored value turns into when its rendering is imported again: trimmed, then
// stripped of one enclosing pair of double quotes.
std::wstring ValueAfterReimport(const std::wstring& value) {
    std::size_t first = 0;
    std::size_t last = value.size();
    while (first < last && IsCookieSpace(value[first])) ++first;
    while (last > first && IsCookieSpace(value[last - 1])) --last;
    std::wstring trimmed = value.substr(first, last - first);
    return IsEnclosedInQuotes(trimmed) ? trimmed.substr(1, trimmed.size() - 2) : trimmed;
}

// The number of pieces between ";" that hold an "=": each of them becomes exactly one pair.
std::size_t PiecesWithEquals(const std::wstring& text) {
    std::size_t count = 0;
    bool sawEquals = false;
    for (wchar_t c : text) {
        if (c == L';') {
            count += sawEquals ? 1 : 0;
            sawEquals = false;
        } else if (c == L'=') {
            sawEquals = true;
        }
    }
    return count + (sawEquals ? 1 : 0);
}

// A unit that cannot stand in a header value: C0 controls but tab, and DEL.
bool HoldsHeaderControl(const std::wstring& text) {
    for (wchar_t c : text) {
        const auto unit = static_cast<std::uint32_t>(c);
        if ((unit < 0x20 && unit != 0x09) || unit == 0x7F) return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::wstring input = fuzz::WideFromBytes(data, size);
    const std::wstring seen = fuzz::UpToZero(input);

    CookieList list(std::vector<CookiePair>{{L"stale", L"gone after import"}});
    list.ImportCookies(input.c_str());

    FUZZ_CHECK(list.Pairs().size() == PiecesWithEquals(seen), "one pair per piece with =");
    bool anyControl = false;
    bool renderingIsExact = true;
    std::wstring rendering;
    std::wstring requestRendering;
    for (const CookiePair& pair : list.Pairs()) {
        FUZZ_CHECK(pair.name.find(L'=') == std::wstring::npos, "a name never holds =");
        FUZZ_CHECK(pair.name.find(L';') == std::wstring::npos, "an imported name never holds ;");
        FUZZ_CHECK(!HasSpaceAtAnEnd(pair.name), "a name is trimmed");
        FUZZ_CHECK(pair.value.find(L';') == std::wstring::npos, "a value never holds ;");
        FUZZ_CHECK(pair.name.find(L'\0') == std::wstring::npos, "no zero unit is stored");
        FUZZ_CHECK(pair.value.find(L'\0') == std::wstring::npos, "no zero unit is stored");
        if (HasSpaceAtAnEnd(pair.value) || IsEnclosedInQuotes(pair.value)) {
            renderingIsExact = false;
        }
        const std::wstring piece = pair.name + L"=" + pair.value;
        rendering += (rendering.empty() ? L"" : L"; ") + piece;
        if (HoldsHeaderControl(piece)) {
            anyControl = true;
        } else {
            requestRendering += (requestRendering.empty() ? L"" : L"; ") + piece;
        }
    }

    FUZZ_CHECK(list.GetCookieString() == rendering, "rendering is name=value joined by ; ");
    // The pairs of the Cookie line, without "Cookie: " and CR LF.
    const std::wstring line = list.GetRequestCookieLine();
    FUZZ_CHECK(line.empty() == requestRendering.empty(), "a Cookie line goes out with any pair");
    const std::wstring request = line.empty() ? line : line.substr(8, line.size() - 10);
    FUZZ_CHECK(request == requestRendering,
               "the request form leaves out pairs with a control character");
    FUZZ_CHECK(!HoldsHeaderControl(request), "the request form never holds a control character");
    FUZZ_CHECK(anyControl || request == rendering,
               "the two forms agree without control characters");
    for (const bool headerSafe : {false, true}) {
        FUZZ_CHECK(RenderCookies(list.Pairs(), headerSafe, {}, {}) ==
                       RenderCookiesPlain(list.Pairs(), headerSafe, {}, {}),
                   "the fast rendering gives what the plain one gives");
    }
    FUZZ_CHECK(
        list.GetRequestCookieLine() == RenderCookiesPlain(list.Pairs(), true, L"Cookie: ", L"\r\n"),
        "the fast Cookie line gives what the plain one gives");

    // Importing the rendering keeps every name and the number of pairs; a value changes only
    // where trimming and the quote rule apply, and stays as it was when neither does.
    CookieList again;
    again.ImportCookies(rendering.c_str());
    FUZZ_CHECK(again.Pairs().size() == list.Pairs().size(), "re-import keeps the pairs");
    for (std::size_t i = 0; i < list.Pairs().size(); ++i) {
        const CookiePair& before = list.Pairs()[i];
        const CookiePair& after = again.Pairs()[i];
        FUZZ_CHECK(after.name == before.name, "re-import keeps every name");
        FUZZ_CHECK(after.value == ValueAfterReimport(before.value),
                   "re-import only trims and unquotes a value");
    }
    if (renderingIsExact) {
        FUZZ_CHECK(again.GetCookieString() == rendering, "a plain rendering re-imports exactly");
    }
    return 0;
}
