#include "curl_process.h"

#include <mutex>
#include <optional>

namespace {

// The share object with one lock per kind of data (the share's own bookkeeping, DNS, TLS
// sessions), so a name lookup never waits for a TLS session look-up. libcurl takes them only
// around a look-up or an update of the cache, never across I/O.
class ProcessShare {
  public:
    // Made right after curl_global_init. When libcurl cannot make the share, get() is null.
    ProcessShare();
    // Cleaned up before curl_global_cleanup. While an easy handle still uses the share (one
    // the host left in a transfer at unload) libcurl refuses, and it is left to the process:
    // freeing it would leave that handle pointing at freed memory.
    ~ProcessShare();
    ProcessShare(const ProcessShare&) = delete;
    ProcessShare& operator=(const ProcessShare&) = delete;

    CURLSH* get() const { return share_; }

  private:
    static void Lock(CURL*, curl_lock_data data, curl_lock_access, void* self) noexcept;
    static void Unlock(CURL*, curl_lock_data data, void* self) noexcept;
    std::mutex* MutexFor(curl_lock_data data);

    std::mutex locks_[CURL_LOCK_DATA_LAST];
    CURLSH* share_ = nullptr;
};

ProcessShare::ProcessShare() {
    CURLSH* share = curl_share_init();
    if (share == nullptr) return;
    const bool ready =
        curl_share_setopt(share, CURLSHOPT_LOCKFUNC, &ProcessShare::Lock) == CURLSHE_OK &&
        curl_share_setopt(share, CURLSHOPT_UNLOCKFUNC, &ProcessShare::Unlock) == CURLSHE_OK &&
        curl_share_setopt(share, CURLSHOPT_USERDATA, this) == CURLSHE_OK &&
        curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION) == CURLSHE_OK &&
        curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS) == CURLSHE_OK;
    if (!ready) {
        curl_share_cleanup(share);  // no easy handle has seen it yet
        return;
    }
    share_ = share;
}

ProcessShare::~ProcessShare() {
    if (share_ != nullptr && curl_share_cleanup(share_) == CURLSHE_OK) share_ = nullptr;
}

std::mutex* ProcessShare::MutexFor(curl_lock_data data) {
    const int index = static_cast<int>(data);
    return index >= 0 && index < CURL_LOCK_DATA_LAST ? &locks_[index] : nullptr;
}

// std::mutex throws only for a broken mutex; noexcept then ends the process rather than
// unwinding through libcurl.
void ProcessShare::Lock(CURL*, curl_lock_data data, curl_lock_access, void* self) noexcept {
    if (std::mutex* mutex = static_cast<ProcessShare*>(self)->MutexFor(data)) mutex->lock();
}

void ProcessShare::Unlock(CURL*, curl_lock_data data, void* self) noexcept {
    if (std::mutex* mutex = static_cast<ProcessShare*>(self)->MutexFor(data)) mutex->unlock();
}

// Built on first use, so its destructor is registered after whatever curl_global_init
// registers for process exit (OpenSSL's cleanup) and therefore runs before it. The detach
// step, armed after the first session opened, runs before it in turn: the sessions have given
// back their easy handles by the time the share is cleaned up.
class CurlGlobal {
  public:
    CurlGlobal() : ready_(curl_global_init(CURL_GLOBAL_ALL) == CURLE_OK) {
        if (ready_) share_.emplace();
    }
    ~CurlGlobal() {
        share_.reset();  // its TLS sessions are freed while the TLS library is still there
        if (ready_) curl_global_cleanup();
    }
    CurlGlobal(const CurlGlobal&) = delete;
    CurlGlobal& operator=(const CurlGlobal&) = delete;
    bool ready() const { return ready_; }
    CURLSH* share() const { return share_ ? share_->get() : nullptr; }

  private:
    bool ready_;
    std::optional<ProcessShare> share_;
};

const CurlGlobal& Global() {
    static const CurlGlobal global;  // thread-safe once: this side's one process-wide flag
    return global;
}

}  // namespace

bool EnsureCurlGlobal() {
    return Global().ready();
}

CURLSH* ProcessCaches() {
    return Global().share();
}
