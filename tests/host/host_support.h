// What the host tests share: the loaded library's exports, the test server's ports, URL
// building, a session that closes itself, and readers for what the server echoed back.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "library_loader.h"

// The exports of the library under test (loaded once by host_main.cpp).
const VhApi& Vh();

// Ports and files from the environment that run_with_server.py sets.
struct ServerEnv {
    int http = 0;
    int https = 0;  // 0 when the server runs without TLS
    int httpsWrongHost = 0;
    int httpsUntrusted = 0;
    int refused = 0;  // a port bound on 127.0.0.1 where nothing listens
};
const ServerEnv& Server();

// "http://localhost:PORT" + path (or https), as wide text for the library.
std::wstring HttpUrl(const std::string& path);
std::wstring HttpsUrl(const std::string& path);
std::wstring UrlOnPort(const char* scheme, int port, const std::string& path);
std::wstring Widen(const std::string& text);

// The byte i % 251 for i from 0: what the server's /bytes, /chunked, /gzip... routes send.
std::string Pattern(std::size_t size);

// One open session, closed when the object goes.
class Session {
  public:
    Session() : handle_(Vh().Init()) {}
    ~Session() {
        if (handle_ > 0) Vh().Close(handle_);
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;
    int handle() const { return handle_; }
    operator int() const { return handle_; }

  private:
    int handle_;
};

// The outcome of one request: the result, and the body stored with its count.
struct Response {
    int status = 0;
    int length = 0;
    std::string body;
};

// GET or POST with a buffer of the given capacity (the body is taken up to the count).
Response Get(int handle, const std::wstring& url, int capacity = 4 << 20);
Response Post(int handle, const std::wstring& url, const std::string& body, int capacity = 4 << 20);

// Text read back through the copy-out functions, whole.
std::string Cookies(int handle);
std::string Location(int handle);
std::string LastErrorText(int handle);
// "WinHTTP error: <code> (0x<code in 8 hex digits>)"
std::string ErrorText(unsigned long code);

// A request as /echo returned it.
struct EchoedRequest {
    std::string requestLine;
    std::vector<std::pair<std::string, std::string>> headers;  // in order, as received
    std::string body;

    // Every value of the header named name (letter case ignored).
    std::vector<std::string> All(const std::string& name) const;
    // The value when the header came exactly once, else nothing.
    std::optional<std::string> Only(const std::string& name) const;
    // The position of the header in the list, or -1.
    int IndexOf(const std::string& name) const;
};
EchoedRequest ParseEcho(const std::string& body);
// GET /echo (with query) on the session and parse what the server saw.
EchoedRequest EchoGet(int handle, const std::string& query = "");
