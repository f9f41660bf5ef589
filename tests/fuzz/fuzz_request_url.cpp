// The request's URL reader over the Linux side's IDNA conversion: what it accepts
// has an ASCII host with no delimiter, user part, space or control in it, a port, and a target
// that starts at a slash and holds no fragment; and the host and target are the ones the text
// names, the authority ending at the first '/', '?' or '#'.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "request/request_url.h"
#include "text/header_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::wstring url = fuzz::UpToZero(fuzz::WideFromBytes(data, size));
    RequestUrl read;
    if (!ReadRequestUrl(url.c_str(), read)) return 0;

    const std::wstring_view host(read.host);
    FUZZ_CHECK(!host.empty() && host.size() < HOST_NAME_CAPACITY, "a host that fits");
    for (wchar_t unit : host) {
        const auto value = static_cast<std::uint32_t>(unit);
        FUZZ_CHECK(value > 0x20 && value < 0x7F, "an ASCII host without space or control");
        FUZZ_CHECK(unit != L'@' && unit != L'\\' && unit != L'/' && unit != L'?' && unit != L'#',
                   "no delimiter or user part in the host");
    }
    FUZZ_CHECK(read.port != 0, "a port");
    const std::wstring_view target(read.target);
    FUZZ_CHECK(!target.empty() && target.front() == L'/', "the target starts at a slash");
    FUZZ_CHECK(target.find(L'#') == std::wstring_view::npos, "no fragment in the target");

    // The same URL read by hand: the scheme ends at the first ':' (it holds none), and the
    // authority runs from the "//" after it to the first '/', '?' or '#'. A scheme no platform
    // serves ("@ttp8//x" in "@ttp8//x://y") is read all the same; the platform refuses it.
    const std::size_t start = url.find(L':') + 3;
    std::size_t end = url.find_first_of(L"/?#", start);
    if (end == std::wstring::npos) end = url.size();
    const std::wstring_view authority = std::wstring_view(url).substr(start, end - start);
    FUZZ_CHECK(authority.find(L'@') == std::wstring_view::npos, "no user part was accepted");
    bool asciiAuthority = true;
    for (wchar_t unit : authority) {
        if (static_cast<std::uint32_t>(unit) >= 0x80) asciiAuthority = false;
    }
    // A wide host's ASCII form may drop units (IDNA maps some to nothing), so only an ASCII
    // authority is compared unit by unit.
    if (asciiAuthority) {
        // A registered name goes out in lower case; an IPv6 literal as written.
        const std::wstring_view written = authority.substr(0, host.size());
        const bool literal = !host.empty() && host.front() == L'[';
        FUZZ_CHECK(literal ? written == host : EqualsIgnoringAsciiCase(written, host),
                   "an ASCII host is kept as written, letter case aside");
        for (wchar_t unit : literal ? std::wstring_view() : host) {
            FUZZ_CHECK(unit < L'A' || unit > L'Z', "a registered name is in lower case");
        }
        FUZZ_CHECK(authority.size() == host.size() || authority[host.size()] == L':',
                   "an ASCII host is the whole name the authority gives");
    }
    std::wstring rest = url.substr(end);
    rest = rest.substr(0, rest.find(L'#'));
    if (rest.empty() || rest.front() != L'/') rest.insert(rest.begin(), L'/');
    FUZZ_CHECK(target == rest, "the target is the rest of the URL up to its fragment");
    return 0;
}
