/*
 * Reads a port from the environment, where text that is no number also gives 0, and builds
 * localhost URLs from ports.
 */
#include "environment.h"

#include <cstdlib>

#include "texts.h"

namespace vhtest {

int PortFromEnv(const char* variable) {
    const char* value = std::getenv(variable);
    return value != nullptr && *value != '\0' ? std::atoi(value) : 0;
}

std::wstring UrlOnPort(const char* scheme, int port, const std::string& path) {
    return Widen(std::string(scheme) + "://localhost:" + std::to_string(port) + path);
}

}  // namespace vhtest
