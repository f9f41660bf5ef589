#include "proxy_choice.h"

#include <arpa/inet.h>

#include <cstring>

#include "text/header_text.h"

namespace {

const char* Variable(EnvLookup env, const char* lower, const char* upper) {
    const char* value = env(lower);
    if ((value == nullptr || *value == '\0') && upper != nullptr) value = env(upper);
    return value != nullptr && *value != '\0' ? value : nullptr;
}

// The host as an address of either family, without brackets; false for a name.
bool ParseAddress(std::string_view host, unsigned char (&bytes)[16], int& family) {
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
        host = host.substr(1, host.size() - 2);
    }
    char text[64];
    if (host.empty() || host.size() >= sizeof(text)) return false;
    std::memcpy(text, host.data(), host.size());
    text[host.size()] = '\0';
    if (inet_pton(AF_INET, text, bytes) == 1) {
        family = AF_INET;
        return true;
    }
    if (inet_pton(AF_INET6, text, bytes) == 1) {
        family = AF_INET6;
        return true;
    }
    return false;
}

bool SameBits(const unsigned char* a, const unsigned char* b, unsigned bits) {
    const unsigned whole = bits / 8;
    if (std::memcmp(a, b, whole) != 0) return false;
    const unsigned rest = bits % 8;
    if (rest == 0) return true;
    const unsigned mask = (0xFFu << (8 - rest)) & 0xFFu;
    return (a[whole] & mask) == (b[whole] & mask);
}

// One no_proxy entry against the host.
bool Covers(std::string_view entry, std::string_view host) {
    unsigned char hostBytes[16];
    int hostFamily = 0;
    if (ParseAddress(host, hostBytes, hostFamily)) {
        unsigned bits = hostFamily == AF_INET ? 32 : 128;
        const std::size_t slash = entry.find('/');
        if (slash != std::string_view::npos) {
            unsigned prefix = 0;
            const std::string_view digits = entry.substr(slash + 1);
            if (digits.empty() || digits.size() > 3) return false;
            for (char c : digits) {
                if (c < '0' || c > '9') return false;
                prefix = prefix * 10 + static_cast<unsigned>(c - '0');
            }
            if (prefix > bits) return false;
            bits = prefix;
            entry = entry.substr(0, slash);
        }
        unsigned char entryBytes[16];
        int entryFamily = 0;
        return ParseAddress(entry, entryBytes, entryFamily) && entryFamily == hostFamily &&
               SameBits(hostBytes, entryBytes, bits);
    }
    if (!entry.empty() && entry.front() == '.') entry.remove_prefix(1);
    if (entry.empty() || entry.size() > host.size()) return false;
    const std::string_view tail = host.substr(host.size() - entry.size());
    if (!EqualsIgnoringAsciiCase(tail, entry)) return false;
    return tail.size() == host.size() || host[host.size() - entry.size() - 1] == '.';
}

bool NoProxyCovers(const char* list, std::string_view host) {
    std::string_view rest = list;
    while (!rest.empty()) {
        const std::size_t comma = rest.find(',');
        const std::string_view entry = TrimBlanks(rest.substr(0, comma));
        rest.remove_prefix(comma == std::string_view::npos ? rest.size() : comma + 1);
        if (entry == "*") return true;
        if (!entry.empty() && Covers(entry, host)) return true;
    }
    return false;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string Unescaped(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 &&
            HexValue(text[i + 2]) >= 0) {
            out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string Base64(std::string_view bytes) {
    static constexpr char DIGITS[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) |
                           (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                           static_cast<unsigned char>(bytes[i + 2]);
        out += DIGITS[(v >> 18) & 63];
        out += DIGITS[(v >> 12) & 63];
        out += DIGITS[(v >> 6) & 63];
        out += DIGITS[v & 63];
    }
    if (i < bytes.size()) {
        unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
        if (i + 1 < bytes.size()) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        out += DIGITS[(v >> 18) & 63];
        out += DIGITS[(v >> 12) & 63];
        out += i + 1 < bytes.size() ? DIGITS[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

}  // namespace

ProxyChoice ChooseProxy(bool secure, std::string_view host, std::uint16_t, EnvLookup env) {
    ProxyChoice choice;
    const char* proxy =
        secure ? Variable(env, "https_proxy", "HTTPS_PROXY") : Variable(env, "http_proxy", nullptr);
    if (proxy == nullptr) proxy = Variable(env, "all_proxy", "ALL_PROXY");
    if (proxy == nullptr) return choice;
    if (const char* none = Variable(env, "no_proxy", "NO_PROXY");
        none != nullptr && NoProxyCovers(none, host)) {
        return choice;
    }
    choice.proxy = proxy;
    std::string_view url = proxy;
    const std::size_t scheme = url.find("://");
    const std::string_view name = scheme == std::string_view::npos ? "http" : url.substr(0, scheme);
    const bool http = EqualsIgnoringAsciiCase(name, "http");
    choice.route = http && !secure ? ProxyChoice::Route::Forward : ProxyChoice::Route::Tunnel;
    if (choice.route != ProxyChoice::Route::Forward) return choice;
    if (scheme != std::string_view::npos) url.remove_prefix(scheme + 3);
    const std::string_view authority = url.substr(0, url.find_first_of("/?#"));
    const std::size_t at = authority.rfind('@');
    if (at != std::string_view::npos) {
        const std::string_view credentials = authority.substr(0, at);
        const std::size_t colon = credentials.find(':');
        std::string pair = Unescaped(credentials.substr(0, colon));
        pair += ':';
        if (colon != std::string_view::npos) pair += Unescaped(credentials.substr(colon + 1));
        choice.authorization = "Basic " + Base64(pair);
    }
    return choice;
}
