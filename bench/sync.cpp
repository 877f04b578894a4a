// A first sync of N tasks, as a new user makes one: the local test service
// (tests/support, in a process of its own, so that its memory and work are
// not the client's) holds an account of N tasks; the client starts from a
// fresh database file with the application's own settings (its journal mode
// and `synchronous` as it runs them) and is timed from the first request of
// its full sync to its end, past the stored task stamp.
//
// Beside it, in the same run and paired, the floor: the same reply bytes
// (fetched once before the timing) parsed by a bare libxml2 SAX pass and
// stored with plain prepared statements into a fresh file of the same
// schema (pzid indexed), one transaction per page of 500, one look-up by
// pzid per task.
//
// Every size is measured the same way. Each has an account of its own,
// made once; before its timing its pages are fetched once (which also puts
// the service's list in order, as any later sync finds it); then three
// iterations, project and floor in turns, each sync into a fresh file and
// with a fresh session key, and each run starting with the memory the last
// one freed given back to the system, as in a fresh process (otherwise a
// smaller size after a larger one reuses the pages the larger one's records
// had faulted in, and is timed cheaper than it is). The service's
// processor time during a sync is printed beside the client's: the sync's
// time includes the service building its replies, which is not the
// client's work.
//
// The 100,000/10,000 time ratio is measured in a run of its own that syncs
// the two accounts in turns (the median of the pair ratios, as for the
// floor), so that both sizes meet the same load of the machine; a ratio of
// two sizes measured a minute apart moves with the load as much as with the
// code (the floor's own ratio of its two sizes so taken ranged from 6.5 to
// 11.5 on a shared machine). That ratio is printed too.
//
// Both databases lie on the disk (second argument 0), where every page's
// commit waits for its flushes, and in memory (/dev/shm, argument 1), where
// flushes are free on both sides, which leaves what the sync itself does.
//
// Sizes: 1,000 and 10,000 tasks; 100,000 and the paired ratio with
// --with_100k. Prints ms per task, the peak memory of each run (resident,
// and its growth during the run) and the ratio to the floor (median of the
// pair ratios; target: at most 3 at 10,000 tasks, with flushes and with
// flushes free), and the 100,000/10,000 time ratio (target: at most 11).

#include <benchmark/benchmark.h>
#include <libxml/parser.h>
#include <sqlite3.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/ProcessSettings.hpp"
#include "bench/BareSAX.hpp"
#include "bench/PairedRuns.hpp"
#include "platform/NetworkReachability.hpp"
#include "platform/Paths.hpp"
#include "platform/RunLoop.hpp"
#include "platform/XMLParser.hpp"
#include "shell/PZPrefs.hpp"
#include "store/PlinkoraDB.hpp"
#include "sync/HTTPConnection.hpp"
#include "sync/Network.hpp"
#include "tests/support/LocalTestService.hpp"
#include "tests/support/LocalTestServiceSearches.hpp"
#include "tests/support/TestCertificates.hpp"

