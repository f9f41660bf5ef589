// Text helpers the test areas share: wide text from bytes, readable forms of wide and byte
// texts for failure messages, a case fold, and the test servers' body pattern.
#pragma once

#include <cstddef>
#include <string>

namespace vhtest {

// Each byte as one wide unit (0 to 255): ASCII URLs and header texts for the library.
std::wstring Widen(const std::string& bytes);

// Wide text as ASCII for a message or a comparison: printable units as they are, every other
// unit (and the backslash) as "\u{N}" with N in decimal.
std::string Narrow(const std::wstring& text);

// Bytes as ASCII for a message or a comparison: printable bytes as they are, every other byte
// (and the backslash) as "\xHH".
std::string Printable(const std::string& bytes);

// ASCII letters folded to lower case; other bytes unchanged.
std::string Lower(std::string text);

// Cookie text of count pairs, "name0=value0; name1=value1; ...".
std::string CookiePairs(std::size_t count);

// The byte i % 251 for i from 0: what the test servers' /bytes, /chunked, /gzip... routes send.
std::string Pattern(std::size_t size);

}  // namespace vhtest
