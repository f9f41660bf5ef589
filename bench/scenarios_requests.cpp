// One session, one connection kept alive: A (HTTP), B (HTTPS), each also against cpp-httplib,
// H (the socket floor), C (large
// bodies), D (form POST), the same-job peer's check, and the profiler's single-side run.
#include <iostream>

#include "VelmoranthHttp.h"
#include "contenders.h"
#include "scenarios.h"

namespace {

// The library's GET of path as the peers should send it.
CapturedRequest CaptureGet(const std::string& path) {
    // Widens character by character, which is right for plain ASCII paths. The empty body makes
    // the captured request a GET.
    return CaptureLibraryRequest(std::wstring(path.begin(), path.end()), "");
}

// The row of a two-sided comparison: rates of ours against rates of the peer.
Row Compare(const std::string& id, const std::string& what, const std::vector<double>& ours,
            const std::vector<double>& peer, const std::string& peerName, const std::string& target,
            double scale = 1, const char* unit = "req/s") {
    // The figure is the spread of the per-round ratios, not the ratio of the two medians. With
    // ours at 100, 200, 300 and the peer at 50, 400, 300, the ratios are 2, 0.5 and 1, so the
    // median is 1, although the medians shown are 200 and 300. Above 1 means ours was faster.
    // scale changes the displayed rates and leaves the ratios alone.
    return Row{id,
               what,
               Rate(SpreadOf(ours).median * scale, unit),
               peerName + " " + Rate(SpreadOf(peer).median * scale, unit),
               SpreadOf(Ratios(ours, peer)),
               target,
               ""};
}

}  // namespace

// Reads rates by position: 0 library, 1 same-job peer, 2 plain peer. Further entries are ignored,
// so callers may append other contenders after these three.
void AddPeerRows(const BenchContext& context, const std::string& id, const std::string& what,
                 const std::vector<std::vector<double>>& rates, double scale,
                 const std::string& peerPrefix) {
    Row job = Compare(id, what, rates[0], rates[1], peerPrefix + "same-job peer", ">= 1.0", scale);
    // Below 1 here means the same-job peer ran slower than the plain one, which shows what its
    // header and cookie work costs.
    job.note = "same-job peer at " + Fixed(SpreadOf(Ratios(rates[1], rates[2])).median, 3) +
               " of the plain one";
    context.results->Add(job);
    context.results->Add(Compare(id + "-plain", what + ", against the plain peer", rates[0],
                                 rates[2], peerPrefix + "libcurl easy", ">= 0.95", scale));
}

// Sends five requests on one peer, in an order that matters: the cookie answers fill the list that
// the echo request then proves, and the redirect leaves the Location that the last 200 answer must
// clear. The first mismatch throws, so the scenarios that follow do not run against a peer that
// skips part of its job.
void CheckSameJobPeer(const BenchContext& context) {
    const CapturedRequest request = CaptureGet("/cookies");
    SameJobPeer peer(request.HeaderLines(), "");
    std::vector<char> buffer(BODY_BUFFER_SIZE);
    std::size_t length = 0;
    const auto fail = [](const std::string& what) {
        throw BenchError("same-job peer check: " + what);
    };
    // Every answer of /cookies sets the same 32 cookies: the second answer updates them by
    // name, and the next request sends them back in the order they came.
    std::string expected;
    // Builds "s0=value0; s1=value1; ..." up to s31, the exact line the server should echo.
    for (int i = 0; i < 32; ++i) {
        expected += (i > 0 ? "; s" : "s") + std::to_string(i) + "=value" + std::to_string(i);
    }
    // The second round is what tests updating by name: a peer that appended instead would hold 64
    // cookies, and one that did not reset its per-answer list would count 64 Set-Cookie values.
    for (int round = 0; round < 2; ++round) {
        const int status =
            peer.Fetch(context.Url(false, "/cookies"), "", buffer.data(), buffer.size(), length);
        Expect("same-job peer", status, length, COOKIE_ANSWER_SIZE);
        if (peer.setCookieCount() != 32 || peer.cookies().size() != 32) fail("not 32 cookies kept");
    }
    int status =
        peer.Fetch(context.Url(false, "/echo-cookie"), "", buffer.data(), buffer.size(), length);
    Expect("same-job peer", status, length, expected.size());
    // Compares against the buffer as a C string, relying on the zero byte the peer writes after
    // the body.
    if (expected != buffer.data())
        fail(std::string("the server saw the Cookie line ") + buffer.data());
    status = peer.Fetch(context.Url(false, "/redirect"), "", buffer.data(), buffer.size(), length);
    const std::string& location = peer.location();
    // The 302 itself must come back, so the peer must not follow the redirect. The size test comes
    // first because size() - 3 would wrap around for a shorter Location and make substr throw
    // out_of_range.
    if (status != 302 || location.size() < 3 || location.substr(location.size() - 3) != "/1k") {
        fail("status " + std::to_string(status) + ", Location \"" + location + "\"");
    }
    status = peer.Fetch(context.Url(false, "/1k"), "", buffer.data(), buffer.size(), length);
    Expect("same-job peer", status, length, SIZE_1K);
    if (!peer.location().empty()) fail("a 200 answer left a Location");
    std::cout << "same-job peer: status, Location, 32 Set-Cookie values and the Cookie line "
                 "checked\n";
}

