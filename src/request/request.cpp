// DoRequest: one GET or POST on a session's platform session, with the fixed header set and
// the session's cookies, capturing status, redirect target, Set-Cookie values and body.
#include "request/request.h"

#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "VelmoranthHttp.h"
#include "request/header_set.h"
#include "request/request_url.h"
#include "request/response_fields.h"
#include "text/header_text.h"

namespace {

// A connection or request handle, closed when the guard goes. Declared connection first and
// request second, the request handle is closed first on every way out.
class HandleGuard {
  public:
    explicit HandleGuard(HINTERNET handle) : handle_(handle) {}
    HandleGuard(const HandleGuard&) = delete;
    HandleGuard& operator=(const HandleGuard&) = delete;
    ~HandleGuard() {
        if (handle_ != nullptr) WinHttpCloseHandle(handle_);
    }
    HINTERNET get() const { return handle_; }

  private:
    HINTERNET handle_;
};

void SetRequestOption(HINTERNET request, DWORD option, DWORD value) {
    WinHttpSetOption(request, option, &value, sizeof(value));
}

void SetRequestOptions(HINTERNET request) {
    SetRequestOption(request, WINHTTP_OPTION_REDIRECT_POLICY, WINHTTP_OPTION_REDIRECT_POLICY_NEVER);
    SetRequestOption(request, WINHTTP_OPTION_CONNECT_TIMEOUT, REQUEST_TIMEOUT);
    SetRequestOption(request, WINHTTP_OPTION_SEND_TIMEOUT, REQUEST_TIMEOUT);
    SetRequestOption(request, WINHTTP_OPTION_RECEIVE_TIMEOUT, REQUEST_TIMEOUT);
    SetRequestOption(request, WINHTTP_OPTION_DECOMPRESSION,
                     WINHTTP_DECOMPRESSION_FLAG_GZIP | WINHTTP_DECOMPRESSION_FLAG_DEFLATE);
    // The session's own cookie list is the only store: the platform must neither keep nor
    // resend cookies of its own.
    SetRequestOption(request, WINHTTP_OPTION_DISABLE_FEATURE, WINHTTP_DISABLE_COOKIES);
}

DWORD QueryStatus(HINTERNET request) {
    DWORD status = 0;
    DWORD length = sizeof(status);
    WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                        WINHTTP_HEADER_NAME_BY_INDEX, &status, &length, WINHTTP_NO_HEADER_INDEX);
    return status;
}

void MergeSetCookies(CookieList& cookies, HINTERNET request) {
    wchar_t fixed[COOKIE_VALUE_CAPACITY];
    std::vector<wchar_t> spare;  // for a value longer than the fixed buffer
    for (DWORD i = 0; i < MAX_SET_COOKIE_VALUES; ++i) {
        DWORD index = i;  // set afresh: the platform advances it only on success
        DWORD error = ERROR_SUCCESS;
        const wchar_t* value = QueryWholeText(request, WINHTTP_QUERY_SET_COOKIE, &index, fixed,
                                              COOKIE_VALUE_CAPACITY, spare, error);
        if (value != nullptr) {
            cookies.ApplySetCookie(value);
        } else if (error == ERROR_WINHTTP_HEADER_NOT_FOUND) {
            break;  // past the last value
        }
        // Any other value that cannot be read is skipped; the ones after it still count.
    }
}

// Reads the body into buffer, at most capacity - 1 bytes, and adds a zero byte. Returns the
// count, or -1 with the read's error when one failed. ended tells whether the platform said
// the body was over before the buffer was full.
int ReadBody(HINTERNET request, char* buffer, int capacity, bool& ended, DWORD& error) {
    const DWORD limit = static_cast<DWORD>(capacity - 1);
    DWORD total = 0;
    do {
        DWORD wanted = limit - total;
        DWORD read = 0;
        if (!WinHttpReadData(request, buffer + total, wanted, &read)) {
            error = GetLastError();
            return -1;
        }
        if (read == 0) {
            ended = wanted > 0;  // a read of nothing asked for says nothing of the end
            break;
        }
        total += read < wanted ? read : wanted;
    } while (total < limit);
    buffer[total] = '\0';
    return static_cast<int>(total);
}

int Fail(int* responseLength, int result) {
    if (responseLength != nullptr) *responseLength = 0;
    return result;
}

