// Host names that are not ASCII, in their IDNA (Punycode) form.
#pragma once

#include <string>

// The ASCII form of a UTF-8 host name into out; false when the name has none (or its form is
// longer than a DNS name). Throws std::bad_alloc when memory runs out.
bool NameToAscii(const std::string& name, std::string& out);
