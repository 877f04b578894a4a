// The start-up of the task list screen: the built terminal application
// (PLINKORA_CLI_EXECUTABLE) launched on a database of 10,000 seeded tasks
// whose saved state reopens one folder's list (the start page "Wherever I
// Was"); it restores that screen, prints it and quits. Timed: the whole
// process, from posix_spawn to wait4, with its peak resident memory taken
// from the child's rusage.
//
// Beside it, in the same run and interleaved (bench/PairedRuns.hpp), the
// bare floor of the same work: a minimal program linking SQLite only
// (bench/bare/list_rows.c, PLINKORA_BARE_LIST_EXECUTABLE), which opens the
// same SQLite file, selects the folder's tasks in the list's order with the
// columns a row shows, writes one text line per task and exits; and the
// sqlite3 shell (PLINKORA_SQLITE_SHELL, where installed) running the same
// statement on the same file, a line per row, in a benchmark of its own.
// Targets: the application at most twice the bare program's time, and at
// most 1.5 times the shell's.
//
// The setup (untimed) writes the database at the application's own path in
// a private data folder (XDG_DATA_HOME, XDG_CONFIG_HOME) and the start page
// and saved stack into the application's own settings, launches the
// application twice (the second launch restores the state the first saved
// itself, as every timed one does) and checks that the screen printed is
// the folder's list beginning with the bare listing's first rows; the
// benchmark stops with a message if it is not.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "navigation/AppState.hpp"
#include "bench/PairedRuns.hpp"
#include "bench/SeededDatabase.hpp"
#include "lists/ListSelectionProperties.hpp"
#include "lists/PZItemDescriptor.hpp"
#include "lists/TaskListQuery.hpp"
#include "platform/Paths.hpp"
#include "platform/UserDefaults.hpp"
#include "shell/PZPrefs.hpp"
#include "shell/UserObjects.hpp"
#include "store/PlinkoraDB.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr int kTasks = 10000;
constexpr int kFolderID = 5;
constexpr const char* kFolderName = "Errands";
constexpr const char* kZone = "UTC";   // both sides and this process: the same midnight
// Every 37th seeded task moves to the folder: 270 tasks of every kind, 5 of
// them another user's, so the list shows 265.
constexpr const char* kFolderSQL[] = {
    "INSERT INTO folders (pk,name,ord) VALUES (5,'Errands',5)",
    "UPDATE tasks SET folder=5 WHERE pk % 37 = 0",
};

std::string textOf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// ---- the bare side ----------------------------------------------------------------

// The folder list's rows: the columns a row shows, then the list's own
// selection, section columns and order (the application's settings), so
// that both sides list the same rows in the same order.
std::string bareListSQL(const ListSelectionProperties& list) {
    const TaskSortSQL sort = TaskListQuery::sortedFieldsSQLForSelectionProperties(list);
    return "SELECT tasks.title, tasks.completed, tasks.starred, tasks.priority, tasks.duedate, tasks.tag, "
           "tasks.children, tasks.note != '', " +
           sort.caseColumns + " FROM tasks " + sort.join + " " +
           TaskListQuery::whereClauseForCondition(TaskListQuery::conditionSQLForSelectionProperties(list),
                                                  TaskListQuery::filterSQLForSelectionProperties(list)) +
           " " + sort.order;
}

// ---- launching ------------------------------------------------------------------------

struct Launch {
    bool ok = false;
    long peakKilobytes = 0;
};

