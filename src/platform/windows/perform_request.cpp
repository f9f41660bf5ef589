// PerformRequest on WinHTTP: split, connect, open request, options, header lines, send,
// receive, then the status, the Location of a 3xx, the Set-Cookie values and the body.
#include <vector>

#include "platform/seam.h"
#include "platform/windows/cracked_url.h"
#include "platform/windows/response_fields.h"
#include "platform/windows/winhttp_surface.h"

namespace {

// Working buffer sizes in wide characters, terminating zero included. A Location or
// Set-Cookie value too long for its buffer is read again into one of the size WinHTTP asks for.
constexpr DWORD LOCATION_CAPACITY = 2048;
constexpr DWORD COOKIE_VALUE_CAPACITY = 4096;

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

// A refused option does not stop the request. The wait for the whole head is WinHTTP's own
// receive-response bound, 90 s unless set, which is what the core asks for.
void SetRequestOptions(HINTERNET request, const RequestBounds& bounds) {
    SetRequestOption(request, WINHTTP_OPTION_REDIRECT_POLICY, WINHTTP_OPTION_REDIRECT_POLICY_NEVER);
    SetRequestOption(request, WINHTTP_OPTION_CONNECT_TIMEOUT, bounds.connect);
    SetRequestOption(request, WINHTTP_OPTION_SEND_TIMEOUT, bounds.send);
    SetRequestOption(request, WINHTTP_OPTION_RECEIVE_TIMEOUT, bounds.receive);
    SetRequestOption(request, WINHTTP_OPTION_DECOMPRESSION,
                     WINHTTP_DECOMPRESSION_FLAG_GZIP | WINHTTP_DECOMPRESSION_FLAG_DEFLATE);
    // The name lookup has no bound of its own unless set: it takes the connect bound, as the
    // lookup is part of connecting.
    SetRequestOption(request, WINHTTP_OPTION_RESOLVE_TIMEOUT, bounds.connect);
    // The core's cookie list is the only store: the platform must neither keep nor resend
    // cookies of its own.
    SetRequestOption(request, WINHTTP_OPTION_DISABLE_FEATURE, WINHTTP_DISABLE_COOKIES);
}

DWORD QueryStatus(HINTERNET request) {
    DWORD status = 0;
    DWORD length = sizeof(status);
    WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                        WINHTTP_HEADER_NAME_BY_INDEX, &status, &length, WINHTTP_NO_HEADER_INDEX);
    return status;
}

void ReadLocation(HINTERNET request, std::wstring& location) {
    wchar_t fixed[LOCATION_CAPACITY];
    std::vector<wchar_t> spare;
    DWORD error = ERROR_SUCCESS;
    const wchar_t* value = QueryWholeText(request, WINHTTP_QUERY_LOCATION, WINHTTP_NO_HEADER_INDEX,
                                          fixed, LOCATION_CAPACITY, spare, error);
    if (value != nullptr) location = value;
}

void ReadSetCookies(HINTERNET request, std::vector<std::wstring>& values) {
    wchar_t fixed[COOKIE_VALUE_CAPACITY];
    std::vector<wchar_t> spare;  // for a value longer than the fixed buffer
    for (DWORD i = 0; i < MAX_SET_COOKIE_VALUES; ++i) {
        DWORD index = i;  // set afresh: the platform's own update of it is not relied on
        DWORD error = ERROR_SUCCESS;
        const wchar_t* value = QueryWholeText(request, WINHTTP_QUERY_SET_COOKIE, &index, fixed,
                                              COOKIE_VALUE_CAPACITY, spare, error);
        if (value != nullptr) {
            values.emplace_back(value);
        } else if (error == ERROR_WINHTTP_HEADER_NOT_FOUND) {
            break;  // past the last value
        }
        // Any other value that cannot be read is skipped; the ones after it still count.
    }
}

// Reads the body into sink, at most limit bytes. Returns false with the read's error when one
// failed; count holds the bytes read either way. ended tells whether the platform said the
// body was over before the sink was full.
bool ReadBody(HINTERNET request, char* sink, DWORD limit, DWORD& count, bool& ended, DWORD& error) {
    DWORD total = 0;
    do {
        DWORD wanted = limit - total;
        DWORD read = 0;
        if (!WinHttpReadData(request, sink + total, wanted, &read)) {
            error = GetLastError();
            count = total;
            return false;
        }
        if (read == 0) {
            ended = wanted > 0;  // a read of nothing asked for says nothing of the end
            break;
        }
        total += read < wanted ? read : wanted;
    } while (total < limit);
    count = total;
    return true;
}

