// Waits that must end: a listener that takes the connection and never answers (the TLS
// handshake, the request's body, the head each wait on it), and a head the server makes too
// large against one that stays within the bound. Bounds are short and set through the
// request description; nothing here answers, so only this side's own bound can end the wait.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <ostream>
#include <string>

#include "error_numbers.h"
#include "transport_support.h"

namespace {

constexpr RequestBounds SHORT{400, 400, 400, 10000};

// A socket on 127.0.0.1 that listens but never accepts: the kernel completes TCP handshakes
// and takes some bytes, and nothing ever answers.
class SilentListener {
  public:
    SilentListener() {
        socket_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof(address);
        const bool ready = socket_ >= 0 &&
                           bind(socket_, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
                           listen(socket_, 8) == 0 &&
                           getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &size) == 0;
        EXPECT_TRUE(ready) << "cannot listen on 127.0.0.1";
        port_ = ntohs(address.sin_port);
    }
    ~SilentListener() {
        if (socket_ >= 0) close(socket_);
    }
    SilentListener(const SilentListener&) = delete;
    SilentListener& operator=(const SilentListener&) = delete;
    std::uint16_t port() const { return port_; }

  private:
    int socket_ = -1;
    std::uint16_t port_ = 0;
};

struct SilentRow {
    const char* what;
    bool secure;
    std::size_t bodyBytes;
    RequestStage stage;
};

void PrintTo(const SilentRow& row, std::ostream* out) {
    *out << row.what;
}

class Silent : public testing::TestWithParam<SilentRow> {};

TEST_P(Silent, TheWaitEndsAtItsStageWithATimeout) {
    const SilentRow& row = GetParam();
    SilentListener listener;
    UniqueSession session = OpenSession();
    Call call;
    call.port = listener.port();
    call.secure = row.secure;
    call.bounds = SHORT;
    if (row.bodyBytes != 0) {
        call.verb = L"POST";
        call.body.assign(row.bodyBytes, 'b');
    }
    const Answer answer = Perform(session.get(), call);
    EXPECT_EQ(StageName(answer.outcome.failedAt), std::string(StageName(row.stage)));
    EXPECT_EQ(answer.outcome.error, NUMBER_TIMEOUT);
    EXPECT_FALSE(answer.outcome.headArrived);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, Silent,
    testing::Values(
        // TLS: the handshake is part of sending, and nobody answers it.
        SilentRow{"handshake", true, 0, RequestStage::Send},
        // Plain: the request fits in the socket's buffers and goes out; the head never comes.
        SilentRow{"head", false, 0, RequestStage::Receive},
        // Far more than the socket buffers of a connection nobody reads.
        SilentRow{"body nobody reads", false, 64 * 1024 * 1024, RequestStage::Send}));

TEST(HeadSize, AHeadWithinTheBoundArrivesAndOneBeyondIsRefused) {
    // Set-Cookie lines of about 28 bytes: 1000 stay under the 64 KiB bound, 3000 do not.
    UniqueSession session = OpenSession();
    Call call;
    call.port = PortOf("VH_HTTP_PORT");
    call.target = L"/cookies?n=1000";
    const Answer within = Perform(session.get(), call);
    EXPECT_EQ(within.outcome.status, 200u);
    EXPECT_EQ(within.outcome.setCookies.size(), MAX_SET_COOKIE_VALUES);
    EXPECT_EQ(within.body, "1000 cookies\n");

    call.target = L"/cookies?n=3000";
    const Answer over = Perform(session.get(), call);
    EXPECT_EQ(StageName(over.outcome.failedAt), std::string("receive"));
    EXPECT_EQ(over.outcome.error, NUMBER_HEADER_SIZE_OVERFLOW);
    EXPECT_FALSE(over.outcome.headArrived);
}

}  // namespace