// Starts `argv` with stdin /dev/null, stdout and stderr to files, and waits for it.
Launch launch(std::vector<std::string> argv, const std::vector<std::string>& env, const fs::path& out,
              const fs::path& err) {
    std::vector<char*> args, envp;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    Launch result;
    if (spawned != 0) return result;
    int status = 0;
    rusage usage{};
    while (::wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    result.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    result.peakKilobytes = usage.ru_maxrss;
    return result;
}

// The private data folder, its database and settings, and the two commands.
class ListStart {
public:
    ListStart() : seeded_("plinkora-list-start") {
        root_ = fs::path(platform::Paths::documents()).parent_path();
        // The application's own layout under XDG_DATA_HOME and XDG_CONFIG_HOME.
        platform::Paths::setDocuments((root_ / "data" / "plinkora" / "Documents").string());
        platform::Paths::setSecrets((root_ / "data" / "plinkora" / "Private").string());
        platform::Paths::setPreferences((root_ / "config" / "plinkora").string());
        platform::UserDefaults::standard().reload();

        seeded_.useSize(kTasks);
        for (const char* sql : kFolderSQL) PlinkoraDB::sharedDB().executeSQL(sql);
        dbPath_ = platform::Paths::documents() + "/plinkora21.sql";
        PlinkoraDB::resetSharedDB();

        // The start page "Wherever I Was" and the stack the screens save: the
        // tasks home screen, then the folder's list.
        PZPrefs::setStartPageName("WhereverIWas");
        UserObjects::setObjectArray(std::vector<StateItem>{AppState::stateItemWithType(StateItem::TasksHome),
                                                           AppState::groupListWithType(PZListTypeFolder, kFolderID)},
                                    AppState::kRestoreStateKey);
        platform::UserDefaults::standard().synchronize();

        std::ofstream(root_ / "quit.script") << "quit\n";
        for (char** e = environ; *e; ++e) {
            const std::string entry(*e);
            bool drop = false;
            for (const char* name : {"XDG_DATA_HOME=", "XDG_CONFIG_HOME=", "TZ=", "LANG=", "LC_ALL=", "LANGUAGE="})
                drop = drop || entry.rfind(name, 0) == 0;
            if (!drop) env_.push_back(entry);
        }
        env_.push_back("XDG_DATA_HOME=" + (root_ / "data").string());
        env_.push_back("XDG_CONFIG_HOME=" + (root_ / "config").string());
        env_.push_back("TZ=" + std::string(kZone));
        env_.push_back("LANG=en_US.UTF-8");
    }

    Launch application() const { return launchApplication(PLINKORA_CLI_EXECUTABLE); }
    // This build and another (--other_build) compared, each from a copy
    // written at set-up: how quickly a program starts depends on how its
    // file lies in the page cache (the same bytes copied 20 minutes before
    // the run started 5% slower than a copy just written), so both sides
    // start from files written alike.
    Launch thisBuild() const { return launchApplication(thisCopy_.string()); }
    Launch otherBuild() const { return launchApplication(otherCopy_.string()); }
    // Empty when all is well; else what went wrong.
    std::string setOtherBuild(const std::string& path) {
        thisCopy_ = root_ / "this-build";
        otherCopy_ = root_ / "other-build";
        if (!freshCopy(PLINKORA_CLI_EXECUTABLE, thisCopy_)) return "cannot copy " PLINKORA_CLI_EXECUTABLE;
        if (!freshCopy(path, otherCopy_)) return "cannot copy " + path;
        return {};
    }
    Launch bare() const {
        return launch({PLINKORA_BARE_LIST_EXECUTABLE, dbPath_, bareSQL_}, env_, root_ / "bare.out",
                      root_ / "bare.err");
    }
#ifdef PLINKORA_SQLITE_SHELL
    // The shell reads no start-up file (-init /dev/null): it only opens the file and lists the rows.
    Launch shell() const {
        return launch({PLINKORA_SQLITE_SHELL, "-init", "/dev/null", "-readonly", "-batch", "-list", dbPath_, bareSQL_},
                      env_, root_ / "shell.out", root_ / "shell.err");
    }
#endif

    // Two launches (the second restores the state the first saved itself, as
    // every timed one does), the list's statement under the settings they
    // left, and the check that both sides show the folder's list. Empty when
    // all is well; else what went wrong.
    std::string prepare() {
        for (int i = 0; i < 2; ++i)
            if (!application().ok) return "the application failed: " + textOf(root_ / "app.err");
        const std::string screen = textOf(root_ / "app.out");

        platform::UserDefaults::standard().reload();
        const auto list = ListSelectionProperties::selectionProperties(PZListTypeFolder, kFolderID,
                                                                       PZPrefs::usingSubtasks());
        listCount_ = SeededDatabase::bareSelect(TaskListQuery::listSQLForSelectionProperties(list));
        bareSQL_ = bareListSQL(list);
        PlinkoraDB::resetSharedDB();

        if (!bare().ok) return "the bare listing failed: " + textOf(root_ / "bare.err");
        const std::string rows = textOf(root_ / "bare.out");
        const auto count = static_cast<std::size_t>(std::count(rows.begin(), rows.end(), '\n'));
        if (count != listCount_ || count == 0)
            return "the bare listing has " + std::to_string(count) + " rows, the list " + std::to_string(listCount_);
#ifdef PLINKORA_SQLITE_SHELL
        if (!shell().ok) return "the sqlite3 shell failed: " + textOf(root_ / "shell.err");
        const std::string shellRows = textOf(root_ / "shell.out");
        const auto shellCount = static_cast<std::size_t>(std::count(shellRows.begin(), shellRows.end(), '\n'));
        if (shellCount != listCount_)
            return "the sqlite3 shell lists " + std::to_string(shellCount) + " rows, the list " + std::to_string(listCount_);
#endif
        if (screen.find(kFolderName) == std::string::npos)
            return "the application did not show the folder's list:\n" + screen;
        // The screen's first rows are the bare listing's first, in its order.
        std::istringstream lines(rows);
        std::string line;
        std::size_t at = 0;
        for (int row = 0; row < 5 && std::getline(lines, line); ++row) {
            const std::string title = line.substr(4, line.find(" | ") - 4);   // "[x] <title> | ..."
            at = screen.find(title, at);
            if (at == std::string::npos)
                return "the application's list does not show \"" + title + "\" where the bare listing has it:\n" + screen;
        }
        return {};
    }

    std::size_t listCount() const { return listCount_; }

private:
    // A copy of the file, made by the kernel as cp makes it (no buffer of
    // ours: a launch's peak memory would count it, shared until the exec).
    static bool freshCopy(const std::string& from, const fs::path& to) {
        std::error_code ec;
        fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
        if (ec) return false;
        fs::permissions(to, fs::perms::owner_all, ec);
        return !ec;
    }

    Launch launchApplication(const std::string& executable) const {
        return launch({executable, (root_ / "quit.script").string()}, env_, root_ / "app.out", root_ / "app.err");
    }

    SeededDatabase seeded_;
    fs::path thisCopy_, otherCopy_;
    fs::path root_;
    std::string dbPath_, bareSQL_;
    std::size_t listCount_ = 0;
    std::vector<std::string> env_;
};

ListStart* g_listStart = nullptr;

// The application beside one of the floors (bare program or shell), or
// this build's copy beside the other build's.
void startBeside(benchmark::State& state, Launch (ListStart::*floor)() const,
                 Launch (ListStart::*project)() const = &ListStart::application) {
    ListStart& run = *g_listStart;
    std::vector<double> appPeaks, barePeaks;
    bool ok = true;
    bench::runPaired(
        state,
        [&] {
            Launch l = (run.*project)();
            ok = ok && l.ok;
            appPeaks.push_back(l.peakKilobytes / 1024.0);
        },
        [&] {
            Launch l = (run.*floor)();
            ok = ok && l.ok;
            barePeaks.push_back(l.peakKilobytes / 1024.0);
        });
    if (!ok) state.SkipWithError("a launch failed");
    state.counters["app_peak_MB"] = bench::medianOf(appPeaks);
    state.counters["bare_peak_MB"] = bench::medianOf(barePeaks);
    state.counters["tasks"] = run.listCount();
}

void ListScreen_Start(benchmark::State& state) { startBeside(state, &ListStart::bare); }
// This build beside another (its ratio: this build's time over the other's).
void ListScreen_StartOtherBuild(benchmark::State& state) {
    startBeside(state, &ListStart::otherBuild, &ListStart::thisBuild);
}
#ifdef PLINKORA_SQLITE_SHELL
void ListScreen_StartShell(benchmark::State& state) { startBeside(state, &ListStart::shell); }
#endif

}  // namespace

