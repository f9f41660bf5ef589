/*
 * Escaping costs one table lookup per byte: the table is filled at compile time, and the loop
 * either copies a byte or appends its three-character escape.
 */
#include "escape.h"

#include <array>
#include <string_view>

namespace {

constexpr std::array<bool, 256> ESCAPED_BYTES = [] {
    std::array<bool, 256> bytes{};
    for (int byte = 0; byte < 256; ++byte) bytes[byte] = byte <= 0x20 || byte >= 0x7F;
    for (char c : std::string_view("\"#<>[\\]^`{|}")) bytes[static_cast<unsigned char>(c)] = true;
    return bytes;
}();

}  // namespace

void AppendEscapedTarget(std::string_view name, std::string& out) {
    static constexpr char HEX[] = "0123456789ABCDEF";
    out.reserve(out.size() + name.size() + 1);
    if (name.empty() || name.front() != '/') out += '/';
    for (char c : name) {
        // Where char is signed, bytes from 0x80 up would be negative indexes without this cast;
        // 0xC3 goes out as "%C3".
        const auto byte = static_cast<unsigned char>(c);
        if (ESCAPED_BYTES[byte]) {
            const char escaped[] = {'%', HEX[byte >> 4], HEX[byte & 0x0F]};
            out.append(escaped, sizeof(escaped));
        } else {
            out += c;
        }
    }
}
