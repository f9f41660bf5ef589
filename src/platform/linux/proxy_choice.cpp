// The proxy variables as libcurl 7.88.1 reads them (lib/url.c, lib/noproxy.c), written out so
// that the library knows what libcurl would do:
// - the scheme's variable: http_proxy (lower case only: in a CGI program HTTP_PROXY comes from
//   the request's "Proxy:" header), or https_proxy then HTTPS_PROXY; then all_proxy, ALL_PROXY;
//   an empty variable is an unset one;
// - no_proxy, else NO_PROXY: "*" alone covers every host; else entries separated by commas,
//   spaces or tabs. A name covers itself and the names under it (one leading and one trailing
//   dot ignored, letter case too); an address covers the host written as that address, with
//   an optional prefix length after a slash (a length of 0, or none that reads as a number,
//   compares the whole address); an entry with a port never matches;
// - the proxy's URL read by libcurl's own URL parser with the flags it uses for a proxy, so
//   the scheme, host, port and credentials are the ones libcurl takes.
// One difference, on purpose: libcurl 7.88.1 compares an IPv6 host with the entries as text,
// so ::1 is not covered by 0:0::1 or ::1/128; here an IPv6 host is compared as an address, with
// prefix lengths, as libcurl's documentation describes.
#include "proxy_choice.h"

#include "text/header_text.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <new>

namespace {

// The ports libcurl takes for a proxy URL that names none.
constexpr std::uint16_t DEFAULT_PROXY_PORT = 1080;
constexpr std::uint16_t DEFAULT_HTTPS_PROXY_PORT = 443;

// The longest address text read (an IPv6 address with an IPv4 tail is 45 characters).
constexpr std::size_t ADDRESS_TEXT_CAPACITY = 64;

// The first of the variables that is set and not empty; empty when none is.
std::string_view FirstSet(EnvLookup env, std::initializer_list<const char*> names) {
    for (const char* name : names) {
        const char* value = env(name);
        if (value != nullptr && *value != '\0') return value;
    }
    return {};
}

// text as a C string in out, for the address parsers; false when it does not fit.
bool AddressText(std::string_view text, char (&out)[ADDRESS_TEXT_CAPACITY]) {
    if (text.empty() || text.size() >= ADDRESS_TEXT_CAPACITY) return false;
    std::memcpy(out, text.data(), text.size());
    out[text.size()] = '\0';
    return true;
}

// The request's host as the no_proxy entries are compared with it.
struct HostForm {
    enum class Kind { Name, Ipv4, Ipv6 };
    Kind kind = Kind::Name;
    std::string_view name;  // Name: without one trailing dot
    unsigned char address[16] = {};
};

// libcurl's URL parser writes every IPv4 form (127.1, 0x7f.0.0.1, 2130706433) as four decimal
// parts before no_proxy is read: the forms inet_aton reads, of the characters they use.
bool ReadIpv4(std::string_view host, unsigned char (&address)[16]) {
    if (host.empty() || host[0] < '0' || host[0] > '9') return false;
    for (char c : host) {
        const std::uint32_t lower = FoldAsciiCase(c);
        if (!((lower >= '0' && lower <= '9') || (lower >= 'a' && lower <= 'f') || lower == 'x' ||
              lower == '.')) {
            return false;
        }
    }
    char text[ADDRESS_TEXT_CAPACITY];
    in_addr parsed{};
    if (!AddressText(host, text) || inet_aton(text, &parsed) == 0) return false;
    std::memcpy(address, &parsed, sizeof parsed);
    return true;
}

HostForm ReadHost(std::string_view host) {
    HostForm form;
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
        host = host.substr(1, host.size() - 2);  // as a URL writes an IPv6 address
    }
    char text[ADDRESS_TEXT_CAPACITY];
    if (host.find(':') != std::string_view::npos) {
        if (AddressText(host, text) && inet_pton(AF_INET6, text, form.address) == 1) {
            form.kind = HostForm::Kind::Ipv6;
            return form;
        }
    } else if (ReadIpv4(host, form.address)) {
        form.kind = HostForm::Kind::Ipv4;
        return form;
    }
    form.name = host;
    if (!form.name.empty() && form.name.back() == '.') form.name.remove_suffix(1);
    return form;
}

