// Entry point of the host tests: loads the library under test and runs every test against it.
// The library comes from --vh-library=PATH, else the VH_LIBRARY variable, else the path the
// build put in VH_DEFAULT_LIBRARY. The test server's ports come from run_with_server.py.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "host_support.h"

#ifndef VH_DEFAULT_LIBRARY
#if defined(_WIN32)
#define VH_DEFAULT_LIBRARY "VelmoranthHttp.dll"
#else
#define VH_DEFAULT_LIBRARY "libVelmoranthHttp.so"
#endif
#endif

namespace {

std::unique_ptr<LoadedLibrary> g_library;

std::string LibraryPath(int argc, char** argv) {
    const char* flag = "--vh-library=";
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], flag, std::strlen(flag)) == 0) return argv[i] + std::strlen(flag);
    }
    const char* fromEnv = std::getenv("VH_LIBRARY");
    if (fromEnv != nullptr && *fromEnv != '\0') return fromEnv;
    return VH_DEFAULT_LIBRARY;
}

}  // namespace

const VhApi& Vh() {
    return g_library->api();
}

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    const std::string path = LibraryPath(argc, argv);
    g_library = std::make_unique<LoadedLibrary>(path);
    if (!g_library->ok()) {
        std::fprintf(stderr, "cannot load %s: %s\n", path.c_str(), g_library->error().c_str());
        return 2;
    }
    if (Server().http == 0) {
        std::fprintf(stderr,
                     "VH_HTTP_PORT is not set: run the host tests through "
                     "tests/server/run_with_server.py\n");
        return 2;
    }
    const int result = RUN_ALL_TESTS();
    g_library.reset();  // unloading runs the library's detach step
    return result;
}