int RunRequest(Session& session, const wchar_t* verb, const wchar_t* url, const char* body,
               int bodyLength, char* responseBuffer, int* responseLength,
               const wchar_t* extraHeaders, bool& responseArrived) {
    // The URL, settled here whatever the platform's own split makes of it.
    RequestUrl where;
    if (!ReadRequestUrl(url, where)) return Fail(responseLength, ERR_BAD_URL);
    const bool secure = where.secure;

    if (session.hSession == nullptr) return Fail(responseLength, ERR_CONNECT);
    HandleGuard connection(WinHttpConnect(session.hSession, where.connectHost, where.port, 0));
    if (connection.get() == nullptr) return Fail(responseLength, ERR_CONNECT);
    HandleGuard request(WinHttpOpenRequest(connection.get(), verb, where.target, nullptr,
                                           WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                           secure ? WINHTTP_FLAG_SECURE : 0));
    if (request.get() == nullptr) return Fail(responseLength, ERR_OPEN_REQUEST);

    // Options, the browser-like header set, the caller's lines and the cookies.
    SetRequestOptions(request.get());
    AddFixedHeaders(request.get(), secure, where.host, where.port);
    if (extraHeaders != nullptr && extraHeaders[0] != L'\0') {
        AddHeaderLine(request.get(), extraHeaders);
    }
    const std::wstring& cookieLine = session.cookies.RequestCookieLine();
    if (!cookieLine.empty()) AddHeaderLine(request.get(), cookieLine.c_str());
    int capacity = DEFAULT_RESPONSE_CAPACITY;
    if (responseLength != nullptr && *responseLength >= 1) capacity = *responseLength;
    HintBodyBuffer(request.get(), responseBuffer,
                   responseBuffer != nullptr ? static_cast<DWORD>(capacity - 1) : 0);

    const bool hasBody = bodyLength >= 1;
    const DWORD length = hasBody ? static_cast<DWORD>(bodyLength) : 0;
    if (!WinHttpSendRequest(request.get(), WINHTTP_NO_ADDITIONAL_HEADERS, 0,
                            hasBody ? const_cast<char*>(body) : nullptr, length, length, 0)) {
        session.lastError = GetLastError();
        return Fail(responseLength, ERR_SEND);
    }
    if (!WinHttpReceiveResponse(request.get(), nullptr)) {
        session.lastError = GetLastError();
        return Fail(responseLength, ERR_RECEIVE);
    }
    responseArrived = true;

    // A redirect target is kept for a 3xx only; any other answer clears it.
    const DWORD status = QueryStatus(request.get());
    session.location.clear();
    if (status >= 300 && status <= 399) {
        wchar_t fixed[LOCATION_CAPACITY];
        std::vector<wchar_t> spare;
        DWORD error = ERROR_SUCCESS;
        const wchar_t* location =
            QueryWholeText(request.get(), WINHTTP_QUERY_LOCATION, WINHTTP_NO_HEADER_INDEX, fixed,
                           LOCATION_CAPACITY, spare, error);
        if (location != nullptr) session.location = location;
        SpaceBareCarriageReturns(session.location);
    }

    MergeSetCookies(session.cookies, request.get());

    // A body that breaks off is a failed request, whatever arrived of it; the head's cookies
    // and redirect target stay taken. A body cut only by the caller's capacity is none.
    int count = 0;
    if (responseBuffer != nullptr) {
        bool ended = false;
        DWORD error = ERROR_SUCCESS;
        count = ReadBody(request.get(), responseBuffer, capacity, ended, error);
        if (count < 0) {
            session.lastError = error;
            return Fail(responseLength, ERR_RECEIVE);
        }
        // Some platforms end a body cut by the server as if it were whole.
        if (ended && BodyEndedEarly(request.get(), verb, status, static_cast<DWORD>(count))) {
            session.lastError = ERROR_WINHTTP_CONNECTION_ERROR;
            return Fail(responseLength, ERR_RECEIVE);
        }
    }
    if (responseLength != nullptr) *responseLength = count;

    return static_cast<int>(status);
}

}  // namespace

int DoRequest(Session* session, const wchar_t* verb, const wchar_t* url, const char* body,
              int bodyLength, char* responseBuffer, int* responseLength,
              const wchar_t* extraHeaders) {
    if (url == nullptr) return Fail(responseLength, ERR_BAD_URL);
    if (body == nullptr && bodyLength >= 1) {
        // A body that is not there is refused before anything is opened or sent.
        session->lastError = ERROR_INVALID_PARAMETER;
        return Fail(responseLength, ERR_SEND);
    }
    bool responseArrived = false;
    try {
        return RunRequest(*session, verb, url, body, bodyLength, responseBuffer, responseLength,
                          extraHeaders, responseArrived);
    } catch (...) {
        // Out of memory; the handles are closed already.
        session->lastError = ERROR_NOT_ENOUGH_MEMORY;
        return Fail(responseLength, responseArrived ? ERR_RECEIVE : ERR_SEND);
    }
}
