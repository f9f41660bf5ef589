// A one-route HTTP server on [::1], for the IPv6 literal rows: it answers every request with
// 200 and the body "v6", closes the connection, and keeps the last request head it read.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

namespace args {

class Ipv6Server {
  public:
    Ipv6Server() = default;
    Ipv6Server(const Ipv6Server&) = delete;
    Ipv6Server& operator=(const Ipv6Server&) = delete;
    ~Ipv6Server();

    // Listens on a free port of ::1; false when this machine has no IPv6 loopback.
    bool Start();
    int port() const { return port_; }
    // The last request head received (request line and header lines), or empty.
    std::string head() const;

  private:
    void Serve();
    void Answer(int connection);

    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    mutable std::mutex mutex_;
    std::string head_;
};

}  // namespace args
