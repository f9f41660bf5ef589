/* Uses the installed header and library: opens and closes a session (no network). */
#include <stdio.h>

#include <VelmoranthHttp.h>

int main(void) {
    const int handle = HttpInit();
    if (handle < 1) return 1;
    char text[64];
    int length = (int)sizeof(text);
    HttpGetLastError(handle, text, &length);
    HttpClose(handle);
    printf("%s\n", text);
    return 0;
}
