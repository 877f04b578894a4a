// Record find, load and save throughput on 20,000 rows, against bare SQLite
// statements doing the same work, paired in the same run
// (bench/PairedRuns.hpp); prints the medians of the pair ratios, also when
// only aggregates are reported.

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "app/ProcessSettings.hpp"
#include "bench/PairedRuns.hpp"
#include "platform/Paths.hpp"
#include "store/DBModelObject.hpp"
#include "store/PlinkoraDB.hpp"

namespace {

// Times three jobs of the record layer (fetching all rows as objects, loading records by row id,
// saving one changed column) against the same SQL sent straight through the SQLite C API. Each
// benchmark gives bench::runPaired a record-layer body, a bare body and a preparation step that is
// told which side it prepares for. They share one lazily built database, reached through setup(),
// which main deletes after the ratios are printed. Load and Save address rows by number, so they
// depend on the seeding having produced primary keys 1 to kRows.
constexpr int kRows = 20000;

class BenchItem : public DBRecord<BenchItem, DBModelObject> {
public:
    // Built on the first call and kept in a function static, so later calls return the same
    // description. Each entry ties a column name to the member holding it; a new column needs a
    // member, an entry here and a place in the CREATE TABLE below.
    static const RecordClass& recordClass() {
        static const RecordClass cls("BenchItem", &DBModelObject::recordClass(), [] { return std::make_shared<BenchItem>(); },
                                     {RecordProperty::column("name", &BenchItem::name_, "name"),
                                      RecordProperty::column("note", &BenchItem::note_, "note"),
                                      RecordProperty::column("priority", &BenchItem::priority_, "priority"),
                                      RecordProperty::column("duedate", &BenchItem::duedate_, "duedate"),
                                      RecordProperty::column("rating", &BenchItem::rating_, "rating")});
        return cls;
    }
    // Calls loadIfNeeded() before touching the field, because a record made from a row id alone
    // may not have its values yet. Load times exactly this path.
    std::int32_t priority() const { loadIfNeeded(); return priority_; }
    void setPriority(std::int32_t v) { setColumnField(priority_, v, "priority"); }
    const std::optional<std::string>& name() const { loadIfNeeded(); return name_; }

private:
    std::optional<std::string> name_;
    std::optional<std::string> note_;
    std::int32_t priority_ = 0;
    std::uint32_t duedate_ = 0;
    double rating_ = 0;
};

// The plain row a hand-written reader fills.
struct PlainRow {
    std::int64_t pk;
    std::string name, note;
    std::int32_t priority;
    std::uint32_t duedate;
    double rating;
};

// The order matters: readPlain picks columns by position, 0 for pk up to 5 for rating, so a change
// here must be matched there.
const std::string kColumns = "pk,name,note,priority,duedate,rating";

// One database for the whole run, in a temporary folder.
struct Setup {
    Setup() {
        root = std::filesystem::temp_directory_path() / ("plinkora-bench-" + std::to_string(std::random_device{}()));
        std::filesystem::create_directories(root);
        platform::Paths::useRoot(root.string());
        (void)BenchItem::recordClass();
        PlinkoraDB& first = PlinkoraDB::sharedDB();
        first.executeSQL("CREATE TABLE benchItems (pk INTEGER PRIMARY KEY AUTOINCREMENT, name CHAR(255), note TEXT, "
                         "priority INTEGER NOT NULL DEFAULT 0, duedate INTEGER NOT NULL DEFAULT 0, rating REAL NOT NULL DEFAULT 0)");
        // One transaction around all the inserts; otherwise each INSERT would commit by itself and
        // seeding would take far longer.
        first.executeSQL("BEGIN");
        // On a fresh table the keys start at 1, so row i gets pk i + 1. For i = 5 that is pk 6,
        // 'item 5', priority 1 (5 % 4) and duedate 1300000005.
        for (int i = 0; i < kRows; ++i) {
            first.executeSQL("INSERT INTO benchItems (name, note, priority, duedate, rating) VALUES ('item " +
                             std::to_string(i) + "', 'a note of some length for row " + std::to_string(i) + "', " +
                             std::to_string(i % 4) + ", " + std::to_string(1300000000 + i) + ", 0.5)");
        }
        first.executeSQL("COMMIT");
        // `first` must not be used past this reset; db and table are taken from the instance
        // opened afterwards.
        PlinkoraDB::resetSharedDB();   // discover the new table
        db = &PlinkoraDB::sharedDB();
        table = db->tableWithName("benchItems");
    }
    // The database is let go before its folder is removed. The error_code overload keeps a failed
    // removal from throwing out of the destructor.
    ~Setup() {
        PlinkoraDB::resetSharedDB();
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
    std::filesystem::path root;
    PlinkoraDB* db = nullptr;
    DBTable* table = nullptr;
};

// Held by pointer, so nothing destroys it automatically at exit; main does so explicitly, and the
// reference is dead from then on.
Setup& setup() {
    static Setup* shared = new Setup();
    return *shared;
}

// The statement must be standing on a row whose name and note are not NULL, since a std::string
// cannot be built from a null pointer; the seeding fills both columns.
PlainRow readPlain(sqlite3_stmt* s) {
    PlainRow row;
    row.pk = sqlite3_column_int64(s, 0);
    row.name = reinterpret_cast<const char*>(sqlite3_column_text(s, 1));
    row.note = reinterpret_cast<const char*>(sqlite3_column_text(s, 2));
    row.priority = sqlite3_column_int(s, 3);
    row.duedate = static_cast<std::uint32_t>(sqlite3_column_int64(s, 4));
    row.rating = sqlite3_column_double(s, 5);
    return row;
}

// --- find: every row as an object (cache emptied first) ----------------------------

// Both keep what they read until before their next run, where it is let go untimed.
void Find(benchmark::State& state) {
    // Fetched before the paired runs, so that creating and filling the database stays out of the
    // timed bodies.
    Setup& s = setup();
    bool rightCount = true;
    std::vector<std::shared_ptr<PlainRow>> rows;
    bench::runPaired(
        state,
        [&] {
            auto all = BenchItem::findAll();
            benchmark::DoNotOptimize(all.data());
            // Once false it stays false, so a single short or long result in any run fails the
            // benchmark at the end.
            rightCount = rightCount && all.size() == kRows;
        },
        [&] {
            std::lock_guard<std::recursive_mutex> guard(s.db->lock());   // the connection's one-user rule
            sqlite3_stmt* statement = nullptr;
            sqlite3_prepare_v2(s.db->sqliteDB(), ("SELECT " + kColumns + " FROM benchItems").c_str(), -1, &statement,
                               nullptr);
            while (sqlite3_step(statement) == SQLITE_ROW) rows.push_back(std::make_shared<PlainRow>(readPlain(statement)));
            sqlite3_finalize(statement);
            benchmark::DoNotOptimize(rows.data());
        },
        [&](bool isProject) {
            if (isProject)
                s.table->tableCache().flush();
            else
                rows.clear();
        });
    if (!rightCount) state.SkipWithError("wrong row count");
    state.SetItemsProcessed(state.iterations() * kRows);
}

// --- load: records made by row id, each loaded by its first getter -------------------

void Load(benchmark::State& state) {
    Setup& s = setup();
    std::vector<std::shared_ptr<BenchItem>> items;
    bench::runPaired(
        state,
        [&] {
            std::int64_t sum = 0;
            for (const auto& item : items) sum += item->priority();
            benchmark::DoNotOptimize(sum);
        },
        [&] {
            // One statement, prepared once, as the record layer keeps its statements.
            std::int64_t sum = 0;
            std::lock_guard<std::recursive_mutex> guard(s.db->lock());
            sqlite3_stmt* statement = nullptr;
            sqlite3_prepare_v2(s.db->sqliteDB(), ("SELECT " + kColumns + " FROM benchItems WHERE pk=?").c_str(), -1,
                               &statement, nullptr);
            for (int i = 1; i <= kRows; ++i) {
                sqlite3_bind_int(statement, 1, i);
                if (sqlite3_step(statement) == SQLITE_ROW) sum += readPlain(statement).priority;
                // A statement that has been stepped must be reset before it takes new bindings, or
                // the next bind fails.
                sqlite3_reset(statement);
            }
            sqlite3_finalize(statement);
            benchmark::DoNotOptimize(sum);
        },
        [&](bool isProject) {
            if (!isProject) return;
            // The old, already loaded records are released and the cache flushed before new ones
            // are made; a record that still had its values would answer the getter without a
            // query.
            items.clear();
            s.table->tableCache().flush();
            for (int i = 1; i <= kRows; ++i) items.push_back(BenchItem::objectWithRowID(i));
        });
    state.SetItemsProcessed(state.iterations() * kRows);
}

// --- save: one changed column per record, one UPDATE each, in one transaction ---------

void Save(benchmark::State& state) {
    Setup& s = setup();
    // Found once, outside the timing, and reused by every run, so the timed body covers setting
    // and saving but not finding.
    auto items = BenchItem::findAll();
    int round = 0;
    bool saved = true;
    bench::runPaired(
        state,
        [&] {
            s.db->executeSQL("BEGIN");
            for (const auto& item : items) {
                // Picks a value that differs from the record's present one, so there is a change
                // to save. In round 5 the target is 1 (5 % 4); a record already at 1 gets 2
                // instead.
                item->setPriority(round % 4 == item->priority() ? (round + 1) % 4 : round % 4);
                // save() stands left of && so that it still runs for the remaining records after
                // one has failed.
                saved = item->save() != 0 && saved;
            }
            s.db->executeSQL("COMMIT");
        },
        [&] {
            std::lock_guard<std::recursive_mutex> guard(s.db->lock());
            sqlite3_exec(s.db->sqliteDB(), "BEGIN", nullptr, nullptr, nullptr);
            sqlite3_stmt* statement = nullptr;
            sqlite3_prepare_v2(s.db->sqliteDB(), "UPDATE benchItems SET priority=? WHERE pk=?", -1, &statement, nullptr);
            for (int i = 1; i <= kRows; ++i) {
                // Spreads the values over 0 to 3 by key: in round 1, pk 5 gets 2. A step in round
                // shifts them.
                sqlite3_bind_int(statement, 1, (round + i) % 4);
                sqlite3_bind_int(statement, 2, i);
                sqlite3_step(statement);
                sqlite3_reset(statement);
            }
            sqlite3_finalize(statement);
            sqlite3_exec(s.db->sqliteDB(), "COMMIT", nullptr, nullptr, nullptr);
        },
        [&](bool) { ++round; });
    if (!saved) state.SkipWithError("save failed");
    state.SetItemsProcessed(state.iterations() * kRows);
}

// With manual time, the library reports the durations handed to it rather than timing the loop
// itself, which lets the preparation between runs go uncounted.
BENCHMARK(Find)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(Load)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(Save)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    app::applyProcessSettings();   // the heap and SQLite as the application runs them
    benchmark::Initialize(&argc, argv);
    bench::CounterReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nrecord layer time / bare SQLite time (20000 rows), median of pair ratios:\n");
    for (const char* work : {"Find", "Load", "Save"}) {
        // Registered without an argument: the name alone, as the reporter keys it.
        const double ratio = reporter.counter(work, -1, "ratio");
        if (ratio > 0) std::printf("  %-5s %.2fx\n", work, ratio);
    }
    // If a filter ran none of the benchmarks, this call builds the database first and then removes
    // it.
    delete &setup();
    benchmark::Shutdown();
    return 0;
}
