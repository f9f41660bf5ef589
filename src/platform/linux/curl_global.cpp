#include "curl_global.h"

#include <optional>

#include "process_share.h"

namespace {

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
