// The measuring frame shared by every scenario: contenders run in alternating rounds in one
// process, and each scenario's figures go out as rows of a results file.
#pragma once

#include <cstdio>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

// How long a run is: the default is short; --long multiplies rounds and requests.
struct Scale {
    int rounds = 15;
    int factor = 1;  // requests per round are multiplied by this
};

// One side of a comparison. run(count) performs count operations; it throws BenchError when
// one of them does not give the expected result, so that no figure is taken of failures.
struct Contender {
    std::string name;
    std::function<void(int count)> run;
};

struct BenchError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Runs every contender once per round, count operations each. The order changes from round to
// round so that each contender goes first, last and after each other one equally often: round
// r starts with contender r % n and runs forward, the next n rounds backward (with three
// contenders, six rounds cover every order). Returns operations per second, indexed
// [contender][round]. A short warm-up run of each comes first and is not counted.
std::vector<std::vector<double>> AlternateRounds(const std::vector<Contender>& contenders,
                                                 int rounds, int count);

// Median and quartiles of a set of figures.
struct Spread {
    double median = 0;
    double p25 = 0;
    double p75 = 0;
};
Spread SpreadOf(std::vector<double> values);

// Per-round ratios a[i] / b[i].
std::vector<double> Ratios(const std::vector<double>& a, const std::vector<double>& b);

// One line of the results table, written as tab-separated fields:
//   id, what, ours, peer, figure (median), p25, p75, target ("<= 1.5", ">= 0.95" or ""), note
struct Row {
    std::string id;
    std::string what;
    std::string ours;
    std::string peer;
    Spread figure;
    std::string target;
    std::string note;
};

class Results {
  public:
    explicit Results(const std::string& path);
    ~Results();
    Results(const Results&) = delete;
    Results& operator=(const Results&) = delete;
    void Add(const Row& row);

  private:
    std::FILE* file_ = nullptr;
};

// "12,345 req/s" and the like.
std::string Rate(double perSecond, const char* unit = "req/s");
std::string Fixed(double value, int decimals);
