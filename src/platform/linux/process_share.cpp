/*
 * Sets up one libcurl share object for TLS sessions and name lookups, with the locking libcurl
 * needs to use it from several threads. The constructor stores the share only once every option is
 * accepted; libcurl then calls Lock and Unlock with this object as user data, and they pick a
 * mutex by the kind of data.
 */
#include "process_share.h"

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
    // The cleanup itself may call Lock and Unlock, which works because members outlive the
    // destructor's body.
    if (share_ != nullptr && curl_share_cleanup(share_) == CURLSHE_OK) share_ = nullptr;
}

std::mutex* ProcessShare::MutexFor(curl_lock_data data) {
    const int index = static_cast<int>(data);
    // Null for a kind outside the array: Lock and Unlock then both do nothing and stay paired.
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
