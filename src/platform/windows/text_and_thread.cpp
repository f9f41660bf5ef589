// The seam's non-HTTP pieces, on the system's own services.
#include "platform/seam.h"
#include "platform/windows/winhttp_surface.h"

std::uint32_t ThreadLastError() {
    return GetLastError();
}

void SetThreadLastError(std::uint32_t number) {
    SetLastError(number);
}

int WideToUtf8(const wchar_t* text, int units, char* out, int capacity) {
    return WideCharToMultiByte(CP_UTF8, 0, text, units, out, out != nullptr ? capacity : 0, nullptr,
                               nullptr);
}

int HostToAscii(const wchar_t* host, int units, wchar_t* out, int capacity) {
    return IdnToAscii(0, host, units, out, capacity);
}

bool DetachAtTeardown() {
#ifdef _WIN32
    return false;  // DllMain runs the detach step, before the static teardown
#else
    return true;  // over our own surface there is no loader callback
#endif
}
