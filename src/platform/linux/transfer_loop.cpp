/*
 * Timekeeping and completion helpers for RunTransfer's loop: one measures idle and total time, the
 * other empties libcurl's message queue into the caller's TransferEnd.
 */
#include "transfer_loop.h"

namespace transfer_loop_detail {

std::uint32_t MillisecondsSince(Clock::time_point start) {
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    // Capped one below UNBOUNDED, so a measured time never equals the no-bound value.
    return elapsed <= 0 ? 0
                        : static_cast<std::uint32_t>(std::min<long long>(elapsed, UNBOUNDED - 1));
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

}  // namespace transfer_loop_detail
