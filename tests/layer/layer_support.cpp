/*
 * Drives WinHTTP exchanges against the local test server, whose ports come from environment
 * variables, and against a socket that never answers. A session comes first, then an exchange
 * opened on it, then any options, and after that send, receive and read in this order; Fetch runs
 * that whole path. The step helpers turn a failed call into the thread's last error and success
 * into 0, so a caller can stop at the first nonzero value. Setup problems are recorded as
 * non-fatal test failures, so these helpers still return and the test goes on.
 */
#include "layer_support.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>

#include "environment.h"

namespace {

INTERNET_PORT PortFromEnvironment(const char* name) {
    const int port = vhtest::PortFromEnv(name);
    if (port == 0) {
        ADD_FAILURE() << name << " is not set: run this test through "
                      << "tests/server/run_with_server.py --tls-dir DIR -- <test>";
        // The recorded failure does not end the test, so some port must be returned. 0 would not
        // do: WinHttpConnect takes it as the scheme's default port.
        return 1;
    }
    return static_cast<INTERNET_PORT>(port);
}

}  // namespace

Server HttpServer() {
    return {false, PortFromEnvironment("VH_HTTP_PORT")};
}
Server HttpsServer() {
    return {true, PortFromEnvironment("VH_HTTPS_PORT")};
}
Server WrongHostServer() {
    return {true, PortFromEnvironment("VH_HTTPS_WRONGHOST_PORT")};
}
Server NameOnlyServer() {
    return {true, PortFromEnvironment("VH_HTTPS_NAMEONLY_PORT")};
}
Server UntrustedServer() {
    return {true, PortFromEnvironment("VH_HTTPS_UNTRUSTED_PORT")};
}
Server RefusedServer() {
    return {false, PortFromEnvironment("VH_REFUSED_PORT")};
}

// Binding to port 0 lets the kernel pick a free port, which getsockname then writes back into
// address. The chain stops at the first call that fails, and port_ is then 0.
SilentListener::SilentListener() {
    socket_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t size = sizeof(address);
    const bool ready = socket_ >= 0 &&
                       bind(socket_, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
                       listen(socket_, 8) == 0 &&
                       getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &size) == 0;
    EXPECT_TRUE(ready) << "cannot listen on 127.0.0.1";
    port_ = ntohs(address.sin_port);
}

SilentListener::~SilentListener() {
    // The descriptor is negative when socket() failed, and then there is nothing to close.
    if (socket_ >= 0) close(socket_);
}

