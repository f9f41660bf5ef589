// WinHttpSetOption: the secure protocols on a session handle; redirect policy, timeouts,
// decompression and disabled features on a request handle. Every value is a 32-bit number.
#include "guard.h"
#include "layer_handles.h"

namespace {

// Masks of the values the layer knows; a value with other bits set is refused.
constexpr DWORD SECURE_PROTOCOL_SSL2 = 0x00000008;
constexpr DWORD SECURE_PROTOCOL_SSL3 = 0x00000020;
constexpr DWORD KNOWN_SECURE_PROTOCOLS =
    SECURE_PROTOCOL_SSL2 | SECURE_PROTOCOL_SSL3 | WINHTTP_FLAG_SECURE_PROTOCOL_TLS1 |
    WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_1 | WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_2 |
    WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_3;
constexpr DWORD KNOWN_DECOMPRESSION =
    WINHTTP_DECOMPRESSION_FLAG_GZIP | WINHTTP_DECOMPRESSION_FLAG_DEFLATE;
// Redirects are never followed and there is no cookie engine: both features are off already.
constexpr DWORD DISABLE_REDIRECTS = 0x00000002;
constexpr DWORD KNOWN_DISABLED_FEATURES = WINHTTP_DISABLE_COOKIES | DISABLE_REDIRECTS;

bool IsSessionOption(DWORD option) {
    return option == WINHTTP_OPTION_SECURE_PROTOCOLS;
}

bool IsRequestOption(DWORD option) {
    switch (option) {
        case WINHTTP_OPTION_REDIRECT_POLICY:
        case WINHTTP_OPTION_CONNECT_TIMEOUT:
        case WINHTTP_OPTION_SEND_TIMEOUT:
        case WINHTTP_OPTION_RECEIVE_TIMEOUT:
        case WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT:
        case WINHTTP_OPTION_DECOMPRESSION:
        case WINHTTP_OPTION_DISABLE_FEATURE:
            return true;
        default:
            return false;
    }
}

BOOL SetSessionOption(SessionHandle& session, DWORD value) {
    // SSL 2 and 3 are never offered: a mask with no TLS version fails at the handshake.
    if ((value & ~KNOWN_SECURE_PROTOCOLS) != 0 || value == 0) {
        return FailWith(ERROR_INVALID_PARAMETER, FALSE);
    }
    session.pool->SetSecureProtocols(value);
    return TRUE;
}

BOOL SetRequestOption(RequestHandle& request, DWORD option, DWORD value) {
    RequestOptions& options = request.options;
    switch (option) {
        case WINHTTP_OPTION_REDIRECT_POLICY:
            // Only "never": the layer follows no redirect.
            if (value != WINHTTP_OPTION_REDIRECT_POLICY_NEVER) break;
            return TRUE;
        case WINHTTP_OPTION_CONNECT_TIMEOUT:
            options.connectTimeout = value;
            return TRUE;
        case WINHTTP_OPTION_SEND_TIMEOUT:
            options.sendTimeout = value;
            return TRUE;
        case WINHTTP_OPTION_RECEIVE_TIMEOUT:
            options.receiveTimeout = value;
            return TRUE;
        case WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT:
            options.receiveResponseTimeout = value;
            return TRUE;
        case WINHTTP_OPTION_DECOMPRESSION:
            if ((value & ~KNOWN_DECOMPRESSION) != 0) break;
            options.decompression = value;
            return TRUE;
        case WINHTTP_OPTION_DISABLE_FEATURE:
            if ((value & ~KNOWN_DISABLED_FEATURES) != 0) break;
            return TRUE;
        default:
            break;
    }
    return FailWith(ERROR_INVALID_PARAMETER, FALSE);
}

}  // namespace

BOOL WinHttpSetOption(HINTERNET handle, DWORD option, LPVOID buffer, DWORD bufferLength) {
    return Guarded(FALSE, [&]() -> BOOL {
        Handle* target = AnyHandle(handle);
        if (target == nullptr) return FALSE;
        if (!IsSessionOption(option) && !IsRequestOption(option)) {
            return FailWith(ERROR_WINHTTP_INVALID_OPTION, FALSE);
        }
        const bool fits = IsSessionOption(option) ? target->kind() == HandleKind::Session
                                                  : target->kind() == HandleKind::Request;
        if (!fits) return FailWith(ERROR_WINHTTP_INCORRECT_HANDLE_TYPE, FALSE);
        if (buffer == nullptr) return FailWith(ERROR_INVALID_PARAMETER, FALSE);
        if (bufferLength != sizeof(DWORD)) return FailWith(ERROR_INSUFFICIENT_BUFFER, FALSE);
        const DWORD value = *static_cast<const DWORD*>(buffer);
        if (target->kind() == HandleKind::Session) {
            return SetSessionOption(*static_cast<SessionHandle*>(target), value);
        }
        return SetRequestOption(*static_cast<RequestHandle*>(target), option, value);
    });
}
