// The request bytes the library sends, captured once from the library itself, so that the
// peers send exactly the same header set; and the blocking socket client that is the floor.
#pragma once

#include <string>
#include <vector>

// One request as it went out: the head (request line and header lines, blank line included)
// and the body.
struct CapturedRequest {
    std::string head;
    std::string body;

    // The header lines in order, without the request line and the blank line.
    std::vector<std::string> HeaderLines() const;
    // The same request with its Host line naming port instead of the capture port.
    std::string HeadFor(int port) const;
};

// Runs the library's HttpGet (body null) or HttpPost for http://127.0.0.1:PORT + path against
// a one-shot listener on a free port, and returns what arrived there.
CapturedRequest CaptureLibraryRequest(const std::wstring& path, const std::string& body);

// A blocking client on one reused connection: writes the request bytes, reads the response
// headers, then the body by its Content-Length into the caller's buffer.
class SocketClient {
  public:
    SocketClient(int port, std::string request);
    ~SocketClient();
    SocketClient(const SocketClient&) = delete;
    SocketClient& operator=(const SocketClient&) = delete;

    // One request; returns the status and stores the body length.
    int Fetch(char* buffer, std::size_t capacity, std::size_t& length);

  private:
    void Connect();
    bool FillHead(std::size_t& headEnd);

    int port_;
    std::string request_;
    int fd_ = -1;
    std::string pending_;  // bytes read past the end of a head
};
