// Many sessions at once (E), session churn over HTTP and HTTPS (F) and a growing cookie list
// (G).
#include <chrono>
#include <exception>
#include <fstream>
#include <iostream>
#include <mutex>
#include <thread>

#include "VelmoranthHttp.h"
#include "contenders.h"
#include "scenarios.h"

namespace {

// This is both the number of contenders RunThreads builds for each side and the factor it applies
// to the rates shown. The row texts there spell out 16 on their own, so a new value here needs new
// strings as well.
constexpr int THREADS = 16;
constexpr int CHURN_COUNT = 300;
constexpr int CHURN_HTTPS_COUNT = 100;  // a full handshake costs a few ms of CPU

// Runs one contender per thread at once, each for count operations; the first failure of any
// thread is rethrown once all have stopped.
Contender OnThreads(std::vector<Contender> perThread, const std::string& name) {
    // The lambda holds perThread by value, so the contender keeps its own copies after the
    // caller's vector is gone. Every thread gets the whole count, not a share of it: 16 contenders
    // run with 500 make 8000 operations. A rate worked out from count alone is therefore per
    // thread, and the caller has to scale it. Starting and joining the threads is part of the run.
    return Contender{name, [perThread](int count) {
                         // The threads hold references to lock, failure and the captured
                         // contenders. That holds only because all of them are joined before this
                         // scope ends.
                         std::mutex lock;
                         std::exception_ptr failure;
                         std::vector<std::thread> threads;
                         for (const Contender& c : perThread) {
                             threads.emplace_back([&c, &lock, &failure, count] {
                                 try {
                                     c.run(count);
                                 } catch (...) {
                                     // An exception that leaves a thread's function ends the
                                     // process through std::terminate, so it is caught and carried
                                     // out as an exception_ptr. The lock makes the test and the
                                     // store one step; later failures are dropped.
                                     std::lock_guard<std::mutex> guard(lock);
                                     if (!failure) failure = std::current_exception();
                                 }
                             });
                         }
                         for (std::thread& t : threads) t.join();
                         // No lock is needed here: join() orders everything the threads wrote
                         // before this read.
                         if (failure) std::rethrow_exception(failure);
                     }};
}

// "TLS resumed: library 1490 of 1510, peer 0 of 1510": from the server's log of the /churn/
// requests on port (one line each: port, who, "r" when the session was resumed).
std::string ResumedNote(const std::string& log, int port) {
    // nginx writes a line once the answer is out: give the last ones a moment.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    std::ifstream in(log);
    // With no log path, or a file that cannot be opened, the note is empty and the row is still
    // reported without it.
    if (log.empty() || !in) return "";
    int resumed[2] = {0, 0}, total[2] = {0, 0};
    std::string portText, who, reused;
    // Fields are split at white space, not at line ends, so each record needs exactly three words.
    // A line without its third word would shift every record after it.
    while (in >> portText >> who >> reused) {
        // Lines of another port are skipped, which keeps the two HTTPS servers apart in one log.
        // The totals cover every matching line in the file, not only those of the timed rounds.
        if (portText != std::to_string(port) || (who != "library" && who != "peer")) continue;
        const int side = who == "library" ? 0 : 1;
        ++total[side];
        if (reused == "r") ++resumed[side];
    }
    return "TLS resumed: library " + std::to_string(resumed[0]) + " of " +
           std::to_string(total[0]) + ", peer " + std::to_string(resumed[1]) + " of " +
           std::to_string(total[1]);
}

}  // namespace

// Each thread gets a session or peer of its own, so nothing is shared between the threads of one
// side. The three sides enter AlternateRounds in the order AddPeerRows indexes them: library,
// same-job peer, plain peer. THREADS is passed on as the scale because the rates count one
// thread's requests; a median of 1000 is shown as 16000.
void RunThreads(const BenchContext& context) {
    std::cout << "E: " << THREADS << " sessions on " << THREADS << " threads at once\n";
    const CapturedRequest request = CaptureLibraryRequest(L"/1k", "");
    std::vector<Contender> ours, jobs, peers;
    for (int i = 0; i < THREADS; ++i) {
        ours.push_back(LibraryContender(std::make_shared<LibrarySession>(),
                                        context.WideUrl(false, "/1k"), "", SIZE_1K));
        jobs.push_back(SameJobContender(std::make_shared<SameJobPeer>(request.HeaderLines(), ""),
                                        context.Url(false, "/1k"), "", SIZE_1K));
        peers.push_back(CurlContender(std::make_shared<CurlPeer>(request.HeaderLines(), ""),
                                      context.Url(false, "/1k"), "", SIZE_1K));
    }
    const auto rates =
        AlternateRounds({OnThreads(ours, "VelmoranthHttp"), OnThreads(jobs, "same-job peer"),
                         OnThreads(peers, "libcurl easy")},
                        context.scale.rounds, context.Count(500));
    AddPeerRows(context, "E", "16 sessions on 16 threads, GET 1 KiB, aggregate", rates, THREADS,
                "16 x ");
}

