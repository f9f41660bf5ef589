// WinHttpOpenRequest, WinHttpAddRequestHeaders, WinHttpSendRequest, WinHttpReceiveResponse and
// WinHttpReadData. Connect, name and TLS failures surface at send, a missing or broken
// response at receive, a broken body at read.
#include <charconv>
#include <cwchar>
#include <string>

#include "body_buffer.h"
#include "escape.h"
#include "guard.h"
#include "layer_handles.h"
#include "text.h"
#include "text/header_text.h"

namespace {

// A server name that can stand between "//" and ":port" in a URL: a name (non-ASCII allowed,
// for international names) or a bracketed IPv6 literal. Anything else could not be resolved.
bool IsHostName(const std::string& host) {
    std::string_view name = host;
    // ':' and '%' stand in an address literal (a zone), never in a name.
    bool literal = false;
    // "[::1]" is checked as "::1" with colons allowed. "[]" is too short to be unwrapped, so its
    // bracket is refused in the loop below.
    if (name.size() > 2 && name.front() == '[' && name.back() == ']') {
        name = name.substr(1, name.size() - 2);
        literal = true;
    }
    if (name.empty()) return false;
    for (char c : name) {
        switch (c) {
            case '/':
            case '?':
            case '#':
            case '@':
            case '[':
            case ']':
            case '\\':
            case ' ':
                return false;
            case ':':
            case '%':
                // Without brackets a colon would run into the port: "example.com:80" is refused
                // here, since WinHttpOpenRequest appends ":port" itself.
                if (!literal) return false;
                break;
            default:
                if (IsHeaderControlOrTab(c)) return false;
                break;
        }
    }
    return true;
}

// Adds the header text (length units, or up to its zero when length is -1) to the request.
DWORD AddHeaders(RequestHandle& request, LPCWSTR headers, DWORD length) {
    // The length is a DWORD, so -1 arrives as its largest value and is compared in that type; only
    // then must the text end in a zero.
    const std::size_t units = length == static_cast<DWORD>(-1) ? std::wcslen(headers) : length;
    return request.request.headers.Add(headers, units);
}

}  // namespace

HINTERNET WinHttpOpenRequest(HINTERNET connect, LPCWSTR verb, LPCWSTR objectName, LPCWSTR version,
                             LPCWSTR referrer, LPCWSTR* acceptTypes, DWORD flags) {
    return Guarded<HINTERNET>(nullptr, [&]() -> HINTERNET {
        ConnectHandle* server = HandleAs<ConnectHandle>(connect);
        if (server == nullptr) return nullptr;
        OutgoingRequest request;
        // A null or empty verb means GET. The comparison is exact, so "get" is not turned into
        // "GET" but goes through ToUtf8 as spelled.
        const bool get = verb == nullptr || verb[0] == L'\0' || std::wcscmp(verb, L"GET") == 0;
        request.verb = get ? std::string("GET") : ToUtf8(verb);
        // The verb starts the request line: it must be a token, or it could add to it.
        if (!IsToken(request.verb) ||
            (version != nullptr && std::wcscmp(version, L"HTTP/1.1") != 0)) {
            return FailWith<HINTERNET>(ERROR_INVALID_PARAMETER, nullptr);
        }
        request.secure = (flags & WINHTTP_FLAG_SECURE) != 0;
        INTERNET_PORT port = server->port;
        if (port == 0)
            port = request.secure ? INTERNET_DEFAULT_HTTPS_PORT : INTERNET_DEFAULT_HTTP_PORT;
        char digits[8];
        // to_chars writes no terminating zero, so digitsEnd marks where the text stops; the
        // largest 16-bit port, 65535, takes five of the eight characters.
        const auto [digitsEnd, ignored] = std::to_chars(digits, digits + sizeof(digits), port);
        (void)ignored;
        request.url.reserve(8 + server->host.size() + sizeof(digits) + 16);
        request.url.append(request.secure ? "https://" : "http://")
            .append(server->host)
            .append(":")
            .append(digits, digitsEnd);
        AppendObjectName(objectName, request.url);

        if (referrer != nullptr && referrer[0] != L'\0') {
            const std::wstring line = std::wstring(L"Referer: ") + referrer;
            if (request.headers.Add(line.c_str(), line.size()) != ERROR_SUCCESS) {
                return FailWith<HINTERNET>(ERROR_INVALID_PARAMETER, nullptr);
            }
        }
        // The array ends at its first null pointer. Each type becomes an Accept line of its own,
        // so two types give two lines, and one refused line fails the whole open.
        for (LPCWSTR* type = acceptTypes; type != nullptr && *type != nullptr; ++type) {
            const std::wstring line = std::wstring(L"Accept: ") + *type;
            if (request.headers.Add(line.c_str(), line.size()) != ERROR_SUCCESS) {
                return FailWith<HINTERNET>(ERROR_INVALID_PARAMETER, nullptr);
            }
        }

        auto* handle = new RequestHandle(server->pool, std::move(request));
        // An unfit host does not fail the open. The error is kept on the handle and
        // WinHttpSendRequest returns it before making a transfer, so the URL built above is never
        // used.
        if (!IsHostName(server->host)) handle->hostError = ERROR_WINHTTP_NAME_NOT_RESOLVED;
        return ToHinternet(handle);
    });
}

