// A session's cookie list: import from cookie text, rendering back to cookie text, and the
// merge of Set-Cookie values. Names and values are kept as the code units received.
#include <cstdint>
#include <cwchar>
#include <string>

#include "platform/platform.h"
#include "session/session.h"

namespace {

bool IsCookieSpace(wchar_t c) { return c == L'\t' || c == L'\n' || c == L'\r' || c == L' '; }

// A value enclosed in a pair of double quotes loses them, once; nothing inside is touched.
std::wstring Unquote(std::wstring value) {
    if (value.size() >= 2 && value.front() == L'"' && value.back() == L'"') {
        return value.substr(1, value.size() - 2);
    }
    return value;
}

// Calls visit(begin, end) for each piece of text between separators. A text that ends with a
// separator yields no empty last piece.
template <typename Visit>
void ForEachPiece(const std::wstring& text, const wchar_t* separator, Visit visit) {
    const std::size_t separatorLength = std::wcslen(separator);
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find(separator, start);
        if (end == std::wstring::npos) end = text.size();
        visit(start, end);
        start = end + separatorLength;
    }
}

// A code unit that cannot stand in a header value: the C0 controls but tab, and DEL. Such a
// unit would make the transport refuse the whole Cookie line, and CR or LF could add a line.
bool IsHeaderControl(wchar_t c) {
    const auto unit = static_cast<std::uint32_t>(c);  // wchar_t is signed on some platforms
    return (unit < 0x20 && unit != 0x09) || unit == 0x7F;
}

bool HoldsHeaderControl(const std::wstring& text) {
    // A plain loop: find_first_of would search its set once for every unit of the text.
    for (wchar_t c : text) {
        if (IsHeaderControl(c)) return true;
    }
    return false;
}

}  // namespace

std::wstring trim(const std::wstring& text) {
    std::size_t first = 0;
    while (first < text.size() && IsCookieSpace(text[first])) ++first;
    if (first == text.size()) return std::wstring();
    std::size_t last = text.size() - 1;
    while (IsCookieSpace(text[last])) --last;
    return text.substr(first, last - first + 1);
}

void Session::ImportCookies(const wchar_t* text) {
    cookies.clear();
    if (text == nullptr) return;
    const std::wstring working(text);
    ForEachPiece(working, L";", [&](std::size_t begin, std::size_t end) {
        std::wstring piece = trim(working.substr(begin, end - begin));
        std::size_t equals = piece.find(L'=');
        if (equals == std::wstring::npos) return;  // also skips the empty piece
        cookies.push_back(
            CookiePair{trim(piece.substr(0, equals)), Unquote(trim(piece.substr(equals + 1)))});
    });
}

std::wstring Session::RenderCookies(bool headerSafe) const {
    std::wstring text;
    for (const CookiePair& pair : cookies) {
        if (headerSafe && (HoldsHeaderControl(pair.name) || HoldsHeaderControl(pair.value))) {
            continue;
        }
        if (!text.empty()) text += L"; ";
        text += pair.name;
        text += L'=';
        text += pair.value;
    }
    return text;
}

std::wstring Session::GetCookieString() const { return RenderCookies(false); }

std::wstring Session::GetRequestCookieString() const { return RenderCookies(true); }

void Session::ApplySetCookie(const wchar_t* text) {
    if (text == nullptr) return;
    const std::wstring working(text);
    ForEachPiece(working, L"\r\n", [&](std::size_t begin, std::size_t end) {
        std::wstring line = trim(working.substr(begin, end - begin));
        std::size_t equals = line.find(L'=');
        if (equals == std::wstring::npos) return;
        std::wstring name = trim(line.substr(0, equals));
        if (name.empty()) return;
        std::size_t valueEnd = line.find(L';', equals + 1);
        if (valueEnd == std::wstring::npos) valueEnd = line.size();
        std::wstring value = Unquote(trim(line.substr(equals + 1, valueEnd - equals - 1)));

        for (CookiePair& pair : cookies) {
            // Names that differ only in letter case have the same length: a long list is
            // mostly passed over without comparing text.
            if (pair.name.size() == name.size() && _wcsicmp(pair.name.c_str(), name.c_str()) == 0) {
                pair.value = std::move(value);
                return;
            }
        }
        cookies.push_back(CookiePair{std::move(name), std::move(value)});
    });
}
