// The sockets of the connections one multi handle keeps, so that an idle kept connection can be
// looked at before a request may go out on it. libcurl opens and closes them through the two
// callbacks below; a multi handle runs one transfer at a time, so between transfers every one
// of them is idle.
#pragma once

#include <curl/curl.h>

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

  private:
    std::vector<curl_socket_t> sockets_;
};
