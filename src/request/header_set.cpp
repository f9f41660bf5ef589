#include "request/header_set.h"

#include <cwchar>

#include "request/request_url.h"

namespace {

// A line under construction in a fixed buffer: texts appended one after another, cut at the
// buffer's capacity, always zero-terminated. A plain copy: these lines are made for every
// request, and a formatted print costs ten times as much.
template <std::size_t CAPACITY>
class Line {
  public:
    explicit Line(wchar_t (&text)[CAPACITY]) : text_(text) { text_[0] = L'\0'; }
    Line& Append(const wchar_t* text, std::size_t length) {
        const std::size_t room = CAPACITY - 1 - length_;
        const std::size_t count = length < room ? length : room;
        std::wmemcpy(text_ + length_, text, count);
        length_ += count;
        text_[length_] = L'\0';
        return *this;
    }
    template <std::size_t N>
    Line& Append(const wchar_t (&literal)[N]) {
        return Append(literal, N - 1);
    }
    std::size_t length() const { return length_; }

  private:
    wchar_t* text_;
    std::size_t length_ = 0;
};

template <std::size_t N>
HeaderLine Fixed(const wchar_t (&literal)[N]) {
    return HeaderLine{literal, N - 1};
}

// The origin as a browser writes it: scheme, host, and the port when it is not the scheme's
// own.
struct Origin {
    bool secure;
    const wchar_t* host;
    std::size_t hostLength;
    wchar_t portText[PORT_TEXT_CAPACITY];
    std::size_t portLength;
};

template <std::size_t CAPACITY>
Line<CAPACITY>& AppendOrigin(Line<CAPACITY>& line, const Origin& origin) {
    if (origin.secure) {
        line.Append(L"https://");
    } else {
        line.Append(L"http://");
    }
    return line.Append(origin.host, origin.hostLength).Append(origin.portText, origin.portLength);
}

}  // namespace

HeaderSet::HeaderSet(bool secure, const wchar_t* host, std::size_t hostLength, std::uint16_t port) {
    Origin origin{secure, host, hostLength, L"", 0};
    if (port != (secure ? HTTPS_DEFAULT_PORT : HTTP_DEFAULT_PORT)) {
        origin.portLength = WritePortText(origin.portText, port);
    }
    Line<LINE_CAPACITY> originLine(origin_);
    AppendOrigin(originLine.Append(L"Origin: "), origin).Append(L"\r\n");
    Line<LINE_CAPACITY> refererLine(referer_);
    AppendOrigin(refererLine.Append(L"Referer: "), origin).Append(L"/\r\n");

    lines_[0] = Fixed(L"Accept: */*\r\n");
    lines_[1] = HeaderLine{origin_, originLine.length()};
    lines_[2] = HeaderLine{referer_, refererLine.length()};
    lines_[3] = Fixed(L"Upgrade-Insecure-Requests: 1\r\n");
    lines_[4] = Fixed(L"X-Requested-With: XMLHttpRequest\r\n");
    lines_[5] = Fixed(L"Accept-Language: ru-RU,ru;q=0.9,en-US;q=0.8,en;q=0.7\r\n");
    lines_[6] = Fixed(L"Cache-Control: no-cache\r\n");
    lines_[7] = Fixed(L"Sec-Fetch-Site: same-origin\r\n");
    lines_[8] = Fixed(L"Sec-Fetch-Mode: navigate\r\n");
    lines_[9] = Fixed(L"Sec-Fetch-Dest: document\r\n");
    count_ = 10;
}

void HeaderSet::Add(const wchar_t* text, std::size_t length) {
    if (count_ < MAX_LINES) lines_[count_++] = HeaderLine{text, length};
}
