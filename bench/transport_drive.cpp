// How a request is driven on libcurl: curl_easy_perform on a kept easy handle, or a multi
// handle of its own run by our own wait loop, against the Linux side of the seam itself. The
// same keep-alive GET each time; prints the process's CPU time per request.
//   vh_transport_drive PORT COUNT [easy|multi|seam]
// Under callgrind, run one way at two counts and take the difference per request.
#include <curl/curl.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/seam.h"

namespace {

// One value for the size asked of the server, the buffer and the capacity given to the seam, so
// they stay in step.
constexpr std::size_t BODY = 1024;

// used is the fill level OnBody appends at and has to be set back to 0 before each request. The
// array is one byte larger than the body.
struct Sink {
    char data[BODY + 1];
    std::size_t used = 0;
};

// Keeps what fits but reports the whole chunk as taken, because libcurl aborts a transfer whose
// write callback returns a different number. With 1000 bytes held, a chunk of 100 stores 25 and
// returns 100.
std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* self) {
    auto* sink = static_cast<Sink*>(self);
    const std::size_t length = size * count;
    const std::size_t room = sizeof(sink->data) - sink->used;
    const std::size_t taken = length < room ? length : room;
    std::memcpy(sink->data + sink->used, data, taken);
    sink->used += taken;
    return length;
}

std::size_t OnHeader(char*, std::size_t size, std::size_t count, void*) {
    return size * count;
}

const char* const LINES[] = {"Accept: */*", "Cache-Control: no-cache", "User-Agent: drive",
                             "Accept-Encoding: gzip, deflate"};

// libcurl keeps pointers to lines and sink and does not copy them, so both must outlive the
// handle; the URL string is copied. The caller cleans up the handle.
CURL* MakeEasy(const std::string& url, curl_slist* lines, Sink& sink) {
    CURL* easy = curl_easy_init();
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, lines);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &OnHeader);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &OnBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &sink);
    return easy;
}

double CpuSeconds() {
    // User plus system time of the whole process, all threads included, since it started. Only the
    // difference of two calls means anything.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s PORT COUNT [easy|multi|seam]\n", argv[0]);
        return 2;
    }
    const int port = std::atoi(argv[1]);
    const int count = std::atoi(argv[2]);
    const std::string way = argc > 3 ? argv[3] : "all";
    const std::string target = "/bytes?size=" + std::to_string(BODY);
    const std::string url = "http://localhost:" + std::to_string(port) + target;
    curl_global_init(CURL_GLOBAL_ALL);
    curl_slist* lines = nullptr;
    for (const char* line : LINES) lines = curl_slist_append(lines, line);

    // Each way gets a fresh sink and its own baseline, so with "all" one way's cost does not enter
    // the next one's figures.
    for (const std::string name : {"easy", "multi", "seam"}) {
        if (way != "all" && way != name) continue;
        Sink sink;
        std::size_t bytes = 0;
        // Taken before the handles are made, so setup and cleanup are spread over the requests.
        // That is why two counts are compared: in the difference the fixed part cancels out.
        const double cpu = CpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        if (name == "easy") {
            CURL* easy = MakeEasy(url, lines, sink);
            for (int i = 0; i < count; ++i) {
                // Without this the second body would find only one byte of room and be clipped to
                // it.
                sink.used = 0;
                curl_easy_perform(easy);
                bytes += sink.used;
            }
            curl_easy_cleanup(easy);
        } else if (name == "multi") {
            CURLM* multi = curl_multi_init();
            CURL* easy = MakeEasy(url, lines, sink);
            for (int i = 0; i < count; ++i) {
                sink.used = 0;
                // A finished easy handle runs again only after it has been removed and added anew.
                // The connection stays in the multi handle's cache meanwhile, so it can be reused.
                curl_multi_add_handle(multi, easy);
                // Starts at 1 to enter the loop; curl_multi_perform then sets it, and it falls to
                // 0 when the transfer ends, failed or not. The poll sleeps until there is
                // activity, for at most 1000 ms, instead of spinning.
                int running = 1;
                while (running > 0) {
                    curl_multi_perform(multi, &running);
                    if (running > 0) curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
                }
                curl_multi_remove_handle(multi, easy);
                bytes += sink.used;
            }
            curl_easy_cleanup(easy);
            curl_multi_cleanup(multi);
        } else {
            PlatformSession* session =
                OpenPlatformSession(L"drive", TLS_VERSION_1_2 | TLS_VERSION_1_3);
            const std::wstring host = L"localhost";
            const std::wstring wideTarget(target.begin(), target.end());
            // These strings, host and wideTarget own the text the request only points to, so they
            // live outside the loop. Unlike the curl list, each line carries its own line end.
            const std::wstring wideLines[] = {L"Accept: */*\r\n", L"Cache-Control: no-cache\r\n"};
            HeaderLine seamLines[2];
            for (int l = 0; l < 2; ++l) seamLines[l] = {wideLines[l].c_str(), wideLines[l].size()};
            for (int i = 0; i < count; ++i) {
                // Value-initialised each time, so fields not set below are zero.
                RequestDescription request{};
                request.verb = L"GET";
                request.scheme = L"http";
                request.schemeLength = 4;
                request.host = host.c_str();
                request.port = static_cast<std::uint16_t>(port);
                request.target = wideTarget.c_str();
                request.targetLength = wideTarget.size();
                request.lines = seamLines;
                request.lineCount = 2;
                request.bounds = {30000, 30000, 30000, 90000};
                request.sink = sink.data;
                request.sinkCapacity = BODY;
                RequestOutcome outcome;
                PerformRequest(session, request, outcome);
                bytes += outcome.bodyBytes;
            }
            ClosePlatformSession(session);
        }
        const double wall =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // The byte total is count * 1024 when every body arrived whole. As an example of the
        // scaling, 0.5 s of CPU over 10000 requests prints as 50.0 us.
        std::printf("%-6s %d requests, %zu body bytes: %.1f us CPU and %.1f us wall per request\n",
                    name.c_str(), count, bytes, (CpuSeconds() - cpu) * 1e6 / count,
                    wall * 1e6 / count);
    }
    // Freed only now because every easy handle used this one list.
    curl_slist_free_all(lines);
    curl_global_cleanup();
    return 0;
}
