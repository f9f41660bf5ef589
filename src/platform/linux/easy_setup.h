// An easy handle kept between a session's requests, with what it was last set up for.
#pragma once

#include <curl/curl.h>

#include <string>

#include "winhttp_api.h"

// The options of an easy handle that stay put from one request to the next. A request that
// wants the same setup sets only what differs per request (URL, headers, body, timeouts,
// callback data) instead of resetting the handle and setting everything again.
struct EasySetup {
    bool valid = false;  // false: new or reset, nothing set yet
    std::string verb;
    bool withBody = false;
    DWORD decompression = 0;
    bool secure = false;
    long sslVersion = 0;  // CURLOPT_SSLVERSION, 0 when not set
    std::string caFile;   // CURLOPT_CAINFO and CURLOPT_CAPATH, empty when not set
    std::string caPath;
    bool directoryOnly = false;  // the system trust store through its directory alone

    bool operator==(const EasySetup&) const = default;
};

struct PooledEasy {
    CURL* easy = nullptr;
    EasySetup setup;
    // The body spill of its last transfer, empty, kept for the next one when it is small.
    std::string spill;
};

// The callbacks every transfer sets; the data each is given is set per request.
struct EasyCallbacks {
    curl_write_callback header;
    curl_write_callback body;
    curl_prereq_callback connected;
    curl_opensocket_callback openSocket;
    curl_closesocket_callback closeSocket;
};

// The setup a request wants. ERROR_SUCCESS, or ERROR_WINHTTP_SECURE_FAILURE for a secure
// request when the session's protocol mask (0: libcurl's default) allows no TLS version.
DWORD WantedSetup(const std::string& verb, bool withBody, bool secure, DWORD decompression,
                  DWORD protocols, EasySetup& wanted);

// Brings easy to the wanted setup, recorded in current: nothing to do when it has that setup
// already; otherwise every option goes back to its default and the setup is made afresh. On
// failure current is left invalid, so the next request starts over.
CURLcode ApplySetup(CURL* easy, EasySetup& current, EasySetup&& wanted,
                    const EasyCallbacks& callbacks);
