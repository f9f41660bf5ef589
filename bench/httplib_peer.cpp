/*
 * Runs GETs through one httplib::Client, with the header lines turned into a header set once, in
 * the constructor, and reused by each Fetch. The body is streamed through a callback into the
 * caller's buffer. State holds the httplib types, so the class's header needs no httplib include.
 */
#include "httplib_peer.h"

#include <strings.h>
#include <algorithm>
#include <cstring>

#include <httplib.h>

#include "harness.h"

struct HttplibPeer::State {
    explicit State(const std::string& origin) : client(origin) {}
    httplib::Client client;
    httplib::Headers headers;
};

HttplibPeer::HttplibPeer(int port, bool secure, const std::vector<std::string>& headerLines,
                         const std::string& caFile)
    : state_(std::make_unique<State>(std::string(secure ? "https" : "http") +
                                     "://127.0.0.1:" + std::to_string(port))) {
    httplib::Client& client = state_->client;
    if (!client.is_valid()) throw BenchError("cpp-httplib: cannot set up");
    client.set_keep_alive(true);
    if (secure) {
        client.set_ca_cert_path(caFile);
        client.enable_server_certificate_verification(true);
    }
    for (const std::string& line : headerLines) {
        // Host is the client's own; a GET carries no Content-Length.
        if (strncasecmp(line.c_str(), "Host:", 5) == 0 ||
            strncasecmp(line.c_str(), "Content-Length:", 15) == 0) {
            continue;
        }
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        const std::size_t value = line.find_first_not_of(' ', colon + 1);
        state_->headers.emplace(line.substr(0, colon),
                                value == std::string::npos ? "" : line.substr(value));
    }
}

// Defined here because unique_ptr needs the complete State to delete it.
HttplibPeer::~HttplibPeer() = default;

int HttplibPeer::Fetch(const std::string& path, char* buffer, std::size_t capacity,
                       std::size_t& length) {
    // Keeps one byte for the terminating zero; capacity must be at least 1, or this wraps around.
    const std::size_t room = capacity - 1;
    std::size_t got = 0;
    const httplib::Result result =
        state_->client.Get(path, state_->headers, [&](const char* data, std::size_t size) {
            // Once the buffer is full, kept is 0 and the callback still returns true, so the rest
            // of the body is read and dropped rather than the transfer being aborted.
            const std::size_t kept = std::min(size, room - got);
            std::memcpy(buffer + got, data, kept);
            got += kept;
            return true;
        });
    buffer[got] = '\0';
    length = got;
    return result ? result->status : -1;
}
