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

/* Decodes UTF-8 into wide text (UTF-16 where wchar_t has 16 bits) with its zero; with a null
 * `wide`, only counts. Returns the number of wide characters (the zero not counted), or
 * (size_t)-1 when `text` is not UTF-8 (a bad or overlong sequence, a surrogate, above
 * U+10FFFF). */
static size_t utf8_to_wide(const char* text, wchar_t* wide) {
    /* By the number of continuation bytes: the lead byte's value bits, the smallest code point
     * that needs that many (a smaller one is an overlong form). */
    static const unsigned char lead_bits[] = {0x7F, 0x1F, 0x0F, 0x07};
    static const unsigned long least[] = {0, 0x80, 0x800, 0x10000};
    const unsigned char* p = (const unsigned char*)text;
    size_t n = 0;
    while (*p != 0) {
        unsigned long c = *p++;
        int more, i;
        if (c < 0x80)
            more = 0;
        else if (c >= 0xC0 && c <= 0xDF)
            more = 1;
        else if (c >= 0xE0 && c <= 0xEF)
            more = 2;
        else if (c >= 0xF0 && c <= 0xF7)
            more = 3;
        else
            return (size_t)-1;
        c &= lead_bits[more];
        for (i = 0; i < more; ++i, ++p) {
            if ((*p & 0xC0) != 0x80) return (size_t)-1; /* also the end of the text */
            c = (c << 6) | (*p & 0x3F);
        }
        if (c < least[more] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return (size_t)-1;
#if WCHAR_MAX <= 0xFFFF
        if (c >= 0x10000) {
            if (wide != NULL) wide[n] = (wchar_t)(0xD800 + ((c - 0x10000) >> 10));
            ++n;
            c = 0xDC00 + ((c - 0x10000) & 0x3FF);
        }
#endif
        if (wide != NULL) wide[n] = (wchar_t)c;
        ++n;
    }
    if (wide != NULL) wide[n] = 0;
    return n;
}

/* Converts a command-line argument to wide text: in the locale's encoding, or as UTF-8 when
 * the locale cannot convert it (the C locale and a URL with a non-ASCII character, say).
 * Exits on failure, naming the argument but not showing it: it may hold a secret. */
static wchar_t* widen(const char* what, const char* text) {
    size_t n = mbstowcs(NULL, text, 0);
    int utf8 = n == (size_t)-1;
    wchar_t* wide;
    if (utf8) n = utf8_to_wide(text, NULL);
    if (n == (size_t)-1) {
        fprintf(stderr,
                "fetch: cannot convert the %s to wide text (neither the locale's nor UTF-8)\n",
                what);
        exit(2);
    }
    wide = malloc((n + 1) * sizeof *wide);
    if (wide == NULL) exit(2);
    if (utf8)
        utf8_to_wide(text, wide);
    else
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
        wchar_t* wide = widen("agent", agent);
        HttpSetUserAgent(session, wide);
        free(wide);
    }
    if (cookies != NULL) {
        wchar_t* wide = widen("cookies", cookies);
        HttpSetCookies(session, wide);
        free(wide);
    }

    response = malloc(BODY_CAPACITY);
    wide_url = widen("URL", url);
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