namespace {

constexpr const char* kPassword = "secret";
constexpr int kPageSize = 500;

// Each size has an account of its own on the service, so that two sizes can
// be synced in turns: "bench-N@example.com", user id 4200000 + N.
std::string emailOf(int tasks) { return "bench-" + std::to_string(tasks) + "@example.com"; }
std::string userIDOf(int tasks) { return std::to_string(4200000 + tasks); }

std::filesystem::path& root() {
    static std::filesystem::path path;
    return path;
}

// Where the databases (the client's documents and the floor's file) lie:
// under root() on the disk, or under memoryRoot() in memory.
constexpr const char* kMemoryFolder = "/dev/shm";
std::filesystem::path& memoryRoot() {
    static std::filesystem::path path;
    return path;
}
std::filesystem::path& databaseRoot() {
    static std::filesystem::path path;
    return path;
}
void useDatabasesInMemory(bool inMemory) {
    databaseRoot() = inMemory ? memoryRoot() : root();
    PlinkoraDB::resetSharedDB();
    platform::Paths::setDocuments((databaseRoot() / "Documents").string());
    std::filesystem::create_directories(platform::Paths::documents());
}

// ---- the service, in a process of its own ------------------------------------------------

// The account of N tasks, made with its groups and tasks as users keep them:
// titles of a few words, tags on some, a folder and context on most, due
// dates, notes on a third. The same seed every time: the first tasks of a
// larger account are those of a smaller one.
void seedAccount(LocalTestService& service, int tasks) {
    service.addAccount(emailOf(tasks), kPassword, userIDOf(tasks));
    service.withAccount(emailOf(tasks), [tasks](LocalTestService::Account& a) {
        a.kinds.clear();
        const long now = static_cast<long>(std::time(nullptr));
        for (int i = 1; i <= 12; ++i) a.kinds["folders"].add({{"title", "Folder " + std::to_string(i)}}, now);
        for (int i = 1; i <= 6; ++i) a.kinds["contexts"].add({{"title", "Context " + std::to_string(i)}}, now);
        std::mt19937 rng(11);
        static const char* words[] = {"call", "buy", "milk", "report", "send", "the", "plan", "review", "garden",
                                      "car", "tax", "meeting", "notes", "draft", "&", "<ok>"};
        auto text = [&](int n) {
            std::string out;
            for (int w = 0; w < n; ++w) out += std::string(w ? " " : "") + words[rng() % 16];
            return out;
        };
        for (int i = 1; i <= tasks; ++i) {
            std::map<std::string, std::string> fields{
                {"title", text(1 + static_cast<int>(rng() % 6))},
                {"tag", rng() % 3 ? "" : text(2)},
                {"folder", std::to_string(rng() % 13)},
                {"context", std::to_string(rng() % 7)},
                {"duedate", std::to_string(1767225600 + 86400 * (i % 120))},
                {"datesig", "0"},
                {"priority", std::to_string(rng() % 4)},
                {"status", std::to_string(rng() % 10)},
                {"star", std::to_string(rng() % 2)},
                {"note", rng() % 3 ? "" : text(20 + static_cast<int>(rng() % 40))},
            };
            a.kinds["tasks"].add(std::move(fields), now);
        }
    });
}

// The processor time this process has used so far (every thread's, user and system).
double processorSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Serves until told to quit: "seed N" makes the account of N tasks, "cpu"
// answers the service's processor time so far.
[[noreturn]] void serve(int commands, int answers) {
    {
        LocalTestService service;
        LocalTestServiceSearches::addMethods(service);
        const std::string ready = "port " + std::to_string(service.port()) + "\n";
        (void)!write(answers, ready.data(), ready.size());
        FILE* in = fdopen(commands, "r");
        char line[64];
        while (in && std::fgets(line, sizeof line, in)) {
            if (!std::strncmp(line, "cpu", 3)) {
                const std::string answer = std::to_string(processorSeconds()) + "\n";
                (void)!write(answers, answer.data(), answer.size());
                continue;
            }
            int tasks = 0;
            if (std::sscanf(line, "seed %d", &tasks) != 1) break;
            seedAccount(service, tasks);
            (void)!write(answers, "ok\n", 3);
        }
    }
    _exit(0);
}

class ServiceProcess {
public:
    void start() {
        int toChild[2], fromChild[2];
        if (pipe(toChild) != 0 || pipe(fromChild) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            close(toChild[1]);
            close(fromChild[0]);
            serve(toChild[0], fromChild[1]);
        }
        close(toChild[0]);
        close(fromChild[1]);
        commands_ = toChild[1];
        answers_ = fdopen(fromChild[0], "r");
        char line[64];
        if (answers_ && std::fgets(line, sizeof line, answers_)) std::sscanf(line, "port %d", &port_);
    }
    // Makes the account of N tasks unless it was made before.
    void seed(int tasks) {
        if (!seeded_.insert(tasks).second) return;
        const std::string command = "seed " + std::to_string(tasks) + "\n";
        (void)!write(commands_, command.data(), command.size());
        char line[16];
        if (answers_) (void)!std::fgets(line, sizeof line, answers_);
    }
    // The service's processor time so far.
    double processorSeconds() {
        (void)!write(commands_, "cpu\n", 4);
        char line[64];
        return answers_ && std::fgets(line, sizeof line, answers_) ? std::atof(line) : 0;
    }
    void stop() {
        if (pid_ <= 0) return;
        (void)!write(commands_, "quit\n", 5);
        close(commands_);
        waitpid(pid_, nullptr, 0);
        pid_ = 0;
    }
    int port() const { return port_; }

private:
    pid_t pid_ = 0;
    std::set<int> seeded_;
    int commands_ = -1;
    FILE* answers_ = nullptr;
    int port_ = 0;
};

ServiceProcess& service() {
    static ServiceProcess process;
    return process;
}

// ---- the client ------------------------------------------------------------------------------

Network& network() { return Network::sharedNetwork(); }

std::string documentsFile(const std::string& name) { return platform::Paths::documents() + "/" + name; }

// Logs in to the account of N tasks, its session key to be fetched anew.
void useAccount(int tasks) {
    PZPrefs::setLoginEmail(emailOf(tasks));
    PZPrefs::setLoginPassword(kPassword);
    PZPrefs::setLoginUserid(userIDOf(tasks));
    PZPrefs::apiKeyRemove();
    PZPrefs::apiKeyExpiresRemove();
    network().resetState();
}

void resetStamps() {
    for (auto setter : {&PZPrefs::setLastFolderEdit, &PZPrefs::setLastContextEdit, &PZPrefs::setLastGoalEdit,
                        &PZPrefs::setLastLocationEdit, &PZPrefs::setLastaddedit, &PZPrefs::setLastNotebook,
                        &PZPrefs::setLastDelete})
        setter(0);
}

// A fresh database file from the template, opened as the application opens it.
void freshClientDatabase() {
    PlinkoraDB::resetSharedDB();
    std::filesystem::remove(documentsFile("plinkora21.sql"));
    PlinkoraDB::sharedDB();
    resetStamps();
}

std::int64_t storedTasks() {
    auto rows = PlinkoraDB::sharedDB().findBySQL("SELECT count(*) AS n FROM tasks");
    return rows.empty() ? 0 : rows[0]["n"].integerValue();
}

// The reply pages of a first fetch of N tasks, kept in a file between runs.
std::string pagesFile(int tasks) { return (root() / ("pages-" + std::to_string(tasks))).string(); }

// Fetches the pages (answering the time taken: the service's and the transport's share of a sync).
double fetchPages(int tasks) {
    freshClientDatabase();
    useAccount(tasks);
    network().setInternetON(true);
    network().setTryOnceMore(true);
    network().getKey();
    std::ofstream out(pagesFile(tasks), std::ios::binary);
    double seconds = 0;
    for (int start = 0; start < tasks; start += kPageSize) {
        const int end = std::min(tasks, start + kPageSize);
        platform::Error error;
        const auto began = std::chrono::steady_clock::now();
        auto bytes = network().fetchDataAtURL(
            network().requestURL("getTasks", {{"modafter", "-1"}, {"start", std::to_string(start)}, {"end", std::to_string(end)}}),
            &error);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
        const std::string page = bytes.value_or("");
        const std::uint64_t size = page.size();
        out.write(reinterpret_cast<const char*>(&size), sizeof size);
        out.write(page.data(), static_cast<std::streamsize>(page.size()));
    }
    return seconds;
}

std::vector<std::string> readPages(int tasks) {
    std::vector<std::string> pages;
    std::ifstream in(pagesFile(tasks), std::ios::binary);
    std::uint64_t size = 0;
    while (in.read(reinterpret_cast<char*>(&size), sizeof size)) {
        std::string page(size, '\0');
        in.read(page.data(), static_cast<std::streamsize>(size));
        pages.push_back(std::move(page));
    }
    return pages;
}

// ---- the floor ----------------------------------------------------------------------------------

// The task columns the floor stores, in the order of its INSERT, and the reply element of each.
const std::pair<const char*, const char*> kFloorColumns[] = {
    {"pzid", "id"},         {"title", "title"},        {"tag", "tag"},           {"folder", "folder"},
    {"context", "context"}, {"goal", "goal"},          {"location", "location"}, {"parentid", "parent"},
    {"children", "children"}, {"date_added", "added"}, {"modified", "modified"}, {"completed", "completed"},
    {"duedate", "duedate"}, {"duetime", "duetimegmt"}, {"startdate", "startdate"}, {"starttime", "starttimegmt"},
    {"reminder", "reminder"}, {"repeatA", "rep_advanced"}, {"priority", "priority"}, {"duration", "length"},
    {"timer", "timer"},     {"timeron", "timeron"},    {"status", "status"},     {"starred", "star"},
    {"note", "note"},       {"morder", "morder"},      {"shared", "shared"},     {"via", "via"},
    {"has_file", "hasattach"}, {"added_by", "added_by"}};
constexpr int kFloorColumnCount = sizeof kFloorColumns / sizeof kFloorColumns[0];

struct Floor {
    sqlite3* db = nullptr;
    sqlite3_stmt* find = nullptr;
    sqlite3_stmt* insert = nullptr;
    std::vector<std::string> pages;
    // The SAX pass's state: the task being read and the field collected.
    std::unordered_map<std::string, int> fieldOf;
    std::string values[kFloorColumnCount];
    int field = -1;
    bool inTask = false;
    std::size_t stored = 0;

