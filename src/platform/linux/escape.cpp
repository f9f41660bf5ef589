#include "escape.h"

#include <cstring>

#include "text.h"

namespace {

bool NeedsEscape(unsigned char byte) {
    return byte <= 0x20 || byte >= 0x7F || std::strchr("\"#<>[\\]^`{|}", byte) != nullptr;
}

}  // namespace

std::string EscapeObjectName(const wchar_t* objectName) {
    static constexpr char HEX[] = "0123456789ABCDEF";
    const std::string name = ToUtf8(objectName);
    std::string target;
    target.reserve(name.size() + 1);
    if (name.empty() || name.front() != '/') target += '/';
    for (char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (NeedsEscape(byte)) {
            target += '%';
            target += HEX[byte >> 4];
            target += HEX[byte & 0x0F];
        } else {
            target += c;
        }
    }
    return target;
}
