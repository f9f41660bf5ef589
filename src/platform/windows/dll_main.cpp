// The library's entry point on Windows. When the library is unloaded (FreeLibrary: reserved is
// null), process detach closes every open platform session and frees every slot before the
// static teardown runs. When the process ends (reserved is not null), it makes no call at all:
// the loader lock is held and the other threads are gone, so a platform call could wait
// forever on something they held, and the system reclaims the handles anyway. Attach and
// thread events change nothing.
#include <windows.h>

#include "session/session.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    (void)instance;
    if (reason == DLL_PROCESS_DETACH && reserved == nullptr) DetachAllSessions();
    return TRUE;
}
