// The session, connection and request objects behind the layer's handles.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "handles.h"
#include "session_pool.h"
#include "transfer.h"

// WinHttpOpen: the agent and the pool, shared with everything opened under the session.
struct SessionHandle : Handle {
    static constexpr HandleKind KIND = HandleKind::Session;
    explicit SessionHandle(std::shared_ptr<SessionPool> p) : Handle(KIND), pool(std::move(p)) {}
    ~SessionHandle() override { pool->Close(); }
    std::shared_ptr<SessionPool> pool;
};

// WinHttpConnect: the server a request goes to. No I/O happens until a request is sent.
struct ConnectHandle : Handle {
    static constexpr HandleKind KIND = HandleKind::Connect;
    ConnectHandle(std::shared_ptr<SessionPool> p, std::string h, INTERNET_PORT port)
        : Handle(KIND), pool(std::move(p)), host(std::move(h)), port(port) {}
    std::shared_ptr<SessionPool> pool;
    std::string host;    // UTF-8, IPv6 literals in brackets
    INTERNET_PORT port;  // 0: the scheme's default
};

// WinHttpOpenRequest: the request being built, then its transfer.
struct RequestHandle : Handle {
    static constexpr HandleKind KIND = HandleKind::Request;
    enum class Stage { Open, Sent, Received, Failed };

    RequestHandle(std::shared_ptr<SessionPool> p, OutgoingRequest r)
        : Handle(KIND), pool(std::move(p)), request(std::move(r)) {}

    std::shared_ptr<SessionPool> pool;
    OutgoingRequest request;
    RequestOptions options;
    Stage stage = Stage::Open;
    DWORD hostError = 0;  // set when the server name cannot name a host: reported at send
    std::optional<Transfer> transfer;  // made by WinHttpSendRequest
};