// The prefix length after an entry's slash, read as atoi reads it: a sign, then digits up to
// the first other character; nothing readable is 0. False for a negative or huge length,
// which covers no address.
bool ReadPrefixLength(std::string_view text, unsigned& bits) {
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    unsigned long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + static_cast<unsigned long>(text[i] - '0');
        if (value > 128) return false;
    }
    if (negative && value != 0) return false;
    bits = static_cast<unsigned>(value);
    return true;
}

// Whether the first bits bits of a and b agree.
bool SamePrefix(const unsigned char* a, const unsigned char* b, unsigned bits) {
    const unsigned bytes = bits / 8;
    if (std::memcmp(a, b, bytes) != 0) return false;
    const unsigned rest = bits % 8;
    if (rest == 0) return true;
    const unsigned mask = (0xFFu << (8 - rest)) & 0xFFu;
    return ((a[bytes] ^ b[bytes]) & mask) == 0;
}

bool AddressEntryCovers(std::string_view entry, const HostForm& host) {
    const bool v6 = host.kind == HostForm::Kind::Ipv6;
    const unsigned width = v6 ? 128 : 32;
    unsigned bits = 0;
    const std::size_t slash = entry.find('/');
    if (slash != std::string_view::npos) {
        if (!ReadPrefixLength(entry.substr(slash + 1), bits)) return false;
        entry = entry.substr(0, slash);
    }
    if (bits > width) return false;
    if (bits == 0) bits = width;
    char text[ADDRESS_TEXT_CAPACITY];
    unsigned char address[16];
    if (!AddressText(entry, text) || inet_pton(v6 ? AF_INET6 : AF_INET, text, address) != 1) {
        return false;
    }
    return SamePrefix(address, host.address, bits);
}

bool NameEntryCovers(std::string_view entry, std::string_view name) {
    if (!entry.empty() && entry.back() == '.') entry.remove_suffix(1);
    if (!entry.empty() && entry.front() == '.') entry.remove_prefix(1);
    if (entry.empty() || entry.size() > name.size()) return false;
    if (entry.size() == name.size()) return EqualsIgnoringAsciiCase(entry, name);
    const std::size_t start = name.size() - entry.size();
    return name[start - 1] == '.' && EqualsIgnoringAsciiCase(entry, name.substr(start));
}

bool IsSeparator(char c) {
    return c == ',' || c == ' ' || c == '\t';
}

bool NoProxyCovers(std::string_view list, const HostForm& host) {
    if (list == "*") return true;
    std::size_t i = 0;
    while (i < list.size()) {
        while (i < list.size() && IsSeparator(list[i])) ++i;
        const std::size_t start = i;
        while (i < list.size() && !IsSeparator(list[i])) ++i;
        if (i == start) continue;
        const std::string_view entry = list.substr(start, i - start);
        const bool covers = host.kind == HostForm::Kind::Name ? NameEntryCovers(entry, host.name)
                                                              : AddressEntryCovers(entry, host);
        if (covers) return true;
    }
    return false;
}

