#include "request/header_set.h"

#include <cwchar>

#include "request/request.h"
#include "request/request_url.h"

namespace {

// "Referer: https://" + host + ":65535/\r\n" with room to spare.
constexpr std::size_t LINE_CAPACITY = HOST_NAME_CAPACITY + 32;

// A line under construction: texts appended one after another, cut at the line's capacity,
// always zero-terminated. A plain copy: these lines are made for every request, and a
// formatted print costs ten times as much.
class Line {
  public:
    Line() { text_[0] = L'\0'; }
    Line& Append(const wchar_t* text, std::size_t length) {
        const std::size_t room = LINE_CAPACITY - 1 - length_;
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
    const wchar_t* c_str() const { return text_; }
    std::size_t length() const { return length_; }

  private:
    wchar_t text_[LINE_CAPACITY];
    std::size_t length_ = 0;
};

}  // namespace

void AddHeaderLine(HINTERNET request, const wchar_t* line) {
    WinHttpAddRequestHeaders(request, line, static_cast<DWORD>(-1), WINHTTP_ADDREQ_FLAG_ADD);
}

void AddFixedHeaders(HINTERNET request, bool secure, const wchar_t* host, INTERNET_PORT port) {
    // The origin: scheme, host, and the port when it is not the scheme's own.
    Line origin;
    if (secure) {
        origin.Append(L"https://");
    } else {
        origin.Append(L"http://");
    }
    origin.Append(host, std::wcslen(host));
    if (port != (secure ? INTERNET_DEFAULT_HTTPS_PORT : INTERNET_DEFAULT_HTTP_PORT)) {
        wchar_t portText[PORT_TEXT_CAPACITY];
        origin.Append(portText, WritePortText(portText, port));
    }

    AddHeaderLine(request, L"Accept: */*\r\n");
    AddHeaderLine(
        request,
        Line().Append(L"Origin: ").Append(origin.c_str(), origin.length()).Append(L"\r\n").c_str());
    AddHeaderLine(request, Line()
                               .Append(L"Referer: ")
                               .Append(origin.c_str(), origin.length())
                               .Append(L"/\r\n")
                               .c_str());
    AddHeaderLine(request, L"Upgrade-Insecure-Requests: 1\r\n");
    AddHeaderLine(request, L"X-Requested-With: XMLHttpRequest\r\n");
    AddHeaderLine(request, L"Accept-Language: ru-RU,ru;q=0.9,en-US;q=0.8,en;q=0.7\r\n");
    AddHeaderLine(request, L"Cache-Control: no-cache\r\n");
    AddHeaderLine(request, L"Sec-Fetch-Site: same-origin\r\n");
    AddHeaderLine(request, L"Sec-Fetch-Mode: navigate\r\n");
    AddHeaderLine(request, L"Sec-Fetch-Dest: document\r\n");
}
