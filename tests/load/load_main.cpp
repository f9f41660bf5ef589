// vh_load: 32 sessions on 32 threads, each making its requests and checking every answer
// (status, body bytes, its own cookies and agent as the server received them, its redirect
// target), beside threads that open and close sessions. Prints what it did and the resident
// memory; exits 1 on any failure.
//
//   vh_load [--server test|nginx] [--requests N] [--seconds S] [--until-time]
//           [--sessions K] [--churn-threads C] [--reopen-every R] [--report-every S]
//           [--library PATH]
//
// The ports come from VH_HTTP_PORT and VH_HTTPS_PORT (run_with_server.py or with_nginx.py set
// them); without VH_HTTPS_PORT every session uses plain HTTP, else odd sessions use HTTPS. The
// run stops after N requests a session or S seconds, whichever comes first; without
// --until-time, stopping at S seconds is a failure.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "environment.h"
#include "load_run.h"
#include "process_memory.h"

#ifndef VH_DEFAULT_LIBRARY
#define VH_DEFAULT_LIBRARY "libVelmoranthHttp.so"
#endif

namespace {

using vhtest::MemoryKiB;

int Usage() {
    std::fprintf(stderr,
                 "usage: vh_load [--server test|nginx] [--requests N] [--seconds S] "
                 "[--until-time] [--sessions K] [--churn-threads C] [--reopen-every R] "
                 "[--report-every S] [--library PATH]\n");
    return 2;
}

bool Parse(int argc, char** argv, load::Options& options, std::string& library) {
    for (int i = 1; i < argc; ++i) {
        const std::string flag = argv[i];
        if (flag == "--until-time") {
            options.untilTime = true;
            continue;
        }
        if (i + 1 >= argc) return false;
        const char* value = argv[++i];
        if (flag == "--server") {
            options.server = value;
            if (options.server != "test" && options.server != "nginx") return false;
        } else if (flag == "--requests") {
            options.requests = std::atol(value);
        } else if (flag == "--seconds") {
            options.seconds = std::atof(value);
        } else if (flag == "--sessions") {
            options.sessions = std::atoi(value);
        } else if (flag == "--churn-threads") {
            options.churnThreads = std::atoi(value);
        } else if (flag == "--reopen-every") {
            options.reopenEvery = std::atoi(value);
        } else if (flag == "--report-every") {
            options.reportEvery = std::atof(value);
        } else if (flag == "--library") {
            library = value;
        } else {
            return false;
        }
    }
    return options.requests > 0 && options.seconds > 0 && options.sessions > 0 &&
           options.sessions <= 32 && options.churnThreads >= 0 && options.reopenEvery > 0;
}

}  // namespace

int main(int argc, char** argv) {
    load::Options options;
    std::string library = VH_DEFAULT_LIBRARY;
    if (const char* fromEnv = std::getenv("VH_LIBRARY"); fromEnv != nullptr && *fromEnv != '\0') {
        library = fromEnv;
    }
    if (!Parse(argc, argv, options, library)) return Usage();
    options.httpPort = vhtest::PortFromEnv("VH_HTTP_PORT");
    options.httpsPort = vhtest::PortFromEnv("VH_HTTPS_PORT");
    if (options.httpPort == 0) {
        std::fprintf(stderr, "vh_load: VH_HTTP_PORT is not set: run it beside a server\n");
        return 2;
    }
    LoadedLibrary loaded(library);
    if (!loaded.ok()) {
        std::fprintf(stderr, "vh_load: cannot load %s: %s\n", library.c_str(),
                     loaded.error().c_str());
        return 2;
    }

    load::Stats stats;
    load::Shared shared(loaded.api(), options, stats);
    const long rssBefore = MemoryKiB("VmRSS");
    long rssFirstReport = -1;
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> workers, churn;
    for (int w = 0; w < options.sessions; ++w) {
        workers.emplace_back(load::RunWorker, std::ref(shared), w);
    }
    for (int c = 0; c < options.churnThreads; ++c) {
        churn.emplace_back(load::RunChurn, std::ref(shared), c);
    }

    std::atomic<int> running{options.sessions};
    std::thread watcher([&] {
        for (std::thread& t : workers) t.join();
        running = 0;
    });
    auto seconds = [&] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    double nextReport = options.reportEvery;
    double nextSample = 1;
    long rssLastRunning = -1;  // the last sample taken while every worker still ran
    while (running > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (seconds() >= nextSample && !shared.TimeUp() &&
            shared.workersRunning == options.sessions) {
            rssLastRunning = MemoryKiB("VmRSS");
            nextSample += 1;
        }
        if (options.reportEvery > 0 && seconds() >= nextReport) {
            const long rss = MemoryKiB("VmRSS");
            if (rssFirstReport < 0) rssFirstReport = rss;
            std::printf("load: %6.0f s  %ld requests  %ld failures  VmRSS %ld KiB\n", seconds(),
                        stats.requests.load(), stats.failures.load(), rss);
            std::fflush(stdout);
            nextReport += options.reportEvery;
        }
    }
    watcher.join();
    shared.workersDone = true;
    for (std::thread& t : churn) t.join();
    const double elapsed = seconds();
    const long rssEnd = MemoryKiB("VmRSS");

    std::printf(
        "load: %d sessions on %d threads, %ld requests in %.1f s (%.0f a second), "
        "%ld failures\n",
        options.sessions, options.sessions, stats.requests.load(), elapsed,
        static_cast<double>(stats.requests.load()) / elapsed, stats.failures.load());
    std::printf(
        "load: sessions reopened %ld times (%ld waits for a slot); churn on %d threads: "
        "%ld sessions opened and closed, %ld refused with every slot taken\n",
        stats.reopens.load(), stats.reopenWaits.load(), options.churnThreads,
        stats.churnOpens.load(), stats.churnRefused.load());
    std::printf("load: VmRSS %ld KiB before the run", rssBefore);
    if (rssFirstReport >= 0) std::printf(", %ld KiB at the first report", rssFirstReport);
    if (rssLastRunning >= 0) std::printf(", %ld KiB at the last second of load", rssLastRunning);
    std::printf(", %ld KiB after the threads ended (peak %ld KiB)\n", rssEnd, MemoryKiB("VmHWM"));
    for (const std::string& text : stats.Texts()) std::printf("load: FAILED %s\n", text.c_str());
    std::fflush(stdout);
    return stats.failures.load() == 0 ? 0 : 1;
}
