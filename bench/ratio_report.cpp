/*
 * Collects per-iteration times and counters of benchmark runs while the console output goes on as
 * usual, then answers queries by name. ReportRuns fills records_ as results arrive, so seconds and
 * counter have figures only once the benchmarks have run. Both answer -1 for a missing figure,
 * which time_cell and ratio_cell turn into a dash.
 */
#include "bench/ratio_report.h"

#include <algorithm>
#include <cstdio>

namespace bench {

namespace {

double unit_seconds(benchmark::TimeUnit unit) {
    switch (unit) {
    case benchmark::kNanosecond:
        return 1e-9;
    case benchmark::kMicrosecond:
        return 1e-6;
    case benchmark::kMillisecond:
        return 1e-3;
    case benchmark::kSecond:
        return 1;
    }
    return 1;
}

} // namespace

void RatioReporter::ReportRuns(const std::vector<Run> &runs) {
    for (const Run &run : runs) {
        // Repetitions also bring aggregate rows, such as mean and stddev, which would distort the
        // median.
        if (run.run_type != Run::RT_Iteration) {
            continue;
        }
        Record &record = records_[run.run_name.function_name];
        if (run.error_occurred) {
            record.error = run.error_message;
        } else {
            // The adjusted time is in the run's own unit: 250 in microseconds is stored as
            // 0.00025.
            record.seconds.push_back(run.GetAdjustedRealTime() * unit_seconds(run.time_unit));
            for (const auto &[key, value] : run.counters) {
                record.counters[key] = value.value;
            }
        }
    }
    ConsoleReporter::ReportRuns(runs);
}

double RatioReporter::seconds(const std::string &name, std::string *why) const {
    const auto found = records_.find(name);
    if (found == records_.end() || found->second.seconds.empty()) {
        if (why != nullptr) {
            *why = found == records_.end() ? "not run" : found->second.error;
        }
        return -1;
    }
    // Sorts a copy, since the method is const; times 4, 1, 3, 2 give (2 + 3) / 2 = 2.5.
    std::vector<double> sorted = found->second.seconds;
    std::sort(sorted.begin(), sorted.end());
    const size_t n = sorted.size();
    return n % 2 == 1 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
}

double RatioReporter::counter(const std::string &name, const std::string &key) const {
    const auto found = records_.find(name);
    if (found == records_.end()) {
        return -1;
    }
    const auto value = found->second.counters.find(key);
    return value == found->second.counters.end() ? -1 : value->second;
}

std::string time_cell(double seconds, double unit) {
    if (seconds < 0) {
        return "-";
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", seconds / unit);
    return text;
}

std::string ratio_cell(double numerator, double denominator) {
    // A zero denominator gets the dash too, so the division below never meets it.
    if (numerator < 0 || denominator <= 0) {
        return "-";
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", numerator / denominator);
    return text;
}

} // namespace bench
