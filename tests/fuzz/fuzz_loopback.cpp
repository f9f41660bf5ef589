// Arbitrary server bytes through the whole library: a small server on 127.0.0.1 answers
// each request for /fuzz with the fuzz input and closes; HttpGet reads it into a small
// buffer. Whatever the bytes, the call returns a documented result, writes only inside the
// caller's capacity, leaves readable cookies and location behind, and the same session then
// serves a plain request as if nothing had happened.
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "VelmoranthHttp.h"
#include "fuzz_support.h"
#include "whole_text.h"

namespace {

constexpr char UNTOUCHED = '\x5A';
// How long the server gives a connection to send its request, and then to close once it has
// its answer. Neither holds up any other connection: they only free what a client left open.
constexpr auto REQUEST_BOUND = std::chrono::seconds(2);
constexpr auto CLOSE_BOUND = std::chrono::seconds(2);
constexpr int POLL_MS = 100;  // how often the bounds are looked at when nothing happens
constexpr char GOOD_ANSWER[] =
    "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok";

// Serves every connection at once, from one thread: /ok with GOOD_ANSWER, anything else with
// the current fuzz input. Every answer is followed by the end of the sending side; the
// connection is closed once the client has closed its side (closing first could reset the
// answer away) or the bound has passed. A client that keeps a connection open, as a client
// with kept-alive connections may, thus delays no other request: an input's time is the
// library's own.
class LoopbackServer {
  public:
    LoopbackServer() {
        listener_ = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = 0;
        FUZZ_CHECK(bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0,
                   "the loopback server binds");
        FUZZ_CHECK(listen(listener_, 64) == 0, "the loopback server listens");
        socklen_t size = sizeof(address);
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size);
        port_ = ntohs(address.sin_port);
        std::thread([this] { Serve(); }).detach();
    }

    int port() const { return port_; }

    void SetAnswer(std::string answer) {
        std::lock_guard<std::mutex> guard(mutex_);
        answer_ = std::move(answer);
    }

  private:
    using Clock = std::chrono::steady_clock;

    struct Connection {
        int socket;
        Clock::time_point deadline;
        std::string head;      // the request head so far
        std::string answer;    // set once the head is whole
        std::size_t sent = 0;  // of the answer
        bool answered = false;
    };

    void Serve() {
        std::vector<Connection> connections;
        std::vector<pollfd> polled;
        for (;;) {
            polled.assign(1, pollfd{listener_, POLLIN, 0});
            for (const Connection& c : connections) {
                const bool sending = c.answered && c.sent < c.answer.size();
                polled.push_back(
                    pollfd{c.socket, static_cast<short>(POLLIN | (sending ? POLLOUT : 0)), 0});
            }
            poll(polled.data(), polled.size(), POLL_MS);
            const Clock::time_point now = Clock::now();
            for (std::size_t i = 0; i < connections.size(); ++i) {
                Connection& c = connections[i];
                if (!Step(c, polled[i + 1].revents) || now >= c.deadline) {
                    close(c.socket);
                    c.socket = -1;
                }
            }
            std::erase_if(connections, [](const Connection& c) { return c.socket < 0; });
            if (polled[0].revents & POLLIN) Accept(connections, now);
        }
    }

