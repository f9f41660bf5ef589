#include "error_map.h"

#include "platform/seam.h"

namespace {

struct Mapping {
    CURLcode curl;
    std::uint32_t number;
};

// Each of libcurl's results that a transfer of ours can end with, and what the platform reports on
// Windows for the same failure. Anything not listed is an internal error.
constexpr Mapping TABLE[] = {
    // The response was not HTTP/1.x we can read (HTTP/0.9, a bad status line or header).
    {CURLE_UNSUPPORTED_PROTOCOL, NUMBER_INVALID_SERVER_RESPONSE},
    {CURLE_WEIRD_SERVER_REPLY, NUMBER_INVALID_SERVER_RESPONSE},
    // The connection closed before any response byte.
    {CURLE_GOT_NOTHING, NUMBER_INVALID_SERVER_RESPONSE},
    // A body that cannot be decoded as its Content-Encoding says.
    {CURLE_BAD_CONTENT_ENCODING, NUMBER_INVALID_SERVER_RESPONSE},
    // A host name that cannot stand in a URL at all.
    {CURLE_URL_MALFORMAT, NUMBER_INVALID_URL},
    // Name resolution, of the server or of the proxy.
    {CURLE_COULDNT_RESOLVE_PROXY, NUMBER_NAME_NOT_RESOLVED},
    {CURLE_COULDNT_RESOLVE_HOST, NUMBER_NAME_NOT_RESOLVED},
    // Refused or unreachable.
    {CURLE_COULDNT_CONNECT, NUMBER_CANNOT_CONNECT},
    {CURLE_INTERFACE_FAILED, NUMBER_CANNOT_CONNECT},
    // The connection broke: reset, or closed inside the body.
    {CURLE_PARTIAL_FILE, NUMBER_CONNECTION_ERROR},
    {CURLE_SEND_ERROR, NUMBER_CONNECTION_ERROR},
    {CURLE_RECV_ERROR, NUMBER_CONNECTION_ERROR},
    {CURLE_HTTP2, NUMBER_CONNECTION_ERROR},
    {CURLE_HTTP2_STREAM, NUMBER_CONNECTION_ERROR},
    {CURLE_PROXY, NUMBER_CONNECTION_ERROR},
    // The connect step (name lookup, TCP and TLS) took longer than the connect timeout.
    {CURLE_OPERATION_TIMEDOUT, NUMBER_TIMEOUT},
    // TLS: the handshake failed, or the certificate is not trusted or not for this host.
    {CURLE_SSL_CONNECT_ERROR, NUMBER_SECURE_FAILURE},
    {CURLE_SSL_CIPHER, NUMBER_SECURE_FAILURE},
    {CURLE_PEER_FAILED_VERIFICATION, NUMBER_SECURE_FAILURE},
    {CURLE_SSL_CACERT_BADFILE, NUMBER_SECURE_FAILURE},
    {CURLE_SSL_ISSUER_ERROR, NUMBER_SECURE_FAILURE},
    {CURLE_SSL_INVALIDCERTSTATUS, NUMBER_SECURE_FAILURE},
    {CURLE_SSL_PINNEDPUBKEYNOTMATCH, NUMBER_SECURE_FAILURE},
    {CURLE_SSL_ENGINE_INITFAILED, NUMBER_SECURE_FAILURE},
    // A client certificate would be needed.
    {CURLE_SSL_CERTPROBLEM, NUMBER_CLIENT_AUTH_CERT_NEEDED},
    {CURLE_SSL_CLIENTCERT, NUMBER_CLIENT_AUTH_CERT_NEEDED},
    {CURLE_LOGIN_DENIED, NUMBER_LOGIN_FAILURE},
    {CURLE_BAD_FUNCTION_ARGUMENT, PLATFORM_ERROR_INVALID_PARAMETER},
    // Memory ran out.
    {CURLE_OUT_OF_MEMORY, PLATFORM_ERROR_NOT_ENOUGH_MEMORY},
#if LIBCURL_VERSION_NUM >= 0x080600
    // From libcurl 8.6 on, a head line over libcurl's own bound (a proxy's answer to CONNECT).
    {CURLE_TOO_LARGE, NUMBER_HEADER_SIZE_OVERFLOW},
#endif
};

}  // namespace

std::uint32_t ErrorFromCurl(CURLcode code) {
    for (const Mapping& row : TABLE) {
        if (row.curl == code) return row.number;
    }
    return NUMBER_INTERNAL_ERROR;
}
