// How a secure request's TLS is set: the versions a session's protocol mask allows, and the
// trust store when the environment names another.
#pragma once

#include "winhttp_api.h"

// CURLOPT_SSLVERSION for a WINHTTP_FLAG_SECURE_PROTOCOL_* mask: the range from its lowest to
// its highest TLS version (a gap cannot be expressed). 0 when the mask names no TLS version.
long SslVersionRange(DWORD mask);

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
