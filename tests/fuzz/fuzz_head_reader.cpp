// The response head as libcurl hands it over, line by line, to the head reader: a status of
// three digits; interim blocks other than an unasked 101 never complete the head; nothing after
// the head changes it; the Set-Cookie values are those of the final block, the first ones, in
// order, without line feeds; and a reader cleared after another response reads the same
// head as a fresh one.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "head_reader.h"

namespace {

using Result = HeadReader::LineResult;

std::vector<std::string_view> LinesOf(std::string_view bytes) {
    std::vector<std::string_view> lines;
    for (std::size_t start = 0; start < bytes.size();) {
        std::size_t end = bytes.find('\n', start);
        end = end == std::string_view::npos ? bytes.size() : end + 1;
        lines.push_back(bytes.substr(start, end - start));
        start = end;
    }
    return lines;
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// The line's field name, blanks around it taken off; empty without a colon.
std::string_view NameOf(std::string_view line) {
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) return {};
    std::string_view name = line.substr(0, colon);
    while (!name.empty() && (IsBlank(name.back()) || name.back() == '\r' || name.back() == '\n')) {
        name.remove_suffix(1);
    }
    return name;
}

bool IsSetCookie(std::string_view name) {
    constexpr std::string_view SET_COOKIE = "set-cookie";
    if (name.size() != SET_COOKIE.size()) return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        char c = name[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
        if (c != SET_COOKIE[i]) return false;
    }
    return true;
}

// What the reader made of the lines.
struct Read {
    Result last = Result::More;
    std::size_t taken = 0;  // lines up to and including the one that ended the head
    std::uint32_t status = 0;
    std::string location;
    std::vector<std::string> cookies;
    std::string codings;
};

Read ReadHead(HeadReader& head, const std::vector<std::string_view>& lines) {
    Read read;
    for (const std::string_view line : lines) {
        ++read.taken;
        read.last = head.AddLine(line);
        if (read.last != Result::More) break;
    }
    read.status = head.status();
    read.location = head.location();
    for (std::size_t i = 0; i < head.cookieCount(); ++i) read.cookies.emplace_back(head.cookie(i));
    read.codings = head.codings();
    return read;
}

bool Same(const Read& a, const Read& b) {
    return a.last == b.last && a.taken == b.taken && a.status == b.status &&
           a.location == b.location && a.cookies == b.cookies && a.codings == b.codings;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::string_view> lines =
        LinesOf(std::string_view(reinterpret_cast<const char*>(data), size));
    HeadReader head;
    head.Clear();
    const Read read = ReadHead(head, lines);

    FUZZ_CHECK(read.status <= 999, "a status has three digits");
    FUZZ_CHECK((read.last == Result::Complete) == head.complete(), "complete as the line said");
    FUZZ_CHECK((read.last == Result::Refused) == (head.invalid() || head.overflowed()),
               "a refusal says why");
    FUZZ_CHECK(read.cookies.size() <= MAX_SET_COOKIE_VALUES, "at most the first cookies");
    FUZZ_CHECK(read.location.find('\n') == std::string::npos, "a location holds no line feed");
    FUZZ_CHECK(read.location.size() <= size, "a location is made of bytes that arrived");
    for (const std::string& cookie : read.cookies) {
        FUZZ_CHECK(cookie.find('\n') == std::string::npos, "a cookie holds no line feed");
        FUZZ_CHECK(cookie.size() <= size, "a cookie is made of bytes that arrived");
    }

    if (read.last == Result::Complete) {
        // Status 0: no status line came first, which libcurl never hands over (it refuses
        // such a response itself); the reader keeps to what it was given.
        FUZZ_CHECK(read.status == 0 || read.status == 101 || read.status >= 200,
                   "an interim block other than 101 never completes");
        // The Set-Cookie lines of the final block, from its status line on: one value each.
        std::size_t fields = 0;  // the final block's first field line
        for (std::size_t i = 0; i < read.taken; ++i) {
            if (lines[i].substr(0, 5) == "HTTP/") fields = i + 1;
        }
        std::size_t cookies = 0;
        for (std::size_t i = fields; i + 1 < read.taken; ++i) {
            const std::string_view line = lines[i];
            if (line.empty() || IsBlank(line.front()) || line.front() == '\r' ||
                line.front() == '\n') {
                continue;
            }
            if (IsSetCookie(NameOf(line))) ++cookies;
        }
        FUZZ_CHECK(read.cookies.size() == std::min(cookies, MAX_SET_COOKIE_VALUES),
                   "one value per Set-Cookie line of the final block");

        // Nothing after the head changes it (libcurl hands trailers to the same callback).
        for (std::size_t i = read.taken; i < lines.size(); ++i) {
            FUZZ_CHECK(head.AddLine(lines[i]) == Result::More, "a line after the head is passed");
        }
        FUZZ_CHECK(head.status() == read.status && head.location() == read.location &&
                       head.cookieCount() == read.cookies.size() && head.codings() == read.codings,
                   "nothing after the head changes it");
    }

    // A reader that read another response first, then was cleared, reads the same.
    HeadReader reused;
    reused.Clear();
    for (const char* line : {"HTTP/1.1 302 Found\r\n", "Location: /earlier\r\n",
                             "Set-Cookie: earlier=1\r\n", "Content-Encoding: gzip\r\n", "\r\n"}) {
        reused.AddLine(line);
    }
    reused.Clear();
    FUZZ_CHECK(Same(ReadHead(reused, lines), read), "a cleared reader reads as a fresh one");
    return 0;
}
