// The cookie list: import from cookie text, rendering back to cookie text, and the merge of
// Set-Cookie values. Names and values are kept as the code units received.
#include "cookies/cookie_list.h"

#include <algorithm>
#include <cstdint>
#include <cwchar>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cookies/cookie_forms.h"
#include "text/header_text.h"

namespace {

// A value enclosed in a pair of double quotes loses them, once; nothing inside is touched.
std::wstring Unquote(const std::wstring& value) {
    return std::wstring(UnquoteOnce(std::wstring_view(value)));
}

// Calls visit(begin, end) for each piece of text between separators. A text that ends with a
// separator yields no empty last piece.
template <typename Visit>
void ForEachPiece(std::wstring_view text, const wchar_t* separator, Visit visit) {
    const std::size_t separatorLength = std::wcslen(separator);
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find(separator, start);
        if (end == std::wstring_view::npos) end = text.size();
        visit(start, end);
        start = end + separatorLength;
    }
}

// Copies text to out and returns the end; sets control when a unit is a header control. One
// pass, and a number rather than a bool as the reduction, so that the loop vectorises; locals
// only in the loop, as stores through out could otherwise alias the string's own fields. One
// pass rather than a check and a copy apart: every request renders its cookies through here.
wchar_t* CopyUnits(const std::wstring& text, wchar_t* out, bool& control) {
    const wchar_t* const from = text.data();
    const std::size_t length = text.size();
    std::uint32_t found = 0;
    for (std::size_t i = 0; i < length; ++i) {
        found |= static_cast<std::uint32_t>(IsHeaderControl(from[i]));
        out[i] = from[i];
    }
    control |= found != 0;
    return out + length;
}

// Equality of two texts unit by unit. Written out rather than left to wmemcmp, whose vector
// loads read past the end of a short text (within the page): harmless, but memory checkers
// report it as a read outside the block.
bool SameUnits(std::wstring_view a, std::wstring_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

}  // namespace

std::wstring trim(const std::wstring& text) {
    return std::wstring(TrimBlanksAndLineEnds(std::wstring_view(text)));
}

void CookieList::ImportCookies(const wchar_t* text) {
    // Built aside and swapped in whole: when memory runs out part way, the list stays as it was.
    std::vector<CookiePair> pairs;
    if (text != nullptr) {
        const std::wstring working(text);
        ForEachPiece(working, L";", [&](std::size_t begin, std::size_t end) {
            std::wstring piece = trim(working.substr(begin, end - begin));
            std::size_t equals = piece.find(L'=');
            if (equals == std::wstring::npos) return;  // also skips the empty piece
            pairs.push_back(
                CookiePair{trim(piece.substr(0, equals)), Unquote(trim(piece.substr(equals + 1)))});
        });
    }
    Forget();
    pairs_.swap(pairs);
}

std::wstring RenderCookiesPlain(const std::vector<CookiePair>& pairs, bool headerSafe,
                                std::wstring_view prefix, std::wstring_view suffix) {
    std::wstring text;
    for (const CookiePair& pair : pairs) {
        if (headerSafe && (HoldsHeaderControl(pair.name) || HoldsHeaderControl(pair.value))) {
            continue;
        }
        if (!text.empty()) text += L"; ";
        text += pair.name;
        text += L'=';
        text += pair.value;
    }
    if (text.empty() || prefix.empty()) return text;
    std::wstring line(prefix);
    line += text;
    line += suffix;
    return line;
}

std::wstring RenderCookies(const std::vector<CookiePair>& pairs, bool headerSafe,
                           std::wstring_view prefix, std::wstring_view suffix) {
    // Written through a pointer into text sized for every pair, with the line's name and end
    // in place: no growing, no append call per piece and no second copy for the line, since
    // the line of a session with many cookies is long (docs/performance.md).
    if (pairs.empty()) return std::wstring();
    std::size_t most = prefix.size() + suffix.size();
    for (const CookiePair& pair : pairs) most += pair.name.size() + pair.value.size() + 3;
    std::wstring text;
    text.resize(most);
    wchar_t* out = text.data();
    out = std::copy(prefix.begin(), prefix.end(), out);
    wchar_t* const first = out;
    for (const CookiePair& pair : pairs) {
        wchar_t* const start = out;
        if (out != first) {
            *out++ = L';';
            *out++ = L' ';
        }
        bool control = false;
        out = CopyUnits(pair.name, out, control);
        *out++ = L'=';
        out = CopyUnits(pair.value, out, control);
        if (headerSafe && control) out = start;  // the pair is taken back
    }
    if (out == first && !prefix.empty()) return std::wstring();  // no pair: no line either
    out = std::copy(suffix.begin(), suffix.end(), out);
    text.resize(static_cast<std::size_t>(out - text.data()));
    return text;
}

std::wstring CookieList::GetCookieString() const {
    return RenderCookies(pairs_, false, {}, {});
}

std::wstring CookieList::GetRequestCookieLine() const {
    return RenderCookies(pairs_, true, L"Cookie: ", L"\r\n");
}

