#include "stream_channel.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <new>

namespace {

// libcurl reads a connect timeout of 0 as its own default of 300 s: "none" is the largest.
constexpr long CONNECT_UNBOUNDED_MS = 0x7FFFFFFF;

// Wake-ups in a row that moved no byte before each next one waits a little: a socket that
// stays readable while TLS makes no progress must not spin a CPU until the bound. A TLS record
// (at most 16 KiB and a little) arriving segment by segment wakes the wait once a segment
// without a byte to hand over: 32 wakes at IPv4's 536-byte default segment size, so a record
// on its way does not wait for naps.
constexpr unsigned IDLE_WAKES_BEFORE_NAPS = 64;
constexpr useconds_t NAP_MICROSECONDS = 1000;

std::int64_t MillisecondsLeft(StreamChannel::Clock::time_point until) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(until -
                                                                 StreamChannel::Clock::now())
        .count();
}

}  // namespace

StreamChannel::StreamChannel() = default;

StreamChannel::~StreamChannel() {
    if (easy_ != nullptr) curl_easy_cleanup(easy_);
}

std::unique_ptr<StreamChannel> StreamChannel::Make(long sslVersion, const TlsSetup& tls) {
    auto channel = std::make_unique<StreamChannel>();
    channel->sslVersion_ = sslVersion;
    channel->tls = tls;
    if (!channel->Renew()) throw std::bad_alloc();
    return channel;
}

// A fresh handle, set up for the channel's connections: the old one, with its connection, goes.
bool StreamChannel::Renew() {
    if (easy_ != nullptr) curl_easy_cleanup(easy_);
    connected_ = false;
    socket_ = CURL_SOCKET_BAD;
    key_.clear();
    easy_ = curl_easy_init();
    return easy_ != nullptr && SetUp();
}

bool StreamChannel::SetUp() {
    CURLcode result = curl_easy_setopt(easy_, CURLOPT_CONNECT_ONLY, 1L);
    if (result == CURLE_OK) result = SetUpConnections(easy_, sslVersion_, tls);
    return result == CURLE_OK;
}

bool StreamChannel::ApplyTls(const TlsSetup& wanted) {
    if (tls == wanted && easy_ != nullptr) return true;
    tls = wanted;
    if (Renew()) return true;
    tls.valid = false;
    return false;
}

void StreamChannel::Close() {
    if (connected_ && !Renew()) tls.valid = false;  // the next request sets the handle up anew
}

bool StreamChannel::Reusable(std::string_view key) {
    if (!connected_) return false;
    if (key_ != key) {
        Close();
        return false;
    }
    // An idle connection has nothing to say until it is asked: a byte waiting (a stray or late
    // response) or the end of the stream means its next reader would take what another request
    // was sent. Over TLS the look goes through libcurl, which may hold decoded bytes.
    char byte = 0;
    std::size_t got = 0;
    if (curl_easy_recv(easy_, &byte, 1, &got) == CURLE_AGAIN) return true;
    Close();
    return false;
}

CURLcode StreamChannel::Connect(const StreamTarget& target, std::string_view key) {
    if (connected_ || !tls.valid || easy_ == nullptr) {
        if (!Renew()) {
            tls.valid = false;
            return CURLE_OUT_OF_MEMORY;
        }
        tls.valid = true;
    }
    CURLcode result = CURLE_OK;
    auto set = [&](CURLoption option, auto value) {
        if (result == CURLE_OK) result = curl_easy_setopt(easy_, option, value);
    };
    set(CURLOPT_URL, target.url.c_str());
    // The proxy this side chose, and no other: libcurl reads no variable of its own.
    set(CURLOPT_PROXY, target.proxy.c_str());
    set(CURLOPT_NOPROXY, target.proxy.empty() ? "*" : "");
    set(CURLOPT_HTTPPROXYTUNNEL, target.tunnel ? 1L : 0L);
    set(CURLOPT_CONNECTTIMEOUT_MS, target.connectBound == UNBOUNDED
                                       ? CONNECT_UNBOUNDED_MS
                                       : static_cast<long>(target.connectBound));
    if (result == CURLE_OK) result = curl_easy_perform(easy_);
    if (result == CURLE_OK) {
        result = curl_easy_getinfo(easy_, CURLINFO_ACTIVESOCKET, &socket_);
        if (result == CURLE_OK && socket_ == CURL_SOCKET_BAD) result = CURLE_COULDNT_CONNECT;
    }
    if (result != CURLE_OK) {
        // What the failed attempt left goes with the handle.
        if (!Renew()) tls.valid = false;
        return result;
    }
    connected_ = true;
    key_.assign(key);
    return CURLE_OK;
}

bool StreamChannel::Wait(short events, std::uint32_t idleBound, Clock::time_point since,
                         Clock::time_point deadline, unsigned& idleWakes, IoResult& result) {
    Clock::time_point until = deadline;
    if (idleBound != UNBOUNDED) {
        until = std::min(until, since + std::chrono::milliseconds(idleBound));
    }
    if (++idleWakes > IDLE_WAKES_BEFORE_NAPS) usleep(NAP_MICROSECONDS);
    int timeout = -1;
    if (until != Clock::time_point::max()) {
        const std::int64_t left = MillisecondsLeft(until);
        if (left <= 0) {
            result.io = Io::TimedOut;
            return false;
        }
        timeout = static_cast<int>(std::min<std::int64_t>(left, 0x7FFFFFFF));
    }
    pollfd polled{socket_, events, 0};
    const int ready = poll(&polled, 1, timeout);
    if (ready < 0 && errno != EINTR) {
        result.io = Io::Failed;
        result.error = events == POLLOUT ? CURLE_SEND_ERROR : CURLE_RECV_ERROR;
        return false;
    }
    return true;  // the next call to libcurl tells whether anything moved
}

StreamChannel::IoResult StreamChannel::Send(std::string_view data, std::uint32_t idleBound) {
    IoResult result;
    Clock::time_point since = Clock::now();
    unsigned idleWakes = 0;
    std::size_t done = 0;
    while (done < data.size()) {
        std::size_t sent = 0;
        const CURLcode code = curl_easy_send(easy_, data.data() + done, data.size() - done, &sent);
        if (code == CURLE_OK) {
            done += sent;
            result.bytes += sent;
            if (sent > 0) {
                since = Clock::now();
                idleWakes = 0;
            }
            continue;
        }
        if (code != CURLE_AGAIN) {
            result.io = Io::Failed;
            result.error = code;
            return result;
        }
        if (!Wait(POLLOUT, idleBound, since, Clock::time_point::max(), idleWakes, result)) {
            return result;
        }
    }
    return result;
}

StreamChannel::IoResult StreamChannel::Receive(Clock::time_point deadline,
                                               std::uint32_t idleBound) {
    IoResult result;
    const Clock::time_point since = Clock::now();
    unsigned idleWakes = 0;
    for (;;) {
        // libcurl first: TLS may hold decoded bytes while the socket has nothing to read.
        std::size_t got = 0;
        const CURLcode code = curl_easy_recv(easy_, input_, sizeof(input_), &got);
        if (code == CURLE_OK) {
            result.bytes = got;
            result.io = got > 0 ? Io::Done : Io::Closed;
            return result;
        }
        if (code != CURLE_AGAIN) {
            result.io = Io::Failed;
            result.error = code;
            return result;
        }
        if (!Wait(POLLIN, idleBound, since, deadline, idleWakes, result)) return result;
    }
}
