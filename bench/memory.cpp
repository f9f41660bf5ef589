// I: resident size over many requests on one session, and the memory each open session costs.
// libcurl's own allocations are counted through its allocator hooks, so that what the library
// itself holds can be told apart from libcurl's connection state.
#include <curl/curl.h>
#include <malloc.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <iostream>

#include "VelmoranthHttp.h"
#include "contenders.h"
#include "scenarios.h"

namespace {

// The row texts in RunMemory spell out 32, 1 000 and 100 000, so change them together with these
// constants.
constexpr int OPEN_SESSIONS = 32;
constexpr int FIRST_COUNT = 1000;
constexpr int LAST_COUNT = 100000;

// Atomic because libcurl may call the hooks from more than one thread.
std::atomic<long long> g_curlBytes{0};

void* CountedMalloc(std::size_t size) {
    void* p = std::malloc(size);
    // Counts the usable size, which can exceed the request, because CountedFree can look up only
    // that size; both sides must use the same measure to cancel out.
    if (p != nullptr) g_curlBytes += static_cast<long long>(malloc_usable_size(p));
    return p;
}
void CountedFree(void* p) {
    // The size must be read before the block is freed.
    if (p != nullptr) g_curlBytes -= static_cast<long long>(malloc_usable_size(p));
    std::free(p);
}
void* CountedRealloc(void* p, std::size_t size) {
    // Read before realloc, after which p may no longer be valid. If realloc fails, the old block
    // lives on and the count rightly stays as it was.
    const long long before = p != nullptr ? static_cast<long long>(malloc_usable_size(p)) : 0;
    void* q = std::realloc(p, size);
    if (q != nullptr) g_curlBytes += static_cast<long long>(malloc_usable_size(q)) - before;
    return q;
}
char* CountedStrdup(const char* text) {
    const std::size_t size = std::strlen(text) + 1;
    // Goes through CountedMalloc so that the later CountedFree has a matching addition.
    auto* copy = static_cast<char*>(CountedMalloc(size));
    if (copy != nullptr) std::memcpy(copy, text, size);
    return copy;
}
void* CountedCalloc(std::size_t count, std::size_t size) {
    void* p = std::calloc(count, size);
    if (p != nullptr) g_curlBytes += static_cast<long long>(malloc_usable_size(p));
    return p;
}

// Process-wide figures at one moment; only differences between two of them are put down to
// sessions.
struct Snapshot {
    double rssKiB;
    double heapKiB;  // bytes handed out by malloc, all callers
    double curlKiB;  // of those, held by libcurl
};

Snapshot Take() {
    long pages = 0, resident = 0;
    if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
        // The second field is the resident size in pages, turned into KiB below: 2560 pages of
        // 4096 bytes make 10240 KiB. It is 0 when the file cannot be read.
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    const struct mallinfo2 info = mallinfo2();
    // Blocks that malloc maps separately are not part of uordblks, so hblkhd is added.
    return Snapshot{
        static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / 1024.0,
        static_cast<double>(info.uordblks + info.hblkhd) / 1024.0,
        static_cast<double>(g_curlBytes.load()) / 1024.0};
}

// Wraps a single measurement for Row, which wants quartiles: all three are the same value.
Spread One(double value) {
    return Spread{value, value, value};
}

}  // namespace

// Measures in two parts: the cost of each open session, from snapshots before opening, after
// opening and after one request each, and then the resident growth of one session over many
// requests.
void RunMemory(const BenchContext& context) {
    // Before anything else of libcurl: the library's own curl_global_init then finds it done.
    if (curl_global_init_mem(CURL_GLOBAL_ALL, CountedMalloc, CountedFree, CountedRealloc,
                             CountedStrdup, CountedCalloc) != CURLE_OK) {
        throw BenchError("libcurl: cannot install the counting allocator");
    }
    // Allocated before the first snapshot, so its 2 MiB drop out of every difference.
    std::vector<char> buffer(BODY_BUFFER_SIZE);
    const std::wstring url = context.WideUrl(false, "/1k");
    {
        // The inner block closes this session before the baseline is taken, leaving only what
        // stays allocated after first use.
        LibrarySession warm;  // first use: libcurl and TLS set-up that any host pays once
        warm.Fetch(url, "", buffer.data(), buffer.size(), SIZE_1K);
    }

    std::cout << "I: memory of " << OPEN_SESSIONS << " open sessions\n";
    const Snapshot empty = Take();
    std::vector<std::unique_ptr<LibrarySession>> sessions;
    for (int i = 0; i < OPEN_SESSIONS; ++i) sessions.push_back(std::make_unique<LibrarySession>());
    const Snapshot open = Take();
    // One request on each session, so that each holds its own connection when the next snapshot is
    // taken.
    for (const auto& s : sessions) s->Fetch(url, "", buffer.data(), buffer.size(), SIZE_1K);
    const Snapshot connected = Take();
    const auto perSession = [](double later, double earlier) {
        return (later - earlier) / OPEN_SESSIONS;
    };
    // Subtracting libcurl's share leaves the rest of the heap: if the heap grows by 6400 KiB and
    // libcurl's part by 3200, each of the 32 sessions accounts for 100 KiB.
    const double ownOpen = perSession(open.heapKiB - open.curlKiB, empty.heapKiB - empty.curlKiB);
    const double ownConnected =
        perSession(connected.heapKiB - connected.curlKiB, empty.heapKiB - empty.curlKiB);
    context.results->Add(Row{
        "I-session", "memory per open session, the library's own (KiB)",
        Fixed(ownConnected, 1) + " KiB after one request (" + Fixed(ownOpen, 1) + " KiB opened)",
        "libcurl's part " + Fixed(perSession(connected.curlKiB, empty.curlKiB), 1) +
            " KiB; resident " + Fixed(perSession(connected.rssKiB, empty.rssKiB), 1) + " KiB",
        One(ownConnected), "<= 100", "32 sessions, each with one kept HTTP connection"});
    // Closes the other 31 sessions; the one left has already made one request.
    sessions.resize(1);

    std::cout << "I: resident size after " << FIRST_COUNT << " and " << LAST_COUNT
              << " requests on one session\n";
    const LibrarySession& session = *sessions.front();
    // Starts at 1 to count that earlier request, so 999 more make 1000 at the snapshot.
    for (int i = 1; i < FIRST_COUNT; ++i) {
        session.Fetch(url, "", buffer.data(), buffer.size(), SIZE_1K);
    }
    const Snapshot first = Take();
    // Adds 99000 requests, which brings the session to 100000 in all.
    for (int i = FIRST_COUNT; i < LAST_COUNT; ++i) {
        session.Fetch(url, "", buffer.data(), buffer.size(), SIZE_1K);
    }
    const Snapshot last = Take();
    // Resident size is compared, not heap in use, so memory that malloc keeps after a free counts
    // as growth too.
    const double growthMiB = (last.rssKiB - first.rssKiB) / 1024.0;
    context.results->Add(
        Row{"I-growth", "resident growth from 1 000 to 100 000 requests (MiB)",
            Fixed(first.rssKiB / 1024.0, 2) + " -> " + Fixed(last.rssKiB / 1024.0, 2) + " MiB",
            "heap in use " + Fixed(first.heapKiB, 0) + " -> " + Fixed(last.heapKiB, 0) + " KiB",
            One(growthMiB), "<= 1", "one session, keep-alive GET 1 KiB"});
}
