// Date formatting, calendar arithmetic and repeat rules: the per-call cost with
// the per-thread formatter and calendar caches.

#include <benchmark/benchmark.h>

#include "values/PZDate.hpp"
#include "values/PZRepeat.hpp"

static void BM_FormatDateTime(benchmark::State& state) {
    // Built once outside the loop, so the time covers formatting alone; DoNotOptimize keeps the
    // unused result from being dropped.
    PZDate d(1772638200);
    for (auto _ : state) benchmark::DoNotOptimize(d.localizedDateTimeDescription());
}
BENCHMARK(BM_FormatDateTime);

static void BM_FormatPattern(benchmark::State& state) {
    PZDate d(1772638200);
    for (auto _ : state) benchmark::DoNotOptimize(d.localizedDateStringWithFormat("MMM d"));
}
BENCHMARK(BM_FormatPattern);

static void BM_MonthHence(benchmark::State& state) {
    PZDate d(1772638200);
    // The result is not fed back into d, so each iteration does the same month step from the same
    // start.
    for (auto _ : state) benchmark::DoNotOptimize(d.pzDateOneMonthHence());
}
BENCHMARK(BM_MonthHence);

static void BM_MidnightToday(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(PZDate::unixTimeOfMidnightToday());
}
BENCHMARK(BM_MidnightToday);

static void BM_ParseAndNextDate(benchmark::State& state) {
    for (auto _ : state) {
        // Parsing sits inside the loop on purpose: the figure is the cost of reading the rule's
        // text plus finding one next date.
        PZRepeat r = PZRepeat::pzRepeatWithRepeatString("The 2nd Tue of each month");
        benchmark::DoNotOptimize(r.nextRepeatDateFromDate(1772638200));
    }
}
BENCHMARK(BM_ParseAndNextDate);

BENCHMARK_MAIN();
