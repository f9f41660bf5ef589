// Entry point of a program that tests the library loaded at run time (loaded_library.h).
// The build compiles it once for each kind of test server, naming the variable that the
// server's launcher sets and the launcher itself.
#include "loaded_library.h"

int main(int argc, char** argv) {
    return RunLoadedLibraryTests(argc, argv, VH_SERVER_PORT_VARIABLE, VH_SERVER_LAUNCHER);
}
