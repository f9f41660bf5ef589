// Helpers of the layer tests: the local test server's ports, handles that close themselves,
// and one call per WinHTTP step that returns 0 or the thread's last error. The /echo parser
// and the body pattern come from tests/support.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "echo.h"
#include "texts.h"
#include "winhttp_api.h"

// The shared helpers by their short names.
using vhtest::ParseEcho;
using vhtest::Pattern;

struct HandleCloser {
    void operator()(void* handle) const {
        if (handle != nullptr) WinHttpCloseHandle(handle);
    }
};
using UniqueHandle = std::unique_ptr<void, HandleCloser>;

// One listener of the test server (started by run_with_server.py), reached as "localhost".
struct Server {
    bool secure;
    INTERNET_PORT port;
};
Server HttpServer();
Server HttpsServer();
Server WrongHostServer();  // HTTPS, certificate for another name
Server NameOnlyServer();   // HTTPS, certificate for the name localhost, not for 127.0.0.1
Server UntrustedServer();  // HTTPS, self-signed certificate
Server RefusedServer();    // nothing listens there

// A socket on 127.0.0.1 that listens but never accepts: the kernel completes TCP handshakes
// and takes some bytes, and nothing ever answers.
class SilentListener {
  public:
    SilentListener();
    ~SilentListener();
    SilentListener(const SilentListener&) = delete;
    SilentListener& operator=(const SilentListener&) = delete;
    Server server(bool secure) const { return {secure, port_}; }

  private:
    int socket_ = -1;
    INTERNET_PORT port_ = 0;
};

UniqueHandle OpenSession(const wchar_t* agent = L"VelmoranthHttp layer test");

// A connection and a request handle; the request is closed first.
struct Exchange {
    UniqueHandle connect;
    UniqueHandle request;
    HINTERNET get() const { return request.get(); }
};
Exchange OpenExchange(HINTERNET session, const Server& server, const wchar_t* object,
                      const wchar_t* verb = L"GET", const wchar_t* host = L"localhost");

// Each returns 0 on success, or the last error the call left.
DWORD SetOption(HINTERNET handle, DWORD option, DWORD value);
DWORD AddHeaders(HINTERNET request, const wchar_t* text);
DWORD Send(HINTERNET request, const std::string& body = std::string());
DWORD Receive(HINTERNET request);
// Reads the body to its end in reads of up to chunk bytes, appending to body.
DWORD ReadAll(HINTERNET request, std::string& body, DWORD chunk = 4096);

// Sets the connect, send and receive timeouts of a request.
void SetTimeouts(HINTERNET request, DWORD milliseconds);

// The numeric status of a received response, or 0 when the query fails.
DWORD StatusOf(HINTERNET request);

// A text header query: the error (0 on success), the value and the byte length reported.
struct TextQuery {
    DWORD error;
    std::wstring value;
    DWORD length;
};
TextQuery QueryText(HINTERNET request, DWORD level, DWORD capacityBytes, DWORD* index);

// GET object on server in session, read to its end: status, body, and 0 or the first error.
struct Fetched {
    DWORD error;
    DWORD status;
    std::string body;
};
Fetched Fetch(HINTERNET session, const Server& server, const wchar_t* object,
              const wchar_t* host = L"localhost");

// The number of connections the server's listener has accepted since its count was reset,
// asked for on the given session.
int ConnectionCount(HINTERNET session, const Server& server);
void ResetConnectionCount(HINTERNET session, const Server& server);
