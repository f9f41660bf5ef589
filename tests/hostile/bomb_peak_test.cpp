// How much a decompression bomb makes the process hold while one request reads it into the
// caller's buffer: the rise of the peak resident size over the call, for a plain gzip bomb
// (1 GiB of zeros) and the same bomb coded twice ("gzip, gzip"), into a 4 KiB buffer and into
// one of 16 MiB, larger than what one network read of a bomb decodes to. A process of its own, so
// that nothing else moves the peak; skipped under the sanitizers, whose shadow memory would.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "environment.h"
#include "loaded_library.h"
#include "process_memory.h"

namespace {

// The ceiling on the rise: the peak resident size (VmHWM, reset to the resident size just
// before the call) less the resident size (VmRSS) then, with the caller's buffer already
// touched and a first request's setup resident. It counts what the whole library (core and
// transport) made resident for the call. Measured 0 to 80 KiB, as for the transport alone
// (tests/transport/transport_bomb_peak_test.cpp, 1 MiB); docs/api.md gives the figure. 8 MiB
// leaves room for the core's own buffers; a decoder that held what it decoded past the buffer
// would pass it a hundred times over (the bomb is 1 GiB).
constexpr long MAX_RISE_KIB = 8 * 1024;

using vhtest::MemoryKiB;

std::wstring Url(const std::string& path) {
    return vhtest::UrlOnPort("http", vhtest::PortFromEnv("VH_HOSTILE_PORT"), path);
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
    const VhApi& vh = Vh();
    const int session = vh.Init();
    // A first request loads and sets up what every request uses.
    std::vector<char> buffer(GetParam().bufferSize, 'x');
    int length = static_cast<int>(buffer.size());
    ASSERT_EQ(vh.Get(session, Url("/interim").c_str(), buffer.data(), &length), 200);

    ASSERT_TRUE(vhtest::ResetPeakMemory()) << "cannot reset the peak resident size";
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
