/*
 * Helpers behind RunTransfer's loop, which uses them to test its timeouts and to learn from
 * libcurl whether the transfer has ended.
 */
#include "wait_loop.h"

namespace wait_loop_detail {

DWORD MillisecondsSince(Clock::time_point start) {
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    // Stops at NO_TIMEOUT - 1, keeping elapsed times distinct from the no-timeout value.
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

}  // namespace wait_loop_detail