    void open() {
        const std::string path = (databaseRoot() / "floor.sql").string();
        std::filesystem::copy_file(platform::Paths::pathForResource("plinkora", "sql"), path,
                                   std::filesystem::copy_options::overwrite_existing);
        sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
        sqlite3_prepare_v2(db, "SELECT pk FROM tasks WHERE pzid=?", -1, &find, nullptr);
        std::string columns, marks;
        for (const auto& [column, element] : kFloorColumns) {
            columns += std::string(columns.empty() ? "" : ",") + column;
            marks += marks.empty() ? "?" : ",?";
        }
        sqlite3_prepare_v2(db, ("INSERT INTO tasks (" + columns + ") VALUES (" + marks + ")").c_str(), -1, &insert, nullptr);
        for (int i = 0; i < kFloorColumnCount; ++i) fieldOf[kFloorColumns[i].second] = i;
        stored = 0;
    }
    void close() {
        sqlite3_finalize(find);
        sqlite3_finalize(insert);
        sqlite3_close(db);
        find = insert = nullptr;
        db = nullptr;
        pages.clear();
        pages.shrink_to_fit();
    }

    void storeTask() {
        sqlite3_bind_int64(find, 1, std::atoll(values[0].c_str()));
        const bool known = sqlite3_step(find) == SQLITE_ROW;
        sqlite3_reset(find);
        if (known) return;
        for (int i = 0; i < kFloorColumnCount; ++i) {
            const char* column = kFloorColumns[i].first;
            const bool isText = !std::strcmp(column, "title") || !std::strcmp(column, "tag") ||
                                !std::strcmp(column, "note") || !std::strcmp(column, "repeatA");
            if (isText)
                sqlite3_bind_text(insert, i + 1, values[i].data(), static_cast<int>(values[i].size()), SQLITE_STATIC);
            else
                sqlite3_bind_int64(insert, i + 1, std::atoll(values[i].c_str()));
        }
        sqlite3_step(insert);
        sqlite3_reset(insert);
        ++stored;
    }

