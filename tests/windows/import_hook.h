// Redirects one imported function of a loaded module to a replacement, by rewriting the
// module's import address table. Lets a test watch the platform calls the DLL makes, even
// those made from its entry point while it is being unloaded.
#pragma once

#include <windows.h>

// Returns the function the slot held before, or null when module imports no such function.
void* PatchImport(HMODULE module, const char* dllName, const char* functionName, void* replacement);
