// The caches this side keeps for the whole process, as the platform does: resumable TLS
// sessions and name lookups, in one libcurl share object. Connections and cookies are never in
// it: they stay with each session.
#pragma once

#include <curl/curl.h>

#include <mutex>

class ProcessShare {
  public:
    // Made right after curl_global_init. When libcurl cannot make the share, get() is null and
    // every easy handle keeps its own caches, as without it.
    ProcessShare();
    // Cleaned up before curl_global_cleanup. While an easy handle still uses the share (one
    // the host left in a transfer at unload) libcurl refuses, and it is left to the process:
    // freeing it would leave that handle pointing at freed memory.
    ~ProcessShare();
    ProcessShare(const ProcessShare&) = delete;
    ProcessShare& operator=(const ProcessShare&) = delete;

    // What CURLOPT_SHARE takes, or null.
    CURLSH* get() const { return share_; }

  private:
    // libcurl takes these only around a look-up or an update of the cache, never across I/O.
    static void Lock(CURL*, curl_lock_data data, curl_lock_access, void* self) noexcept;
    static void Unlock(CURL*, curl_lock_data data, void* self) noexcept;
    std::mutex* MutexFor(curl_lock_data data);

    // One per kind of data (the share's own bookkeeping, DNS, TLS sessions), so a name lookup
    // never waits for a TLS session look-up.
    std::mutex locks_[CURL_LOCK_DATA_LAST];
    CURLSH* share_ = nullptr;
};
