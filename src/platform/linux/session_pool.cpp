/*
 * Lends libcurl multi and easy handles to requests and takes them back, keeping idle ones in two
 * fixed arrays used as stacks under one mutex. Taking pops the newest or makes a new handle;
 * giving back pushes, or cleans up once the array is full or Close has run. Handles are made and
 * cleaned up outside the lock, so a slow connection shutdown does not hold up other threads.
 */
#include "session_pool.h"

#include <new>
#include <utility>

#include "text/header_text.h"

namespace {

// Keep-alive connections each multi handle keeps open, to any servers.
constexpr long MAX_CONNECTIONS_PER_MULTI = 4;

constexpr char USER_AGENT_PREFIX[] = "User-Agent: ";

void CleanUp(PooledMulti& pooled) {
    if (pooled.multi != nullptr) curl_multi_cleanup(pooled.multi);
    pooled.multi = nullptr;
    pooled.sockets.reset();
}

}  // namespace

// An agent that is empty or holds header control characters leaves agentLine_ empty, so it can't
// break a header line. Otherwise the room is exact: 12 characters of prefix and an agent "abc"
// make 15.
SessionPool::SessionPool(std::string agent) {
    if (!agent.empty() && !HoldsHeaderControl(agent)) {
        agentLine_.reserve(sizeof(USER_AGENT_PREFIX) - 1 + agent.size());
        agentLine_.append(USER_AGENT_PREFIX).append(agent);
    }
}

// Takes no lock, so no other thread may still be using the pool. After Close both counts are 0,
// and nothing is cleaned up twice.
SessionPool::~SessionPool() {
    for (std::size_t i = 0; i < idleEasyCount_; ++i) curl_easy_cleanup(idleEasy_[i].easy);
    for (std::size_t i = 0; i < idleCount_; ++i) CleanUp(idle_[i]);
}

void SessionPool::SetSecureProtocols(DWORD mask) {
    std::lock_guard<std::mutex> guard(mutex_);
    secureProtocols_ = mask;
}

DWORD SessionPool::SecureProtocols() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return secureProtocols_;
}

PooledMulti SessionPool::Take() {
    {
        std::lock_guard<std::mutex> guard(mutex_);
        // The move copies the raw multi pointer and leaves it in the slot too; the lowered count
        // is what marks that slot as empty.
        if (idleCount_ > 0) return std::move(idle_[--idleCount_]);
    }
    PooledMulti pooled;
    pooled.sockets.reset(new (std::nothrow) KeptSockets());
    // Returned with a null multi, so callers need to test only that member for either failure.
    if (pooled.sockets == nullptr) return pooled;
    pooled.multi = curl_multi_init();
    if (pooled.multi != nullptr) {
        curl_multi_setopt(pooled.multi, CURLMOPT_MAXCONNECTS, MAX_CONNECTIONS_PER_MULTI);
    }
    return pooled;
}

void SessionPool::Give(PooledMulti&& multi) {
    {
        std::lock_guard<std::mutex> guard(mutex_);
        // With four idle, a fifth falls through to CleanUp.
        if (!closed_ && idleCount_ < MAX_IDLE) {
            idle_[idleCount_++] = std::move(multi);
            return;
        }
    }
    CleanUp(multi);  // outside the lock: it may close TLS connections
}

const char* SessionPool::DefaultLine(KnownHeader name) const {
    switch (name) {
        case KNOWN_ACCEPT:
            return "Accept:";
        case KNOWN_EXPECT:
            return "Expect:";
        case KNOWN_CONTENT_TYPE:
            return "Content-Type:";
        case KNOWN_USER_AGENT:
            // The pointer stays valid as long as the pool, as agentLine_ is not changed after
            // construction.
            return agentLine_.empty() ? nullptr : agentLine_.c_str();
    }
    return nullptr;
}

PooledEasy SessionPool::TakeEasy() {
    {
        std::lock_guard<std::mutex> guard(mutex_);
        if (idleEasyCount_ > 0) return std::move(idleEasy_[--idleEasyCount_]);
    }
    PooledEasy easy;
    easy.easy = curl_easy_init();
    return easy;
}

void SessionPool::GiveEasy(PooledEasy&& easy) {
    {
        std::lock_guard<std::mutex> guard(mutex_);
        if (!closed_ && idleEasyCount_ < MAX_IDLE) {
            idleEasy_[idleEasyCount_++] = std::move(easy);
            return;
        }
    }
    curl_easy_cleanup(easy.easy);
}

void SessionPool::Close() {
    PooledMulti idle[MAX_IDLE];
    CURL* idleEasy[MAX_IDLE];
    std::size_t count = 0;
    std::size_t easyCount = 0;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        // Set under the same lock that empties the arrays: a handle given back at the same time is
        // either collected below or sees closed_ and is cleaned up by its giver. Take still works
        // afterwards, with new handles.
        closed_ = true;
        count = std::exchange(idleCount_, 0);
        easyCount = std::exchange(idleEasyCount_, 0);
        for (std::size_t i = 0; i < count; ++i) idle[i] = std::move(idle_[i]);
        // Only the raw handle is taken out; the setup and spill kept with it stay in the slot
        // until the pool is destroyed.
        for (std::size_t i = 0; i < easyCount; ++i) idleEasy[i] = idleEasy_[i].easy;
    }
    for (std::size_t i = 0; i < easyCount; ++i) curl_easy_cleanup(idleEasy[i]);
    for (std::size_t i = 0; i < count; ++i) CleanUp(idle[i]);
}
