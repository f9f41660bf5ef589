/*
 * Records one HTTP request exactly as the library puts it on the wire, and provides a bare socket
 * client that sends prepared request bytes and reads the answers. For a capture, a helper thread
 * serves a single loopback connection while the calling thread runs the library against it;
 * joining the thread hands the result over. The captured head can then be split into header lines
 * or pointed at another port. The client connects on first use and keeps its socket and surplus
 * bytes between fetches, dropping both when it reconnects. Failures surface as BenchError.
 */
#include "wire.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <thread>

#include "VelmoranthHttp.h"
#include "harness.h"

namespace {

// The zero length completes the response at once, and "Connection: close" tells the library not to
// keep a connection that this one-shot server is about to close.
constexpr const char* CAPTURE_ANSWER =
    "HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";

// The port is left at 0, so the system picks a free one, and getsockname reads back which it was.
int ListenOnFreePort(int& port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        listen(fd, 1) != 0 || getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        throw BenchError("capture: cannot listen on 127.0.0.1");
    }
    port = ntohs(address.sin_port);
    return fd;
}

// The name starts with a line break so that it matches only at the start of a line, not inside
// "X-Content-Length:". Lowercasing keeps the length, so the offset found in the copy is valid in
// the original. No such header counts as 0.
std::size_t ContentLength(const std::string& head) {
    static const char* NAME = "\r\ncontent-length:";
    std::string lower(head);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const std::size_t at = lower.find(NAME);
    if (at == std::string::npos) return 0;
    return std::strtoul(head.c_str() + at + std::strlen(NAME), nullptr, 10);
}

// Reads one request from the accepted connection and answers it.
CapturedRequest ServeOne(int listener) {
    const int fd = accept(listener, nullptr, nullptr);
    if (fd < 0) throw BenchError("capture: accept failed");
    std::string data;
    char chunk[4096];
    std::size_t headEnd = std::string::npos;
    CapturedRequest request;
    // Until the blank line is found, data holds the growing head; searching all of it again finds
    // a terminator split across two reads. Afterwards data holds only the body, and the loop ends
    // once Content-Length bytes are there, at once for a GET. If the peer closes early, whatever
    // arrived is returned.
    for (;;) {
        if (headEnd == std::string::npos) {
            headEnd = data.find("\r\n\r\n");
            if (headEnd != std::string::npos) {
                request.head = data.substr(0, headEnd + 4);
                data.erase(0, headEnd + 4);
            }
        }
        if (headEnd != std::string::npos && data.size() >= ContentLength(request.head)) break;
        const ssize_t got = read(fd, chunk, sizeof chunk);
        if (got <= 0) break;
        data.append(chunk, static_cast<std::size_t>(got));
    }
    request.body = data;
    if (write(fd, CAPTURE_ANSWER, std::strlen(CAPTURE_ANSWER)) < 0) {
        // The library has what it needs either way.
    }
    close(fd);
    return request;
}

}  // namespace

// Starting at the first line break skips the request line. An empty line ends the list, so "GET /
// HTTP/1.1", "A: 1" and the blank line yield just "A: 1".
std::vector<std::string> CapturedRequest::HeaderLines() const {
    std::vector<std::string> lines;
    std::size_t start = head.find("\r\n");
    while (start != std::string::npos) {
        start += 2;
        const std::size_t end = head.find("\r\n", start);
        if (end == std::string::npos || end == start) break;
        lines.push_back(head.substr(start, end - start));
        start = end;
    }
    return lines;
}

// Lines are copied with their line breaks and in their order, so everything but the Host value
// stays byte for byte as captured.
std::string CapturedRequest::HeadFor(int port) const {
    std::string out;
    std::size_t start = 0;
    while (start < head.size()) {
        std::size_t end = head.find("\r\n", start);
        end = end == std::string::npos ? head.size() : end + 2;
        const std::string line = head.substr(start, end - start);
        if (strncasecmp(line.c_str(), "Host:", 5) == 0) {
            out += "Host: 127.0.0.1:" + std::to_string(port) + "\r\n";
        } else {
            out += line;
        }
        start = end;
    }
    return out;
}

