// A word the Linux layer takes beside its WinHTTP-shaped calls: how much of a request's body
// the caller will read.
#pragma once

#include "winhttp_api.h"

// The most body bytes the caller will read from this request, told before it is sent. The
// layer decodes a coded body as it arrives rather than as it is read: with this it stops
// decoding once the caller has all it will take, so a decompression bomb never grows past the
// caller's buffer. Not told: no bound. Leaves the thread's last error alone.
void HintBodyCapacity(HINTERNET request, DWORD bytes);
