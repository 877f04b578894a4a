// A recount of every list (every family's statements built, run through the
// database and read into pairs, as the count threads do, one after the
// other), against the same count statements stepped bare through SQLite,
// paired in the same run (bench/PairedRuns.hpp: interleaved, so that the
// first pairs after building a database meet the same warm-up on both
// sides), on 20,000 and 100,000 tasks with the context and tag filters on
// (each holding an OR) and three saved searches. Prints the medians of the
// pair ratios.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/ProcessSettings.hpp"
#include "bench/PairedRuns.hpp"
#include "bench/SeededDatabase.hpp"
#include "lists/PZItemDescriptor.hpp"
#include "services/PZBadgeCountQueries.hpp"
#include "shell/PZPrefs.hpp"
#include "store/PlinkoraDB.hpp"

namespace {

const int kSizes[] = {20000, 100000};

const char* const kSavedSearches =
    "INSERT INTO savedSearches (pk,pzid,title,search,modified) VALUES "
    "(1,11,'Tasks','andor=1&mygroup1=0&field1=19&type1=1&value1=task',1);"
    "INSERT INTO savedSearches (pk,pzid,title,search,modified) VALUES "
    "(2,12,'Not negative','andor=1&mygroup1=0&field1=13&type1=6&value1=-1',1);"
    "INSERT INTO savedSearches (pk,pzid,title,search,modified) VALUES "
    "(3,13,'Everything','numrules=0&numgroups=0&andor=1&mygroup1=0;&value=',1);";

SeededDatabase& seeded() {
    static SeededDatabase* shared = [] {
        auto* db = new SeededDatabase("plinkora-counts-bench");
        PZPrefs::setFieldDisplayOrder({1, 2, 3, 4, 5, 9, 10, 11, 15, -6, -7, -8, -12, -13, -14, -16});
        PZPrefs::setShouldFilterCompleted(2);
        PZPrefs::setContextNamesToFilter({"1", "2"});
        PZPrefs::setTagNamesToFilter({"home", "<"});
        return db;
    }();
    return *shared;
}

struct FamilyToCount {
    PZCountFamily family;
    std::int32_t listType;
};

// Every family a full recount runs, every field shown.
const std::vector<FamilyToCount> kFamilies{
    {PZCountFamily::Main, 0},           {PZCountFamily::Group, PZListTypeFolder},
    {PZCountFamily::Group, PZListTypeContext}, {PZCountFamily::Group, PZListTypeGoal},
    {PZCountFamily::Group, PZListTypeLocation}, {PZCountFamily::Tag, 0},
    {PZCountFamily::DueDate, 0},        {PZCountFamily::Priority, 0},
    {PZCountFamily::Status, 0},         {PZCountFamily::Recent, 0},
    {PZCountFamily::SavedSearch, 0},    {PZCountFamily::Notebook, 0},
    {PZCountFamily::NotebookFolder, 0}, {PZCountFamily::NotebookRecent, 0}};

// A recount of every list, paired with the same count statements stepped bare.
void Counts(benchmark::State& state) {
    seeded().useSize(static_cast<int>(state.range(0)), kSavedSearches);
    DBDatabase& db = PlinkoraDB::sharedDB();
    std::vector<std::string> statements;
    for (const FamilyToCount& f : kFamilies) {
        for (std::string& sql : PZBadgeCountQueries::planForFamily(f.family, f.listType).statements)
            statements.push_back(std::move(sql));
    }
    bench::runPaired(
        state,
        [&] {
            std::size_t pairs = 0;
            for (const FamilyToCount& f : kFamilies) {
                PZCountResult result =
                    PZBadgeCountQueries::runPlan(db, PZBadgeCountQueries::planForFamily(f.family, f.listType));
                pairs += result.byGroup.size() + result.byTag.size();
            }
            benchmark::DoNotOptimize(pairs);
        },
        [&] {
            std::size_t rows = 0;
            for (const std::string& sql : statements) rows += SeededDatabase::bareSelect(sql);
            benchmark::DoNotOptimize(rows);
        });
}

class CountRatios : public bench::CounterReporter {
public:
    void printRatios() const {
        std::printf("\nrecount of every list / the same statements bare, median of pair ratios (target: at most 1.1):\n");
        for (int size : kSizes) {
            if (counter("Counts", size, "bare_ms") <= 0) continue;
            std::printf("  %6d tasks: bare %8.2f ms, recount %8.2f ms (%.2fx)\n", size, counter("Counts", size, "bare_ms"),
                        counter("Counts", size, "project_ms"), counter("Counts", size, "ratio"));
        }
    }
};

}  // namespace

int main(int argc, char** argv) {
    app::applyProcessSettings();   // the heap and SQLite as the application runs them
    benchmark::Initialize(&argc, argv);
    // Each size's benchmarks run together, so the database is built once per size.
    // A recount takes long: a fixed number of pairs, so that the median has some to choose from.
    for (int size : kSizes)
        benchmark::RegisterBenchmark("Counts", Counts)
            ->Arg(size)
            ->Iterations(size >= 100000 ? 3 : 5)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    CountRatios reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios();
    delete &seeded();
    benchmark::Shutdown();
    return 0;
}
