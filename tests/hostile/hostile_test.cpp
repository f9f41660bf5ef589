// The library against misbehaving servers (tests/server/hostile_server.py): for each fault,
// the result the host gets, the bytes it finds in its buffer, and what the session holds
// afterwards. Leaks are the sanitizer and valgrind runs' to find; hangs the test timeout's.
//
// The same source tests the Windows DLL under Wine. Where Wine's WinHTTP differs from Windows',
// a row says so (OnWine): it either checks Wine's own outcome or leaves its checks out, and
// both print a line that names the gap ("[ WINE VALUE ]" or "[ WINE SKIP ]").
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "hostile_support.h"

namespace {

using namespace hostile;

// The header line length (name, ": " and value) after which Wine's WinHTTP cuts the rest.
constexpr std::size_t WINE_LINE_LIMIT = 1459;

// Under Wine: prints the check left out and the gap that stops it, and ends the test as
// skipped. Elsewhere nothing.
#define WINE_SKIP(check, gap)                            \
    do {                                                 \
        if (SkipOnWine(check, gap)) GTEST_SKIP() << gap; \
    } while (false)

// One row of tests/server/hostile_rows.tsv: a route, the capacity the host offers, and what it
// must get back.
struct Row {
    const char* path;
    int capacity;
    int result;
    std::string body;         // the bytes stored
    unsigned long lastError;  // the session's last error afterwards (0: none)
    OnWine wine = {};
    // Rows on a kept connection, plain or over TLS, each on a listener of its own. settleMs:
    // how long the server takes to say what it says after its answer, which the next request
    // waits out. wineNextGap: why, under Wine, the next request cannot be kept from taking it.
    bool secure = false;
    int settleMs = 0;
    const char* wineNextGap = nullptr;
    int listener = -1;  // which of the kept listeners, plain or TLS; -1: VH_HOSTILE_PORT
};

void PrintTo(const Row& row, std::ostream* os) {
    *os << (row.secure ? "https " : "") << row.path;
}

class HostileResponses : public testing::TestWithParam<Row> {};

TEST_P(HostileResponses, HostGetsItsDocumentedResult) {
    const Row& row = GetParam();
    const std::optional<Want> want =
        WantHere(row.path, Want{row.result, row.body, row.lastError}, row.wine);
    Session session;
    const Outcome got = Get(session, SameServer(row.secure, row.listener, row.path), row.capacity);
    if (want) {
        EXPECT_EQ(got.result, want->result);
        EXPECT_EQ(got.body, want->body);
        EXPECT_EQ(LastError(session), want->lastError);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(row.settleMs));
    if (row.wineNextGap != nullptr &&
        SkipOnWine(std::string(row.path) + ": the next request gets its own answer",
                   row.wineNextGap)) {
        GTEST_SKIP() << row.wineNextGap;
    }
    ExpectNextRequestServed(session, row.secure, row.listener);
    EXPECT_EQ(Cookies(session), "");  // no row sets a cookie
    if (!want) GTEST_SKIP() << row.wine.gap;
}

// The rows of tests/server/hostile_rows.tsv that go through the exports (what the server sends,
// and why it matters, is written there).
const Row ROWS[] = {
#include "exports_rows.inc"
};

INSTANTIATE_TEST_SUITE_P(Rows, HostileResponses, testing::ValuesIn(ROWS));

TEST(HostileCookies, ThousandSetCookieHeadersKeepTheFirst32) {
    Session session;
    EXPECT_EQ(Get(session, Plain("/set-cookies?n=1000"), 64).result, 200);
    std::string expected;
    for (int i = 0; i < 32; ++i) {
        expected += (i ? "; c" : "c") + std::to_string(i) + "=v" + std::to_string(i);
    }
    EXPECT_EQ(Cookies(session), expected);
}

TEST(HostileCookies, SetCookieOf100KiB) {
    WINE_SKIP("a Set-Cookie of 100 KiB refused with 12183", WINE_CUTS_LONG_LINES);
    Session session;
    Vh().SetCookies(session, L"keep=1");
    const Outcome got = Get(session, Plain("/set-cookie-long"), 64);
    EXPECT_EQ(got.result, ERR_RECEIVE);
    EXPECT_EQ(LastError(session), HEADER_SIZE_OVERFLOW);
    EXPECT_EQ(Cookies(session), "keep=1");
}

// A value too long for the library's first buffer, among short ones: every value is kept
// whole, up to the transport's bound on the whole head.
TEST(HostileCookies, LongValuesAmongShortOnesAreReadWhole) {
    const std::string attributes =
        "; Path=/; Expires=Wed, 21 Oct 2037 07:28:00 GMT; Secure; HttpOnly; SameSite=Lax";
    const struct {
        const char* path;
        std::size_t bytes;
        int at;
    } rows[] = {
        {"/set-cookie-among?at=0", 5000, 0},
        {"/set-cookie-among?at=1", 5000, 1},
        {"/set-cookie-among?at=2", 5000, 2},
        // A 4 KB token with the attributes real sites give it: past 4096 characters.
        {"/set-cookie-among?at=1&bytes=4096&attrs=1", 4096, 1},
        {"/set-cookie-among?at=1&bytes=60000", 60000, 1},
    };
    // Under Wine the long value arrives cut, without its attributes, and is kept so.
    const std::string cutByWine =
        std::string("big=").append(WINE_LINE_LIMIT - std::strlen("Set-Cookie: big="), 'c');
    for (const auto& row : rows) {
        SCOPED_TRACE(row.path);
        const auto cookieText = [&](const std::string& big) {
            std::vector<std::string> pairs = {"a=1", "c=3"};
            pairs.insert(pairs.begin() + row.at, big);
            return pairs[0] + "; " + pairs[1] + "; " + pairs[2];
        };
        const std::string expected =
            TextHere(std::string("Set-Cookie values read whole, ") + row.path,
                     cookieText("big=" + std::string(row.bytes, 'c')), cookieText(cutByWine),
                     WINE_CUTS_LONG_LINES);
        Session session;
        const Outcome got = Get(session, Plain(row.path), 64);
        EXPECT_EQ(got.result, 200);
        EXPECT_EQ(got.body, "ok");
        const std::string cookies = Cookies(session);
        EXPECT_TRUE(cookies == expected)
            << "got " << cookies.size() << " bytes: " << cookies.substr(0, 60) << "...";
        ExpectNextRequestServed(session);
    }
}

TEST(HostileCookies, NulByteInAHeaderValueRefusesTheResponse) {
    WINE_SKIP("a NUL byte in a header value refuses the response", WINE_CUTS_AT_NUL);
    Session session;
    Vh().SetCookies(session, L"keep=1");
    EXPECT_EQ(Get(session, Plain("/control-bytes?nul=1"), 64).result, ERR_RECEIVE);
    EXPECT_EQ(LastError(session), INVALID_SERVER_RESPONSE);
    EXPECT_EQ(Cookies(session), "keep=1");
    EXPECT_EQ(Location(session), "");
}

// Control bytes other than NUL are kept as received. A cookie holding one cannot stand in a
// request header line: it is left out of the Cookie header, and the other cookies still go.
TEST(HostileCookies, ControlBytesInHeaderValuesAreKeptAsReceived) {
    Session session;
    Vh().SetCookies(session, L"keep=1");
    const Outcome got = Get(session, Plain("/control-bytes"), 64);
    EXPECT_EQ(got.result, 302);
    EXPECT_EQ(got.body, "ok");
    EXPECT_EQ(Cookies(session), "keep=1; ctl=\x01\x1b\x7f; plain=1");
    EXPECT_EQ(Location(session), "/next\x01hidden");
    EXPECT_EQ(Get(session, Plain("/echo-cookie"), 64).body, "keep=1; plain=1");
    EXPECT_EQ(Cookies(session), "keep=1; ctl=\x01\x1b\x7f; plain=1");
}

TEST(HostileRedirects, LocationOf10000CharactersIsStoredWhole) {
    Session session;
    const Outcome got = Get(session, Plain("/location-long"), 64);
    EXPECT_EQ(got.result, 302);
    EXPECT_EQ(got.body, "moved");
    const std::string prefix = "http://127.0.0.1/";
    const std::string expected = TextHere(
        "a Location of 10 000 characters stored whole",
        prefix + std::string(10000 - prefix.size(), 'a'),
        prefix + std::string(WINE_LINE_LIMIT - std::strlen("Location: ") - prefix.size(), 'a'),
        WINE_CUTS_LONG_LINES);
    const std::string location = Location(session);
    EXPECT_TRUE(location == expected) << "got " << location.size() << " characters";
    ExpectNextRequestServed(session);
}

struct TlsRow {
    const char* portVariable;
    int result;
    std::string body;
    unsigned long lastError;
    OnWine wine = {};
};

void PrintTo(const TlsRow& row, std::ostream* os) {
    *os << row.portVariable;
}

class HostileTls : public testing::TestWithParam<TlsRow> {};

TEST_P(HostileTls, HandshakeOutcome) {
    const TlsRow& row = GetParam();
    const std::optional<Want> want =
        WantHere(row.portVariable, Want{row.result, row.body, row.lastError}, row.wine);
    Session session;
    const Outcome got = Get(session, Url("https", row.portVariable, "/"), 64);
    if (!want) GTEST_SKIP() << row.wine.gap;
    EXPECT_EQ(got.result, want->result);
    EXPECT_EQ(got.body, want->body);
    EXPECT_EQ(LastError(session), want->lastError);
}

const TlsRow TLS_ROWS[] = {
#include "exports_tls_rows.inc"
};

INSTANTIATE_TEST_SUITE_P(Rows, HostileTls, testing::ValuesIn(TLS_ROWS));

}  // namespace
