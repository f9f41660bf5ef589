/* fetch: a small host program for VelmoranthHttp.
 *
 *   fetch [-X GET|POST] [-d BODY | --data-file F] [-c COOKIES] [-A AGENT] [-o OUT] URL
 *
 * Sends one request on a fresh session and prints the status, the Location of a redirect,
 * the session's cookies afterwards, and the body (to stdout, or to the file OUT). On a failed
 * request it prints the library's error text and exits with 1. -d or --data-file implies POST.
 */
#include <locale.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

#include "VelmoranthHttp.h"

#define BODY_CAPACITY (4 * 1024 * 1024) /* the largest body this program keeps */

/* Converts a command-line argument to wide text (in the locale's encoding); exits on failure. */
static wchar_t* widen(const char* text) {
    size_t n = mbstowcs(NULL, text, 0);
    wchar_t* wide;
    if (n == (size_t)-1) {
        fprintf(stderr, "fetch: cannot convert '%s' to wide text\n", text);
        exit(2);
    }
    wide = malloc((n + 1) * sizeof *wide);
    if (wide == NULL) exit(2);
    mbstowcs(wide, text, n + 1);
    return wide;
}

/* Reads a whole file; exits on failure. */
static char* read_file(const char* path, int* length) {
    FILE* f = fopen(path, "rb");
    char* data = NULL;
    long size;
    if (f == NULL || fseek(f, 0, SEEK_END) != 0 || (size = ftell(f)) < 0 ||
        fseek(f, 0, SEEK_SET) != 0 || (data = malloc((size_t)size + 1)) == NULL ||
        fread(data, 1, (size_t)size, f) != (size_t)size) {
        fprintf(stderr, "fetch: cannot read %s\n", path);
        exit(2);
    }
    fclose(f);
    *length = (int)size;
    return data;
}

/* Prints one text that the library copies out (cookies or Location), asking for its size first. */
static void print_text(const char* label, int session, void (*copy_out)(int, char*, int*)) {
    int size = 0;
    char* text;
    copy_out(session, NULL, &size);
    if (size == 0) return;
    text = malloc((size_t)size + 1);
    if (text == NULL) return;
    size += 1;
    copy_out(session, text, &size);
    printf("%s: %s\n", label, text);
    free(text);
}

static int usage(void) {
    fprintf(stderr,
            "usage: fetch [-X GET|POST] [-d BODY | --data-file F] [-c COOKIES] "
            "[-A AGENT] [-o OUT] URL\n");
    return 2;
}

int main(int argc, char** argv) {
    const char *method = NULL, *data = NULL, *cookies = NULL, *agent = NULL, *out = NULL;
    const char* url = NULL;
    char *body = NULL, *response = NULL;
    wchar_t* wide_url;
    int body_length = 0, length = BODY_CAPACITY, session, status, i, exit_code = 0;

    setlocale(LC_ALL, "");
    for (i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        int has_value = i + 1 < argc;
        if (strcmp(arg, "-X") == 0 && has_value)
            method = argv[++i];
        else if (strcmp(arg, "-d") == 0 && has_value)
            data = argv[++i];
        else if (strcmp(arg, "--data-file") == 0 && has_value)
            body = read_file(argv[++i], &body_length);
        else if (strcmp(arg, "-c") == 0 && has_value)
            cookies = argv[++i];
        else if (strcmp(arg, "-A") == 0 && has_value)
            agent = argv[++i];
        else if (strcmp(arg, "-o") == 0 && has_value)
            out = argv[++i];
        else if (arg[0] != '-' && url == NULL)
            url = arg;
        else
            return usage();
    }
    if (url == NULL) return usage();
    if (data != NULL) body_length = (int)strlen(data);
    if (method == NULL) method = (data != NULL || body != NULL) ? "POST" : "GET";
    if (strcmp(method, "GET") != 0 && strcmp(method, "POST") != 0) return usage();

    session = HttpInit();
    if (session == 0) {
        fprintf(stderr, "fetch: no session could be opened\n");
        return 1;
    }
    if (agent != NULL) {
        wchar_t* wide = widen(agent);
        HttpSetUserAgent(session, wide);
        free(wide);
    }
    if (cookies != NULL) {
        wchar_t* wide = widen(cookies);
        HttpSetCookies(session, wide);
        free(wide);
    }

    response = malloc(BODY_CAPACITY);
    wide_url = widen(url);
    if (response == NULL) {
        status = 0;
        exit_code = 2;
    } else if (strcmp(method, "POST") == 0) {
        status =
            HttpPost(session, wide_url, data != NULL ? data : body, body_length, response, &length);
    } else {
        status = HttpGet(session, wide_url, response, &length);
    }

    if (exit_code != 0) {
        /* nothing was sent */
    } else if (status < 0) {
        char message[64];
        int size = sizeof message;
        HttpGetLastError(session, message, &size);
        fprintf(stderr, "fetch: request failed with %d: %s\n", status, message);
        exit_code = 1;
    } else {
        const char* cut = length == BODY_CAPACITY - 1 ? " (cut)" : "";
        printf("status: %d\n", status);
        print_text("location", session, HttpGetLocation);
        print_text("cookies", session, HttpGetCookies);
        if (out != NULL) {
            FILE* f = fopen(out, "wb");
            if (f == NULL || fwrite(response, 1, (size_t)length, f) != (size_t)length) {
                fprintf(stderr, "fetch: cannot write %s\n", out);
                exit_code = 2;
            } else {
                printf("body: %d bytes%s written to %s\n", length, cut, out);
            }
            if (f != NULL) fclose(f);
        } else {
            printf("body: %d bytes%s\n", length, cut);
            fwrite(response, 1, (size_t)length, stdout);
            if (length > 0 && response[length - 1] != '\n') putchar('\n');
        }
    }
    HttpClose(session);
    free(wide_url);
    free(response);
    free(body);
    return exit_code;
}
