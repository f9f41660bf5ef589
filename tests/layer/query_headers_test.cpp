// WinHttpQueryHeaders on a received response: the status, Location, the n-th Set-Cookie,
// Content-Length and Content-Encoding, with WinHTTP's rules for absent headers, small buffers and
// the index.
#include <gtest/gtest.h>

#include <string>

#include "layer_support.h"

namespace {

// WinHttpQueryHeaders measures text in bytes while the expected values are counted in characters.
// Multiplying by this keeps the checks right whatever the width of wchar_t.
constexpr DWORD W = sizeof(wchar_t);

// Keeps the session and exchange alive between the request and the queries. Tests that need a
// header, a body or an option set before sending fill the two members themselves instead of
// calling Get.
class QueryHeaders : public ::testing::Test {
  protected:
    // Sends a GET for object and waits for the response headers.
    void Get(const wchar_t* object) {
        // Calling Get again replaces both handles, so later queries see only the new response. A
        // failed ASSERT below leaves Get alone, not the test that called it.
        session_ = OpenSession();
        exchange_ = OpenExchange(session_.get(), HttpServer(), object);
        ASSERT_EQ(Send(exchange_.get()), 0u);
        ASSERT_EQ(Receive(exchange_.get()), 0u);
    }
    HINTERNET request() const { return exchange_.get(); }

