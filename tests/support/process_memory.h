// This process's resident memory as Linux reports it in /proc/self: for the load run's report
// and the decompression-bomb peak test.
#pragma once

namespace vhtest {

// "VmRSS" (resident now) or "VmHWM" (peak resident) in KiB; -1 when it cannot be read.
long MemoryKiB(const char* field);

// Sets the peak resident size back to the current one; false when the system refuses.
bool ResetPeakMemory();

}  // namespace vhtest
