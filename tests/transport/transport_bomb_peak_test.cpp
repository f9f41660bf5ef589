// How much a decompression bomb makes the process hold while one request of this side reads it
// into the sink: the rise of the peak resident size over the call, for a gzip bomb (1 GiB of
// zeros) and the same bomb coded twice ("gzip, gzip"), into 4 KiB and 16 MiB. A process of its
// own, so that nothing else moves the peak; skipped under the sanitizers.
#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "process_memory.h"
#include "transport_support.h"

namespace {

// The ceiling on the rise: the peak resident size (VmHWM, reset to the resident size just
// before the call) less the resident size (VmRSS) then, with the sink already touched and a
// first request's setup resident. It counts what this side made resident for the call: the
// decoder's windows and libcurl's buffers. Measured 0 to 80 KiB, as through the exports
// (tests/hostile/bomb_peak_test.cpp, 8 MiB); docs/api.md gives the figure.
constexpr long MAX_RISE_KIB = 1024;

struct BombCase {
    const char* name;
    const wchar_t* target;
    std::size_t capacity;
};

void PrintTo(const BombCase& bomb, std::ostream* out) {
    *out << bomb.name;
}

class BombPeak : public testing::TestWithParam<BombCase> {};

TEST_P(BombPeak, RequestHoldsLittleBeyondTheSink) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers' shadow memory moves the resident size";
#endif
    UniqueSession session = OpenSession();
    std::vector<char> sink(GetParam().capacity, 'x');  // touched: resident before the call
    const std::wstring host = L"localhost";
    RequestDescription request{};
    request.verb = L"GET";
    request.scheme = L"http";
    request.schemeLength = 4;
    request.host = host.c_str();
    request.port = PortOf("VH_HOSTILE_PORT");
    request.bounds = {5000, 5000, 60000, 60000};
    request.sink = sink.data();
    request.sinkCapacity = sink.size();
    // A first request sets up what every request uses.
    request.target = L"/interim";
    request.targetLength = 8;
    RequestOutcome first;
    PerformRequest(session.get(), request, first);
    ASSERT_EQ(first.status, 200u);

    request.target = GetParam().target;
    request.targetLength = std::char_traits<wchar_t>::length(GetParam().target);
    ASSERT_TRUE(vhtest::ResetPeakMemory()) << "cannot reset the peak resident size";
    const long before = vhtest::MemoryKiB("VmRSS");
    RequestOutcome outcome;
    PerformRequest(session.get(), request, outcome);
    const long rise = vhtest::MemoryKiB("VmHWM") - before;

    EXPECT_EQ(outcome.status, 200u);
    EXPECT_EQ(outcome.bodyEnd, BodyEnd::Cut);
    EXPECT_EQ(outcome.bodyBytes, sink.size());
    EXPECT_TRUE(std::string(sink.data(), outcome.bodyBytes) == std::string(sink.size(), '\0'));
    std::printf("peak rise for %s: %ld KiB\n", GetParam().name, rise);
    EXPECT_LE(rise, MAX_RISE_KIB);
}

INSTANTIATE_TEST_SUITE_P(Bombs, BombPeak,
                         testing::Values(BombCase{"Gzip", L"/gzip-bomb", 4096},
                                         BombCase{"GzipGzip", L"/gzip-bomb?stacked=1", 4096},
                                         BombCase{"GzipLargeSink", L"/gzip-bomb", 16 << 20},
                                         BombCase{"GzipGzipLargeSink", L"/gzip-bomb?stacked=1",
                                                  16 << 20}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
