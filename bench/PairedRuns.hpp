#pragma once
// The project's way and a bare way of doing the same work, timed in turns
// inside one benchmark: every iteration runs both, one right after the
// other (which one goes first alternates), so that both meet the same state
// of the machine, the caches and the file system. The time reported for the
// iteration is the project's; the counters give both means and the median of
// the iterations' ratios (project / bare), which one disturbed pair does not
// move. With --benchmark_repetitions the counters are aggregated as well, so
// a ratio is printed with --benchmark_report_aggregates_only too.
//
// Register such a benchmark with UseManualTime().

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace bench {

inline double medianOf(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// What one pair of runs measured (seconds).
struct Pair {
    double project = 0;
    double bare = 0;
};

// Runs `project` and `bare` once per iteration, in alternating order;
// `before(isProject)` runs untimed before each of them. Sets the counters
// project_ms, bare_ms and ratio (the median of the pair ratios) and answers
// the pairs.
template <class Project, class Bare, class Before>
std::vector<Pair> runPaired(benchmark::State& state, Project&& project, Bare&& bare, Before&& before) {
    using Clock = std::chrono::steady_clock;
    auto timed = [](auto& work) {
        const auto start = Clock::now();
        work();
        return std::chrono::duration<double>(Clock::now() - start).count();
    };
    std::vector<Pair> pairs;
    bool projectFirst = true;
    for (auto _ : state) {
        Pair pair;
        for (int turn = 0; turn < 2; ++turn) {
            const bool isProject = (turn == 0) == projectFirst;
            before(isProject);
            if (isProject)
                pair.project = timed(project);
            else
                pair.bare = timed(bare);
        }
        projectFirst = !projectFirst;
        state.SetIterationTime(pair.project);
        pairs.push_back(pair);
    }
    std::vector<double> ratios;
    double projectTotal = 0, bareTotal = 0;
    for (const Pair& pair : pairs) {
        projectTotal += pair.project;
        bareTotal += pair.bare;
        if (pair.bare > 0) ratios.push_back(pair.project / pair.bare);
    }
    const double n = pairs.empty() ? 1.0 : static_cast<double>(pairs.size());
    state.counters["project_ms"] = projectTotal / n * 1e3;
    state.counters["bare_ms"] = bareTotal / n * 1e3;
    state.counters["ratio"] = medianOf(ratios);
    return pairs;
}

template <class Project, class Bare>
std::vector<Pair> runPaired(benchmark::State& state, Project&& project, Bare&& bare) {
    return runPaired(state, project, bare, [](bool) {});
}

// The console reporter that also keeps each benchmark's counters by name
// ("Name/arg"): the last run's, or the median aggregate's when the
// benchmark was repeated.
class CounterReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& run : runs) {
            if (run.error_occurred) continue;
            const std::string name = run.run_name.function_name + "/" + run.run_name.args;
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (!median && (run.run_type != Run::RT_Iteration || medians_.count(name))) continue;
            if (median) medians_.insert(name);
            for (const auto& [counter, value] : run.counters) counters_[name][counter] = value.value;
        }
    }
    // A counter of "<name>/<arg>" (a negative arg: a benchmark without one); 0 when it did not run.
    double counter(const std::string& name, long arg, const std::string& counter) const {
        return this->counter(name, arg < 0 ? std::string() : std::to_string(arg), counter);
    }
    // A counter of "<name>/<args>", the arguments as the run's name writes them ("10000/1").
    double counter(const std::string& name, const std::string& args, const std::string& counter) const {
        auto it = counters_.find(name + "/" + args);
        if (it == counters_.end()) return 0;
        auto value = it->second.find(counter);
        return value == it->second.end() ? 0 : value->second;
    }

private:
    std::map<std::string, std::map<std::string, double>> counters_;
    std::set<std::string> medians_;
};

// The process's resident memory now and at its peak since the last reset (bytes).
struct Memory {
    static long long residentBytes() { return statusField("VmRSS:"); }
    static long long peakBytes() { return statusField("VmHWM:"); }
    // Starts a new peak from the memory resident now (where the system allows it).
    static void resetPeak() {
        std::ofstream out("/proc/self/clear_refs");
        out << "5";
    }

private:
    static long long statusField(const char* field) {
        std::ifstream in("/proc/self/status");
        std::string key;
        while (in >> key) {
            if (key == field) {
                long long kilobytes = 0;
                in >> kilobytes;
                return kilobytes * 1024;
            }
            std::string rest;
            std::getline(in, rest);
        }
        return 0;
    }
};

}  // namespace bench
