// A decoded body and the reader's buffer. libcurl decodes all of a network read at once, and
// one read of a highly compressible body can become MiBs. Told where the reader will read the
// body to (HintBodyBuffer), the layer decodes straight into that buffer and cuts the transfer
// where it ends; not told, it holds a bounded amount and pauses, so a reader reading in small
// pieces still gets the whole body.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "body_buffer.h"
#include "layer_support.h"

namespace {

// 20 MB of the pattern, which gzip makes about 250 times smaller: its first network read
// alone decodes to MiBs.
constexpr DWORD BODY_SIZE = 20000000;

Exchange OpenCompressed(HINTERNET session) {
    const std::wstring path = L"/gzip?size=" + std::to_wstring(BODY_SIZE);
    Exchange exchange = OpenExchange(session, HttpServer(), path.c_str());
    EXPECT_EQ(SetOption(exchange.get(), WINHTTP_OPTION_DECOMPRESSION, 1), 0u);
    return exchange;
}

TEST(DecodedBody, ReadInSmallPiecesArrivesWholeWithoutAHint) {
    UniqueHandle session = OpenSession();
    Exchange exchange = OpenCompressed(session.get());
    ASSERT_EQ(Send(exchange.get()), 0u);
    ASSERT_EQ(Receive(exchange.get()), 0u);
    std::string body;
    EXPECT_EQ(ReadAll(exchange.get(), body, 4096), 0u);
    EXPECT_EQ(body.size(), BODY_SIZE);
    EXPECT_TRUE(body == Pattern(BODY_SIZE)) << "the decoded body differs";
}

TEST(DecodedBody, IsPlacedInTheHintedBufferAndCutWhereItEnds) {
    const std::string expected = Pattern(BODY_SIZE);
    // A small buffer and one larger than a network read decodes to.
    for (const DWORD capacity : {DWORD{4095}, DWORD{8 * 1024 * 1024}}) {
        SCOPED_TRACE(capacity);
        UniqueHandle session = OpenSession();
        Exchange exchange = OpenCompressed(session.get());
        std::vector<char> hinted(capacity);
        HintBodyBuffer(exchange.get(), hinted.data(), capacity);
        ASSERT_EQ(Send(exchange.get()), 0u);
        ASSERT_EQ(Receive(exchange.get()), 0u);

        // Read front to back into the hinted buffer, as the library reads: no failure.
        DWORD total = 0;
        while (total < capacity) {
            DWORD read = 0;
            ASSERT_TRUE(
                WinHttpReadData(exchange.get(), hinted.data() + total, capacity - total, &read))
                << GetLastError();
            ASSERT_GT(read, 0u);
            total += read;
        }
        EXPECT_TRUE(std::string(hinted.data(), total) == expected.substr(0, total))
            << "the body in the hinted buffer differs";

        // Reading on, into another buffer: nothing is left, and the cut is reported.
        std::string rest;
        EXPECT_EQ(ReadAll(exchange.get(), rest, 4096), ERROR_WINHTTP_RESPONSE_DRAIN_OVERFLOW);
        EXPECT_EQ(rest.size(), 0u);
    }
}

TEST(DecodedBody, ReadIntoAnotherBufferThanTheHintedOneArrivesInOrder) {
    UniqueHandle session = OpenSession();
    Exchange exchange = OpenCompressed(session.get());
    std::vector<char> hinted(4095);
    HintBodyBuffer(exchange.get(), hinted.data(), 4095);
    ASSERT_EQ(Send(exchange.get()), 0u);
    ASSERT_EQ(Receive(exchange.get()), 0u);
    std::string body;
    EXPECT_EQ(ReadAll(exchange.get(), body, 1000), ERROR_WINHTTP_RESPONSE_DRAIN_OVERFLOW);
    EXPECT_EQ(body, Pattern(4095));
}

}  // namespace
