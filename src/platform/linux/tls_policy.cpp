#include "tls_policy.h"

#include <curl/curl.h>

#include <cstdlib>

namespace {

// TLS versions in a WINHTTP_FLAG_SECURE_PROTOCOL_* mask, lowest first, as libcurl names them.
struct TlsVersion {
    DWORD flag;
    long minimum;
    long maximum;
};
constexpr TlsVersion TLS_VERSIONS[] = {
    {WINHTTP_FLAG_SECURE_PROTOCOL_TLS1, CURL_SSLVERSION_TLSv1_0, CURL_SSLVERSION_MAX_TLSv1_0},
    {WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_1, CURL_SSLVERSION_TLSv1_1, CURL_SSLVERSION_MAX_TLSv1_1},
    {WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_2, CURL_SSLVERSION_TLSv1_2, CURL_SSLVERSION_MAX_TLSv1_2},
    {WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_3, CURL_SSLVERSION_TLSv1_3, CURL_SSLVERSION_MAX_TLSv1_3},
};

const char* NonEmptyEnv(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && value[0] != '\0' ? value : nullptr;
}

}  // namespace

long SslVersionRange(DWORD mask) {
    long minimum = 0;
    long maximum = 0;
    for (const TlsVersion& version : TLS_VERSIONS) {
        if ((mask & version.flag) == 0) continue;
        if (minimum == 0) minimum = version.minimum;
        maximum = version.maximum;
    }
    return minimum | maximum;
}

TrustStore TrustStoreFromEnvironment() {
    return TrustStore{NonEmptyEnv("SSL_CERT_FILE"), NonEmptyEnv("SSL_CERT_DIR")};
}

const char* SystemTrustDirectory() {
    const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
    if (info == nullptr || info->age < CURLVERSION_SEVENTH) return nullptr;
    return info->capath != nullptr && info->capath[0] != '\0' ? info->capath : nullptr;
}