void ReadBodyInto(HINTERNET request, const RequestDescription& description,
                  RequestOutcome& outcome) {
    DWORD count = 0;
    bool ended = false;
    DWORD error = ERROR_SUCCESS;
    const bool read = ReadBody(request, description.sink,
                               static_cast<DWORD>(description.sinkCapacity), count, ended, error);
    outcome.bodyBytes = count;
    if (!read) {
        outcome.bodyEnd = BodyEnd::Failed;
        outcome.bodyError = error;
    } else if (ended && BodyEndedEarly(request, description.verb, outcome.status, count)) {
        // Some platforms end a body cut by the server as if it were whole.
        outcome.bodyEnd = BodyEnd::Failed;
        outcome.bodyError = ERROR_WINHTTP_CONNECTION_ERROR;
    } else {
        outcome.bodyEnd = ended ? BodyEnd::Whole : BodyEnd::Cut;
    }
}

// Performs the request on its own connection and request handles, which are closed by the
// time it returns. Returns the platform's number for a failure, to stand as the thread's last
// error once they are closed; ERROR_SUCCESS when nothing failed.
DWORD PerformOnHandles(PlatformSession* session, const RequestDescription& request,
                       RequestOutcome& outcome) {
    CrackedUrl split;
    if (!CrackRequestUrl(request, split)) {
        outcome.failedAt = RequestStage::Url;
        return ERROR_SUCCESS;  // nothing opened: the split's own number stands
    }
    HandleGuard connection(
        WinHttpConnect(reinterpret_cast<HINTERNET>(session), split.host, request.port, 0));
    if (connection.get() == nullptr) {
        outcome.failedAt = RequestStage::Connect;
        return ERROR_SUCCESS;  // nothing opened: the connect's own number stands
    }
    HandleGuard handle(WinHttpOpenRequest(connection.get(), request.verb, split.path, nullptr,
                                          WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                          request.secure ? WINHTTP_FLAG_SECURE : 0));
    if (handle.get() == nullptr) {
        outcome.failedAt = RequestStage::Open;
        return GetLastError();
    }

    // Options and the core's header lines, one call each; a refused line is skipped.
    SetRequestOptions(handle.get(), request.bounds);
    for (std::size_t i = 0; i < request.lineCount; ++i) {
        WinHttpAddRequestHeaders(handle.get(), request.lines[i].text, static_cast<DWORD>(-1),
                                 WINHTTP_ADDREQ_FLAG_ADD);
    }

    const DWORD length = static_cast<DWORD>(request.bodyLength);
    if (!WinHttpSendRequest(handle.get(), WINHTTP_NO_ADDITIONAL_HEADERS, 0,
                            const_cast<char*>(request.body), length, length, 0)) {
        outcome.failedAt = RequestStage::Send;
        outcome.error = GetLastError();
        return outcome.error;
    }
    if (!WinHttpReceiveResponse(handle.get(), nullptr)) {
        outcome.failedAt = RequestStage::Receive;
        outcome.error = GetLastError();
        return outcome.error;
    }
    outcome.headArrived = true;

    outcome.status = QueryStatus(handle.get());
    if (outcome.status >= 300 && outcome.status <= 399)
        ReadLocation(handle.get(), outcome.location);
    ReadSetCookies(handle.get(), outcome.setCookies);
    if (request.sink != nullptr) ReadBodyInto(handle.get(), request, outcome);
    return outcome.bodyEnd == BodyEnd::Failed ? outcome.bodyError : ERROR_SUCCESS;
}

}  // namespace

void PerformRequest(PlatformSession* session, const RequestDescription& request,
                    RequestOutcome& outcome) {
    const DWORD failure = PerformOnHandles(session, request, outcome);
    // Closing a handle sets the thread's last error to ERROR_SUCCESS: a failure's number is
    // set again, so that the thread tells it as a failed platform call would.
    if (failure != ERROR_SUCCESS) SetLastError(failure);
}
