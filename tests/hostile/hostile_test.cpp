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

// Gaps of Wine's WinHTTP that the rows below run into.
constexpr const char* WINE_NO_DECODING =
    "Wine's WinHTTP has no decompression option: coded bodies arrive as sent";
constexpr const char* WINE_NO_HEAD_BOUND =
    "Wine's WinHTTP sets no bound on the response head (Windows: 12183)";
constexpr const char* WINE_CUTS_LONG_LINES =
    "Wine's WinHTTP cuts a header line after 1459 bytes and sets no bound on the head";
constexpr const char* WINE_ENDS_BAD_CHUNKS =
    "Wine's WinHTTP ends a chunked body at a chunk size it cannot read, as if it were whole";

// The header line length (name, ": " and value) after which Wine's WinHTTP cuts the rest.
constexpr std::size_t WINE_LINE_LIMIT = 1459;
constexpr const char* WINE_READS_STRAY_BYTES =
    "Wine's WinHTTP takes what arrived on an idle kept connection as the next response";
constexpr const char* WINE_KEEPS_TRANSFER_CODINGS =
    "Wine's WinHTTP undoes no transfer coding unless Transfer-Encoding is \"chunked\" alone: "
    "the body arrives as sent, chunk lines included, and runs to the close";
constexpr const char* WINE_KEEPS_SPOILT_LENGTH =
    "Wine's WinHTTP reuses the connection of a response whose Content-Length values differ";

// Under Wine: prints the check left out and the gap that stops it, and ends the test as
// skipped. Elsewhere nothing.
#define WINE_SKIP(check, gap)                            \
    do {                                                 \
        if (SkipOnWine(check, gap)) GTEST_SKIP() << gap; \
    } while (false)

// One row: a route, the capacity the host offers, and what it must get back.
struct Row {
    const char* path;
    int capacity;
    int result;
    std::string body;         // the bytes stored
    unsigned long lastError;  // the session's last error afterwards (0: none)
    OnWine wine = {};
    // Rows on a kept connection (see Kept).
    bool secure = false;
    int settleMs = 0;
    const char* wineNextGap = nullptr;
    int listener = -1;  // which of the kept listeners, plain or TLS; -1: VH_HOSTILE_PORT
};

// A row on a kept connection, plain or over TLS, read into 4 KiB, on a listener of its own.
// settleMs: how long the server takes to say what it says after its answer, which the next
// request waits out. wineNextGap: why, under Wine, the next request cannot be kept from
// taking it.
Row Kept(const char* path, bool secure, int result, std::string body, unsigned long lastError,
         int settleMs = 0, OnWine wine = {}, const char* wineNextGap = nullptr) {
    static int taken[2] = {0, 0};  // rows are made once, in table order
    Row row{path, 4096, result, std::move(body), lastError, std::move(wine)};
    row.listener = taken[secure ? 1 : 0]++;
    row.secure = secure;
    row.settleMs = settleMs;
    row.wineNextGap = wineNextGap;
    return row;
}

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

constexpr const char* WINE_DROPS_BAD_LENGTH =
    "Wine's WinHTTP drops a Content-Length it cannot read and takes the close for the body's end";
constexpr const char* WINE_READS_LEADING_NUMBER =
    "Wine's WinHTTP reads the number a Content-Length starts with and passes over the rest";

const std::string KIB4_OF_ZEROS(4095, '\0');
const std::string TRANSFER_CODED = "transfer coded body";

