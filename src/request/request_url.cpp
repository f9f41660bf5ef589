// ReadRequestUrl: the authority ends at the first '/', '?' or '#'; the fragment stays with the
// client; a name that is not ASCII goes out in its IDNA form.
#include "request/request_url.h"

#include <climits>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/seam.h"
#include "text/header_text.h"

namespace {

using View = std::wstring_view;
constexpr std::size_t NONE = View::npos;
constexpr std::uint32_t MAX_PORT = 65535;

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
bool ParsePort(View text, std::uint16_t& port) {
    std::uint32_t value = 0;
    for (wchar_t unit : text) {
        if (unit < L'0' || unit > L'9') return false;
        value = value * 10 + static_cast<std::uint32_t>(unit - L'0');
        if (value > MAX_PORT) return false;
    }
    if (!text.empty() && value == 0) return false;
    port = static_cast<std::uint16_t>(value);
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
bool AsciiHost(View host, wchar_t (&out)[HOST_NAME_CAPACITY], std::size_t& length) {
    if (IsAscii(host)) {
        if (host.size() >= HOST_NAME_CAPACITY) return false;
        host.copy(out, host.size());
        out[host.size()] = L'\0';
        length = host.size();
        LowerRegisteredName(out, length);
        return true;
    }
    // An address literal is no name to convert.
    if (host.front() == L'[' || host.size() > INT_MAX) return false;
    const int written = HostToAscii(host.data(), static_cast<int>(host.size()), out,
                                    static_cast<int>(HOST_NAME_CAPACITY - 1));
    if (written <= 0 || written >= static_cast<int>(HOST_NAME_CAPACITY)) return false;
    out[written] = L'\0';
    length = static_cast<std::size_t>(written);
    // A mapping can turn a wide character into a delimiter (a fullwidth solidus into '/').
    const View ascii(out, static_cast<std::size_t>(written));
    if (!IsAscii(ascii) || ascii.find_first_of(L"/?#:[]") != NONE) return false;
    for (wchar_t unit : ascii) {
        if (RefusedInAuthority(unit)) return false;
    }
    LowerRegisteredName(out, length);
    return true;
}

}  // namespace

bool ReadRequestUrl(const wchar_t* url, RequestUrl& out) {
    Authority parts;
    std::uint16_t port = 0;
    if (!SplitAuthority(url, parts) || !ParsePort(parts.port, port) ||
        !AsciiHost(parts.host, out.host, out.hostLength)) {
        return false;
    }
    out.scheme = parts.scheme;
    out.secure = EqualsIgnoringAsciiCase(parts.scheme, L"https");
    out.portWritten = port != 0;
    out.port = port != 0 ? port : (out.secure ? HTTPS_DEFAULT_PORT : HTTP_DEFAULT_PORT);
    // The fragment belongs to the client and is never sent.
    const View target = parts.rest.substr(0, parts.rest.find(L'#'));
    if (target.empty()) {
        out.target = L"/";
    } else if (target.front() == L'/') {
        out.target = target;
    } else {  // a query right after the authority
        out.ownTarget.reserve(target.size() + 1);
        out.ownTarget.push_back(L'/');
        out.ownTarget.append(target);
        out.target = out.ownTarget;
    }
    return true;
}

bool TargetFits(const RequestUrl& url) {
    const bool served = url.secure || EqualsIgnoringAsciiCase(url.scheme, L"http");
    return !served || url.target.size() <= MAX_TARGET_UNITS;
}
