/*
 * Turns the seam's version bits into libcurl's range and works out which trust store the
 * environment and libcurl's build point to.
 */
#include "tls_policy.h"

#include <curl/curl.h>

#include <cstdlib>
#include <cstring>

#include "platform/seam.h"

namespace {

// The pointer is into the environment itself, so it holds only until that variable is changed.
const char* NonEmptyEnv(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && value[0] != '\0' ? value : nullptr;
}

}  // namespace

long SslVersionOfBits(unsigned tls) {
    const long minimum = (tls & TLS_VERSION_1_2) != 0   ? CURL_SSLVERSION_TLSv1_2
                         : (tls & TLS_VERSION_1_3) != 0 ? CURL_SSLVERSION_TLSv1_3
                                                        : 0;
    const long maximum = (tls & TLS_VERSION_1_3) != 0   ? CURL_SSLVERSION_MAX_TLSv1_3
                         : (tls & TLS_VERSION_1_2) != 0 ? CURL_SSLVERSION_MAX_TLSv1_2
                                                        : 0;
    // libcurl takes both ends in one number. TLS_VERSION_1_2 alone gives 1.2 to 1.2; without the
    // maximum, 1.3 could still be negotiated.
    return minimum | maximum;
}

TrustStore TrustStoreFromEnvironment() {
    return TrustStore{NonEmptyEnv("SSL_CERT_FILE"), NonEmptyEnv("SSL_CERT_DIR")};
}

const char* SystemTrustDirectory() {
    const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
    // The capath member exists only from this age on; an older libcurl's struct ends before it.
    if (info == nullptr || info->age < CURLVERSION_SEVENTH) return nullptr;
    return info->capath != nullptr && info->capath[0] != '\0' ? info->capath : nullptr;
}

// Paths are compared byte by byte, so the same directory written with a trailing slash counts as
// another.
bool SystemDirectoryAlone(const TrustStore& store) {
    const char* system = SystemTrustDirectory();
    return store.file == nullptr && system != nullptr &&
           (store.path == nullptr || std::strcmp(store.path, system) == 0);
}
