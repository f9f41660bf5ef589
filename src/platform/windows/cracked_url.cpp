#include "platform/windows/cracked_url.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

#include "text/header_text.h"
#include "text/port_text.h"

namespace {

using View = std::wstring_view;

// A rebuilt URL of usual length: "https://", a host that fits its buffer, a port and a path
// that fits its own, with room to spare.
constexpr std::size_t REBUILT_URL_CAPACITY = 16 + SPLIT_HOST_CAPACITY + SPLIT_PATH_CAPACITY;

// The split's host is ours, or for an IPv6 literal ours without its brackets; letter case
// aside, which says nothing of where a host is.
bool SameHost(View ours, View split) {
    if (EqualsIgnoringAsciiCase(split, ours)) return true;
    return ours.size() > 2 && ours.front() == L'[' &&
           EqualsIgnoringAsciiCase(split, ours.substr(1, ours.size() - 2));
}

}  // namespace

bool CrackRequestUrl(const RequestDescription& request, CrackedUrl& out) {
    // Nothing before the host and the target right after the authority: no split reads this
    // URL two ways. Built on the stack when it fits, as it does for any URL the split accepts.
    const View scheme(request.scheme, request.schemeLength);
    const View host(request.host);
    const View target(request.target, request.targetLength);
    wchar_t portText[PORT_TEXT_CAPACITY];
    const std::size_t portLength = request.portWritten ? WritePortText(portText, request.port) : 0;
    const std::size_t length = scheme.size() + 3 + host.size() + portLength + target.size();
    wchar_t onStack[REBUILT_URL_CAPACITY];
    std::wstring onHeap;
    wchar_t* rebuilt = onStack;
    if (length >= REBUILT_URL_CAPACITY) {
        onHeap.resize(length);
        rebuilt = onHeap.data();
    }
    wchar_t* at = rebuilt;
    at = std::copy(scheme.begin(), scheme.end(), at);
    at = std::copy_n(L"://", 3, at);
    at = std::copy(host.begin(), host.end(), at);
    at = std::copy_n(portText, portLength, at);
    at = std::copy(target.begin(), target.end(), at);
    *at = L'\0';

    out.host[0] = L'\0';
    out.path[0] = L'\0';
    URL_COMPONENTS split = {};
    split.dwStructSize = sizeof(split);
    split.lpszHostName = out.host;
    split.dwHostNameLength = SPLIT_HOST_CAPACITY;
    split.lpszUrlPath = out.path;
    split.dwUrlPathLength = SPLIT_PATH_CAPACITY;
    if (!WinHttpCrackUrl(rebuilt, 0, 0, &split)) return false;

    const bool secure = split.nScheme == INTERNET_SCHEME_HTTPS;
    const INTERNET_PORT defaultPort =
        secure ? INTERNET_DEFAULT_HTTPS_PORT : INTERNET_DEFAULT_HTTP_PORT;
    const bool portAgrees =
        request.portWritten
            ? split.nPort == request.port
            : (split.nPort == 0 || split.nPort == defaultPort) && request.port == defaultPort;
    if (secure != request.secure || !portAgrees || !SameHost(host, out.host)) return false;
    // A split may spell a name its own way; the connection takes the core's lower case.
    if (host.front() != L'[') std::copy_n(host.data(), host.size() + 1, out.host);
    if (out.path[0] == L'\0') {
        out.path[0] = L'/';
        out.path[1] = L'\0';
    }
    return true;
}