    void Accept(std::vector<Connection>& connections, Clock::time_point now) {
        for (;;) {
            const int socket = accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK);
            if (socket < 0) return;
            connections.push_back(Connection{socket, now + REQUEST_BOUND, {}, {}, 0, false});
        }
    }

    // Reads and sends what the connection's events allow. False once it is done with.
    bool Step(Connection& c, short events) {
        if (events & (POLLIN | POLLHUP | POLLERR)) {
            char chunk[4096];
            const ssize_t got = recv(c.socket, chunk, sizeof(chunk), 0);
            if (got == 0) return false;  // the client closed: whatever it got, it has
            if (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return false;
            if (got > 0 && !c.answered) {
                c.head.append(chunk, static_cast<std::size_t>(got));
                if (c.head.find("\r\n\r\n") != std::string::npos) Answer(c);
            }
            // Bytes after the request head are read and dropped.
        }
        if (c.answered && c.sent < c.answer.size()) {
            const ssize_t n = send(c.socket, c.answer.data() + c.sent, c.answer.size() - c.sent,
                                   MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return false;
            if (n > 0) c.sent += static_cast<std::size_t>(n);
            if (c.sent == c.answer.size()) {
                shutdown(c.socket, SHUT_WR);
                c.deadline = Clock::now() + CLOSE_BOUND;
            }
        }
        return true;
    }

    void Answer(Connection& c) {
        c.answered = true;
        if (c.head.rfind("GET /ok ", 0) == 0) {
            c.answer = GOOD_ANSWER;
        } else {
            std::lock_guard<std::mutex> guard(mutex_);
            c.answer = answer_;
        }
        if (c.answer.empty()) {
            shutdown(c.socket, SHUT_WR);
            c.deadline = Clock::now() + CLOSE_BOUND;
        }
    }

    int listener_ = -1;
    int port_ = 0;
    std::mutex mutex_;
    std::string answer_;
};

LoopbackServer& Server() {
    static LoopbackServer* server = new LoopbackServer();  // lives as long as the process
    return *server;
}

std::wstring Url(const char* path) {
    return L"http://127.0.0.1:" + std::to_wstring(Server().port()) +
           fuzz::WideFromBytes(reinterpret_cast<const std::uint8_t*>(path), std::strlen(path));
}

// A copy-out text read whole: size query first, then a buffer of exactly size + 1 bytes.
std::string ReadWhole(vhtest::CopyOutFn copyOut, int handle) {
    const vhtest::CopiedText copied = vhtest::CopyOutWhole(copyOut, handle);
    FUZZ_CHECK(copied.size >= 0, "a size query gives a size");
    FUZZ_CHECK(copied.stored == copied.size, "the size does not change between two reads");
    FUZZ_CHECK(copied.terminated, "a zero byte follows the text");
    return copied.text;
}

bool IsResult(int result) {
    return (result >= ERR_RECEIVE && result <= ERR_BAD_URL) || (result >= 0 && result <= 999);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    // Byte 0: the buffer capacity (1 to 64); byte 1, bit 0: no length pointer (the default
    // capacity of 4096 applies); bit 1: no buffer (the body is skipped).
    const int capacity = 1 + data[0] % 64;
    const bool noLength = (data[1] & 1) != 0;
    const bool noBuffer = (data[1] & 2) != 0;
    Server().SetAnswer(std::string(reinterpret_cast<const char*>(data + 2), size - 2));

    const int handle = HttpInit();
    FUZZ_CHECK(handle >= 1 && handle <= 32, "a session opens");
    const std::size_t bufferSize = noLength ? 4096 : static_cast<std::size_t>(capacity);
    std::unique_ptr<char[]> buffer(new char[bufferSize]);
    std::memset(buffer.get(), UNTOUCHED, bufferSize);
    int length = capacity;
    const int result = HttpGet(handle, Url("/fuzz").c_str(), noBuffer ? nullptr : buffer.get(),
                               noLength ? nullptr : &length);

    FUZZ_CHECK(IsResult(result), "the result is a status or an ERR_ code");
    std::size_t written = 0;
    if (!noLength) {
        FUZZ_CHECK(length >= 0 && length <= capacity - 1, "the stored count fits the capacity");
        if (result < 0 || noBuffer) FUZZ_CHECK(length == 0, "nothing stored, nothing counted");
    }
    if (result >= 0 && !noBuffer) {
        const std::size_t count =
            noLength ? std::strlen(buffer.get()) : static_cast<std::size_t>(length);
        FUZZ_CHECK(count < bufferSize && buffer[count] == '\0', "the body is zero-terminated");
        written = count + 1;
    }
    // A body that breaks off fails the request and leaves the buffer's bytes undefined, within
    // its capacity (which bufferSize is); every other failure leaves the buffer alone.
    if ((!noLength || result < 0) && result != ERR_RECEIVE) {
        for (std::size_t i = written; i < bufferSize; ++i) {
            FUZZ_CHECK(buffer[i] == UNTOUCHED, "nothing is written past the body");
        }
    }

    const std::string location = ReadWhole(HttpGetLocation, handle);
    // A 3xx whose body then breaks off is ERR_RECEIVE and keeps the location of its head.
    if ((result < 300 || result > 399) && result != ERR_RECEIVE) {
        FUZZ_CHECK(location.empty(), "a location only after a 3xx");
    }
    FUZZ_CHECK(fuzz::IsValidUtf8(location.data(), location.size()), "the location is UTF-8");
    const std::string cookies = ReadWhole(HttpGetCookies, handle);
    FUZZ_CHECK(fuzz::IsValidUtf8(cookies.data(), cookies.size()), "the cookies are UTF-8");
    char message[64];
    int messageSize = sizeof(message);
    HttpGetLastError(handle, message, &messageSize);
    FUZZ_CHECK(std::strncmp(message, "WinHTTP error: ", 15) == 0, "the error text has its form");

    // The session is as good as new for the next request.
    char good[16];
    int goodLength = sizeof(good);
    FUZZ_CHECK(HttpGet(handle, Url("/ok").c_str(), good, &goodLength) == 200,
               "the next request works");
    FUZZ_CHECK(goodLength == 2 && std::strcmp(good, "ok") == 0, "the next body is whole");
    FUZZ_CHECK(ReadWhole(HttpGetLocation, handle).empty(), "a 200 clears the location");
    FUZZ_CHECK(ReadWhole(HttpGetCookies, handle) == cookies, "a plain answer keeps the cookies");
    HttpClose(handle);
    return 0;
}
