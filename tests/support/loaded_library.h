// The library under test, loaded at run time as a host loads it (library_loader.h), and what
// the programs that drive it through its exports share: the exports, a session that closes
// itself, and the texts read back through them.
#pragma once

#include <string>

#include "library_loader.h"

// The exports of the library under test (loaded once, by RunLoadedLibraryTests).
const VhApi& Vh();

// Loads the library, checks that the program runs beside its server, runs every test and
// unloads the library (which runs its detach step). The library comes from --vh-library=PATH,
// else the VH_LIBRARY variable, else the path the build gave. portVariable names the variable
// that the launcher script sets; without it the program says to use launcher and returns 2.
int RunLoadedLibraryTests(int argc, char** argv, const char* portVariable, const char* launcher);

// One open session, closed when the object goes.
class Session {
  public:
    Session() : handle_(Vh().Init()) {}
    ~Session() {
        if (handle_ > 0) Vh().Close(handle_);
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;
    int handle() const { return handle_; }
    operator int() const { return handle_; }

  private:
    int handle_;
};

// Texts read back through the exports, whole, with the checks of read_text.h.
std::string Cookies(int handle);
std::string Location(int handle);
std::string LastErrorText(int handle);
