// The request target as WinHTTP's WinHttpOpenRequest sends it by default.
#pragma once

#include <string>

// Appends the object name to out in UTF-8, with a leading "/" added when it has none, and with
// every byte that may not stand in a request line percent-escaped: controls, DEL, bytes of
// non-ASCII characters, space and " # < > [ \ ] ^ ` { | }. "%" stays as it is. A null name is
// "/".
void AppendObjectName(const wchar_t* objectName, std::string& out);
