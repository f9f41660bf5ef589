#include "easy_setup.h"

#include <cstring>
#include <utility>

#include "curl_global.h"
#include "tls_policy.h"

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

// CURLOPT_SSLVERSION for a WINHTTP_FLAG_SECURE_PROTOCOL_* mask: the range from its lowest to
// its highest TLS version (a gap cannot be expressed). 0 when the mask names no TLS version.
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

// Sets what a request with this setup needs once on an easy handle fresh from a reset.
CURLcode SetUp(CURL* easy, const EasySetup& setup, const EasyCallbacks& callbacks) {
    CURLcode result = CURLE_OK;
    auto set = [&](CURLoption option, auto value) {
        if (result == CURLE_OK) result = curl_easy_setopt(easy, option, value);
    };
    set(CURLOPT_PROTOCOLS_STR, "http,https");
    set(CURLOPT_NOSIGNAL, 1L);
    set(CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    set(CURLOPT_PATH_AS_IS, 1L);
    set(CURLOPT_FOLLOWLOCATION, 0L);
    set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    set(CURLOPT_HEADERFUNCTION, callbacks.header);
    set(CURLOPT_WRITEFUNCTION, callbacks.body);
    set(CURLOPT_PREREQFUNCTION, callbacks.connected);
    set(CURLOPT_OPENSOCKETFUNCTION, callbacks.openSocket);
    set(CURLOPT_CLOSESOCKETFUNCTION, callbacks.closeSocket);
    // The TLS sessions and name lookups of the whole process: set again after every reset,
    // with everything else, so that no handle goes without them.
    if (CURLSH* caches = ProcessCaches(); caches != nullptr) set(CURLOPT_SHARE, caches);

    const bool gzip = (setup.decompression & WINHTTP_DECOMPRESSION_FLAG_GZIP) != 0;
    const bool deflate = (setup.decompression & WINHTTP_DECOMPRESSION_FLAG_DEFLATE) != 0;
    if (gzip || deflate) {
        set(CURLOPT_ACCEPT_ENCODING, gzip && deflate ? "gzip, deflate" : gzip ? "gzip" : "deflate");
    }
    if (setup.verb == "HEAD") {
        set(CURLOPT_NOBODY, 1L);
    } else if (setup.withBody ? setup.verb != "POST" : setup.verb != "GET") {
        set(CURLOPT_CUSTOMREQUEST, setup.verb.c_str());
    }
    if (setup.secure) {
        if (setup.sslVersion != 0) set(CURLOPT_SSLVERSION, setup.sslVersion);
        set(CURLOPT_SSL_VERIFYPEER, 1L);
        set(CURLOPT_SSL_VERIFYHOST, 2L);
        if (!setup.caFile.empty()) set(CURLOPT_CAINFO, setup.caFile.c_str());
        if (!setup.caPath.empty()) set(CURLOPT_CAPATH, setup.caPath.c_str());
        if (setup.directoryOnly) set(CURLOPT_CAINFO, static_cast<const char*>(nullptr));
    }
    return result;
}

}  // namespace

DWORD WantedSetup(const std::string& verb, bool withBody, bool secure, DWORD decompression,
                  DWORD protocols, EasySetup& wanted) {
    wanted = EasySetup{};
    wanted.valid = true;
    wanted.verb = verb;
    wanted.withBody = withBody;
    wanted.decompression = decompression;
    wanted.secure = secure;
    if (!secure) return ERROR_SUCCESS;
    if (protocols != 0) {
        wanted.sslVersion = SslVersionRange(protocols);
        if (wanted.sslVersion == 0) return ERROR_WINHTTP_SECURE_FAILURE;
    }
    const TrustStore store = TrustStoreFromEnvironment();
    if (store.file != nullptr) wanted.caFile = store.file;
    if (store.path != nullptr) wanted.caPath = store.path;
    // The system trust store is both a bundle file and a hashed directory of the same
    // certificates. The bundle is parsed whole for every new session (libcurl keeps the parsed
    // store per multi handle, and each session has its own): about 250 million instructions
    // for 150 certificates, fifty times a resumed handshake. The directory is only looked up
    // for a chain being verified, which a resumed session does not have.
    // (SSL_CERT_DIR naming that same directory changes nothing.)
    const char* system = SystemTrustDirectory();
    wanted.directoryOnly = store.file == nullptr && system != nullptr &&
                           (store.path == nullptr || std::strcmp(store.path, system) == 0);
    return ERROR_SUCCESS;
}

CURLcode ApplySetup(CURL* easy, EasySetup& current, EasySetup&& wanted,
                    const EasyCallbacks& callbacks) {
    if (current == wanted) return CURLE_OK;  // wanted is valid, so current is too
    if (current.valid) curl_easy_reset(easy);
    current = EasySetup{};
    const CURLcode result = SetUp(easy, wanted, callbacks);
    if (result == CURLE_OK) current = std::move(wanted);
    return result;
}
