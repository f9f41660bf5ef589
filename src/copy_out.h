// How text leaves the library: UTF-8 in a buffer the caller owns.
#pragma once

#include <cstddef>
#include <cstdint>

// The copy-out rule: *length holds the capacity of buffer in bytes. Copies at most
// capacity - 1 bytes of the UTF-8 form of text plus a zero byte, and stores the full UTF-8
// size through length. A null buffer, a capacity below 1 or an empty text only stores the
// size; a null length does nothing.
void CopyOutText(const wchar_t* text, std::size_t size, char* buffer, int* length);

// The last-error message for code, "WinHTTP error: <decimal> (0x<8 hex digits>)", delivered
// whole or not at all. Returns its size without the zero byte when length is given, and with
// the zero byte when it is null.
int CopyOutErrorMessage(std::uint32_t code, char* buffer, int* length);
