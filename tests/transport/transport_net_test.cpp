// The Linux side of the seam against the local test server (tests/server/test_server.py):
// what a request sends, what comes back in the outcome, how bodies end, where failures land
// and with which number. Bounds are set short through the request description; the server's
// silences are longer, so only this side's own bound can end such a wait with 12002.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "echo.h"
#include "error_numbers.h"
#include "texts.h"
#include "transport_support.h"

namespace {

using vhtest::ParseEcho;
using vhtest::Pattern;

// A bound the server's deliberate silences (seconds) always outlast.
constexpr std::uint32_t SHORT_MS = 400;

std::uint16_t Http() {
    return PortOf("VH_HTTP_PORT");
}
std::uint16_t Https() {
    return PortOf("VH_HTTPS_PORT");
}

// Sets only the port, the target and the scheme's security; everything else keeps the defaults of
// Call. Tests change further fields on the returned copy before they perform it.
Call On(std::uint16_t port, const std::wstring& target, bool secure = false) {
    Call call;
    call.port = port;
    call.target = target;
    call.secure = secure;
    return call;
}

// ---- Bodies: whole, cut at the sink, failed ------------------------------------------------

struct BodyRow {
    const char* target;
    // Size of the sink in bytes after decoding. A body of exactly this size still ends Whole, as
    // in the row with 100 bytes and capacity 100; Cut needs at least one byte more than fits.
    std::size_t capacity;
    BodyEnd end;
    // The decoded bytes expected in the sink, so a Cut row holds just the first capacity bytes. In
    // a Failed row an empty string means that the content is not checked.
    std::string body;
    std::uint32_t bodyError = 0;
    RequestBounds bounds = TEST_BOUNDS;
};

// gtest finds this by argument lookup and names the row by its target in failure messages; without
// it gtest would dump the raw bytes of the struct.
void PrintTo(const BodyRow& row, std::ostream* out) {
    *out << row.target;
}

class Bodies : public testing::TestWithParam<BodyRow> {};

// Runs each row over HTTP and then HTTPS, each time in a new session, so no connection left by a
// cut or failed body can affect the next run.
TEST_P(Bodies, EndAsTheyShould) {
    const BodyRow& row = GetParam();
    for (const bool secure : {false, true}) {
        SCOPED_TRACE(secure ? "https" : "http");
        UniqueSession session = OpenSession();
        Call call = On(secure ? Https() : Http(), Wide(row.target), secure);
        call.capacity = row.capacity;
        call.bounds = row.bounds;
        const Answer answer = Perform(session.get(), call);
        const RequestOutcome& got = answer.outcome;
        // Holds for the Failed rows too: once the head has arrived, a failure is told through
        // bodyEnd and bodyError, while failedAt stays at none and the status stays readable.
        EXPECT_EQ(StageName(got.failedAt), std::string("none"));
        EXPECT_TRUE(got.headArrived);
        EXPECT_EQ(got.status, 200u);
        // The std::string on one side makes this a comparison of text, and a mismatch prints both
        // names instead of bare enum numbers.
        EXPECT_EQ(BodyEndName(got.bodyEnd), std::string(BodyEndName(row.end)));
        EXPECT_EQ(got.bodyError, row.bodyError);
        // A failed body keeps what arrived before the failure (a reset may discard it: that
        // row names no body).
        if (row.end != BodyEnd::Failed || !row.body.empty()) {
            // EXPECT_TRUE instead of EXPECT_EQ, because a mismatch would otherwise print both
            // bodies, which run to megabytes in the gzip rows.
            EXPECT_TRUE(answer.body == row.body) << answer.body.size() << " bytes differ";
        }
    }
}

// The third value is the receive bound: 400 ms against the 5 seconds of silence that the
// /stallbody row asks for.
const RequestBounds SHORT_RECEIVE{5000, 5000, SHORT_MS, 10000};
// Six bytes 300 ms apart take well over this one second in total, yet each gap stays below it. A
// bound on the whole body instead of on silence would fail the /trickle row.
const RequestBounds RECEIVE_OF_ONE_SECOND{5000, 5000, 1000, 10000};

INSTANTIATE_TEST_SUITE_P(
    Rows, Bodies,
    testing::Values(
        BodyRow{"/bytes?size=100000", 1 << 20, BodyEnd::Whole, Pattern(100000)},
        BodyRow{"/bytes?size=100", 100, BodyEnd::Whole, Pattern(100)},
        BodyRow{"/bytes?size=100000", 1000, BodyEnd::Cut, Pattern(1000)},
        BodyRow{"/bytes?size=100", 0, BodyEnd::Cut, ""},
        BodyRow{"/bytes?size=0", 0, BodyEnd::Whole, ""},
        BodyRow{"/chunked?size=50000&chunk=777", 1 << 20, BodyEnd::Whole, Pattern(50000)},
        BodyRow{"/chunked?size=50000&chunk=777", 3000, BodyEnd::Cut, Pattern(3000)},
        BodyRow{"/gzip?size=200000", 1 << 20, BodyEnd::Whole, Pattern(200000)},
        BodyRow{"/gzip?size=200000", 5000, BodyEnd::Cut, Pattern(5000)},
        BodyRow{"/deflate?size=30000", 1 << 20, BodyEnd::Whole, Pattern(30000)},
        BodyRow{"/deflate?size=30000&raw=1", 1 << 20, BodyEnd::Whole, Pattern(30000)},
        // 20 MB that gzip makes about 250 times smaller: one network read alone decodes to
        // MiBs. Cut in a small sink, and in one larger than a read decodes to.
        BodyRow{"/gzip?size=20000000", 4095, BodyEnd::Cut, Pattern(4095)},
        BodyRow{"/gzip?size=20000000", 8 << 20, BodyEnd::Cut, Pattern(8 << 20)},
        // A complete body and then a close is no error.
        BodyRow{"/close", 4096, BodyEnd::Whole, "closing\n"},
        // The connection ends inside the body: closed, or reset.
        BodyRow{"/short?size=1000&sent=10", 4096, BodyEnd::Failed, Pattern(10),
                NUMBER_CONNECTION_ERROR},
        BodyRow{"/reset?size=1000&sent=10", 4096, BodyEnd::Failed, "", NUMBER_CONNECTION_ERROR},
        // Silence inside the body outlasts the receive bound.
        BodyRow{"/stallbody?sent=10&seconds=5", 4096, BodyEnd::Failed, Pattern(10), NUMBER_TIMEOUT,
                SHORT_RECEIVE},
        // A slow body that keeps coming is not cut off: the bound is on silence.
        BodyRow{"/trickle?bytes=6&interval_ms=300", 4096, BodyEnd::Whole, Pattern(6), 0,
                RECEIVE_OF_ONE_SECOND}));

// ---- Failures before the head: the stage and the number -------------------------------------

struct FailureRow {
    // Also becomes the test's name once the generator below has replaced its spaces and signs, so
    // two rows must still differ after that replacement.
    const char* name;
    Call call;
    // Name lookup, connecting and the TLS handshake fail at Send, a missing or unreadable head at
    // Receive, and a refused scheme or an overlong host or target at Url.
    RequestStage stage;
    std::uint32_t error;
};

void PrintTo(const FailureRow& row, std::ostream* out) {
    *out << row.name;
}

class Failures : public testing::TestWithParam<FailureRow> {};

// No row gets as far as a head, so each must also report headArrived as false and no body bytes.
// That includes the trickled head, of which some bytes may already have come in when its bound
// ends the wait.
TEST_P(Failures, LandAtTheirStage) {
    const FailureRow& row = GetParam();
    UniqueSession session = OpenSession();
    const Answer answer = Perform(session.get(), row.call);
    EXPECT_EQ(StageName(answer.outcome.failedAt), std::string(StageName(row.stage)));
    EXPECT_EQ(answer.outcome.error, row.error);
    EXPECT_FALSE(answer.outcome.headArrived);
    EXPECT_EQ(answer.outcome.bodyBytes, 0u);
}

std::vector<FailureRow> FailureRows() {
    auto with = [](Call call, auto change) {
        change(call);
        return call;
    };
    return {
        {"refused port", On(PortOf("VH_REFUSED_PORT"), L"/"), RequestStage::Send,
         NUMBER_CANNOT_CONNECT},
        // A label longer than DNS allows: the name is refused without asking anyone.
        {"unknown host",
         with(On(Http(), L"/"), [](Call& c) { c.host = std::wstring(64, L'x') + L".invalid"; }),
         RequestStage::Send, NUMBER_NAME_NOT_RESOLVED},
        {"empty brackets", with(On(Http(), L"/"), [](Call& c) { c.host = L"[]"; }),
         RequestStage::Send, NUMBER_NAME_NOT_RESOLVED},
        {"certificate for another name", On(PortOf("VH_HTTPS_WRONGHOST_PORT"), L"/", true),
         RequestStage::Send, NUMBER_SECURE_FAILURE},
        {"self-signed certificate", On(PortOf("VH_HTTPS_UNTRUSTED_PORT"), L"/", true),
         RequestStage::Send, NUMBER_SECURE_FAILURE},
        {"silent server",
         with(On(Http(), L"/silent?seconds=5"), [](Call& c) { c.bounds.receive = SHORT_MS; }),
         RequestStage::Receive, NUMBER_TIMEOUT},
        {"silent server over TLS",
         with(On(Https(), L"/silent?seconds=5", true),
              [](Call& c) { c.bounds.receive = SHORT_MS; }),
         RequestStage::Receive, NUMBER_TIMEOUT},
        // Each byte comes well within the receive bound; the whole head takes longer than
        // its own bound.
        {"trickled head",
         with(On(Http(), L"/trickle-head?bytes=400&interval_ms=20"),
              [](Call& c) {
                  c.bounds.receive = 1000;
                  c.bounds.head = 1500;
              }),
         RequestStage::Receive, NUMBER_TIMEOUT},
        {"no HTTP at all", On(Http(), L"/garbage"), RequestStage::Receive,
         NUMBER_INVALID_SERVER_RESPONSE},
        {"closed before any byte", On(Http(), L"/empty"), RequestStage::Receive,
         NUMBER_INVALID_SERVER_RESPONSE},
        {"scheme that is no http", with(On(Http(), L"/"), [](Call& c) { c.scheme = L"ftp"; }),
         RequestStage::Url, NUMBER_UNRECOGNIZED_SCHEME},
        {"https named, plain asked", with(On(Http(), L"/"), [](Call& c) { c.scheme = L"HTTPS"; }),
         RequestStage::Url, NUMBER_UNRECOGNIZED_SCHEME},
        {"host longer than 255",
         with(On(Http(), L"/"), [](Call& c) { c.host = std::wstring(256, L'h'); }),
         RequestStage::Url, PLATFORM_ERROR_INSUFFICIENT_BUFFER},
        {"target longer than 2047",
         with(On(Http(), L"/"), [](Call& c) { c.target = L"/" + std::wstring(2047, L'p'); }),
         RequestStage::Url, PLATFORM_ERROR_INSUFFICIENT_BUFFER},
        {"verb that is no token", with(On(Http(), L"/"), [](Call& c) { c.verb = L"GET /x"; }),
         RequestStage::Open, 0},
    };
}

INSTANTIATE_TEST_SUITE_P(Rows, Failures, testing::ValuesIn(FailureRows()),
                         [](const testing::TestParamInfo<FailureRow>& info) {
                             // gtest accepts only letters, digits and underscores in a
                             // parameterized test's name, so "self-signed certificate" becomes
                             // "self_signed_certificate".
                             std::string name;
                             for (const char c : std::string(info.param.name)) {
                                 // The cast keeps the argument in the range std::isalnum accepts;
                                 // a negative char would be undefined behaviour.
                                 name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             }
                             return name;
                         });

// The counterpart to the "trickled head" row: 60 bytes at 10 ms take about 0.6 seconds, well
// inside the 5 second bound, so a slow head alone is no failure. As a plain TEST it is listed
// under Failures, while the rows are listed under Rows/Failures.
TEST(Failures, TrickledHeadWithinItsBoundArrives) {
    UniqueSession session = OpenSession();
    Call call = On(Http(), L"/trickle-head?bytes=60&interval_ms=10");
    call.bounds.head = 5000;
    const Answer answer = Perform(session.get(), call);
    EXPECT_EQ(answer.outcome.status, 200u);
    EXPECT_EQ(answer.body, "ok");
}

// ---- The head: status, Location and Set-Cookie values, whole and in order ------------------

TEST(Head, RedirectKeepsItsLocationAndCookiesInOrder) {
    // The query values are percent-encoded so that their own signs do not split the query:
    // a%3D1%3B%20Path%3D%2F stands for "a=1; Path=/". The cookie b is asked for before a, so a
    // transport that sorted them by name would fail.
    UniqueSession session = OpenSession();
    const Answer answer =
        Perform(session.get(), On(Http(),
                                  L"/setcookie?code=302&v=b%3D2&v=a%3D1%3B%20Path%3D%2F"
                                  L"&location=/next%3Fx%3D1"));
    // The redirect is handed back and not followed, so status, Location, cookies and body all
    // belong to this one response.
    EXPECT_EQ(answer.outcome.status, 302u);
    EXPECT_EQ(Narrow(answer.outcome.location), "/next?x=1");
    ASSERT_EQ(answer.outcome.setCookies.size(), 2u);
    EXPECT_EQ(Narrow(answer.outcome.setCookies[0]), "b=2");
    EXPECT_EQ(Narrow(answer.outcome.setCookies[1]), "a=1; Path=/");
    EXPECT_EQ(answer.body, "set 3\n");
}

// The server is asked for a Location on a 201 as well; the outcome must leave it empty, so callers
// can take a filled location as a redirect's.
TEST(Head, LocationOfAnythingButA3xxIsNotKept) {
    UniqueSession session = OpenSession();
    const Answer answer = Perform(session.get(), On(Http(), L"/setcookie?code=201&location=/x"));
    EXPECT_EQ(answer.outcome.status, 201u);
    EXPECT_EQ(answer.outcome.location, L"");
}

TEST(Head, TheFirst32SetCookieValuesComeInOrder) {
    UniqueSession session = OpenSession();
    const Answer answer = Perform(session.get(), On(Http(), L"/cookies?n=40"));
    // 40 values are asked for and those past the limit are dropped without failing the request.
    // This is an ASSERT because the loop below indexes up to the limit and would read past a
    // shorter vector.
    ASSERT_EQ(answer.outcome.setCookies.size(), MAX_SET_COOKIE_VALUES);
    for (std::size_t i = 0; i < MAX_SET_COOKIE_VALUES; ++i) {
        EXPECT_EQ(Narrow(answer.outcome.setCookies[i]),
                  "c" + std::to_string(i) + "=v" + std::to_string(i) + "; Path=/");
    }
}

TEST(Head, NoSinkReadsNoBody) {
    UniqueSession session = OpenSession();
    Call call = On(Http(), L"/bytes?size=100000");
    // Having no sink differs from having one of capacity 0: the unread 100000 bytes end as "whole"
    // here, whereas a sink of size 0 would report "cut".
    call.sink = false;
    const Answer answer = Perform(session.get(), call);
    EXPECT_EQ(answer.outcome.status, 200u);
    EXPECT_EQ(BodyEndName(answer.outcome.bodyEnd), std::string("whole"));
    EXPECT_EQ(answer.outcome.bodyBytes, 0u);
}

// ---- What the server receives ----------------------------------------------------------------

TEST(Sent, TheLinesGoOutInOrderWithTheTransportsOwn) {
    UniqueSession session = OpenSession();
    Call call = On(Http(), L"/echo?q=a b\"\u00e9");
    // libcurl takes a bare "Name:" in its header list as an order to leave that header out, so
    // X-Empty shows that the transport still gets an empty value sent.
    call.lines = {L"Accept: */*\r\n", L"X-First: 1\r\n", L"X-Empty:\r\n", L"X-Text: caf\u00e9\r\n"};
    const vhtest::EchoedRequest echoed = ParseEcho(Perform(session.get(), call).body);
    EXPECT_EQ(echoed.requestLine, "GET /echo?q=a%20b%22%C3%A9 HTTP/1.1");
    EXPECT_EQ(echoed.Only("Accept"), "*/*");
    EXPECT_LT(echoed.IndexOf("X-First"), echoed.IndexOf("X-Empty"));
    EXPECT_EQ(echoed.Only("X-Empty"), "");
    EXPECT_EQ(echoed.Only("X-Text"), "caf\xc3\xa9");
    EXPECT_EQ(echoed.Only("User-Agent"), "VelmoranthHttp transport test");
    EXPECT_EQ(echoed.Only("Accept-Encoding"), "gzip, deflate");
    // The port belongs in Host because it is not the scheme's default one.
    EXPECT_EQ(echoed.Only("Host"), "localhost:" + std::to_string(Http()));
    EXPECT_TRUE(echoed.All("Content-Length").empty());
    EXPECT_TRUE(echoed.All("Cookie").empty());
}

// The empty body matters as much as the full one: it must still announce a Content-Length of 0,
// where "a=1&b=2" announces 7.
TEST(Sent, PostBodiesGoWithTheirLengthAndNothingAdded) {
    UniqueSession session = OpenSession();
    for (const std::string& body : {std::string("a=1&b=2"), std::string()}) {
        Call call = On(Http(), L"/echo");
        call.verb = L"POST";
        call.body = body;
        call.lines = {L"Content-Type: application/x-www-form-urlencoded\r\n"};
        const vhtest::EchoedRequest echoed = ParseEcho(Perform(session.get(), call).body);
        EXPECT_EQ(echoed.requestLine, "POST /echo HTTP/1.1");
        EXPECT_EQ(echoed.Only("Content-Length"), std::to_string(body.size()));
        EXPECT_EQ(echoed.Only("Content-Type"), "application/x-www-form-urlencoded");
        EXPECT_TRUE(echoed.All("Expect").empty());
        EXPECT_EQ(echoed.body, body);
    }
}

// libcurl keeps a handle's options from one transfer to the next, so a handle used again after a
// POST would repeat its method and body unless they are set back.
TEST(Sent, AGetAfterAPostIsAGetAgain) {
    UniqueSession session = OpenSession();
    Call post = On(Http(), L"/echo");
    post.verb = L"POST";
    post.body = "x";
    Perform(session.get(), post);
    const vhtest::EchoedRequest echoed =
        ParseEcho(Perform(session.get(), On(Http(), L"/echo")).body);
    EXPECT_EQ(echoed.requestLine, "GET /echo HTTP/1.1");
    EXPECT_TRUE(echoed.All("Content-Length").empty());
    EXPECT_EQ(echoed.body, "");
}

// ---- Connections: kept per session, never shared ---------------------------------------------

int Connections(PlatformSession* session, std::uint16_t port, bool secure, bool reset) {
    // The server counts the connections opened since the last reset, and the one that carries the
    // reset is not counted. A later result of 0 therefore means the same connection was used, and
    // 1 means a single new one.
    const Answer answer =
        Perform(session, On(port, reset ? L"/connections/reset" : L"/connections", secure));
    return std::atoi(answer.body.c_str());
}

TEST(Connections, ASessionReusesItsConnection) {
    for (const bool secure : {false, true}) {
        SCOPED_TRACE(secure ? "https" : "http");
        const std::uint16_t port = secure ? Https() : Http();
        UniqueSession session = OpenSession();
        Connections(session.get(), port, secure, true);
        for (int i = 0; i < 30; ++i) {
            // Each body is read to its end, which an HTTP/1.1 connection needs before it can carry
            // the next request.
            EXPECT_EQ(Perform(session.get(), On(port, L"/bytes?size=1000", secure)).body,
                      Pattern(1000));
        }
        // All went on the connection that asked for the count to start.
        EXPECT_EQ(Connections(session.get(), port, secure, false), 0);
    }
}

TEST(Connections, SessionsShareNone) {
    for (const bool secure : {false, true}) {
        SCOPED_TRACE(secure ? "https" : "http");
        const std::uint16_t port = secure ? Https() : Http();
        UniqueSession first = OpenSession();
        UniqueSession second = OpenSession();
        Connections(first.get(), port, secure, true);
        // The second session may not borrow the first one's idle connection, so its own is the one
        // counted. The first session then asks on the connection it kept, which leaves the count
        // at 1.
        EXPECT_EQ(Connections(second.get(), port, secure, false), 1);
        EXPECT_EQ(Connections(first.get(), port, secure, false), 1);
    }
}

TEST(Connections, AConnectionTheServerClosedIsReplacedQuietly) {
    for (const bool secure : {false, true}) {
        SCOPED_TRACE(secure ? "https" : "http");
        const std::uint16_t port = secure ? Https() : Http();
        UniqueSession session = OpenSession();
        Connections(session.get(), port, secure, true);
        // A whole response on a kept connection, which the server closes a moment later.
        const Answer first =
            Perform(session.get(), On(port, L"/stallbody?sent=10&size=10&seconds=0.2", secure));
        ASSERT_EQ(first.body, Pattern(10));
        // The server is asked to close after 0.2 seconds; 700 ms leave time for that, so the next
        // request meets a kept connection that is already closed.
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
        EXPECT_EQ(Connections(session.get(), port, secure, false), 1);
    }
}

TEST(Connections, ABodyCutAtTheSinkDropsItsConnection) {
    for (const bool secure : {false, true}) {
        SCOPED_TRACE(secure ? "https" : "http");
        const std::uint16_t port = secure ? Https() : Http();
        UniqueSession session = OpenSession();
        Connections(session.get(), port, secure, true);
        Call call = On(port, L"/bytes?size=1000000", secure);
        // Nearly all of the 1000000 bytes are still to come when the sink is full. On a kept
        // connection they would stand before the next response, so the session has to open a new
        // one.
        call.capacity = 10;
        const Answer cut = Perform(session.get(), call);
        EXPECT_EQ(BodyEndName(cut.outcome.bodyEnd), std::string("cut"));
        EXPECT_EQ(cut.body, Pattern(10));
        EXPECT_EQ(Connections(session.get(), port, secure, false), 1) << "a new one after the cut";
    }
}

// ---- TLS versions from the session -----------------------------------------------------------

TEST(Tls, TheSessionsVersionsAreSpoken) {
    const struct {
        unsigned bits;
        const char* version;
    } rows[] = {
        {TLS_VERSION_1_2 | TLS_VERSION_1_3, "TLSv1.3"},
        {TLS_VERSION_1_2, "TLSv1.2"},
        {TLS_VERSIONS_PLATFORM_DEFAULT, "TLSv1.3"},
    };
    // Versions are fixed when a session opens, so each row needs its own. With both allowed the
    // higher one is spoken, and the row with 1.2 alone shows that the bits really hold the session
    // down.
    for (const auto& row : rows) {
        UniqueSession session = OpenSession(TEST_AGENT, row.bits);
        const Answer answer = Perform(session.get(), On(Https(), L"/tls", true));
        // The version is the part of the answer before the first space.
        EXPECT_EQ(answer.body.substr(0, answer.body.find(' ')), row.version) << row.bits;
    }
}

}  // namespace
