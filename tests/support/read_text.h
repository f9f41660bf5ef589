// Texts read back through the exports, with the checks every such read makes: the copy-out
// texts whole, and the last-error message by its own rule.
#pragma once

#include <string>

#include "whole_text.h"

namespace vhtest {

using LastErrorFn = int (*)(int handle, char* buffer, int* length);

// A copy-out text read whole (whole_text.h); fails the test when the second call stores another
// size than the first or writes no zero byte after the text.
std::string ReadText(CopyOutFn copyOut, int handle);

// The last-error message: the size without a length (the count with its zero byte), then the
// text into exactly that many bytes; fails the test when the counts disagree.
std::string LastErrorText(LastErrorFn getLastError, int handle);

// "WinHTTP error: <code> (0x<code in 8 hex digits>)", written out independently of the library.
std::string ErrorText(unsigned long code);

}  // namespace vhtest
