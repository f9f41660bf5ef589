/*
 * Percent-escapes a request target byte by byte through a table built at compile time, and
 * separately checks a wide server name unit by unit, stopping at the first one a URL's host cannot
 * hold.
 */
#include "escape.h"

#include <array>
#include <string_view>

#include "text/header_text.h"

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
        // Where char is signed, a byte such as 0xC3 would be a negative index without this cast.
        const auto byte = static_cast<unsigned char>(c);
        if (ESCAPED_BYTES[byte]) {
            // High four bits first, then the low four: a space, 0x20, becomes "%20".
            const char escaped[] = {'%', HEX[byte >> 4], HEX[byte & 0x0F]};
            out.append(escaped, sizeof(escaped));
        } else {
            out += c;
        }
    }
}

bool CanStandInUrl(std::wstring_view name) {
    bool literal = false;
    // "[::1]" is checked as "::1", with ':' and '%' then allowed. "[]" is too short to be
    // stripped, so its '[' is refused below.
    if (name.size() > 2 && name.front() == L'[' && name.back() == L']') {
        name = name.substr(1, name.size() - 2);
        literal = true;
    }
    if (name.empty()) return false;
    for (const wchar_t c : name) {
        switch (c) {
            case L'/':
            case L'?':
            case L'#':
            case L'@':
            case L'[':
            case L']':
            case L'\\':
            case L' ':
                return false;
            case L':':
            case L'%':
                if (!literal) return false;  // an address literal's, never a name's
                break;
            default:
                if (UnitValue(c) >= 0x80 || IsHeaderControlOrTab(c)) return false;
                break;
        }
    }
    return true;
}