BOOL WinHttpAddRequestHeaders(HINTERNET request, LPCWSTR headers, DWORD headersLength,
                              DWORD modifiers) {
    return Guarded(FALSE, [&]() -> BOOL {
        RequestHandle* r = HandleAs<RequestHandle>(request);
        if (r == nullptr) return FALSE;
        // A length of 0 is an error here, whereas WinHttpSendRequest takes it to mean that there
        // are no extra headers.
        if (headers == nullptr || headersLength == 0 || modifiers != WINHTTP_ADDREQ_FLAG_ADD) {
            return FailWith(ERROR_INVALID_PARAMETER, FALSE);
        }
        // Headers can be added only before the send, which is when the request is handed to the
        // transfer.
        if (r->stage != RequestHandle::Stage::Open) {
            return FailWith(ERROR_WINHTTP_INCORRECT_HANDLE_STATE, FALSE);
        }
        const DWORD error = AddHeaders(*r, headers, headersLength);
        return error == ERROR_SUCCESS ? TRUE : FailWith(error, FALSE);
    });
}

BOOL WinHttpSendRequest(HINTERNET request, LPCWSTR headers, DWORD headersLength, LPVOID optional,
                        DWORD optionalLength, DWORD totalLength, DWORD_PTR context) {
    (void)context;  // synchronous use only: nothing is called back
    return Guarded(FALSE, [&]() -> BOOL {
        RequestHandle* r = HandleAs<RequestHandle>(request);
        if (r == nullptr) return FALSE;
        // The whole body comes with this call: there is no WinHttpWriteData.
        if ((optional == nullptr && optionalLength > 0) || totalLength != optionalLength) {
            return FailWith(ERROR_INVALID_PARAMETER, FALSE);
        }
        if (r->stage != RequestHandle::Stage::Open) {
            return FailWith(ERROR_WINHTTP_INCORRECT_HANDLE_STATE, FALSE);
        }
        // Done while the stage is still Open, so a refused header block leaves the request open
        // for another send.
        if (headers != nullptr && headersLength != 0) {
            const DWORD error = AddHeaders(*r, headers, headersLength);
            if (error != ERROR_SUCCESS) return FailWith(error, FALSE);
        }
        // Failed is set in advance and replaced by Sent only at the end. Any return or exception
        // in between therefore leaves the request unusable for another send, a receive or a read.
        r->stage = RequestHandle::Stage::Failed;
        if (r->hostError != ERROR_SUCCESS) return FailWith(r->hostError, FALSE);
        // The transfer is made with the options as they stand now, which is why HintBodyBuffer
        // changes them only while the stage is Open.
        r->transfer.emplace(r->pool, r->options);
        const DWORD error =
            r->transfer->Send(r->request, static_cast<const char*>(optional), optionalLength);
        if (error != ERROR_SUCCESS) return FailWith(error, FALSE);
        r->stage = RequestHandle::Stage::Sent;
        return TRUE;
    });
}

BOOL WinHttpReceiveResponse(HINTERNET request, LPVOID reserved) {
    return Guarded(FALSE, [&]() -> BOOL {
        RequestHandle* r = HandleAs<RequestHandle>(request);
        if (r == nullptr) return FALSE;
        if (reserved != nullptr) return FailWith(ERROR_INVALID_PARAMETER, FALSE);
        if (r->stage != RequestHandle::Stage::Sent) {
            return FailWith(ERROR_WINHTTP_INCORRECT_HANDLE_STATE, FALSE);
        }
        // The same pattern as in the send: Received is reached only when WaitHeaders succeeds.
        // After a failure a second receive is refused for its stage, and so are reads.
        r->stage = RequestHandle::Stage::Failed;
        const DWORD error = r->transfer->WaitHeaders();
        if (error != ERROR_SUCCESS) return FailWith(error, FALSE);
        r->stage = RequestHandle::Stage::Received;
        return TRUE;
    });
}

void HintBodyBuffer(HINTERNET request, void* buffer, DWORD bytes) {
    // A hint, not a call that can fail: the thread's last error stays as it was.
    const DWORD lastError = GetLastError();
    Guarded(0, [&] {
        RequestHandle* r = HandleAs<RequestHandle>(request);
        // A hint for a wrong handle, or one that comes after the send, is dropped silently.
        if (r != nullptr && r->stage == RequestHandle::Stage::Open) {
            r->options.bodyBuffer = static_cast<char*>(buffer);
            // A null buffer withdraws an earlier hint; its capacity becomes 0 whatever bytes says,
            // so the two fields agree.
            r->options.bodyCapacity = buffer != nullptr ? bytes : 0;
        }
        return 0;
    });
    // Restored last, because the handle check or Guarded may have changed the error in between.
    SetLastError(lastError);
}

BOOL WinHttpReadData(HINTERNET request, LPVOID buffer, DWORD bytesToRead, LPDWORD bytesRead) {
    return Guarded(FALSE, [&]() -> BOOL {
        RequestHandle* r = HandleAs<RequestHandle>(request);
        if (r == nullptr) return FALSE;
        // A null buffer is accepted when nothing is to be read into it.
        if (buffer == nullptr && bytesToRead > 0) return FailWith(ERROR_INVALID_PARAMETER, FALSE);
        // The stage stays Received after a read, so the body can be taken in as many calls as the
        // caller likes.
        if (r->stage != RequestHandle::Stage::Received) {
            return FailWith(ERROR_WINHTTP_INCORRECT_HANDLE_STATE, FALSE);
        }
        std::size_t read = 0;
        const DWORD error = r->transfer->Read(static_cast<char*>(buffer), bytesToRead, read);
        // Written on failure too, with the count Read reported or the initial 0. The refusals
        // above return earlier and leave *bytesRead untouched.
        if (bytesRead != nullptr) *bytesRead = static_cast<DWORD>(read);
        return error == ERROR_SUCCESS ? TRUE : FailWith(error, FALSE);
    });
}