void MergeSetCookiePlain(std::vector<CookiePair>& pairs, const wchar_t* text) {
    if (text == nullptr) return;
    std::wstring working(text);
    SpaceBareCarriageReturns(working);
    ForEachPiece(working, L"\r\n", [&](std::size_t begin, std::size_t end) {
        const std::wstring line = trim(working.substr(begin, end - begin));
        const std::size_t equals = line.find(L'=');
        if (equals == std::wstring::npos) return;
        std::wstring name = trim(line.substr(0, equals));
        if (name.empty()) return;
        std::size_t valueEnd = line.find(L';', equals + 1);
        if (valueEnd == std::wstring::npos) valueEnd = line.size();
        std::wstring value = Unquote(trim(line.substr(equals + 1, valueEnd - equals - 1)));
        for (CookiePair& pair : pairs) {
            if (CompareIgnoringAsciiCase(pair.name.c_str(), name.c_str()) == 0) {
                pair.value = std::move(value);
                return;
            }
        }
        pairs.push_back(CookiePair{std::move(name), std::move(value)});
    });
}

void MergeSetCookie(std::vector<CookiePair>& pairs, CookieNameIndex& index, const wchar_t* text,
                    bool& changed, MergeUndo& undo) {
    // Kept cheap for a session with many cookies (docs/performance.md), against the plain
    // form MergeSetCookiePlain:
    // - the text is taken apart in place, and only a new name and the value are stored;
    // - a name is found through the index rather than by walking the list;
    // - a value set to what it holds is left alone, so the Cookie line stays as rendered.
    if (text == nullptr) return;
    // A bare CR is read as a space. Rare: only then is the text copied.
    std::wstring spaced;
    if (HoldsBareCarriageReturn(std::wstring_view(text))) {
        spaced = text;
        SpaceBareCarriageReturns(spaced);
        text = spaced.c_str();
    }
    if (!index.ready()) index.Build(pairs);
    const std::wstring_view working(text);
    ForEachPiece(working, L"\r\n", [&](std::size_t begin, std::size_t end) {
        const std::wstring_view line = TrimBlanksAndLineEnds(working.substr(begin, end - begin));
        const std::size_t equals = line.find(L'=');
        if (equals == std::wstring_view::npos) return;
        const std::wstring_view name = TrimBlanksAndLineEnds(line.substr(0, equals));
        if (name.empty()) return;
        std::size_t valueEnd = line.find(L';', equals + 1);
        if (valueEnd == std::wstring_view::npos) valueEnd = line.size();
        const std::wstring_view value =
            UnquoteOnce(TrimBlanksAndLineEnds(line.substr(equals + 1, valueEnd - equals - 1)));
        const std::size_t at = index.Find(pairs, name);
        if (at != CookieNameIndex::NOT_FOUND) {
            if (SameUnits(pairs[at].value, value)) return;
            // The new value goes into the record first and is swapped in from there, so the
            // record holds the old one, and nothing is changed before both allocations are had.
            std::wstring fresh(value);
            undo.replaced.emplace_back(at, std::move(fresh));
            changed = true;
            pairs[at].value.swap(undo.replaced.back().second);
            return;
        }
        // Room in the index first, so that the pair, once appended, is always indexed.
        index.Reserve(pairs, pairs.size() + 1);
        CookiePair pair{std::wstring(name), std::wstring(value)};
        changed = true;
        pairs.push_back(std::move(pair));
        index.Insert(pairs, pairs.size() - 1);
    });
}

void MergeSetCookie(std::vector<CookiePair>& pairs, CookieNameIndex& index, const wchar_t* text,
                    bool& changed) {
    MergeUndo undo;
    MergeSetCookie(pairs, index, text, changed, undo);
}

void TakeBackMerge(std::vector<CookiePair>& pairs, CookieNameIndex& index,
                   MergeUndo& undo) noexcept {
    for (auto replaced = undo.replaced.rbegin(); replaced != undo.replaced.rend(); ++replaced) {
        pairs[replaced->first].value.swap(replaced->second);
    }
    if (pairs.size() > undo.size) {
        while (pairs.size() > undo.size) pairs.pop_back();
        index.Reset();  // it held the appended pairs; built again by the next merge
    }
}

const std::wstring& CookieList::RequestCookieLine() {
    if (!lineRendered_) {
        line_ = GetRequestCookieLine();
        lineRendered_ = true;
    }
    return line_;
}

template <typename EachText>
void CookieList::MergeWhole(const EachText& eachText) {
    MergeUndo undo;
    undo.size = pairs_.size();
    bool changed = false;
    try {
        eachText([&](const wchar_t* text) { MergeSetCookie(pairs_, index_, text, changed, undo); });
    } catch (...) {
        // The list as it was, so the line rendered for it still holds.
        TakeBackMerge(pairs_, index_, undo);
        throw;
    }
    if (changed) lineRendered_ = false;
}

void CookieList::ApplySetCookie(const wchar_t* text) {
    MergeWhole([text](const auto& merge) { merge(text); });
}

void CookieList::ApplySetCookies(const std::vector<std::wstring>& values) {
    MergeWhole([&values](const auto& merge) {
        for (const std::wstring& value : values) merge(value.c_str());
    });
}

void CookieList::Forget() noexcept {
    index_.Reset();
    std::wstring().swap(line_);
    lineRendered_ = false;
}

void CookieList::Clear() noexcept {
    Forget();
    std::vector<CookiePair>().swap(pairs_);
}
