// How text leaves the library: the copy-out rule of HttpGetCookies and HttpGetLocation, the
// last-error message of HttpGetLastError, and what every export does with a bad handle.
#include <cstring>

#include "unit_support.h"

namespace {

using unit::LibraryTest;

using CopyOut = void (*)(int, char*, int*);

// Checks the in-and-out length of the two copying exports: it brings the buffer's capacity in and
// takes the full text size out. Buffers start filled with 0x7f, a byte that none of the texts
// contains, so every byte written, the closing zero included, can be told from one left alone.
class CopyOutTest : public LibraryTest {
  protected:
    // A session whose cookie text and redirect target are both the 10 bytes "abcd=efghi".
    int TenByteSession() {
        // The redirect target can only come from a response, so the fake is prepared before the
        // Get; the cookie text is then set directly. Equal texts let one table of expectations
        // serve both exports.
        const int handle = Open();
        fake::Response response;
        response.status = 307;
        response.location = L"abcd=efghi";
        fake::SetResponse(response);
        EXPECT_EQ(unit::Get(handle).result, 307);
        HttpSetCookies(handle, L"abcd=efghi");
        return handle;
    }
};

// With a capacity above zero the copy takes the smaller of capacity minus one and the text size,
// then adds a zero byte: capacity 10 gives the 9 bytes "abcd=efgh" and the zero. The stored length
// is 10 in every row, so a caller detects a cut by a length not below its capacity.
TEST_F(CopyOutTest, CopiesAtMostCapacityMinusOneBytesAndAlwaysStoresTheFullSize) {
    const struct {
        const char* name;
        int capacity;
        bool nullBuffer;
        const char* written;  // with its zero byte; null: the buffer is not touched
        std::size_t writtenSize;
    } rows[] = {
        {"capacity 11", 11, false, "abcd=efghi", 11},
        {"capacity 10", 10, false, "abcd=efgh", 10},
        {"capacity 1", 1, false, "", 1},
        {"capacity 0", 0, false, nullptr, 0},
        {"negative capacity", -3, false, nullptr, 0},
        {"null buffer", 11, true, nullptr, 0},
        {"capacity 64", 64, false, "abcd=efghi", 11},
    };
    const int handle = TenByteSession();
    const struct {
        const char* name;
        CopyOut copyOut;
    } functions[] = {{"HttpGetCookies", HttpGetCookies}, {"HttpGetLocation", HttpGetLocation}};
    for (const auto& function : functions) {
        for (const auto& row : rows) {
            SCOPED_TRACE(std::string(function.name) + ", " + row.name);
            char buffer[64];
            std::memset(buffer, 0x7f, sizeof(buffer));
            int length = row.capacity;
            function.copyOut(handle, row.nullBuffer ? nullptr : buffer, &length);
            EXPECT_EQ(length, 10);
            // Builds the image of the whole buffer, so a write past the terminator fails too: for
            // capacity 10, ten bytes are replaced and the other 54 stay 0x7f.
            std::string expected(64, '\x7f');
            if (row.written != nullptr)
                expected.replace(0, row.writtenSize, row.written, row.writtenSize);
            EXPECT_EQ(std::string(buffer, sizeof(buffer)), expected);
        }
    }
}

// The limit counts bytes, not characters: capacity 4 leaves room for three bytes, so the copy ends
// after C3, the first half of the two-byte character, and the result is not valid UTF-8.
TEST_F(CopyOutTest, ACutMaySplitATwoByteCharacter) {
    const int handle = Open();
    HttpSetCookies(handle, L"k=\u00e9");  // "k=" and C3 A9: four bytes
    const struct {
        int capacity;
        std::string written;
    } rows[] = {
        {4, std::string("k=\xC3\0", 4)},
        {5, std::string("k=\xC3\xA9\0", 5)},
        {3, std::string("k=\0", 3)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE("capacity " + std::to_string(row.capacity));
        char buffer[8];
        std::memset(buffer, 0x7f, sizeof(buffer));
        int length = row.capacity;
        HttpGetCookies(handle, buffer, &length);
        EXPECT_EQ(length, 4);
        EXPECT_EQ(std::string(buffer, row.written.size()), row.written);
        EXPECT_EQ(buffer[row.written.size()], '\x7f');
    }
}

TEST_F(CopyOutTest, TextComesOutAsUtf8WithIllFormedUnitsReplaced) {
    const int handle = Open();
    // 0x20AC takes three bytes and 0x1F600 four, while the lone surrogate 0xD800 has no UTF-8 form
    // and comes out as EF BF BD, the replacement character.
    const wchar_t text[] = {L'k', L'=', 0x20AC, 0x1F600, 0xD800, L'x', 0};
    HttpSetCookies(handle, text);
    EXPECT_EQ(unit::Cookies(handle), "k=\xE2\x82\xAC\xF0\x9F\x98\x80\xEF\xBF\xBDx");
}

// For an empty text not even a zero byte is written, so a caller must look at the length before
// reading the buffer as a string.
TEST_F(CopyOutTest, AnEmptyTextLeavesTheBufferUntouchedAndANullLengthDoesNothing) {
    const int handle = Open();
    char buffer[16];
    std::memset(buffer, 0x7f, sizeof(buffer));
    for (CopyOut copyOut : {HttpGetCookies, HttpGetLocation}) {
        int length = 16;
        copyOut(handle, buffer, &length);
        EXPECT_EQ(length, 0);
        EXPECT_EQ(std::string(buffer, 16), std::string(16, '\x7f'));
    }
    HttpSetCookies(handle, L"a=1");
    HttpGetCookies(handle, buffer, nullptr);
    EXPECT_EQ(std::string(buffer, 16), std::string(16, '\x7f'));
}

TEST_F(CopyOutTest, ClearingTheCookiesLeavesTheRestOfTheSession) {
    const int handle = TenByteSession();
    // The failed send gives the session an error code to keep. It comes after the redirect, so the
    // test also shows that the target outlives a failed request.
    fake::FailStep(fake::Step::Send, ERROR_WINHTTP_CANNOT_CONNECT, 0, 1);
    ASSERT_EQ(unit::Get(handle).result, ERR_SEND);
    HttpClearCookies(handle);
    EXPECT_EQ(unit::Cookies(handle), "");
    EXPECT_EQ(unit::Location(handle), "abcd=efghi");
    EXPECT_EQ(unit::LastErrorText(handle), unit::MessageFor(ERROR_WINHTTP_CANNOT_CONNECT));
}

class LastErrorTest : public LibraryTest {
  protected:
    // A session whose last failed send stored code.
    int SessionWithCode(DWORD code) {
        const int handle = Open();
        // A code of zero makes no request at all: a fresh session already reports 0.
        if (code != 0) {
            fake::FailStep(fake::Step::Send, code, 0, 1);
            EXPECT_EQ(unit::Get(handle).result, ERR_SEND);
        }
        return handle;
    }
};

TEST_F(LastErrorTest, FormatsTheCodeInDecimalAndInEightHexDigits) {
    const struct {
        DWORD code;
        std::string message;
    } rows[] = {
        {0, "WinHTTP error: 0 (0x00000000)"},
        {12029, "WinHTTP error: 12029 (0x00002EFD)"},
        {0xFFFFFFFF, "WinHTTP error: 4294967295 (0xFFFFFFFF)"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.message);
        const int handle = SessionWithCode(row.code);
        const int size = static_cast<int>(row.message.size());
        // The return value depends on the length pointer: without one it is the size needed with
        // the zero byte, 30 for the shortest message; with one it is the text size alone, 29.
        EXPECT_EQ(HttpGetLastError(handle, nullptr, nullptr), size + 1);
        char buffer[64];
        int length = sizeof(buffer);
        EXPECT_EQ(HttpGetLastError(handle, buffer, &length), size);
        EXPECT_EQ(length, size);
        EXPECT_STREQ(buffer, row.message.c_str());
        HttpClose(handle);
    }
    // Only the decimal part varies, from one digit to ten, so messages run from 29 to 38
    // characters and 39 bytes hold the longest with its zero.
    EXPECT_EQ(std::strlen("WinHTTP error: 0 (0x00000000)"), 29u);
    EXPECT_EQ(std::strlen("WinHTTP error: 4294967295 (0xFFFFFFFF)"), 38u);
}

// Unlike the cookie text, a message that does not fit is never ended with a zero byte. Capacity 29
// has room for the characters but not for the zero, so it counts as too small.
TEST_F(LastErrorTest, DeliversTheWholeMessageOrNothingUsable) {
    const int handle = SessionWithCode(0);  // a message of 29 characters
    const struct {
        const char* name;
        int capacity;
        bool nullBuffer;
        bool whole;  // else: no zero byte among the first 29 bytes
        bool untouched;
    } rows[] = {
        {"capacity 30", 30, false, true, false},  {"capacity 64", 64, false, true, false},
        {"capacity 29", 29, false, false, false}, {"capacity 1", 1, false, false, false},
        {"capacity 0", 0, false, false, true},    {"negative capacity", -1, false, false, true},
        {"null buffer", 30, true, false, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        char buffer[64];
        std::memset(buffer, 0x7f, sizeof(buffer));
        int length = row.capacity;
        EXPECT_EQ(HttpGetLastError(handle, row.nullBuffer ? nullptr : buffer, &length), 29);
        EXPECT_EQ(length, 29);
        if (row.whole) {
            EXPECT_STREQ(buffer, "WinHTTP error: 0 (0x00000000)");
            // The message and its zero fill bytes 0 to 29, so byte 30 is the first that must stay
            // as it was.
            EXPECT_EQ(buffer[30], '\x7f');
        } else if (row.untouched) {
            EXPECT_EQ(std::string(buffer, 64), std::string(64, '\x7f'));
        } else {
            // Accepts a partly filled buffer as well as an untouched one; only a zero byte, which
            // would make the cut text look complete, fails.
            EXPECT_EQ(std::memchr(buffer, 0, 29), nullptr) << "a cut message was delivered";
        }
    }
    char buffer[64];
    std::memset(buffer, 0x7f, sizeof(buffer));
    EXPECT_EQ(HttpGetLastError(handle, buffer, nullptr), 30);
    EXPECT_EQ(std::string(buffer, 64), std::string(64, '\x7f'));
}

TEST_F(LastErrorTest, ABadHandleReportsTheCallingThreadsCodeAndAGoodOneItsSessions) {
    const int handle = SessionWithCode(ERROR_WINHTTP_TIMEOUT);
    const int closed = Open();
    HttpClose(closed);
    for (int bad : {0, -1, 33, closed}) {
        SCOPED_TRACE("handle " + std::to_string(bad));
        // Set again right before each call, because the code of the calling thread is what a bad
        // handle reports. Five digits instead of one make this message 33 characters long.
        SetLastError(ERROR_WINHTTP_NAME_NOT_RESOLVED);
        char buffer[64];
        int length = sizeof(buffer);
        EXPECT_EQ(HttpGetLastError(bad, buffer, &length), 33);
        EXPECT_STREQ(buffer, "WinHTTP error: 12007 (0x00002EE7)");
    }
    // The thread and the session now hold different codes, so the result shows which of the two
    // was read.
    SetLastError(ERROR_WINHTTP_NAME_NOT_RESOLVED);
    EXPECT_EQ(unit::LastErrorText(handle), unit::MessageFor(ERROR_WINHTTP_TIMEOUT));
}

class BadHandleTest : public LibraryTest {};

TEST_F(BadHandleTest, EveryExportRefusesAHandleThatNamesNoOpenSession) {
    const int open = Open();
    HttpSetCookies(open, L"a=1");
    const int closed = Open();
    HttpClose(closed);
    // Drops what opening and closing the sessions recorded, so that the trace checked at the end
    // can only hold calls made through a bad handle.
    fake::ClearRecords();
    for (int bad : {0, -1, -99, closed, 33, 1000}) {
        SCOPED_TRACE("handle " + std::to_string(bad));
        char buffer[16];
        std::memset(buffer, 0x7f, sizeof(buffer));
        const std::string untouched(buffer, sizeof(buffer));
        int length = 16;
        EXPECT_EQ(HttpGet(bad, unit::URL, buffer, &length), ERR_BAD_HANDLE);
        EXPECT_EQ(length, 0);
        // Each refused call overwrites the length with 0, so it is set again to make the next call
        // prove its own write.
        length = 16;
        EXPECT_EQ(HttpPost(bad, unit::URL, "x", 1, buffer, &length), ERR_BAD_HANDLE);
        EXPECT_EQ(length, 0);
        EXPECT_EQ(HttpGet(bad, unit::URL, buffer, nullptr), ERR_BAD_HANDLE);
        EXPECT_EQ(HttpPost(bad, unit::URL, nullptr, 0, nullptr, nullptr), ERR_BAD_HANDLE);
        for (CopyOut copyOut : {HttpGetCookies, HttpGetLocation}) {
            length = 16;
            copyOut(bad, buffer, &length);
            EXPECT_EQ(length, 0);
        }
        EXPECT_EQ(std::string(buffer, sizeof(buffer)), untouched);
        // These two return nothing, so their refusal shows only in the open session, whose cookies
        // must still read a=1 after the loop.
        HttpSetCookies(bad, L"b=2");
        HttpClearCookies(bad);
    }
    EXPECT_TRUE(fake::Trace().empty()) << "a bad handle reached the platform";
    EXPECT_EQ(unit::Cookies(open), "a=1");
}

}  // namespace
