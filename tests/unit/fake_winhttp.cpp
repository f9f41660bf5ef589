// The fake's WinHttp* operations: each records its call, fails when the script says so, and
// otherwise answers as WinHTTP does for the arguments the library passes.
#include <algorithm>
#include <cstring>
#include <cwctype>

#include "fake_state.h"

using fake::CrackResult;
using fake::Kind;
using fake::Step;
using fake::detail::FindOpen;
using fake::detail::Handle;
using fake::detail::InsideCall;
using fake::detail::NewHandle;
using fake::detail::ShouldFail;
using fake::detail::State;

namespace {

// Plays the WinHTTP calls against the shared State, holding an InsideCall while an operation
// works. The usual path is a trace word, a record of the arguments, checks of handle and
// arguments, the failure rules, and then the answer. A session leads to a connection and then a
// request, which carries its own Response. Its sent and received flags enforce the order: send,
// receive, then query headers or read data. Failures set the thread's last error and return FALSE
// or null.
BOOL Fail(DWORD error) {
    SetLastError(error);
    return FALSE;
}

const char* KindWord(Kind kind) {
    switch (kind) {
        case Kind::Session:
            return "session";
        case Kind::Connection:
            return "connection";
        case Kind::Request:
            return "request";
    }
    return "?";
}

// Only text is lowered, so prefix must already be in lower case.
bool StartsWithNoCase(const std::wstring& text, const wchar_t* prefix) {
    const std::size_t length = std::wcslen(prefix);
    if (text.size() < length) return false;
    for (std::size_t i = 0; i < length; ++i) {
        if (std::towlower(static_cast<wint_t>(text[i])) != static_cast<wint_t>(prefix[i])) {
            return false;
        }
    }
    return true;
}

// Splits an absolute http or https URL as WinHTTP does without escaping: user name and
// password dropped, the path keeps its query and fragment, no other check of the text.
bool ParseUrl(const std::wstring& url, CrackResult& out, DWORD& error) {
    // Index where the authority starts, just past the scheme's two slashes.
    std::size_t rest = 0;
    if (StartsWithNoCase(url, L"http://")) {
        out.scheme = INTERNET_SCHEME_HTTP;
        rest = 7;
    } else if (StartsWithNoCase(url, L"https://")) {
        out.scheme = INTERNET_SCHEME_HTTPS;
        rest = 8;
    } else {
        error = ERROR_WINHTTP_UNRECOGNIZED_SCHEME;
        return false;
    }
    const std::size_t slash = url.find(L'/', rest);
    // The authority runs up to the first slash or, without one, to the end. For "u:p@h:8080" the
    // steps below drop "u:p@", then split off port 8080 and leave "h" as the host.
    std::wstring authority =
        url.substr(rest, slash == std::wstring::npos ? std::wstring::npos : slash - rest);
    out.path = slash == std::wstring::npos ? std::wstring() : url.substr(slash);
    // Searching from the right drops the whole user part even when the password itself contains an
    // at sign.
    const std::size_t at = authority.rfind(L'@');
    if (at != std::wstring::npos) authority.erase(0, at + 1);
    // An IPv6 literal keeps its brackets and its colons.
    const std::size_t close = authority.front() == L'[' ? authority.find(L']') : 0;
    // The search starts at the closing bracket, so in "[::1]:81" it finds the colon at index 5 and
    // not one inside the literal. With an unclosed bracket no port is split off.
    const std::size_t colon =
        close == std::wstring::npos ? std::wstring::npos : authority.find(L':', close);
    // The scheme's default port is set first and stays when the colon is missing or has no digits
    // after it.
    out.port = out.scheme == INTERNET_SCHEME_HTTPS ? INTERNET_DEFAULT_HTTPS_PORT
                                                   : INTERNET_DEFAULT_HTTP_PORT;
    if (colon != std::wstring::npos) {
        const std::wstring digits = authority.substr(colon + 1);
        authority.erase(colon);
        if (!digits.empty()) {
            unsigned long port = 0;
            for (wchar_t c : digits) {
                // The limit is tested after each digit, so a long run of digits is rejected before
                // the number can overflow: 65536 fails on its last digit.
                if (c < L'0' || c > L'9' || (port = port * 10 + (c - L'0')) > 65535) {
                    error = ERROR_WINHTTP_INVALID_URL;
                    return false;
                }
            }
            out.port = static_cast<INTERNET_PORT>(port);  // an explicit 0 stays 0
        }
    }
    // Tested after the port is cut off, so an authority of just ":80" is rejected too.
    if (authority.empty()) {
        error = ERROR_WINHTTP_INVALID_URL;
        return false;
    }
    out.host = authority;
    return true;
}

// Copies part into a wanted component buffer; false when it does not fit (length then tells
// the size needed, terminator included).
bool CopyPart(const std::wstring& part, LPWSTR buffer, DWORD& length) {
    // A null buffer means the caller does not want this part, and its length is left as it was.
    if (buffer == nullptr) return true;
    // The length is a capacity on the way in. For "host", a capacity of 4 fails and reports 5,
    // while a capacity of 5 succeeds and reports 4, without the terminator.
    if (part.size() + 1 > length) {
        length = static_cast<DWORD>(part.size() + 1);
        return false;
    }
    std::wmemcpy(buffer, part.c_str(), part.size() + 1);
    length = static_cast<DWORD>(part.size());
    return true;
}

std::vector<std::wstring> HeaderValues(const fake::Response& response, DWORD level) {
    if (level == WINHTTP_QUERY_SET_COOKIE) return response.setCookies;
    if (level == WINHTTP_QUERY_LOCATION && response.location) return {*response.location};
    if (level == fake::QUERY_REFRESH && response.refresh) return {*response.refresh};
    if (level == WINHTTP_QUERY_CONTENT_LENGTH && response.contentLength) {
        return {*response.contentLength};
    }
    if (level == WINHTTP_QUERY_CONTENT_ENCODING && response.contentEncoding) {
        return {*response.contentEncoding};
    }
    if (level == WINHTTP_QUERY_TRANSFER_ENCODING && response.transferEncoding) {
        return {*response.transferEncoding};
    }
    return {};
}

}  // namespace

