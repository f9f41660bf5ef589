// How a secure request's TLS is set: the versions a session allows, the order of the TLS 1.3
// suites offered, and the trust store when the environment names another.
#pragma once

// CURLOPT_SSLVERSION for the seam's TLS version bits (TLS_VERSION_1_2, TLS_VERSION_1_3): the
// range from the lowest to the highest asked. 0 (libcurl's default) when none is asked.
long SslVersionOfBits(unsigned tls);

// The TLS 1.3 suites offered, in a desktop browser's order: AES-128-GCM first, the suite every
// TLS 1.3 peer implements, whose SHA-256 key schedule costs both ends less than SHA-384 (SHA-256
// is in hardware on current CPUs). All three stay offered; a server that keeps its own order
// still chooses. Where libcurl's TLS library takes no such list, its own order stands.
inline constexpr char TLS13_SUITES[] =
    "TLS_AES_128_GCM_SHA256:TLS_AES_256_GCM_SHA384:TLS_CHACHA20_POLY1305_SHA256";

// OpenSSL's own variables for another trust store (SSL_CERT_FILE, SSL_CERT_DIR), which libcurl
// does not read. Each null when unset or empty.
struct TrustStore {
    const char* file = nullptr;
    const char* path = nullptr;
};
TrustStore TrustStoreFromEnvironment();

// The directory of the system trust store that libcurl was built to use beside its bundle
// file (hashed: a certificate is read only when a chain needs it), or null when it has none.
const char* SystemTrustDirectory();

// True when the system trust directory alone stands for the trust store: no SSL_CERT_FILE, and
// SSL_CERT_DIR unset or naming that directory. The system store is both a bundle file and a
// hashed directory of the same certificates; the bundle is parsed whole for every new TLS
// context, the directory only looked up for a chain being verified.
bool SystemDirectoryAlone(const TrustStore& store);
