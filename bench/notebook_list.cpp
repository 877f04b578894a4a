// Opening the notebook's All Notes list on 10,000 pages as a person does:
// its screen made from the list's descriptor, pushed and drawn, with the
// application's own settings. The floor, in the same run and in turns
// (bench/PairedRuns.hpp): the bare SELECT of the same pages (the list's own
// statement) stepped through SQLite in this process, every column read.
// Target: at most 1.5 times the floor.

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <string>

#include "app/ProcessSettings.hpp"
#include "bench/ListScreenBench.hpp"
#include "bench/PairedRuns.hpp"
#include "bench/SeededDatabase.hpp"
#include "lists/PZSQL.hpp"
#include "store/PlinkoraDB.hpp"

namespace {

constexpr int kPages = 10000;

// Pages spread over the seeded folders and none, added and modified on
// different days, each with a short note.
void insertPages(int count) {
    std::lock_guard<std::recursive_mutex> guard(PlinkoraDB::sharedDB().lock());   // the connection's one-user rule
    sqlite3* db = PlinkoraDB::sharedDB().sqliteDB();
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO notebook (name, folder, dateadd, datemod, note) VALUES (?,?,?,?,?)", -1, &s,
                       nullptr);
    for (int i = 0; i < count; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, i % 3 ? "Page %05d" : "page %05d", i);
        const std::string note = std::string("note of ") + name;
        sqlite3_bind_text(s, 1, name, -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(s, 2, i % 5);
        sqlite3_bind_int64(s, 3, 1700000000 + (i % 97) * 86400);
        sqlite3_bind_int64(s, 4, 1700000000 + (i % 89) * 86400 + i);
        sqlite3_bind_text(s, 5, note.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_step(s);
        sqlite3_reset(s);
    }
    sqlite3_finalize(s);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
}

struct Setting {
    SeededDatabase seeded{"plinkora-notebook-list"};
    ListScreenBench screens;
};
Setting* g_setting = nullptr;

void AllNotes_Open(benchmark::State& state) {
    Setting& s = *g_setting;
    const PZItemDescriptor item =
        PZItemDescriptor::pzItemDescripterWithTypeGroupID(PZItemKindList, -1, "", PZListTypeAllNotes);
    PZSQL builder = PZSQL::pzsql();
    builder.loadNotebookPropertiesForType(item.displayListTypeRaw(), item.groupID());
    const std::string sql = builder.sqlForNotebookPages();
    const std::size_t rows = SeededDatabase::bareSelect(sql);
    bool shown = true;
    bench::runPaired(
        state, [&] { benchmark::DoNotOptimize(s.screens.openPages(PZListTypeAllNotes, -1)); },
        [&] { benchmark::DoNotOptimize(SeededDatabase::bareSelect(sql)); },
        [&](bool isProject) {
            // The list opened last shows every page (checked untimed), then is closed.
            if (!isProject) return;
            const auto& screen = s.screens.pages();
            if (screen) shown = shown && screen->tree()->tree()->listOfAllTasks().size() == rows;
            s.screens.close();
        });
    const auto& last = s.screens.pages();
    shown = shown && last && last->tree()->tree()->listOfAllTasks().size() == rows;
    s.screens.close();
    if (!shown || rows != static_cast<std::size_t>(kPages)) state.SkipWithError("the list does not show every page");
    state.counters["pages"] = static_cast<double>(rows);
}

}  // namespace

int main(int argc, char** argv) {
    app::applyProcessSettings();   // the heap and SQLite as the application runs them
    benchmark::Initialize(&argc, argv);
    g_setting = new Setting;
    g_setting->seeded.useSize(100);
    insertPages(kPages);
    benchmark::RegisterBenchmark("AllNotes_Open", AllNotes_Open)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(30);
    bench::CounterReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nAll Notes on %d pages, opened and drawn / the bare SELECT of its statement in this process:\n"
                "  opening %8.2f ms, bare SELECT %8.2f ms, median of the pair ratios %.2f (target: at most 1.5)\n",
                kPages, reporter.counter("AllNotes_Open", -1, "project_ms"),
                reporter.counter("AllNotes_Open", -1, "bare_ms"), reporter.counter("AllNotes_Open", -1, "ratio"));
    delete g_setting;
    benchmark::Shutdown();
    return 0;
}
