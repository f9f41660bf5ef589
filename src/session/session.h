// The per-handle session record and the session table that holds one record per slot.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cookies/cookie_list.h"
#include "platform/seam.h"
#include "platform/table_lock.h"

// The most sessions open at once: the table never holds more slots than this.
inline constexpr int MAX_SESSIONS = 32;

// Room for a User-Agent of 255 characters and its terminating zero.
inline constexpr std::size_t USER_AGENT_CAPACITY = 256;

// The agent text every new session starts with: a current desktop browser's.
inline constexpr const wchar_t* DEFAULT_USER_AGENT =
    L"Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
    L"Chrome/120.0.0.0 Safari/537.36";

// Where a slot stands. An opening slot is reserved by an HttpInit that is still setting it up:
// no other HttpInit takes it, and it is not open for GetSession or CloseSession until that
// HttpInit publishes it, so a stale close of its number cannot free it under the set-up.
enum class SlotState : unsigned char { Free, Opening, Open };

struct Session {
    PlatformSession* hSession = nullptr;  // the session's platform session, or none
    SlotState state = SlotState::Free;
    wchar_t userAgent[USER_AGENT_CAPACITY] = {};
    CookieList cookies;
    std::uint32_t lastError = 0;  // the platform's number of the last failed transfer
    std::wstring location;
};

// The table of slots; a handle is a slot's position plus one. Storage for MAX_SESSIONS
// records is reserved before the first one is appended, so no record ever moves.
extern std::vector<Session> g_sessions;
// Guards the number of slots and every slot's state; never held across network I/O.
extern TableLock g_mtx;

// The session that handle names, or null when the handle is out of range or its slot is not
// open (free, or still being set up).
Session* GetSession(int handle);

// Opens a session in the first free slot and returns its handle, or 0.
int OpenSession();
// Closes the session's platform session and frees its slot; ignores bad handles and slots that
// are not open.
void CloseSession(int handle);
// Reopens the session's platform session under a new agent text.
void SetSessionUserAgent(Session& session, const wchar_t* agent);
// The process-detach step: closes every open platform session and frees every slot. Takes
// no lock: by then the host has finished every call into the library.
void DetachAllSessions();
