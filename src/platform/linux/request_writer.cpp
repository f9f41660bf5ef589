#include "request_writer.h"

#include <cassert>
#include <charconv>

#include "escape.h"
#include "text/header_text.h"
#include "utf8_codec.h"

namespace {

// The codings the body decoder undoes (body_decoder.h), as 1.1.0 asked for them.
constexpr std::string_view ACCEPT_ENCODING_LINE = "Accept-Encoding: gzip, deflate\r\n";

// The headers this side supplies unless the core's lines carry them.
constexpr unsigned GIVEN_HOST = 1u << 0;
constexpr unsigned GIVEN_USER_AGENT = 1u << 1;
constexpr unsigned GIVEN_ACCEPT_ENCODING = 1u << 2;

// Which of those one line names. Most lines start with none of their first letters.
unsigned GivenBy(std::wstring_view line) {
    if (line.empty()) return 0;
    const auto first = FoldAsciiCase(line.front());
    if (first != L'h' && first != L'u' && first != L'a') return 0;
    const std::wstring_view name = line.substr(0, line.find(L':'));
    if (EqualsIgnoringAsciiCase(name, L"Host")) return GIVEN_HOST;
    if (EqualsIgnoringAsciiCase(name, L"User-Agent")) return GIVEN_USER_AGENT;
    if (EqualsIgnoringAsciiCase(name, L"Accept-Encoding")) return GIVEN_ACCEPT_ENCODING;
    return 0;
}

void AppendNumber(unsigned long long number, std::string& out) {
    char digits[24];
    const auto converted = std::to_chars(digits, digits + sizeof(digits), number);
    out.append(digits, converted.ptr);
}

bool DefaultPort(const RequestDescription& request) {
    return request.port == (request.secure ? 443 : 80);
}

void AppendHost(const RequestDescription& request, std::string& out) {
    for (const wchar_t* c = request.host; *c != L'\0'; ++c) out += static_cast<char>(*c);
}

}  // namespace

void WriteOrigin(const RequestDescription& request, std::string& out) {
    out.append(request.secure ? "https://" : "http://");
    AppendHost(request, out);
    out += ':';
    AppendNumber(request.port, out);
}

void WriteRequestHead(const RequestDescription& request, const RequestFrame& frame,
                      std::string& out, std::string& scratch) {
    out.clear();
    AppendUtf8(request.verb, std::char_traits<wchar_t>::length(request.verb), out);
    out += ' ';
    if (frame.absolute) out.append(frame.origin);
    scratch.clear();
    AppendUtf8(request.target, request.targetLength, scratch);
    AppendEscapedTarget(scratch, out);
    out.append(" HTTP/1.1\r\n");

    unsigned given = 0;
    for (std::size_t i = 0; i < request.lineCount; ++i) {
        given |= GivenBy(std::wstring_view(request.lines[i].text, request.lines[i].length));
    }
    if ((given & GIVEN_HOST) == 0) {
        // The port only where it is not the scheme's own, as every client writes Host.
        out.append("Host: ");
        AppendHost(request, out);
        if (!DefaultPort(request)) {
            out += ':';
            AppendNumber(request.port, out);
        }
        out.append("\r\n");
    }
    for (std::size_t i = 0; i < request.lineCount; ++i) {
        const HeaderLine& line = request.lines[i];
        // The core built and checked every line, "Name: value\r\n".
        assert(line.length >= 2 && line.text[line.length - 1] == L'\n');
        // A cookie byte held from a response goes back as that byte.
        AppendUtf8ReleasingBytes(line.text, line.length, out);
    }
    if ((given & GIVEN_USER_AGENT) == 0 && !frame.agentLine.empty()) {
        out.append(frame.agentLine).append("\r\n");
    }
    if ((given & GIVEN_ACCEPT_ENCODING) == 0) out.append(ACCEPT_ENCODING_LINE);
    if (frame.absolute && !frame.authorization.empty()) {
        out.append("Proxy-Authorization: ").append(frame.authorization).append("\r\n");
    }
    if (frame.withBody) {
        out.append("Content-Length: ");
        AppendNumber(request.bodyLength, out);
        out.append("\r\n");
    }
    out.append("\r\n");
}
