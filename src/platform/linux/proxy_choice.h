// Which proxy a request goes through, and how: read from the environment once per request by
// the rules libcurl 7.88 gives its proxy variables, so that the library writes the request in
// the form the proxy expects and libcurl is handed the same proxy explicitly.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct ProxyChoice {
    // Direct: no proxy. Forward: an http:// request in absolute form to an http:// or https://
    // proxy. Tunnel: libcurl makes a CONNECT (or SOCKS) tunnel, the request in origin form
    // inside; also a proxy libcurl refuses (an unknown scheme, a URL it cannot read), which
    // libcurl then fails as it fails such a variable.
    enum class Route { Direct, Forward, Tunnel };
    Route route = Route::Direct;
    // For CURLOPT_PROXY ("" when Direct): the variable's value unchanged, so libcurl reads it as
    // it reads the variable (no scheme is http://; credentials and all).
    std::string proxy;
    // "Basic ..." for a Forward route whose proxy URL has a user or password (percent-decoded),
    // else empty. A secret: never logged.
    std::string authorization;
    // Forward only: the proxy as libcurl reads its URL: proxyHost as a URL writes it (an IPv6
    // address in brackets), proxyPort (1080, or 443 for an https:// proxy, when the URL names
    // none), TLS to the proxy when proxySecure. The connection itself is libcurl's, from the
    // text in proxy; these say what the route was chosen on, and the tests hold them to it.
    bool proxySecure = false;
    std::string proxyHost;
    std::uint16_t proxyPort = 0;
};

// The environment is read through getenv (a lookup function for tests).
using EnvLookup = const char* (*)(const char* name);
const char* ProcessEnvironment(const char* name);

// The proxy for a request to host (ASCII, lower case, an IPv6 address with or without brackets)
// over https when secure. The port plays no part: an entry of no_proxy with a port never
// matches. Throws std::bad_alloc when memory runs out.
ProxyChoice ChooseProxy(bool secure, std::string_view host, EnvLookup env = &ProcessEnvironment);