    static Floor& of(void* context) { return *static_cast<Floor*>(static_cast<xmlParserCtxtPtr>(context)->_private); }
    static void start(void* context, const xmlChar* name, const xmlChar**) {
        Floor& f = of(context);
        const char* n = reinterpret_cast<const char*>(name);
        if (!std::strcmp(n, "task")) {
            f.inTask = true;
            for (auto& value : f.values) value.clear();
            return;
        }
        auto it = f.inTask ? f.fieldOf.find(n) : f.fieldOf.end();
        f.field = it == f.fieldOf.end() ? -1 : it->second;
    }
    static void characters(void* context, const xmlChar* text, int length) {
        Floor& f = of(context);
        if (f.field >= 0) f.values[f.field].append(reinterpret_cast<const char*>(text), static_cast<std::size_t>(length));
    }
    static void end(void* context, const xmlChar* name) {
        Floor& f = of(context);
        f.field = -1;
        if (!std::strcmp(reinterpret_cast<const char*>(name), "task")) {
            f.inTask = false;
            f.storeTask();
        }
    }

    // Every page: one transaction, parsed and stored as it is read.
    void run() {
        for (const std::string& page : pages) {
            sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
            bench::bareSAXParse(page, start, end, characters, this);
            sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        }
    }
};

// ---- the benchmark ------------------------------------------------------------------------------

// Gives the memory the last run freed back to the system, so that every run
// starts as in a fresh process: without it, the next run takes the pages
// the last one's records left behind (a 10,000-task sync after a
// 100,000-task one never faults a page in) and the sizes are not measured
// alike.
void returnFreedMemory() { malloc_trim(0); }

// One first sync of the account of N tasks into a fresh database file; true
// when it completed and stored every task.
struct TimedSync {
    bool ok = true;
    void prepare(int tasks) {
        freshClientDatabase();
        useAccount(tasks);
        returnFreedMemory();
    }
    void run(int tasks) { ok = network().synchronize() && storedTasks() == tasks && ok; }
};

void FirstSync(benchmark::State& state) {
    const int tasks = static_cast<int>(state.range(0));
    useDatabasesInMemory(state.range(1) != 0);
    service().seed(tasks);
    const double fetchSeconds = fetchPages(tasks);

    TimedSync sync;
    Floor floor;
    long long before = 0, projectPeak = 0, floorPeak = 0, projectGrowth = 0, floorGrowth = 0;
    auto prepare = [&](bool isProject) {
        if (floor.db) floor.close();
        if (isProject) {
            sync.prepare(tasks);
        } else {
            floor.open();
            floor.pages = readPages(tasks);
            returnFreedMemory();
        }
        bench::Memory::resetPeak();
        before = bench::Memory::residentBytes();
    };
    auto notePeak = [&](long long& peak, long long& growth) {
        const long long now = bench::Memory::peakBytes();
        peak = std::max(peak, now);
        growth = std::max(growth, now - before);
    };
    std::vector<double> serviceCPU, clientCPU;
    bench::runPaired(
        state,
        [&] {
            const double service0 = service().processorSeconds(), client0 = processorSeconds();
            sync.run(tasks);
            clientCPU.push_back(processorSeconds() - client0);
            serviceCPU.push_back(service().processorSeconds() - service0);
            notePeak(projectPeak, projectGrowth);
        },
        [&] {
            floor.run();
            notePeak(floorPeak, floorGrowth);
        },
        prepare);
    if (floor.db) floor.close();
    if (!sync.ok || floor.stored != static_cast<std::size_t>(tasks))
        state.SkipWithError("a sync did not store every task");
    // Processor time during the project's syncs (medians): the client's (this
    // process, all its threads) and the service's (its process).
    state.counters["client_cpu_ms"] = bench::medianOf(clientCPU) * 1e3;
    state.counters["service_cpu_ms"] = bench::medianOf(serviceCPU) * 1e3;
    state.counters["ms_per_task"] = state.counters["project_ms"] / tasks;
    state.counters["fetch_ms"] = fetchSeconds * 1e3;
    state.counters["peak_MB"] = static_cast<double>(projectPeak) / 1e6;
    state.counters["growth_MB"] = static_cast<double>(projectGrowth) / 1e6;
    state.counters["bare_peak_MB"] = static_cast<double>(floorPeak) / 1e6;
    state.counters["bare_growth_MB"] = static_cast<double>(floorGrowth) / 1e6;
}

// The 100,000-task sync beside the 10,000-task one, in turns in one run (the
// median of the pair ratios): both sizes meet the same state of the machine.
void SyncScaling(benchmark::State& state) {
    const int large = static_cast<int>(state.range(0)), small = large / 10;
    useDatabasesInMemory(false);
    for (int tasks : {small, large}) {
        service().seed(tasks);
        fetchPages(tasks);   // the service's lists put in order, as the first sync of each size found them
    }
    TimedSync sync;
    bench::runPaired(
        state, [&] { sync.run(large); }, [&] { sync.run(small); },
        [&](bool isLarge) { sync.prepare(isLarge ? large : small); });
    if (!sync.ok) state.SkipWithError("a sync did not store every task");
    state.counters["large_ms"] = state.counters["project_ms"];
    state.counters["small_ms"] = state.counters["bare_ms"];
    state.counters.erase("project_ms");
    state.counters.erase("bare_ms");
}

void setUpClient() {
    platform::Paths::useRoot(root().string());
    PZPrefs::registerDefaults();
    platform::RunLoop::main().adoptCurrentThread();
    platform::NetworkReachability::simulateFlags(platform::kReachabilityFlagReachable);
    HTTPConnection::setTrustedCertificatesFile(TestCertificates::shared().authorityFile());
    Network::setServiceAddress("https://127.0.0.1:" + std::to_string(service().port()));
}

}  // namespace

