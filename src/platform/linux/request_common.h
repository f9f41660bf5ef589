// What a request of this side does around its exchange: the checks before anything is opened,
// the trust store it wants, its use of the session, how a failure is recorded and how the head
// is handed to the core.
#pragma once

#include <string_view>

#include "head_reader.h"
#include "platform/seam.h"
#include "platform_session.h"
#include "tls_setup.h"

// True when verb is that text. Unit by unit: verbs are a few units long, and the vectorised
// library compare reads past them (harmlessly, but memory checkers say otherwise).
bool IsVerb(std::wstring_view verb, std::wstring_view name);

// A request goes with a body, sent with its Content-Length (0 included): a POST, and any
// request that carries body bytes.
bool SendsBody(const RequestDescription& request);

// Fails outcome where the request cannot go out at all: a scheme, host or target the platform
// would not take on Windows, no session, a verb that is no token. True when it did.
bool RefusedUpFront(PlatformSession* session, const RequestDescription& request,
                    RequestOutcome& outcome);

// The process's shared trust store where it is in use (the environment as the first secure
// request found it); otherwise the trust store the environment asks for now, read for every
// secure request, so a change to the environment between requests takes effect.
TlsSetup WantedTls();

// One use of a session for the length of a request.
class SessionUse {
  public:
    explicit SessionUse(PlatformSession& session) : session_(session) {
        session_.users.fetch_add(1, std::memory_order_relaxed);
    }
    ~SessionUse() { ReleaseSession(&session_); }
    SessionUse(const SessionUse&) = delete;
    SessionUse& operator=(const SessionUse&) = delete;

  private:
    PlatformSession& session_;
};

// A failure is also the calling thread's last error, as a failed platform call leaves it on
// Windows: HttpGetLastError reports it for a handle that names no session.
void FailRequest(RequestOutcome& outcome, RequestStage stage, std::uint32_t error);
void FailBody(RequestOutcome& outcome, std::uint32_t error);

// Hands the final head to the outcome: its status, the Location of a 3xx, its cookies.
void PublishHead(const HeadReader& head, RequestOutcome& outcome);
