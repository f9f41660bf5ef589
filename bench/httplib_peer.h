// The cpp-httplib peer: one kept httplib::Client (Debian's libcpp-httplib-dev) doing keep-alive
// GETs, sending the header lines the library sends. Host is the client's own ("127.0.0.1:PORT",
// as the library writes it); cpp-httplib adds no Accept, User-Agent or Accept-Encoding line of
// its own when the request already has one, so the header set on the wire is the library's
// (cpp-httplib keeps its headers sorted by name, so their order differs).
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace httplib {
class Client;
}

class HttplibPeer {
  public:
    // headerLines as for CurlPeer. secure: https, verifying the server against caFile.
    HttplibPeer(int port, bool secure, const std::vector<std::string>& headerLines,
                const std::string& caFile);
    ~HttplibPeer();
    HttplibPeer(const HttplibPeer&) = delete;
    HttplibPeer& operator=(const HttplibPeer&) = delete;

    // One GET of path, the body going into buffer (at most capacity - 1 bytes and a zero byte).
    // Returns the status (-1 when the request failed); length the bytes kept.
    int Fetch(const std::string& path, char* buffer, std::size_t capacity, std::size_t& length);

  private:
    struct State;
    std::unique_ptr<State> state_;
};
