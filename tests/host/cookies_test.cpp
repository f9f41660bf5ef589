// The session's cookie list as a host sees it: merged from responses, sent back in one Cookie
// line, updated by name regardless of letter case, capped at 32 values a response, cleared.
#include <cstring>

#include <gtest/gtest.h>

#include "host_support.h"

namespace {

constexpr const char* WINE_ANSI_HEADERS =
    "Wine's WinHTTP widens response header bytes by the ANSI code page (1252) and sends request "
    "headers as UTF-8";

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

// Set-Cookie bytes that are no UTF-8 (a legacy server's Latin-1) go back in the Cookie line
// byte for byte (Linux). The copy-out shows what each build made of them: Linux each such byte
// as U+FFFD; WinHTTP widens header bytes by the ANSI code page, so the DLL shows that code
// page's letters, and under Wine sends them back as UTF-8, not as they came.
TEST(Cookies, BytesThatAreNoUtf8GoBackAsTheyCame) {
    struct Row {
        const char* query;  // the Set-Cookie value, %-escaped
        std::string sent;   // the bytes of the Cookie line's value
        std::string shown;  // HttpGetCookies
        std::string sentOnWine;
        std::string shownOnWine;
    };
    const Row rows[] = {
        {"l1%3Dcaf%E9", "l1=caf\xE9", "l1=caf\xEF\xBF\xBD", "l1=caf\xC3\xA9", "l1=caf\xC3\xA9"},
        // Well-formed UTF-8 stays a character; a cut sequence and a stray byte are held.
        {"m%3D%C3%A9%E2%82x%FF%3B%20Path%3D%2F", "m=\xC3\xA9\xE2\x82x\xFF",
         "m=\xC3\xA9\xEF\xBF\xBD\xEF\xBF\xBDx\xEF\xBF\xBD",
         "m=\xC3\x83\xC2\xA9\xC3\xA2\xE2\x80\x9Ax\xC3\xBF",
         "m=\xC3\x83\xC2\xA9\xC3\xA2\xE2\x80\x9Ax\xC3\xBF"},
        // The UTF-8 form of a surrogate is no UTF-8 either: each byte is held, in a name too.
        {"k%ED%B2%80%3Dv", "k\xED\xB2\x80=v", "k\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD=v",
         "k\xC3\xAD\xC2\xB2\xE2\x82\xAC=v", "k\xC3\xAD\xC2\xB2\xE2\x82\xAC=v"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.query);
        Session s;
        ASSERT_EQ(Get(s, HttpUrl(std::string("/setcookie?v=") + row.query)).status, 200);
        EXPECT_EQ(vhtest::Printable(Cookies(s)),
                  vhtest::Printable(TextHere("cookie bytes that are no UTF-8, as shown", row.shown,
                                             row.shownOnWine, WINE_ANSI_HEADERS)));
        EXPECT_EQ(vhtest::Printable(EchoGet(s).Only("Cookie").value_or("(none)")),
                  vhtest::Printable(TextHere("cookie bytes that are no UTF-8, as sent back",
                                             row.sent, row.sentOnWine, WINE_ANSI_HEADERS)));
    }
}

// What the host reads back is text: a byte shown as U+FFFD goes out as U+FFFD once the host
// sets the cookies again (the byte is lost). An ill-formed unit of the host's own in U+DC80 to
// U+DCFF goes out on Linux as the byte it holds (the DLL under Wine: as U+FFFD); well-formed
// text goes out as UTF-8.
TEST(Cookies, WhatTheHostSetsGoesOutAsItsText) {
    Session s;
    Vh().SetCookies(s, L"l1=caf\uFFFD; h=\xDCE9; w=caf\u00E9");
    EXPECT_EQ(vhtest::Printable(EchoGet(s).Only("Cookie").value_or("(none)")),
              vhtest::Printable(TextHere(
                  "cookies the host set, as sent", "l1=caf\xEF\xBF\xBD; h=\xE9; w=caf\xC3\xA9",
                  "l1=caf\xEF\xBF\xBD; h=\xEF\xBF\xBD; w=caf\xC3\xA9", WINE_ANSI_HEADERS)));
}

}  // namespace
