// One edit on an open task list of 10,000 tasks, as a person makes it on the
// All Tasks list and waits for the screen: a quick add (the list's quick-add
// field), a completion, a star and a deletion (each from the first row shown,
// through the row's checkbox, star and delete). Each is timed with the
// screen drawn after it, as the terminal prints it after a command.
//
// The floor, in the same run and in turns (bench/PairedRuns.hpp): opening
// that list afresh (its screen made from the descriptor, pushed and drawn).
// Target: an edit costs at most half of opening the list.
//
// The database: the seeded tasks of bench/SeededDatabase.hpp with the
// application's own settings (sort, filters, display), in a private folder:
// on the disk (argument 0), where every edit's transaction waits for its
// flushes to the disk, and in memory (/dev/shm, argument 1), where flushes
// are free, which leaves what the list itself does.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "app/ProcessSettings.hpp"
#include "bench/ListScreenBench.hpp"
#include "bench/PairedRuns.hpp"
#include "bench/SeededDatabase.hpp"
#include "lists/PZItemDescriptor.hpp"
#include "screens/tasklists/ObjectListTreeController.hpp"
#include "ui/TaskDetailCellS1.hpp"

namespace {

constexpr int kTasks = 10000;

constexpr const char* kMemoryFolder = "/dev/shm";

struct Setting {
    explicit Setting(bool inMemory)
        : seeded("plinkora-list-edits", inMemory ? std::filesystem::path(kMemoryFolder)
                                                 : std::filesystem::temp_directory_path()),
          inMemory(inMemory) {
        seeded.useSize(kTasks);
    }
    SeededDatabase seeded;
    ListScreenBench screens;
    bool inMemory;
    int added = 0;
};
Setting* g_setting = nullptr;

// The setting of a benchmark's argument, made when the argument changes.
void useSetting(bool inMemory) {
    if (g_setting && g_setting->inMemory == inMemory) return;
    delete g_setting;
    g_setting = nullptr;
    g_setting = new Setting(inMemory);
}

const std::shared_ptr<TodoListViewController>& openAllTasks() {
    return g_setting->screens.openTasks(PZListTypeAllTasks, 0);
}

// The first task row shown on the open list.
TaskListTaskDetailCell* firstRow() {
    auto& table = g_setting->screens.tasks()->objectListTree()->mainTable();
    TaskListTaskDetailCell* first = nullptr;
    std::optional<platform::IndexPath> firstAt;
    for (auto path : table.indexPathsForVisibleRows()) {
        auto* cell = dynamic_cast<TaskListTaskDetailCell*>(table.cellForRowAtIndexPath(path));
        if (cell && (!firstAt || path < *firstAt)) {
            first = cell;
            firstAt = path;
        }
    }
    return first;
}

// An edit on the open list, paired with opening the list.
void runEdit(benchmark::State& state, void (*edit)()) {
    useSetting(state.range(0) != 0);
    Setting& s = *g_setting;
    bool ok = true;
    bench::runPaired(
        state,
        [&] {
            edit();
            benchmark::DoNotOptimize(s.screens.draw());
        },
        [&] { ok = ok && openAllTasks() != nullptr; },
        [&](bool isProject) {
            if (!isProject)
                s.screens.close();
            else if (!s.screens.tasks())
                openAllTasks();
            if (isProject && !firstRow()) ok = false;
        });
    if (!ok) state.SkipWithError("the list shows no task row");
}

void quickAdd() { g_setting->screens.tasks()->addTaskWithTitle("Quick add " + std::to_string(++g_setting->added)); }
void complete() {
    if (auto* row = firstRow()) g_setting->screens.tasks()->objectListTree()->taskListTaskDetailCellDidCheckDone(*row, true);
}
void star() {
    if (auto* row = firstRow()) g_setting->screens.tasks()->objectListTree()->taskListTaskDetailCellDidChangeStar(*row, true);
}
void remove() {
    if (auto* row = firstRow()) g_setting->screens.tasks()->objectListTree()->taskListTaskDetailCellShouldDeleteCell(*row);
}

void ListEdit_QuickAdd(benchmark::State& state) { runEdit(state, quickAdd); }
void ListEdit_Complete(benchmark::State& state) { runEdit(state, complete); }
void ListEdit_Star(benchmark::State& state) { runEdit(state, star); }
void ListEdit_Delete(benchmark::State& state) { runEdit(state, remove); }

}  // namespace

int main(int argc, char** argv) {
    app::applyProcessSettings();   // the heap and SQLite as the application runs them
    benchmark::Initialize(&argc, argv);
    const bool memory = std::filesystem::is_directory(kMemoryFolder);
    const std::pair<const char*, void (*)(benchmark::State&)> edits[] = {{"ListEdit_QuickAdd", ListEdit_QuickAdd},
                                                                          {"ListEdit_Complete", ListEdit_Complete},
                                                                          {"ListEdit_Star", ListEdit_Star},
                                                                          {"ListEdit_Delete", ListEdit_Delete}};
    // Each place's benchmarks run together, so its database is built once.
    for (int inMemory = 0; inMemory <= (memory ? 1 : 0); ++inMemory)
        for (auto [name, fn] : edits)
            benchmark::RegisterBenchmark(name, fn)
                ->Arg(inMemory)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond)
                ->Iterations(30);
    bench::CounterReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nAll Tasks list of %d tasks: an edit with the screen drawn / opening the list, means and the\n"
                "median of the pair ratios (target: at most 0.5):\n",
                kTasks);
    for (int inMemory = 0; inMemory <= 1; ++inMemory)
        for (auto [name, fn] : edits) {
            if (reporter.counter(name, inMemory, "bare_ms") <= 0) continue;
            std::printf("  %-9s %-18s edit %8.2f ms, opening %8.2f ms, ratio %.2f\n",
                        inMemory ? "in memory" : "on disk", name + 9, reporter.counter(name, inMemory, "project_ms"),
                        reporter.counter(name, inMemory, "bare_ms"), reporter.counter(name, inMemory, "ratio"));
        }
    delete g_setting;
    benchmark::Shutdown();
    return 0;
}
