// The response head as it arrives line by line: interim blocks give way to the final one,
// nothing after the final blank line counts, and every field found is one that arrived.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "response_head.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    ResponseHead head;
    std::vector<std::string_view> lines;
    bool completeSeen = false;
    for (std::size_t start = 0; start < bytes.size();) {
        std::size_t end = bytes.find('\n', start);
        end = end == std::string_view::npos ? bytes.size() : end + 1;
        const std::string_view line = bytes.substr(start, end - start);
        lines.push_back(line);
        const DWORD statusBefore = head.status();
        head.AddLine(line);
        if (completeSeen) {
            FUZZ_CHECK(head.status() == statusBefore, "nothing after the head changes it");
        }
        completeSeen = head.complete();
        start = end;
    }
    FUZZ_CHECK(head.status() <= 999, "a status has three digits");
    if (head.complete()) {
        // A 101 that no one asked for ends the response; other interim blocks never do.
        FUZZ_CHECK(head.status() == 0 || head.status() == 101 || head.status() >= 200,
                   "an interim block other than 101 never completes");
    }
    // Any field name found has a value that is no longer than the whole input, and the
    // value of a name that never arrived is not found.
    for (const std::string_view line : lines) {
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos || colon == 0) continue;
        const std::string name(line.substr(0, colon));
        if (name.find_first_of(" \t") != std::string::npos) continue;
        for (DWORD index = 0; index < 3; ++index) {
            std::string_view value;
            if (!head.Find(name, index, value)) break;
            FUZZ_CHECK(value.size() <= size, "a value is made of bytes that arrived");
            FUZZ_CHECK(value.find('\n') == std::string_view::npos, "a value holds no line feed");
        }
    }
    std::string_view unsent;
    FUZZ_CHECK(!head.Find("X-Never-Sent-\x01", 0, unsent), "an unsent field is not found");
    return 0;
}
