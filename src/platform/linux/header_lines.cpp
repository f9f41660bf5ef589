#include "header_lines.h"

#include <cstdint>
#include <cstring>
#include <string_view>

#include "text.h"

namespace {

bool IsTokenChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           (c != '\0' && std::strchr("!#$%&'*+-.^_`|~", c) != nullptr);
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

bool ParseLine(std::string_view line, HeaderLine& header) {
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) return false;
    header.name.assign(line.substr(0, colon));
    if (!IsToken(header.name)) return false;
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && IsBlank(value.front())) value.remove_prefix(1);
    while (!value.empty() && IsBlank(value.back())) value.remove_suffix(1);
    for (char c : value) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte < 0x20 && c != '\t') || byte == 0x7F) return false;
    }
    header.value.assign(value);
    return true;
}

}  // namespace

bool IsToken(const std::string& name) {
    if (name.empty()) return false;
    for (char c : name) {
        if (!IsTokenChar(c)) return false;
    }
    return true;
}

namespace {

// Header text of up to this many units that is all ASCII is narrowed on the stack: each of the
// fixed request lines is, and needs no string of its own.
constexpr std::size_t SHORT_TEXT = 256;

DWORD ParseBytes(std::string_view bytes, std::vector<HeaderLine>& out) {
    const std::size_t before = out.size();
    try {
        const char* const end = bytes.data() + bytes.size();
        for (const char* line = bytes.data(); line < end;) {
            const char* stop = line;
            while (stop < end && *stop != '\r' && *stop != '\n') ++stop;
            if (stop > line) {
                out.emplace_back();
                if (!ParseLine(std::string_view(line, static_cast<std::size_t>(stop - line)),
                               out.back())) {
                    out.resize(before);  // a refused text adds no line
                    return ERROR_WINHTTP_INVALID_HEADER;
                }
            }
            line = stop + 1;
        }
    } catch (...) {
        out.resize(before);  // nor does one that ran out of memory
        throw;
    }
    return ERROR_SUCCESS;
}

}  // namespace

DWORD ParseHeaderLines(const wchar_t* text, std::size_t length, std::vector<HeaderLine>& out) {
    if (length <= SHORT_TEXT) {
        char bytes[SHORT_TEXT];
        std::size_t i = 0;
        for (; i < length && static_cast<std::uint32_t>(text[i]) < 0x80; ++i) {
            bytes[i] = static_cast<char>(text[i]);
        }
        if (i == length) return ParseBytes(std::string_view(bytes, length), out);
    }
    const std::string bytes = ToUtf8(text, length);
    return ParseBytes(bytes, out);
}
