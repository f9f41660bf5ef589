// What the layer decides before any network I/O: header lines, options, handle kinds, the
// order of the steps, and names that cannot be hosts. No server is needed.
#include <gtest/gtest.h>

#include <string>

#include "layer_support.h"
#include "texts.h"

namespace {

using vhtest::Narrow;

// A request to a port nothing is asked of: these tests never send.
class RequestSetup : public ::testing::Test {
  protected:
    void SetUp() override {
        session_ = OpenSession();
        exchange_ = OpenExchange(session_.get(), Server{false, 9}, L"/x");
    }
    HINTERNET request() const { return exchange_.get(); }

    // Declared before exchange_ because members are destroyed in reverse order: the exchange goes
    // while the session it was opened from is still open.
    UniqueHandle session_;
    Exchange exchange_;
};

// Every row goes to the same request handle. It is never sent, so the lines of accepted rows may
// pile up on it.
TEST_F(RequestSetup, HeaderTextIsCheckedLineByLine) {
    struct HeaderCase {
        std::wstring text;
        DWORD error;
    };
    // A line ends at CR LF or a bare LF, and empty lines are skipped, so "X-A: 1\nX-B: 2\n\r\n" is
    // two good headers. The name needs at least one character and only token characters: "a:"
    // passes with an empty value, while ":" and "X-A\t: v" fail. A value may hold a tab or units
    // such as 0xE9, but not 0x01, 0x1B, 0x1F or 0x7F. The runs of 'a' are joined with + because an
    // 'a' right after \x0A in one literal would be read as another hex digit.
    const HeaderCase cases[] = {
        {L"X-A: 1", 0},
        {L"X-A: 1\r\n", 0},
        {L"X-A:1", 0},
        {L"a:", 0},
        {L"X-A: 1\r\nX-B: 2", 0},
        {L"X-A: 1\nX-B: 2\n\r\n", 0},
        {L"\r\n\r\nX-A: v\r", 0},
        {L"X-Tab: a\tb", 0},
        {L"X-Text: caf\x00E9", 0},
        {L"!#$%&'*+-.^_`|~09Az: v", 0},
        {L":", ERROR_WINHTTP_INVALID_HEADER},
        {L":b", ERROR_WINHTTP_INVALID_HEADER},
        {L"cd", ERROR_WINHTTP_INVALID_HEADER},
        {L" e :f", ERROR_WINHTTP_INVALID_HEADER},
        {L"Bad Name: v", ERROR_WINHTTP_INVALID_HEADER},
        {L"X-A\t: v", ERROR_WINHTTP_INVALID_HEADER},
        {L"(x): v", ERROR_WINHTTP_INVALID_HEADER},
        {L"N\x00E4me: v", ERROR_WINHTTP_INVALID_HEADER},
        {L"X-A: 1\r\nNoColon", ERROR_WINHTTP_INVALID_HEADER},
        {L"X-A: 1\r\n: x", ERROR_WINHTTP_INVALID_HEADER},
        {L"X-Ctl: a\x01z", ERROR_WINHTTP_INVALID_HEADER},
        {L"X-Del: a\x7F", ERROR_WINHTTP_INVALID_HEADER},
        {L"X-Esc: \x1B[0m", ERROR_WINHTTP_INVALID_HEADER},
        // Long lines, with the odd unit early, in the middle and in the last few.
        {L"X-Long: \x01" + std::wstring(40, L'a'), ERROR_WINHTTP_INVALID_HEADER},
        {L"X-Long: " + std::wstring(20, L'a') + L"\x0A" + std::wstring(20, L'a') + L": b", 0},
        {L"X-Long: " + std::wstring(20, L'a') + L"\x1F" + std::wstring(20, L'a'),
         ERROR_WINHTTP_INVALID_HEADER},
        {L"X-Long: " + std::wstring(30, L'a') + L"\x7F", ERROR_WINHTTP_INVALID_HEADER},
        {L"X-Long: " + std::wstring(30, L'a') + L"\t\x00E9\x20AC", 0},
        {L"X-Long-Name-" + std::wstring(30, L'n') + L"\x00E4: v", ERROR_WINHTTP_INVALID_HEADER},
    };
    for (const HeaderCase& c : cases) {
        SCOPED_TRACE("header text: " + Narrow(c.text));
        EXPECT_EQ(AddHeaders(request(), c.text.c_str()), c.error);
    }
}

TEST_F(RequestSetup, HeaderCallArgumentsAreChecked) {
    EXPECT_FALSE(WinHttpAddRequestHeaders(request(), L"X-A: 1", 0, WINHTTP_ADDREQ_FLAG_ADD));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    // A length of -1 asks the function to measure a null-terminated text itself, which it cannot
    // do without a text.
    EXPECT_FALSE(WinHttpAddRequestHeaders(request(), nullptr, static_cast<DWORD>(-1),
                                          WINHTTP_ADDREQ_FLAG_ADD));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    // An explicit length ends the text there: "X-A: 1" is well formed, the rest is not read.
    EXPECT_TRUE(WinHttpAddRequestHeaders(request(), L"X-A: 1\x01zz", 6, WINHTTP_ADDREQ_FLAG_ADD));
}

TEST_F(RequestSetup, OptionsBelongToTheirHandleKind) {
    struct OptionCase {
        const char* what;
        HINTERNET handle;
        DWORD option;
        DWORD value;
        DWORD error;
    };
    // Two refusals are kept apart: a known option on a handle of another kind gives
    // ERROR_WINHTTP_INCORRECT_HANDLE_TYPE, while 9999 is unknown on either kind and gives
    // ERROR_WINHTTP_INVALID_OPTION. The protocol values are bit masks: 0xA80 is 0x80 + 0x200 +
    // 0x800 for TLS 1.0, 1.1 and 1.2, and 0x2800 is 0x800 + 0x2000 for TLS 1.2 and 1.3. In 0x801
    // the valid TLS 1.2 bit does not excuse the unknown bit 1, and a mask of 0 would leave no
    // protocol to use.
    const OptionCase cases[] = {
        {"redirect policy never", request(), WINHTTP_OPTION_REDIRECT_POLICY, 0, 0},
        {"redirect policy always", request(), WINHTTP_OPTION_REDIRECT_POLICY, 2,
         ERROR_INVALID_PARAMETER},
        {"connect timeout", request(), WINHTTP_OPTION_CONNECT_TIMEOUT, 1500, 0},
        {"send timeout", request(), WINHTTP_OPTION_SEND_TIMEOUT, 0, 0},
        {"receive timeout", request(), WINHTTP_OPTION_RECEIVE_TIMEOUT, 0xFFFFFFFF, 0},
        {"receive-response timeout", request(), WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, 500, 0},
        {"receive-response timeout on a session", session_.get(),
         WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, 500, ERROR_WINHTTP_INCORRECT_HANDLE_TYPE},
        {"decompression", request(), WINHTTP_OPTION_DECOMPRESSION, 3, 0},
        {"decompression, unknown bit", request(), WINHTTP_OPTION_DECOMPRESSION, 4,
         ERROR_INVALID_PARAMETER},
        {"cookies off", request(), WINHTTP_OPTION_DISABLE_FEATURE, WINHTTP_DISABLE_COOKIES, 0},
        {"keep-alive off", request(), WINHTTP_OPTION_DISABLE_FEATURE, 8, ERROR_INVALID_PARAMETER},
        {"unknown option", request(), 9999, 1, ERROR_WINHTTP_INVALID_OPTION},
        {"unknown option on a session", session_.get(), 9999, 1, ERROR_WINHTTP_INVALID_OPTION},
        {"secure protocols on a request", request(), WINHTTP_OPTION_SECURE_PROTOCOLS, 0x800,
         ERROR_WINHTTP_INCORRECT_HANDLE_TYPE},
        {"timeout on a session", session_.get(), WINHTTP_OPTION_RECEIVE_TIMEOUT, 1,
         ERROR_WINHTTP_INCORRECT_HANDLE_TYPE},
        {"timeout on a connection", exchange_.connect.get(), WINHTTP_OPTION_RECEIVE_TIMEOUT, 1,
         ERROR_WINHTTP_INCORRECT_HANDLE_TYPE},
        {"TLS 1.0 to 1.2", session_.get(), WINHTTP_OPTION_SECURE_PROTOCOLS, 0xA80, 0},
        {"TLS 1.2 and 1.3", session_.get(), WINHTTP_OPTION_SECURE_PROTOCOLS, 0x2800, 0},
        {"no protocol", session_.get(), WINHTTP_OPTION_SECURE_PROTOCOLS, 0,
         ERROR_INVALID_PARAMETER},
        {"unknown protocol bit", session_.get(), WINHTTP_OPTION_SECURE_PROTOCOLS, 0x801,
         ERROR_INVALID_PARAMETER},
        {"no handle", nullptr, WINHTTP_OPTION_RECEIVE_TIMEOUT, 1, ERROR_INVALID_HANDLE},
    };
    for (const OptionCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(SetOption(c.handle, c.option, c.value), c.error);
    }
    DWORD value = 1;
    // The option is a DWORD, so 2 bytes are too few. The null pointer below comes with the right
    // length of 4, which leaves the pointer as the only thing to refuse.
    EXPECT_FALSE(WinHttpSetOption(request(), WINHTTP_OPTION_RECEIVE_TIMEOUT, &value, 2));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_FALSE(WinHttpSetOption(request(), WINHTTP_OPTION_RECEIVE_TIMEOUT, nullptr, 4));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

// Null is no handle at all and gives ERROR_INVALID_HANDLE. The other calls get a live handle from
// the wrong level: WinHttpConnect needs a session, WinHttpOpenRequest a connection, and sending
// needs a request.
TEST_F(RequestSetup, HandlesOfTheWrongKindAreRefused) {
    EXPECT_FALSE(WinHttpCloseHandle(nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_EQ(WinHttpConnect(request(), L"localhost", 80, 0), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_WINHTTP_INCORRECT_HANDLE_TYPE);
    EXPECT_EQ(WinHttpOpenRequest(session_.get(), L"GET", L"/", nullptr, WINHTTP_NO_REFERER,
                                 WINHTTP_DEFAULT_ACCEPT_TYPES, 0),
              nullptr);
    EXPECT_EQ(GetLastError(), ERROR_WINHTTP_INCORRECT_HANDLE_TYPE);
    EXPECT_EQ(Send(exchange_.connect.get()), ERROR_WINHTTP_INCORRECT_HANDLE_TYPE);
}

TEST_F(RequestSetup, AVerbThatIsNoTokenIsRefused) {
    // The verb starts the request line, so a space or line break in it would end it early and let
    // the rest be read as target or headers. The third verb has neither, but U+00C9 is not an
    // ASCII token character. All are refused when the request is opened, before anything can be
    // sent.
    for (const wchar_t* verb :
         {L"GET / HTTP/1.1\r\nX-Injected: 1\r\n\r\nGET", L"GE T", L"G\x00C9T"}) {
        SCOPED_TRACE(Narrow(verb));
        EXPECT_EQ(WinHttpOpenRequest(exchange_.connect.get(), verb, L"/", nullptr,
                                     WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES, 0),
                  nullptr);
        EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    }
}

// The request is open but was never sent, so there is no response to query, read or receive, and
// each call must report the state of the handle.
TEST_F(RequestSetup, StepsComeInOrder) {
    DWORD status = 0;
    DWORD length = sizeof(status);
    EXPECT_FALSE(WinHttpQueryHeaders(request(),
                                     WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                                     WINHTTP_HEADER_NAME_BY_INDEX, &status, &length, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_WINHTTP_INCORRECT_HANDLE_STATE);
    char byte;
    DWORD read = 0;
    EXPECT_FALSE(WinHttpReadData(request(), &byte, 1, &read));
    EXPECT_EQ(GetLastError(), ERROR_WINHTTP_INCORRECT_HANDLE_STATE);
    EXPECT_EQ(Receive(request()), ERROR_WINHTTP_INCORRECT_HANDLE_STATE);
}

TEST_F(RequestSetup, BodyLengthsMustAgree) {
    char body[4] = {'a', 'b', 'c', 'd'};
    // The total of 8 announces four bytes more than the 4 handed over, and the call is refused
    // instead of leaving the rest to be written later.
    EXPECT_FALSE(WinHttpSendRequest(request(), nullptr, 0, body, 4, 8, 0));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_FALSE(WinHttpSendRequest(request(), nullptr, 0, nullptr, 4, 4, 0));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST(RequestHostNames, ANameThatCannotBeAHostIsNotResolved) {
    UniqueHandle session = OpenSession();
    // Pasted into a URL, these names would shift its parts: "user@h" would make h the host, "h:1"
    // would set a port and "h#x" would start a fragment. The failure shows at Send, with the error
    // of a name that does not resolve.
    for (const wchar_t* host : {L"a b", L"evil.example/x", L"h#x", L"user@h", L"h:1", L"[::1"}) {
        SCOPED_TRACE(Narrow(host));
        Exchange exchange = OpenExchange(session.get(), Server{false, 9}, L"/", L"GET", host);
        EXPECT_EQ(Send(exchange.get()), ERROR_WINHTTP_NAME_NOT_RESOLVED);
        // A failed send still uses the request up: a second try is refused for the handle's state.
        EXPECT_EQ(Send(exchange.get()), ERROR_WINHTTP_INCORRECT_HANDLE_STATE);
    }
}

}  // namespace
