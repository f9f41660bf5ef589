// What the files of this side share besides the seam itself: the thread's last error.
#pragma once

#include <cstdint>

// Sets the number ThreadLastError() gives on this thread.
void SetThreadLastError(std::uint32_t number);
