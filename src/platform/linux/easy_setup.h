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
};

struct PooledEasy {
    CURL* easy = nullptr;
    EasySetup setup;
};
