// ReadRequestUrl: the authority ends at the first '/', '?' or '#'; the fragment stays with the
// client; the platform's split is handed a URL rebuilt from the settled parts and must agree.
#include "request/request_url.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <string>
#include <string_view>

#include "text/header_text.h"

namespace {

using View = std::wstring_view;
constexpr std::size_t NONE = View::npos;
constexpr DWORD MAX_PORT = 65535;
// A rebuilt URL of usual length: "https://", a host that fits its buffer, a port and a path
// that fits its own, with room to spare.
constexpr std::size_t REBUILT_URL_CAPACITY = 16 + HOST_NAME_CAPACITY + URL_PATH_CAPACITY;

// Units no authority of ours holds: '@' starts a user part (and a second host after it for
// some readers), a backslash is a slash to others, white space and controls end a URL early.
bool RefusedInAuthority(wchar_t unit) {
    return unit == L'@' || unit == L'\\' || unit == L' ' || IsUnicodeControl(unit);
}

bool IsAscii(View text) {
    for (wchar_t unit : text) {
        if (static_cast<std::uint32_t>(unit) > 0x7F) return false;
    }
    return true;
}

struct Authority {
    View scheme;
    View host;
    View port;  // empty: the scheme's default
    View rest;  // from the first '/', '?' or '#' after the authority on
};

bool SplitAuthority(View url, Authority& out) {
    const std::size_t colon = url.find(L':');
    if (colon == NONE || url.substr(colon + 1, 2) != L"//") return false;
    out.scheme = url.substr(0, colon);
    const std::size_t start = colon + 3;
    // One pass to the first '/', '?' or '#', checking each unit on the way.
    std::size_t end = start;
    for (; end < url.size(); ++end) {
        const wchar_t unit = url[end];
        if (unit == L'/' || unit == L'?' || unit == L'#') break;
        if (RefusedInAuthority(unit)) return false;
    }
    const View authority = url.substr(start, end - start);
    out.rest = url.substr(end);
    std::size_t hostEnd;
    if (!authority.empty() && authority.front() == L'[') {
        const std::size_t close = authority.find(L']');
        if (close == NONE) return false;
        hostEnd = close + 1;
        if (hostEnd < authority.size() && authority[hostEnd] != L':') return false;
    } else {
        hostEnd = authority.find(L':');
        if (hostEnd == NONE) hostEnd = authority.size();
    }
    out.host = authority.substr(0, hostEnd);
    if (hostEnd < authority.size()) out.port = authority.substr(hostEnd + 1);
    return !out.host.empty();
}

// Decimal 1 to 65535; empty text gives 0, the scheme's default.
bool ParsePort(View text, INTERNET_PORT& port) {
    DWORD value = 0;
    for (wchar_t unit : text) {
        if (unit < L'0' || unit > L'9') return false;
        value = value * 10 + static_cast<DWORD>(unit - L'0');
        if (value > MAX_PORT) return false;
    }
    if (!text.empty() && value == 0) return false;
    port = static_cast<INTERNET_PORT>(value);
    return true;
}

// A registered name in lower case, in place: names are compared without regard to case and
// an origin is written in lower case (RFC 6454 section 6.2), so the connection, Host, Origin
// and Referer all carry this one spelling. An IPv6 literal keeps the form it was written in.
void LowerRegisteredName(wchar_t* host, std::size_t length) {
    if (length == 0 || host[0] == L'[') return;
    for (std::size_t i = 0; i < length; ++i) host[i] = static_cast<wchar_t>(FoldAsciiCase(host[i]));
}

// The host as it goes out. An ASCII name is taken as written; any other is converted once, by
// the platform, to its IDNA form, which must then be a host by the same rules. Either is then
// put in lower case.
bool AsciiHost(View host, wchar_t (&out)[HOST_NAME_CAPACITY]) {
    if (IsAscii(host)) {
        if (host.size() >= HOST_NAME_CAPACITY) return false;
        host.copy(out, host.size());
        out[host.size()] = L'\0';
        LowerRegisteredName(out, host.size());
        return true;
    }
    // An address literal is no name to convert.
    if (host.front() == L'[' || host.size() > INT_MAX) return false;
    const int written = IdnToAscii(0, host.data(), static_cast<int>(host.size()), out,
                                   static_cast<int>(HOST_NAME_CAPACITY - 1));
    if (written <= 0) return false;
    out[written] = L'\0';
    // A mapping can turn a wide character into a delimiter (a fullwidth solidus into '/').
    const View ascii(out, static_cast<std::size_t>(written));
    if (!IsAscii(ascii) || ascii.find_first_of(L"/?#:[]") != NONE) return false;
    for (wchar_t unit : ascii) {
        if (RefusedInAuthority(unit)) return false;
    }
    LowerRegisteredName(out, ascii.size());
    return true;
}

// The split's host is ours, or for an IPv6 literal ours without its brackets; letter case
// aside, which says nothing of where a host is.
bool SameHost(View ours, View split) {
    if (EqualsIgnoringAsciiCase(split, ours)) return true;
    return ours.size() > 2 && ours.front() == L'[' &&
           EqualsIgnoringAsciiCase(split, ours.substr(1, ours.size() - 2));
}

}  // namespace

