/* K: VelmoranthHttp.dll against WinHTTP called directly with the same calls the DLL makes for
 * one GET (URL split, connect, open, six options, ten header lines, send, receive, status and
 * Set-Cookie queries, reads, closes), on one session, in alternating rounds in this process.
 * Run under Wine, both sides use Wine's WinHTTP: the difference is what the DLL adds.
 *
 * Usage: vh_winhttp_bench PORT ROUNDS COUNT
 * Prints a results row ("row<TAB>...", the fields of bench/report.py) and the rates. */
#include <windows.h>
#include <winhttp.h>

#include <stdio.h>
#include <stdlib.h>
#include <wchar.h>

#include "VelmoranthHttp.h"

// Both sides must receive exactly this many bytes per request. Any other length makes the run die,
// so a server answering with a different body size cannot skew the rates.
#define BODY_SIZE 1024
#define BUFFER_SIZE (64 * 1024)
#define MAX_ROUNDS 200
#define AGENT                                                                            \
    L"Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) " \
    L"Chrome/120.0.0.0 Safari/537.36"

// Shared by both sides, so neither gains from a different buffer. One byte of it stays reserved
// for the zero byte after the body.
static char g_body[BUFFER_SIZE];
static wchar_t g_url[128];
static HINTERNET g_session;
static int g_handle;

// Ends the whole process at the first failed request, so no results row is printed from a run that
// had an error.
static void Die(const char* what, int value) {
    fprintf(stderr, "vh_winhttp_bench: %s (%d, error %lu)\n", what, value, GetLastError());
    exit(1);
}

// A length of -1 tells WinHTTP to measure the zero-terminated line itself.
static void AddHeader(HINTERNET request, const wchar_t* line) {
    WinHttpAddRequestHeaders(request, line, (DWORD)-1, WINHTTP_ADDREQ_FLAG_ADD);
}

// The option is passed as the address and size of the value parameter, so this helper only suits
// options that take a DWORD.
static void SetOption(HINTERNET request, DWORD option, DWORD value) {
    WinHttpSetOption(request, option, &value, sizeof value);
}

