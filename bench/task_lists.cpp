// Loading task lists through the list query and the record layer, against
// the bare SELECT of the same statement stepped through SQLite in the same
// run: the all-tasks list and a folder list, each sorted on three fields with
// sections, on 5,000, 20,000 and 100,000 tasks. Prints the ratios.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/PZPrefs.hpp"
#include "bench/RecordingReporter.hpp"
#include "bench/SeededDatabase.hpp"
#include "lists/TaskListQuery.hpp"
#include "store/DBTable.hpp"
#include "store/Task.hpp"

namespace {

const int kSizes[] = {5000, 20000, 100000};

// One database at a time, rebuilt when a benchmark asks for another size;
// lists sorted on folder, due date and title, completed tasks hidden.
SeededDatabase& bench() {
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

// The list through the query and the record layer. Cold: no record cached
// (the first load of a list); warm: every record cached from the last load.
void runList(benchmark::State& state, ListSelectionProperties (*list)(), bool cold) {
    bench().useSize(static_cast<int>(state.range(0)));
    DBTable* table = Task::recordTable();
    std::size_t expected = bareSelect(TaskListQuery::listSQLForSelectionProperties(list()));
    auto keep = TaskListQuery::tasksMatchingSelectionProperties(list());
    for (auto _ : state) {
        if (cold) {
            state.PauseTiming();
            keep.clear();
            table->tableCache().flush();
            state.ResumeTiming();
        }
        auto tasks = TaskListQuery::tasksMatchingSelectionProperties(list());
        benchmark::DoNotOptimize(tasks.data());
        if (tasks.size() != expected) state.SkipWithError("wrong row count");
        if (!cold) keep = std::move(tasks);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(expected));
}

void runBare(benchmark::State& state, ListSelectionProperties (*list)()) {
    bench().useSize(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        std::size_t rows = bareSelect(TaskListQuery::listSQLForSelectionProperties(list()));
        benchmark::DoNotOptimize(rows);
    }
}

void AllTasks_List(benchmark::State& state) { runList(state, allTasks, true); }
void AllTasks_ListCached(benchmark::State& state) { runList(state, allTasks, false); }
void AllTasks_Bare(benchmark::State& state) { runBare(state, allTasks); }
void Folder_List(benchmark::State& state) { runList(state, folderList, true); }
void Folder_ListCached(benchmark::State& state) { runList(state, folderList, false); }
void Folder_Bare(benchmark::State& state) { runBare(state, folderList); }


// Each size's benchmarks run together, so the database is built once per size.
// Three runs each: the ratios compare medians, so that one disturbed run (a
// 100,000-task list runs once or twice a run) does not make them.
void registerAll() {
    for (int size : kSizes) {
        for (auto [name, fn] : std::initializer_list<std::pair<const char*, void (*)(benchmark::State&)>>{
                 {"AllTasks_List", AllTasks_List},
                 {"AllTasks_ListCached", AllTasks_ListCached},
                 {"AllTasks_Bare", AllTasks_Bare},
                 {"Folder_List", Folder_List},
                 {"Folder_ListCached", Folder_ListCached},
                 {"Folder_Bare", Folder_Bare}}) {
            benchmark::RegisterBenchmark(name, fn)->Arg(size)->Unit(benchmark::kMillisecond)->Repetitions(3);
        }
    }
}

class ListRatios : public RecordingReporter {
public:
    void printRatios() const {
        std::printf("\nlist load time / bare SELECT time, medians (target: at most 1.5):\n");
        for (int size : kSizes) {
            for (const char* list : {"AllTasks", "Folder"}) {
                double bare = timeOf(list, "_Bare", size);
                if (bare <= 0) continue;
                std::printf("  %-8s %6d tasks: bare %8.2f ms, list %8.2f ms (%.2fx), cached %8.2f ms (%.2fx)\n", list,
                            size, bare, timeOf(list, "_List", size), timeOf(list, "_List", size) / bare,
                            timeOf(list, "_ListCached", size), timeOf(list, "_ListCached", size) / bare);
            }
        }
    }

private:
    double timeOf(const char* list, const char* kind, int size) const {
        return RecordingReporter::timeOf(std::string(list) + kind, size);
    }
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    registerAll();
    ListRatios reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios();
    delete &bench();
    benchmark::Shutdown();
    return 0;
}