// The library's session is built and destroyed inside the counted loop, so opening and closing are
// part of what is measured. The CurlPeer is built once outside it, and each step is one FetchOnce.
// The lambdas capture by reference and share one buffer, so the contenders must run one after the
// other and not outlive this function.
void RunChurn(const BenchContext& context) {
    std::cout << "F: session churn: open, one GET, close\n";
    const CapturedRequest request = CaptureLibraryRequest(L"/1k", "");
    const std::wstring wideUrl = context.WideUrl(false, "/1k");
    const std::string url = context.Url(false, "/1k");
    auto curl = std::make_shared<CurlPeer>(request.HeaderLines(), "");
    std::vector<char> buffer(BODY_BUFFER_SIZE);
    const Contender ours{"VelmoranthHttp", [&](int count) {
                             for (int i = 0; i < count; ++i) {
                                 LibrarySession session;
                                 session.Fetch(wideUrl, "", buffer.data(), buffer.size(), SIZE_1K);
                             }
                         }};
    const Contender peer{"libcurl easy", [&](int count) {
                             for (int i = 0; i < count; ++i) {
                                 std::size_t length = 0;
                                 const int status =
                                     curl->FetchOnce(url, buffer.data(), buffer.size(), length);
                                 Expect("libcurl", status, length, SIZE_1K);
                             }
                         }};
    // Not scaled by --long: every session is a new connection, and the closed ones wait in
    // TIME_WAIT, holding a local port each.
    const auto rates = AlternateRounds({ours, peer}, context.scale.rounds, CHURN_COUNT);
    context.results->Add(Row{
        "F", "session churn: open, GET 1 KiB, close", Rate(SpreadOf(rates[0]).median, "sessions/s"),
        "easy init/perform/cleanup " + Rate(SpreadOf(rates[1]).median, "sessions/s"),
        SpreadOf(Ratios(rates[0], rates[1])), ">= 0.95", ""});

    // The same over HTTPS, once against a server with an RSA-2048 certificate and once with a
    // P-256 one: every peer session makes a full TLS handshake.
    const std::vector<std::string> secureLines = SecureLines(request.HeaderLines());
    auto secureCurl = std::make_shared<CurlPeer>(secureLines, context.caFile);
    // The port picks the certificate. An empty target leaves the row without a bound to meet, as
    // for P-256.
    const struct {
        const char* id;
        int port;
        const char* what;
        const char* target;
    } servers[] = {{"F-HTTPS-RSA", context.httpsRsaPort,
                    "session churn over HTTPS, RSA-2048 server certificate", ">= 2.0"},
                   {"F-HTTPS-P256", context.httpsPort,
                    "session churn over HTTPS, P-256 server certificate", ""}};
    for (const auto& server : servers) {
        std::cout << server.id << ": " << server.what << "\n";
        // The query names the side with the same words, library and peer, that ResumedNote looks
        // for; changing one means changing the other.
        const std::wstring secureWide = context.WideUrl(true, "/churn/1k?library", server.port);
        const std::string secureUrl = context.Url(true, "/churn/1k?peer", server.port);
        const Contender secureOurs{"VelmoranthHttp", [&](int count) {
                                       for (int i = 0; i < count; ++i) {
                                           LibrarySession session;
                                           session.Fetch(secureWide, "", buffer.data(),
                                                         buffer.size(), SIZE_1K);
                                       }
                                   }};
        const Contender securePeer{"libcurl easy", [&](int count) {
                                       for (int i = 0; i < count; ++i) {
                                           std::size_t length = 0;
                                           const int status = secureCurl->FetchOnce(
                                               secureUrl, buffer.data(), buffer.size(), length);
                                           Expect("libcurl", status, length, SIZE_1K);
                                       }
                                   }};
        const auto secure =
            AlternateRounds({secureOurs, securePeer}, context.scale.rounds, CHURN_HTTPS_COUNT);
        // The note is made after AlternateRounds has returned, so the log can hold all the
        // sessions of this server by then.
        context.results->Add(
            Row{server.id, server.what, Rate(SpreadOf(secure[0]).median, "sessions/s"),
                "easy init/perform/cleanup " + Rate(SpreadOf(secure[1]).median, "sessions/s"),
                SpreadOf(Ratios(secure[0], secure[1])), server.target,
                ResumedNote(context.sessionLog, server.port)});
    }
}

