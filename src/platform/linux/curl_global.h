// libcurl's process-wide set-up, made once.
#pragma once

#include <curl/curl.h>

// Runs curl_global_init the first time it is called, on whichever thread, and makes the
// process-wide share object; true when libcurl is ready. The share object is cleaned up, then
// curl_global_cleanup runs, when the library is torn down (at exit or on unload), after the
// detach step and before the TLS library's own exit handler.
bool EnsureCurlGlobal();

// The share object every easy handle of this side is attached to: the TLS sessions and the
// name lookups of the whole process (process_share.h). Null when there is none; only called
// after EnsureCurlGlobal returned true.
CURLSH* ProcessCaches();
