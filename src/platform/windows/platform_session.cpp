// The platform session: a WinHTTP session handle, opened for an agent text and a set of TLS
// versions. The handle itself stands for the session: nothing else is kept.
#include "platform/seam.h"
#include "platform/windows/winhttp_surface.h"

namespace {

HINTERNET AsHandle(PlatformSession* session) {
    return reinterpret_cast<HINTERNET>(session);
}

DWORD ProtocolFlags(unsigned tls) {
    DWORD flags = 0;
    if ((tls & TLS_VERSION_1_2) != 0) flags |= WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_2;
    if ((tls & TLS_VERSION_1_3) != 0) flags |= WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_3;
    return flags;
}

bool SetProtocols(HINTERNET session, DWORD flags) {
    return WinHttpSetOption(session, WINHTTP_OPTION_SECURE_PROTOCOLS, &flags, sizeof(flags)) !=
           FALSE;
}

}  // namespace

PlatformSession* OpenPlatformSession(const wchar_t* agent, unsigned tls) {
    HINTERNET session = WinHttpOpen(agent, WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                                    WINHTTP_NO_PROXY_BYPASS, 0);
    if (session == nullptr) return nullptr;
    // Versions the system does not know make it refuse the whole set: a WinHTTP without
    // TLS 1.3 then gets TLS 1.2 alone. The result is not examined further: the system's
    // defaults are what is left.
    if (tls != TLS_VERSIONS_PLATFORM_DEFAULT && !SetProtocols(session, ProtocolFlags(tls)) &&
        (tls & TLS_VERSION_1_3) != 0 && (tls & ~TLS_VERSION_1_3) != 0) {
        SetProtocols(session, ProtocolFlags(tls & ~TLS_VERSION_1_3));
    }
    return reinterpret_cast<PlatformSession*>(session);
}

void ClosePlatformSession(PlatformSession* session) {
    if (session != nullptr) WinHttpCloseHandle(AsHandle(session));
}
