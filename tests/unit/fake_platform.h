// A scriptable stand-in for WinHTTP, under the seam's Windows side in the unit tests (declared
// in winapi/winhttp_api.h). It records every call with its arguments and plays back a
// scripted response and scripted failures. Its state lives on the heap and is never destroyed:
// the library closes the sessions still open while the process exits, and those calls must
// still find it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "platform/windows/winhttp_surface.h"

namespace fake {

// The Refresh response header's query level: the library must never ask for it.
inline constexpr DWORD QUERY_REFRESH = 46;

enum class Kind { Session, Connection, Request };

// Operations that a script can make fail.
enum class Step { Open, SetOption, Crack, Connect, OpenRequest, AddHeader, Send, Receive, Read };

// What a crack yields in place of parsing the URL (see ScriptCrack).
struct CrackResult {
    INTERNET_SCHEME scheme = INTERNET_SCHEME_HTTP;
    std::wstring host;
    INTERNET_PORT port = 0;
    std::wstring path;
};

// The response that a request plays back.
struct Response {
    std::optional<DWORD> status = 200;  // none: the status query fails
    std::optional<std::wstring> location;
    std::vector<std::wstring> setCookies;
    std::optional<std::wstring> refresh;
    std::string body;
    std::size_t chunkSize = 0;  // most bytes one read delivers; 0 for no limit

    // The fields a body is checked against (none: absent from the head).
    std::optional<std::wstring> contentLength;
    std::optional<std::wstring> contentEncoding;
    std::optional<std::wstring> transferEncoding;
    // A query whose buffer is too small moves the index on all the same, as WinHTTP on Windows
    // may; WinHTTP under Wine leaves it.
    bool shortBufferMovesIndex = false;
    // A value the platform cannot hand over: every query of occurrence index of level fails
    // with error, whatever the buffer (with 122 the size needed is reported all the same).
    struct Unreadable {
        DWORD level;
        DWORD index;
        DWORD error;
    };
    std::vector<Unreadable> unreadable;
};

// Recorded calls. "Given" tells whether a pointer argument was non-null.
struct OpenCall {
    std::wstring agent;
    DWORD accessType;
    bool proxyNameGiven;
    bool proxyBypassGiven;
    DWORD flags;
    HINTERNET result;
};
struct CloseCall {
    HINTERNET handle;
    std::optional<Kind> kind;  // none for a handle the fake never handed out
    bool wasOpen;
};
struct OptionCall {
    HINTERNET handle;
    DWORD option;
    DWORD value;  // read when the length is 4
    DWORD length;
    bool accepted;
};
struct CrackCall {
    std::wstring url;
    DWORD urlLength;
    DWORD flags;
    DWORD structSize;
    bool hostWanted;
    DWORD hostCapacity;
    bool pathWanted;
    DWORD pathCapacity;
    bool otherPartsWanted;  // scheme text, user name, password or extra information
};
struct ConnectCall {
    HINTERNET session;
    std::wstring host;
    INTERNET_PORT port;
    DWORD reserved;
    HINTERNET result;
};
struct OpenRequestCall {
    HINTERNET connection;
    std::wstring verb;
    std::wstring target;
    bool versionGiven;
    bool referrerGiven;
    bool acceptTypesGiven;
    DWORD flags;
    HINTERNET result;
};
struct HeaderCall {
    HINTERNET request;
    std::wstring text;
    DWORD length;
    DWORD modifiers;
};
struct SendCall {
    HINTERNET request;
    bool headersGiven;
    DWORD headersLength;
    const void* optional;
    DWORD optionalLength;
    DWORD totalLength;
    DWORD_PTR context;
    std::string body;  // the optionalLength bytes at optional
};
struct QueryCall {
    HINTERNET request;
    DWORD infoLevel;
    bool nameGiven;
    DWORD bufferLength;  // on the way in, in bytes
    bool indexGiven;
    DWORD index;  // on the way in
    bool succeeded;
    DWORD error;
};
struct ReadCall {
    HINTERNET request;
    DWORD wanted;
    DWORD read;
    bool succeeded;
};

// Scripting. Reset forgets every record, every script and every handle; ClearScript forgets
// the failures and responses scripted so far, ClearRecords the calls recorded so far.
void Reset();
void ClearScript();
void ClearRecords();
// Calls of step number skip + 1 to skip + times (every later one for a negative times), counted
// from now, fail with error as the thread's last error.
void FailStep(Step step, DWORD error, int skip = 0, int times = -1);
// Setting option (to value, when given) is refused with error.
void RefuseOption(DWORD option, DWORD error, std::optional<DWORD> value = std::nullopt);
// Cracks yield result (copied into the caller's buffers by the usual rules) instead of parsing.
void ScriptCrack(const CrackResult& result);
// The response of every request opened from now on.
void SetResponse(const Response& response);
// The response of the next request opened, ahead of the one set by SetResponse.
void QueueResponse(const Response& response);

// Records, in call order.
std::vector<OpenCall> Opens();
std::vector<CloseCall> Closes();
std::vector<OptionCall> Options();
std::vector<CrackCall> Cracks();
std::vector<ConnectCall> Connects();
std::vector<OpenRequestCall> OpenRequests();
std::vector<HeaderCall> Headers();
std::vector<SendCall> Sends();
int Receives();
std::vector<QueryCall> Queries();
std::vector<ReadCall> Reads();
// Every call as a short word ("open", "close session", "option 88", "query 43", ...), in order.
std::vector<std::string> Trace();

// Handles of a kind handed out and not closed yet.
int OpenHandles(Kind kind);
// Closes of a handle that was closed already or never handed out.
int BadCloses();
// Closes of a connection while a request opened on it was still open.
int ParentsClosedFirst();

// Writes "open <handle>" and "close <handle>" lines for session handles to fd as they happen
// (-1 to stop), so that a parent process can see what a child did up to its very end.
void LogSessionHandlesTo(int fd);

// True while the calling thread runs inside one of the fake's operations (the allocation
// failure switch of the tests leaves the fake's own bookkeeping alone).
bool InPlatformCall();

// ---- Open pause (fake_open_pause.cpp) ----
// PauseNextOpen arms a pause: the next WinHttpOpen, on whichever thread makes it, stops at its
// start, before it records or opens anything and holding none of the fake's locks, until
// ResumeOpen. WaitUntilOpenPaused blocks until that call has stopped. ResumeOpen also disarms
// a pause that nothing reached.
void PauseNextOpen();
void WaitUntilOpenPaused();
void ResumeOpen();
namespace detail {
void StopIfOpenPauseArmed();  // called first thing by the fake's WinHttpOpen
}  // namespace detail

}  // namespace fake