std::size_t WritePortText(wchar_t (&text)[PORT_TEXT_CAPACITY], INTERNET_PORT port) {
    wchar_t digits[PORT_TEXT_CAPACITY];
    std::size_t count = 0;
    for (unsigned value = port; count == 0 || value != 0; value /= 10) {
        digits[count++] = static_cast<wchar_t>(L'0' + value % 10);
    }
    std::size_t at = 0;
    text[at++] = L':';
    while (count > 0) text[at++] = digits[--count];
    text[at] = L'\0';
    return at;
}

bool ReadRequestUrl(const wchar_t* url, RequestUrl& out) {
    Authority parts;
    INTERNET_PORT port = 0;
    if (!SplitAuthority(url, parts) || !ParsePort(parts.port, port) ||
        !AsciiHost(parts.host, out.host)) {
        return false;
    }
    // The fragment belongs to the client and is never sent.
    const View target = parts.rest.substr(0, parts.rest.find(L'#'));

    // Nothing before the host and a '/' right after the authority: no split reads this URL
    // two ways. Built on the stack when it fits, as it does for any URL the split accepts.
    wchar_t portText[PORT_TEXT_CAPACITY] = L"";
    const std::size_t portLength = port != 0 ? WritePortText(portText, port) : 0;
    const View host(out.host);
    const bool slash = target.empty() || target.front() != L'/';
    const std::size_t length =
        parts.scheme.size() + 3 + host.size() + portLength + (slash ? 1 : 0) + target.size();
    wchar_t onStack[REBUILT_URL_CAPACITY];
    std::wstring onHeap;
    wchar_t* rebuilt = onStack;
    if (length >= REBUILT_URL_CAPACITY) {
        onHeap.resize(length);
        rebuilt = onHeap.data();
    }
    wchar_t* at = rebuilt;
    at = std::copy(parts.scheme.begin(), parts.scheme.end(), at);
    at = std::copy_n(L"://", 3, at);
    at = std::copy(host.begin(), host.end(), at);
    at = std::copy_n(portText, portLength, at);
    if (slash) *at++ = L'/';
    at = std::copy(target.begin(), target.end(), at);
    *at = L'\0';

    out.connectHost[0] = L'\0';
    out.target[0] = L'\0';
    URL_COMPONENTS split = {};
    split.dwStructSize = sizeof(split);
    split.lpszHostName = out.connectHost;
    split.dwHostNameLength = HOST_NAME_CAPACITY;
    split.lpszUrlPath = out.target;
    split.dwUrlPathLength = URL_PATH_CAPACITY;
    if (!WinHttpCrackUrl(rebuilt, 0, 0, &split)) return false;

    out.secure = split.nScheme == INTERNET_SCHEME_HTTPS;
    const INTERNET_PORT defaultPort =
        out.secure ? INTERNET_DEFAULT_HTTPS_PORT : INTERNET_DEFAULT_HTTP_PORT;
    const bool portAgrees =
        port != 0 ? split.nPort == port : split.nPort == 0 || split.nPort == defaultPort;
    if (!portAgrees || !SameHost(out.host, out.connectHost)) return false;
    // A split may spell a name its own way; the connection takes the core's lower case.
    if (out.host[0] != L'[') std::copy_n(out.host, host.size() + 1, out.connectHost);
    out.port = port != 0 ? port : defaultPort;
    if (out.target[0] == L'\0') {
        out.target[0] = L'/';
        out.target[1] = L'\0';
    }
    return true;
}
