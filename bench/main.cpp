// vh_bench: the library against libcurl used directly, cpp-httplib and a bare socket client, on the
// nginx that bench/with_nginx.py starts (ports in VH_BENCH_HTTP_PORT, VH_BENCH_HTTPS_PORT and
// VH_BENCH_HTTPS_RSA_PORT).
//
//   vh_bench [--long] [--rounds N] [--only A,C,...] --results FILE
//   vh_bench --profile library|libcurl|samejob|httplib|floor|... [--count N]
//
// Scenario letters: A (with B and H), C, D, E, F, G, I. I counts allocations, so run it in a
// process of its own (--only I). Figures go to FILE as rows; bench/report.py makes the table.
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <map>
#include <set>
#include <sstream>

#include "scenarios.h"

namespace {

int PortFrom(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || std::atoi(value) <= 0) {
        throw BenchError(std::string(name) + " is not set: run under bench/with_nginx.py");
    }
    return std::atoi(value);
}

struct Options {
    bool longRun = false;
    int rounds = 0;
    std::set<std::string> only;
    std::string results;
    std::string profile;
    int count = 5000;
};

Options Parse(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--long") {
            options.longRun = true;
        } else if (arg == "--rounds" && hasValue) {
            options.rounds = std::atoi(argv[++i]);
        } else if (arg == "--only" && hasValue) {
            std::stringstream list(argv[++i]);
            for (std::string item; std::getline(list, item, ',');) options.only.insert(item);
        } else if (arg == "--results" && hasValue) {
            options.results = argv[++i];
        } else if (arg == "--profile" && hasValue) {
            options.profile = argv[++i];
        } else if (arg == "--count" && hasValue) {
            options.count = std::atoi(argv[++i]);
        } else {
            throw BenchError("unknown argument " + arg);
        }
    }
    return options;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        const Options options = Parse(argc, argv);
        BenchContext context;
        context.httpPort = PortFrom("VH_BENCH_HTTP_PORT");
        context.httpsPort = PortFrom("VH_BENCH_HTTPS_PORT");
        context.httpsRsaPort = PortFrom("VH_BENCH_HTTPS_RSA_PORT");
        if (const char* ca = std::getenv("VH_BENCH_CA_FILE")) context.caFile = ca;
        if (const char* log = std::getenv("VH_BENCH_SESSION_LOG")) context.sessionLog = log;
        if (options.longRun) context.scale = Scale{25, 4};
        if (options.rounds > 0) context.scale.rounds = options.rounds;

        if (!options.profile.empty()) {
            RunProfile(context, options.profile, options.count);
            return 0;
        }
        if (options.results.empty()) throw BenchError("--results FILE is needed");
        Results results(options.results);
        context.results = &results;
        // I runs alone: it must install libcurl's counting allocator before any libcurl use,
        // the peer check's included.
        const bool memoryOnly = options.only.size() == 1 && options.only.count("I") == 1;
        if (!memoryOnly) CheckSameJobPeer(context);

        const std::map<std::string, void (*)(const BenchContext&)> scenarios = {
            {"A", RunKeepAlive}, {"C", RunBodies},  {"D", RunPost},  {"E", RunThreads},
            {"F", RunChurn},     {"G", RunCookies}, {"I", RunMemory}};
        for (const auto& [letter, run] : scenarios) {
            const bool wanted = options.only.empty() ? letter != "I" : options.only.count(letter);
            if (wanted) run(context);
        }
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "vh_bench: " << e.what() << std::endl;
        return 1;
    }
}