HINTERNET WinHttpOpen(LPCWSTR agent, DWORD accessType, LPCWSTR proxyName, LPCWSTR proxyBypass,
                      DWORD flags) {
    // Must come before the InsideCall: waiting with the fake's lock held would block every other
    // thread that calls the fake.
    fake::detail::StopIfOpenPauseArmed();
    InsideCall call;
    State& s = call.state();
    s.trace.push_back("open");
    DWORD error = 0;
    HINTERNET result =
        ShouldFail(s, Step::Open, error) ? nullptr : NewHandle(s, Kind::Session, nullptr);
    // A failed open is recorded as well, with a null result.
    s.opens.push_back(fake::OpenCall{agent != nullptr ? agent : L"", accessType,
                                     proxyName != nullptr, proxyBypass != nullptr, flags, result});
    if (result == nullptr) {
        SetLastError(error);
    } else {
        fake::detail::LogSessionHandle(s, "open", result);
    }
    return result;
}

BOOL WinHttpCloseHandle(HINTERNET handle) {
    InsideCall call;
    State& s = call.state();
    auto found = s.handles.find(handle);
    if (found == s.handles.end()) {
        s.trace.push_back("close unknown");
        s.closes.push_back(fake::CloseCall{handle, std::nullopt, false});
        ++s.badCloses;
        return Fail(ERROR_INVALID_HANDLE);
    }
    Handle& closing = found->second;
    s.trace.push_back(std::string("close ") + KindWord(closing.kind));
    s.closes.push_back(fake::CloseCall{handle, closing.kind, closing.open});
    if (!closing.open) {
        ++s.badCloses;
        return Fail(ERROR_INVALID_HANDLE);
    }
    for (const auto& [value, child] : s.handles) {
        if (child.parent == handle && child.open) ++s.parentsClosedFirst;
    }
    closing.open = false;
    if (closing.kind == Kind::Session) fake::detail::LogSessionHandle(s, "close", handle);
    // As on Windows: a handle closed is a call that succeeded and says so in the last error.
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL WinHttpSetOption(HINTERNET handle, DWORD option, LPVOID buffer, DWORD bufferLength) {
    InsideCall call;
    State& s = call.state();
    s.trace.push_back("option " + std::to_string(option));
    DWORD value = 0;
    // The value is read only when the length is that of a DWORD; for other lengths the record
    // shows 0.
    if (buffer != nullptr && bufferLength == sizeof(DWORD)) std::memcpy(&value, buffer, 4);
    fake::OptionCall record{handle, option, value, bufferLength, false};
    DWORD error = 0;
    auto target = s.handles.find(handle);
    // Options are accepted on handles of every kind, so this looks in the map directly; FindOpen
    // would demand one kind.
    if (target == s.handles.end() || !target->second.open) {
        error = ERROR_INVALID_HANDLE;
    } else if (buffer == nullptr) {
        error = ERROR_INVALID_PARAMETER;
    } else if (!ShouldFail(s, Step::SetOption, error)) {
        // Reached only when no failure rule applied. The first refusal that matches wins, and one
        // without a value matches whatever value is set.
        for (const fake::detail::OptionRule& rule : s.optionRules) {
            if (rule.option == option && (!rule.value || *rule.value == value)) {
                error = rule.error;
                break;
            }
        }
    }
    // Acceptance is read from the error code, so a scripted refusal needs a non-zero error.
    record.accepted = error == 0;
    s.options.push_back(record);
    return record.accepted ? TRUE : Fail(error);
}

BOOL WinHttpCrackUrl(LPCWSTR url, DWORD urlLength, DWORD flags, URL_COMPONENTS* components) {
    InsideCall call;
    State& s = call.state();
    s.trace.push_back("crack");
    // A call with a null argument leaves its trace word but no crack record, since the record
    // reads through both pointers.
    if (url == nullptr || components == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    URL_COMPONENTS& c = *components;
    // Recorded before the answer is written, because the length fields hold capacities now and are
    // overwritten with lengths below.
    s.cracks.push_back(fake::CrackCall{
        url, urlLength, flags, c.dwStructSize, c.lpszHostName != nullptr, c.dwHostNameLength,
        c.lpszUrlPath != nullptr, c.dwUrlPathLength,
        c.lpszScheme != nullptr || c.dwSchemeLength != 0 || c.lpszUserName != nullptr ||
            c.dwUserNameLength != 0 || c.lpszPassword != nullptr || c.dwPasswordLength != 0 ||
            c.lpszExtraInfo != nullptr || c.dwExtraInfoLength != 0});
    if (c.dwStructSize != sizeof(URL_COMPONENTS)) return Fail(ERROR_INVALID_PARAMETER);
    DWORD error = 0;
    if (ShouldFail(s, Step::Crack, error)) return Fail(error);
    CrackResult parts;
    // A scripted crack skips parsing, but it still goes through the buffer size rules below.
    if (s.crack) {
        parts = *s.crack;
    } else if (!ParseUrl(urlLength == 0 ? std::wstring(url) : std::wstring(url, urlLength), parts,
                         error)) {
        return Fail(error);
    }
    // Scheme and port are filled in even when a buffer then turns out too small.
    c.nScheme = parts.scheme;
    c.nPort = parts.port;
    // Both parts are copied before the results are combined, so a host that does not fit does not
    // keep the path's needed size from being reported.
    const bool hostFits = CopyPart(parts.host, c.lpszHostName, c.dwHostNameLength);
    const bool pathFits = CopyPart(parts.path, c.lpszUrlPath, c.dwUrlPathLength);
    return hostFits && pathFits ? TRUE : Fail(ERROR_INSUFFICIENT_BUFFER);
}

HINTERNET WinHttpConnect(HINTERNET session, LPCWSTR serverName, INTERNET_PORT serverPort,
                         DWORD reserved) {
    InsideCall call;
    State& s = call.state();
    s.trace.push_back("connect");
    // Preset for a bad session handle. FindOpen then ends the condition early, so ShouldFail
    // neither replaces the error nor counts the call.
    DWORD error = ERROR_INVALID_HANDLE;
    HINTERNET result = nullptr;
    if (FindOpen(s, session, Kind::Session) != nullptr && !ShouldFail(s, Step::Connect, error)) {
        result = NewHandle(s, Kind::Connection, session);
    }
    s.connects.push_back(fake::ConnectCall{session, serverName != nullptr ? serverName : L"",
                                           serverPort, reserved, result});
    if (result == nullptr) SetLastError(error);
    return result;
}

HINTERNET WinHttpOpenRequest(HINTERNET connect, LPCWSTR verb, LPCWSTR objectName, LPCWSTR version,
                             LPCWSTR referrer, LPCWSTR* acceptTypes, DWORD flags) {
    InsideCall call;
    State& s = call.state();
    s.trace.push_back("open-request");
    DWORD error = ERROR_INVALID_HANDLE;
    HINTERNET result = nullptr;
    if (FindOpen(s, connect, Kind::Connection) != nullptr &&
        !ShouldFail(s, Step::OpenRequest, error)) {
        // The response is bound to the request here. A failed open does not get this far, so a
        // queued response stays for the next request.
        result = NewHandle(s, Kind::Request, connect);
    }
    s.openRequests.push_back(fake::OpenRequestCall{
        connect, verb != nullptr ? verb : L"", objectName != nullptr ? objectName : L"",
        version != nullptr, referrer != nullptr, acceptTypes != nullptr, flags, result});
    if (result == nullptr) SetLastError(error);
    return result;
}

BOOL WinHttpAddRequestHeaders(HINTERNET request, LPCWSTR headers, DWORD headersLength,
                              DWORD modifiers) {
    InsideCall call;
    State& s = call.state();
    s.trace.push_back("header");
    std::wstring text;
    if (headers != nullptr) {
        // A length of -1 means the text runs to its terminator; other lengths are taken as a count
        // of units.
        text = headersLength == static_cast<DWORD>(-1) ? std::wstring(headers)
                                                       : std::wstring(headers, headersLength);
    }
    s.headers.push_back(fake::HeaderCall{request, text, headersLength, modifiers});
    DWORD error = ERROR_INVALID_HANDLE;
    if (FindOpen(s, request, Kind::Request) == nullptr) return Fail(error);
    // Calls rejected for a bad handle or argument do not count against the AddHeader failure
    // rules.
    if (headers == nullptr || headersLength == 0) return Fail(ERROR_INVALID_PARAMETER);
    if (ShouldFail(s, Step::AddHeader, error)) return Fail(error);
    return TRUE;
}

BOOL WinHttpSendRequest(HINTERNET request, LPCWSTR headers, DWORD headersLength, LPVOID optional,
                        DWORD optionalLength, DWORD totalLength, DWORD_PTR context) {
    InsideCall call;
    State& s = call.state();
    s.trace.push_back("send");
    fake::SendCall record{request,        headers != nullptr, headersLength, optional,
                          optionalLength, totalLength,        context,       {}};
    // The bytes are copied because the caller's buffer may be gone when a test looks at the
    // record.
    if (optional != nullptr) record.body.assign(static_cast<const char*>(optional), optionalLength);
    s.sends.push_back(record);
    Handle* handle = FindOpen(s, request, Kind::Request);
    if (handle == nullptr) return Fail(ERROR_INVALID_HANDLE);
    if (optional == nullptr && optionalLength != 0) return Fail(ERROR_INVALID_PARAMETER);
    DWORD error = 0;
    if (ShouldFail(s, Step::Send, error)) return Fail(error);
    // WinHttpReceiveResponse refuses the request until this is set.
    handle->sent = true;
    return TRUE;
}

BOOL WinHttpReceiveResponse(HINTERNET request, LPVOID /*reserved*/) {
    InsideCall call;
    State& s = call.state();
    s.trace.push_back("receive");
    // Counts every call, including those that fail below.
    ++s.receives;
    Handle* handle = FindOpen(s, request, Kind::Request);
    if (handle == nullptr) return Fail(ERROR_INVALID_HANDLE);
    if (!handle->sent) return Fail(ERROR_WINHTTP_INCORRECT_HANDLE_STATE);
    DWORD error = 0;
    if (ShouldFail(s, Step::Receive, error)) return Fail(error);
    // From here on, header queries and reads are allowed on the request.
    handle->received = true;
    return TRUE;
}

BOOL WinHttpQueryHeaders(HINTERNET request, DWORD infoLevel, LPCWSTR name, LPVOID buffer,
                         LPDWORD bufferLength, LPDWORD index) {
    InsideCall call;
    State& s = call.state();
    s.trace.push_back("query " + std::to_string(infoLevel & ~WINHTTP_QUERY_FLAG_NUMBER));
    s.queries.push_back(fake::QueryCall{request, infoLevel, name != nullptr,
                                        bufferLength != nullptr ? *bufferLength : 0,
                                        index != nullptr, index != nullptr ? *index : 0, true, 0});
    auto fail = [&](DWORD error) {
        s.queries.back().succeeded = false;
        s.queries.back().error = error;
        return Fail(error);
    };
    Handle* handle = FindOpen(s, request, Kind::Request);
    if (handle == nullptr) return fail(ERROR_INVALID_HANDLE);
    if (!handle->received) return fail(ERROR_WINHTTP_INCORRECT_HANDLE_STATE);
    if (bufferLength == nullptr || name != nullptr) return fail(ERROR_INVALID_PARAMETER);

    if (infoLevel == (WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER)) {
        if (!handle->response.status) return fail(ERROR_WINHTTP_INVALID_SERVER_RESPONSE);
        if (buffer == nullptr || *bufferLength < sizeof(DWORD)) {
            *bufferLength = sizeof(DWORD);
            return fail(ERROR_INSUFFICIENT_BUFFER);
        }
        const DWORD status = *handle->response.status;
        std::memcpy(buffer, &status, sizeof(status));
        *bufferLength = sizeof(DWORD);
        return TRUE;
    }
    if ((infoLevel & WINHTTP_QUERY_FLAG_NUMBER) != 0) return fail(ERROR_WINHTTP_HEADER_NOT_FOUND);

    const std::vector<std::wstring> values = HeaderValues(handle->response, infoLevel);
    const DWORD occurrence = index != nullptr ? *index : 0;
    if (occurrence >= values.size()) return fail(ERROR_WINHTTP_HEADER_NOT_FOUND);
    const std::wstring& value = values[occurrence];
    const DWORD needed = static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t));
    for (const fake::Response::Unreadable& rule : handle->response.unreadable) {
        if (rule.level != infoLevel || rule.index != occurrence) continue;
        if (rule.error == ERROR_INSUFFICIENT_BUFFER) {
            *bufferLength = needed;
            if (index != nullptr && handle->response.shortBufferMovesIndex) ++*index;
        }
        return fail(rule.error);
    }
    if (buffer == nullptr || *bufferLength < needed) {
        *bufferLength = needed;  // the buffer is not touched, the index moves only when told to
        if (index != nullptr && handle->response.shortBufferMovesIndex) ++*index;
        return fail(ERROR_INSUFFICIENT_BUFFER);
    }
    std::memcpy(buffer, value.c_str(), needed);
    *bufferLength = needed - sizeof(wchar_t);
    if (index != nullptr) ++*index;
    return TRUE;
}

