/* Loads the library with dlopen, makes an HTTPS request on a session it leaves open, and
 * unloads it with dlclose; twice, so the second load starts from a clean slate after the
 * first unload closed everything. Usage: dlclose_twice PATH-TO-LIBRARY */
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <wchar.h>

typedef int (*InitFunction)(void);
typedef int (*GetFunction)(int, const wchar_t*, char*, int*);

static int Round(const char* path, const wchar_t* url, int round) {
    void* library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (library == NULL) {
        fprintf(stderr, "round %d: dlopen: %s\n", round, dlerror());
        return 0;
    }
    InitFunction init = (InitFunction)dlsym(library, "HttpInit");
    GetFunction get = (GetFunction)dlsym(library, "HttpGet");
    if (init == NULL || get == NULL) {
        fprintf(stderr, "round %d: missing export\n", round);
        return 0;
    }
    const int handle = init();
    char body[256];
    int length = (int)sizeof(body);
    const int status = get(handle, url, body, &length);
    /* A first handle of 1 in every round: the unload left no session behind. */
    if (handle != 1 || status != 200 || length != 100) {
        fprintf(stderr, "round %d: handle %d, status %d, %d bytes\n", round, handle, status,
                length);
        return 0;
    }
    if (dlclose(library) != 0) {
        fprintf(stderr, "round %d: dlclose: %s\n", round, dlerror());
        return 0;
    }
    /* Really unloaded: its teardown ran, and nothing pins it in the process. */
    if (dlopen(path, RTLD_NOW | RTLD_NOLOAD) != NULL) {
        fprintf(stderr, "round %d: the library stayed loaded after dlclose\n", round);
        return 0;
    }
    return 1;
}

int main(int argc, char** argv) {
    const char* port = getenv("VH_HTTPS_PORT");
    if (argc != 2 || port == NULL) {
        fprintf(stderr, "usage: dlclose_twice LIBRARY, with VH_HTTPS_PORT set\n");
        return 2;
    }
    wchar_t url[128];
    swprintf(url, 128, L"https://localhost:%s/bytes?size=100", port);
    return Round(argv[1], url, 1) && Round(argv[1], url, 2) ? 0 : 1;
}
