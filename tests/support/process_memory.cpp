/*
 * Reads one field of /proc/self/status and resets the peak through /proc/self/clear_refs.
 */
#include "process_memory.h"

#include <cstdlib>
#include <fstream>
#include <string>

namespace vhtest {

long MemoryKiB(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    // The colon stops a field from matching a longer name that begins with it.
    const std::string prefix = std::string(field) + ":";
    while (std::getline(status, line)) {
        if (line.rfind(prefix, 0) == 0) return std::atol(line.c_str() + prefix.size());
    }
    return -1;
}

bool ResetPeakMemory() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    // The stream buffers the write, so a refusal by the kernel shows in good() only after the
    // flush.
    clear.flush();
    return clear.good();
}

}  // namespace vhtest