std::string BenchContext::Url(bool secure, const std::string& path, int port) const {
    if (port == 0) port = secure ? httpsPort : httpPort;
    return std::string(secure ? "https" : "http") + "://127.0.0.1:" + std::to_string(port) + path;
}

std::wstring BenchContext::WideUrl(bool secure, const std::string& path, int port) const {
    const std::string url = Url(secure, path, port);
    return std::wstring(url.begin(), url.end());
}

void RunKeepAlive(const BenchContext& context) {
    // Captured once, before any timing; the peers are all built from this one request so that they
    // send the same header lines as the library.
    const CapturedRequest request = CaptureGet("/1k");
    std::cout << "A, H: keep-alive GET of 1 KiB over HTTP; the request the library sends:\n"
              << request.head;

    auto library = std::make_shared<LibrarySession>();
    auto job = std::make_shared<SameJobPeer>(request.HeaderLines(), "");
    auto curl = std::make_shared<CurlPeer>(request.HeaderLines(), "");
    auto floor =
        std::make_shared<SocketClient>(context.httpPort, request.HeadFor(context.httpPort));
    auto httplib =
        std::make_shared<HttplibPeer>(context.httpPort, false, request.HeaderLines(), "");
    // The order of this list fixes the indices used below: 0 library, 1 same-job peer, 2 libcurl,
    // 3 socket floor, 4 cpp-httplib. The first three must stay in front for AddPeerRows.
    const auto rates =
        AlternateRounds({LibraryContender(library, context.WideUrl(false, "/1k"), "", SIZE_1K),
                         SameJobContender(job, context.Url(false, "/1k"), "", SIZE_1K),
                         CurlContender(curl, context.Url(false, "/1k"), "", SIZE_1K),
                         FloorContender(floor, SIZE_1K), HttplibContender(httplib, "/1k", SIZE_1K)},
                        context.scale.rounds, context.Count(3000));
    AddPeerRows(context, "A", "keep-alive GET 1 KiB, HTTP", rates);
    // An empty target means the row is reported without a threshold.
    context.results->Add(Compare("A-httplib", "keep-alive GET 1 KiB, HTTP, against cpp-httplib",
                                 rates[0], rates[4], "cpp-httplib", ""));
    context.results->Add(
        Compare("H", "A against the socket floor", rates[0], rates[3], "socket floor", ""));
    // Here libcurl takes the place of ours, so the ratio is libcurl's rate over the floor's.
    context.results->Add(Compare("H-curl", "libcurl easy against the socket floor, for reference",
                                 rates[2], rates[3], "socket floor", ""));
    // How much room the ratios have: where the floor is close to libcurl, every ratio against
    // libcurl is compressed towards 1.
    context.results->Add(Compare("H-floor", "the socket floor against libcurl easy (the room)",
                                 rates[3], rates[2], "libcurl easy", ""));

    std::cout << "B: the same over HTTPS\n";
    // The HTTP capture is reused; just the scheme inside its lines changes, so both variants send
    // otherwise equal headers.
    const std::vector<std::string> secureLines = SecureLines(request.HeaderLines());
    auto secureLibrary = std::make_shared<LibrarySession>();
    auto secureJob = std::make_shared<SameJobPeer>(secureLines, context.caFile);
    auto secureCurl = std::make_shared<CurlPeer>(secureLines, context.caFile);
    auto secureHttplib =
        std::make_shared<HttplibPeer>(context.httpsPort, true, secureLines, context.caFile);
    // There is no socket floor in this list, so cpp-httplib is at index 3 here, not 4 as above.
    const auto secure =
        AlternateRounds({LibraryContender(secureLibrary, context.WideUrl(true, "/1k"), "", SIZE_1K),
                         SameJobContender(secureJob, context.Url(true, "/1k"), "", SIZE_1K),
                         CurlContender(secureCurl, context.Url(true, "/1k"), "", SIZE_1K),
                         HttplibContender(secureHttplib, "/1k", SIZE_1K)},
                        context.scale.rounds, context.Count(2000));
    AddPeerRows(context, "B", "keep-alive GET 1 KiB, HTTPS", secure);
    context.results->Add(Compare("B-httplib", "keep-alive GET 1 KiB, HTTPS, against cpp-httplib",
                                 secure[0], secure[3], "cpp-httplib", ""));
}