/* One GET made the way the DLL makes it; returns the status and stores the body length. */
static int DirectGet(int* length) {
    wchar_t host[256] = {0};
    wchar_t path[2048] = {0};
    wchar_t line[300];
    URL_COMPONENTS parts = {0};
    // WinHttpCrackUrl needs the structure size set beforehand. Giving it buffers with their
    // lengths makes it copy host and path out as separate zero-terminated strings, which the
    // connect and open calls need.
    parts.dwStructSize = sizeof parts;
    parts.lpszHostName = host;
    parts.dwHostNameLength = 256;
    parts.lpszUrlPath = path;
    parts.dwUrlPathLength = 2048;
    if (!WinHttpCrackUrl(g_url, 0, 0, &parts)) return -1;
    HINTERNET connection = WinHttpConnect(g_session, host, parts.nPort, 0);
    if (connection == NULL) return -2;
    HINTERNET request = WinHttpOpenRequest(connection, L"GET", path, NULL, WINHTTP_NO_REFERER,
                                           WINHTTP_DEFAULT_ACCEPT_TYPES, 0);
    if (request == NULL) return -3;
    // A redirect is returned as its own 3xx status, which the callers' check for 200 then rejects,
    // so no hidden second request is ever timed.
    SetOption(request, WINHTTP_OPTION_REDIRECT_POLICY, WINHTTP_OPTION_REDIRECT_POLICY_NEVER);
    SetOption(request, WINHTTP_OPTION_CONNECT_TIMEOUT, 30000);
    SetOption(request, WINHTTP_OPTION_SEND_TIMEOUT, 30000);
    SetOption(request, WINHTTP_OPTION_RECEIVE_TIMEOUT, 30000);
    SetOption(request, WINHTTP_OPTION_DECOMPRESSION,
              WINHTTP_DECOMPRESSION_FLAG_GZIP | WINHTTP_DECOMPRESSION_FLAG_DEFLATE);
    SetOption(request, WINHTTP_OPTION_DISABLE_FEATURE, WINHTTP_DISABLE_COOKIES);
    AddHeader(request, L"Accept: */*\r\n");
    swprintf(line, 300, L"Origin: http://%ls\r\n", host);
    AddHeader(request, line);
    swprintf(line, 300, L"Referer: http://%ls/\r\n", host);
    AddHeader(request, line);
    AddHeader(request, L"Upgrade-Insecure-Requests: 1\r\n");
    AddHeader(request, L"X-Requested-With: XMLHttpRequest\r\n");
    AddHeader(request, L"Accept-Language: ru-RU,ru;q=0.9,en-US;q=0.8,en;q=0.7\r\n");
    AddHeader(request, L"Cache-Control: no-cache\r\n");
    AddHeader(request, L"Sec-Fetch-Site: same-origin\r\n");
    AddHeader(request, L"Sec-Fetch-Mode: navigate\r\n");
    AddHeader(request, L"Sec-Fetch-Dest: document\r\n");
    // The status names the stage reached: -4 until the send succeeds, -5 until a response arrives,
    // then the real code. Both failures still fall through to the closes below.
    int status = -4;
    if (WinHttpSendRequest(request, WINHTTP_NO_ADDITIONAL_HEADERS, 0, NULL, 0, 0, 0)) {
        status = -5;
        if (WinHttpReceiveResponse(request, NULL)) {
            DWORD code = 0, size = sizeof code;
            WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                                WINHTTP_HEADER_NAME_BY_INDEX, &code, &size,
                                WINHTTP_NO_HEADER_INDEX);
            // The cookie text is thrown away; the query is made only so that this side pays for
            // the same call as the DLL.
            static wchar_t cookie[4096];
            DWORD index = 0;
            // The size is in bytes and is both input and output, so it must be reset after the
            // status query used it for a DWORD.
            size = sizeof cookie;
            cookie[0] = 0;
            WinHttpQueryHeaders(request, WINHTTP_QUERY_SET_COOKIE, WINHTTP_HEADER_NAME_BY_INDEX,
                                cookie, &size, &index);
            DWORD total = 0, read = 0;
            // A successful read of 0 bytes marks the end of the body, so a 1024-byte body takes at
            // least two reads. Each read asks for no more than the space left before the final
            // zero byte. A failed read leaves the total short, which the caller's length check
            // catches.
            do {
                read = 0;
                if (!WinHttpReadData(request, g_body + total, BUFFER_SIZE - 1 - total, &read)) {
                    break;
                }
                total += read;
            } while (read > 0 && total < BUFFER_SIZE - 1);
            g_body[total] = 0;
            *length = (int)total;
            status = (int)code;
        }
    }
    // The request is closed before the connection it was opened from. The session stays open
    // across calls, which is what lets WinHTTP reuse the kept-alive socket.
    WinHttpCloseHandle(request);
    WinHttpCloseHandle(connection);
    return status;
}

static void RunDirect(int count) {
    for (int i = 0; i < count; ++i) {
        int length = 0;
        const int status = DirectGet(&length);
        if (status != 200 || length != BODY_SIZE) Die("direct WinHTTP request failed", status);
    }
}

static void RunLibrary(int count) {
    for (int i = 0; i < count; ++i) {
        // The length is the capacity going in and the body size coming out, so it is reset on
        // every pass. Left at 1024 from the previous call, it would let only 1023 bytes be stored
        // and the check would fail.
        int length = BUFFER_SIZE;
        const int status = HttpGet(g_handle, g_url, g_body, &length);
        if (status != 200 || length != BODY_SIZE) Die("library request failed", status);
    }
}

