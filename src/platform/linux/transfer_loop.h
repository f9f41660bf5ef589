// The one place a request waits for the network: it runs the request's transfer until what
// the caller waits for has happened, the transfer has ended, or nothing has happened on its
// connection for longer than the bound in force at that moment.
#pragma once

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstdint>

// No bound on waiting: what a bound of 0 means.
inline constexpr std::uint32_t UNBOUNDED = 0xFFFFFFFF;

// A bound of the request description as a bound on waiting.
inline std::uint32_t BoundOf(std::uint32_t milliseconds) {
    return milliseconds == 0 ? UNBOUNDED : milliseconds;
}

// How the transfer ended, once libcurl says it has.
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

namespace transfer_loop_detail {

using Clock = std::chrono::steady_clock;

// Longest single wait in curl_multi_poll: libcurl's own timers shorten it when they need to.
inline constexpr std::uint32_t POLL_SLICE_MS = 1000;

std::uint32_t MillisecondsSince(Clock::time_point start);
// Records in end how the transfer ended once libcurl says it has.
void CollectEnd(CURLM* multi, TransferEnd& end);

}  // namespace transfer_loop_detail

// Drives the one transfer on multi. reached() is checked after every step; idleBound() gives
// the inactivity bound in force (UNBOUNDED while none is), read afresh every step. Activity is
// any event on the transfer's sockets: bytes arriving, or room to send more. wholeBound bounds
// the whole wait, activity or not; both end it as TimedOut.
template <typename Reached, typename IdleBound>
WaitOutcome RunTransfer(CURLM* multi, TransferEnd& end, const Reached& reached,
                        const IdleBound& idleBound, CURLMcode& multiError,
                        std::uint32_t wholeBound = UNBOUNDED) {
    using namespace transfer_loop_detail;
    const Clock::time_point start = Clock::now();
    Clock::time_point lastActivity = start;
    for (;;) {
        int running = 0;
        CURLMcode code = curl_multi_perform(multi, &running);
        if (code != CURLM_OK) {
            multiError = code;
            return WaitOutcome::Failed;
        }
        CollectEnd(multi, end);
        if (reached()) return WaitOutcome::Reached;
        if (end.finished) return WaitOutcome::Finished;

        const std::uint32_t bound = idleBound();
        std::uint32_t wait = POLL_SLICE_MS;
        if (bound == UNBOUNDED) {
            lastActivity = Clock::now();  // the clock starts when a bound comes into force
        } else {
            const std::uint32_t idle = MillisecondsSince(lastActivity);
            if (idle >= bound) return WaitOutcome::TimedOut;
            wait = std::min(wait, bound - idle);
        }
        if (wholeBound != UNBOUNDED) {
            const std::uint32_t spent = MillisecondsSince(start);
            if (spent >= wholeBound) return WaitOutcome::TimedOut;
            wait = std::min(wait, wholeBound - spent);
        }
        int events = 0;
        code = curl_multi_poll(multi, nullptr, 0, static_cast<int>(wait), &events);
        if (code != CURLM_OK) {
            multiError = code;
            return WaitOutcome::Failed;
        }
        if (events > 0) lastActivity = Clock::now();
    }
}
