// DoRequest: one GET or POST on a session's platform session, with the fixed header set and
// the session's cookies; the platform performs it, and the outcome becomes the result code,
// the stored redirect target, the merged cookies and the body's length.
#include "request/request.h"

#include <cwchar>
#include <string>

#include "VelmoranthHttp.h"
#include "platform/seam.h"
#include "request/header_set.h"
#include "request/request_url.h"
#include "text/header_text.h"

namespace {

int FailWith(int* responseLength, int result) {
    if (responseLength != nullptr) *responseLength = 0;
    return result;
}

int RunRequest(Session& session, const wchar_t* verb, const wchar_t* url, const char* body,
               int bodyLength, char* responseBuffer, int* responseLength,
               const wchar_t* extraHeaders, RequestOutcome& outcome) {
    // The URL, settled here whatever the platform's own reading makes of it.
    RequestUrl where;
    if (!ReadRequestUrl(url, where)) return FailWith(responseLength, ERR_BAD_URL);
    if (session.hSession == nullptr) return FailWith(responseLength, ERR_CONNECT);
    if (!TargetFits(where)) {
        SetThreadLastError(PLATFORM_ERROR_INSUFFICIENT_BUFFER);
        return FailWith(responseLength, ERR_BAD_URL);
    }

    // The browser-like header set, the caller's line and the cookies.
    HeaderSet headers(where.secure, where.host, where.hostLength, where.port);
    if (extraHeaders != nullptr && extraHeaders[0] != L'\0') {
        headers.Add(extraHeaders, std::wcslen(extraHeaders));
    }
    const std::wstring& cookieLine = session.cookies.RequestCookieLine();
    if (!cookieLine.empty()) headers.Add(cookieLine.c_str(), cookieLine.size());

    int capacity = DEFAULT_RESPONSE_CAPACITY;
    if (responseLength != nullptr && *responseLength >= 1) capacity = *responseLength;
    const bool hasBody = bodyLength >= 1;

    RequestDescription request = {};
    request.verb = verb;
    request.scheme = where.scheme.data();
    request.schemeLength = where.scheme.size();
    request.secure = where.secure;
    request.host = where.host;
    request.port = where.port;
    request.portWritten = where.portWritten;
    request.target = where.target.data();
    request.targetLength = where.target.size();
    request.lines = headers.lines();
    request.lineCount = headers.count();
    request.body = hasBody ? body : nullptr;
    request.bodyLength = hasBody ? static_cast<std::size_t>(bodyLength) : 0;
    request.bounds = RequestBounds{REQUEST_TIMEOUT, REQUEST_TIMEOUT, REQUEST_TIMEOUT, HEAD_TIMEOUT};
    request.sink = responseBuffer;
    request.sinkCapacity = responseBuffer != nullptr ? static_cast<std::size_t>(capacity - 1) : 0;
    PerformRequest(session.hSession, request, outcome);

    switch (outcome.failedAt) {
        case RequestStage::None:
            break;
        case RequestStage::Url:
            return FailWith(responseLength, ERR_BAD_URL);
        case RequestStage::Connect:
            return FailWith(responseLength, ERR_CONNECT);
        case RequestStage::Open:
            return FailWith(responseLength, ERR_OPEN_REQUEST);
        case RequestStage::Send:
            session.lastError = outcome.error;
            return FailWith(responseLength, ERR_SEND);
        case RequestStage::Receive:
            session.lastError = outcome.error;
            return FailWith(responseLength, ERR_RECEIVE);
    }

    // The head's results are applied whole or not at all. A redirect target is kept for a 3xx
    // only; any other answer clears it. The merge, the one step that can run out of memory,
    // comes first and takes itself back when it does; the target is then swapped in.
    const std::uint32_t status = outcome.status;
    std::wstring location;
    if (status >= 300 && status <= 399) {
        location.swap(outcome.location);
        SpaceBareCarriageReturns(location);
    }
    session.cookies.ApplySetCookies(outcome.setCookies);
    session.location.swap(location);

    // A body that breaks off is a failed request, whatever arrived of it; the head's cookies
    // and redirect target stay taken. A body cut only by the caller's capacity is none.
    if (outcome.bodyEnd == BodyEnd::Failed) {
        session.lastError = outcome.bodyError;
        return FailWith(responseLength, ERR_RECEIVE);
    }
    std::size_t count = 0;
    if (responseBuffer != nullptr) {
        count = outcome.bodyBytes;
        responseBuffer[count] = '\0';
    }
    if (responseLength != nullptr) *responseLength = static_cast<int>(count);
    return static_cast<int>(status);
}

}  // namespace

int DoRequest(Session* session, const wchar_t* verb, const wchar_t* url, const char* body,
              int bodyLength, char* responseBuffer, int* responseLength,
              const wchar_t* extraHeaders) {
    if (url == nullptr) return FailWith(responseLength, ERR_BAD_URL);
    if (body == nullptr && bodyLength >= 1) {
        // A body that is not there is refused before anything is opened or sent.
        session->lastError = PLATFORM_ERROR_INVALID_PARAMETER;
        return FailWith(responseLength, ERR_SEND);
    }
    RequestOutcome outcome;
    try {
        return RunRequest(*session, verb, url, body, bodyLength, responseBuffer, responseLength,
                          extraHeaders, outcome);
    } catch (...) {
        // Out of memory; the platform has closed what it opened, and nothing of a head that
        // arrived was applied.
        session->lastError = PLATFORM_ERROR_NOT_ENOUGH_MEMORY;
        return FailWith(responseLength, outcome.headArrived ? ERR_RECEIVE : ERR_SEND);
    }
}
