/* A host written in C that links VelmoranthHttp.dll through its import library, as a Windows
 * program built against the header does. Needs no server: it checks the calls that do not go
 * to the network. Exits with the number of failed checks. */
#include <stdio.h>
#include <string.h>

#include "VelmoranthHttp.h"

static int failures = 0;

static void Check(int ok, const char* what) {
    if (!ok) {
        fprintf(stderr, "FAIL: %s\n", what);
        ++failures;
    }
}

int main(void) {
    int handle = HttpInit();
    Check(handle == 1, "HttpInit returns 1 on a fresh library");

    char text[64];
    int length = (int)sizeof text;
    HttpSetCookies(handle, L"a=1; b=2");
    HttpGetCookies(handle, text, &length);
    Check(length == 8 && strcmp(text, "a=1; b=2") == 0, "cookies come back as set");

    int bodyLength = (int)sizeof text;
    Check(HttpGet(handle, L"no scheme", text, &bodyLength) == ERR_BAD_URL && bodyLength == 0,
          "a URL without a scheme gives ERR_BAD_URL and length 0");
    bodyLength = (int)sizeof text;
    Check(HttpPost(handle + 1, L"http://localhost/", "x", 1, text, &bodyLength) == ERR_BAD_HANDLE,
          "a handle of no session gives ERR_BAD_HANDLE");

    length = (int)sizeof text;
    int size = HttpGetLastError(handle, text, &length);
    Check(size == 29 && strcmp(text, "WinHTTP error: 0 (0x00000000)") == 0,
          "a session without a failed transfer reports error 0");

    HttpClose(handle);
    length = (int)sizeof text;
    HttpGetCookies(handle, text, &length);
    Check(length == 0, "a closed handle has no cookies to give");

    if (failures == 0) printf("link_host: all checks passed\n");
    return failures;
}
