/*
 * Applies one connection setup to an easy handle as a chain of options that stops at the first
 * refusal, choosing the trust store last.
 */
#include "tls_setup.h"

#include "curl_process.h"
#include "tls_policy.h"
#include "trust_store.h"

CURLcode SetUpConnections(CURL* easy, long sslVersion, const TlsSetup& tls) {
    CURLcode result = CURLE_OK;
    auto set = [&](CURLoption option, auto value) {
        if (result == CURLE_OK) result = curl_easy_setopt(easy, option, value);
    };
    set(CURLOPT_PROTOCOLS_STR, "http,https");
    set(CURLOPT_NOSIGNAL, 1L);
    set(CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    // The TLS sessions and name lookups of the whole process: set again after every reset.
    if (CURLSH* caches = ProcessCaches(); caches != nullptr) set(CURLOPT_SHARE, caches);
    set(CURLOPT_SSL_VERIFYPEER, 1L);
    set(CURLOPT_SSL_VERIFYHOST, 2L);
    // Bypasses set because a TLS library without such a list answers with one of these two codes,
    // which must not stop the options below.
    if (result == CURLE_OK) {
        const CURLcode suites = curl_easy_setopt(easy, CURLOPT_TLS13_CIPHERS, TLS13_SUITES);
        if (suites != CURLE_NOT_BUILT_IN && suites != CURLE_UNKNOWN_OPTION) result = suites;
    }
    if (sslVersion != 0) set(CURLOPT_SSLVERSION, sslVersion);
    if (tls.shared && result == CURLE_OK) result = AttachSharedTrust(easy);
    if (!tls.caFile.empty()) set(CURLOPT_CAINFO, tls.caFile.c_str());
    if (!tls.caPath.empty()) set(CURLOPT_CAPATH, tls.caPath.c_str());
    // Null turns off the bundle file libcurl would otherwise use by default; coming last, it also
    // overrides a caFile set above.
    if (tls.directoryOnly) set(CURLOPT_CAINFO, static_cast<const char*>(nullptr));
    return result;
}