// The order of contenders fixes the indexes used in the rows below: 0, 1 and 2 are the library
// with 10, 100 and 1000 cookies, 3 and 4 are libcurl with the short and the long Cookie line.
void RunCookies(const BenchContext& context) {
    std::cout << "G: sessions holding 10, 100 and 1000 cookies; every answer sets 32\n";
    const int sizes[] = {10, 100, 1000};
    std::vector<Contender> contenders;
    for (int size : sizes) {
        auto session = std::make_shared<LibrarySession>();
        HttpSetCookies(session->handle(), CookieText(L"k", size).c_str());
        Contender c =
            LibraryContender(session, context.WideUrl(false, "/cookies"), "", COOKIE_ANSWER_SIZE);
        // The name is changed on this one's own Contender, so the three library entries can be
        // told apart.
        c.name = "VelmoranthHttp, " + std::to_string(size) + " cookies";
        contenders.push_back(c);
    }
    // libcurl sending the same Cookie line (the list after the first answer: the host's pairs
    // and the server's 32), for how much of the growth the wire and the server take.
    const CapturedRequest request = CaptureLibraryRequest(L"/cookies", "");
    for (int size : {10, 1000}) {
        // A fresh copy for each size, or the second peer would carry two Cookie lines.
        std::vector<std::string> lines = request.HeaderLines();
        std::wstring cookies = CookieText(L"k", size);
        for (int i = 0; i < 32; ++i) {
            // Each pair brings its own separator in front, which fits because the text already
            // holds the host's pairs. The server's 32 make 42 pairs out of 10 and 1032 out of
            // 1000.
            cookies += L"; s" + std::to_wstring(i) + L"=value" + std::to_wstring(i);
        }
        // The text is narrowed character by character, which is right only while names and values
        // are plain ASCII.
        lines.push_back("Cookie: " + std::string(cookies.begin(), cookies.end()));
        contenders.push_back(CurlContender(std::make_shared<CurlPeer>(lines, ""),
                                           context.Url(false, "/cookies"), "", COOKIE_ANSWER_SIZE));
    }
    const auto rates = AlternateRounds(contenders, context.scale.rounds, context.Count(400));
    // Turns requests per second into microseconds per request: 20000 req/s is 50.0 us/req.
    const auto cost = [](double rate) { return Fixed(1e6 / rate, 1) + " us/req"; };

    // Cost is the inverse of rate, so the smaller list's rate goes first to give how much dearer
    // the longer one is: 10000 req/s with 10 cookies and 8000 with 100 are 100 and 125 us, a ratio
    // of 1.25.
    context.results->Add(Row{"G100", "cookie list 100 against 10 (cost per request)",
                             cost(SpreadOf(rates[1]).median),
                             "10 cookies " + cost(SpreadOf(rates[0]).median),
                             SpreadOf(Ratios(rates[0], rates[1])), "", ""});
    context.results->Add(Row{"G1000", "cookie list 1000 against 10 (cost per request)",
                             cost(SpreadOf(rates[2]).median),
                             "10 cookies " + cost(SpreadOf(rates[0]).median),
                             SpreadOf(Ratios(rates[0], rates[2])), "", ""});
    context.results->Add(
        Row{"G1000-curl", "libcurl easy sending the same Cookie line, 1032 pairs against 42",
            cost(SpreadOf(rates[4]).median), "42 pairs " + cost(SpreadOf(rates[3]).median),
            SpreadOf(Ratios(rates[3], rates[4])), "", "for reference"});
}