void RunBodies(const BenchContext& context) {
    std::cout << "C: GET of 64 KiB and of 1 MiB into a large buffer\n";
    // One capture serves both sizes, since the peers take its header lines and get the path from
    // the URL.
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
    // Both cases share the same session and handle, so the 1 MiB rounds run on clients already
    // used for 64 KiB.
    for (const auto& c : cases) {
        const auto rates =
            AlternateRounds({LibraryContender(library, context.WideUrl(false, c.path), "", c.size),
                             CurlContender(curl, context.Url(false, c.path), "", c.size)},
                            context.scale.rounds, context.Count(c.count));
        Row row = Compare(c.id, c.what, rates[0], rates[1], "libcurl easy", ">= 0.95");
        // MiB per body, which turns requests per second into MiB/s: 64 KiB is 0.0625, so 8000
        // req/s is noted as 500 MiB/s.
        const double mib = static_cast<double>(c.size) / (1024.0 * 1024.0);
        row.note = Fixed(SpreadOf(rates[0]).median * mib, 0) + " vs " +
                   Fixed(SpreadOf(rates[1]).median * mib, 0) + " MiB/s";
        context.results->Add(row);
    }
}

void RunPost(const BenchContext& context) {
    std::cout << "D: POST of a 1 KiB form body\n";
    const std::string body = FormBody(SIZE_1K);
    // Captured with the body, so that the peers copy the header lines of a POST rather than those
    // of a GET. The body is not empty, which is also what makes each contender post.
    const CapturedRequest request = CaptureLibraryRequest(L"/post", body);
    std::cout << request.head;
    auto library = std::make_shared<LibrarySession>();
    auto job = std::make_shared<SameJobPeer>(request.HeaderLines(), "");
    auto curl = std::make_shared<CurlPeer>(request.HeaderLines(), "");
    const auto rates = AlternateRounds(
        {LibraryContender(library, context.WideUrl(false, "/post"), body, POST_ANSWER_SIZE),
         SameJobContender(job, context.Url(false, "/post"), body, POST_ANSWER_SIZE),
         CurlContender(curl, context.Url(false, "/post"), body, POST_ANSWER_SIZE)},
        context.scale.rounds, context.Count(3000));
    AddPeerRows(context, "D", "POST 1 KiB form body, HTTP", rates);
}

