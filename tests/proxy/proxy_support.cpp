#include "proxy_support.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

#include <gtest/gtest.h>

using vhtest::Lower;
using vhtest::PortFromEnv;

namespace {

// Every variable by which libcurl, or any client that follows its rules, may choose a proxy.
const char* const PROXY_VARIABLES[] = {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY",
                                       "all_proxy",  "ALL_PROXY",  "no_proxy",    "NO_PROXY"};

void UnsetAll() {
    for (const char* name : PROXY_VARIABLES) unsetenv(name);
}

const char FILLER = 'Z';

std::string LogPath() {
    const char* path = std::getenv("VH_PROXY_LOG");
    return path != nullptr ? path : "";
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

const ProxyPorts& Proxies() {
    static const ProxyPorts ports = [] {
        ProxyPorts p;
        p.forward = PortFromEnv("VH_PROXY_PORT");
        p.refuse407 = PortFromEnv("VH_PROXY_407_PORT");
        p.refuse502 = PortFromEnv("VH_PROXY_502_PORT");
        p.close = PortFromEnv("VH_PROXY_CLOSE_PORT");
        return p;
    }();
    return ports;
}

std::string ProxyUrl(int port) {
    return "http://127.0.0.1:" + std::to_string(port);
}

std::wstring OriginUrl(const char* scheme, const std::string& host, int port,
                       const std::string& path) {
    return Widen(std::string(scheme) + "://" + host + ":" + std::to_string(port) + path);
}

ProxyLog::ProxyLog() : mark_(ReadAll(LogPath()).size()) {}

std::vector<ProxyRecord> ProxyLog::Since() const {
    const std::string all = ReadAll(LogPath());
    std::vector<ProxyRecord> records;
    std::size_t at = mark_;
    while (at < all.size()) {
        const std::size_t lineEnd = all.find('\n', at);
        if (lineEnd == std::string::npos) {
            ADD_FAILURE() << "the proxy's record ends inside a record line";
            break;
        }
        std::istringstream line(all.substr(at, lineEnd - at));
        std::string word;
        ProxyRecord record;
        std::size_t length = 0;
        if (!(line >> word >> record.listener >> record.connection >> length) || word != "RECORD" ||
            lineEnd + 1 + length > all.size()) {
            ADD_FAILURE() << "not a record of the proxy: " << all.substr(at, lineEnd - at);
            break;
        }
        record.head = ParseEcho(all.substr(lineEnd + 1, length));
        records.push_back(std::move(record));
        at = lineEnd + 1 + length;
    }
    return records;
}

ProxyVariables::ProxyVariables(const VariableList& variables) {
    UnsetAll();
    for (const auto& [name, value] : variables) setenv(name, value.c_str(), 1);
}

ProxyVariables::~ProxyVariables() {
    UnsetAll();
}

Outcome GetOn(int handle, const std::wstring& url) {
    std::vector<char> buffer(1 << 16, FILLER);
    Outcome o;
    o.length = static_cast<int>(buffer.size());
    o.result = Vh().Get(handle, url.c_str(), buffer.data(), &o.length);
    if (o.length > 0) o.body.assign(buffer.data(), static_cast<std::size_t>(o.length));
    o.untouched = std::all_of(buffer.begin(), buffer.end(), [](char c) { return c == FILLER; });
    o.lastError = LastErrorText(handle);
    return o;
}

Outcome GetOnce(const std::wstring& url, const std::string& cookies) {
    Session s;
    if (!cookies.empty()) Vh().SetCookies(s, Widen(cookies).c_str());
    return GetOn(s, url);
}

std::vector<std::pair<std::string, std::string>> EndToEndHeaders(const EchoedRequest& request) {
    std::vector<std::pair<std::string, std::string>> kept;
    for (const auto& [name, value] : request.headers) {
        const std::string lower = Lower(name);
        if (lower == "connection" || lower == "proxy-connection" || lower == "keep-alive") continue;
        kept.emplace_back(lower, value);
    }
    std::sort(kept.begin(), kept.end());
    return kept;
}
