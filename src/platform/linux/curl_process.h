// libcurl's process-wide pieces, made once: curl_global_init, and the share object of the
// caches the whole process keeps, as the platform does (resumable TLS sessions and name
// lookups). Connections and cookies are never in it: they stay with each session.
#pragma once

#include <curl/curl.h>

// Runs curl_global_init the first time it is called, on whichever thread, and makes the
// process-wide share object; true when libcurl is ready. The share object is cleaned up, then
// curl_global_cleanup runs, when the library is torn down (at exit or on unload), after the
// detach step and before the TLS library's own exit handler.
bool EnsureCurlGlobal();

// The share object every easy handle of this side is attached to (CURLOPT_SHARE). Null when
// libcurl could not make one: every easy handle then keeps its own caches. Only called after
// EnsureCurlGlobal returned true.
CURLSH* ProcessCaches();
