// Conversions between the layer's wide text and the UTF-8 bytes that go to and come from the
// wire. Neither refuses input: ill-formed units or bytes become U+FFFD.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "winhttp_api.h"

// Wide text (length units, or up to the terminating zero when length is npos) as UTF-8.
std::string ToUtf8(const wchar_t* text, std::size_t length = std::string::npos);

// UTF-8 bytes as wide text.
std::wstring FromUtf8(std::string_view bytes);
