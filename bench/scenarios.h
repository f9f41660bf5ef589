// The scenarios run by vh_bench against the local nginx, each comparing the library with the
// peer named in its row. See README "Performance" for what each one measures.
#pragma once

#include <string>

#include "harness.h"

struct BenchContext {
    int httpPort = 0;
    int httpsPort = 0;
    std::string caFile;
    Scale scale;
    Results* results = nullptr;

    std::string Url(bool secure, const std::string& path) const;
    std::wstring WideUrl(bool secure, const std::string& path) const;
    int Count(int base) const { return base * scale.factor; }
};

void RunKeepAlive(const BenchContext& context);  // A, B and H
void RunBodies(const BenchContext& context);     // C
void RunPost(const BenchContext& context);       // D
void RunThreads(const BenchContext& context);    // E
void RunChurn(const BenchContext& context);      // F
void RunCookies(const BenchContext& context);    // G
void RunMemory(const BenchContext& context);     // I (its own process: it counts allocations)

// For the profiler: count keep-alive GETs of 1 KiB over HTTP by one side only ("library",
// "libcurl" or "floor"), with no timing; "cookies" is the library's session of 1000 cookies
// of scenario G.
void RunProfile(const BenchContext& context, const std::string& side, int count);
