#include "curl_global.h"

#include <curl/curl.h>

namespace {

// Built on first use, so its destructor is registered after whatever curl_global_init
// registers for process exit (OpenSSL's cleanup) and therefore runs before it.
class CurlGlobal {
  public:
    CurlGlobal() : ready_(curl_global_init(CURL_GLOBAL_ALL) == CURLE_OK) {}
    ~CurlGlobal() {
        if (ready_) curl_global_cleanup();
    }
    CurlGlobal(const CurlGlobal&) = delete;
    CurlGlobal& operator=(const CurlGlobal&) = delete;
    bool ready() const { return ready_; }

  private:
    bool ready_;
};

}  // namespace

bool EnsureCurlGlobal() {
    static const CurlGlobal global;  // thread-safe once: the layer's one process-wide flag
    return global.ready();
}
