// A decoded body beyond the reader's buffer. libcurl decodes all of a network read at once,
// and one read of a highly compressible body can become MiBs: the layer holds at most 1 MiB
// of it beyond the reader's buffer and cuts the rest. A reader whose buffer is full has what
// it asked for; one that reads on past the held bytes gets 12184, never a short body that
// looks complete.
#include <gtest/gtest.h>

#include <string>

#include "layer_support.h"

namespace {

TEST(DecodedBody, IsCutBeyondTheBoundAndAReaderThatReadsOnIsTold) {
    // 20 MB of the pattern, which gzip makes about 250 times smaller: its first network read
    // alone decodes to MiBs.
    UniqueHandle session = OpenSession();
    Exchange exchange = OpenExchange(session.get(), HttpServer(), L"/gzip?size=20000000");
    ASSERT_EQ(SetOption(exchange.get(), WINHTTP_OPTION_DECOMPRESSION, 1), 0u);
    ASSERT_EQ(Send(exchange.get()), 0u);
    ASSERT_EQ(Receive(exchange.get()), 0u);
    const std::string expected = Pattern(20000000);

    // A full buffer, as the library reads: no failure.
    std::string body(4096, '\0');
    DWORD read = 0;
    ASSERT_TRUE(WinHttpReadData(exchange.get(), body.data(), 4096, &read)) << GetLastError();
    body.resize(read);
    EXPECT_EQ(body, expected.substr(0, read));

    // Reading on: what was held, in order, then the cut is reported.
    EXPECT_EQ(ReadAll(exchange.get(), body, 4096), ERROR_WINHTTP_RESPONSE_DRAIN_OVERFLOW);
    EXPECT_GT(body.size(), 4096u);
    EXPECT_LE(body.size(), 4096u + 1024 * 1024);
    EXPECT_TRUE(body == expected.substr(0, body.size())) << "the held bytes differ";
}

}  // namespace
