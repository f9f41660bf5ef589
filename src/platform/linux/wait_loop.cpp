#include "wait_loop.h"

#include <algorithm>
#include <chrono>

namespace {

using Clock = std::chrono::steady_clock;

// Longest single wait in curl_multi_poll: libcurl's own timers shorten it when they need to.
constexpr DWORD POLL_SLICE_MS = 1000;

DWORD MillisecondsSince(Clock::time_point start) {
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    return elapsed <= 0 ? 0 : static_cast<DWORD>(std::min<long long>(elapsed, NO_TIMEOUT - 1));
}

void CollectEnd(CURLM* multi, TransferEnd& end) {
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
        if (message->msg == CURLMSG_DONE) {
            end.finished = true;
            end.result = message->data.result;
        }
    }
}

}  // namespace

WaitOutcome RunTransfer(CURLM* multi, TransferEnd& end, const std::function<bool()>& reached,
                        const std::function<DWORD()>& idleBound, CURLMcode* multiError,
                        DWORD wholeBound) {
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
