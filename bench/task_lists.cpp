// Loading task lists through the list query and the record layer, against
// the bare SELECT of the same statement stepped through SQLite in the same
// run: the all-tasks list and a folder list, each sorted on three fields with
// sections, on 5,000, 20,000 and 100,000 tasks. Prints the ratios.

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "app/PZPrefs.hpp"
#include "lists/TaskListQuery.hpp"
#include "platform/Paths.hpp"
#include "platform/UserDefaults.hpp"
#include "store/DBTable.hpp"
#include "store/PlinkoraDB.hpp"
#include "store/Task.hpp"
#include "tests/lists/SeededTasks.hpp"
#include "values/PZDate.hpp"

namespace {

const int kSizes[] = {5000, 20000, 100000};

// One database at a time, rebuilt when a benchmark asks for another size.
class Bench {
public:
    Bench() {
        root_ = std::filesystem::temp_directory_path() / ("plinkora-lists-bench-" + std::to_string(std::random_device{}()));
        std::filesystem::create_directories(root_);
        platform::Paths::useRoot(root_.string());
        PZPrefs::registerDefaults();
        PZPrefs::setShouldFilterCompleted(2);
        PZPrefs::setSortFieldFirst(1);    // folder
        PZPrefs::setSortFieldSecond(5);   // due date
        PZPrefs::setSortFieldThird(11);   // title
    }
    ~Bench() {
        PlinkoraDB::resetSharedDB();
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }

    void useSize(int size) {
        if (size == size_) return;
        PlinkoraDB::resetSharedDB();
        std::filesystem::remove(platform::Paths::documents() + "/plinkora21.sql");
        PlinkoraDB& db = PlinkoraDB::sharedDB();
        SeedData seed = SeedData::make(size, PZDate::unixTimeOfMidnightToday(), PZDate::unixTimeOfNow());
        seed.tasks.resize(0);   // groups only in the text; the tasks go through one prepared statement
        db.executeSQL("BEGIN");
        for (const std::string& statement : split(seed.insertSQL())) db.executeSQL(statement);
        insertTasks(db.sqliteDB(), SeedData::make(size, PZDate::unixTimeOfMidnightToday(), PZDate::unixTimeOfNow()));
        db.executeSQL("COMMIT");
        size_ = size;
    }

private:
    static std::vector<std::string> split(const std::string& sql) {
        std::vector<std::string> out;
        std::size_t start = 0, end;
        while ((end = sql.find(");", start)) != std::string::npos) {
            out.push_back(sql.substr(start, end + 1 - start));
            start = end + 2;
        }
        return out;
    }

    static void insertTasks(sqlite3* db, const SeedData& seed) {
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(db,
                           "INSERT INTO tasks (pk,title,folder,context,goal,location,priority,status,starred,duration,"
                           "duedate,startdate,completed,date_added,modified,parentid,children,assignedUserID,tag,note) "
                           "VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)",
                           -1, &s, nullptr);
        for (const SeedTask& t : seed.tasks) {
            const std::int64_t numbers[] = {t.folder,    t.context,  t.goal,     t.location,  t.priority,
                                            t.status,    t.starred,  t.duration, t.duedate,   t.startdate,
                                            t.completed, t.dateAdded, t.modified, t.parentid, t.children,
                                            t.assignedUserID};
            sqlite3_bind_int64(s, 1, t.pk);
            sqlite3_bind_text(s, 2, t.title.c_str(), -1, SQLITE_TRANSIENT);
            int index = 3;
            for (std::int64_t n : numbers) sqlite3_bind_int64(s, index++, n);
            sqlite3_bind_text(s, index++, t.tag.c_str(), -1, SQLITE_TRANSIENT);
            std::string note = "note of " + t.title;
            sqlite3_bind_text(s, index, note.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_step(s);
            sqlite3_reset(s);
        }
        sqlite3_finalize(s);
    }

    std::filesystem::path root_;
    int size_ = 0;
};

Bench& bench() {
    static Bench* shared = new Bench();
    return *shared;
}

ListSelectionProperties allTasks() { return ListSelectionProperties::selectionProperties(100, 0, false); }
ListSelectionProperties folderList() { return ListSelectionProperties::selectionProperties(1, 2, false); }

// The bare SELECT: the same statement stepped through SQLite, every column of
// every row read with its typed accessor (nothing kept: the floor of any reader).
std::size_t bareSelect(const std::string& sql) {
    std::size_t rows = 0;
    std::int64_t sum = 0;
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(PlinkoraDB::sharedDB().sqliteDB(), sql.c_str(), -1, &s, nullptr);
    const int columns = sqlite3_column_count(s);
    while (sqlite3_step(s) == SQLITE_ROW) {
        ++rows;
        for (int i = 0; i < columns; ++i) {
            switch (sqlite3_column_type(s, i)) {
                case SQLITE_INTEGER: sum += sqlite3_column_int64(s, i); break;
                case SQLITE_FLOAT: sum += static_cast<std::int64_t>(sqlite3_column_double(s, i)); break;
                case SQLITE_TEXT:
                    sum += sqlite3_column_text(s, i)[0];
                    sum += sqlite3_column_bytes(s, i);
                    break;
                default: break;
            }
        }
    }
    sqlite3_finalize(s);
    benchmark::DoNotOptimize(sum);
    return rows;
}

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

// Keeps each benchmark's median time per iteration (a single run's time when
// it runs once) for the ratios.
class ListRatios : public benchmark::ConsoleReporter {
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
        auto it = times_.find(std::string(list) + kind + "/" + std::to_string(size));
        return it == times_.end() ? 0 : it->second;
    }
    std::map<std::string, double> times_;
    std::set<std::string> medians_;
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
