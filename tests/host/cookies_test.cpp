// The session's cookie list as a host sees it: merged from responses, sent back in one Cookie
// line, updated by name regardless of letter case, capped at 32 values a response, cleared.
#include <cstring>

#include <gtest/gtest.h>

#include "host_support.h"

namespace {

TEST(Cookies, MergedFromRedirectAndSentBack) {
    Session s;
    const Response r = Get(s, HttpUrl("/setcookie?v=sid%3Dabc123%3B%20Path%3D%2F%3B%20HttpOnly"
                                      "&v=theme%3D%22dark%22&code=302&location=%2Fhome%3Fa%3D1"));
    EXPECT_EQ(r.status, 302);
    EXPECT_EQ(Location(s), "/home?a=1");
    // Attributes are dropped, a quoted value loses its quotes.
    EXPECT_EQ(Cookies(s), "sid=abc123; theme=dark");

    const EchoedRequest echoed = EchoGet(s);
    EXPECT_EQ(echoed.Only("Cookie"), "sid=abc123; theme=dark");
}

TEST(Cookies, SetCookiesGoOutAndUpdateIgnoresLetterCase) {
    Session s;
    Vh().SetCookies(s, L" SID = old ;other=1; junk ;");
    EXPECT_EQ(Cookies(s), "SID=old; other=1");
    EXPECT_EQ(EchoGet(s).Only("Cookie"), "SID=old; other=1");

    // sid updates SID in place (the stored name keeps its letters); NEW is appended.
    EXPECT_EQ(Get(s, HttpUrl("/setcookie?v=sid%3Dnew&v=NEW%3D2")).status, 200);
    EXPECT_EQ(Cookies(s), "SID=new; other=1; NEW=2");
    EXPECT_EQ(EchoGet(s).Only("Cookie"), "SID=new; other=1; NEW=2");
}

TEST(Cookies, OnlyFirst32SetCookieValuesAreMerged) {
    Session s;
    EXPECT_EQ(Get(s, HttpUrl("/cookies?n=40")).status, 200);
    std::string expected;
    for (int i = 0; i < 32; ++i) {
        if (i > 0) expected += "; ";
        expected += 'c';
        expected += std::to_string(i);
        expected += "=v";
        expected += std::to_string(i);
    }
    EXPECT_EQ(Cookies(s), expected);
    EXPECT_EQ(EchoGet(s).Only("Cookie"), expected);
}

TEST(Cookies, MergedFromErrorStatusesToo) {
    Session s;
    EXPECT_EQ(Get(s, HttpUrl("/status?code=404&cookie=a%3D1")).status, 404);
    EXPECT_EQ(Get(s, HttpUrl("/status?code=500&cookie=b%3D2")).status, 500);
    EXPECT_EQ(Cookies(s), "a=1; b=2");
}

TEST(Cookies, ClearStopsCookiesGoingOut) {
    Session s;
    EXPECT_EQ(Get(s, HttpUrl("/setcookie?v=fromserver%3D1%3B%20Path%3D%2F")).status, 200);
    Vh().SetCookies(s, L"fromhost=2");
    Vh().ClearCookies(s);
    EXPECT_EQ(Cookies(s), "");
    // Neither the host's cookie nor the server's comes back: the list is the only store.
    EXPECT_TRUE(EchoGet(s).All("Cookie").empty());
    EXPECT_TRUE(EchoGet(s).All("Cookie").empty());
}

TEST(Cookies, SessionsDoNotShareCookies) {
    Session a;
    Session b;
    EXPECT_EQ(Get(a, HttpUrl("/setcookie?v=owner%3Da")).status, 200);
    EXPECT_EQ(Cookies(b), "");
    EXPECT_TRUE(EchoGet(b).All("Cookie").empty());
    EXPECT_EQ(EchoGet(a).Only("Cookie"), "owner=a");
}

TEST(Cookies, NonAsciiValueComesOutAsUtf8) {
    Session s;
    Vh().SetCookies(s, L"name=caf\u00e9");
    EXPECT_EQ(Cookies(s), "name=caf\xc3\xa9");
    // Cut inside the two bytes of U+00E9: capacity 10 keeps 9 bytes and the zero byte.
    char buffer[16];
    std::memset(buffer, 'x', sizeof buffer);
    int length = 10;
    Vh().GetCookies(s, buffer, &length);
    EXPECT_EQ(length, 10);
    EXPECT_EQ(std::string(buffer, 10), std::string("name=caf\xc3", 9) + '\0');
}

}  // namespace
