#include "error_map.h"

namespace {

struct Mapping {
    CURLcode curl;
    DWORD winhttp;
};

// Each of libcurl's results that a transfer of ours can end with, and what WinHTTP reports
// for the same failure. Anything not listed is an internal error.
constexpr Mapping TABLE[] = {
    // The response was not HTTP/1.x we can read (HTTP/0.9, a bad status line or header).
    {CURLE_UNSUPPORTED_PROTOCOL, ERROR_WINHTTP_INVALID_SERVER_RESPONSE},
    {CURLE_WEIRD_SERVER_REPLY, ERROR_WINHTTP_INVALID_SERVER_RESPONSE},
    // The connection closed before any response byte.
    {CURLE_GOT_NOTHING, ERROR_WINHTTP_INVALID_SERVER_RESPONSE},
    // A body that cannot be decoded as its Content-Encoding says.
    {CURLE_BAD_CONTENT_ENCODING, ERROR_WINHTTP_INVALID_SERVER_RESPONSE},
    // A host name that cannot stand in a URL at all.
    {CURLE_URL_MALFORMAT, ERROR_WINHTTP_INVALID_URL},
    // Name resolution, of the server or of the proxy.
    {CURLE_COULDNT_RESOLVE_PROXY, ERROR_WINHTTP_NAME_NOT_RESOLVED},
    {CURLE_COULDNT_RESOLVE_HOST, ERROR_WINHTTP_NAME_NOT_RESOLVED},
    // Refused or unreachable.
    {CURLE_COULDNT_CONNECT, ERROR_WINHTTP_CANNOT_CONNECT},
    {CURLE_INTERFACE_FAILED, ERROR_WINHTTP_CANNOT_CONNECT},
    // The connection broke: reset, or closed inside the body.
    {CURLE_PARTIAL_FILE, ERROR_WINHTTP_CONNECTION_ERROR},
    {CURLE_SEND_ERROR, ERROR_WINHTTP_CONNECTION_ERROR},
    {CURLE_RECV_ERROR, ERROR_WINHTTP_CONNECTION_ERROR},
    {CURLE_HTTP2, ERROR_WINHTTP_CONNECTION_ERROR},
    {CURLE_HTTP2_STREAM, ERROR_WINHTTP_CONNECTION_ERROR},
    {CURLE_PROXY, ERROR_WINHTTP_CONNECTION_ERROR},
    // The connect step (name lookup, TCP and TLS) took longer than the connect timeout.
    {CURLE_OPERATION_TIMEDOUT, ERROR_WINHTTP_TIMEOUT},
    // TLS: the handshake failed, or the certificate is not trusted or not for this host.
    {CURLE_SSL_CONNECT_ERROR, ERROR_WINHTTP_SECURE_FAILURE},
    {CURLE_SSL_CIPHER, ERROR_WINHTTP_SECURE_FAILURE},
    {CURLE_PEER_FAILED_VERIFICATION, ERROR_WINHTTP_SECURE_FAILURE},
    {CURLE_SSL_CACERT_BADFILE, ERROR_WINHTTP_SECURE_FAILURE},
    {CURLE_SSL_ISSUER_ERROR, ERROR_WINHTTP_SECURE_FAILURE},
    {CURLE_SSL_INVALIDCERTSTATUS, ERROR_WINHTTP_SECURE_FAILURE},
    {CURLE_SSL_PINNEDPUBKEYNOTMATCH, ERROR_WINHTTP_SECURE_FAILURE},
    {CURLE_SSL_ENGINE_INITFAILED, ERROR_WINHTTP_SECURE_FAILURE},
    // A client certificate would be needed.
    {CURLE_SSL_CERTPROBLEM, ERROR_WINHTTP_CLIENT_AUTH_CERT_NEEDED},
    {CURLE_SSL_CLIENTCERT, ERROR_WINHTTP_CLIENT_AUTH_CERT_NEEDED},
    {CURLE_LOGIN_DENIED, ERROR_WINHTTP_LOGIN_FAILURE},
    {CURLE_BAD_FUNCTION_ARGUMENT, ERROR_INVALID_PARAMETER},
    {CURLE_OUT_OF_MEMORY, ERROR_NOT_ENOUGH_MEMORY},
};

}  // namespace

DWORD ErrorFromCurl(CURLcode code) {
    for (const Mapping& row : TABLE) {
        if (row.curl == code) return row.winhttp;
    }
    return ERROR_WINHTTP_INTERNAL_ERROR;
}

DWORD ErrorFromCurlMulti(CURLMcode code) {
    return code == CURLM_OUT_OF_MEMORY ? ERROR_NOT_ENOUGH_MEMORY : ERROR_WINHTTP_INTERNAL_ERROR;
}
