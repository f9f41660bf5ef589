// Load: sessions on their own threads making requests whose answers each check, beside
// threads that open and close sessions as fast as the table lets them. What a worker and a
// churn thread do, the routes they use on either server, and what the run counts.
#pragma once

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include "library_loader.h"

namespace load {

struct Options {
    std::string server = "test";  // "test": tests/server/test_server.py; "nginx": nginx.conf.in
    int sessions = 32;
    long requests = 200;     // per session, at most
    double seconds = 240;    // the run stops by itself after this long at the latest
    bool untilTime = false;  // true: stopping at `seconds` is the plan, not a failure
    int churnThreads = 2;
    int reopenEvery = 64;    // a worker closes its session and opens another this often
    double reportEvery = 0;  // seconds between progress lines; 0: none
    int httpPort = 0;
    int httpsPort = 0;  // 0: every session uses plain HTTP
};

// Counts, and the first failures in words.
class Stats {
  public:
    std::atomic<long> requests{0};
    std::atomic<long> failures{0};
    std::atomic<long> reopens{0};
    std::atomic<long> reopenWaits{0};  // a worker's HttpInit found every slot taken
    std::atomic<long> churnOpens{0};
    std::atomic<long> churnRefused{0};
    std::atomic<int> workersShort{0};  // workers that stopped before their count

    void Fail(const std::string& what);
    std::vector<std::string> Texts() const;

  private:
    mutable std::mutex mutex_;
    std::vector<std::string> texts_;
};

// The URLs of the four kinds of request, on the test server or on nginx, and what their
// answers must hold.
class Routes {
  public:
    explicit Routes(const Options& options) : options_(options) {}
    // Sets the cookie seen=n; answers 200 with SetCookieBody(n).
    std::wstring SetCookie(bool tls, long n) const;
    std::string SetCookieBody(long n) const;
    // Answers 200 with the request's Cookie and User-Agent, read by ReadEcho.
    std::wstring Echo(bool tls) const;
    bool ReadEcho(const std::string& body, std::string& cookie, std::string& agent) const;
    // Answers 200 with size bytes of the servers' body pattern (vhtest::Pattern).
    std::wstring Bytes(bool tls, int size) const;
    // Answers 302 with the Location "/to/" + tag.
    std::wstring Redirect(bool tls, const std::string& tag) const;

  private:
    std::wstring Url(bool tls, const std::string& path) const;
    const Options& options_;
};

struct Shared {
    Shared(const VhApi& api, const Options& options, Stats& stats)
        : api(api),
          options(options),
          stats(stats),
          routes(options),
          deadline(std::chrono::steady_clock::now() +
                   std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                       std::chrono::duration<double>(options.seconds))) {}
    bool TimeUp() const { return std::chrono::steady_clock::now() >= deadline; }

    const VhApi& api;
    const Options& options;
    Stats& stats;
    const Routes routes;
    const std::chrono::steady_clock::time_point deadline;
    std::atomic<bool> workersDone{false};
    std::atomic<int> workersRunning{0};
};

// One worker: its own session (reopened every reopenEvery requests), requests.
void RunWorker(Shared& shared, int index);
// One churn thread: HttpInit, a check that the slot starts clean, cookies, HttpClose, again.
void RunChurn(Shared& shared, int index);

}  // namespace load