struct UrlCleanup {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

struct CurlFree {
    void operator()(char* text) const { curl_free(text); }
};
using CurlText = std::unique_ptr<char, CurlFree>;

// One part of the proxy's URL: OK and the text, absent (the part's own "no such part" code),
// or a failure.
CURLUcode UrlPart(CURLU* url, CURLUPart part, unsigned flags, CurlText& out) {
    char* text = nullptr;
    const CURLUcode code = curl_url_get(url, part, &text, flags);
    out.reset(text);
    if (code == CURLUE_OUT_OF_MEMORY) throw std::bad_alloc();
    return code;
}

std::string Base64(std::string_view bytes) {
    static constexpr char DIGITS[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const unsigned group = static_cast<unsigned char>(bytes[i]) << 16 |
                               static_cast<unsigned char>(bytes[i + 1]) << 8 |
                               static_cast<unsigned char>(bytes[i + 2]);
        for (int shift = 18; shift >= 0; shift -= 6) out += DIGITS[(group >> shift) & 0x3F];
    }
    const std::size_t left = bytes.size() - i;
    if (left > 0) {
        unsigned group = static_cast<unsigned char>(bytes[i]) << 16;
        if (left == 2) group |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        out += DIGITS[(group >> 18) & 0x3F];
        out += DIGITS[(group >> 12) & 0x3F];
        out += left == 2 ? DIGITS[(group >> 6) & 0x3F] : '=';
        out += '=';
    }
    return out;
}

// The Forward route's connection and credentials from the proxy's URL; false when libcurl
// would not take them as they are (it then drops or refuses the proxy itself).
bool ReadForward(CURLU* url, bool secureProxy, ProxyChoice& choice) {
    CurlText host;
    if (UrlPart(url, CURLUPART_HOST, 0, host) != CURLUE_OK || !host) return false;
    CurlText port;
    const CURLUcode portCode = UrlPart(url, CURLUPART_PORT, 0, port);
    std::uint16_t portNumber = secureProxy ? DEFAULT_HTTPS_PROXY_PORT : DEFAULT_PROXY_PORT;
    if (portCode == CURLUE_OK && port) {
        const unsigned long value = std::strtoul(port.get(), nullptr, 10);
        if (value > 0xFFFF) return false;
        portNumber = static_cast<std::uint16_t>(value);
    } else if (portCode != CURLUE_NO_PORT) {
        return false;
    }
    // The user and password, percent-decoded; libcurl drops a proxy whose decoded credentials
    // hold a control character, so such a URL is left to it.
    CurlText user;
    CurlText password;
    const CURLUcode userCode = UrlPart(url, CURLUPART_USER, CURLU_URLDECODE, user);
    const CURLUcode passwordCode = UrlPart(url, CURLUPART_PASSWORD, CURLU_URLDECODE, password);
    if ((userCode != CURLUE_OK && userCode != CURLUE_NO_USER) ||
        (passwordCode != CURLUE_OK && passwordCode != CURLUE_NO_PASSWORD)) {
        return false;
    }
    if (user || password) {
        std::string pair = user ? user.get() : "";
        pair += ':';
        if (password) pair += password.get();
        choice.authorization = "Basic " + Base64(pair);
    }
    choice.proxySecure = secureProxy;
    choice.proxyHost = host.get();
    choice.proxyPort = portNumber;
    return true;
}

}  // namespace

const char* ProcessEnvironment(const char* name) {
    return std::getenv(name);
}

ProxyChoice ChooseProxy(bool secure, std::string_view host, EnvLookup env) {
    ProxyChoice choice;
    const std::string_view noProxy = FirstSet(env, {"no_proxy", "NO_PROXY"});
    if (!noProxy.empty() && !host.empty() && NoProxyCovers(noProxy, ReadHost(host))) {
        return choice;
    }
    const std::string_view value =
        secure ? FirstSet(env, {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
               : FirstSet(env, {"http_proxy", "all_proxy", "ALL_PROXY"});
    if (value.empty()) return choice;
    choice.proxy = value;
    choice.route = ProxyChoice::Route::Tunnel;
    if (secure) return choice;  // whatever the proxy, libcurl tunnels to an https:// origin

    const std::unique_ptr<CURLU, UrlCleanup> url(curl_url());
    if (!url) throw std::bad_alloc();
    const CURLUcode parsed = curl_url_set(url.get(), CURLUPART_URL, choice.proxy.c_str(),
                                          CURLU_NON_SUPPORT_SCHEME | CURLU_GUESS_SCHEME);
    if (parsed == CURLUE_OUT_OF_MEMORY) throw std::bad_alloc();
    if (parsed != CURLUE_OK) return choice;  // libcurl refuses it
    CurlText scheme;
    if (UrlPart(url.get(), CURLUPART_SCHEME, 0, scheme) != CURLUE_OK || !scheme) return choice;
    const bool httpsProxy = EqualsIgnoringAsciiCase(scheme.get(), "https");
    if (!httpsProxy && !EqualsIgnoringAsciiCase(scheme.get(), "http"))
        return choice;  // SOCKS, unknown
    if (ReadForward(url.get(), httpsProxy, choice)) {
        choice.route = ProxyChoice::Route::Forward;
    } else {
        choice.authorization.clear();
    }
    return choice;
}
