// What the proxy tests share: the recording proxy's ports and record, the proxy variables set
// for one case in this process alone, and the outcome of one request through the exports.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "host_support.h"

// The listeners of tests/server/recording_proxy.py, from the variables run_with_server.py
// --proxy-log sets.
struct ProxyPorts {
    int forward = 0;  // a working proxy in front of the test server
    int refuse407 = 0;
    int refuse502 = 0;
    int close = 0;  // closes at once after the request head
};
const ProxyPorts& Proxies();

// "http://127.0.0.1:PORT", the form a proxy variable takes.
std::string ProxyUrl(int port);

// "SCHEME://HOST:PORT" + path, as wide text for the library.
std::wstring OriginUrl(const char* scheme, const std::string& host, int port,
                       const std::string& path);

// One request head the proxy received, with the listener and the client connection it came on.
struct ProxyRecord {
    std::string listener;  // "forward", "407", "502" or "close"
    int connection = 0;    // the client connections of all listeners, counted from 1
    EchoedRequest head;    // request line and header lines; no body
};

// The proxy's record file: a mark now, and every record written after a mark.
class ProxyLog {
  public:
    ProxyLog();
    std::vector<ProxyRecord> Since() const;

  private:
    std::size_t mark_;
};

// Proxy variables by name and value.
using VariableList = std::vector<std::pair<const char*, std::string>>;

// Sets the proxy variables for this process until it goes, every other one of them (either
// letter case) unset; at the end all of them are unset again. The servers run in processes of
// their own, started without any.
class ProxyVariables {
  public:
    explicit ProxyVariables(const VariableList& variables);
    ~ProxyVariables();
    ProxyVariables(const ProxyVariables&) = delete;
    ProxyVariables& operator=(const ProxyVariables&) = delete;
};

// The outcome of one GET through the exports on a fresh session (with the cookie text given,
// when not empty): the result, what was stored, whether the buffer was left as it was, and the
// session's last-error text afterwards.
struct Outcome {
    int result = 0;
    int length = -1;
    std::string body;
    bool untouched = false;  // every byte of the buffer still the filler
    std::string lastError;
};
Outcome GetOnce(const std::wstring& url, const std::string& cookies = "");
// The same on an open session.
Outcome GetOn(int handle, const std::wstring& url);

// The header lines of a request without those that belong to one hop only (Connection and
// Proxy-Connection, Keep-Alive), sorted: what a proxy must carry to the origin unchanged.
std::vector<std::pair<std::string, std::string>> EndToEndHeaders(const EchoedRequest& request);
