// The proxy one request goes through, decided once from the environment by libcurl's
// documented rules, so that this side (which writes the request) and libcurl (which makes the
// connection) agree: http_proxy (lower case only) for http, https_proxy or HTTPS_PROXY for
// https, else all_proxy or ALL_PROXY; no_proxy or NO_PROXY names hosts that go direct (names
// with the names under them, addresses, CIDR ranges, "*" for all).
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

struct ProxyChoice {
    enum class Route {
        Direct,   // straight to the origin
        Forward,  // to an HTTP proxy, the request in absolute form
        Tunnel,   // through the proxy's tunnel (CONNECT, or SOCKS)
    };
    Route route = Route::Direct;
    std::string proxy;          // the proxy's URL as the environment gave it; empty for Direct
    std::string authorization;  // Forward: "Basic ..." for the proxy URL's credentials, or empty
};

using EnvLookup = const char* (*)(const char* name);

// The process's environment, as std::getenv reads it.
inline const char* ProcessEnvironment(const char* name) {
    return std::getenv(name);
}

ProxyChoice ChooseProxy(bool secure, std::string_view host, std::uint16_t port,
                        EnvLookup env = &ProcessEnvironment);
