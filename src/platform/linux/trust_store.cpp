#include "trust_store.h"

#include <openssl/crypto.h>
#include <openssl/opensslv.h>
#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>

#include <cstring>
#include <mutex>

#include "tls_policy.h"

namespace {

#ifdef OPENSSL_VERSION_MAJOR
constexpr unsigned long BUILT_MAJOR = OPENSSL_VERSION_MAJOR;
#else
constexpr unsigned long BUILT_MAJOR = OPENSSL_VERSION_NUMBER >> 28;
#endif

// The major version of the TLS library libcurl uses, when that is OpenSSL; 0 otherwise. With
// several TLS libraries built in, libcurl names the ones it does not use in parentheses.
unsigned long CurlOpenSslMajor() {
    const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
    if (info == nullptr || info->ssl_version == nullptr) return 0;
    constexpr char PREFIX[] = "OpenSSL/";
    for (const char* token = info->ssl_version; *token != '\0';) {
        const char* end = std::strchr(token, ' ');
        if (end == nullptr) end = token + std::strlen(token);
        if (*token != '(') {
            if (std::strncmp(token, PREFIX, sizeof PREFIX - 1) != 0) return 0;
            unsigned long major = 0;
            const char* digit = token + sizeof PREFIX - 1;
            if (digit == end || *digit < '0' || *digit > '9') return 0;
            for (; digit != end && *digit >= '0' && *digit <= '9'; ++digit) {
                major = major * 10 + static_cast<unsigned long>(*digit - '0');
            }
            return major;
        }
        token = *end == ' ' ? end + 1 : end;
    }
    return 0;
}

CURLcode OnTlsContext(CURL*, void* context, void*);

// True when libcurl takes the TLS context callback at all.
bool CurlTakesContextCallback() {
    CURL* probe = curl_easy_init();
    if (probe == nullptr) return false;
    const bool taken = curl_easy_setopt(probe, CURLOPT_SSL_CTX_FUNCTION, &OnTlsContext) == CURLE_OK;
    curl_easy_cleanup(probe);
    return taken;
}

// What an easy handle naming the environment's trust store would trust (perform_request.cpp
// and libcurl's own defaults): SSL_CERT_FILE, else libcurl's bundle unless its CA directory
// alone stands for the system trust store; SSL_CERT_DIR, else libcurl's CA directory.
// Directories are read lazily: a certificate only when a chain being verified needs it.
X509_STORE* BuildStore() {
    const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
    if (info == nullptr) return nullptr;
    const TrustStore wanted = TrustStoreFromEnvironment();
    const char* system = SystemTrustDirectory();
    const bool directoryOnly = SystemDirectoryAlone(wanted);
    const char* bundle =
        info->cainfo != nullptr && info->cainfo[0] != '\0' ? info->cainfo : nullptr;
    const char* file = wanted.file != nullptr ? wanted.file : directoryOnly ? nullptr : bundle;
    const char* path = wanted.path != nullptr ? wanted.path : system;
    if (file == nullptr && path == nullptr) return nullptr;  // libcurl reports the lack itself

    X509_STORE* store = X509_STORE_new();
    if (store == nullptr) return nullptr;
    // The flags libcurl sets on the store it fills: issuers from the store come first, and a
    // trusted intermediate is an anchor as a root is.
    const bool ready =
        X509_STORE_set_flags(store, X509_V_FLAG_TRUSTED_FIRST | X509_V_FLAG_PARTIAL_CHAIN) == 1 &&
        (file == nullptr || X509_STORE_load_locations(store, file, nullptr) == 1) &&
        (path == nullptr || X509_STORE_load_locations(store, nullptr, path) == 1);
    if (!ready) {
        X509_STORE_free(store);
        return nullptr;
    }
    return store;
}

// The process's reference to the store. Made at the first secure request, after libcurl's
// global set-up, so it is destroyed (at exit or when the library is unloaded) before that is
// cleaned up, and before the TLS library's own exit handler runs. TLS contexts made before keep
// their own references; one made after (a request still running then) gets no store, and its
// connection fails rather than trust anything.
class SharedStore {
  public:
    SharedStore() {
        const unsigned long curlMajor = CurlOpenSslMajor();
        if (curlMajor == 0 || curlMajor != BUILT_MAJOR ||
            (OpenSSL_version_num() >> 28) != BUILT_MAJOR || !CurlTakesContextCallback()) {
            return;
        }
        store_ = BuildStore();
        inUse_ = store_ != nullptr;
    }
    ~SharedStore() {
        std::lock_guard<std::mutex> guard(mutex_);
        if (store_ != nullptr) X509_STORE_free(store_);
        store_ = nullptr;
    }
    SharedStore(const SharedStore&) = delete;
    SharedStore& operator=(const SharedStore&) = delete;

    bool inUse() const { return inUse_; }
    // A new reference to the store, or null when there is none (any more).
    X509_STORE* Lend() const {
        std::lock_guard<std::mutex> guard(mutex_);
        if (store_ == nullptr || X509_STORE_up_ref(store_) != 1) return nullptr;
        return store_;
    }

  private:
    bool inUse_ = false;        // decided once, for the life of the process
    mutable std::mutex mutex_;  // guards store_ against its release at teardown
    X509_STORE* store_ = nullptr;
};

const SharedStore& Shared() {
    static const SharedStore shared;  // built once, under the guard of its own initialisation
    return shared;
}

// CURLOPT_SSL_CTX_FUNCTION: the new TLS context takes a reference to the shared store in place
// of its own empty one (the easy handle names no trust store, so libcurl read none).
CURLcode OnTlsContext(CURL*, void* context, void*) {
    X509_STORE* store = Shared().Lend();
    if (store == nullptr) return CURLE_SSL_CACERT_BADFILE;
    SSL_CTX_set_cert_store(static_cast<SSL_CTX*>(context), store);
    return CURLE_OK;
}

}  // namespace

bool SharedTrustInUse() {
    return Shared().inUse();
}

CURLcode AttachSharedTrust(CURL* easy) {
    if (!Shared().inUse()) return CURLE_SSL_CACERT_BADFILE;
    CURLcode result = curl_easy_setopt(easy, CURLOPT_CAINFO, static_cast<const char*>(nullptr));
    if (result == CURLE_OK) {
        result = curl_easy_setopt(easy, CURLOPT_CAPATH, static_cast<const char*>(nullptr));
    }
    if (result == CURLE_OK)
        result = curl_easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, &OnTlsContext);
    return result;
}
