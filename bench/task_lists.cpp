// Loading task lists through the list query and the record layer, against
// the bare SELECT of the same statement stepped through SQLite, paired in
// the same run (bench/PairedRuns.hpp): the all-tasks list and a folder list,
// each sorted on three fields with sections, on 5,000, 20,000 and 100,000
// tasks. Prints the medians of the pair ratios.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/ProcessSettings.hpp"
#include "bench/PairedRuns.hpp"
#include "bench/SeededDatabase.hpp"
#include "lists/TaskListQuery.hpp"
#include "shell/PZPrefs.hpp"
#include "store/DBTable.hpp"
#include "store/Task.hpp"

namespace {

const int kSizes[] = {5000, 20000, 100000};

// One database at a time, rebuilt when a benchmark asks for another size;
// lists sorted on folder, due date and title, completed tasks hidden.
SeededDatabase& seeded() {
    static SeededDatabase* shared = [] {
        auto* db = new SeededDatabase("plinkora-lists-bench");
        PZPrefs::setShouldFilterCompleted(2);
        PZPrefs::setSortFieldFirst(1);    // folder
        PZPrefs::setSortFieldSecond(5);   // due date
        PZPrefs::setSortFieldThird(11);   // title
        return db;
    }();
    return *shared;
}

ListSelectionProperties allTasks() { return ListSelectionProperties::selectionProperties(100, 0, false); }
ListSelectionProperties folderList() { return ListSelectionProperties::selectionProperties(1, 2, false); }

std::size_t bareSelect(const std::string& sql) { return SeededDatabase::bareSelect(sql); }

// The list through the query and the record layer, paired with the bare
// SELECT of its statement. Cold: no record cached (the first load of a
// list); warm: every record cached from the last load.
void runList(benchmark::State& state, ListSelectionProperties (*list)(), bool cold) {
    seeded().useSize(static_cast<int>(state.range(0)));
    DBTable* table = Task::recordTable();
    const std::string sql = TaskListQuery::listSQLForSelectionProperties(list());
    const std::size_t expected = bareSelect(sql);
    auto keep = TaskListQuery::tasksMatchingSelectionProperties(list());
    bool rightCount = true;
    bench::runPaired(
        state,
        [&] {
            auto tasks = TaskListQuery::tasksMatchingSelectionProperties(list());
            benchmark::DoNotOptimize(tasks.data());
            rightCount = rightCount && tasks.size() == expected;
            if (!cold) keep = std::move(tasks);
        },
        [&] { benchmark::DoNotOptimize(bareSelect(sql)); },
        [&](bool isProject) {
            if (isProject && cold) {
                keep.clear();
                table->tableCache().flush();
            }
        });
    if (!rightCount) state.SkipWithError("wrong row count");
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(expected));
}

void AllTasks_List(benchmark::State& state) { runList(state, allTasks, true); }
void AllTasks_ListCached(benchmark::State& state) { runList(state, allTasks, false); }
void Folder_List(benchmark::State& state) { runList(state, folderList, true); }
void Folder_ListCached(benchmark::State& state) { runList(state, folderList, false); }

// Each size's benchmarks run together, so the database is built once per size.
void registerAll() {
    for (int size : kSizes) {
        for (auto [name, fn] : std::initializer_list<std::pair<const char*, void (*)(benchmark::State&)>>{
                 {"AllTasks_List", AllTasks_List},
                 {"AllTasks_ListCached", AllTasks_ListCached},
                 {"Folder_List", Folder_List},
                 {"Folder_ListCached", Folder_ListCached}}) {
            auto* benchmark = benchmark::RegisterBenchmark(name, fn)->Arg(size)->UseManualTime()->Unit(benchmark::kMillisecond);
            // A list of 100,000 tasks loads once or twice in the default time: a few pairs more.
            if (size >= 100000) benchmark->Iterations(5);
        }
    }
}

class ListRatios : public bench::CounterReporter {
public:
    void printRatios() const {
        std::printf("\nlist load time / bare SELECT time, median of pair ratios (target: at most 1.1):\n");
        for (int size : kSizes) {
            for (const char* list : {"AllTasks", "Folder"}) {
                const std::string cold = std::string(list) + "_List", warm = std::string(list) + "_ListCached";
                if (counter(cold, size, "bare_ms") <= 0) continue;
                std::printf("  %-8s %6d tasks: bare %8.2f ms, list %8.2f ms (%.2fx), cached %8.2f ms (%.2fx)\n", list,
                            size, counter(cold, size, "bare_ms"), counter(cold, size, "project_ms"),
                            counter(cold, size, "ratio"), counter(warm, size, "project_ms"), counter(warm, size, "ratio"));
            }
        }
    }
};

}  // namespace

int main(int argc, char** argv) {
    app::applyProcessSettings();   // the heap and SQLite as the application runs them
    benchmark::Initialize(&argc, argv);
    registerAll();
    ListRatios reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios();
    delete &seeded();
    benchmark::Shutdown();
    return 0;
}
