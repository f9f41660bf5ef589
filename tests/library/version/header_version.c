/* The header's VH_VERSION_ macros against the project's version, which the build passes in as
 * VH_PROJECT_VERSION_MAJOR/MINOR/PATCH and VH_PROJECT_VERSION_TEXT. The header spells the
 * version out by hand, so this is what keeps it to the one the .so, the packages and the DLL
 * carry. Exits with 1 and says which macro differs. */
#include <stdio.h>
#include <string.h>

#include "VelmoranthHttp.h"

static int check_number(const char* name, long got, long expected) {
    if (got == expected) return 0;
    fprintf(stderr, "%s is %ld, the project's version has %ld\n", name, got, expected);
    return 1;
}

int main(void) {
    int failures = 0;
    failures += check_number("VH_VERSION_MAJOR", VH_VERSION_MAJOR, VH_PROJECT_VERSION_MAJOR);
    failures += check_number("VH_VERSION_MINOR", VH_VERSION_MINOR, VH_PROJECT_VERSION_MINOR);
    failures += check_number("VH_VERSION_PATCH", VH_VERSION_PATCH, VH_PROJECT_VERSION_PATCH);

    /* The string is the project's text, and the three numbers written out. */
    static const char text[] = VH_VERSION_STRING; /* a string literal, or this does not build */
    char joined[64];
    snprintf(joined, sizeof joined, "%d.%d.%d", VH_VERSION_MAJOR, VH_VERSION_MINOR,
             VH_VERSION_PATCH);
    if (strcmp(text, VH_PROJECT_VERSION_TEXT) != 0 || strcmp(text, joined) != 0) {
        fprintf(stderr,
                "VH_VERSION_STRING is \"%s\"; the project's version is \"%s\", the "
                "macros make \"%s\"\n",
                text, VH_PROJECT_VERSION_TEXT, joined);
        failures++;
    }
    if (failures == 0) printf("header version %s is the project's\n", text);
    return failures == 0 ? 0 : 1;
}
