// The library's ten exported functions. Each checks its handle the same way, hands the work
// to the session, request or cookie code, and lets no exception leave the library.
#include "VelmoranthHttp.h"

#include <cstdint>

#include "copy_out.h"
#include "platform/seam.h"
#include "request/request.h"
#include "session/session.h"

namespace {

// A complete header line with its line break, passed along for POST only; GET hands over a null
// pointer instead.
constexpr const wchar_t* FORM_CONTENT_TYPE = L"Content-Type: application/x-www-form-urlencoded\r\n";

// The length still holds the caller's buffer capacity at this point, so it is zeroed to keep it
// from being taken for a number of body bytes.
int BadHandle(int* responseLength) {
    if (responseLength != nullptr) *responseLength = 0;
    return ERR_BAD_HANDLE;
}

}  // namespace

extern "C" {

// A C caller cannot handle a C++ exception, so a throw becomes 0, the same answer as when no
// session could be opened.
int HttpInit(void) {
    try {
        return OpenSession();
    } catch (...) {
        return 0;
    }
}

void HttpClose(int handle) {
    CloseSession(handle);
}

void HttpSetUserAgent(int handle, const wchar_t* agent) {
    Session* session = GetSession(handle);
    if (session != nullptr) SetSessionUserAgent(*session, agent);
}

int HttpGet(int handle, const wchar_t* url, char* responseBuffer, int* responseLength) {
    Session* session = GetSession(handle);
    if (session == nullptr) return BadHandle(responseLength);
    return DoRequest(session, L"GET", url, nullptr, 0, responseBuffer, responseLength, nullptr);
}

int HttpPost(int handle, const wchar_t* url, const char* body, int bodyLength, char* responseBuffer,
             int* responseLength) {
    Session* session = GetSession(handle);
    if (session == nullptr) return BadHandle(responseLength);
    return DoRequest(session, L"POST", url, body, bodyLength, responseBuffer, responseLength,
                     FORM_CONTENT_TYPE);
}

void HttpSetCookies(int handle, const wchar_t* cookieText) {
    Session* session = GetSession(handle);
    if (session == nullptr) return;
    try {
        session->cookies.ImportCookies(cookieText);
    } catch (...) {
        // Out of memory: the list stays as it was.
    }
}

// A bad handle, a failed allocation and an empty list all leave text empty, so they share one
// path: CopyOutText gets a size of 0 in each case.
void HttpGetCookies(int handle, char* buffer, int* length) {
    Session* session = GetSession(handle);
    std::wstring text;
    if (session != nullptr) {
        try {
            text = session->cookies.GetCookieString();
        } catch (...) {
            text.clear();  // out of memory: reported as no cookies
        }
    }
    CopyOutText(text.data(), text.size(), buffer, length);
}

void HttpClearCookies(int handle) {
    Session* session = GetSession(handle);
    if (session != nullptr) session->cookies.Clear();
}

// A bad handle is passed on as an empty text rather than returning early, so length is still
// handled by the same copy-out rule.
void HttpGetLocation(int handle, char* buffer, int* length) {
    Session* session = GetSession(handle);
    if (session == nullptr) {
        CopyOutText(L"", 0, buffer, length);
        return;
    }
    CopyOutText(session->location.data(), session->location.size(), buffer, length);
}

int HttpGetLastError(int handle, char* buffer, int* length) {
    // Read before anything else, because the handle lookup could itself change the thread's error
    // code. It is used only when the handle names no session; otherwise the session's stored code
    // is reported, even if the thread has failed at something else since.
    const std::uint32_t threadCode = ThreadLastError();
    Session* session = GetSession(handle);
    return CopyOutErrorMessage(session != nullptr ? session->lastError : threadCode, buffer,
                               length);
}

}  // extern "C"
