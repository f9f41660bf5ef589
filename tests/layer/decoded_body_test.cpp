// A decoded body and the reader's capacity. libcurl decodes all of a network read at once,
// and one read of a highly compressible body can become MiBs. Told how much the reader will
// take (HintBodyCapacity), the layer decodes no further than that and cuts the transfer there;
// not told, it holds a bounded amount and pauses, so a reader reading in small pieces still
// gets the whole body.
#include <gtest/gtest.h>

#include <string>

#include "body_capacity.h"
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

TEST(DecodedBody, IsCutWhereTheHintedCapacityEndsAndAReaderThatReadsOnIsTold) {
    UniqueHandle session = OpenSession();
    Exchange exchange = OpenCompressed(session.get());
    HintBodyCapacity(exchange.get(), 4095);
    ASSERT_EQ(Send(exchange.get()), 0u);
    ASSERT_EQ(Receive(exchange.get()), 0u);

    // The capacity's worth, as the library reads it: no failure.
    std::string body(4095, '\0');
    DWORD read = 0;
    ASSERT_TRUE(WinHttpReadData(exchange.get(), body.data(), 4095, &read)) << GetLastError();
    body.resize(read);
    const std::string expected = Pattern(4095);
    EXPECT_EQ(body, expected.substr(0, read));

    // Reading on: the rest of the capacity, in order, then the cut is reported.
    EXPECT_EQ(ReadAll(exchange.get(), body, 4096), ERROR_WINHTTP_RESPONSE_DRAIN_OVERFLOW);
    EXPECT_EQ(body, expected);
}

}  // namespace
