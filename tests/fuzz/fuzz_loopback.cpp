// Arbitrary server bytes through the whole library: a small server on 127.0.0.1 answers
// each request for /fuzz with the fuzz input and closes; HttpGet reads it into a small
// buffer. Whatever the bytes, the call returns a documented result, writes only inside the
// caller's capacity, leaves readable cookies and location behind, and the same session then
// serves a plain request as if nothing had happened.
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "VelmoranthHttp.h"
#include "fuzz_support.h"
#include "whole_text.h"

namespace {

constexpr char UNTOUCHED = '\x5A';
constexpr int POLL_MS = 2000;  // a client that sends no request in this time is dropped
constexpr char GOOD_ANSWER[] =
    "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok";

// Answers one connection at a time: /ok with GOOD_ANSWER, anything else with the current
// fuzz input. Every answer is followed by the end of the connection.
class LoopbackServer {
  public:
    LoopbackServer() {
        listener_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = 0;
        FUZZ_CHECK(bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0,
                   "the loopback server binds");
        FUZZ_CHECK(listen(listener_, 16) == 0, "the loopback server listens");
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
    void Serve() {
        for (;;) {
            const int connection = accept(listener_, nullptr, nullptr);
            if (connection < 0) continue;
            const std::string request = ReadHead(connection);
            std::string answer;
            if (request.rfind("GET /ok ", 0) == 0) {
                answer = GOOD_ANSWER;
            } else {
                std::lock_guard<std::mutex> guard(mutex_);
                answer = answer_;
            }
            SendAll(connection, answer);
            shutdown(connection, SHUT_WR);
            ReadHead(connection);  // until the client closes, so that no reset cuts the answer
            close(connection);
        }
    }

    // Reads until the blank line that ends a request head, the end of the stream, or a pause.
    static std::string ReadHead(int connection) {
        std::string head;
        char chunk[4096];
        while (head.find("\r\n\r\n") == std::string::npos) {
            pollfd waiting = {connection, POLLIN, 0};
            if (poll(&waiting, 1, POLL_MS) <= 0) break;
            const ssize_t got = recv(connection, chunk, sizeof(chunk), 0);
            if (got <= 0) break;
            head.append(chunk, static_cast<std::size_t>(got));
        }
        return head;
    }

    static void SendAll(int connection, const std::string& bytes) {
        std::size_t sent = 0;
        while (sent < bytes.size()) {
            const ssize_t n =
                send(connection, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) return;
            sent += static_cast<std::size_t>(n);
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
