// A word the Linux layer takes beside its WinHTTP-shaped calls: where the caller will read a
// request's body to.
#pragma once

#include "winhttp_api.h"

// The buffer the caller will read this request's body into, front to back, and the most bytes
// it takes; told before the request is sent, and valid until the request handle is closed.
// The layer decodes a coded body as it arrives rather than as it is read: with this it decodes
// straight into the buffer, ahead of the reads, and stops once the buffer is full, so a
// decompression bomb costs no memory beyond the caller's own. Each read then finds its bytes
// in place (a read into another buffer gets them copied). Not told: no bound. Leaves the
// thread's last error alone.
void HintBodyBuffer(HINTERNET request, void* buffer, DWORD bytes);
