// Request header text: either every line is a well-formed "Name: value" line and none can
// add a line of its own to the request, or the whole text is refused and nothing is added.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "header_lines.h"
#include "text/header_text.h"

namespace {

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
    HeaderBlock block;
    FUZZ_CHECK(block.Add(L"Before: kept", 12) == ERROR_SUCCESS, "a plain line is taken");
    const std::string before(block.text());
    const DWORD result = block.Add(text.data(), text.size());

    FUZZ_CHECK(block.text().compare(0, before.size(), before) == 0, "lines already there stay");
    // A leading line end takes any text off the one-line fast path: both ways agree.
    HeaderBlock general;
    const std::wstring led = L"\n" + text;
    FUZZ_CHECK(general.Add(led.data(), led.size()) == result, "both parses agree on refusal");
    FUZZ_CHECK(result != ERROR_SUCCESS || general.text() == block.text().substr(before.size()),
               "both parses give the same lines");
    if (result != ERROR_SUCCESS) {
        FUZZ_CHECK(result == ERROR_WINHTTP_INVALID_HEADER, "a refusal says the header is bad");
        FUZZ_CHECK(block.text() == before && block.count() == 1, "a refused text adds nothing");
        return 0;
    }
    FUZZ_CHECK(block.count() == 1 + NonEmptyLines(text), "one header per non-empty line");
    std::size_t lines = 0;
    const std::string all(block.text());
    FUZZ_CHECK(all.empty() || all.back() == '\0', "every line ends with its zero");
    for (std::size_t at = 0; at < all.size(); ++lines) {
        const std::string line(all.c_str() + at);
        at += line.size() + 1;
        // "Name: value", or "Name;" for an empty value.
        const std::size_t colon = line.find(':');
        const bool empty = colon == std::string::npos;
        FUZZ_CHECK(!empty || (!line.empty() && line.back() == ';'), "a line has its separator");
        const std::string name = line.substr(0, empty ? line.size() - 1 : colon);
        const std::string value = empty ? std::string() : line.substr(colon + 1);
        FUZZ_CHECK(IsToken(name), "a name is a token");
        for (char c : name) {
            FUZZ_CHECK(c > 0x20 && c < 0x7F && c != ':', "a name is printable ASCII");
        }
        FUZZ_CHECK(empty || (value.size() >= 2 && value[0] == ' '), "a value follows \": \"");
        const std::string trimmed = empty ? value : value.substr(1);
        for (char c : trimmed) {
            const auto byte = static_cast<unsigned char>(c);
            FUZZ_CHECK(byte == '\t' || (byte >= 0x20 && byte != 0x7F),
                       "a value holds no control character but tab");
        }
        FUZZ_CHECK(trimmed.empty() || (!IsBlank(trimmed.front()) && !IsBlank(trimmed.back())),
                   "a value is trimmed");
        FUZZ_CHECK(fuzz::IsValidUtf8(trimmed.data(), trimmed.size()), "a value is UTF-8");
    }
    FUZZ_CHECK(lines == block.count(), "the count is the number of lines");
    return 0;
}
