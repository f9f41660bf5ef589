/* A host built from the Windows package alone: its header and its MSVC-style import library.
 * It calls each of the ten functions once or more against the test server (VH_HTTP_PORT, and
 * VH_REFUSED_PORT for a port that refuses connections; the name localhost, as under Wine) and
 * exits with the number of failed checks. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

#include "VelmoranthHttp.h"

static int failures = 0;

static void Check(int ok, const char* what) {
    if (!ok) {
        fprintf(stderr, "FAIL: %s\n", what);
        ++failures;
    }
}

/* L"http://localhost:<port from the environment variable><path>" into url. */
static void Url(wchar_t* url, size_t size, const char* port_variable, const wchar_t* path) {
    const char* port = getenv(port_variable);
    swprintf(url, size, L"http://localhost:%d%ls", port != NULL ? atoi(port) : 0, path);
}

static char body[8192];

int main(void) {
    wchar_t url[256];
    char text[256];
    int length, status;
    const int handle = HttpInit();
    Check(handle >= 1, "HttpInit gives a handle");

    HttpSetUserAgent(handle, L"ZipHost/1.0");
    HttpSetCookies(handle, L"sid=abc");
    Url(url, 256, "VH_HTTP_PORT", L"/echo");
    length = (int)sizeof body;
    status = HttpGet(handle, url, body, &length);
    Check(status == 200 && length > 0, "GET /echo answers 200 with a body");
    Check(strstr(body, "GET /echo HTTP/1.1\r\n") == body, "the server saw a GET of /echo");
    Check(strstr(body, "\r\nCookie: sid=abc\r\n") != NULL, "the session's cookie went out");
    Check(strstr(body, "\r\nUser-Agent: ZipHost/1.0\r\n") != NULL, "the agent went out");

    length = (int)sizeof body;
    status = HttpPost(handle, url, "a=1&b=2", 7, body, &length);
    Check(status == 200 && length > 9 && memcmp(body + length - 11, "\r\n\r\na=1&b=2", 11) == 0,
          "POST /echo sends its body");

    Url(url, 256, "VH_HTTP_PORT", L"/setcookie?v=n%3D1&code=302&location=%2Fnext");
    length = (int)sizeof body;
    Check(HttpGet(handle, url, body, &length) == 302, "a redirect answers 302");
    length = (int)sizeof text;
    HttpGetLocation(handle, text, &length);
    Check(length == 5 && strcmp(text, "/next") == 0, "HttpGetLocation gives the Location");
    length = (int)sizeof text;
    HttpGetCookies(handle, text, &length);
    Check(length == 12 && strcmp(text, "sid=abc; n=1") == 0, "the response's cookie is merged");
    HttpClearCookies(handle);
    length = (int)sizeof text;
    HttpGetCookies(handle, text, &length);
    Check(length == 0, "HttpClearCookies empties the list");

    Url(url, 256, "VH_REFUSED_PORT", L"/");
    length = (int)sizeof body;
    Check(HttpGet(handle, url, body, &length) == ERR_SEND && length == 0,
          "a refused connection gives ERR_SEND");
    length = (int)sizeof text;
    Check(HttpGetLastError(handle, text, &length) == length &&
              strncmp(text, "WinHTTP error: ", 15) == 0 && strcmp(text + 15, "0 (0x00000000)") != 0,
          "HttpGetLastError tells the connection's error");
    printf("refused connection: %s\n", text);

    HttpClose(handle);
    length = (int)sizeof body;
    Check(HttpGet(handle, url, body, &length) == ERR_BAD_HANDLE, "a closed handle is bad");

    if (failures == 0) printf("zip_host: all checks passed\n");
    return failures;
}
