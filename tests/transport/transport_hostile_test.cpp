// The Linux side of the seam against misbehaving servers (tests/server/hostile_server.py):
// for each fault, the stage, the number, and how the body ended; and what a kept connection
// that a server spoilt does to the next request.
#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "error_numbers.h"
#include "transport_support.h"

namespace {

// Shorter than every deliberate silence of the server.
constexpr RequestBounds SHORT_RECEIVE{5000, 5000, 2000, 10000};

// The defaults describe a 200 answer whose body comes whole, so the helpers below set only what
// differs from that.
struct Row {
    const char* target = "/";
    RequestStage stage = RequestStage::None;
    std::uint32_t error = 0;
    std::uint32_t status = 200;
    BodyEnd end = BodyEnd::Whole;
    std::string body;
    // Apart from error above: a body that breaks off after a good head leaves stage None and error
    // 0, and its number stands here.
    std::uint32_t bodyError = 0;
    std::size_t capacity = 4096;
    RequestBounds bounds = SHORT_RECEIVE;
};

// The server makes its gzip bomb when it starts, which takes a while: a row that asks for it
// first waits for that.
Row Patient(Row row) {
    // Both bounds have to grow, since the shorter of the two would end the wait.
    row.bounds.receive = 60000;
    row.bounds.head = 60000;
    return row;
}

// For failures before a usable head: no status is reported, even if the server sent one. The row's
// end and body keep their defaults, as the test returns before it looks at them.
Row Refused(const char* target, std::uint32_t error) {
    Row row{};
    row.target = target;
    row.stage = RequestStage::Receive;
    row.error = error;
    row.status = 0;
    return row;
}

// A body that fills the sink to the last byte is expected as Cut, because the sink has no room
// left to show whether more follows. "ttt" with capacity 3 is Cut; "final", 5 bytes into 4096, is
// Whole. Give the capacity whenever the server sends more than the row's body.
Row Answered(const char* target, const std::string& body, std::size_t capacity = 4096) {
    Row row{};
    row.target = target;
    row.body = body;
    row.capacity = capacity;
    row.end = body.size() == capacity ? BodyEnd::Cut : BodyEnd::Whole;
    return row;
}

// The head was good, so status stays 200 and stage None; only the end of the body and its error
// tell of the failure.
Row BodyFails(const char* target, std::uint32_t error) {
    Row row{};
    row.target = target;
    row.end = BodyEnd::Failed;
    row.bodyError = error;
    return row;
}

void PrintTo(const Row& row, std::ostream* out) {
    *out << row.target;
}

class Hostile : public testing::TestWithParam<Row> {};

TEST_P(Hostile, Responses) {
    const Row& row = GetParam();
    UniqueSession session = OpenSession();
    Call call;
    call.port = PortOf("VH_HOSTILE_PORT");
    call.target = Wide(row.target);
    call.capacity = row.capacity;
    call.bounds = row.bounds;
    const Answer answer = Perform(session.get(), call);
    const RequestOutcome& got = answer.outcome;
    // One side is made a std::string so that the names are compared as text; between two C strings
    // EXPECT_EQ would compare addresses.
    EXPECT_EQ(StageName(got.failedAt), std::string(StageName(row.stage)));
    EXPECT_EQ(got.error, row.error);
    // A body that fails later does not take the head back: headArrived is false only when the
    // request failed at a stage.
    EXPECT_EQ(got.headArrived, row.stage == RequestStage::None);
    EXPECT_EQ(got.status, row.status);
    if (row.stage != RequestStage::None) return;
    EXPECT_EQ(BodyEndName(got.bodyEnd), std::string(BodyEndName(row.end)));
    EXPECT_EQ(got.bodyError, row.bodyError);
    // How many bytes came before the failure depends on timing and buffering, so they are not
    // compared.
    if (row.end != BodyEnd::Failed) {
        EXPECT_EQ(answer.body, row.body);
    }
}

// The rows of tests/server/hostile_rows.tsv that the seam alone is held to.
const Row ROWS[] = {
#include "transport_rows.inc"
};

INSTANTIATE_TEST_SUITE_P(Rows, Hostile, testing::ValuesIn(ROWS));

TEST(HostileHead, LongValuesComeWhole) {
    UniqueSession session = OpenSession();
    Call call;
    call.port = PortOf("VH_HOSTILE_PORT");
    call.target = L"/location-long";
    const Answer redirect = Perform(session.get(), call);
    EXPECT_EQ(redirect.outcome.status, 302u);
    // The full length shows that no fixed-size buffer on the way has cut the value.
    EXPECT_EQ(redirect.outcome.location.size(), 10000u);
    EXPECT_EQ(Narrow(redirect.outcome.location.substr(0, 17)), "http://127.0.0.1/");

    // Of the 1000 cookies the first 32 are kept and the rest are dropped without failing the
    // request, so the last one held is number 31. The ASSERT on the count also keeps back() from
    // being called on an empty list.
    call.target = L"/set-cookies?n=1000";
    const Answer cookies = Perform(session.get(), call);
    ASSERT_EQ(cookies.outcome.setCookies.size(), MAX_SET_COOKIE_VALUES);
    EXPECT_EQ(Narrow(cookies.outcome.setCookies.back()), "c31=v31");
}

TEST(HostileHead, ControlBytesOtherThanNulAreKeptAsReceived) {
    UniqueSession session = OpenSession();
    Call call;
    call.port = PortOf("VH_HOSTILE_PORT");
    call.target = L"/control-bytes";
    const Answer answer = Perform(session.get(), call);
    EXPECT_EQ(answer.outcome.status, 302u);
    // The byte 0x01 neither ends the value nor is removed from it. The same target with nul=1 is
    // refused as a whole in the table above.
    EXPECT_EQ(Narrow(answer.outcome.location), "/next\x01hidden");
    ASSERT_EQ(answer.outcome.setCookies.size(), 2u);
    EXPECT_EQ(Narrow(answer.outcome.setCookies[0]), "ctl=\x01\x1b\x7f; Path=/");
}

// ---- TLS servers -------------------------------------------------------------------------

TEST(HostileTls, RefusedHandshakesFailAtTheSend) {
    const struct {
        const char* port;
        unsigned tls;
        std::uint32_t error;
    } rows[] = {
        {"VH_HOSTILE_EXPIRED_PORT", TLS_VERSION_1_2 | TLS_VERSION_1_3, NUMBER_SECURE_FAILURE},
        {"VH_HOSTILE_TLS_OLD_PORT", TLS_VERSION_1_2 | TLS_VERSION_1_3, NUMBER_SECURE_FAILURE},
        {"VH_HOSTILE_TLS13_PORT", TLS_VERSION_1_2, NUMBER_SECURE_FAILURE},
        {"VH_HOSTILE_TLS13_PORT", TLS_VERSION_1_2 | TLS_VERSION_1_3, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.port);
        UniqueSession session = OpenSession(TEST_AGENT, row.tls);
        Call call;
        call.port = PortOf(row.port);
        call.secure = true;
        const Answer answer = Perform(session.get(), call);
        if (row.error == 0) {
            EXPECT_EQ(answer.body, "tls ok");
        } else {
            EXPECT_EQ(StageName(answer.outcome.failedAt), std::string("send"));
            EXPECT_EQ(answer.outcome.error, row.error);
        }
    }
}

// ---- Kept connections a server spoilt ------------------------------------------------------

struct KeptRow {
    const char* target;
    bool secure;
    std::size_t listener;  // one listener per row: no row takes another's kept connection
    RequestStage stage;
    std::uint32_t error;
    std::uint32_t status;
    std::string body;
};

void PrintTo(const KeptRow& row, std::ostream* out) {
    *out << row.target << (row.secure ? " over TLS" : "");
}

class Kept : public testing::TestWithParam<KeptRow> {};

// The row's request, then, a moment later, /keep/ok on the same session: it is answered on a
// connection of its own ("kept"), never by what the spoilt one still had to say.
TEST_P(Kept, TheNextRequestGetsItsOwnAnswer) {
    const KeptRow& row = GetParam();
    UniqueSession session = OpenSession();
    Call call;
    // The variable holds a list of ports and the row's listener is the index into it. Plain and
    // TLS listeners are separate lists, so the numbers start from 0 again in the TLS rows.
    call.port =
        PortOf(row.secure ? "VH_HOSTILE_KEPT_TLS_PORTS" : "VH_HOSTILE_KEPT_PORTS", row.listener);
    call.secure = row.secure;
    call.target = Wide(row.target);
    const Answer first = Perform(session.get(), call);
    EXPECT_EQ(StageName(first.outcome.failedAt), std::string(StageName(row.stage)));
    EXPECT_EQ(first.outcome.error, row.error);
    EXPECT_EQ(first.outcome.status, row.status);
    // A refused response has no body to compare; the second request below is made all the same.
    if (row.stage == RequestStage::None) {
        EXPECT_EQ(first.body, row.body);
    }

    // Gives stray bytes time to reach the idle connection. Without the pause the next request
    // could go out before them, and the test would pass without having met the case.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    // Only the target changes: the same session, port and scheme make the first connection a
    // candidate for reuse, which is what the test needs.
    call.target = L"/keep/ok";
    const Answer next = Perform(session.get(), call);
    EXPECT_EQ(next.outcome.status, 200u);
    EXPECT_EQ(next.body, "kept");
    // The Set-Cookie of a stray response must not be credited to this one.
    EXPECT_TRUE(next.outcome.setCookies.empty());
}

// The rows of tests/server/hostile_rows.tsv on a kept listener: the expectations of their first
// request (the next one always gets "kept").
const KeptRow KEPT_ROWS[] = {
#include "transport_kept_rows.inc"
};

INSTANTIATE_TEST_SUITE_P(Rows, Kept, testing::ValuesIn(KEPT_ROWS));

}  // namespace

