// One verified trust store for the whole process: the certificates HTTPS peers are checked
// against, read once and lent by reference count to every new TLS context libcurl makes, so a
// new session's first secure request does not read and parse them again.
//
// Used only where libcurl's TLS library is OpenSSL of the major version this library was built
// with (checked at run time) and libcurl takes a TLS context callback; otherwise every easy
// handle names its own trust store to libcurl (tls_policy.h). The store holds what that
// path would trust, taken from the environment at the first secure request: SSL_CERT_FILE and
// SSL_CERT_DIR where set, else libcurl's CA directory, else its bundle (with SSL_CERT_DIR).
// A later change of those variables is not followed while the process keeps the store.
#pragma once

#include <curl/curl.h>

#if VH_SHARED_TRUST_STORE

// True when the shared store is in use; the first call decides, and builds it. When the store
// cannot be built (a named file that cannot be read), false for good: libcurl then reads the
// trust store itself and reports the unreadable file in its own way.
bool SharedTrustInUse();

// Sets easy up to take the shared store for each TLS context it makes
// (CURLOPT_SSL_CTX_FUNCTION) and to read no trust store of its own. Only after
// SharedTrustInUse() answered true.
CURLcode AttachSharedTrust(CURL* easy);

// The process keeps its reference to the store until the library is torn down (at exit or
// unload); TLS contexts still holding one then keep it until they go.

#else

inline bool SharedTrustInUse() {
    return false;
}
inline CURLcode AttachSharedTrust(CURL*) {
    return CURLE_NOT_BUILT_IN;
}

#endif
