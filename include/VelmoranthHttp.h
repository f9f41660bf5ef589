/*
 * VelmoranthHttp: a handle-based HTTP and HTTPS client with a plain C interface.
 *
 * A host opens a session with HttpInit, optionally sets its User-Agent and cookies, sends
 * GET and POST requests, reads the status, body, redirect target, cookies and last transport
 * error, and closes the session with HttpClose.
 *
 * Text going in is wide text (wchar_t: UTF-16 on Windows, UTF-32 elsewhere), zero-terminated.
 * Text coming out is UTF-8 in buffers the caller owns. Every function may be called from any
 * thread; calls on different handles may run at the same time, calls on one handle must not.
 */
#ifndef VELMORANTH_HTTP_H
#define VELMORANTH_HTTP_H

#include <wchar.h>

/* The release this header belongs to. A host can check it when it is built; the library's
 * interface is the ten functions below, the same since 1.0.0. */
#define VH_VERSION_MAJOR 1
#define VH_VERSION_MINOR 2
#define VH_VERSION_PATCH 0
#define VH_VERSION_STRING "1.2.0"

#if defined(_WIN32)
#if defined(BUILDING_VELMORANTHHTTP)
#define VELMORANTH_API __declspec(dllexport)
#else
#define VELMORANTH_API __declspec(dllimport)
#endif
#else
#if defined(BUILDING_VELMORANTHHTTP)
#define VELMORANTH_API __attribute__((visibility("default")))
#else
#define VELMORANTH_API
#endif
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Negative results of HttpGet and HttpPost. A non-negative result is the HTTP status code of
 * the response (any status, 4xx and 5xx included), or 0 when a response arrived whose status
 * could not be read (the Windows DLL only; on Linux that is ERR_RECEIVE). These numbers never
 * change. */
#define ERR_BAD_URL (-1)       /* the URL is not an absolute http or https URL we can send */
#define ERR_CONNECT (-2)       /* the platform refused to make a connection handle; nothing was
                                * sent (a refused port is ERR_SEND, 12029) */
#define ERR_OPEN_REQUEST (-3)  /* no request could be opened */
#define ERR_SEND (-4)          /* sending failed; HttpGetLastError tells why */
#define ERR_RECEIVE (-5)       /* no response arrived; HttpGetLastError tells why */
#define ERR_BAD_HANDLE (-99)   /* the handle names no open session */

/* Opens a session and returns its handle (1 to 32), or 0 when 32 sessions are open already
 * or the platform could not open one. A new session has no cookies, no redirect target, a
 * last error of 0 and the default desktop-browser User-Agent. */
VELMORANTH_API int HttpInit(void);

/* Closes a session. Its handle number may be handed out again by a later HttpInit. A handle
 * that names no open session is ignored. */
VELMORANTH_API void HttpClose(int handle);

/* Sets the session's User-Agent: at most the first 255 characters of agent are used. A null
 * agent, an agent holding a control character other than tab (a carriage return or line feed
 * among them), and a bad handle change nothing. An empty agent sends no User-Agent line. */
VELMORANTH_API void HttpSetUserAgent(int handle, const wchar_t* agent);

/* Sends a GET request for url (absolute http:// or https://) and waits for the response.
 * Redirects are not followed. The session's cookies go out in a Cookie header, and up to 32
 * Set-Cookie values of the response are merged into them.
 *
 * responseBuffer receives the body: at most capacity - 1 bytes followed by a zero byte, where
 * the capacity is *responseLength when responseLength is not null and *responseLength >= 1,
 * and 4096 otherwise (the buffer must then be at least that large). The rest of a longer body
 * is dropped. A null responseBuffer skips the body. On return *responseLength (when given)
 * holds the number of body bytes stored, without the zero byte, or 0 on a failure.
 *
 * A body that breaks off (the connection fails or closes before the length the response
 * announced, the body cannot be decoded, or the server stalls past the receive timeout) fails
 * the request with ERR_RECEIVE; the buffer's bytes are then undefined, and the cookies and
 * redirect target of the response are kept. A body cut only by the buffer's capacity is not
 * a failure.
 *
 * Returns the HTTP status code, 0 for an unreadable status, or one of the ERR_ codes. */
VELMORANTH_API int HttpGet(int handle, const wchar_t* url, char* responseBuffer,
                           int* responseLength);

/* As HttpGet, with method POST, the bodyLength bytes at body sent as the request body and
 * "Content-Type: application/x-www-form-urlencoded". A bodyLength below 1 sends an empty body.
 * A null body with a positive bodyLength sends nothing and returns ERR_SEND. */
VELMORANTH_API int HttpPost(int handle, const wchar_t* url, const char* body, int bodyLength,
                            char* responseBuffer, int* responseLength);

/* Replaces the session's cookies with those in cookieText, "name=value" pieces separated by
 * ";". Pieces without "=" are skipped. A null cookieText empties the list. */
VELMORANTH_API void HttpSetCookies(int handle, const wchar_t* cookieText);

/* Copies the session's cookies out as "name=value; name2=value2" in UTF-8.
 *
 * Text copy-out, also used by HttpGetLocation: *length holds the capacity of buffer in bytes.
 * At most capacity - 1 bytes are copied, followed by a zero byte, and the full size of the text
 * in bytes (without the zero byte) is stored back through length. A null buffer or a capacity
 * of 0 or less only asks for the size. An empty text leaves buffer untouched and stores 0. A
 * null length does nothing. A bad handle stores 0. */
VELMORANTH_API void HttpGetCookies(int handle, char* buffer, int* length);

/* Empties the session's cookie list. */
VELMORANTH_API void HttpClearCookies(int handle);

/* Copies out the Location of the session's last response when its status was 300 to 399,
 * or the empty text. Same copy-out rule as HttpGetCookies. */
VELMORANTH_API void HttpGetLocation(int handle, char* buffer, int* length);

/* Formats "WinHTTP error: <code> (0x<code in 8 hex digits>)" for the session's last failed
 * send or receive (0 when there was none), or, for a handle that names no open session, for
 * the calling thread's last platform error code.
 *
 * With a null length, returns the message size in bytes including its zero byte and writes
 * nothing. Otherwise stores and returns the size without the zero byte, and writes the whole
 * message with its zero byte into buffer when it fits in *length bytes; a smaller buffer gets
 * no usable text. The message is never cut. */
VELMORANTH_API int HttpGetLastError(int handle, char* buffer, int* length);

#ifdef __cplusplus
}
#endif

#endif /* VELMORANTH_HTTP_H */
