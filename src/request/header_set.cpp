#include "request/header_set.h"

#include <cwchar>
#include <initializer_list>

#include "request/request.h"
#include "request/request_url.h"

namespace {

// "Referer: https://" + host + ":65535/\r\n" with room to spare.
constexpr std::size_t LINE_CAPACITY = HOST_NAME_CAPACITY + 32;

// Writes the texts one after another into line, zero-terminated. A plain copy: these lines
// are made for every request, and a formatted print costs ten times as much.
void Compose(wchar_t (&line)[LINE_CAPACITY], std::initializer_list<const wchar_t*> texts) {
    std::size_t at = 0;
    for (const wchar_t* text : texts) {
        for (; *text != L'\0' && at < LINE_CAPACITY - 1; ++text) line[at++] = *text;
    }
    line[at] = L'\0';
}

}  // namespace

void AddHeaderLine(HINTERNET request, const wchar_t* line) {
    WinHttpAddRequestHeaders(request, line, static_cast<DWORD>(-1), WINHTTP_ADDREQ_FLAG_ADD);
}

void AddFixedHeaders(HINTERNET request, bool secure, const wchar_t* host, INTERNET_PORT port) {
    const wchar_t* prefix = secure ? L"https://" : L"http://";
    // The port is part of the origin when it is not the scheme's own.
    wchar_t portText[PORT_TEXT_CAPACITY] = L"";
    if (port != (secure ? INTERNET_DEFAULT_HTTPS_PORT : INTERNET_DEFAULT_HTTP_PORT)) {
        WritePortText(portText, port);
    }
    wchar_t line[LINE_CAPACITY];

    AddHeaderLine(request, L"Accept: */*\r\n");
    Compose(line, {L"Origin: ", prefix, host, portText, L"\r\n"});
    AddHeaderLine(request, line);
    Compose(line, {L"Referer: ", prefix, host, portText, L"/\r\n"});
    AddHeaderLine(request, line);
    AddHeaderLine(request, L"Upgrade-Insecure-Requests: 1\r\n");
    AddHeaderLine(request, L"X-Requested-With: XMLHttpRequest\r\n");
    AddHeaderLine(request, L"Accept-Language: ru-RU,ru;q=0.9,en-US;q=0.8,en;q=0.7\r\n");
    AddHeaderLine(request, L"Cache-Control: no-cache\r\n");
    AddHeaderLine(request, L"Sec-Fetch-Site: same-origin\r\n");
    AddHeaderLine(request, L"Sec-Fetch-Mode: navigate\r\n");
    AddHeaderLine(request, L"Sec-Fetch-Dest: document\r\n");
}
