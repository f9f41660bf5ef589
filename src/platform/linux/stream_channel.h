// A stream channel: one easy handle that libcurl connects and leaves connected
// (CURLOPT_CONNECT_ONLY), with the bytes going out and in through curl_easy_send and
// curl_easy_recv, so TLS, proxy tunnels and SOCKS stay libcurl's. One handle is one
// connection: kept for the session's next request to the same place, cleaned up to close it.
// Every wait is bounded by bytes moved: a socket that wakes without a byte does not count as
// activity.
#pragma once

#include <curl/curl.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "response_reader.h"
#include "tls_setup.h"

// No bound on waiting: what a bound of 0 means.
inline constexpr std::uint32_t UNBOUNDED = 0xFFFFFFFF;

// A bound of the request description as a bound on waiting.
inline std::uint32_t BoundOf(std::uint32_t milliseconds) {
    return milliseconds == 0 ? UNBOUNDED : milliseconds;
}

// Where a connection goes: the URL libcurl connects for, and the proxy it goes through.
struct StreamTarget {
    std::string url;    // "scheme://host:port/"
    std::string proxy;  // empty: none
    bool tunnel = false;
    std::uint32_t connectBound = UNBOUNDED;
};

class StreamChannel {
  public:
    using Clock = std::chrono::steady_clock;

    // Defined out of line, so that make_unique does not zero the object first: input_ is
    // written by each receive before it is read, and left untouched it costs no page.
    StreamChannel();
    ~StreamChannel();
    StreamChannel(const StreamChannel&) = delete;
    StreamChannel& operator=(const StreamChannel&) = delete;

    // A new channel with its handle set up for the session's CURLOPT_SSLVERSION (0: libcurl's
    // default) and a trust store; throws std::bad_alloc when libcurl cannot make it.
    static std::unique_ptr<StreamChannel> Make(long sslVersion, const TlsSetup& tls);
    // Brings the handle to the wanted TLS setup (closing its connection when it differs);
    // false when libcurl refuses an option.
    bool ApplyTls(const TlsSetup& wanted);

    // True when the channel holds a connection to key that has said nothing since its last
    // answer and is still open: a request may go out on it. A connection that fails this is
    // closed here.
    bool Reusable(std::string_view key);
    // Closes any connection and connects for target, which key names from now on: CURLE_OK,
    // or why libcurl could not.
    CURLcode Connect(const StreamTarget& target, std::string_view key);
    // Closes the connection, if any.
    void Close();
    bool connected() const { return connected_; }

    enum class Io {
        Done,      // bytes moved
        Closed,    // the peer ended the stream (receive only)
        TimedOut,  // no byte moved within the bound, or the deadline passed
        Failed,    // libcurl failed: see error
    };
    struct IoResult {
        Io io = Io::Done;
        std::size_t bytes = 0;
        CURLcode error = CURLE_OK;
    };
    // Sends all of data unless a wait for room exceeds idleBound; bytes counts what went.
    IoResult Send(std::string_view data, std::uint32_t idleBound);
    // Receives what is there (at least one byte) into input(), waiting at most idleBound and
    // never past deadline.
    IoResult Receive(Clock::time_point deadline, std::uint32_t idleBound);
    const char* input() const { return input_; }

    TlsSetup tls;
    // Room kept from one request to the next.
    std::string request;      // the request's head (and a small body) as it goes out
    std::string scratch;      // one text on its way to UTF-8
    ResponseReader response;  // the response as it comes in

  private:
    bool SetUp();
    bool Renew();
    // Waits until the socket is ready for events, idleBound after since at most and never past
    // deadline; false, with result telling why, when the wait ends the call instead.
    bool Wait(short events, std::uint32_t idleBound, Clock::time_point since,
              Clock::time_point deadline, unsigned& idleWakes, IoResult& result);

    CURL* easy_ = nullptr;
    long sslVersion_ = 0;
    bool connected_ = false;
    curl_socket_t socket_ = CURL_SOCKET_BAD;
    std::string key_;
    char input_[16 * 1024];  // bytes read from the connection at a time
};
