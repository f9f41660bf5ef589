#include "kept_sockets.h"

#include <linux/tcp.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <new>

namespace {

// A kept connection that may be spoilt is drained first, this many bytes at most: libcurl's
// check peeks for the end of the stream, which waiting bytes would hide. What comes after
// the shutdown makes the send fail instead, and libcurl then retries on a new connection.
constexpr std::size_t MAX_DRAIN = 64 * 1024;

// Connections a multi handle keeps is small (CURLMOPT_MAXCONNECTS): one poll call covers them.
constexpr std::size_t POLL_AT_ONCE = 16;

void ShutDown(curl_socket_t socket) {
    char sink[4096];
    for (std::size_t drained = 0; drained < MAX_DRAIN; drained += sizeof(sink)) {
        if (recv(socket, sink, sizeof(sink), MSG_DONTWAIT) <= 0) break;
    }
    shutdown(socket, SHUT_RDWR);
}

std::uint64_t ReceivedNow(curl_socket_t socket) {
    tcp_info info{};
    socklen_t length = sizeof(info);
    if (getsockopt(socket, IPPROTO_TCP, TCP_INFO, &info, &length) != 0) return 0;
    return info.tcpi_bytes_received;
}

}  // namespace

void KeptSockets::DropSpoilt() {
    for (std::size_t first = 0; first < sockets_.size(); first += POLL_AT_ONCE) {
        pollfd polled[POLL_AT_ONCE];
        const std::size_t count = std::min(POLL_AT_ONCE, sockets_.size() - first);
        for (std::size_t i = 0; i < count; ++i) {
            polled[i] = pollfd{sockets_[first + i], POLLIN, 0};
        }
        if (poll(polled, count, 0) <= 0) continue;
        for (std::size_t i = 0; i < count; ++i) {
            if (polled[i].revents != 0) ShutDown(polled[i].fd);
        }
    }
}

void KeptSockets::Drop(curl_socket_t socket) {
    if (std::find(sockets_.begin(), sockets_.end(), socket) != sockets_.end()) ShutDown(socket);
}

curl_socket_t KeptSockets::Open(void* self, curlsocktype, curl_sockaddr* address) {
    auto* kept = static_cast<KeptSockets*>(self);
    // Room first: a socket that could not be counted is not opened.
    try {
        kept->sockets_.reserve(kept->sockets_.size() + 1);
    } catch (const std::bad_alloc&) {
        kept->refusedForMemory_ = true;
        return CURL_SOCKET_BAD;
    }
    const curl_socket_t socket = ::socket(address->family, address->socktype, address->protocol);
    if (socket != CURL_SOCKET_BAD) kept->sockets_.push_back(socket);
    return socket;
}

int KeptSockets::Close(void* self, curl_socket_t socket) {
    auto* kept = static_cast<KeptSockets*>(self);
    const auto found = std::find(kept->sockets_.begin(), kept->sockets_.end(), socket);
    if (found != kept->sockets_.end()) kept->sockets_.erase(found);
    kept->closed_ = socket;
    kept->closedReceived_ = ReceivedNow(socket);
    return close(socket);
}

curl_socket_t KeptSockets::Find(int localPort) const {
    if (sockets_.size() == 1) return sockets_.front();  // the only connection there is
    for (const curl_socket_t socket : sockets_) {
        sockaddr_storage address{};
        socklen_t length = sizeof(address);
        if (getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) != 0) continue;
        int port = -1;
        if (address.ss_family == AF_INET) {
            port = ntohs(reinterpret_cast<const sockaddr_in*>(&address)->sin_port);
        } else if (address.ss_family == AF_INET6) {
            port = ntohs(reinterpret_cast<const sockaddr_in6*>(&address)->sin6_port);
        }
        if (port == localPort) return socket;
    }
    return CURL_SOCKET_BAD;
}

std::uint64_t KeptSockets::Received(curl_socket_t socket) const {
    if (socket == CURL_SOCKET_BAD) return 0;
    if (std::find(sockets_.begin(), sockets_.end(), socket) != sockets_.end()) {
        return ReceivedNow(socket);
    }
    return socket == closed_ ? closedReceived_ : 0;
}
