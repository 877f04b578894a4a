#pragma once
// The console reporter that also keeps each benchmark's real time per
// iteration (in the run's own unit) by name ("Name/arg"), for the ratios a
// benchmark program prints at the end: the median when the benchmark runs
// repeatedly, else its single run's time.

#include <benchmark/benchmark.h>

#include <map>
#include <set>
#include <string>
#include <vector>

class RecordingReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& run : runs) {
            if (run.error_occurred) continue;
            const std::string name = run.run_name.function_name + "/" + run.run_name.args;
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
                times_[name] = run.GetAdjustedRealTime();
                medians_.insert(name);
            } else if (run.run_type == Run::RT_Iteration && !medians_.count(name)) {
                times_[name] = run.GetAdjustedRealTime();
            }
        }
    }
    // The time of "<name>/<arg>", 0 when it did not run.
    double timeOf(const std::string& name, int arg) const {
        auto it = times_.find(name + "/" + std::to_string(arg));
        return it == times_.end() ? 0 : it->second;
    }

private:
    std::map<std::string, double> times_;
    std::set<std::string> medians_;
};
