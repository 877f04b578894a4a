#pragma once
// The console reporter that also keeps each run's real time per iteration
// (in the run's own unit) by benchmark name ("Name/arg"), for the ratios a
// benchmark program prints at the end.

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

class RecordingReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& run : runs)
            if (run.run_type == Run::RT_Iteration && !run.error_occurred) times_[run.benchmark_name()] = run.GetAdjustedRealTime();
    }
    // The time of "<name>/<arg>", 0 when it did not run.
    double timeOf(const std::string& name, int arg) const {
        auto it = times_.find(name + "/" + std::to_string(arg));
        return it == times_.end() ? 0 : it->second;
    }

private:
    std::map<std::string, double> times_;
};