    UniqueHandle session_;
    // Declared after the session, so it is destroyed before it.
    Exchange exchange_;
};

TEST_F(QueryHeaders, StatusAsNumberAndAsText) {
    Get(L"/status?code=418");
    EXPECT_EQ(StatusOf(request()), 418u);

    DWORD status = 0;
    // One byte short of a DWORD: the call must fail, report 4 as the size needed and leave status
    // at 0.
    DWORD length = 3;  // too small for a number
    EXPECT_FALSE(WinHttpQueryHeaders(request(),
                                     WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                                     WINHTTP_HEADER_NAME_BY_INDEX, &status, &length, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(length, 4u);
    EXPECT_EQ(status, 0u);

    const TextQuery text = QueryText(request(), WINHTTP_QUERY_STATUS_CODE, 64, nullptr);
    EXPECT_EQ(text.error, 0u);
    EXPECT_EQ(text.value, L"418");
    // On success the length leaves out the terminating zero: three characters, not four.
    EXPECT_EQ(text.length, 3 * W);
}

TEST_F(QueryHeaders, LocationPresentAndAbsent) {
    // The server decodes the escapes in the query, so the header carries "/next?a=1", which is 9
    // characters.
    Get(L"/status?code=302&location=/next%3Fa%3D1");
    const TextQuery location = QueryText(request(), WINHTTP_QUERY_LOCATION, 256, nullptr);
    EXPECT_EQ(location.error, 0u);
    EXPECT_EQ(location.value, L"/next?a=1");
    EXPECT_EQ(location.length, 9 * W);

    Get(L"/status?code=302");
    const TextQuery absent = QueryText(request(), WINHTTP_QUERY_LOCATION, 256, nullptr);
    EXPECT_EQ(absent.error, ERROR_WINHTTP_HEADER_NOT_FOUND);
    EXPECT_EQ(absent.length, 256u);  // left as it was
}

// The index goes in as the cookie to read and comes back one higher on success. Starting at 0,
// three reads give c0, c1 and c2 and leave it at 3; the fourth finds nothing and leaves it at 3,
// so a loop can end on the error.
TEST_F(QueryHeaders, SetCookieIndexMovesOnlyOnSuccess) {
    Get(L"/cookies?n=3");
    DWORD index = 0;
    for (int i = 0; i < 3; ++i) {
        const TextQuery cookie = QueryText(request(), WINHTTP_QUERY_SET_COOKIE, 256, &index);
        EXPECT_EQ(cookie.error, 0u);
        const std::wstring expected =
            L"c" + std::to_wstring(i) + L"=v" + std::to_wstring(i) + L"; Path=/";
        EXPECT_EQ(cookie.value, expected);
        EXPECT_EQ(cookie.length, expected.size() * W);
        EXPECT_EQ(index, static_cast<DWORD>(i + 1));
    }
    const TextQuery past = QueryText(request(), WINHTTP_QUERY_SET_COOKIE, 256, &index);
    EXPECT_EQ(past.error, ERROR_WINHTTP_HEADER_NOT_FOUND);
    EXPECT_EQ(index, 3u);
}

TEST_F(QueryHeaders, TooSmallBufferIsLeftAloneAndTellsTheSizeNeeded) {
    Get(L"/cookies?n=2");
    const DWORD bufferUnits = 16;  // room for the value, so only the stated length is short
    const std::wstring value = L"c1=v1; Path=/";
    // The value has 13 characters and needs 14 units with its zero. The last capacity holds the 13
    // characters but not the zero, and must fail like the empty one.
    for (DWORD capacity : {0u, W, static_cast<DWORD>(value.size() * W)}) {
        SCOPED_TRACE("capacity " + std::to_string(capacity));
        std::wstring buffer(bufferUnits, L'#');
        DWORD length = capacity;
        // Selects the second cookie, c1. It is set anew in each pass and must still be 1 after the
        // failure, so that a retry with a larger buffer gets the same cookie.
        DWORD index = 1;
        EXPECT_FALSE(WinHttpQueryHeaders(request(), WINHTTP_QUERY_SET_COOKIE,
                                         WINHTTP_HEADER_NAME_BY_INDEX, buffer.data(), &length,
                                         &index));
        EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
        EXPECT_EQ(length, (value.size() + 1) * W);
        EXPECT_EQ(index, 1u);
        // Untouched filler shows that not even part of the value was written.
        EXPECT_EQ(buffer, std::wstring(bufferUnits, L'#'));
    }
    // The size it asked for is enough.
    DWORD index = 1;
    // The length reported by the failures above, 14 units in bytes, is passed back as the
    // capacity; this time the index moves on to 2.
    const TextQuery exact =
        QueryText(request(), WINHTTP_QUERY_SET_COOKIE, (value.size() + 1) * W, &index);
    EXPECT_EQ(exact.error, 0u);
    EXPECT_EQ(exact.value, value);
    EXPECT_EQ(index, 2u);

    // A null buffer with length 0 is the way to ask for the size. Without an index the first
    // cookie is meant.
    DWORD length = 0;
    EXPECT_FALSE(WinHttpQueryHeaders(request(), WINHTTP_QUERY_SET_COOKIE,
                                     WINHTTP_HEADER_NAME_BY_INDEX, nullptr, &length, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(length, 14 * W);  // "c0=v0; Path=/" and its zero
}

TEST_F(QueryHeaders, ValuesAreTakenFromTheFinalResponse) {
    // "Expect: 100-continue" makes the server answer "100 Continue" first.
    session_ = OpenSession();
    // Opened by hand because the Expect header and the body must be in place before the request is
    // sent.
    exchange_ =
        OpenExchange(session_.get(), HttpServer(), L"/setcookie?v=final%3D1&code=201", L"POST");
    ASSERT_EQ(AddHeaders(request(), L"Expect: 100-continue"), 0u);
    ASSERT_EQ(Send(request(), "body"), 0u);
    ASSERT_EQ(Receive(request()), 0u);
    // If the interim head were taken for the answer, this would be 100.
    EXPECT_EQ(StatusOf(request()), 201u);
    DWORD index = 0;
    EXPECT_EQ(QueryText(request(), WINHTTP_QUERY_SET_COOKIE, 256, &index).value, L"final=1");
    // The query above moved the index to 1, and the final response has a single cookie, so this
    // one must find none.
    EXPECT_EQ(QueryText(request(), WINHTTP_QUERY_SET_COOKIE, 256, &index).error,
              ERROR_WINHTTP_HEADER_NOT_FOUND);
}

TEST_F(QueryHeaders, ContentLengthAndContentEncoding) {
    Get(L"/bytes?size=1234");
    const TextQuery length = QueryText(request(), WINHTTP_QUERY_CONTENT_LENGTH, 64, nullptr);
    EXPECT_EQ(length.error, 0u);
    EXPECT_EQ(length.value, L"1234");
    EXPECT_EQ(length.length, 4 * W);
    DWORD number = 0;
    DWORD size = sizeof(number);
    // The same header read as a binary number: the flag makes the output a DWORD, so the size
    // passed is that of number and not of a text.
    EXPECT_TRUE(WinHttpQueryHeaders(request(),
                                    WINHTTP_QUERY_CONTENT_LENGTH | WINHTTP_QUERY_FLAG_NUMBER,
                                    WINHTTP_HEADER_NAME_BY_INDEX, &number, &size, nullptr));
    EXPECT_EQ(number, 1234u);
    EXPECT_EQ(QueryText(request(), WINHTTP_QUERY_CONTENT_ENCODING, 64, nullptr).error,
              ERROR_WINHTTP_HEADER_NOT_FOUND);

    // A coded body: the coding is told, and the length is the coded one.
    session_ = OpenSession();
    exchange_ = OpenExchange(session_.get(), HttpServer(), L"/gzip?size=5000");
    // Set before sending, since it affects what the request offers the server.
    ASSERT_EQ(SetOption(request(), WINHTTP_OPTION_DECOMPRESSION, WINHTTP_DECOMPRESSION_FLAG_GZIP),
              0u);
    ASSERT_EQ(Send(request()), 0u);
    ASSERT_EQ(Receive(request()), 0u);
    EXPECT_EQ(QueryText(request(), WINHTTP_QUERY_CONTENT_ENCODING, 64, nullptr).value, L"gzip");
    const TextQuery coded = QueryText(request(), WINHTTP_QUERY_CONTENT_LENGTH, 64, nullptr);
    EXPECT_EQ(coded.error, 0u);
    // 5000 is the size of the decoded body; a smaller number shows that the header was not
    // rewritten to match it.
    EXPECT_LT(std::stoul(coded.value), 5000u);
}

TEST_F(QueryHeaders, UnsupportedLevelsAreRefused) {
    Get(L"/status?code=200");
    wchar_t buffer[16];
    // The whole buffer is offered, so a short length cannot be the cause of the failure; the error
    // must be the one for a bad parameter, not for an absent header.
    DWORD length = sizeof(buffer);
    EXPECT_FALSE(WinHttpQueryHeaders(request(), 1 /* content type */, WINHTTP_HEADER_NAME_BY_INDEX,
                                     buffer, &length, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

}  // namespace
