#include "escape.h"

#include <array>
#include <cstdint>
#include <string_view>

#include "text.h"

namespace {

constexpr std::array<bool, 256> ESCAPED_BYTES = [] {
    std::array<bool, 256> bytes{};
    for (int byte = 0; byte < 256; ++byte) bytes[byte] = byte <= 0x20 || byte >= 0x7F;
    for (char c : std::string_view("\"#<>[\\]^`{|}")) bytes[static_cast<unsigned char>(c)] = true;
    return bytes;
}();

void AppendEscaped(std::string_view name, std::string& out) {
    static constexpr char HEX[] = "0123456789ABCDEF";
    out.reserve(out.size() + name.size() + 1);
    if (name.empty() || name.front() != '/') out += '/';
    for (char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (ESCAPED_BYTES[byte]) {
            const char escaped[] = {'%', HEX[byte >> 4], HEX[byte & 0x0F]};
            out.append(escaped, sizeof(escaped));
        } else {
            out += c;
        }
    }
}

}  // namespace

void AppendObjectName(const wchar_t* objectName, std::string& out) {
    // A usual target is short ASCII: narrowed on the stack, without a string of its own.
    constexpr std::size_t SHORT_NAME = 256;
    if (objectName != nullptr) {
        char bytes[SHORT_NAME];
        std::size_t length = 0;
        while (length < SHORT_NAME && objectName[length] != L'\0' &&
               static_cast<std::uint32_t>(objectName[length]) < 0x80) {
            bytes[length] = static_cast<char>(objectName[length]);
            ++length;
        }
        if (length < SHORT_NAME && objectName[length] == L'\0') {
            AppendEscaped(std::string_view(bytes, length), out);
            return;
        }
    }
    AppendEscaped(ToUtf8(objectName), out);
}
