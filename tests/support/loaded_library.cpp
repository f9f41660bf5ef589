/*
 * Holds the one loaded library in a global and runs the test program around it.
 * RunLoadedLibraryTests must fill that global before a test, a Session or one of the text readers
 * calls Vh, which reads straight through the pointer. A library that does not load or a missing
 * port ends the program with 2 before a test runs.
 */
#include "loaded_library.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <gtest/gtest.h>

#include "environment.h"
#include "read_text.h"

#ifndef VH_DEFAULT_LIBRARY
#if defined(_WIN32)
#define VH_DEFAULT_LIBRARY "VelmoranthHttp.dll"
#else
#define VH_DEFAULT_LIBRARY "libVelmoranthHttp.so"
#endif
#endif

namespace {

std::unique_ptr<LoadedLibrary> g_library;

// The first matching flag wins, and an empty VH_LIBRARY counts as not set.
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

int RunLoadedLibraryTests(int argc, char** argv, const char* portVariable, const char* launcher) {
    // GoogleTest removes its own flags from argv and lowers argc, so LibraryPath scans only what
    // is left.
    testing::InitGoogleTest(&argc, argv);
    const std::string path = LibraryPath(argc, argv);
    g_library = std::make_unique<LoadedLibrary>(path);
    if (!g_library->ok()) {
        std::fprintf(stderr, "cannot load %s: %s\n", path.c_str(), g_library->error().c_str());
        return 2;
    }
    if (vhtest::PortFromEnv(portVariable) == 0) {
        std::fprintf(stderr, "%s is not set: run these tests through %s\n", portVariable, launcher);
        return 2;
    }
    const int result = RUN_ALL_TESTS();
    // Done here and not left to static destruction, so the detach step runs before main returns;
    // Vh must not be called after this.
    g_library.reset();  // unloading runs the library's detach step
    return result;
}

std::string Cookies(int handle) {
    return vhtest::ReadText(Vh().GetCookies, handle);
}

std::string Location(int handle) {
    return vhtest::ReadText(Vh().GetLocation, handle);
}

std::string LastErrorText(int handle) {
    return vhtest::LastErrorText(Vh().GetLastError, handle);
}
