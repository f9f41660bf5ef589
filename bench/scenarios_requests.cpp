// One session, one connection kept alive: A (HTTP), B (HTTPS), H (the socket floor), C (large
// bodies), D (form POST), and the profiler's single-side run.
#include <iostream>

#include "VelmoranthHttp.h"
#include "contenders.h"
#include "scenarios.h"

namespace {

// The library's GET of path as the peers should send it.
CapturedRequest CaptureGet(const std::string& path) {
    return CaptureLibraryRequest(std::wstring(path.begin(), path.end()), "");
}

// In the https variant the Origin and Referer lines name the secure scheme.
std::vector<std::string> SecureLines(std::vector<std::string> lines) {
    for (std::string& line : lines) {
        const std::size_t at = line.find("http://");
        if (at != std::string::npos) line.replace(at, 7, "https://");
    }
    return lines;
}

// The row of a two-sided comparison: rates of ours against rates of the peer.
Row Compare(const std::string& id, const std::string& what, const std::vector<double>& ours,
            const std::vector<double>& peer, const std::string& peerName, const std::string& target,
            double scale = 1, const char* unit = "req/s") {
    return Row{id,
               what,
               Rate(SpreadOf(ours).median * scale, unit),
               peerName + " " + Rate(SpreadOf(peer).median * scale, unit),
               SpreadOf(Ratios(ours, peer)),
               target,
               ""};
}

}  // namespace

std::string BenchContext::Url(bool secure, const std::string& path) const {
    return std::string(secure ? "https" : "http") +
           "://127.0.0.1:" + std::to_string(secure ? httpsPort : httpPort) + path;
}

std::wstring BenchContext::WideUrl(bool secure, const std::string& path) const {
    const std::string url = Url(secure, path);
    return std::wstring(url.begin(), url.end());
}

void RunKeepAlive(const BenchContext& context) {
    const CapturedRequest request = CaptureGet("/1k");
    std::cout << "A, H: keep-alive GET of 1 KiB over HTTP; the request the library sends:\n"
              << request.head;

    auto library = std::make_shared<LibrarySession>();
    auto curl = std::make_shared<CurlPeer>(request.HeaderLines(), "");
    auto floor =
        std::make_shared<SocketClient>(context.httpPort, request.HeadFor(context.httpPort));
    const auto rates =
        AlternateRounds({LibraryContender(library, context.WideUrl(false, "/1k"), "", SIZE_1K),
                         CurlContender(curl, context.Url(false, "/1k"), "", SIZE_1K),
                         FloorContender(floor, SIZE_1K)},
                        context.scale.rounds, context.Count(3000));
    context.results->Add(
        Compare("A", "keep-alive GET 1 KiB, HTTP", rates[0], rates[1], "libcurl easy", ">= 0.95"));
    context.results->Add(
        Compare("H", "A against the socket floor", rates[0], rates[2], "socket floor", ">= 0.75"));
    context.results->Add(Compare("H-curl", "libcurl easy against the socket floor, for reference",
                                 rates[1], rates[2], "socket floor", ""));

    std::cout << "B: the same over HTTPS\n";
    auto secureLibrary = std::make_shared<LibrarySession>();
    auto secureCurl =
        std::make_shared<CurlPeer>(SecureLines(request.HeaderLines()), context.caFile);
    const auto secure =
        AlternateRounds({LibraryContender(secureLibrary, context.WideUrl(true, "/1k"), "", SIZE_1K),
                         CurlContender(secureCurl, context.Url(true, "/1k"), "", SIZE_1K)},
                        context.scale.rounds, context.Count(2000));
    context.results->Add(Compare("B", "keep-alive GET 1 KiB, HTTPS", secure[0], secure[1],
                                 "libcurl easy", ">= 0.95"));
}

