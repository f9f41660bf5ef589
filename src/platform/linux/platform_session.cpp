#include "platform_session.h"

#include <cassert>
#include <new>
#include <string_view>

#include "curl_process.h"
#include "error_numbers.h"
#include "platform/seam.h"
#include "text/header_text.h"
#include "tls_policy.h"
#include "utf8_codec.h"

namespace {

constexpr std::string_view USER_AGENT_PREFIX = "User-Agent: ";

}  // namespace

std::unique_ptr<StreamChannel> TakeChannel(PlatformSession& session, const TlsSetup& tls) {
    {
        std::lock_guard<std::mutex> guard(session.mutex);
        if (session.idleCount > 0) return std::move(session.idle[--session.idleCount]);
    }
    return StreamChannel::Make(session.sslVersion, tls);
}

void GiveChannel(PlatformSession& session, std::unique_ptr<StreamChannel> channel) {
    {
        std::lock_guard<std::mutex> guard(session.mutex);
        if (!session.closed && session.idleCount < PlatformSession::MAX_IDLE) {
            session.idle[session.idleCount++] = std::move(channel);
            return;
        }
    }
    channel.reset();
}

void ReleaseSession(PlatformSession* session) {
    // fetch_sub returns the count before the drop, so 1 means this was the last use; acq_rel makes
    // the other threads' writes visible before the delete.
    if (session->users.fetch_sub(1, std::memory_order_acq_rel) == 1) delete session;
}

PlatformSession* OpenPlatformSession(const wchar_t* agent, unsigned tls) {
    if (!EnsureCurlGlobal()) {
        SetThreadLastError(NUMBER_INTERNAL_ERROR);
        return nullptr;
    }
    try {
        auto session = std::make_unique<PlatformSession>();
        if (agent != nullptr && agent[0] != L'\0') {
            // The core took only an agent that can stand in a header line.
            assert(!HoldsHeaderControl(std::wstring_view(agent)));
            const std::size_t units = std::char_traits<wchar_t>::length(agent);
            session->agentLine.reserve(USER_AGENT_PREFIX.size() + units + 1);
            session->agentLine.append(USER_AGENT_PREFIX);
            AppendUtf8(agent, units, session->agentLine);
        }
        session->sslVersion = SslVersionOfBits(tls);
        return session.release();
    } catch (const std::bad_alloc&) {
        SetThreadLastError(PLATFORM_ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
}

void ClosePlatformSession(PlatformSession* session) {
    if (session == nullptr) return;
    std::unique_ptr<StreamChannel> idle[PlatformSession::MAX_IDLE];
    {
        std::lock_guard<std::mutex> guard(session->mutex);
        session->closed = true;
        for (std::size_t i = 0; i < session->idleCount; ++i) idle[i] = std::move(session->idle[i]);
        session->idleCount = 0;
    }
    for (auto& channel : idle) channel.reset();  // closes their connections, outside the lock
    ReleaseSession(session);
}
