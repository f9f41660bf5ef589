// The request target as it goes on the request line, from its UTF-8 bytes: exactly the bytes
// that may stand in a request line pass, every other byte is percent-escaped, the target always
// starts with "/", and what the output held before stays.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "escape.h"
#include "fuzz_support.h"

namespace {

bool MayStandInRequestLine(unsigned char byte) {
    return byte > 0x20 && byte < 0x7F && std::strchr("\"#<>[\\]^`{|}", byte) == nullptr;
}

std::string ExpectedTarget(std::string_view bytes) {
    static constexpr char HEX[] = "0123456789ABCDEF";
    std::string target = bytes.empty() || bytes.front() != '/' ? "/" : "";
    for (char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (MayStandInRequestLine(byte)) {
            target += c;
        } else {
            target += '%';
            target += HEX[byte >> 4];
            target += HEX[byte & 0x0F];
        }
    }
    return target;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::string before = "http://h";
    std::string out = before;
    AppendEscapedTarget(bytes, out);
    FUZZ_CHECK(out.compare(0, before.size(), before) == 0, "what the output held stays");
    const std::string target = out.substr(before.size());
    FUZZ_CHECK(!target.empty() && target.front() == '/', "a target starts with /");
    for (char c : target) {
        FUZZ_CHECK(MayStandInRequestLine(static_cast<unsigned char>(c)),
                   "no byte that could break the request line goes out");
    }
    FUZZ_CHECK(target == ExpectedTarget(bytes),
               "each byte passes or becomes %XX, and nothing else changes");
    return 0;
}
