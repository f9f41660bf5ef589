// Request header text: either every line is a well-formed "Name: value" line and none can
// add a line of its own to the request, or the whole text is refused and nothing is added.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "header_lines.h"

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// Lines the text holds: runs between CR and LF units that are not empty.
std::size_t NonEmptyLines(const std::wstring& text) {
    std::size_t count = 0;
    bool inLine = false;
    for (wchar_t c : text) {
        const bool end = c == L'\r' || c == L'\n';
        if (!end && !inLine) ++count;
        inLine = !end;
    }
    return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::wstring text = fuzz::WideFromBytes(data, size);
    std::vector<HeaderLine> out{HeaderLine{"Before", "kept"}};
    const DWORD result = ParseHeaderLines(text.data(), text.size(), out);

    FUZZ_CHECK(out.front().name == "Before" && out.front().value == "kept",
               "lines already there stay");
    if (result != ERROR_SUCCESS) {
        FUZZ_CHECK(result == ERROR_WINHTTP_INVALID_HEADER, "a refusal says the header is bad");
        FUZZ_CHECK(out.size() == 1, "a refused text adds nothing");
        return 0;
    }
    FUZZ_CHECK(out.size() == 1 + NonEmptyLines(text), "one header per non-empty line");
    for (std::size_t i = 1; i < out.size(); ++i) {
        const HeaderLine& line = out[i];
        FUZZ_CHECK(IsToken(line.name), "a name is a token");
        for (char c : line.name) {
            FUZZ_CHECK(c > 0x20 && c < 0x7F && c != ':', "a name is printable ASCII");
        }
        for (char c : line.value) {
            const auto byte = static_cast<unsigned char>(c);
            FUZZ_CHECK(byte == '\t' || (byte >= 0x20 && byte != 0x7F),
                       "a value holds no control character but tab");
        }
        FUZZ_CHECK(
            line.value.empty() || (!IsBlank(line.value.front()) && !IsBlank(line.value.back())),
            "a value is trimmed");
        FUZZ_CHECK(fuzz::IsValidUtf8(line.value.data(), line.value.size()), "a value is UTF-8");
    }
    return 0;
}
