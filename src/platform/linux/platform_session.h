// The platform session of this side: the User-Agent line and TLS versions it opened with, and
// its idle channels, each keeping the connection of the requests it ran. Sessions share no
// connection and no cookie; what the process shares is in curl_process.h. A session closed
// while a request of it still runs goes when that ends.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "stream_channel.h"

struct PlatformSession {
    std::string agentLine;  // "User-Agent: agent", empty when the agent is none
    long sslVersion = 0;    // CURLOPT_SSLVERSION, 0 for libcurl's default

    // Channels kept idle: more than the requests a session runs at once in practice; one
    // more than that is cleaned up when given back.
    static constexpr std::size_t MAX_IDLE = 4;

    std::mutex mutex;  // guards the fields below; never held across network I/O
    bool closed = false;
    std::size_t idleCount = 0;
    std::unique_ptr<StreamChannel> idle[MAX_IDLE];

    // The open session counts one, and each request running on it one.
    std::atomic<unsigned> users{1};
};

// A channel for one request: the one given back last (so its connection is reused), or a
// new one set up for tls. Throws std::bad_alloc when none can be made.
std::unique_ptr<StreamChannel> TakeChannel(PlatformSession& session, const TlsSetup& tls);
// Takes back a channel after its request; after the close, or when enough are
// idle, it is cleaned up instead (outside the lock: it may close TLS connections).
void GiveChannel(PlatformSession& session, std::unique_ptr<StreamChannel> channel);
// Drops one use of the session; the last one frees it.
void ReleaseSession(PlatformSession* session);
