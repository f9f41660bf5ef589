// What a session handle shares with the connections and requests opened under it: its agent
// text, its TLS settings, and its pool of libcurl multi handles, each holding the keep-alive
// connections of the requests it ran. Sessions share nothing with each other.
#pragma once

#include <curl/curl.h>

#include <memory>
#include <mutex>
#include <string>

#include "easy_setup.h"
#include "header_lines.h"
#include "kept_sockets.h"
#include "winhttp_api.h"

// A multi handle with the sockets of the connections it keeps. Cleaned up by SessionPool:
// the multi handle first, as closing its connections still reports to the sockets.
struct PooledMulti {
    CURLM* multi = nullptr;
    std::unique_ptr<KeptSockets> sockets;
};

class SessionPool {
  public:
    explicit SessionPool(std::string agent);
    ~SessionPool();
    SessionPool(const SessionPool&) = delete;
    SessionPool& operator=(const SessionPool&) = delete;

    // The line a request without a header of that name gets: "Accept:", "Expect:" and
    // "Content-Type:" switch libcurl's own off, "User-Agent: agent" names the session's
    // agent. Null when there is none (no agent, or one that cannot stand in a header).
    const char* DefaultLine(KnownHeader name) const;

    // The WINHTTP_FLAG_SECURE_PROTOCOL_* mask, 0 for libcurl's defaults.
    void SetSecureProtocols(DWORD mask);
    DWORD SecureProtocols() const;

    // A multi handle for one request: the one most recently given back (so its connections
    // are reused), or a new one. Its multi member is null when libcurl cannot make one.
    PooledMulti Take();
    // Takes back a multi handle whose transfer has been removed. After Close, or when enough
    // are idle already, it is cleaned up instead, closing its connections.
    void Give(PooledMulti&& multi);
    // An easy handle for one request: one that an earlier request of the session gave back,
    // as that request left it, or a new one. Its easy member is null when libcurl cannot
    // make one.
    PooledEasy TakeEasy();
    // Takes back the easy handle of a transfer that ended and was removed from its multi
    // handle. After Close, or when enough are idle already, it is cleaned up instead.
    void GiveEasy(PooledEasy&& easy);
    // The session handle is closed: its idle connections are closed now, the rest as their
    // requests end.
    void Close();

    // Idle multi and easy handles kept per session: more than the requests a session runs at
    // once in practice; one more than that is cleaned up when given back.
    static constexpr std::size_t MAX_IDLE = 4;

  private:
    std::string agentLine_;     // "User-Agent: agent", empty for none; set once
    mutable std::mutex mutex_;  // guards the fields below; never held across network I/O
    DWORD secureProtocols_ = 0;
    bool closed_ = false;
    std::size_t idleCount_ = 0;
    std::size_t idleEasyCount_ = 0;
    PooledMulti idle_[MAX_IDLE];
    PooledEasy idleEasy_[MAX_IDLE];
};