namespace {

// A request on a kept connection that the server closes without an answer, after reading the
// request whole (/keep/drop-kept). A request without a body goes once more on a new
// connection; a POST is never sent twice, since the server may have acted on it: it fails at
// the receive, with the number of a close without a reply, and the server counts one.
TEST(KeptResend, AGetGoesOnceMoreAndAPostNever) {
    struct Case {
        const wchar_t* verb;
        const char* id;
        bool secure;
        std::size_t listener;
    };
    for (const Case& c : {Case{L"GET", "get", false, 6}, Case{L"POST", "post", false, 7},
                          Case{L"GET", "get-tls", true, 4}, Case{L"POST", "post-tls", true, 5}}) {
        const std::string what = Narrow(c.verb) + (c.secure ? " over TLS" : "");
        SCOPED_TRACE(what);
        UniqueSession session = OpenSession();
        Call call;
        call.port =
            PortOf(c.secure ? "VH_HOSTILE_KEPT_TLS_PORTS" : "VH_HOSTILE_KEPT_PORTS", c.listener);
        call.secure = c.secure;
        call.target = L"/keep/ok";
        ASSERT_EQ(Perform(session.get(), call).body, "kept");

        call.target = L"/keep/drop-kept?id=" + Wide(c.id);
        call.verb = c.verb;
        if (Narrow(c.verb) == "POST") call.body = "form=1";
        const Answer dropped = Perform(session.get(), call);
        const bool post = !call.body.empty();
        if (post) {
            EXPECT_EQ(StageName(dropped.outcome.failedAt), std::string("receive"));
            EXPECT_EQ(dropped.outcome.error, NUMBER_INVALID_SERVER_RESPONSE);
        } else {
            EXPECT_EQ(StageName(dropped.outcome.failedAt), std::string("none"));
            EXPECT_EQ(dropped.body, "seen=2") << "answered on a new connection";
        }

        call.verb = L"GET";
        call.body.clear();
        call.target = L"/keep/seen?id=" + Wide(c.id);
        const std::string sent = post ? "seen=1" : "seen=2";
        EXPECT_EQ(Perform(session.get(), call).body, sent) << "requests the server read";
    }
}

}  // namespace

namespace {

// A Cookie line over 1 MiB (a jar of 90 000 pairs: the list never drops a cookie) goes out
// whole; the server may answer as it likes (this one says how long the head was).
TEST(LongHead, ACookieLineOverOneMebibyteGoesOut) {
    std::wstring line = L"Cookie: ";
    for (int i = 0; i < 90000; ++i) {
        if (i > 0) line += L"; ";
        line += L"cookie" + std::to_wstring(i) + L"=v";
    }
    line += L"\r\n";
    ASSERT_GT(line.size(), 1u << 20);
    UniqueSession session = OpenSession();
    Call call;
    call.port = PortOf("VH_HOSTILE_PORT");
    call.target = L"/head-size";
    call.lines = {line};
    const Answer answer = Perform(session.get(), call);
    EXPECT_EQ(StageName(answer.outcome.failedAt), std::string("none"));
    EXPECT_EQ(answer.outcome.status, 200u);
    EXPECT_GT(std::stoul(answer.body.empty() ? "0" : answer.body), line.size());
}

}  // namespace
