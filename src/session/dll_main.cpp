// The library's entry point on Windows. Process detach closes every open platform session and
// frees every slot before the static teardown runs; attach and thread events change nothing.
#include <windows.h>

#include "session/session.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    (void)instance;
    (void)reserved;  // the same step whether the library is unloaded or the process ends
    if (reason == DLL_PROCESS_DETACH) DetachAllSessions();
    return TRUE;
}
