// The platform seam: everything the library's own code asks of the platform, shaped like the
// library's job (a session, one request in and one outcome out, a few text and thread pieces).
// Each build links exactly one implementation: src/platform/windows/ runs WinHTTP behind it,
// src/platform/linux/ runs libcurl. Nothing here names a platform type.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// ---- Threads ---------------------------------------------------------------------------------
// What the core guarantees a platform: it never runs two calls on one platform session at once
// and never closes a session while another call on it runs, because a host may not overlap
// calls on one handle (docs/api.md, "Threads and unloading"). Calls on different sessions do run
// at the same time on different threads.
// What every platform must allow: each call below is safe for concurrent use by several
// threads on different sessions, and the calls that take no session are safe on any thread at
// any time.
// What the Linux side promises beyond that: requests on one session may overlap, each on a
// channel of its own; and ClosePlatformSession may meet a running PerformRequest of the session,
// which runs to its end on what it holds, the session being freed when the last one ends. The
// Windows side promises no more than every platform must allow.

// ---- Error numbers the library itself stores or reports -------------------------------------
// The platform's own numbers (12002 timeout, 12029 cannot connect, ...) pass through untouched;
// these are the few the core sets itself, named here once. They are the system's numbers on
// Windows; the Linux side answers with the same ones (its others: linux/error_numbers.h).
inline constexpr std::uint32_t PLATFORM_ERROR_NOT_ENOUGH_MEMORY = 8;
inline constexpr std::uint32_t PLATFORM_ERROR_INVALID_PARAMETER = 87;
// A part of the URL longer than its limit (request/url_limits.h), or output that does not fit.
inline constexpr std::uint32_t PLATFORM_ERROR_INSUFFICIENT_BUFFER = 122;

// ---- Session level ---------------------------------------------------------------------------
// A platform session: the platform's own record, never looked into by the core.
struct PlatformSession;

// TLS versions a session may speak, as bits. TLS_VERSIONS_PLATFORM_DEFAULT leaves the choice
// to the platform (a session reopened for a new User-Agent).
inline constexpr unsigned TLS_VERSIONS_PLATFORM_DEFAULT = 0;
inline constexpr unsigned TLS_VERSION_1_2 = 1u << 0;
inline constexpr unsigned TLS_VERSION_1_3 = 1u << 1;

// Opens a platform session that sends agent as its User-Agent and speaks the versions in tls
// (where the platform cannot speak all of them, the highest it can of those asked). The core
// checked agent: it holds nothing that cannot stand in a header line. Null when
// the platform refuses; ThreadLastError() then tells why. Threads: any, at the same time as any
// other call.
PlatformSession* OpenPlatformSession(const wchar_t* agent, unsigned tls);

// Closes a session opened above, with every connection it keeps. Null is ignored. Threads: the
// core never closes a session while another call on it runs; on Linux a running request of it
// runs to its end (see "Threads" above).
void ClosePlatformSession(PlatformSession* session);

// ---- Request level ---------------------------------------------------------------------------
// One header line as the core built and checked it: "Name: value\r\n", wide text.
struct HeaderLine {
    const wchar_t* text;  // zero-terminated as well (text[length] is 0)
    std::size_t length;   // in units, without a terminator
};

// Bounds of one request in milliseconds: connect, send and receive bound inactivity; head
// bounds the wait for the whole response head.
struct RequestBounds {
    std::uint32_t connect;
    std::uint32_t send;
    std::uint32_t receive;
    std::uint32_t head;
};

