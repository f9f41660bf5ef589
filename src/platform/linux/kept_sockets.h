// The sockets of the connections one multi handle keeps, so that an idle kept connection can be
// looked at before a request may go out on it. libcurl opens and closes them through the two
// callbacks below; a multi handle runs one transfer at a time, so between transfers every one
// of them is idle.
#pragma once

#include <curl/curl.h>

#include <cstdint>
#include <vector>

class KeptSockets {
  public:
    KeptSockets() = default;
    KeptSockets(const KeptSockets&) = delete;
    KeptSockets& operator=(const KeptSockets&) = delete;

    // An idle connection has nothing to say until it is asked: a byte waiting (a stray or
    // late response) or the end of the stream means its next reader would take what another
    // request was sent. Such a connection is shut down here, so that libcurl's own check
    // before reuse finds it closed and the request goes out on a new one.
    void DropSpoilt();
    // Shuts down one kept connection the same way, so that no later request goes out on it;
    // a socket this object does not count is left alone.
    void Drop(curl_socket_t socket);

    // CURLOPT_OPENSOCKETFUNCTION and CURLOPT_CLOSESOCKETFUNCTION, with this object as data.
    // The close callback is taken over by each connection when it is made: this object must
    // outlive the multi handle whose connections it counts.
    static curl_socket_t Open(void* self, curlsocktype purpose, curl_sockaddr* address);
    static int Close(void* self, curl_socket_t socket);

    // Whether Open refused a socket since the last Forget because memory ran out (libcurl
    // reports that as a failed connect).
    bool refusedForMemory() const { return refusedForMemory_; }
    void Forget() { refusedForMemory_ = false; }

    // The socket whose local port is localPort, or CURL_SOCKET_BAD.
    curl_socket_t Find(int localPort) const;
    // The bytes the connection on socket has received, as the kernel counts them; for the
    // socket closed last, what it had received by then. 0 when that cannot be told.
    std::uint64_t Received(curl_socket_t socket) const;

  private:
    std::vector<curl_socket_t> sockets_;
    bool refusedForMemory_ = false;
    curl_socket_t closed_ = CURL_SOCKET_BAD;
    std::uint64_t closedReceived_ = 0;
};