int main(int argc, char** argv) {
    // --other_build=PATH: also times this build beside another build of the
    // application (another way of linking it, say) on the same launch, both
    // from copies written at set-up.
    std::string otherBuild;
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("--other_build=", 0) == 0)
            otherBuild = arg.substr(std::strlen("--other_build="));
        else
            args.push_back(argv[i]);
    }
    argc = static_cast<int>(args.size());
    argv = args.data();
    benchmark::Initialize(&argc, argv);
    ::setenv("TZ", kZone, 1);
    ::tzset();
    g_listStart = new ListStart;
    std::string problem = otherBuild.empty() ? std::string() : g_listStart->setOtherBuild(otherBuild);
    if (problem.empty()) problem = g_listStart->prepare();
    if (!problem.empty()) {
        std::fprintf(stderr, "list_start: %s\n", problem.c_str());
        delete g_listStart;
        return 1;
    }
    benchmark::RegisterBenchmark("ListScreen_Start", ListScreen_Start)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->MinTime(2.0);
    if (!otherBuild.empty())
        benchmark::RegisterBenchmark("ListScreen_StartOtherBuild", ListScreen_StartOtherBuild)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->MinTime(2.0);
#ifdef PLINKORA_SQLITE_SHELL
    benchmark::RegisterBenchmark("ListScreen_StartShell", ListScreen_StartShell)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->MinTime(2.0);
