// The session table, its lock, handle lookup, opening and closing of sessions, and the
// detach step that runs when the library is unloaded.
#include <cwchar>
#include <mutex>
#include <new>
#include <string_view>

#include "session/session.h"
#include "text/header_text.h"
#include "text/text_cut.h"

std::vector<Session> g_sessions;
TableLock g_mtx;

namespace {

// TLS 1.2 and 1.3 for a new session; older versions are deprecated. A platform that does not
// know TLS 1.3 speaks TLS 1.2 alone.
constexpr unsigned SESSION_TLS_VERSIONS = TLS_VERSION_1_2 | TLS_VERSION_1_3;

// Copies text into the agent buffer: at most its first USER_AGENT_CAPACITY - 1 units, cut
// before a surrogate pair that would not fit whole, always zero-terminated.
void CopyAgent(wchar_t (&to)[USER_AGENT_CAPACITY], const wchar_t* text) {
    std::size_t count = 0;
    while (count < USER_AGENT_CAPACITY - 1 && text[count] != L'\0') {
        to[count] = text[count];
        ++count;
    }
    // text[count] is the unit after the last one copied: its terminator or one past the cut.
    to[UnitsBeforeCut(text, count)] = L'\0';
}

// Reserves the first free slot, appending one when all are taken, and marks it opening.
// Returns its handle or 0.
int ReserveSlot() {
    std::lock_guard<TableLock> guard(g_mtx);
    for (std::size_t i = 0; i < g_sessions.size(); ++i) {
        if (g_sessions[i].state == SlotState::Free) {
            g_sessions[i].state = SlotState::Opening;
            return static_cast<int>(i) + 1;
        }
    }
    if (g_sessions.size() >= static_cast<std::size_t>(MAX_SESSIONS)) return 0;
    try {
        if (g_sessions.capacity() < static_cast<std::size_t>(MAX_SESSIONS)) {
            g_sessions.reserve(MAX_SESSIONS);
        }
        g_sessions.emplace_back();
    } catch (...) {
        return 0;  // nothing was appended: the table is as it was
    }
    g_sessions.back().state = SlotState::Opening;
    return static_cast<int>(g_sessions.size());
}

// Ends the set-up of a reserved slot: open for every call from now on, or free again.
void FinishOpening(Session& session, SlotState to) {
    std::lock_guard<TableLock> guard(g_mtx);
    session.state = to;
}

// On Linux the detach step runs from this object's destructor. It is made once the platform
// has opened its first session, so it is torn down before anything the platform set up for
// its own exit (the TLS library's cleanup among it) and before g_sessions. On Windows DllMain
// has run the step already.
struct UnloadHook {
    ~UnloadHook() {
        if (DetachAtTeardown()) DetachAllSessions();
    }
};

void ArmUnloadHook() {
    static UnloadHook hook;
}

}  // namespace

Session* GetSession(int handle) {
    std::lock_guard<TableLock> guard(g_mtx);
    if (handle < 1 || static_cast<std::size_t>(handle) > g_sessions.size()) return nullptr;
    Session& session = g_sessions[static_cast<std::size_t>(handle) - 1];
    return session.state == SlotState::Open ? &session : nullptr;
}

int OpenSession() {
    const int handle = ReserveSlot();
    if (handle == 0) return 0;
    // The reserved slot is this call's alone until it is published: records never move, and
    // no other call looks it up, closes it or reserves it meanwhile.
    Session& session = g_sessions[static_cast<std::size_t>(handle) - 1];

    // A new session starts clean: nothing of the slot's previous session carries over.
    session.cookies.Clear();
    session.location.clear();
    session.lastError = 0;

    CopyAgent(session.userAgent, DEFAULT_USER_AGENT);
    session.hSession = OpenPlatformSession(session.userAgent, SESSION_TLS_VERSIONS);
    if (session.hSession == nullptr) {
        // Nothing to close; the lock leaves the failed open's error code for HttpGetLastError.
        FinishOpening(session, SlotState::Free);
        return 0;
    }
    ArmUnloadHook();
    FinishOpening(session, SlotState::Open);
    return handle;
}

void CloseSession(int handle) {
    std::lock_guard<TableLock> guard(g_mtx);
    if (handle < 1 || static_cast<std::size_t>(handle) > g_sessions.size()) return;
    Session& session = g_sessions[static_cast<std::size_t>(handle) - 1];
    // A free slot stays free; one being set up belongs to its HttpInit, which frees it itself
    // if the set-up fails.
    if (session.state != SlotState::Open) return;
    if (session.hSession != nullptr) {
        ClosePlatformSession(session.hSession);
        session.hSession = nullptr;
    }
    // Release the closed session's cookies and redirect target rather than keep them until
    // the slot is reused. Both are freed without allocating.
    session.cookies.Clear();
    std::wstring().swap(session.location);
    session.state = SlotState::Free;
}

void SetSessionUserAgent(Session& session, const wchar_t* agent) {
    // A null agent, or one that cannot stand in the User-Agent line, changes nothing.
    if (agent == nullptr || HoldsHeaderControl(agent)) return;
    if (session.hSession != nullptr) {
        ClosePlatformSession(session.hSession);
        session.hSession = nullptr;
    }
    CopyAgent(session.userAgent, agent);
    // Left to the platform's own TLS versions. On failure the session stays open with no
    // platform session, and its requests fail to connect.
    session.hSession = OpenPlatformSession(session.userAgent, TLS_VERSIONS_PLATFORM_DEFAULT);
}

void DetachAllSessions() {
    for (Session& session : g_sessions) {
        if (session.state != SlotState::Free && session.hSession != nullptr) {
            ClosePlatformSession(session.hSession);
            session.hSession = nullptr;
        }
        session.state = SlotState::Free;
    }
}