UniqueHandle OpenSession(const wchar_t* agent) {
    UniqueHandle session(WinHttpOpen(agent, WINHTTP_ACCESS_TYPE_DEFAULT_PROXY,
                                     WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
    EXPECT_NE(session, nullptr) << "WinHttpOpen failed with " << GetLastError();
    return session;
}

Exchange OpenExchange(HINTERNET session, const Server& server, const wchar_t* object,
                      const wchar_t* verb, const wchar_t* host) {
    Exchange exchange;
    exchange.connect.reset(WinHttpConnect(session, host, server.port, 0));
    EXPECT_NE(exchange.connect, nullptr) << "WinHttpConnect failed with " << GetLastError();
    // The scheme is decided here and not at the connect step, which is given only host and port.
    exchange.request.reset(WinHttpOpenRequest(exchange.connect.get(), verb, object, nullptr,
                                              WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                              server.secure ? WINHTTP_FLAG_SECURE : 0));
    EXPECT_NE(exchange.request, nullptr) << "WinHttpOpenRequest failed with " << GetLastError();
    return exchange;
}

DWORD SetOption(HINTERNET handle, DWORD option, DWORD value) {
    // The value goes by address with the size of a DWORD, so this suits only options that take a
    // DWORD.
    return WinHttpSetOption(handle, option, &value, sizeof(value)) ? 0 : GetLastError();
}

DWORD AddHeaders(HINTERNET request, const wchar_t* text) {
    // A length of -1 tells WinHTTP that the text ends at its zero.
    return WinHttpAddRequestHeaders(request, text, static_cast<DWORD>(-1), WINHTTP_ADDREQ_FLAG_ADD)
               ? 0
               : GetLastError();
}

// The total length equals the length of the data passed, so the whole body goes out within this
// call and no separate write follows. That is why a body the peer does not take fails here and not
// at receive. The size must fit in a DWORD.
DWORD Send(HINTERNET request, const std::string& body) {
    void* data = body.empty() ? nullptr : const_cast<char*>(body.data());
    const auto length = static_cast<DWORD>(body.size());
    return WinHttpSendRequest(request, WINHTTP_NO_ADDITIONAL_HEADERS, 0, data, length, length, 0)
               ? 0
               : GetLastError();
}

DWORD Receive(HINTERNET request) {
    return WinHttpReceiveResponse(request, nullptr) ? 0 : GetLastError();
}

// A successful read of 0 bytes marks the end of the body, so even a body that fits in one chunk
// takes at least two reads. On an error, the bytes that arrived earlier stay in body. The chunk
// must be above 0, or no byte could be delivered.
DWORD ReadAll(HINTERNET request, std::string& body, DWORD chunk) {
    std::string buffer(chunk, '\0');
    for (;;) {
        DWORD read = 0;
        if (!WinHttpReadData(request, buffer.data(), chunk, &read)) return GetLastError();
        if (read == 0) return 0;
        body.append(buffer.data(), read);
    }
}

void SetTimeouts(HINTERNET request, DWORD milliseconds) {
    // These bounds apply to each wait and not to the exchange as a whole; a slow body that keeps
    // arriving can take longer in total.
    for (DWORD option : {WINHTTP_OPTION_CONNECT_TIMEOUT, WINHTTP_OPTION_SEND_TIMEOUT,
                         WINHTTP_OPTION_RECEIVE_TIMEOUT}) {
        EXPECT_EQ(SetOption(request, option, milliseconds), 0u);
    }
}

DWORD StatusOf(HINTERNET request) {
    DWORD status = 0;
    DWORD length = sizeof(status);
    WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                        WINHTTP_HEADER_NAME_BY_INDEX, &status, &length, WINHTTP_NO_HEADER_INDEX);
    return status;
}

// The length goes in as the stated capacity and comes back as WinHTTP left it: the text's bytes
// without the zero on success, the bytes needed when the buffer is too small, or unchanged when
// the header is absent. The buffer has one unit more than stated, so capacity 0 still gives a
// valid pointer.
TextQuery QueryText(HINTERNET request, DWORD level, DWORD capacityBytes, DWORD* index) {
    std::vector<wchar_t> buffer(capacityBytes / sizeof(wchar_t) + 1, L'#');
    TextQuery result{0, std::wstring(), capacityBytes};
    if (!WinHttpQueryHeaders(request, level, WINHTTP_HEADER_NAME_BY_INDEX, buffer.data(),
                             &result.length, index)) {
        result.error = GetLastError();
        return result;
    }
    result.value.assign(buffer.data());
    return result;
}

// Each step runs only while error is 0, so the first failure is the one kept. The status is filled
// in before the body is read and therefore survives a failed read. Reading to the end before the
// exchange closes is what lets the session reuse the connection.
Fetched Fetch(HINTERNET session, const Server& server, const wchar_t* object, const wchar_t* host) {
    Exchange exchange = OpenExchange(session, server, object, L"GET", host);
    Fetched fetched{Send(exchange.get()), 0, std::string()};
    if (fetched.error == 0) fetched.error = Receive(exchange.get());
    if (fetched.error == 0) {
        fetched.status = StatusOf(exchange.get());
        fetched.error = ReadAll(exchange.get(), fetched.body);
    }
    return fetched;
}

// The query needs a connection too, so a session without a usable pooled one adds itself to the
// count: after a reset, a second session sees 1. A body that is not a number yields 0.
int ConnectionCount(HINTERNET session, const Server& server) {
    const Fetched fetched = Fetch(session, server, L"/connections");
    EXPECT_EQ(fetched.error, 0u);
    EXPECT_EQ(fetched.status, 200u);
    return std::atoi(fetched.body.c_str());
}

// The connection that carries the reset is not counted but can stay in the session's pool. Later
// requests that reuse it leave the count at 0, and the first replacement makes it 1.
void ResetConnectionCount(HINTERNET session, const Server& server) {
    const Fetched fetched = Fetch(session, server, L"/connections/reset");
    EXPECT_EQ(fetched.error, 0u);
    EXPECT_EQ(fetched.body, "0");
}
