// The one table from libcurl's results to the error numbers WinHTTP gives.
#pragma once

#include <curl/curl.h>

#include "winhttp_api.h"

// The WinHTTP error number for a failed transfer's result (never called with CURLE_OK).
DWORD ErrorFromCurl(CURLcode code);

// The WinHTTP error number for a failing multi-handle call.
DWORD ErrorFromCurlMulti(CURLMcode code);
