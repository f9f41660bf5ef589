// Where each failure surfaces and with which WinHTTP number: connect and TLS failures at
// send, a missing or bad response at receive, a broken body at read. Timeouts are set short
// on the request; the server's silences are longer, so only the layer's own bound can end
// the wait with 12002 (the server giving up would end it differently).
#include <gtest/gtest.h>

#include <string>

#include "layer_support.h"

namespace {

constexpr DWORD SHORT_TIMEOUT_MS = 400;

struct Steps {
    DWORD send = 0;
    DWORD receive = 0;
    DWORD read = 0;
    std::string body;
};

// Runs the steps in order and stops at the first that fails.
Steps RunSteps(const Server& server, const wchar_t* object, DWORD timeout = SHORT_TIMEOUT_MS) {
    UniqueHandle session = OpenSession();
    Exchange exchange = OpenExchange(session.get(), server, object);
    SetTimeouts(exchange.get(), timeout);
    Steps steps;
    steps.send = Send(exchange.get());
    if (steps.send == 0) steps.receive = Receive(exchange.get());
    if (steps.send == 0 && steps.receive == 0) steps.read = ReadAll(exchange.get(), steps.body);
    return steps;
}

TEST(Failures, RefusedPortFailsAtSend) {
    EXPECT_EQ(RunSteps(RefusedServer(), L"/").send, ERROR_WINHTTP_CANNOT_CONNECT);
}

TEST(Failures, CertificateProblemsFailAtSend) {
    EXPECT_EQ(RunSteps(UntrustedServer(), L"/echo").send, ERROR_WINHTTP_SECURE_FAILURE);
    EXPECT_EQ(RunSteps(WrongHostServer(), L"/echo").send, ERROR_WINHTTP_SECURE_FAILURE);
    // The same server with a certificate from the trusted test CA works.
    const Steps good = RunSteps(HttpsServer(), L"/bytes?size=10");
    EXPECT_EQ(good.send, 0u);
    EXPECT_EQ(good.receive, 0u);
    EXPECT_EQ(good.read, 0u);
    EXPECT_EQ(good.body, Pattern(10));
}

TEST(Failures, SilentServerTimesOutWaitingForTheResponse) {
    for (const Server& server : {HttpServer(), HttpsServer()}) {
        SCOPED_TRACE(server.secure ? "https" : "http");
        const Steps steps = RunSteps(server, L"/silent?seconds=5");
        EXPECT_EQ(steps.send, 0u);
        EXPECT_EQ(steps.receive, ERROR_WINHTTP_TIMEOUT);
    }
}

TEST(Failures, SilentListenerTimesOutAtTheStepThatWaits) {
    SilentListener listener;
    // TLS: the handshake is part of connecting, so the send step times out.
    const Steps secure = RunSteps(listener.server(true), L"/");
    EXPECT_EQ(secure.send, ERROR_WINHTTP_TIMEOUT);
    // Plain HTTP: the request fits in the socket's buffers and goes out; the wait for the
    // response times out.
    const Steps plain = RunSteps(listener.server(false), L"/");
    EXPECT_EQ(plain.send, 0u);
    EXPECT_EQ(plain.receive, ERROR_WINHTTP_TIMEOUT);
}

TEST(Failures, BodyThatCannotBeSentTimesOutAtSend) {
    SilentListener listener;
    UniqueHandle session = OpenSession();
    Exchange exchange = OpenExchange(session.get(), listener.server(false), L"/", L"POST");
    SetTimeouts(exchange.get(), SHORT_TIMEOUT_MS);
    // Far more than the socket buffers of a connection nobody reads.
    EXPECT_EQ(Send(exchange.get(), std::string(64 * 1024 * 1024, 'b')), ERROR_WINHTTP_TIMEOUT);
}

TEST(Failures, StalledBodyTimesOutInTheRead) {
    UniqueHandle session = OpenSession();
    Exchange exchange = OpenExchange(session.get(), HttpServer(), L"/stallbody?sent=100&seconds=5");
    SetTimeouts(exchange.get(), SHORT_TIMEOUT_MS);
    ASSERT_EQ(Send(exchange.get()), 0u);
    ASSERT_EQ(Receive(exchange.get()), 0u);
    std::string body;
    EXPECT_EQ(ReadAll(exchange.get(), body), ERROR_WINHTTP_TIMEOUT);
    EXPECT_EQ(body, Pattern(100));  // what arrived before the stall was handed over
    char byte;
    DWORD read = 7;
    EXPECT_FALSE(WinHttpReadData(exchange.get(), &byte, 1, &read));  // and it stays failed
    EXPECT_EQ(GetLastError(), ERROR_WINHTTP_TIMEOUT);
    EXPECT_EQ(read, 0u);
}

TEST(Failures, TrickleThatKeepsSendingIsNotCut) {
    // 10 bytes, one every 200 ms: 2 s in all, twice the 1 s bound on each wait, with room
    // for a slow machine between two bytes.
    const Steps steps = RunSteps(HttpServer(), L"/trickle?bytes=10&interval_ms=200", 1000);
    EXPECT_EQ(steps.receive, 0u);
    EXPECT_EQ(steps.read, 0u);
    EXPECT_EQ(steps.body, Pattern(10));
}

TEST(Failures, TrickledHeadEndsAtTheResponseBound) {
    // 40 bytes of head, one every 40 ms: each wait is far under the receive timeout, the whole
    // head (about 1.6 s) is not. Only the bound on the whole head ends it, with 12002.
    const wchar_t* object = L"/trickle-head?bytes=40&interval_ms=40";
    struct BoundCase {
        const char* what;
        DWORD bound;  // 0: option 7 not set, its default of 90 s applies
        DWORD receive;
        std::string body;
    };
    const BoundCase cases[] = {
        {"bound shorter than the head", 500, ERROR_WINHTTP_TIMEOUT, ""},
        {"default bound", 0, 0, "ok"},
    };
    for (const BoundCase& c : cases) {
        SCOPED_TRACE(c.what);
        UniqueHandle session = OpenSession();
        Exchange exchange = OpenExchange(session.get(), HttpServer(), object);
        SetTimeouts(exchange.get(), 1000);
        if (c.bound != 0) {
            EXPECT_EQ(SetOption(exchange.get(), WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, c.bound),
                      0u);
        }
        ASSERT_EQ(Send(exchange.get()), 0u);
        EXPECT_EQ(Receive(exchange.get()), c.receive);
        std::string body;
        if (c.receive == 0) {
            EXPECT_EQ(ReadAll(exchange.get(), body), 0u);
        }
        EXPECT_EQ(body, c.body);
    }
}

TEST(Failures, EarlyCloseInTheBodyFailsTheRead) {
    const Steps steps = RunSteps(HttpServer(), L"/short?size=1000&sent=100");
    EXPECT_EQ(steps.receive, 0u);
    EXPECT_EQ(steps.read, ERROR_WINHTTP_CONNECTION_ERROR);
    EXPECT_EQ(steps.body, Pattern(100));
}

TEST(Failures, ResetIsAConnectionError) {
    // A reset may discard what was already on its way, headers included: the step varies.
    const Steps steps = RunSteps(HttpServer(), L"/reset?size=1000&sent=100");
    EXPECT_EQ(steps.send, 0u);
    EXPECT_EQ(steps.receive == 0 ? steps.read : steps.receive, ERROR_WINHTTP_CONNECTION_ERROR);
}

TEST(Failures, NoOrBadResponseFailsAtReceive) {
    for (const wchar_t* object : {L"/empty", L"/garbage"}) {
        SCOPED_TRACE(object[1] == 'e' ? "empty" : "garbage");
        const Steps steps = RunSteps(HttpServer(), object);
        EXPECT_EQ(steps.send, 0u);
        EXPECT_EQ(steps.receive, ERROR_WINHTTP_INVALID_SERVER_RESPONSE);
    }
}

TEST(Failures, ResponseHeadOverWinHttpsLimitFailsAtReceive) {
    // Set-Cookie lines of about 28 bytes: 1000 stay under the 64 KiB bound, 3000 do not.
    const Steps within = RunSteps(HttpServer(), L"/cookies?n=1000");
    EXPECT_EQ(within.receive, 0u);
    EXPECT_EQ(within.body, "1000 cookies\n");
    const Steps over = RunSteps(HttpServer(), L"/cookies?n=3000");
    EXPECT_EQ(over.send, 0u);
    EXPECT_EQ(over.receive, ERROR_WINHTTP_HEADER_SIZE_OVERFLOW);
}

TEST(Failures, CompleteBodyBeforeACloseIsNoError) {
    // Control for the early-close case: a complete body followed by a close is no error.
    const Steps steps = RunSteps(HttpServer(), L"/close");
    EXPECT_EQ(steps.read, 0u);
    EXPECT_EQ(steps.body, "closing\n");
}

}  // namespace
