/* Leaves sessions open at process exit, one of them holding a kept-alive TLS connection, and
 * returns from main without HttpClose. The library's teardown then closes them; it must do so
 * before OpenSSL's own exit cleanup, or closing the connection uses state already freed.
 *
 * A handler hooked into the start of OpenSSL's cleanup checks that by then no session is open
 * any more, and ends the process with 4 if one is. Exit codes: 0 when the requests worked and
 * the order held, 1 when a request failed, 77 when the process has no OpenSSL to hook into.
 * The test also runs this program under valgrind. */
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>
#include <wchar.h>

#include "VelmoranthHttp.h"

typedef int (*AtExitFunction)(void (*handler)(void));

static int g_probeHandle;

/* Runs when OpenSSL's exit cleanup begins. The probe session holds a cookie while it is open;
 * once closed, its handle names no session and has none. */
static void OnTlsCleanup(void) {
    int length = -1;
    HttpGetCookies(g_probeHandle, NULL, &length);
    if (length != 0) {
        fprintf(stderr, "a session was still open when OpenSSL's exit cleanup began\n");
        _exit(4);
    }
}

static int Fetch(int handle, const char* scheme, const char* portVariable) {
    const char* port = getenv(portVariable);
    if (port == NULL) {
        fprintf(stderr, "%s is not set: run through run_with_server.py\n", portVariable);
        return 0;
    }
    wchar_t url[128];
    swprintf(url, 128, L"%s://localhost:%s/bytes?size=100", scheme, port);
    char body[256];
    int length = (int)sizeof(body);
    const int status = HttpGet(handle, url, body, &length);
    if (status != 200 || length != 100) {
        fprintf(stderr, "%s request: status %d, %d bytes\n", scheme, status, length);
        return 0;
    }
    return 1;
}

int main(void) {
    const int secure = HttpInit();
    const int plain = HttpInit();
    g_probeHandle = HttpInit();
    if (secure == 0 || plain == 0 || g_probeHandle == 0) return 1;
    HttpSetCookies(g_probeHandle, L"probe=1");
    if (!Fetch(secure, "https", "VH_HTTPS_PORT") || !Fetch(plain, "http", "VH_HTTP_PORT")) {
        return 1;
    }
    /* OpenSSL came in with libcurl; its cleanup has been registered by now. */
    AtExitFunction atTlsCleanup = (AtExitFunction)dlsym(RTLD_DEFAULT, "OPENSSL_atexit");
    if (atTlsCleanup == NULL) {
        fprintf(stderr, "no OpenSSL in this process: nothing to order against\n");
        return 77;
    }
    if (!atTlsCleanup(OnTlsCleanup)) return 1;
    return 0;
}
