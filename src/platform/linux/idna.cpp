// libidn2 does the conversion, with the flags libcurl gives it for a URL's host: UTS #46
// non-transitional processing of the NFC form first, then transitional processing for the
// names that only IDNA2003 took. The name goes in as UTF-8, so no locale is involved.
#include "idna.h"

#include <idn2.h>

#include <memory>
#include <new>

namespace {

// The longest name DNS carries; a longer one has no ASCII form.
constexpr std::size_t MAX_NAME_LENGTH = 255;

struct Idn2Free {
    void operator()(char* text) const { idn2_free(text); }
};

// One lookup with the flags given: IDN2_OK and the ASCII form, or libidn2's failure.
int Lookup(const std::string& name, int flags, std::unique_ptr<char, Idn2Free>& out) {
    std::uint8_t* ascii = nullptr;
    const int code =
        idn2_lookup_u8(reinterpret_cast<const std::uint8_t*>(name.c_str()), &ascii, flags);
    out.reset(reinterpret_cast<char*>(ascii));
    return code;
}

}  // namespace

bool NameToAscii(const std::string& name, std::string& out) {
    // A zero byte would end the name early for libidn2: such a name has no ASCII form.
    if (name.find('\0') != std::string::npos) return false;
    std::unique_ptr<char, Idn2Free> ascii;
    int code = Lookup(name, IDN2_NFC_INPUT | IDN2_NONTRANSITIONAL, ascii);
    if (code == IDN2_MALLOC) throw std::bad_alloc();
    if (code != IDN2_OK) code = Lookup(name, IDN2_TRANSITIONAL, ascii);
    if (code == IDN2_MALLOC) throw std::bad_alloc();
    if (code != IDN2_OK || !ascii) return false;
    out = ascii.get();
    for (char c : out) {
        if (static_cast<unsigned char>(c) > 0x7F) return false;
    }
    return !out.empty() && out.size() <= MAX_NAME_LENGTH;
}
