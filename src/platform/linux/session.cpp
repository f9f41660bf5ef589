// WinHttpOpen, WinHttpConnect and WinHttpCloseHandle: no network I/O happens here.
#include <cwchar>

#include "curl_global.h"
#include "guard.h"
#include "layer_handles.h"
#include "text.h"

// The arguments are checked before libcurl is set up, so a refused call leaves its global state
// untouched. The new handle starts with a pool of its own.
HINTERNET WinHttpOpen(LPCWSTR agent, DWORD accessType, LPCWSTR proxyName, LPCWSTR proxyBypass,
                      DWORD flags) {
    return Guarded<HINTERNET>(nullptr, [&]() -> HINTERNET {
        // The default proxy set-up is the only one: libcurl takes it from the environment.
        if (accessType != WINHTTP_ACCESS_TYPE_DEFAULT_PROXY || proxyName != nullptr ||
            proxyBypass != nullptr || flags != 0) {
            return FailWith<HINTERNET>(ERROR_INVALID_PARAMETER, nullptr);
        }
        if (!EnsureCurlGlobal()) return FailWith<HINTERNET>(ERROR_WINHTTP_INTERNAL_ERROR, nullptr);
        // A null agent becomes an empty string here, and the pool then has no User-Agent line to
        // offer.
        auto pool = std::make_shared<SessionPool>(ToUtf8(agent));
        return ToHinternet(new SessionHandle(std::move(pool)));
    });
}

// Opens nothing on the wire: the name is only converted and stored with the port.
HINTERNET WinHttpConnect(HINTERNET session, LPCWSTR serverName, INTERNET_PORT serverPort,
                         DWORD reserved) {
    return Guarded<HINTERNET>(nullptr, [&]() -> HINTERNET {
        SessionHandle* owner = HandleAs<SessionHandle>(session);
        if (owner == nullptr) return nullptr;
        // The null test has to come first, as the next one reads the first unit.
        if (serverName == nullptr || serverName[0] == L'\0' || reserved != 0) {
            return FailWith<HINTERNET>(ERROR_INVALID_PARAMETER, nullptr);
        }
        // The connection is given the session's shared pool rather than the session handle.
        return ToHinternet(new ConnectHandle(owner->pool, ToUtf8(serverName), serverPort));
    });
}

// A value that AnyHandle turns down gives FALSE before anything is deleted.
BOOL WinHttpCloseHandle(HINTERNET handle) {
    return Guarded(FALSE, [&]() -> BOOL {
        Handle* object = AnyHandle(handle);
        if (object == nullptr) return FALSE;
        delete object;
        return TRUE;
    });
}