BOOL WinHttpReadData(HINTERNET request, LPVOID buffer, DWORD bytesToRead, LPDWORD bytesRead) {
    InsideCall call;
    State& s = call.state();
    s.trace.push_back("read");
    // Starts as a failed read of 0 bytes, so the early returns need no correction; success fills
    // it in at the end.
    s.reads.push_back(fake::ReadCall{request, bytesToRead, 0, false});
    Handle* handle = FindOpen(s, request, Kind::Request);
    if (handle == nullptr) return Fail(ERROR_INVALID_HANDLE);
    if (!handle->received) return Fail(ERROR_WINHTTP_INCORRECT_HANDLE_STATE);
    if (bytesRead == nullptr || (buffer == nullptr && bytesToRead != 0)) {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    DWORD error = 0;
    if (ShouldFail(s, Step::Read, error)) return Fail(error);
    const std::string& body = handle->response.body;
    // The position never passes the end of the body, because each count is capped by what is left,
    // so the subtraction cannot wrap.
    std::size_t count = std::min<std::size_t>(bytesToRead, body.size() - handle->bodyPosition);
    // With a body of 10 bytes, a chunk size of 4 and 8 bytes wanted, successive reads give 4, 4, 2
    // and then 0. A successful read of 0 bytes marks the end.
    if (handle->response.chunkSize != 0) count = std::min(count, handle->response.chunkSize);
    // A null buffer is allowed when 0 bytes are wanted, so an empty copy is skipped.
    if (count != 0) std::memcpy(buffer, body.data() + handle->bodyPosition, count);
    handle->bodyPosition += count;
    *bytesRead = static_cast<DWORD>(count);
    s.reads.back().read = *bytesRead;
    s.reads.back().succeeded = true;
    return TRUE;
}
