#include "session_pool.h"

namespace {

// Idle multi handles kept per session: more than the requests a session runs at once in
// practice; one more than that is cleaned up when given back.
constexpr std::size_t MAX_IDLE_MULTIS = 4;
// Keep-alive connections each multi handle keeps open, to any servers.
constexpr long MAX_CONNECTIONS_PER_MULTI = 4;

}  // namespace

SessionPool::SessionPool(std::string agent) : agent_(std::move(agent)) {
    idle_.reserve(MAX_IDLE_MULTIS);
    idleEasy_.reserve(MAX_IDLE_MULTIS);
}

SessionPool::~SessionPool() {
    for (CURL* easy : idleEasy_) curl_easy_cleanup(easy);
    for (CURLM* multi : idle_) curl_multi_cleanup(multi);
}

void SessionPool::SetSecureProtocols(DWORD mask) {
    std::lock_guard<std::mutex> guard(mutex_);
    secureProtocols_ = mask;
}

DWORD SessionPool::SecureProtocols() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return secureProtocols_;
}

CURLM* SessionPool::Take() {
    {
        std::lock_guard<std::mutex> guard(mutex_);
        if (!idle_.empty()) {
            CURLM* multi = idle_.back();
            idle_.pop_back();
            return multi;
        }
    }
    CURLM* multi = curl_multi_init();
    if (multi != nullptr) curl_multi_setopt(multi, CURLMOPT_MAXCONNECTS, MAX_CONNECTIONS_PER_MULTI);
    return multi;
}

void SessionPool::Give(CURLM* multi) {
    {
        std::lock_guard<std::mutex> guard(mutex_);
        if (!closed_ && idle_.size() < MAX_IDLE_MULTIS) {
            idle_.push_back(multi);  // room reserved up front: cannot throw
            return;
        }
    }
    curl_multi_cleanup(multi);  // outside the lock: it may close TLS connections
}

CURL* SessionPool::TakeEasy() {
    CURL* easy = nullptr;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        if (!idleEasy_.empty()) {
            easy = idleEasy_.back();
            idleEasy_.pop_back();
        }
    }
    if (easy == nullptr) return curl_easy_init();
    curl_easy_reset(easy);  // every option back to its default; the handle's buffers stay
    return easy;
}

void SessionPool::GiveEasy(CURL* easy) {
    {
        std::lock_guard<std::mutex> guard(mutex_);
        if (!closed_ && idleEasy_.size() < MAX_IDLE_MULTIS) {
            idleEasy_.push_back(easy);  // room reserved up front: cannot throw
            return;
        }
    }
    curl_easy_cleanup(easy);
}

void SessionPool::Close() {
    std::vector<CURLM*> idle;
    std::vector<CURL*> idleEasy;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        closed_ = true;
        idle.swap(idle_);
        idleEasy.swap(idleEasy_);
    }
    for (CURL* easy : idleEasy) curl_easy_cleanup(easy);
    for (CURLM* multi : idle) curl_multi_cleanup(multi);
}
