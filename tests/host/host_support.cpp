#include "host_support.h"

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include <gtest/gtest.h>

namespace {

int PortFromEnv(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? std::atoi(value) : 0;
}

std::string Lower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

// Reads a copy-out text whole: asks for the size, then copies with one byte to spare.
template <typename CopyOut>
std::string ReadText(int handle, CopyOut copyOut) {
    int size = 0;
    copyOut(handle, nullptr, &size);
    if (size <= 0) return std::string();
    std::string text(static_cast<std::size_t>(size) + 1, '\0');
    int capacity = size + 1;
    copyOut(handle, text.data(), &capacity);
    EXPECT_EQ(capacity, size) << "the size changed between two reads";
    text.resize(static_cast<std::size_t>(size));
    return text;
}

}  // namespace

const ServerEnv& Server() {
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

std::wstring Widen(const std::string& text) {
    std::wstring wide;
    for (unsigned char c : text) wide += static_cast<wchar_t>(c);
    return wide;
}

std::wstring UrlOnPort(const char* scheme, int port, const std::string& path) {
    return Widen(std::string(scheme) + "://localhost:" + std::to_string(port) + path);
}

std::wstring HttpUrl(const std::string& path) {
    return UrlOnPort("http", Server().http, path);
}

std::wstring HttpsUrl(const std::string& path) {
    return UrlOnPort("https", Server().https, path);
}

std::string Pattern(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i % 251);
    return bytes;
}

Response Get(int handle, const std::wstring& url, int capacity) {
    std::vector<char> buffer(static_cast<std::size_t>(capacity));
    Response r;
    r.length = capacity;
    r.status = Vh().Get(handle, url.c_str(), buffer.data(), &r.length);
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

std::string Cookies(int handle) {
    return ReadText(handle, Vh().GetCookies);
}

std::string Location(int handle) {
    return ReadText(handle, Vh().GetLocation);
}

std::string LastErrorText(int handle) {
    char buffer[64] = {};
    int length = sizeof buffer;
    const int size = Vh().GetLastError(handle, buffer, &length);
    EXPECT_EQ(size, length);
    return std::string(buffer);
}

std::string ErrorText(unsigned long code) {
    char text[64];
    std::snprintf(text, sizeof text, "WinHTTP error: %lu (0x%08lX)", code, code);
    return text;
}

std::vector<std::string> EchoedRequest::All(const std::string& name) const {
    std::vector<std::string> values;
    for (const auto& [key, value] : headers) {
        if (Lower(key) == Lower(name)) values.push_back(value);
    }
    return values;
}

std::optional<std::string> EchoedRequest::Only(const std::string& name) const {
    const std::vector<std::string> values = All(name);
    if (values.size() != 1) return std::nullopt;
    return values[0];
}

int EchoedRequest::IndexOf(const std::string& name) const {
    for (std::size_t i = 0; i < headers.size(); ++i) {
        if (Lower(headers[i].first) == Lower(name)) return static_cast<int>(i);
    }
    return -1;
}

EchoedRequest ParseEcho(const std::string& body) {
    EchoedRequest echoed;
    const std::size_t end = body.find("\r\n\r\n");
    if (end == std::string::npos) {
        ADD_FAILURE() << "not an echoed request: " << body.substr(0, 200);
        return echoed;
    }
    echoed.body = body.substr(end + 4);
    std::size_t start = 0;
    bool first = true;
    while (start < end) {
        std::size_t lineEnd = body.find("\r\n", start);
        if (lineEnd == std::string::npos || lineEnd > end) lineEnd = end;
        const std::string line = body.substr(start, lineEnd - start);
        if (first) {
            echoed.requestLine = line;
            first = false;
        } else {
            const std::size_t colon = line.find(':');
            std::string value = colon == std::string::npos ? "" : line.substr(colon + 1);
            while (!value.empty() && value.front() == ' ') value.erase(0, 1);
            echoed.headers.emplace_back(line.substr(0, colon), value);
        }
        start = lineEnd + 2;
    }
    return echoed;
}

EchoedRequest EchoGet(int handle, const std::string& query) {
    const Response r = Get(handle, HttpUrl("/echo" + query));
    EXPECT_EQ(r.status, 200);
    return ParseEcho(r.body);
}