// Requests per second for one timed batch. With a counter frequency of 10,000,000, 500 requests
// taking 2,500,000 ticks give 500 * 10,000,000 / 2,500,000 = 2000.
static double Rate(void (*run)(int), int count) {
    LARGE_INTEGER frequency, start, end;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    run(count);
    QueryPerformanceCounter(&end);
    return count * (double)frequency.QuadPart / (double)(end.QuadPart - start.QuadPart);
}

// Compares instead of subtracting, because qsort wants an int: 0.99 - 0.97 would truncate to 0 and
// count as equal.
static int Compare(const void* a, const void* b) {
    const double x = *(const double*)a, y = *(const double*)b;
    return x < y ? -1 : x > y;
}

/* The q-quantile of n sorted values, interpolated. */
static double Quantile(const double* sorted, int n, double q) {
    // The position is fractional: four values at q = 0.5 give 1.5, halfway between the second and
    // third. At the last element high stays equal to low, so nothing past the end is read.
    const double at = q * (n - 1);
    const int low = (int)at;
    const int high = low + 1 < n ? low + 1 : low;
    return sorted[low] + (sorted[high] - sorted[low]) * (at - low);
}

int main(int argc, char** argv) {
    if (argc != 4) {
        fprintf(stderr, "usage: vh_winhttp_bench PORT ROUNDS COUNT\n");
        return 2;
    }
    const int port = atoi(argv[1]);
    int rounds = atoi(argv[2]);
    const int count = atoi(argv[3]);
    // The result arrays below have a fixed size, so a larger request is cut to fit them.
    if (rounds > MAX_ROUNDS) rounds = MAX_ROUNDS;
    swprintf(g_url, 128, L"http://127.0.0.1:%d/1k", port);

    g_session = WinHttpOpen(AGENT, WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                            WINHTTP_NO_PROXY_BYPASS, 0);
    g_handle = HttpInit();
    if (g_session == NULL || g_handle == 0) Die("cannot open the sessions", 0);

    // The extra 1 guarantees a warm-up request even for a count below 10, so each side has made
    // its first connection before timing starts.
    RunLibrary(count / 10 + 1);  // warm-up, not counted
    RunDirect(count / 10 + 1);
    double ours[MAX_ROUNDS], direct[MAX_ROUNDS], ratio[MAX_ROUNDS];
    // Even rounds run the library first and odd rounds the direct calls, so a slow drift of the
    // machine does not favour one side.
    for (int round = 0; round < rounds; ++round) {
        if (round % 2 == 0) {
            ours[round] = Rate(RunLibrary, count);
            direct[round] = Rate(RunDirect, count);
        } else {
            direct[round] = Rate(RunDirect, count);
            ours[round] = Rate(RunLibrary, count);
        }
        // The ratio pairs two rates from the same round, so it must be taken before the arrays are
        // sorted. Above 1 means the library was faster.
        ratio[round] = ours[round] / direct[round];
    }
    qsort(ours, rounds, sizeof(double), Compare);
    qsort(direct, rounds, sizeof(double), Compare);
    qsort(ratio, rounds, sizeof(double), Compare);
    // The arrays were sorted independently, so the median ratio printed here need not equal the
    // quotient of the two median rates. Its lower and upper quartiles follow it.
    printf(
        "row\tK\tWindows DLL under Wine, keep-alive GET 1 KiB, HTTP\t%.0f req/s\t"
        "WinHTTP direct %.0f req/s\t%.4f\t%.4f\t%.4f\t>= 0.95\t"
        "both on Wine's WinHTTP, %d rounds of %d\n",
        Quantile(ours, rounds, 0.5), Quantile(direct, rounds, 0.5), Quantile(ratio, rounds, 0.5),
        Quantile(ratio, rounds, 0.25), Quantile(ratio, rounds, 0.75), rounds, count);

    HttpClose(g_handle);
    WinHttpCloseHandle(g_session);
    return 0;
}
