// The request target: exactly the bytes that may stand in a request line pass, every other
// byte of the name's UTF-8 form is percent-escaped, and the target always starts with "/".
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "escape.h"
#include "fuzz_support.h"

namespace {

bool MayStandInRequestLine(unsigned char byte) {
    return byte > 0x20 && byte < 0x7F && std::strchr("\"#<>[\\]^`{|}", byte) == nullptr;
}

std::string ExpectedTarget(const std::wstring& name) {
    static constexpr char HEX[] = "0123456789ABCDEF";
    const std::string utf8 = fuzz::ReferenceUtf8(name);
    std::string target = utf8.empty() || utf8.front() != '/' ? "/" : "";
    for (char c : utf8) {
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
    const std::wstring name = fuzz::WideFromBytes(data, size);
    std::string target;
    AppendObjectName(name.c_str(), target);
    FUZZ_CHECK(!target.empty() && target.front() == '/', "a target starts with /");
    for (char c : target) {
        FUZZ_CHECK(MayStandInRequestLine(static_cast<unsigned char>(c)),
                   "no byte that could break the request line goes out");
    }
    FUZZ_CHECK(target == ExpectedTarget(fuzz::UpToZero(name)),
               "each byte passes or becomes %XX, and nothing else changes");
    return 0;
}
