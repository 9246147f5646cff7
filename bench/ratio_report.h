// The console report of a benchmark program, with the real time of every run kept by name so
// that the program can print its figures as ratios to a floor measured in the same run.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace bench {

class RatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run> &runs) override;

    // The median real time per iteration, in seconds, of the runs of the benchmark registered
    // under this name; negative when it did not run, and then *why says so (an error message
    // or "not run").
    double seconds(const std::string &name, std::string *why = nullptr) const;

    // The value of a counter that the benchmark set in its last run; negative when none.
    double counter(const std::string &name, const std::string &key) const;

  private:
    struct Record {
        std::vector<double> seconds;
        std::string error;
        std::map<std::string, double> counters;
    };
    std::map<std::string, Record> records_;
};

// Cells of a ratio table: a time in the given unit (1e-3 for ms) and a ratio, each "-" where a
// figure is missing (negative).
std::string time_cell(double seconds, double unit);
std::string ratio_cell(double numerator, double denominator);

} // namespace bench
