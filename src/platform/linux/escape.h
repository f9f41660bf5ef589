// The request target as it goes on the request line: every byte that may not stand there
// percent-escaped, as WinHTTP's default for an object name does, so both builds send the same.
#pragma once

#include <string>
#include <string_view>

// Appends the UTF-8 target to out, with a leading "/" added when it has none, and with every
// byte that may not stand in a request line percent-escaped: controls, DEL, bytes of non-ASCII
// characters, space and " # < > [ \ ] ^ ` { | }. "%" stays as it is.
void AppendEscapedTarget(std::string_view target, std::string& out);

// True for a server name that can stand between "//" and ":port": a name or a bracketed IPv6
// literal, ASCII. Anything else could not be resolved.
bool CanStandInUrl(std::wstring_view name);
