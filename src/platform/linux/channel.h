// A channel: one libcurl multi handle with its one easy handle, the sockets of the connections
// it keeps, and the per-request state its callbacks fill. A request takes a channel of its
// session for its whole run, so the callbacks and the connections it reuses are its own; the
// session keeps idle channels for its next requests.
#pragma once

#include <curl/curl.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "body_decoder.h"
#include "head_reader.h"
#include "kept_sockets.h"
#include "tls_setup.h"
#include "transfer_loop.h"

struct Channel {
    Channel() = default;
    ~Channel();
    Channel(const Channel&) = delete;
    Channel& operator=(const Channel&) = delete;

    // A new channel with its handles set up for the session's CURLOPT_SSLVERSION (0: libcurl's
    // default) and a trust store; throws std::bad_alloc when libcurl cannot make them.
    static std::unique_ptr<Channel> Make(long sslVersion, const TlsSetup& tls);
    // Brings the easy handle to the wanted TLS setup; false when libcurl refuses an option.
    bool ApplyTls(const TlsSetup& wanted);

    CURLM* multi = nullptr;
    CURL* easy = nullptr;
    std::unique_ptr<KeptSockets> sockets;  // outlives the multi handle, whose closes it counts
    TlsSetup tls;

    // Room kept from one request to the next.
    std::string url;
    std::string lineText;               // the header lines, each ended by a zero
    std::vector<curl_slist> lineNodes;  // CURLOPT_HTTPHEADER's list, linked to lineText
    std::string scratch;                // one text on its way to UTF-8

    // The running request's state, which the callbacks fill.
    HeadReader head;
    BodySink sink;
    std::unique_ptr<BodyDecoder> decoder;
    bool skipBody = false;     // no sink: the transfer ends with the head
    bool connected = false;    // the connection is up (TLS included)
    bool cut = false;          // the body went beyond the sink
    bool undecodable = false;  // the body cannot be decoded
    bool outOfMemory = false;  // a callback could not store what it was given
    bool headUnread = false;   // a body came while our reading of the head had not ended
    // The request's connection, and the bytes it had received when the request went out.
    curl_socket_t socket = CURL_SOCKET_BAD;
    std::uint64_t receivedBefore = 0;
    TransferEnd end;

  private:
    bool SetUp();
    long sslVersion_ = 0;
};
