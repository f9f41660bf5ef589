// libcurl's process-wide set-up, made once.
#pragma once

// Runs curl_global_init the first time it is called, on whichever thread; true when libcurl is
// ready. The matching curl_global_cleanup runs when the library is torn down (at exit or on
// unload), after the detach step and before the TLS library's own exit handler.
bool EnsureCurlGlobal();