void RunBodies(const BenchContext& context) {
    std::cout << "C: GET of 64 KiB and of 1 MiB into a large buffer\n";
    const CapturedRequest request = CaptureGet("/64k");
    auto library = std::make_shared<LibrarySession>();
    auto curl = std::make_shared<CurlPeer>(request.HeaderLines(), "");
    const struct {
        const char* id;
        const char* path;
        std::size_t size;
        int count;
        const char* what;
    } cases[] = {{"C64", "/64k", SIZE_64K, 800, "GET 64 KiB, HTTP"},
                 {"C1M", "/1m", SIZE_1M, 100, "GET 1 MiB, HTTP"}};
    for (const auto& c : cases) {
        const auto rates =
            AlternateRounds({LibraryContender(library, context.WideUrl(false, c.path), "", c.size),
                             CurlContender(curl, context.Url(false, c.path), "", c.size)},
                            context.scale.rounds, context.Count(c.count));
        Row row = Compare(c.id, c.what, rates[0], rates[1], "libcurl easy", ">= 0.95");
        const double mib = static_cast<double>(c.size) / (1024.0 * 1024.0);
        row.note = Fixed(SpreadOf(rates[0]).median * mib, 0) + " vs " +
                   Fixed(SpreadOf(rates[1]).median * mib, 0) + " MiB/s";
        context.results->Add(row);
    }
}

void RunPost(const BenchContext& context) {
    std::cout << "D: POST of a 1 KiB form body\n";
    const std::string body = FormBody(SIZE_1K);
    const CapturedRequest request = CaptureLibraryRequest(L"/post", body);
    std::cout << request.head;
    auto library = std::make_shared<LibrarySession>();
    auto curl = std::make_shared<CurlPeer>(request.HeaderLines(), "");
    const auto rates = AlternateRounds(
        {LibraryContender(library, context.WideUrl(false, "/post"), body, POST_ANSWER_SIZE),
         CurlContender(curl, context.Url(false, "/post"), body, POST_ANSWER_SIZE)},
        context.scale.rounds, context.Count(3000));
    context.results->Add(
        Compare("D", "POST 1 KiB form body, HTTP", rates[0], rates[1], "libcurl easy", ">= 0.95"));
}

void RunProfile(const BenchContext& context, const std::string& side, int count) {
    const CapturedRequest request = CaptureGet("/1k");
    // "library" and "libcurl" take a body size after a colon: "library:1m".
    const std::size_t colon = side.find(':');
    const std::string who = side.substr(0, colon);
    const std::string body = colon == std::string::npos ? "1k" : side.substr(colon + 1);
    const std::size_t size = body == "1m" ? SIZE_1M : body == "64k" ? SIZE_64K : SIZE_1K;
    Contender contender;
    if (who == "library") {
        contender = LibraryContender(std::make_shared<LibrarySession>(),
                                     context.WideUrl(false, "/" + body), "", size);
    } else if (who == "libcurl") {
        contender = CurlContender(std::make_shared<CurlPeer>(request.HeaderLines(), ""),
                                  context.Url(false, "/" + body), "", size);
    } else if (who == "cookies") {
        auto session = std::make_shared<LibrarySession>();
        HttpSetCookies(session->handle(), CookieText(L"k", 1000).c_str());
        contender =
            LibraryContender(session, context.WideUrl(false, "/cookies"), "", COOKIE_ANSWER_SIZE);
    } else if (who == "churn") {
        const std::wstring url = context.WideUrl(false, "/1k");
        contender.run = [url](int n) {
            std::vector<char> buffer(BODY_BUFFER_SIZE);
            for (int i = 0; i < n; ++i) {
                LibrarySession session;
                session.Fetch(url, "", buffer.data(), buffer.size(), SIZE_1K);
            }
        };
    } else if (who == "curlchurn") {
        auto peer = std::make_shared<CurlPeer>(request.HeaderLines(), "");
        const std::string url = context.Url(false, "/1k");
        contender.run = [peer, url](int n) {
            std::vector<char> buffer(BODY_BUFFER_SIZE);
            for (int i = 0; i < n; ++i) {
                std::size_t length = 0;
                const int status = peer->FetchOnce(url, buffer.data(), buffer.size(), length);
                Expect("libcurl", status, length, SIZE_1K);
            }
        };
    } else if (who == "floor") {
        contender = FloorContender(
            std::make_shared<SocketClient>(context.httpPort, request.HeadFor(context.httpPort)),
            SIZE_1K);
    } else {
        throw BenchError(
            "--profile takes library[:64k|:1m], libcurl[:64k|:1m], cookies, churn "
            "or floor");
    }
    contender.run(count);
}
