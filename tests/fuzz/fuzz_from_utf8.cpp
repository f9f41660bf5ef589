// UTF-8 from the wire to wide text: every unit is a Unicode scalar value, well-formed input
// comes back byte for byte, and anything else settles after one round. With the bytes that are
// no UTF-8 held (cookie values), every input comes back byte for byte.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "utf8_codec.h"

namespace {

std::wstring FromUtf8(std::string_view bytes) {
    std::wstring wide;
    AppendWide(bytes, wide);
    return wide;
}

std::string ToUtf8(const std::wstring& wide) {
    std::string bytes;
    AppendUtf8(wide.data(), wide.size(), bytes);
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::wstring wide = FromUtf8(bytes);
    FUZZ_CHECK(wide.size() <= bytes.size(), "never more units than bytes");
    for (wchar_t unit : wide) {
        const auto cp = static_cast<std::uint32_t>(unit);
        FUZZ_CHECK(cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF), "each unit is a scalar value");
    }
    const std::string back = ToUtf8(wide);
    FUZZ_CHECK(back == fuzz::ReferenceUtf8(wide), "wide text goes out as its UTF-8 form");
    if (fuzz::IsValidUtf8(bytes.data(), bytes.size())) {
        FUZZ_CHECK(back == bytes, "well-formed UTF-8 comes back unchanged");
    } else {
        FUZZ_CHECK(wide.find(L'\xFFFD') != std::wstring::npos, "ill-formed bytes leave a mark");
        FUZZ_CHECK(FromUtf8(back) == wide, "one round settles it");
    }
    std::wstring held;
    AppendWideHoldingBytes(bytes, held);
    FUZZ_CHECK(held.size() == wide.size(), "one unit where a byte is held or replaced");
    std::string released;
    AppendUtf8ReleasingBytes(held.data(), held.size(), released);
    FUZZ_CHECK(released == bytes, "held bytes come back byte for byte");
    return 0;
}
