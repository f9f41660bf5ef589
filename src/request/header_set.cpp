#include "request/header_set.h"

#include <cwchar>

#include "request/request.h"

namespace {

// "Referer: https://" + host + "/\r\n" with room to spare.
constexpr std::size_t LINE_CAPACITY = HOST_NAME_CAPACITY + 32;

}  // namespace

void AddHeaderLine(HINTERNET request, const wchar_t* line) {
    WinHttpAddRequestHeaders(request, line, static_cast<DWORD>(-1), WINHTTP_ADDREQ_FLAG_ADD);
}

void AddFixedHeaders(HINTERNET request, bool secure, const wchar_t* host) {
    const wchar_t* prefix = secure ? L"https://" : L"http://";
    wchar_t line[LINE_CAPACITY];

    AddHeaderLine(request, L"Accept: */*\r\n");
    swprintf_s(line, LINE_CAPACITY, L"Origin: %ls%ls\r\n", prefix, host);
    AddHeaderLine(request, line);
    swprintf_s(line, LINE_CAPACITY, L"Referer: %ls%ls/\r\n", prefix, host);
    AddHeaderLine(request, line);
    AddHeaderLine(request, L"Upgrade-Insecure-Requests: 1\r\n");
    AddHeaderLine(request, L"X-Requested-With: XMLHttpRequest\r\n");
    AddHeaderLine(request, L"Accept-Language: ru-RU,ru;q=0.9,en-US;q=0.8,en;q=0.7\r\n");
    AddHeaderLine(request, L"Cache-Control: no-cache\r\n");
    AddHeaderLine(request, L"Sec-Fetch-Site: same-origin\r\n");
    AddHeaderLine(request, L"Sec-Fetch-Mode: navigate\r\n");
    AddHeaderLine(request, L"Sec-Fetch-Dest: document\r\n");
}