// Builds one contender for the named side and runs it once, untimed. main calls this before a
// results file is opened, so context.results is null here and no rows may be added.
void RunProfile(const BenchContext& context, const std::string& side, int count) {
    const CapturedRequest request = CaptureGet("/1k");
    // "library", "libcurl", "samejob" and "httplib" take a body size after a colon: "library:1m".
    const std::size_t colon = side.find(':');
    // Without a colon, substr(0, npos) keeps the whole string. "library:1m" splits into who
    // "library" and body "1m", giving path "/1m" and 1048576 expected bytes.
    const std::string who = side.substr(0, colon);
    const std::string body = colon == std::string::npos ? "1k" : side.substr(colon + 1);
    // Any suffix other than "1m" or "64k" expects 1 KiB, while the path still uses the suffix as
    // given.
    const std::size_t size = body == "1m" ? SIZE_1M : body == "64k" ? SIZE_64K : SIZE_1K;
    Contender contender;
    if (who == "library") {
        contender = LibraryContender(std::make_shared<LibrarySession>(),
                                     context.WideUrl(false, "/" + body), "", size);
    } else if (who == "libcurl") {
        contender = CurlContender(std::make_shared<CurlPeer>(request.HeaderLines(), ""),
                                  context.Url(false, "/" + body), "", size);
    } else if (who == "samejob") {
        contender = SameJobContender(std::make_shared<SameJobPeer>(request.HeaderLines(), ""),
                                     context.Url(false, "/" + body), "", size);
    } else if (who == "httplib") {
        contender = HttplibContender(
            std::make_shared<HttplibPeer>(context.httpPort, false, request.HeaderLines(), ""),
            "/" + body, size);
    } else if (who == "cookies") {
        auto session = std::make_shared<LibrarySession>();
        // Set once before the run, so the loop measures requests on a session already holding k0
        // to k999, not the setting of cookies.
        HttpSetCookies(session->handle(), CookieText(L"k", 1000).c_str());
        contender =
            LibraryContender(session, context.WideUrl(false, "/cookies"), "", COOKIE_ANSWER_SIZE);
    } else if (who == "churn") {
        const std::wstring url = context.WideUrl(false, "/1k");
        contender.run = [url](int n) {
            // One buffer for the whole run, so its allocation is not repeated with each session.
            std::vector<char> buffer(BODY_BUFFER_SIZE);
            for (int i = 0; i < n; ++i) {
                // Declared inside the loop so that each pass opens a session, uses it for one
                // request and closes it at the closing brace.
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
                // The shared peer outlives the loop; the handle is what FetchOnce makes and cleans
                // up per request.
                const int status = peer->FetchOnce(url, buffer.data(), buffer.size(), length);
                Expect("libcurl", status, length, SIZE_1K);
            }
        };
    } else if (who == "httpschurn" || who == "curlhttpschurn") {
        // Churn over HTTPS; the part after the colon names the server certificate: "rsa"
        // (the default) or "p256". The /churn/ path puts the resumption into the server's log.
        const int port = body == "p256" ? context.httpsPort : context.httpsRsaPort;
        if (who == "httpschurn") {
            // The query, "?library" here and "?peer" below, lets the two sides be told apart by
            // their request URLs.
            const std::wstring url = context.WideUrl(true, "/churn/1k?library", port);
            contender.run = [url](int n) {
                std::vector<char> buffer(BODY_BUFFER_SIZE);
                for (int i = 0; i < n; ++i) {
                    LibrarySession session;
                    session.Fetch(url, "", buffer.data(), buffer.size(), SIZE_1K);
                }
            };
        } else {
            auto peer =
                std::make_shared<CurlPeer>(SecureLines(request.HeaderLines()), context.caFile);
            const std::string url = context.Url(true, "/churn/1k?peer", port);
            contender.run = [peer, url](int n) {
                std::vector<char> buffer(BODY_BUFFER_SIZE);
                for (int i = 0; i < n; ++i) {
                    std::size_t length = 0;
                    const int status = peer->FetchOnce(url, buffer.data(), buffer.size(), length);
                    Expect("libcurl", status, length, SIZE_1K);
                }
            };
        }
    } else if (who == "floor") {
        // Uses the head captured for /1k, so a size suffix has no effect on this side.
        contender = FloorContender(
            std::make_shared<SocketClient>(context.httpPort, request.HeadFor(context.httpPort)),
            SIZE_1K);
    } else {
        throw BenchError(
            "--profile takes library[:64k|:1m], libcurl[:64k|:1m], samejob[:64k|:1m], "
            "httplib[:64k|:1m], cookies, "
            "churn, curlchurn, httpschurn[:rsa|:p256], curlhttpschurn[:rsa|:p256] or floor");
    }
    // A count of 0 or less sends nothing, because the loops test before the first request. A wrong
    // answer throws out of here to main, which prints it and returns 1.
    contender.run(count);
}