// The body chooses the method: an empty one is sent with HttpGet, any other with HttpPost.
CapturedRequest CaptureLibraryRequest(const std::wstring& path, const std::string& body) {
    int port = 0;
    const int listener = ListenOnFreePort(port);
    CapturedRequest captured;
    std::exception_ptr failure;
    // The socket is already listening, so the library can connect before this thread reaches
    // accept. An exception escaping the thread would terminate the process, so it is stored and
    // rethrown by the caller.
    std::thread server([&] {
        try {
            captured = ServeOne(listener);
        } catch (...) {
            failure = std::current_exception();
        }
    });
    const std::wstring url = L"http://127.0.0.1:" + std::to_wstring(port) + path;
    const int session = HttpInit();
    char answer[64];
    int length = sizeof answer;
    const int status = body.empty() ? HttpGet(session, url.c_str(), answer, &length)
                                    : HttpPost(session, url.c_str(), body.data(),
                                               static_cast<int>(body.size()), answer, &length);
    HttpClose(session);
    // Only after the join may captured and failure be read, since the thread writes both.
    server.join();
    close(listener);
    if (failure) std::rethrow_exception(failure);
    if (status != 200) throw BenchError("capture: the library's request failed");
    return captured;
}

SocketClient::SocketClient(int port, std::string request)
    : port_(port), request_(std::move(request)) {}

SocketClient::~SocketClient() {
    if (fd_ >= 0) close(fd_);
}

// Replaces any existing connection. Leftover bytes belong to the old one and would be misread as
// the start of the next response, so they are cleared.
void SocketClient::Connect() {
    if (fd_ >= 0) close(fd_);
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port_));
    // Turns off Nagle's algorithm, so a small request is not held back waiting for an
    // acknowledgement.
    const int one = 1;
    setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    if (connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        throw BenchError("socket floor: cannot connect");
    }
    pending_.clear();
}

// Returns the offset of the blank line through headEnd. A read may run past it into the body;
// those bytes stay in pending_ for Fetch.
bool SocketClient::FillHead(std::size_t& headEnd) {
    char chunk[16384];
    while ((headEnd = pending_.find("\r\n\r\n")) == std::string::npos) {
        const ssize_t got = read(fd_, chunk, sizeof chunk);
        if (got <= 0) return false;
        pending_.append(chunk, static_cast<std::size_t>(got));
    }
    return true;
}

int SocketClient::Fetch(char* buffer, std::size_t capacity, std::size_t& length) {
    if (fd_ < 0) Connect();
    std::size_t headEnd = 0;
    // A failed or partial write, or a connection that ends before a full head, leads to one
    // reconnect and resend; the second failure throws.
    for (int attempt = 0;; ++attempt) {
        if (write(fd_, request_.data(), request_.size()) == static_cast<ssize_t>(request_.size()) &&
            FillHead(headEnd)) {
            break;
        }
        if (attempt == 1) throw BenchError("socket floor: no response");
        Connect();  // the server closed the kept connection: one fresh try
    }
    const std::string head = pending_.substr(0, headEnd + 4);
    pending_.erase(0, headEnd + 4);
    length = ContentLength(head);
    // One byte is kept for the zero byte: a 1024-byte body needs a capacity of 1025.
    if (length + 1 > capacity) throw BenchError("socket floor: body larger than the buffer");
    // Body bytes that came along with the head are taken first. The rest is read straight into the
    // buffer, never asking for more than is missing.
    std::size_t have = std::min(length, pending_.size());
    std::memcpy(buffer, pending_.data(), have);
    pending_.erase(0, have);
    while (have < length) {
        const ssize_t got = read(fd_, buffer + have, length - have);
        if (got <= 0) throw BenchError("socket floor: body cut short");
        have += static_cast<std::size_t>(got);
    }
    buffer[length] = '\0';
    // The status follows the first space: "HTTP/1.1 200 OK" gives 200, and atoi stops at the next
    // space.
    return std::atoi(head.c_str() + head.find(' ') + 1);
}
