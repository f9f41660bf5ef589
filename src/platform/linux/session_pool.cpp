#include "session_pool.h"

#include <bit>
#include <new>

#include "text/header_text.h"

namespace {

// Idle multi handles kept per session: more than the requests a session runs at once in
// practice; one more than that is cleaned up when given back.
constexpr std::size_t MAX_IDLE_MULTIS = 4;
// Keep-alive connections each multi handle keeps open, to any servers.
constexpr long MAX_CONNECTIONS_PER_MULTI = 4;

std::size_t SlotOf(KnownHeader name) {
    return static_cast<std::size_t>(std::countr_zero(static_cast<unsigned>(name)));
}

void CleanUp(PooledMulti& pooled) {
    if (pooled.multi != nullptr) curl_multi_cleanup(pooled.multi);
    pooled.multi = nullptr;
    pooled.sockets.reset();
}

}  // namespace

SessionPool::SessionPool(std::string agent) {
    idle_.reserve(MAX_IDLE_MULTIS);
    idleEasy_.reserve(MAX_IDLE_MULTIS);
    defaultLines_[SlotOf(KNOWN_ACCEPT)] = "Accept:";
    defaultLines_[SlotOf(KNOWN_EXPECT)] = "Expect:";
    defaultLines_[SlotOf(KNOWN_CONTENT_TYPE)] = "Content-Type:";
    if (!agent.empty() && !HoldsHeaderControl(agent)) {
        defaultLines_[SlotOf(KNOWN_USER_AGENT)] = "User-Agent: " + agent;
    }
}

SessionPool::~SessionPool() {
    for (PooledEasy& easy : idleEasy_) curl_easy_cleanup(easy.easy);
    for (PooledMulti& multi : idle_) CleanUp(multi);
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
        if (!idle_.empty()) {
            PooledMulti multi = std::move(idle_.back());
            idle_.pop_back();
            return multi;
        }
    }
    PooledMulti pooled;
    pooled.sockets.reset(new (std::nothrow) KeptSockets());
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
        if (!closed_ && idle_.size() < MAX_IDLE_MULTIS) {
            idle_.push_back(std::move(multi));  // room reserved up front: cannot throw
            return;
        }
    }
    CleanUp(multi);  // outside the lock: it may close TLS connections
}

const char* SessionPool::DefaultLine(KnownHeader name) const {
    const std::string& line = defaultLines_[SlotOf(name)];
    return line.empty() ? nullptr : line.c_str();
}

PooledEasy SessionPool::TakeEasy() {
    {
        std::lock_guard<std::mutex> guard(mutex_);
        if (!idleEasy_.empty()) {
            PooledEasy easy = std::move(idleEasy_.back());
            idleEasy_.pop_back();
            return easy;
        }
    }
    PooledEasy easy;
    easy.easy = curl_easy_init();
    return easy;
}

void SessionPool::GiveEasy(PooledEasy&& easy) {
    {
        std::lock_guard<std::mutex> guard(mutex_);
        if (!closed_ && idleEasy_.size() < MAX_IDLE_MULTIS) {
            idleEasy_.push_back(std::move(easy));  // room reserved up front: cannot throw
            return;
        }
    }
    curl_easy_cleanup(easy.easy);
}

void SessionPool::Close() {
    std::vector<PooledMulti> idle;
    std::vector<PooledEasy> idleEasy;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        closed_ = true;
        idle.swap(idle_);
        idleEasy.swap(idleEasy_);
    }
    for (PooledEasy& easy : idleEasy) curl_easy_cleanup(easy.easy);
    for (PooledMulti& multi : idle) CleanUp(multi);
}