// One request, described whole. Every pointer stays valid for the call.
struct RequestDescription {
    const wchar_t* verb;  // "GET" or "POST"
    // The scheme as the URL wrote it ("http", "HTTPS", ...), for a platform that reads the URL
    // again and refuses what it cannot serve; secure tells whether it names https.
    const wchar_t* scheme;
    std::size_t schemeLength;
    bool secure;            // https
    const wchar_t* host;    // ASCII: a registered name, an IPv4 address or an IPv6 literal in []
    std::uint16_t port;     // never 0
    bool portWritten;       // the URL wrote the port; else port is the scheme's own
    const wchar_t* target;  // path and query as the URL wrote them, never empty, no fragment
    std::size_t targetLength;
    const HeaderLine* lines;  // in the order they go out
    std::size_t lineCount;
    const char* body;  // null when bodyLength is 0
    std::size_t bodyLength;
    RequestBounds bounds;
    // The sink: body bytes go to sink, at most sinkCapacity of them (the caller's capacity less
    // its terminator). A null sink: the body is not read at all.
    char* sink;
    std::size_t sinkCapacity;
};

// Where a request failed before a response head arrived.
enum class RequestStage : unsigned char {
    None,     // no failure before the head: the head arrived
    Url,      // the platform reads the URL another way than the core did
    Connect,  // the platform would not make a connection handle (nothing was sent)
    Open,     // no request could be opened on the connection
    Send,     // sending failed (name lookup, connect, TLS included)
    Receive,  // the response head did not come, or is not HTTP
};

// How the body ended.
enum class BodyEnd : unsigned char {
    Whole,   // the whole body is in the sink (or the sink was null)
    Cut,     // the sink filled before the body ended: no failure
    Failed,  // the body broke off, stalled or cannot be decoded: bodyError tells
};

// Most Set-Cookie values one response yields: the first ones, in order.
inline constexpr std::size_t MAX_SET_COOKIE_VALUES = 32;

// One outcome. The head's fields are filled whenever the head arrived, even when the body then
// failed, so a broken body keeps its cookies and redirect target.
struct RequestOutcome {
    RequestStage failedAt = RequestStage::None;
    std::uint32_t error = 0;  // the platform's number for failedAt (none for Url/Connect/Open)
    bool headArrived = false;
    std::uint32_t status = 0;              // the final response's status; 0 when unreadable
    std::wstring location;                 // the Location of a 3xx, whole; empty otherwise
    std::vector<std::wstring> setCookies;  // at most MAX_SET_COOKIE_VALUES, whole, in order
    BodyEnd bodyEnd = BodyEnd::Whole;
    std::uint32_t bodyError = 0;  // for BodyEnd::Failed
    std::size_t bodyBytes = 0;    // written to the sink
};

// Performs one request on session, synchronously, filling outcome as it goes (headArrived is
// set the moment the head is in, before anything of it is read). May throw std::bad_alloc; the
// platform has released whatever it opened for the request by then. The description's host and
// target are within the core's URL limits (request/url_limits.h); a platform given longer ones
// refuses them at RequestStage::Url with PLATFORM_ERROR_INSUFFICIENT_BUFFER. Threads: requests
// on different sessions run at the same time; the core never runs two on one session at once,
// the Linux side allows it (see "Threads" above).
void PerformRequest(PlatformSession* session, const RequestDescription& request,
                    RequestOutcome& outcome);

// ---- Non-HTTP pieces -------------------------------------------------------------------------
// The calling thread's last platform error number, and setting it (the core sets it where it
// refuses what the platform would refuse with that number). Each thread has its own.
std::uint32_t ThreadLastError();
void SetThreadLastError(std::uint32_t number);

// Converts units of wide text (UTF-16 on Windows, UTF-32 elsewhere) to UTF-8; ill-formed input
// becomes U+FFFD. With a null out, only measures. Returns the bytes needed or written, or 0 on
// failure (out too small included). Threads: any, at any time.
int WideToUtf8(const wchar_t* text, int units, char* out, int capacity);

// Converts a host name that is not ASCII to its IDNA (Punycode) form. Returns the units
// written (no terminator), or 0 when the name has no such form or out is too small. Threads:
// any, at any time.
int HostToAscii(const wchar_t* host, int units, wchar_t* out, int capacity);

// True where the detach step runs when the library is torn down (Linux); false where the
// loader's callback runs it first (Windows, from DllMain).
bool DetachAtTeardown();
