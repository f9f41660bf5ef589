// Requests that fail, and what they leave: bad URLs, a refused port and its error text,
// responses that are no HTTP, certificates that must be refused, and bad handles.
#include <cstring>
#include <cwchar>

#include <gtest/gtest.h>

#include "host_support.h"
#include "platform/linux/error_numbers.h"

namespace {

// Accepted in place of 12175 by the two tests that refuse certificates.
constexpr unsigned long WINE_SECURE_CHANNEL_ERROR = 12157;

// Puts a known location, cookie and last error into the session, so that a failed request
// can be seen to leave them alone.
void GiveSessionState(int s) {
    // The order matters. The refused request in the middle sets the last error to 12029, which a
    // later success leaves in place. The final 301 then sets location and cookie again, so the
    // starting state does not depend on what the failure did to them. The cookie is sent twice
    // under one name and still counts as a single keep=1.
    ASSERT_EQ(Get(s, HttpUrl("/setcookie?v=keep%3D1&code=301&location=%2Fkept")).status, 301);
    ASSERT_EQ(Get(s, UrlOnPort("http", Server().refused, "/")).status, ERR_SEND);
    ASSERT_EQ(Get(s, HttpUrl("/setcookie?v=keep%3D1&code=301&location=%2Fkept")).status, 301);
}

void ExpectStateKept(int s, const std::string& what) {
    EXPECT_EQ(Location(s), "/kept") << what;
    EXPECT_EQ(Cookies(s), "keep=1") << what;
    EXPECT_EQ(LastErrorText(s), ErrorText(NUMBER_CANNOT_CONNECT)) << what;
}

TEST(Failures, BadUrlsAreRefusedAndChangeNothing) {
    // The overlong path is aimed at the running test server, so that its length is the only reason
    // left to refuse it.
    const std::wstring port = std::to_wstring(Server().http);
    const std::wstring longHost = L"http://" + std::wstring(300, L'h') + L"/";
    const std::wstring longPath = L"http://localhost:" + port + L"/" + std::wstring(3000, L'p');
    const wchar_t* const urls[] = {
        L"",
        L"localhost/echo",
        L"/echo",
        L"ftp://localhost/",
        L"mailto:someone@localhost",
        L"http:/localhost/",
        L"http://",
        longHost.c_str(),
        longPath.c_str(),
        nullptr,
    };
    Session s;
    GiveSessionState(s);
    for (const wchar_t* url : urls) {
        // The null entry is handled first because wcslen must not get a null pointer. Narrowing
        // unit by unit keeps the text intact because these URLs are plain ASCII, and 40 characters
        // keep the label of the long ones readable.
        const std::string what =
            url == nullptr ? "null url" : std::string(url, url + wcslen(url)).substr(0, 40);
        char buffer[32] = "untouched";
        int length = sizeof buffer;
        EXPECT_EQ(Vh().Get(s, url, buffer, &length), ERR_BAD_URL) << what;
        EXPECT_EQ(length, 0) << what;
        EXPECT_STREQ(buffer, "untouched") << what;
        // The refused Get left 0 here. Without the reset, Post would start with a capacity of 0
        // and the check for 0 after it would prove nothing.
        length = sizeof buffer;
        EXPECT_EQ(Vh().Post(s, url, "a=1", 3, buffer, &length), ERR_BAD_URL) << what;
        EXPECT_EQ(length, 0) << what;
        ExpectStateKept(s, what);
    }
}

TEST(Failures, RefusedPortGivesSendErrorAndItsText) {
    Session s;
    EXPECT_EQ(LastErrorText(s), "WinHTTP error: 0 (0x00000000)");
    char buffer[32] = "untouched";
    int length = sizeof buffer;
    const std::wstring url = UrlOnPort("http", Server().refused, "/echo");
    EXPECT_EQ(Vh().Get(s, url.c_str(), buffer, &length), ERR_SEND);
    EXPECT_EQ(length, 0);
    EXPECT_STREQ(buffer, "untouched");
    EXPECT_EQ(LastErrorText(s), "WinHTTP error: 12029 (0x00002EFD)");
    EXPECT_EQ(Vh().GetLastError(s, nullptr, nullptr), 34) << "size with the zero byte";

    // A later success leaves the code of the last failure in place.
    EXPECT_EQ(Get(s, HttpUrl("/bytes?size=1")).status, 200);
    EXPECT_EQ(LastErrorText(s), ErrorText(NUMBER_CANNOT_CONNECT));
}

TEST(Failures, NoHttpResponseGivesReceiveError) {
    const char* const paths[] = {"/empty", "/garbage"};
    for (const char* path : paths) {
        Session s;
        GiveSessionState(s);
        int length = 100;
        char buffer[100] = "untouched";
        EXPECT_EQ(Vh().Get(s, HttpUrl(path).c_str(), buffer, &length), ERR_RECEIVE) << path;
        EXPECT_EQ(length, 0) << path;
        EXPECT_STREQ(buffer, "untouched") << path;
        EXPECT_EQ(LastErrorText(s), ErrorText(NUMBER_INVALID_SERVER_RESPONSE)) << path;
        EXPECT_EQ(Location(s), "/kept") << path;
        EXPECT_EQ(Cookies(s), "keep=1") << path;
    }
}

TEST(Failures, TlsWithTrustedCertificateWorks) {
    if (Server().https == 0) GTEST_SKIP() << "the test server runs without TLS";
    Session s;
    const Response r = Get(s, HttpsUrl("/bytes?size=20000"));
    EXPECT_EQ(r.status, 200);
    // Compared inside EXPECT_TRUE so that a mismatch does not print two bodies of 20000 bytes.
    EXPECT_TRUE(r.body == Pattern(20000));
    // The certificate names 127.0.0.1 too.
    if (!SkipOnWine("https://127.0.0.1 with a certificate naming that address",
                    "Wine's certificate check matches host names only, never IP addresses")) {
        const std::wstring byAddress =
            L"https://127.0.0.1:" + std::to_wstring(Server().https) + L"/bytes?size=10";
        EXPECT_EQ(Get(s, byAddress).status, 200);
    }
}

TEST(Failures, TlsWithBadCertificateIsRefusedAtSend) {
    if (Server().https == 0) GTEST_SKIP() << "the test server runs without TLS";
    struct Row {
        const char* what;
        int port;
    };
    const Row rows[] = {
        {"certificate for another host", Server().httpsWrongHost},
        {"certificate from no trusted CA", Server().httpsUntrusted},
    };
    for (const Row& row : rows) {
        Session s;
        char buffer[32] = "untouched";
        int length = sizeof buffer;
        const std::wstring url = UrlOnPort("https", row.port, "/echo");
        EXPECT_EQ(Vh().Get(s, url.c_str(), buffer, &length), ERR_SEND) << row.what;
        EXPECT_EQ(length, 0) << row.what;
        EXPECT_STREQ(buffer, "untouched") << row.what;
        const std::string text = LastErrorText(s);
        if (SkipOnWine(std::string("error 12175 for a ") + row.what,
                       "Wine reports every TLS failure as 12157; either number is taken")) {
            EXPECT_TRUE(text == ErrorText(NUMBER_SECURE_FAILURE) ||
                        text == ErrorText(WINE_SECURE_CHANNEL_ERROR))
                << row.what << ": " << text;
        } else {
            EXPECT_EQ(text, ErrorText(NUMBER_SECURE_FAILURE)) << row.what;
        }
    }
}

// Whatever the process keeps from earlier sessions (their TLS sessions, the trust it read), a
// new session's first request to a server it must not trust is refused as the first was.
TEST(Failures, ALaterSessionsFirstTlsRequestIsRefusedAlike) {
    if (Server().https == 0) GTEST_SKIP() << "the test server runs without TLS";
    const int ports[] = {Server().httpsWrongHost, Server().httpsUntrusted};
    for (const int port : ports) {
        std::string firstText;
        for (int round = 0; round < 3; ++round) {
            Session s;
            if (round == 0) {
                ASSERT_EQ(Get(s, HttpsUrl("/echo")).status, 200);
            }
            char buffer[32] = "untouched";
            int length = sizeof buffer;
            const std::wstring url = UrlOnPort("https", port, "/echo");
            EXPECT_EQ(Vh().Get(s, url.c_str(), buffer, &length), ERR_SEND) << port << " " << round;
            EXPECT_EQ(length, 0) << port << " " << round;
            const std::string text = LastErrorText(s);
            if (round == 0) {
                firstText = text;
                EXPECT_TRUE(text == ErrorText(NUMBER_SECURE_FAILURE) ||
                            text == ErrorText(WINE_SECURE_CHANNEL_ERROR))
                    << text;
            } else {
                EXPECT_EQ(text, firstText) << port << " " << round;
            }
        }
    }
}

TEST(Failures, BadHandlesAreRefusedAlike) {
    // The inner scope ends the session and leaves a number that used to be valid. No other session
    // is opened before the loop, so that number cannot have come back into use.
    int closed = 0;
    {
        Session s;
        closed = s;
    }
    const int handles[] = {0, -1, 33, 1000, closed};
    for (int handle : handles) {
        char buffer[16] = "untouched";
        int length = sizeof buffer;
        EXPECT_EQ(Vh().Get(handle, HttpUrl("/echo").c_str(), buffer, &length), ERR_BAD_HANDLE);
        EXPECT_EQ(length, 0);
        length = sizeof buffer;
        EXPECT_EQ(Vh().Post(handle, HttpUrl("/echo").c_str(), "a", 1, buffer, &length),
                  ERR_BAD_HANDLE);
        EXPECT_EQ(length, 0);
        // The bad handle must be reported even when there is no length to set to 0.
        EXPECT_EQ(Vh().Get(handle, HttpUrl("/echo").c_str(), buffer, nullptr), ERR_BAD_HANDLE);
        // These three calls return nothing to check, so the test only shows that they come back.
        // The getters below must then report 0 and leave the buffer alone.
        Vh().SetCookies(handle, L"a=1");
        Vh().ClearCookies(handle);
        Vh().SetUserAgent(handle, L"x");
        length = sizeof buffer;
        Vh().GetCookies(handle, buffer, &length);
        EXPECT_EQ(length, 0);
        length = sizeof buffer;
        Vh().GetLocation(handle, buffer, &length);
        EXPECT_EQ(length, 0);
        EXPECT_STREQ(buffer, "untouched") << "handle " << handle;
        // Closing a bad handle must do no harm either; for the last entry this is a second close.
        Vh().Close(handle);
    }
}

}  // namespace
