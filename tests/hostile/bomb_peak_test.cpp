// How much a decompression bomb makes the process hold while one request reads it into the
// caller's buffer: the rise of the peak resident size over the call, for a plain gzip bomb
// (1 GiB of zeros) and the same bomb coded twice ("gzip, gzip"), into a 4 KiB buffer and into
// one of 16 MiB, larger than what one network read of a bomb decodes to. A process of its own, so
// that nothing else moves the peak; skipped under the sanitizers, whose shadow memory would.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "library_loader.h"

#ifndef VH_DEFAULT_LIBRARY
#define VH_DEFAULT_LIBRARY "libVelmoranthHttp.so"
#endif

namespace {

// What one request may hold beyond the caller's buffer: a few MiB.
constexpr long MAX_RISE_KIB = 8 * 1024;

std::unique_ptr<LoadedLibrary> g_library;

// "VmRSS" or "VmHWM" of this process, in KiB; -1 when it cannot be read.
long MemoryKiB(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(field) + ":";
    while (std::getline(status, line)) {
        if (line.rfind(prefix, 0) == 0) return std::atol(line.c_str() + prefix.size());
    }
    return -1;
}

// Sets the peak resident size back to the current one.
bool ResetPeak() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.flush();
    return clear.good();
}

std::wstring Url(const std::string& path) {
    const char* port = std::getenv("VH_HOSTILE_PORT");
    const std::string url = "http://localhost:" + std::string(port != nullptr ? port : "0") + path;
    return std::wstring(url.begin(), url.end());
}

struct BombCase {
    const char* name;
    const char* path;
    std::size_t bufferSize;
};

void PrintTo(const BombCase& bomb, std::ostream* os) {
    *os << bomb.path << " into " << bomb.bufferSize << " bytes";
}

class BombPeak : public testing::TestWithParam<BombCase> {};

TEST_P(BombPeak, RequestHoldsAFewMiBAtMost) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers' shadow memory moves the resident size";
#endif
    const VhApi& vh = g_library->api();
    const int session = vh.Init();
    // A first request loads and sets up what every request uses.
    std::vector<char> buffer(GetParam().bufferSize, 'x');
    int length = static_cast<int>(buffer.size());
    ASSERT_EQ(vh.Get(session, Url("/interim").c_str(), buffer.data(), &length), 200);

    ASSERT_TRUE(ResetPeak()) << "cannot reset the peak resident size";
    const long before = MemoryKiB("VmRSS");
    length = static_cast<int>(buffer.size());
    const int result = vh.Get(session, Url(GetParam().path).c_str(), buffer.data(), &length);
    const long rise = MemoryKiB("VmHWM") - before;
    vh.Close(session);

    EXPECT_EQ(result, 200);
    EXPECT_TRUE(std::string(buffer.data(), static_cast<std::size_t>(length)) ==
                std::string(buffer.size() - 1, '\0'))
        << "the body is not the buffer's worth of the bomb's zeros";
    std::printf("peak rise for %s into %zu bytes: %ld KiB\n", GetParam().path, buffer.size(), rise);
    EXPECT_LE(rise, MAX_RISE_KIB);
}

INSTANTIATE_TEST_SUITE_P(Bombs, BombPeak,
                         testing::Values(BombCase{"Gzip", "/gzip-bomb", 4096},
                                         BombCase{"GzipGzip", "/gzip-bomb?stacked=1", 4096},
                                         BombCase{"GzipLargeBuffer", "/gzip-bomb", 16 << 20},
                                         BombCase{"GzipGzipLargeBuffer", "/gzip-bomb?stacked=1",
                                                  16 << 20}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    const char* fromEnv = std::getenv("VH_LIBRARY");
    const std::string path = fromEnv != nullptr && *fromEnv ? fromEnv : VH_DEFAULT_LIBRARY;
    g_library = std::make_unique<LoadedLibrary>(path);
    if (!g_library->ok()) {
        std::fprintf(stderr, "cannot load %s: %s\n", path.c_str(), g_library->error().c_str());
        return 2;
    }
    const int result = RUN_ALL_TESTS();
    g_library.reset();
    return result;
}