int main(int argc, char** argv) {
    app::applyProcessSettings();   // the heap and SQLite as the application runs them
    bool large = false;
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        if (std::string(argv[i]) == "--with_100k")
            large = true;
        else
            args.push_back(argv[i]);
    }
    int count = static_cast<int>(args.size());
    const std::string folder = "plinkora-sync-bench-" + std::to_string(std::random_device{}());
    root() = std::filesystem::temp_directory_path() / folder;
    memoryRoot() = std::filesystem::path(kMemoryFolder) / folder;
    std::filesystem::create_directories(root());
    std::filesystem::create_directories(memoryRoot());
    // Made before the service's process parts from this one, so that both use the same authority.
    TestCertificates::shared();
    service().start();
    if (service().port() <= 0) {
        std::fprintf(stderr, "the local test service did not start\n");
        return 1;
    }
    benchmark::Initialize(&count, args.data());
    setUpClient();

    std::vector<int> sizes{1000, 10000};
    if (large) sizes.push_back(100000);
    for (int size : sizes) {
        benchmark::RegisterBenchmark("FirstSync", FirstSync)
            ->Args({size, 0})
            ->Args({size, 1})
            ->ArgNames({"tasks", "in_memory"})
            ->Iterations(3)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    }
    if (large)
        benchmark::RegisterBenchmark("SyncScaling", SyncScaling)
            ->Arg(100000)
            ->Iterations(3)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    bench::CounterReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nfirst sync / floor (bare SAX pass and prepared statements, a transaction a page), median of pair "
                "ratios (target at 10,000 tasks: at most 3, on the disk and with flushes free):\n");
    auto argsOf = [](int size, bool inMemory) {
        return "tasks:" + std::to_string(size) + "/in_memory:" + (inMemory ? "1" : "0");
    };
    for (bool inMemory : {false, true}) {
        std::printf("  %s:\n", inMemory ? "in memory (/dev/shm), flushes free on both sides"
                                        : "on the disk, every commit flushed on both sides");
        for (int size : sizes) {
            auto c = [&](const char* name) { return reporter.counter("FirstSync", argsOf(size, inMemory), name); };
            std::printf("  %6d tasks: sync %9.1f ms (%.3f ms a task), floor %8.1f ms, ratio %5.2f; peak memory %6.1f "
                        "MB (+%.1f MB during the sync), floor %6.1f MB (+%.1f MB); the pages' fetch alone %.1f ms; "
                        "processor: client %.1f ms, service %.1f ms\n",
                        size, c("project_ms"), c("ms_per_task"), c("bare_ms"), c("ratio"), c("peak_MB"),
                        c("growth_MB"), c("bare_peak_MB"), c("bare_growth_MB"), c("fetch_ms"), c("client_cpu_ms"),
                        c("service_cpu_ms"));
        }
    }
    const double tenK = reporter.counter("FirstSync", argsOf(10000, false), "project_ms");
    const double hundredK = reporter.counter("FirstSync", argsOf(100000, false), "project_ms");
    const double paired = reporter.counter("SyncScaling", 100000, "ratio");
    if (paired > 0)
        std::printf("  100,000 / 10,000 tasks: %.2f times the time, median of pair ratios, the two synced in turns "
                    "(%.1f ms and %.1f ms; target: at most 11); from the two sizes' own runs above: %.2f\n",
                    paired, reporter.counter("SyncScaling", 100000, "large_ms"),
                    reporter.counter("SyncScaling", 100000, "small_ms"), tenK > 0 ? hundredK / tenK : 0.0);
    benchmark::Shutdown();
    PlinkoraDB::resetSharedDB();
    service().stop();
    std::error_code ec;
    std::filesystem::remove_all(root(), ec);
    std::filesystem::remove_all(memoryRoot(), ec);
    return 0;
}
