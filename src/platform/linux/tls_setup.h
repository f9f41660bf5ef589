// What every easy handle of this side is set up with for its connections: the process's
// caches, the peer checks, the TLS versions and suites, and the trust store it was last given.
#pragma once

#include <curl/curl.h>

#include <string>

// The trust store an easy handle was last set up with. A request that wants another resets the
// handle and sets everything again.
struct TlsSetup {
    bool valid = true;   // false after a failed setup: the next request starts over
    std::string caFile;  // CURLOPT_CAINFO and CURLOPT_CAPATH, empty when not set
    std::string caPath;
    bool directoryOnly = false;  // the system trust store through its directory alone
    bool shared = false;         // the process's shared trust store (trust_store.h) instead

    bool operator==(const TlsSetup&) const = default;
};

// Sets on easy what its connections need: the process's share, HTTP/1.1 only, the peer and
// host-name checks, the TLS 1.3 suite order, the session's CURLOPT_SSLVERSION (0: libcurl's
// default) and the trust store. CURLE_OK, or the option libcurl refused.
CURLcode SetUpConnections(CURL* easy, long sslVersion, const TlsSetup& tls);
