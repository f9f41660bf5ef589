// The one place the layer waits for the network: it runs a request's transfer until what the
// caller waits for has happened, the transfer has ended, or nothing has happened on its
// connection for longer than the timeout that applies at that moment.
#pragma once

#include <curl/curl.h>

#include <functional>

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

// Drives the one transfer on multi. reached() is checked after every step; idleBound() gives
// the inactivity bound in force (NO_TIMEOUT while none is), read afresh every step. Activity
// is any event on the transfer's sockets: bytes arriving, or room to send more. wholeBound
// bounds the whole wait, activity or not (NO_TIMEOUT: no such bound); both end it as TimedOut.
WaitOutcome RunTransfer(CURLM* multi, TransferEnd& end, const std::function<bool()>& reached,
                        const std::function<DWORD()>& idleBound, CURLMcode* multiError,
                        DWORD wholeBound = NO_TIMEOUT);
