// What the host tests share beyond tests/support: the test server's ports, URL building,
// requests with their outcome, and what the server echoed back.
#pragma once

#include <string>

#include "echo.h"
#include "environment.h"
#include "loaded_library.h"
#include "read_text.h"
#include "texts.h"

// The shared helpers by their short names.
using vhtest::EchoedRequest;
using vhtest::ErrorText;
using vhtest::ParseEcho;
using vhtest::Pattern;
using vhtest::UrlOnPort;
using vhtest::Widen;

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

// The outcome of one request: the result, and the body stored with its count.
struct Response {
    int status = 0;
    int length = 0;
    std::string body;
};

// GET or POST with a buffer of the given capacity (the body is taken up to the count).
Response Get(int handle, const std::wstring& url, int capacity = 4 << 20);
Response Post(int handle, const std::wstring& url, const std::string& body, int capacity = 4 << 20);

// GET /echo (with query) on the session and parse what the server saw.
EchoedRequest EchoGet(int handle, const std::string& query = "");
