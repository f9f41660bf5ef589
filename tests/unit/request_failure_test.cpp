// Every way a request can fail: its result, what it closes and in which order, the calling
// thread's last error, and what it leaves as it was (redirect target, cookies, the session's
// last error, the caller's buffer).
#include <functional>

#include "unit_support.h"

namespace {

using unit::LibraryTest;

struct FailureRow {
    const char* name;
    const wchar_t* url;
    std::function<void()> script;
    int result;
    DWORD lastError;  // 0: the session's last error stays as it was
    std::vector<std::string> closed;
    DWORD threadError;  // the calling thread's last error afterwards (0 before the call)
};

// The size counts the host name alone, without scheme and slash.
std::wstring LongHost(std::size_t size) {
    return L"http://" + std::wstring(size, L'h') + L"/";
}

// The size includes the leading slash, hence one 'p' less: 2048 gives the slash and 2047 letters.
std::wstring LongPath(std::size_t size) {
    return L"http://example.com/" + std::wstring(size - 1, L'p');
}

class RequestFailureTest : public LibraryTest {
  protected:
    // A session with a cookie, a redirect target and a last error from earlier requests, and a
    // response that would change all three if it were taken.
    int Prepare() {
        fake::ClearScript();
        const int handle = Open();
        HttpSetCookies(handle, L"keep=1");
        fake::FailStep(fake::Step::Receive, ERROR_WINHTTP_INVALID_SERVER_RESPONSE, 0, 1);
        EXPECT_EQ(unit::Get(handle).result, ERR_RECEIVE);
        fake::Response redirect;
        redirect.status = 302;
        redirect.location = L"/before";
        fake::QueueResponse(redirect);
        EXPECT_EQ(unit::Get(handle).result, 302);
        fake::ClearScript();
        fake::ClearRecords();
        fake::Response tempting;
        tempting.status = 301;
        tempting.location = L"/after";
        tempting.setCookies = {L"new=1", L"keep=2"};
        tempting.body = "body";
        fake::SetResponse(tempting);
        return handle;
    }
};

TEST_F(RequestFailureTest, EachFailureReturnsItsCodeClosesInOrderAndLeavesTheSessionAlone) {
    const std::wstring hostTooLong = LongHost(256);
    const std::wstring pathTooLong = LongPath(2048);
    const std::wstring otherSchemeTooLong = L"ftp" + pathTooLong.substr(4);
    const FailureRow rows[] = {
        // Where the platform's split refused the URL, its own number stands.
        {"unknown scheme",
         L"ftp://example.com/",
         [] {},
         ERR_BAD_URL,
         0,
         {},
         ERROR_WINHTTP_UNRECOGNIZED_SCHEME},
        {"relative URL", L"/relative", [] {}, ERR_BAD_URL, 0, {}, 0},
        {"empty URL", L"", [] {}, ERR_BAD_URL, 0, {}, 0},
        {"crack refuses",
         unit::URL,
         [] { fake::FailStep(fake::Step::Crack, ERROR_WINHTTP_INVALID_URL); },
         ERR_BAD_URL,
         0,
         {},
         ERROR_WINHTTP_INVALID_URL},
        {"host of 256 characters", hostTooLong.c_str(), [] {}, ERR_BAD_URL, 0, {}, 0},
        {"path of 2048 characters",
         pathTooLong.c_str(),
         [] {},
         ERR_BAD_URL,
         0,
         {},
         ERROR_INSUFFICIENT_BUFFER},
        // The target's limit is for the schemes served: another scheme's refusal stands.
        {"unknown scheme with a path of 2048 characters",
         otherSchemeTooLong.c_str(),
         [] {},
         ERR_BAD_URL,
         0,
         {},
         ERROR_WINHTTP_UNRECOGNIZED_SCHEME},
        {"connect fails",
         unit::URL,
         [] { fake::FailStep(fake::Step::Connect, ERROR_WINHTTP_INTERNAL_ERROR); },
         ERR_CONNECT,
         0,
         {},
         ERROR_WINHTTP_INTERNAL_ERROR},
        // From here on the failure's number outlasts the closes, which set the thread's last
        // error to 0.
        {"open request fails",
         unit::URL,
         [] { fake::FailStep(fake::Step::OpenRequest, ERROR_NOT_ENOUGH_MEMORY); },
         ERR_OPEN_REQUEST,
         0,
         {"connection"},
         ERROR_NOT_ENOUGH_MEMORY},
        {"send fails",
         unit::URL,
         [] { fake::FailStep(fake::Step::Send, ERROR_WINHTTP_CANNOT_CONNECT); },
         ERR_SEND,
         ERROR_WINHTTP_CANNOT_CONNECT,
         {"request", "connection"},
         ERROR_WINHTTP_CANNOT_CONNECT},
        {"send fails with the largest code",
         unit::URL,
         [] { fake::FailStep(fake::Step::Send, 0xFFFFFFFF); },
         ERR_SEND,
         0xFFFFFFFF,
         {"request", "connection"},
         0xFFFFFFFF},
        {"receive fails",
         unit::URL,
         [] { fake::FailStep(fake::Step::Receive, ERROR_WINHTTP_TIMEOUT); },
         ERR_RECEIVE,
         ERROR_WINHTTP_TIMEOUT,
         {"request", "connection"},
         ERROR_WINHTTP_TIMEOUT},
    };
    for (const FailureRow& row : rows) {
        SCOPED_TRACE(row.name);
        const int handle = Prepare();
        row.script();
        SetLastError(0);

        std::string buffer(64, '\x7f');
        int length = 64;
        EXPECT_EQ(HttpGet(handle, row.url, buffer.data(), &length), row.result);
        EXPECT_EQ(unit::LastErrorText(0), unit::MessageFor(row.threadError))
            << "the calling thread's last error";
        EXPECT_EQ(length, 0);
        EXPECT_EQ(buffer, std::string(64, '\x7f')) << "the buffer was written";
        EXPECT_EQ(unit::ClosedKinds(), row.closed);
        EXPECT_EQ(fake::Receives(), row.result == ERR_RECEIVE ? 1 : 0);
        EXPECT_TRUE(fake::Queries().empty());
        EXPECT_TRUE(fake::Reads().empty());

        EXPECT_EQ(unit::Location(handle), "/before");
        EXPECT_EQ(unit::Cookies(handle), "keep=1");
        EXPECT_EQ(unit::LastErrorText(handle),
                  unit::MessageFor(row.lastError ? row.lastError
                                                 : ERROR_WINHTTP_INVALID_SERVER_RESPONSE));
        // A null length is fine on a failure too.
        EXPECT_EQ(HttpGet(handle, row.url, nullptr, nullptr), row.result);
        HttpClose(handle);
    }
}

TEST_F(RequestFailureTest, ASuccessfulRequestKeepsTheLastFailuresCode) {
    const int handle = Prepare();
    ASSERT_EQ(unit::Get(handle).result, 301);
    EXPECT_EQ(unit::LastErrorText(handle), unit::MessageFor(ERROR_WINHTTP_INVALID_SERVER_RESPONSE));
    EXPECT_EQ(unit::Location(handle), "/after");
    EXPECT_EQ(unit::Cookies(handle), "keep=2; new=1");
}

// The accepting side of the limits: one character more, a host of 256 or a path of 2048, is
// ERR_BAD_URL in the table above.
TEST_F(RequestFailureTest, TheLongestHostAndPathFit) {
    const int handle = Open();
    const std::wstring host = LongHost(255);
    ASSERT_EQ(unit::Get(handle, host.c_str()).result, 200);
    EXPECT_EQ(fake::Connects()[0].host, std::wstring(255, L'h'));
    // The host is repeated in the Referer line, which must hold it at full length as well.
    EXPECT_EQ(unit::HeaderLines()[2], L"Referer: http://" + std::wstring(255, L'h') + L"/\r\n");

    const std::wstring path = LongPath(2047);
    ASSERT_EQ(unit::Get(handle, path.c_str()).result, 200);
    // Index 1 because the records still hold the first request. The slash and 2046 letters make
    // the 2047 characters.
    EXPECT_EQ(fake::OpenRequests()[1].target, L"/" + std::wstring(2046, L'p'));
}

}  // namespace
