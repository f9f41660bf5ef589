/*
 * Wraps the library's calls, which take a buffer and a count, so that host tests can compare plain
 * values. URLs are built from the ports in Server(), requests go through the function table from
 * Vh(), and EchoGet builds on Get to return the request as the server saw it.
 */
#include "host_support.h"

#include <vector>

#include <gtest/gtest.h>

using vhtest::PortFromEnv;

const ServerEnv& Server() {
    // Filled on the first call and kept for the whole run, so later changes to the environment
    // have no effect.
    static const ServerEnv env = [] {
        ServerEnv e;
        e.http = PortFromEnv("VH_HTTP_PORT");
        e.https = PortFromEnv("VH_HTTPS_PORT");
        e.httpsWrongHost = PortFromEnv("VH_HTTPS_WRONGHOST_PORT");
        e.httpsUntrusted = PortFromEnv("VH_HTTPS_UNTRUSTED_PORT");
        e.refused = PortFromEnv("VH_REFUSED_PORT");
        return e;
    }();
    return env;
}

std::wstring HttpUrl(const std::string& path) {
    return UrlOnPort("http", Server().http, path);
}

std::wstring HttpsUrl(const std::string& path) {
    return UrlOnPort("https", Server().https, path);
}

Response Get(int handle, const std::wstring& url, int capacity) {
    std::vector<char> buffer(static_cast<std::size_t>(capacity));
    Response r;
    // Goes in as the capacity and comes back as the number of bytes stored.
    r.length = capacity;
    r.status = Vh().Get(handle, url.c_str(), buffer.data(), &r.length);
    // Without this guard a negative count would turn into a huge size in the cast.
    if (r.length > 0) r.body.assign(buffer.data(), static_cast<std::size_t>(r.length));
    return r;
}

Response Post(int handle, const std::wstring& url, const std::string& body, int capacity) {
    std::vector<char> buffer(static_cast<std::size_t>(capacity));
    Response r;
    r.length = capacity;
    r.status = Vh().Post(handle, url.c_str(), body.data(), static_cast<int>(body.size()),
                         buffer.data(), &r.length);
    if (r.length > 0) r.body.assign(buffer.data(), static_cast<std::size_t>(r.length));
    return r;
}

EchoedRequest EchoGet(int handle, const std::string& query) {
    const Response r = Get(handle, HttpUrl("/echo" + query));
    // An ASSERT cannot be used in a function that returns a value, so parsing goes on even after a
    // wrong status.
    EXPECT_EQ(r.status, 200);
    return ParseEcho(r.body);
}
