// How much a decompression bomb makes the process hold while one request reads it into a 4 KiB
// buffer: the rise of the peak resident size over the call, for a plain gzip bomb (1 GiB of
// zeros) and the same bomb coded twice ("gzip, gzip"). A process of its own, so that nothing
// else moves the peak; skipped under the sanitizers, whose shadow memory would.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "environment.h"
#include "loaded_library.h"
#include "process_memory.h"

namespace {

// What one request may hold beyond the caller's buffer: a few MiB.
constexpr long MAX_RISE_KIB = 8 * 1024;

using vhtest::MemoryKiB;

std::wstring Url(const std::string& path) {
    return vhtest::UrlOnPort("http", vhtest::PortFromEnv("VH_HOSTILE_PORT"), path);
}

struct BombCase {
    const char* path;
};

void PrintTo(const BombCase& bomb, std::ostream* os) {
    *os << bomb.path;
}

class BombPeak : public testing::TestWithParam<BombCase> {};

TEST_P(BombPeak, RequestHoldsAFewMiBAtMost) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers' shadow memory moves the resident size";
#endif
    const VhApi& vh = Vh();
    const int session = vh.Init();
    // A first request loads and sets up what every request uses.
    std::vector<char> buffer(4096);
    int length = static_cast<int>(buffer.size());
    ASSERT_EQ(vh.Get(session, Url("/interim").c_str(), buffer.data(), &length), 200);

    ASSERT_TRUE(vhtest::ResetPeakMemory()) << "cannot reset the peak resident size";
    const long before = MemoryKiB("VmRSS");
    length = static_cast<int>(buffer.size());
    const int result = vh.Get(session, Url(GetParam().path).c_str(), buffer.data(), &length);
    const long rise = MemoryKiB("VmHWM") - before;
    vh.Close(session);

    EXPECT_EQ(result, 200);
    EXPECT_EQ(std::string(buffer.data(), static_cast<std::size_t>(length)),
              std::string(4095, '\0'));
    std::printf("peak rise for %s: %ld KiB\n", GetParam().path, rise);
    EXPECT_LE(rise, MAX_RISE_KIB);
}

INSTANTIATE_TEST_SUITE_P(Bombs, BombPeak,
                         testing::Values(BombCase{"/gzip-bomb"}, BombCase{"/gzip-bomb?stacked=1"}),
                         [](const auto& info) { return info.index == 0 ? "Gzip" : "GzipGzip"; });

}  // namespace
