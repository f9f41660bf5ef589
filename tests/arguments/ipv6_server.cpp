/*
 * Serves one connection at a time on its own thread. Start opens the listener and learns the port
 * before it launches Serve; Serve hands every accepted connection to Answer, which reads the
 * request, stores its head and replies. The head is shared with the caller's thread and guarded by
 * mutex_; stop_ ends the loop.
 */
#include "ipv6_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace args {

// Joins before closing, so Serve never polls a closed descriptor. An idle thread sees stop_ within
// one 50 ms poll.
Ipv6Server::~Ipv6Server() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (listener_ >= 0) close(listener_);
}

bool Ipv6Server::Start() {
    listener_ = socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener_ < 0) return false;
    sockaddr_in6 address = {};
    address.sin6_family = AF_INET6;
    address.sin6_addr = in6addr_loopback;
    address.sin6_port = 0;
    socklen_t size = sizeof address;
    if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener_, 8) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        close(listener_);
        // Keeps the destructor from closing the descriptor a second time.
        listener_ = -1;
        return false;
    }
    port_ = ntohs(address.sin6_port);
    thread_ = std::thread([this] { Serve(); });
    return true;
}

std::string Ipv6Server::head() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return head_;
}

void Ipv6Server::Serve() {
    while (!stop_) {
        pollfd ready = {listener_, POLLIN, 0};
        if (poll(&ready, 1, 50) <= 0) continue;
        const int connection = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) continue;
        Answer(connection);
        close(connection);
    }
}

void Ipv6Server::Answer(int connection) {
    timeval bound = {5, 0};  // a client that sends nothing is dropped
    setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound);
    std::string received;
    char chunk[4096];
    std::size_t end;
    while ((end = received.find("\r\n\r\n")) == std::string::npos) {
        const ssize_t n = recv(connection, chunk, sizeof chunk, 0);
        if (n <= 0) return;
        received.append(chunk, static_cast<std::size_t>(n));
    }
    // Read a request body by its Content-Length, so that the close does not reset it.
    std::size_t bodySize = 0;
    const std::size_t field = received.find("\r\nContent-Length:");
    // A match behind the head would be body text. 17 is the length of "\r\nContent-Length:", so
    // strtoul starts at the value.
    if (field != std::string::npos && field < end) {
        bodySize = std::strtoul(received.c_str() + field + 17, nullptr, 10);
    }
    while (received.size() < end + 4 + bodySize) {
        const ssize_t n = recv(connection, chunk, sizeof chunk, 0);
        if (n <= 0) break;
        received.append(chunk, static_cast<std::size_t>(n));
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // end + 2 keeps the last header's line break and drops the blank line. Stored before the
        // reply goes out, so a client that has its answer finds its own request in head().
        head_ = received.substr(0, end + 2);
    }
    static const char kResponse[] =
        "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nv6";
    send(connection, kResponse, sizeof kResponse - 1, MSG_NOSIGNAL);
}

}  // namespace args
