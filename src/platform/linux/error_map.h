// The one table from libcurl's results to the error numbers the platform gives on Windows.
#pragma once

#include <curl/curl.h>

#include <cstdint>

#include "error_numbers.h"

// The error number for a failed connect, send or receive (never called with CURLE_OK).
std::uint32_t ErrorFromCurl(CURLcode code);
