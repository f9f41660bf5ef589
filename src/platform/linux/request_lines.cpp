#include "request_lines.h"

#include <charconv>
#include <cstring>
#include <string_view>

#include "escape.h"
#include "text/header_text.h"
#include "utf8_codec.h"

namespace {

// The codings this side decodes (body_decoder.h), and no others: what the server may use.
constexpr std::string_view ACCEPT_ENCODING_LINE = "Accept-Encoding: gzip, deflate";

// Headers this side or libcurl supplies unless the core's lines carry them.
constexpr unsigned KNOWN_ACCEPT = 1u << 0;
constexpr unsigned KNOWN_EXPECT = 1u << 1;
constexpr unsigned KNOWN_CONTENT_TYPE = 1u << 2;
constexpr unsigned KNOWN_USER_AGENT = 1u << 3;
constexpr unsigned KNOWN_ACCEPT_ENCODING = 1u << 4;

unsigned KnownOf(std::string_view name) {
    switch (name.size()) {
        case 6:
            if (EqualsIgnoringAsciiCase(name, "Accept")) return KNOWN_ACCEPT;
            if (EqualsIgnoringAsciiCase(name, "Expect")) return KNOWN_EXPECT;
            return 0;
        case 10:
            return EqualsIgnoringAsciiCase(name, "User-Agent") ? KNOWN_USER_AGENT : 0u;
        case 12:
            return EqualsIgnoringAsciiCase(name, "Content-Type") ? KNOWN_CONTENT_TYPE : 0u;
        case 15:
            return EqualsIgnoringAsciiCase(name, "Accept-Encoding") ? KNOWN_ACCEPT_ENCODING : 0u;
        default:
            return 0;
    }
}

// Where the first CR or LF in text stands (its size when none): the C library's scan of a
// whole line for each, where a line nearly always holds neither.
std::size_t LineEndIn(std::string_view text) {
    std::size_t end = text.size();
    if (const void* lf = std::memchr(text.data(), '\n', end))
        end = static_cast<std::size_t>(static_cast<const char*>(lf) - text.data());
    if (const void* cr = std::memchr(text.data(), '\r', end))
        end = static_cast<std::size_t>(static_cast<const char*>(cr) - text.data());
    return end;
}

// Appends one line "Name: value" as libcurl sends it ("Name;" for an empty value), ended by a
// zero; false, with nothing appended, when it is no such line.
bool AppendLine(std::string_view line, std::string& out, unsigned& known) {
    std::size_t colon = 0;
    while (colon < line.size() && IsTokenCharacter(line[colon])) ++colon;
    if (colon == 0 || colon == line.size() || line[colon] != ':') return false;
    const std::string_view name = line.substr(0, colon);
    const std::string_view value = TrimBlanks(line.substr(colon + 1));
    if (HoldsHeaderControl(value)) return false;
    known |= KnownOf(name);
    out.append(name);
    if (value.empty()) {
        out += ';';
    } else {
        out.append(": ").append(value);
    }
    out += '\0';
    return true;
}

}  // namespace

bool BuildUrl(const RequestDescription& request, Channel& channel) {
    const std::wstring_view host = request.host != nullptr ? request.host : L"";
    if (!CanStandInUrl(host)) return false;
    std::string& url = channel.url;
    url.clear();
    url.append(request.secure ? "https://" : "http://");
    for (const wchar_t c : host) url += static_cast<char>(c);
    char digits[8];
    const auto converted = std::to_chars(digits, digits + sizeof(digits), request.port);
    url += ':';
    url.append(digits, converted.ptr);
    channel.scratch.clear();
    AppendUtf8(request.target, request.targetLength, channel.scratch);
    AppendEscapedTarget(channel.scratch, url);
    return true;
}

curl_slist* BuildHeaderList(const RequestDescription& request, bool withBody,
                            const std::string& agentLine, Channel& channel) {
    std::string& text = channel.lineText;
    text.clear();
    unsigned known = 0;
    std::size_t count = 0;
    for (std::size_t i = 0; i < request.lineCount; ++i) {
        channel.scratch.clear();
        // A cookie byte held from a response goes back as that byte.
        AppendUtf8ReleasingBytes(request.lines[i].text, request.lines[i].length, channel.scratch);
        // One line as the core builds it; never a line end inside what goes to libcurl.
        std::string_view rest = channel.scratch;
        while (!rest.empty()) {
            const std::size_t end = LineEndIn(rest);
            if (end > 0 && AppendLine(rest.substr(0, end), text, known)) ++count;
            rest.remove_prefix(end < rest.size() ? end + 1 : end);
        }
    }
    auto add = [&](unsigned name, std::string_view line) {
        if ((known & name) == 0 && !line.empty()) {
            text.append(line) += '\0';
            ++count;
        }
    };
    add(KNOWN_ACCEPT, "Accept:");
    if (withBody) {
        add(KNOWN_EXPECT, "Expect:");
        add(KNOWN_CONTENT_TYPE, "Content-Type:");
    }
    add(KNOWN_USER_AGENT, agentLine);
    add(KNOWN_ACCEPT_ENCODING, ACCEPT_ENCODING_LINE);

    // Nodes linked to the lines where they stand: no copy of any line.
    channel.lineNodes.resize(count);
    std::size_t at = 0;
    for (std::size_t i = 0; i < count; ++i) {
        channel.lineNodes[i].data = text.data() + at;
        channel.lineNodes[i].next = i + 1 < count ? &channel.lineNodes[i + 1] : nullptr;
        at = text.find('\0', at) + 1;
    }
    return count > 0 ? channel.lineNodes.data() : nullptr;
}
