// Easy handles of closed sessions, kept for the sessions opened after them: a new easy handle
// costs more than a reset of an old one. An easy handle holds no connection once its transfer
// has been removed from its multi handle (connections stay in the multi handle's cache, which
// is never passed on), so a spare one carries nothing of its session but what a reset clears.
// One thing a reset does not clear is the TLS session ids it resumed connections with: a
// handle that ever ran a secure request is never given here.
#pragma once

#include <curl/curl.h>

// Must be called once before the first session is opened, so that the spare handles are
// cleaned up at teardown after the sessions closed there and before libcurl's own cleanup.
void ArmSpareEasies();

// A reset easy handle, or null when there is none.
CURL* TakeSpareEasy();

// Resets the easy handle of a closed session and keeps it, or cleans it up when enough are kept
// already or the library is being torn down.
void GiveSpareEasy(CURL* easy);
