// URL cracking: the parts handed over by pointer and by copy agree, copies never run past
// the capacity given and are always terminated, and a short buffer is reported with the
// size it needs.
#include <cstddef>
#include <cstdint>
#include <cwchar>
#include <memory>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "winhttp_api.h"

namespace {

// The order is shared: index i is also the bit in byte 0 and the offset from byte 2, so a change
// here moves FieldsOf and the eight-byte header too.
constexpr int PARTS = 6;  // scheme, user name, password, host name, path, extra information

// Pointers into one URL_COMPONENTS, which has to outlive them. Lengths set through them reach the
// call, and its results are read back through them without a refresh.
struct Fields {
    LPWSTR* text[PARTS];
    DWORD* length[PARTS];
};

Fields FieldsOf(URL_COMPONENTS& c) {
    return {{&c.lpszScheme, &c.lpszUserName, &c.lpszPassword, &c.lpszHostName, &c.lpszUrlPath,
             &c.lpszExtraInfo},
            {&c.dwSchemeLength, &c.dwUserNameLength, &c.dwPasswordLength, &c.dwHostNameLength,
             &c.dwUrlPathLength, &c.dwExtraInfoLength}};
}

// Null text with a zero length asks for nothing, so callers fill in just the parts they want; the
// call needs dwStructSize set.
URL_COMPONENTS Empty() {
    URL_COMPONENTS c = {};
    c.dwStructSize = sizeof(c);
    return c;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Two control bytes and six capacity bytes; with fewer, data[2 + i] would read past the input
    // and size - 8 would wrap.
    if (size < 8) return 0;
    // Byte 0: which parts are asked for (bit i for part i; the path always is);
    // byte 1: whether the length is given or the URL is zero-terminated; bytes 2 to 7: how
    // each copy buffer's capacity relates to the size of its part.
    const std::uint8_t wanted = data[0];
    const bool explicitLength = (data[1] & 1) != 0;
    const std::wstring url = fuzz::WideFromBytes(data + 8, size - 8);
    // An explicit length of zero would be taken as "zero-terminated", so the empty URL is left
    // out.
    if (url.empty()) return 0;
    // Zero units inside the input belong to the URL only when its length is given. Both views
    // point into url, so the returned pointers can be compared with them.
    const std::wstring_view seen =
        explicitLength ? std::wstring_view(url) : std::wstring_view(url.c_str());
    const DWORD urlLength = explicitLength ? static_cast<DWORD>(url.size()) : 0;

    // By pointer: a length alone asks for a part.
    URL_COMPONENTS byPointer = Empty();
    Fields pointerFields = FieldsOf(byPointer);
    for (int i = 0; i < PARTS; ++i) {
        if ((wanted >> i) & 1) *pointerFields.length[i] = 1;
    }
    *pointerFields.length[4] = 1;  // the path, always: it tells what follows the authority
    SetLastError(0);
    const BOOL pointed = WinHttpCrackUrl(url.c_str(), urlLength, 0, &byPointer);
    if (!pointed) {
        const DWORD error = GetLastError();
        FUZZ_CHECK(error == ERROR_WINHTTP_UNRECOGNIZED_SCHEME || error == ERROR_WINHTTP_INVALID_URL,
                   "a refused URL says why");
    }

    // Views into url; they stay empty for parts not asked for and after a refusal.
    std::wstring_view parts[PARTS];
    if (pointed) {
        FUZZ_CHECK(
            byPointer.nScheme == INTERNET_SCHEME_HTTP || byPointer.nScheme == INTERNET_SCHEME_HTTPS,
            "only http and https crack");
        for (int i = 0; i < PARTS; ++i) {
            if (*pointerFields.length[i] == 0 && *pointerFields.text[i] == nullptr) continue;
            const wchar_t* text = *pointerFields.text[i];
            const DWORD length = *pointerFields.length[i];
            if (text == nullptr) {
                FUZZ_CHECK(length == 0, "an absent part has no length");
                continue;
            }
            FUZZ_CHECK(text >= seen.data() && text + length <= seen.data() + seen.size(),
                       "a part handed by pointer lies inside the URL");
            parts[i] = std::wstring_view(text, length);
        }
        const std::wstring_view path = parts[4];
        FUZZ_CHECK(path.empty() || path.front() == L'/', "the path starts at a slash");
        const std::wstring_view tail = ((wanted >> 5) & 1) && !parts[5].empty() ? parts[5] : path;
        FUZZ_CHECK(tail.data() + tail.size() == seen.data() + seen.size(),
                   "the path (and the extra information) run to the end of the URL");
        if (((wanted >> 5) & 1) && !parts[5].empty()) {
            FUZZ_CHECK(path.data() + path.size() == parts[5].data(), "the extra follows the path");
            FUZZ_CHECK(parts[5].front() == L'?' || parts[5].front() == L'#',
                       "the extra information starts at ? or #");
        }
        if ((wanted >> 3) & 1) {
            FUZZ_CHECK(!parts[3].empty(), "a cracked URL has a host");
            FUZZ_CHECK(parts[3].find(L'/') == std::wstring_view::npos, "a host holds no slash");
        }
        const std::wstring_view scheme = parts[0];
        if ((wanted & 1) != 0) {
            FUZZ_CHECK(seen.substr(0, scheme.size() + 3).substr(scheme.size()) == L"://",
                       "the scheme is followed by ://");
        }
    }

    // By copy, into buffers of exactly the capacity given: some large enough, some not.
    URL_COMPONENTS byCopy = Empty();
    Fields copyFields = FieldsOf(byCopy);
    std::unique_ptr<wchar_t[]> buffers[PARTS];
    DWORD capacities[PARTS] = {};
    bool expectFit = true;
    for (int i = 0; i < PARTS; ++i) {
        const bool asked = i == 4 || ((wanted >> i) & 1);
        if (!asked) continue;
        const DWORD needed = static_cast<DWORD>(parts[i].size()) + 1;
        // The remainder keeps the sign: byte 0xFB is -5 and gives -1, one unit too few.
        const int delta = static_cast<std::int8_t>(data[2 + i]) % 4;  // -3 .. 3
        const int capacity = static_cast<int>(needed) + delta;
        // An empty part needs one unit, so after this clamp it fits whatever the delta.
        capacities[i] = capacity < 1 ? 1 : static_cast<DWORD>(capacity);
        if (pointed && capacities[i] < needed) expectFit = false;
        // The exact size puts any write past the capacity outside the allocation, and the fill
        // keeps a missing terminator from passing as a zero.
        buffers[i].reset(new wchar_t[capacities[i]]);
        std::wmemset(buffers[i].get(), L'#', capacities[i]);
        *copyFields.text[i] = buffers[i].get();
        *copyFields.length[i] = capacities[i];
    }
    SetLastError(0);
    const BOOL copied = WinHttpCrackUrl(url.c_str(), urlLength, 0, &byCopy);
    if (!pointed) {
        FUZZ_CHECK(!copied, "a URL refused by pointer is refused by copy");
        return 0;
    }
    FUZZ_CHECK(static_cast<bool>(copied) == expectFit,
               "a copy fails exactly when a part has no room");
    if (!copied) FUZZ_CHECK(GetLastError() == ERROR_INSUFFICIENT_BUFFER, "no room is said so");
    FUZZ_CHECK(byCopy.nScheme == byPointer.nScheme && byCopy.nPort == byPointer.nPort,
               "scheme and port agree");
    for (int i = 0; i < PARTS; ++i) {
        if (!buffers[i]) continue;
        const DWORD needed = static_cast<DWORD>(parts[i].size()) + 1;
        const DWORD length = *copyFields.length[i];
        // Checked even when the call failed for another part. For host "ab", capacity 2 must
        // report 3, the zero included, while capacity 3 must report 2 and hold the copy.
        if (capacities[i] < needed) {
            FUZZ_CHECK(length == needed, "a short buffer is told the size it needs");
            continue;
        }
        FUZZ_CHECK(length == parts[i].size(), "a copied part's length leaves out the zero");
        FUZZ_CHECK(std::wstring_view(buffers[i].get(), length) == parts[i],
                   "a copied part equals the part by pointer");
        FUZZ_CHECK(buffers[i][length] == L'\0', "a copied part is terminated");
    }
    return 0;
}
