// How the task list screen grows with the list: the All Tasks list opened
// (its screen made from the descriptor, pushed and drawn), a search typed
// into it and a task opened from it, on 10,000 and 100,000 seeded tasks with
// the application's own settings. Each is paired in turns
// (bench/PairedRuns.hpp) with the bare SELECT of the list's statement
// stepped through SQLite, every column read (the query's own cost). The
// database has the task indexes a launch makes.
// A list of N rows should cost what its query costs plus what the screen
// shows: the target is the 100,000-task list opened in at most 10 times the
// 10,000-task one, measured with both sizes opened in turns in one run
// (ListScale_OpenInTurns); the sizes' own runs print their ratio too.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "app/ProcessSettings.hpp"
#include "bench/ListScreenBench.hpp"
#include "bench/PairedRuns.hpp"
#include "bench/SeededDatabase.hpp"
#include "lists/ListSelectionProperties.hpp"
#include "lists/TaskListQuery.hpp"
#include "screens/tasklists/ObjectListTreeController.hpp"
#include "shell/PZPrefs.hpp"
#include "store/Task.hpp"

namespace {

const int kSizes[] = {10000, 100000};

struct Setting {
    SeededDatabase seeded{"plinkora-list-scale"};
    ListScreenBench screens;
};
Setting* g_setting = nullptr;

std::string allTasksSQL() {
    return TaskListQuery::listSQLForSelectionProperties(
        ListSelectionProperties::selectionProperties(PZListTypeAllTasks, 0, PZPrefs::usingSubtasks()));
}

const std::shared_ptr<TodoListViewController>& openAllTasks() {
    return g_setting->screens.openTasks(PZListTypeAllTasks, 0);
}

// `work` on the list (opened untimed first when `open` is set), paired with the bare SELECT.
void runOnList(benchmark::State& state, bool open, void (*work)(), void (*after)()) {
    Setting& s = *g_setting;
    s.seeded.useSize(static_cast<int>(state.range(0)));
    Task::createTableIndexes();   // as every launch makes them
    const std::string sql = allTasksSQL();
    const std::size_t rows = SeededDatabase::bareSelect(sql);
    const auto pairs = bench::runPaired(
        state, [&] { work(); }, [&] { benchmark::DoNotOptimize(SeededDatabase::bareSelect(sql)); },
        [&](bool isProject) {
            if (!isProject) return;
            if (after) after();
            if (open) openAllTasks();
        });
    s.screens.close();
    state.counters["rows"] = static_cast<double>(rows);
    // The sizes are compared by their medians: a run on a shared machine
    // has outliers that a mean of five carries whole.
    std::vector<double> project;
    for (const bench::Pair& pair : pairs) project.push_back(pair.project * 1e3);
    state.counters["project_median_ms"] = bench::medianOf(project);
}

void openList() { benchmark::DoNotOptimize(openAllTasks()); }
void search() {
    auto& tree = *g_setting->screens.tasks()->objectListTree();
    tree.searchDisplayControllerWillBeginSearch(*tree.searchDisplay());
    tree.searchBarTextDidChange(*tree.searchBar(), "task 0004");
    benchmark::DoNotOptimize(g_setting->screens.draw());
}
void openTask() {
    auto& tree = *g_setting->screens.tasks()->objectListTree();
    tree.tableViewDidSelectRowAtIndexPath(tree.mainTable(), platform::IndexPath::indexPathForRow(0, 0));
    benchmark::DoNotOptimize(g_setting->screens.draw());
}
void closeList() { g_setting->screens.close(); }

void ListScale_Open(benchmark::State& state) { runOnList(state, false, openList, closeList); }

// The two sizes in turns, for the figure the target is about: every
// iteration opens the list on the large database and on the small one (which
// goes first alternates), each its own file, made current untimed and its
// list opened once untimed before the timed opening, so that both are timed
// warm as above. The median of the pair ratios (large / small) comes from
// one run: the machine's drift between the sizes' own runs does not enter it.
void ListScale_OpenInTurns(benchmark::State& state) {
    Setting& s = *g_setting;
    s.screens.close();
    s.seeded.makeCurrent();
    s.seeded.useSize(kSizes[0]);
    Task::createTableIndexes();
    {
        SeededDatabase large{"plinkora-list-scale-large"};
        large.useSize(kSizes[1]);
        Task::createTableIndexes();
        bench::runPaired(state, openList, openList, [&](bool isLarge) {
            s.screens.close();
            (isLarge ? large : s.seeded).makeCurrent();
            openAllTasks();
            s.screens.close();
        });
        s.screens.close();
        s.seeded.makeCurrent();
    }
    state.counters["rows"] = static_cast<double>(kSizes[1]);
}
void ListScale_Search(benchmark::State& state) { runOnList(state, true, search, closeList); }
void ListScale_OpenTask(benchmark::State& state) { runOnList(state, true, openTask, closeList); }

}  // namespace

int main(int argc, char** argv) {
    app::applyProcessSettings();   // the heap and SQLite as the application runs them
    benchmark::Initialize(&argc, argv);
    g_setting = new Setting;
    const std::pair<const char*, void (*)(benchmark::State&)> works[] = {
        {"ListScale_Open", ListScale_Open}, {"ListScale_Search", ListScale_Search}, {"ListScale_OpenTask", ListScale_OpenTask}};
    // Each size's benchmarks run together, so the database is built once per size.
    for (int size : kSizes)
        for (auto [name, fn] : works)
            benchmark::RegisterBenchmark(name, fn)
                ->Arg(size)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond)
                ->Iterations(size >= 100000 ? 9 : 15);
    benchmark::RegisterBenchmark("ListScale_OpenInTurns", ListScale_OpenInTurns)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(9);
    bench::CounterReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nAll Tasks list: the median (ms), the median of the pair ratios to the bare SELECT of its statement, and that SELECT's mean (ms):\n");
    for (auto [name, fn] : works) {
        const double small = reporter.counter(name, kSizes[0], "project_median_ms");
        const double large = reporter.counter(name, kSizes[1], "project_median_ms");
        if (small <= 0 || large <= 0) continue;
        std::printf("  %-19s %6d: %9.2f ms (%.2fx bare %.2f ms)   %6d: %9.2f ms (%.2fx bare %.2f ms)   %d/%d: %.2f\n",
                    name + 10, kSizes[0], small, reporter.counter(name, kSizes[0], "ratio"),
                    reporter.counter(name, kSizes[0], "bare_ms"), kSizes[1], large,
                    reporter.counter(name, kSizes[1], "ratio"), reporter.counter(name, kSizes[1], "bare_ms"),
                    kSizes[1], kSizes[0], large / small);
    }
    const double inTurns = reporter.counter("ListScale_OpenInTurns", -1, "ratio");
    if (inTurns > 0)
        std::printf("  Open in turns: %d / %d, the median of the pair ratios: %.2f (%.2f ms and %.2f ms)\n", kSizes[1],
                    kSizes[0], inTurns, reporter.counter("ListScale_OpenInTurns", -1, "project_ms"),
                    reporter.counter("ListScale_OpenInTurns", -1, "bare_ms"));
    std::printf("target: the %d-task list opened in at most 10 times the %d-task one\n", kSizes[1], kSizes[0]);
    delete g_setting;
    benchmark::Shutdown();
    return 0;
}