#endif
    bench::CounterReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double appMs = reporter.counter("ListScreen_Start", -1, "project_ms");
    std::printf("\nfolder list of %zu tasks (%d in the database), process start to exit, means:\n"
                "  application %7.2f ms, peak %6.1f MB\n  bare        %7.2f ms, peak %6.1f MB (SQLite only)\n"
                "  application / bare, median of the pair ratios: %.2f (target: at most 2)\n",
                g_listStart->listCount(), kTasks, appMs, reporter.counter("ListScreen_Start", -1, "app_peak_MB"),
                reporter.counter("ListScreen_Start", -1, "bare_ms"),
                reporter.counter("ListScreen_Start", -1, "bare_peak_MB"),
                reporter.counter("ListScreen_Start", -1, "ratio"));
#ifdef PLINKORA_SQLITE_SHELL
    std::printf("  beside the sqlite3 shell listing the same rows: application %7.2f ms, shell %7.2f ms, peak %6.1f MB\n"
                "  application / shell, median of the pair ratios: %.2f (target: at most 1.5)\n",
                reporter.counter("ListScreen_StartShell", -1, "project_ms"),
                reporter.counter("ListScreen_StartShell", -1, "bare_ms"),
                reporter.counter("ListScreen_StartShell", -1, "bare_peak_MB"),
                reporter.counter("ListScreen_StartShell", -1, "ratio"));
#else
    std::printf("  (no sqlite3 shell found when this was built: its floor was not run)\n");
#endif
    if (!otherBuild.empty())
        std::printf("  this build %7.2f ms, peak %6.1f MB; the other build (%s) %7.2f ms, peak %6.1f MB;\n"
                    "  this / other, median of the pair ratios: %.3f\n",
                    reporter.counter("ListScreen_StartOtherBuild", -1, "project_ms"),
                    reporter.counter("ListScreen_StartOtherBuild", -1, "app_peak_MB"), otherBuild.c_str(),
                    reporter.counter("ListScreen_StartOtherBuild", -1, "bare_ms"),
                    reporter.counter("ListScreen_StartOtherBuild", -1, "bare_peak_MB"),
                    reporter.counter("ListScreen_StartOtherBuild", -1, "ratio"));
    delete g_listStart;
    benchmark::Shutdown();
    return 0;
}
