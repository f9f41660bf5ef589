// WinHttpCrackUrl with the buffers the library passes (host 256, path 2048, nothing else).
#include <gtest/gtest.h>

#include <string>

#include "texts.h"
#include "winhttp_api.h"

namespace {

using vhtest::Narrow;

constexpr DWORD HOST_CAPACITY = 256;
constexpr DWORD PATH_CAPACITY = 2048;

struct CrackCase {
    std::wstring url;
    DWORD error;  // 0: success; the rest is checked only then
    INTERNET_SCHEME scheme = 0;
    std::wstring host = L"";
    INTERNET_PORT port = 0;
    std::wstring path = L"";
};

struct Cracked {
    BOOL ok;
    DWORD error;
    URL_COMPONENTS parts;
    std::wstring host;
    std::wstring path;
};

Cracked Crack(const std::wstring& url) {
    Cracked out{};
    wchar_t host[HOST_CAPACITY] = {};
    wchar_t path[PATH_CAPACITY] = {};
    out.parts.dwStructSize = sizeof(out.parts);
    out.parts.lpszHostName = host;
    out.parts.dwHostNameLength = HOST_CAPACITY;
    out.parts.lpszUrlPath = path;
    out.parts.dwUrlPathLength = PATH_CAPACITY;
    SetLastError(0);
    out.ok = WinHttpCrackUrl(url.c_str(), 0, 0, &out.parts);
    out.error = out.ok ? 0 : GetLastError();
    if (out.ok) out.host = host;
    out.path = path;  // a failed crack still fills the parts that fit
    return out;
}

TEST(CrackUrl, FollowsWinHttpRules) {
    const std::wstring longPath = L"/" + std::wstring(PATH_CAPACITY - 2, L'p');
    const CrackCase cases[] = {
        {L"http://example.com/a?b=1#frag", 0, INTERNET_SCHEME_HTTP, L"example.com", 80,
         L"/a?b=1#frag"},
        {L"HTTPS://Example.com:8443/p", 0, INTERNET_SCHEME_HTTPS, L"Example.com", 8443, L"/p"},
        {L"hTTp://host", 0, INTERNET_SCHEME_HTTP, L"host", 80, L""},
        {L"https://host?q=1", 0, INTERNET_SCHEME_HTTPS, L"host?q=1", 443, L""},
        {L"http://host:/x", 0, INTERNET_SCHEME_HTTP, L"host", 80, L"/x"},
        {L"https://host:", 0, INTERNET_SCHEME_HTTPS, L"host", 443, L""},
        {L"http://host:0/", 0, INTERNET_SCHEME_HTTP, L"host", 0, L"/"},
        {L"http://host:00081/", 0, INTERNET_SCHEME_HTTP, L"host", 81, L"/"},
        {L"http://host:65535/", 0, INTERNET_SCHEME_HTTP, L"host", 65535, L"/"},
        {L"http://user:secret@host:81/p", 0, INTERNET_SCHEME_HTTP, L"host", 81, L"/p"},
        {L"http://user@host/p@q", 0, INTERNET_SCHEME_HTTP, L"host", 80, L"/p@q"},
        {L"http://[::1]:8080/x", 0, INTERNET_SCHEME_HTTP, L"[::1]", 8080, L"/x"},
        {L"http://[::1]/", 0, INTERNET_SCHEME_HTTP, L"[::1]", 80, L"/"},
        {L"http://a b/c d\x01\r\n", 0, INTERNET_SCHEME_HTTP, L"a b", 80, L"/c d\x01\r\n"},
        {L"http://h" + longPath, 0, INTERNET_SCHEME_HTTP, L"h", 80, longPath},
        {L"ftp://host/", ERROR_WINHTTP_UNRECOGNIZED_SCHEME},
        {L"httpx://host/", ERROR_WINHTTP_UNRECOGNIZED_SCHEME},
        {L"host/x", ERROR_WINHTTP_UNRECOGNIZED_SCHEME},
        {L"http", ERROR_WINHTTP_UNRECOGNIZED_SCHEME},
        {L"", ERROR_WINHTTP_UNRECOGNIZED_SCHEME},
        {L"http:/host", ERROR_WINHTTP_INVALID_URL},
        {L"HTTP:www.example.com", ERROR_WINHTTP_INVALID_URL},
        {L"http://", ERROR_WINHTTP_INVALID_URL},
        {L"http:///path", ERROR_WINHTTP_INVALID_URL},
        {L"http://user@/path", ERROR_WINHTTP_INVALID_URL},
        {L"http://host:65536/", ERROR_WINHTTP_INVALID_URL},
        {L"http://host:8a/", ERROR_WINHTTP_INVALID_URL},
        {L"http://host:-1/", ERROR_WINHTTP_INVALID_URL},
        {L"http://[::1/x", ERROR_WINHTTP_INVALID_URL},
        {L"http://[::1]x/", ERROR_WINHTTP_INVALID_URL},
    };
    for (const CrackCase& c : cases) {
        SCOPED_TRACE("url: " + Narrow(c.url));
        const Cracked got = Crack(c.url);
        EXPECT_EQ(got.error, c.error);
        if (c.error != 0) continue;
        EXPECT_EQ(got.parts.nScheme, c.scheme);
        EXPECT_EQ(got.host, c.host);
        EXPECT_EQ(got.parts.dwHostNameLength, c.host.size());
        EXPECT_EQ(got.parts.nPort, c.port);
        EXPECT_EQ(got.path, c.path);
        EXPECT_EQ(got.parts.dwUrlPathLength, c.path.size());
    }
}

TEST(CrackUrl, TooSmallBufferTellsTheSizeNeededAndFillsTheRest) {
    const std::wstring host(HOST_CAPACITY, L'h');  // one character too many for the buffer
    const Cracked got = Crack(L"https://" + host + L":444/p?q");
    EXPECT_FALSE(got.ok);
    EXPECT_EQ(got.error, ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(got.parts.dwHostNameLength, HOST_CAPACITY + 1);
    EXPECT_EQ(got.parts.nScheme, INTERNET_SCHEME_HTTPS);
    EXPECT_EQ(got.parts.nPort, 444);
    EXPECT_EQ(got.path, L"/p?q");  // copied out: the buffers live only inside Crack
    EXPECT_EQ(got.parts.dwUrlPathLength, 4u);

    const Cracked longPath = Crack(L"http://h/" + std::wstring(PATH_CAPACITY - 1, L'p'));
    EXPECT_EQ(longPath.error, ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(longPath.parts.dwUrlPathLength, PATH_CAPACITY + 1);
}

TEST(CrackUrl, OtherComponentsOnRequest) {
    const wchar_t* url = L"https://ann:pw@host:8443/p/q?x=1#f";
    wchar_t extra[16];
    URL_COMPONENTS parts = {};
    parts.dwStructSize = sizeof(parts);
    parts.dwSchemeLength = 1;  // no buffer, a length: pointed into the URL
    parts.dwUserNameLength = 1;
    parts.dwPasswordLength = 1;
    parts.dwHostNameLength = 1;
    parts.dwUrlPathLength = 1;
    parts.lpszExtraInfo = extra;  // asked for: the path then stops at the query
    parts.dwExtraInfoLength = 16;
    ASSERT_TRUE(WinHttpCrackUrl(url, 0, 0, &parts));
    EXPECT_EQ(std::wstring(parts.lpszScheme, parts.dwSchemeLength), L"https");
    EXPECT_EQ(parts.lpszScheme, url);
    EXPECT_EQ(std::wstring(parts.lpszUserName, parts.dwUserNameLength), L"ann");
    EXPECT_EQ(std::wstring(parts.lpszPassword, parts.dwPasswordLength), L"pw");
    EXPECT_EQ(std::wstring(parts.lpszHostName, parts.dwHostNameLength), L"host");
    EXPECT_EQ(std::wstring(parts.lpszUrlPath, parts.dwUrlPathLength), L"/p/q");
    EXPECT_EQ(std::wstring(extra), L"?x=1#f");
    EXPECT_EQ(parts.dwExtraInfoLength, 6u);

    // An explicit length ends the URL there.
    wchar_t path[16];
    URL_COMPONENTS cut = {};
    cut.dwStructSize = sizeof(cut);
    cut.lpszUrlPath = path;
    cut.dwUrlPathLength = 16;
    ASSERT_TRUE(WinHttpCrackUrl(L"http://host/abcdef", 13, 0, &cut));
    EXPECT_EQ(std::wstring(path), L"/a");
}

TEST(CrackUrl, RefusesBadArguments) {
    wchar_t host[8];
    URL_COMPONENTS parts = {};
    parts.dwStructSize = sizeof(parts);
    EXPECT_FALSE(WinHttpCrackUrl(nullptr, 0, 0, &parts));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_FALSE(WinHttpCrackUrl(L"http://h/", 0, 0, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    parts.lpszHostName = host;  // a buffer with no room at all
    parts.dwHostNameLength = 0;
    EXPECT_FALSE(WinHttpCrackUrl(L"http://h/", 0, 0, &parts));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    parts.dwHostNameLength = 8;
    parts.dwStructSize = sizeof(parts) - 1;
    EXPECT_FALSE(WinHttpCrackUrl(L"http://h/", 0, 0, &parts));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

}  // namespace
