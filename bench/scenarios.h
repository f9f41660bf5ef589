// The scenarios run by vh_bench against the local nginx, each comparing the library with the
// peer named in its row. See README "Performance" for what each one measures.
#pragma once

#include <string>
#include <vector>

#include "harness.h"

struct BenchContext {
    int httpPort = 0;
    int httpsPort = 0;     // HTTPS with a P-256 (ECDSA) server certificate
    int httpsRsaPort = 0;  // HTTPS with an RSA-2048 server certificate, same CA
    std::string caFile;
    std::string sessionLog;  // the server's log of /churn/ requests, or empty
    Scale scale;
    Results* results = nullptr;

    // port 0: httpPort or httpsPort.
    std::string Url(bool secure, const std::string& path, int port = 0) const;
    std::wstring WideUrl(bool secure, const std::string& path, int port = 0) const;
    int Count(int base) const { return base * scale.factor; }
};

// The two rows of a three-sided comparison, rates indexed library, same-job peer, plain peer:
// id against the same-job peer and id-plain against the plain one. scale multiplies the rates
// shown (threads); peerPrefix starts the peer's name ("16 ").
void AddPeerRows(const BenchContext& context, const std::string& id, const std::string& what,
                 const std::vector<std::vector<double>>& rates, double scale = 1,
                 const std::string& peerPrefix = "");

// Fails unless the same-job peer keeps the status, a 3xx Location and 32 Set-Cookie values,
// and sends its cookie list back as the server saw it.
void CheckSameJobPeer(const BenchContext& context);

void RunKeepAlive(const BenchContext& context);  // A, B and H
void RunBodies(const BenchContext& context);     // C
void RunPost(const BenchContext& context);       // D
void RunThreads(const BenchContext& context);    // E
void RunChurn(const BenchContext& context);      // F, F-HTTPS-RSA, F-HTTPS-P256
void RunCookies(const BenchContext& context);    // G
void RunMemory(const BenchContext& context);     // I (its own process: it counts allocations)

// For the profiler: count keep-alive GETs of 1 KiB over HTTP by one side only ("library",
// "libcurl", "samejob", "httplib" or "floor"), with no timing; "cookies" is the library's
// session of 1000 cookies of scenario G; "churn" and "curlchurn" open, use once and close a
// session / handle.
void RunProfile(const BenchContext& context, const std::string& side, int count);