INSTANTIATE_TEST_SUITE_P(
    Rows, HostileResponses,
    testing::Values(
        Row{"/headers", 4096, ERR_RECEIVE, "", HEADER_SIZE_OVERFLOW,
            WineGives(200, "ok", 0, WINE_NO_HEAD_BOUND)},
        Row{"/header-line", 4096, ERR_RECEIVE, "", HEADER_SIZE_OVERFLOW,
            WineGives(200, "ok", 0, WINE_CUTS_LONG_LINES)},
        // A body that breaks off fails the request; what arrived of it is not handed over.
        Row{"/chunked-invalid", 4096, ERR_RECEIVE, "", CONNECTION_ERROR,
            WineGives(200, "", 0, WINE_ENDS_BAD_CHUNKS)},
        Row{"/chunk-huge", 4096, ERR_RECEIVE, "", CONNECTION_ERROR,
            WineGives(200, "", 0, WINE_ENDS_BAD_CHUNKS)},
        // Transfer-Encoding overrides a Content-Length beside it (RFC 9112 section 6.3): the
        // chunks say where the body ends, and the length is no measure of it.
        Row{"/chunked-with-length", 4096, 200, "hello world", 0},
        Row{"/http10", 4096, 200, "close-delimited body", 0},
        Row{"/interim", 4096, 200, "final", 0,
            WineGives(ERR_RECEIVE, "", INVALID_SERVER_RESPONSE,
                      "Wine's WinHTTP refuses 1xx interim responses before the final one")},
        // Found by fuzz_loopback: the head once never ended here, and the call waited 30 s.
        Row{"/cr-ends-head", 4096, 200, "hello", 0},
        // Found by fuzz_loopback: a status of four digits, "1000", whose first three read as
        // an interim "100". The body came while the head was taken as unfinished, and the
        // call waited out the 30 s receive bound; now it is refused at once.
        Row{"/status-digits", 4096, ERR_RECEIVE, "", INVALID_SERVER_RESPONSE},
        Row{"/status-digits?code=0200", 4096, ERR_RECEIVE, "", INVALID_SERVER_RESPONSE},
        Row{"/gzip-bomb", 4096, 200, KIB4_OF_ZEROS, 0, WineSkips(WINE_NO_DECODING)},
        Row{"/gzip-corrupt", 4096, ERR_RECEIVE, "", INVALID_SERVER_RESPONSE,
            WineSkips(WINE_NO_DECODING)},
        // Either the bytes as sent or a failure; never an empty body taken for the whole one.
        Row{"/unknown-coding", 4096, ERR_RECEIVE, "", INVALID_SERVER_RESPONSE,
            WineGives(200, "not really coded", 0, WINE_NO_DECODING)},
        Row{"/deflate", 4096, 200, "deflated body", 0, WineSkips(WINE_NO_DECODING)},
        Row{"/deflate?raw=1", 4096, 200, "deflated body", 0, WineSkips(WINE_NO_DECODING)},
        Row{"/stop-mid-body?seconds=2", 4096, ERR_RECEIVE, "", CONNECTION_ERROR},
        // One byte a second: the caller's capacity ends the read, not the inactivity bound.
        Row{"/trickle?bytes=20", 4, 200, "ttt", 0},
        Row{"/gzip-bomb?stacked=1", 4096, 200, KIB4_OF_ZEROS, 0, WineSkips(WINE_NO_DECODING)},
        // Every gzip member, as gzip -d reads them; after a whole member, padding is dropped
        // and the start of a broken member is a decoding failure.
        Row{"/gzip-members", 4096, 200, "first second", 0, WineSkips(WINE_NO_DECODING)},
        Row{"/gzip-members?tail=000000", 4096, 200, "first second", 0, WineSkips(WINE_NO_DECODING)},
        Row{"/gzip-members?tail=1f8b0800", 4096, ERR_RECEIVE, "", INVALID_SERVER_RESPONSE,
            WineSkips(WINE_NO_DECODING)},
        // A Content-Length that is no number the transport can hold leaves the body's end
        // unknown: refused at once, not read to the close as if it were absent.
        Row{"/length?value=18446744073709551621", 4096, ERR_RECEIVE, "", INVALID_SERVER_RESPONSE,
            WineGives(200, "hello", 0, WINE_DROPS_BAD_LENGTH)},
        Row{"/length?value=-5", 4096, ERR_RECEIVE, "", INVALID_SERVER_RESPONSE,
            WineGives(200, "hello", 0, WINE_DROPS_BAD_LENGTH)},
        Row{"/length?value=%2B5", 4096, ERR_RECEIVE, "", INVALID_SERVER_RESPONSE,
            WineGives(200, "hello", 0, WINE_READS_LEADING_NUMBER)},
        Row{"/length?value=5x", 4096, ERR_RECEIVE, "", INVALID_SERVER_RESPONSE,
            WineGives(200, "hello", 0, WINE_READS_LEADING_NUMBER)},
        Row{"/length?value=5,%205", 4096, 200, "hello", 0},
        // Transfer codings (RFC 9112 §6.1): each one before a last "chunked" is undone, in
        // reverse order of listing, through the same decoder as the content codings and
        // before them; without a last "chunked" the body runs to the close, whatever
        // Content-Length says. A coding that cannot be undone refuses the response: its body
        // is never handed over coded.
        Row{"/transfer-coded?te=gzip,chunked", 4096, 200, TRANSFER_CODED, 0,
            WineSkips(WINE_KEEPS_TRANSFER_CODINGS)},
        Row{"/transfer-coded?te=x-gzip,%20chunked", 4096, 200, TRANSFER_CODED, 0,
            WineSkips(WINE_KEEPS_TRANSFER_CODINGS)},
        Row{"/transfer-coded?te=deflate,chunked", 4096, 200, TRANSFER_CODED, 0,
            WineSkips(WINE_KEEPS_TRANSFER_CODINGS)},
        Row{"/transfer-coded?te=identity,gzip,chunked", 4096, 200, TRANSFER_CODED, 0,
            WineSkips(WINE_KEEPS_TRANSFER_CODINGS)},
        Row{"/transfer-coded?te=gzip,deflate,chunked", 4096, 200, TRANSFER_CODED, 0,
            WineSkips(WINE_KEEPS_TRANSFER_CODINGS)},
        Row{"/transfer-coded?te=gzip,chunked&lines=1", 4096, 200, TRANSFER_CODED, 0,
            WineSkips(WINE_KEEPS_TRANSFER_CODINGS)},
        Row{"/transfer-coded?te=gzip,chunked&ce=deflate,gzip", 4096, 200, TRANSFER_CODED, 0,
            WineSkips(WINE_KEEPS_TRANSFER_CODINGS)},
        Row{"/transfer-coded?te=gzip", 4096, 200, TRANSFER_CODED, 0,
            WineSkips(WINE_KEEPS_TRANSFER_CODINGS)},
        Row{"/transfer-coded?te=gzip&length=3", 4096, 200, TRANSFER_CODED, 0,
            WineSkips(WINE_KEEPS_TRANSFER_CODINGS)},
        Row{"/transfer-coded?te=gzip,chunked", 8, 200, TRANSFER_CODED.substr(0, 7), 0,
            WineSkips(WINE_KEEPS_TRANSFER_CODINGS)},
        Row{"/transfer-coded?te=gzip,chunked&ce=x-unknown", 4096, ERR_RECEIVE, "",
            INVALID_SERVER_RESPONSE, WineSkips(WINE_KEEPS_TRANSFER_CODINGS)},
        // Codings Wine's WinHTTP leaves on without compressing anything: what it hands over.
        Row{"/transfer-coded?te=x-unknown,chunked", 4096, ERR_RECEIVE, "", INVALID_SERVER_RESPONSE,
            WineGives(200, "9\r\ntransfer \r\na\r\ncoded body\r\n0\r\n\r\n", 0,
                      WINE_KEEPS_TRANSFER_CODINGS)},
        Row{"/transfer-coded?te=br", 4096, ERR_RECEIVE, "", INVALID_SERVER_RESPONSE,
            WineGives(200, TRANSFER_CODED, 0, WINE_KEEPS_TRANSFER_CODINGS)},
        Row{"/transfer-coded?te=chunked,chunked", 4096, ERR_RECEIVE, "", INVALID_SERVER_RESPONSE,
            WineGives(200,
                      "11\r\n9\r\ntransfer \r\na\r\n\r\n11\r\ncoded body\r\n0\r\n\r\n\r\n0\r\n\r\n",
                      0, WINE_KEEPS_TRANSFER_CODINGS)},
        Row{"/transfer-coded?te=chunked,gzip", 4096, ERR_RECEIVE, "", INVALID_SERVER_RESPONSE,
            WineSkips(WINE_KEEPS_TRANSFER_CODINGS)},
        Row{"/gzip-bomb?transfer=1", 4096, 200, KIB4_OF_ZEROS, 0,
            WineSkips(WINE_KEEPS_TRANSFER_CODINGS)},
        // Said on a kept connection after its response: a 408 before the close, an unasked
        // response with a cookie. Neither may become the next request's answer.
        Kept("/keep/stray-408", false, 200, "first", 0, 500, {}, WINE_READS_STRAY_BYTES),
        Kept("/keep/stray-408", true, 200, "first", 0, 500, {}, WINE_READS_STRAY_BYTES),
        Kept("/keep/stray-cookie", false, 200, "first", 0, 500, {}, WINE_READS_STRAY_BYTES),
        Kept("/keep/stray-cookie", true, 200, "first", 0, 500, {}, WINE_READS_STRAY_BYTES),
        // Content-Length told twice: the same number is fine (the connection stays in use),
        // differing ones leave the body's end unknown.
        Kept("/keep/content-length?lines=5,5", false, 200, "hello", 0),
        Kept("/keep/content-length?values=5,5", false, 200, "hello", 0),
        Kept("/keep/content-length?lines=7,5", false, ERR_RECEIVE, "", INVALID_SERVER_RESPONSE, 0,
             WineGives(ERR_RECEIVE, "", CONNECTION_ERROR,
                       "Wine's WinHTTP takes the first of differing Content-Length lines; the "
                       "body the close cuts short of it fails the length check")),
        Kept("/keep/content-length?values=5,7", false, ERR_RECEIVE, "", INVALID_SERVER_RESPONSE, 0,
             WineGives(200, "hello", 0,
                       "Wine's WinHTTP takes the first number of a Content-Length list"),
             WINE_KEEPS_SPOILT_LENGTH),
        Kept("/keep/content-length?values=5,7", true, ERR_RECEIVE, "", INVALID_SERVER_RESPONSE, 0,
             WineGives(200, "hello", 0,
                       "Wine's WinHTTP takes the first number of a Content-Length list"),
             WINE_KEEPS_SPOILT_LENGTH),
        // A body whose transfer codings were undone leaves no connection for the next request.
        Kept("/keep/transfer-coded?te=gzip,chunked", false, 200, TRANSFER_CODED, 0, 0,
             WineSkips(WINE_KEEPS_TRANSFER_CODINGS)),
        Kept("/keep/transfer-coded?te=gzip,chunked", true, 200, TRANSFER_CODED, 0, 0,
             WineSkips(WINE_KEEPS_TRANSFER_CODINGS)),
        // A switch to another protocol that was not asked for ends the response at its head.
        Kept("/keep/switching", false, 101, "", 0, 0, {},
             "Wine's WinHTTP keeps the connection of an unasked 101 for the next request"),
        Kept("/keep/switching", true, 101, "", 0, 0, {},
             "Wine's WinHTTP keeps the connection of an unasked 101 for the next request")));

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
    WINE_SKIP("a NUL byte in a header value refuses the response",
              "Wine's WinHTTP takes the header and cuts its value at the NUL byte");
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

INSTANTIATE_TEST_SUITE_P(
    Rows, HostileTls,
    testing::Values(TlsRow{"VH_HOSTILE_TLS_OLD_PORT", ERR_SEND, "", SECURE_FAILURE,
                           WineGives(ERR_SEND, "", WINE_SECURE_CHANNEL_ERROR, WINE_TLS_FAILURE)},
                    TlsRow{"VH_HOSTILE_TLS13_PORT", 200, "tls ok", 0,
                           WineGives(ERR_SEND, "", WINE_SECURE_CHANNEL_ERROR,
                                     "Wine's WinHTTP never negotiates TLS 1.3 (12157)")}));

}  // namespace
