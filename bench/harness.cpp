/*
 * Runs contenders in rounds, turns the time of each run into operations per second, and condenses
 * such figures into a median and quartiles. AlternateRounds gives rates by contender and round,
 * Ratios pairs two of those series round by round, and SpreadOf sums up either kind. Results then
 * appends finished rows to a file and echoes them to the console.
 */
#include "harness.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <iostream>

namespace {

double TimedRun(const Contender& contender, int count) {
    const auto start = std::chrono::steady_clock::now();
    // A BenchError from the run passes straight through, so a failed run yields no rate.
    contender.run(count);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    return count / took.count();
}

double Quantile(const std::vector<double>& sorted, double q) {
    if (sorted.empty()) return 0;
    // Position between sorted values, interpolated linearly: with 15 values the median is index 7,
    // while the lower quartile is at 3.5, halfway between indexes 3 and 4. The input must be in
    // ascending order.
    const double at = q * static_cast<double>(sorted.size() - 1);
    const auto low = static_cast<std::size_t>(std::floor(at));
    const auto high = static_cast<std::size_t>(std::ceil(at));
    return sorted[low] + (sorted[high] - sorted[low]) * (at - static_cast<double>(low));
}

}  // namespace

std::vector<std::vector<double>> AlternateRounds(const std::vector<Contender>& contenders,
                                                 int rounds, int count) {
    // At least one operation, even when count is below 10, so that first-use costs fall outside
    // the timed rounds.
    const int warmup = std::max(1, count / 10);
    for (const Contender& c : contenders) c.run(warmup);

    const std::size_t n = contenders.size();
    std::vector<std::vector<double>> rates(n);
    for (int round = 0; round < rounds; ++round) {
        // Needs at least one contender, as n divides here.
        const std::size_t first = static_cast<std::size_t>(round) % n;
        const bool forward = (static_cast<std::size_t>(round) / n) % 2 == 0;
        for (std::size_t k = 0; k < n; ++k) {
            // With three contenders the rounds run 012, 120, 201, then backward 021, 102, 210.
            // Adding n before subtracting k keeps the unsigned value from wrapping.
            const std::size_t i = forward ? (first + k) % n : (first + n - k) % n;
            rates[i].push_back(TimedRun(contenders[i], count));
        }
    }
    return rates;
}

// Sorts its own copy, so the caller's figures keep the round order that Ratios depends on.
Spread SpreadOf(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return Spread{Quantile(values, 0.5), Quantile(values, 0.25), Quantile(values, 0.75)};
}

std::vector<double> Ratios(const std::vector<double>& a, const std::vector<double>& b) {
    std::vector<double> out;
    // Both figures come from the same round, so a slowdown that lasts the whole round largely
    // cancels out; rounds without a partner are left out.
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) out.push_back(a[i] / b[i]);
    return out;
}

Results::Results(const std::string& path) {
    // Append mode keeps the rows of earlier runs, such as a separate one for the memory scenario.
    file_ = std::fopen(path.c_str(), "a");
    if (file_ == nullptr) throw BenchError("cannot write " + path);
}

Results::~Results() {
    std::fclose(file_);
}

void Results::Add(const Row& row) {
    // Fields are written unescaped, so their texts must hold no tab or line break.
    std::fprintf(file_, "%s\t%s\t%s\t%s\t%.4f\t%.4f\t%.4f\t%s\t%s\n", row.id.c_str(),
                 row.what.c_str(), row.ours.c_str(), row.peer.c_str(), row.figure.median,
                 row.figure.p25, row.figure.p75, row.target.c_str(), row.note.c_str());
    // Puts each row in the file at once, so finished rows survive if a later scenario ends the
    // process.
    std::fflush(file_);
    std::cout << "  " << row.id << "  " << row.what << ": " << row.ours << " | " << row.peer
              << " | " << Fixed(row.figure.median, 3) << " [" << Fixed(row.figure.p25, 3) << "-"
              << Fixed(row.figure.p75, 3) << "]" << (row.target.empty() ? "" : " target ")
              << row.target << std::endl;
}

std::string Fixed(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

std::string Rate(double perSecond, const char* unit) {
    const auto whole = static_cast<long long>(std::llround(perSecond));
    const std::string digits = std::to_string(whole);
    std::string text;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A comma goes wherever a multiple of three digits remains: 1234567 becomes 1,234,567, and
        // 123456 gets none in front.
        if (i > 0 && (digits.size() - i) % 3 == 0) text += ',';
        text += digits[i];
    }
    return text + " " + unit;
}
