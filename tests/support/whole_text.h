// Reads a text the library hands out by its copy-out rule (HttpGetCookies, HttpGetLocation):
// the size first, then the text into a buffer with one byte to spare. No GoogleTest here: the
// load program reads texts this way too; read_text.h adds the checks the tests make.
#pragma once

#include <string>

namespace vhtest {

using CopyOutFn = void (*)(int handle, char* buffer, int* length);

// What one whole read found.
struct CopiedText {
    std::string text;         // the bytes before the size that the first call reported
    int size = -1;            // the size the first call stored (-1: it stored none)
    int stored = -1;          // the count the second call stored
    bool terminated = false;  // a zero byte followed the text
};

// Asks for the size, then copies into size + 1 bytes. A size of 0 or less reads nothing more.
CopiedText CopyOutWhole(CopyOutFn copyOut, int handle);

}  // namespace vhtest
