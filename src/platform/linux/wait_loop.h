// The one place the layer waits for the network: it runs a request's transfer until what the
// caller waits for has happened, the transfer has ended, or nothing has happened on its
// connection for longer than the timeout that applies at that moment.
#pragma once

#include <curl/curl.h>

#include <algorithm>
#include <chrono>

#include "winhttp_api.h"

// No bound on waiting: what timeouts of 0 and 0xFFFFFFFF mean.
inline constexpr DWORD NO_TIMEOUT = 0xFFFFFFFF;

// A WinHTTP timeout value as a bound on waiting.
inline DWORD WaitBound(DWORD timeout) {
    return timeout == 0 ? NO_TIMEOUT : timeout;
}

// Where a transfer stands: set by RunTransfer when libcurl reports it finished.
struct TransferEnd {
    bool finished = false;
    CURLcode result = CURLE_OK;
};

enum class WaitOutcome {
    Reached,   // reached() became true
    Finished,  // the transfer ended first (see TransferEnd)
    TimedOut,  // no activity for idleBound() milliseconds, or wholeBound ran out
    Failed,    // the multi handle failed; *multiError tells how
};

namespace wait_loop_detail {

using Clock = std::chrono::steady_clock;

// Longest single wait in curl_multi_poll: libcurl's own timers shorten it when they need to.
inline constexpr DWORD POLL_SLICE_MS = 1000;

DWORD MillisecondsSince(Clock::time_point start);
// Records in end how the transfer ended once libcurl says it has.
void CollectEnd(CURLM* multi, TransferEnd& end);

}  // namespace wait_loop_detail

// Drives the one transfer on multi. reached() is checked after every step; idleBound() gives
// the inactivity bound in force (NO_TIMEOUT while none is), read afresh every step. Activity
// is any event on the transfer's sockets: bytes arriving, or room to send more. wholeBound
// bounds the whole wait, activity or not (NO_TIMEOUT: no such bound); both end it as TimedOut.
// The two checks are called directly (no type-erased callbacks): this runs several times per
// request.
template <typename Reached, typename IdleBound>
WaitOutcome RunTransfer(CURLM* multi, TransferEnd& end, const Reached& reached,
                        const IdleBound& idleBound, CURLMcode* multiError,
                        DWORD wholeBound = NO_TIMEOUT) {
    using namespace wait_loop_detail;
    const Clock::time_point start = Clock::now();
    Clock::time_point lastActivity = start;
    for (;;) {
        int running = 0;
        CURLMcode code = curl_multi_perform(multi, &running);
        if (code != CURLM_OK) {
            *multiError = code;
            return WaitOutcome::Failed;
        }
        CollectEnd(multi, end);
        if (reached()) return WaitOutcome::Reached;
        if (end.finished) return WaitOutcome::Finished;

        const DWORD bound = idleBound();
        DWORD wait = POLL_SLICE_MS;
        if (bound == NO_TIMEOUT) {
            lastActivity = Clock::now();  // the clock starts when a bound comes into force
        } else {
            const DWORD idle = MillisecondsSince(lastActivity);
            if (idle >= bound) return WaitOutcome::TimedOut;
            wait = std::min(wait, bound - idle);
        }
        if (wholeBound != NO_TIMEOUT) {
            const DWORD spent = MillisecondsSince(start);
            if (spent >= wholeBound) return WaitOutcome::TimedOut;
            wait = std::min(wait, wholeBound - spent);
        }
        int events = 0;
        code = curl_multi_poll(multi, nullptr, 0, static_cast<int>(wait), &events);
        if (code != CURLM_OK) {
            *multiError = code;
            return WaitOutcome::Failed;
        }
        if (events > 0) lastActivity = Clock::now();
    }
}
