// Where the test servers listen: the launchers (tests/server/run_with_server.py,
// hostile_server.py, with_nginx.py) pass their ports in environment variables.
#pragma once

#include <string>

namespace vhtest {

// The port in the variable, 0 when it is not set or empty.
int PortFromEnv(const char* variable);

// "SCHEME://localhost:PORT" + path, as wide text for the library.
std::wstring UrlOnPort(const char* scheme, int port, const std::string& path);

}  // namespace vhtest
