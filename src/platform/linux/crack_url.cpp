// WinHttpCrackUrl with WinHTTP's rules: http and https only (any case), "//" required, an
// optional "user:password@", the host (an IPv6 literal keeps its brackets), an optional port,
// and the rest as the path. The path keeps the query and the fragment unless the extra
// information is asked for on its own. Nothing is checked beyond that: spaces and control
// characters are handed on as they are.
#include <cwchar>
#include <string_view>

#include "guard.h"
#include "text/header_text.h"
#include "winhttp_api.h"

namespace {

using View = std::wstring_view;
constexpr std::size_t NONE = View::npos;
constexpr DWORD MAX_PORT = 65535;

// One requested part of the URL: the caller's buffer and its length in characters.
struct Slot {
    LPWSTR& text;
    DWORD& length;
    bool wanted() const { return text != nullptr || length != 0; }
};

bool IsScheme(View scheme, const wchar_t* name) {
    return EqualsIgnoringAsciiCase(scheme, View(name));
}

// Empty text: the scheme's default. Otherwise decimal digits up to 65535.
bool ParsePort(View text, INTERNET_PORT defaultPort, INTERNET_PORT& port) {
    if (text.empty()) {
        port = defaultPort;
        return true;
    }
    DWORD value = 0;
    for (wchar_t c : text) {
        if (c < L'0' || c > L'9') return false;
        value = value * 10 + static_cast<DWORD>(c - L'0');
        if (value > MAX_PORT) return false;
    }
    port = static_cast<INTERNET_PORT>(value);
    return true;
}

// Hands one part over: copied into the caller's buffer when there is one (its length a
// capacity that must hold the terminating zero too), or pointed at inside the URL when only a
// length was given (an absent part then gives no pointer). Returns false when the buffer is
// too small; the length then tells the size needed, terminating zero included.
bool Deliver(const Slot& slot, View part) {
    if (!slot.wanted()) return true;
    const auto size = static_cast<DWORD>(part.size());
    if (slot.text == nullptr) {
        slot.text = const_cast<LPWSTR>(part.data());
        slot.length = size;
        return true;
    }
    if (slot.length < size + 1) {
        slot.length = size + 1;
        return false;
    }
    if (!part.empty()) std::wmemcpy(slot.text, part.data(), part.size());
    slot.text[part.size()] = L'\0';
    slot.length = size;
    return true;
}

struct Pieces {
    View scheme, user, password, host, path, extra;
    INTERNET_SCHEME scheme_number = 0;
    INTERNET_PORT port = 0;
};

// Splits url; returns 0 or the WinHTTP error number.
DWORD Split(View url, bool extraWanted, Pieces& out) {
    const std::size_t colon = url.find(L':');
    if (colon == NONE) return ERROR_WINHTTP_UNRECOGNIZED_SCHEME;
    out.scheme = url.substr(0, colon);
    INTERNET_PORT defaultPort;
    if (IsScheme(out.scheme, L"http")) {
        out.scheme_number = INTERNET_SCHEME_HTTP;
        defaultPort = INTERNET_DEFAULT_HTTP_PORT;
    } else if (IsScheme(out.scheme, L"https")) {
        out.scheme_number = INTERNET_SCHEME_HTTPS;
        defaultPort = INTERNET_DEFAULT_HTTPS_PORT;
    } else {
        return ERROR_WINHTTP_UNRECOGNIZED_SCHEME;
    }
    if (url.substr(colon + 1, 2) != L"//") return ERROR_WINHTTP_INVALID_URL;

    const std::size_t start = colon + 3;
    std::size_t end = url.find(L'/', start);
    if (end == NONE) end = url.size();
    View authority = url.substr(start, end - start);

    const std::size_t at = authority.rfind(L'@');
    if (at != NONE) {
        View userInfo = authority.substr(0, at);
        const std::size_t split = userInfo.find(L':');
        out.user = userInfo.substr(0, split);
        if (split != NONE) out.password = userInfo.substr(split + 1);
        authority.remove_prefix(at + 1);
    }

    View portText;
    std::size_t hostEnd;
    if (!authority.empty() && authority.front() == L'[') {
        const std::size_t close = authority.find(L']');
        if (close == NONE) return ERROR_WINHTTP_INVALID_URL;
        hostEnd = close + 1;
        if (hostEnd < authority.size() && authority[hostEnd] != L':') {
            return ERROR_WINHTTP_INVALID_URL;
        }
    } else {
        hostEnd = authority.find(L':');
        if (hostEnd == NONE) hostEnd = authority.size();
    }
    out.host = authority.substr(0, hostEnd);
    if (hostEnd < authority.size()) portText = authority.substr(hostEnd + 1);
    if (out.host.empty()) return ERROR_WINHTTP_INVALID_URL;
    if (!ParsePort(portText, defaultPort, out.port)) return ERROR_WINHTTP_INVALID_URL;

    out.path = url.substr(end);
    if (extraWanted) {
        const std::size_t mark = out.path.find_first_of(L"?#");
        if (mark != NONE) {
            out.extra = out.path.substr(mark);
            out.path = out.path.substr(0, mark);
        }
    }
    return ERROR_SUCCESS;
}

}  // namespace

BOOL WinHttpCrackUrl(LPCWSTR url, DWORD urlLength, DWORD flags, URL_COMPONENTS* components) {
    return Guarded(FALSE, [&]() -> BOOL {
        if (url == nullptr || components == nullptr ||
            components->dwStructSize != sizeof(URL_COMPONENTS) || flags != 0) {
            return FailWith(ERROR_INVALID_PARAMETER, FALSE);
        }
        URL_COMPONENTS& c = *components;
        const Slot slots[] = {
            {c.lpszScheme, c.dwSchemeLength},     {c.lpszUserName, c.dwUserNameLength},
            {c.lpszPassword, c.dwPasswordLength}, {c.lpszHostName, c.dwHostNameLength},
            {c.lpszUrlPath, c.dwUrlPathLength},   {c.lpszExtraInfo, c.dwExtraInfoLength}};
        for (const Slot& slot : slots) {
            if (slot.text != nullptr && slot.length == 0) {
                return FailWith(ERROR_INVALID_PARAMETER, FALSE);
            }
        }

        const View text(url, urlLength != 0 ? urlLength : std::wcslen(url));
        Pieces pieces;
        const DWORD error = Split(text, slots[5].wanted(), pieces);
        if (error != ERROR_SUCCESS) return FailWith(error, FALSE);

        c.nScheme = pieces.scheme_number;
        c.nPort = pieces.port;
        const View parts[] = {pieces.scheme, pieces.user, pieces.password,
                              pieces.host,   pieces.path, pieces.extra};
        bool fits = true;
        for (std::size_t i = 0; i < 6; ++i) fits = Deliver(slots[i], parts[i]) && fits;
        return fits ? TRUE : FailWith(ERROR_INSUFFICIENT_BUFFER, FALSE);
    });
}
