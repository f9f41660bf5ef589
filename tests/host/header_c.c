/* The public header compiled as strict C: every prototype and result code is usable from a C
 * host. Built as an object only (never run), so nothing here links against the library. */
#include "VelmoranthHttp.h"

#include <stddef.h>

int vh_header_c_check(void);

int vh_header_c_check(void) {
    char buffer[64];
    int length = (int)sizeof buffer;
    int handle = HttpInit();
    int status;
    HttpSetUserAgent(handle, L"C host");
    HttpSetCookies(handle, L"a=1");
    status = HttpGet(handle, L"http://localhost/", buffer, &length);
    if (status == ERR_BAD_URL || status == ERR_CONNECT || status == ERR_OPEN_REQUEST ||
        status == ERR_SEND || status == ERR_RECEIVE || status == ERR_BAD_HANDLE) {
        HttpGetLastError(handle, buffer, &length);
    }
    status = HttpPost(handle, L"http://localhost/", "a=1", 3, NULL, NULL);
    HttpGetCookies(handle, buffer, &length);
    HttpGetLocation(handle, buffer, &length);
    HttpClearCookies(handle);
    HttpClose(handle);
    return status;
}
