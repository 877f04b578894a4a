// Launching the built terminal application with damaged settings and
// database files, each in its own temporary data and configuration folders;
// its service options; and the local test service run as a program.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/AtomicFile.hpp"
#include "platform/TrustedPath.hpp"
#include "platform/Value.hpp"
#include "cli/Launch.hpp"
#include "tests/support/DamagedPropertyLists.hpp"
#include "tests/support/StoppedCopy.hpp"
#include "tests/support/TestCertificates.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;

std::string launchFileText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::uint8_t> bytesOf(const fs::path& path) {
    auto bytes = platform::AtomicFile::read(path.string());
    return bytes ? *bytes : std::vector<std::uint8_t>{};
}

struct Launch {
    int status = -1;  // the exit status
    std::string out, err;
};

// A case of a signal while the application waits for an output that is
// full and not read (see the tests of that below).
struct FullOutputCase {
    enum Output { Pipe, Terminal, Prompt };
    // Why the application cannot open the terminal again, if it cannot.
    enum Barred { Not, NoProc, OtherAccount };
    const char* name;
    Output output;
    int signal;
    Barred barred = Not;
    // Standard error on the terminal too, and a line written there as the application leaves.
    bool consoleLine = false;
};

class LaunchTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device rd;
        root_ = fs::temp_directory_path() / ("plinkora-launch-" + std::to_string(::getpid()) + "-" + std::to_string(rd()));
        fs::create_directories(root_);
        std::ofstream(root_ / "quit.script") << "quit\n";
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(root_, ec);
    }

    fs::path settingsFile() const { return root_ / "config" / "plinkora" / "com.plinkora.plinkora.plist"; }
    fs::path databaseFile() const { return root_ / "data" / "plinkora" / "Documents" / "plinkora21.sql"; }
    // The scheduled alarms the device keeps between launches.
    fs::path alarmsFile() const { return root_ / "data" / "plinkora" / "Device" / "LocalNotifications.plist"; }

    // The kept list's entries (none when there is no file).
    platform::Array keptAlarms() {
        auto stored = platform::Value::fromPropertyList(bytesOf(alarmsFile()));
        return stored ? (*stored)["ScheduledLocalNotifications"].array() : platform::Array{};
    }

    // The kept list holding `entries`, as the device left it.
    void placeAlarms(platform::Array entries) {
        place(alarmsFile(), platform::Value(platform::Dictionary{{"ScheduledLocalNotifications",
                                                                 platform::Value(std::move(entries))}})
                                .toBinaryPropertyList());
    }

    // What `launches` launches one after the other printed, each ending well.
    std::string outputOfLaunches(int launches, const std::vector<std::string>& options = {}) {
        std::string out;
        for (int i = 0; i < launches; ++i) {
            const Launch run = launch(options);
            EXPECT_EQ(run.status, 0) << run.err;
            out += run.out;
        }
        return out;
    }

    // How many times each text appears in `out`, for every text.
    static std::map<std::string, int> timesShown(const std::string& out, const std::vector<std::string>& texts) {
        std::map<std::string, int> times;
        for (const auto& text : texts) {
            int n = 0;
            for (size_t at = out.find(text); at != std::string::npos; at = out.find(text, at + 1)) ++n;
            times[text] = n;
        }
        return times;
    }

    // The application's executable: the build's, or a copy (runnableByAnyAccount).
    std::string program_ = PLINKORA_CLI_EXECUTABLE;
    // The program the application is started through, with the arguments
    // that come before the application's (nohup; a shell in a mount
    // namespace of its own; setpriv), or none.
    std::vector<std::string> launcher_;
    // The descriptor its standard output is handed (a pipe, a terminal), or
    // -1 for the file out<name>.txt.
    int output_ = -1;
    // The name of a pseudo-terminal that is the application's input and
    // output and its controlling terminal, in a session of its own (a
    // person's terminal): no script is named then, the application prompts.
    std::string terminal_;
    // Standard error goes where standard output goes (a person's terminal),
    // rather than to err<name>.txt.
    bool errorsWithOutput_ = false;

    void place(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
        fs::create_directories(path.parent_path());
        ASSERT_TRUE(platform::AtomicFile::write(path.string(), bytes, 0600));
    }

    // A launch under way: its process and the files its output goes to.
    struct Running {
        pid_t pid = -1;
        fs::path out, err;
    };

    // Starts the application on a script (one that quits at once unless
    // named), with the data and configuration folders in this test's
    // folder; `options` come before the script. Its output goes to
    // out<name>.txt and err<name>.txt.
    Running start(std::vector<std::string> options = {}, const std::string& scriptName = "quit.script",
                  const std::string& name = "") {
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) {
            std::string entry(*e);
            if (entry.rfind("XDG_DATA_HOME=", 0) != 0 && entry.rfind("XDG_CONFIG_HOME=", 0) != 0) env.push_back(entry);
        }
        env.push_back("XDG_DATA_HOME=" + (root_ / "data").string());
        env.push_back("XDG_CONFIG_HOME=" + (root_ / "config").string());
        std::vector<char*> envp;
        for (auto& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        std::string program = program_, script = (root_ / scriptName).string();
        std::vector<char*> argv{program.data()};
        std::vector<char*> through;
        for (auto& word : launcher_) through.push_back(word.data());
        argv.insert(argv.begin(), through.begin(), through.end());
        for (auto& option : options) argv.push_back(option.data());
        if (terminal_.empty()) argv.push_back(script.data());
        argv.push_back(nullptr);

        Running running{-1, root_ / ("out" + name + ".txt"), root_ / ("err" + name + ".txt")};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (!terminal_.empty()) {
            // Opened in the new session: it becomes the controlling terminal.
            posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, terminal_.c_str(), O_RDWR, 0);
            posix_spawn_file_actions_adddup2(&actions, STDIN_FILENO, STDOUT_FILENO);
        } else {
            posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
            if (output_ >= 0)
                posix_spawn_file_actions_adddup2(&actions, output_, STDOUT_FILENO);
            else
                posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, running.out.c_str(),
                                                 O_WRONLY | O_CREAT | O_TRUNC, 0600);
        }
        if (errorsWithOutput_)
            posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
        else
            posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, running.err.c_str(),
                                             O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // The signals that end the application as a person's terminal leaves
        // them, whatever this process was started with (a background job's
        // ignored interrupt).
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        sigset_t defaults;
        sigemptyset(&defaults);
        for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&defaults, signal);
        posix_spawnattr_setsigdefault(&attributes, &defaults);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | (terminal_.empty() ? 0 : POSIX_SPAWN_SETSID));
        int spawned = posix_spawn(&running.pid, argv.front(), &actions, &attributes, argv.data(), envp.data());
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
        EXPECT_EQ(spawned, 0) << argv.front();
        if (spawned != 0) running.pid = -1;
        return running;
    }

    // Waits for a launch to end; one still running after `limit` seconds
    // (0: no limit) is killed, and the test fails.
    Launch finish(const Running& running, double limit = 0) {
        Launch result;
        if (running.pid < 0) return result;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(limit);
        int status = 0;
        bool killed = false;
        for (;;) {
            const pid_t done = ::waitpid(running.pid, &status, limit > 0 && !killed ? WNOHANG : 0);
            if (done == running.pid || (done < 0 && errno != EINTR)) break;
            if (done != 0) continue;
            if (std::chrono::steady_clock::now() < deadline) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            } else {
                ::kill(running.pid, SIGKILL);
                killed = true;
            }
        }
        EXPECT_FALSE(killed) << "the application still ran after " << limit << " s";
        EXPECT_TRUE(WIFEXITED(status)) << "the application ended by signal " << WTERMSIG(status);
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        result.out = launchFileText(running.out);
        result.err = launchFileText(running.err);
        return result;
    }

    Launch launch(std::vector<std::string> options = {}, const std::string& scriptName = "quit.script") {
        return finish(start(std::move(options), scriptName));
    }

    // The application left as quit leaves it, after a launch at `launched`
    // (on its clock): with quit's status (a script's 1: a command was
    // refused), the quit time saved with the settings, and the database's
    // log written into the file itself.
    void expectLeftAsQuitDoes(const Launch& run, std::time_t launched, int status = 1) {
        EXPECT_EQ(run.status, status) << run.err << run.out;
        const auto settings = platform::Value::fromPropertyList(bytesOf(settingsFile()));
        ASSERT_TRUE(settings) << "the settings were saved";
        EXPECT_GE((*settings)["quitTime"].integerValue(), static_cast<std::int64_t>(launched));
        const fs::path log = databaseFile().string() + "-wal";
        EXPECT_TRUE(!fs::exists(log) || fs::file_size(log) == 0) << fs::file_size(log);
    }

    // A database file made from the bundle's template and `sql`, or from `sql` alone.
    std::vector<std::uint8_t> database(const std::string& sql, bool fromTemplate) {
        fs::path path = root_ / "made.sql";
        fs::remove(path);
        if (fromTemplate) fs::copy_file(std::string(PLINKORA_BUNDLE_DIR) + "/plinkora.sql", path);
        sqlite3* db = nullptr;
        EXPECT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        sqlite3_close(db);
        return bytesOf(path);
    }

    // The day after tomorrow (00:00 in the date columns' seconds).
    static long dayAfterTomorrow() { return (static_cast<long>(::time(nullptr)) / 86400 + 2) * 86400; }

    // A database of tasks with these titles, due on `day` at 10:00 plus a
    // minute for each one before, with an alarm `reminder` minutes before.
    std::vector<std::uint8_t> tasksWithAlarms(const std::vector<std::string>& titles, long day, int reminder) {
        std::string sql;
        for (std::size_t i = 0; i < titles.size(); ++i)
            sql += "INSERT INTO tasks (title, duedate, duetime, reminder) VALUES ('" + titles[i] + "', " +
                   std::to_string(day) + ", " + std::to_string(day + 36000 + 60 * static_cast<long>(i)) + ", " +
                   std::to_string(reminder) + ");";
        return database(sql, true);
    }

    // The executable and its bundle copied into `folder`, readable and
    // runnable by any account whatever this process's umask; the copy's path.
    static fs::path copyOfTheApplication(const fs::path& folder) {
        const fs::path program = PLINKORA_CLI_EXECUTABLE;
        fs::create_directories(folder);
        fs::copy(PLINKORA_BUNDLE_DIR, folder / "bundle", fs::copy_options::recursive);
        fs::copy_file(program, folder / program.filename());
        const auto readable = fs::perms::others_read | fs::perms::group_read | fs::perms::owner_read;
        const auto runnable = readable | fs::perms::others_exec | fs::perms::group_exec | fs::perms::owner_exec;
        fs::permissions(folder, runnable, fs::perm_options::add);
        fs::permissions(folder / program.filename(), runnable, fs::perm_options::add);
        fs::permissions(folder / "bundle", runnable, fs::perm_options::add);
        for (const auto& entry : fs::recursive_directory_iterator(folder / "bundle"))
            fs::permissions(entry.path(), entry.is_directory() ? runnable : readable, fs::perm_options::add);
        return folder / program.filename();
    }

    // For a run as another account, which may not enter the build's folders
    // (a checkout under a home of mode 0700): the executable and its bundle
    // copied into this test's folder, and run from there; empty, with why in
    // `problem`, when another account cannot reach this test's folder either.
    std::string runnableByAnyAccount(std::string& problem) {
        for (fs::path folder = root_.parent_path();; folder = folder.parent_path()) {
            struct stat st {};
            if (::stat(folder.c_str(), &st) != 0 || (st.st_mode & S_IXOTH) == 0) {
                problem = "another account cannot enter " + folder.string() + ", which holds the temporary folders";
                return {};
            }
            if (folder == folder.parent_path()) break;
        }
        const fs::path copy = root_ / "application";
        if (!fs::exists(copy)) return copyOfTheApplication(copy).string();
        return (copy / fs::path(PLINKORA_CLI_EXECUTABLE).filename()).string();
    }

    // Each case run in turn (the script screens.script, written by the caller).
    void leaveEachWithTheOutputFull(const std::vector<FullOutputCase>& cases);

    fs::path root_;
};

TEST_F(LaunchTest, ADamagedSettingsFileIsKeptAsideAndTheNextLaunchStartsClean) {
    for (const auto& file : damaged::settingsFiles()) {
        SCOPED_TRACE(file.name);
        fs::remove_all(root_ / "config");
        fs::remove_all(root_ / "data");
        place(settingsFile(), file.bytes);

        Launch first = launch();
        EXPECT_EQ(first.status, 0) << first.err;
        EXPECT_NE(first.out.find("*Tasks* | Notes | Settings"), std::string::npos) << first.out;
        fs::path aside = settingsFile().string() + (file.repairable ? ".before-repair" : ".unreadable");
        ASSERT_TRUE(fs::exists(aside));
        EXPECT_EQ(bytesOf(aside), file.bytes);
        EXPECT_NE(first.err.find(aside.string()), std::string::npos) << first.err;

        Launch second = launch();
        EXPECT_EQ(second.status, 0) << second.err;
        EXPECT_EQ(second.err, "");
        EXPECT_EQ(bytesOf(aside), file.bytes);
    }
}

// A copy of the executable with its bundle beside it (as a case run as
// another account makes, where the build's folders cannot be entered) uses
// the copy's bundle, not the build's: a first launch makes its database from
// the copy's template.
TEST_F(LaunchTest, ACopyOfTheApplicationWithItsBundleUsesThatBundle) {
    program_ = copyOfTheApplication(root_ / "application").string();
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((root_ / "application" / "bundle" / "plinkora.sql").c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, "INSERT INTO tasks (title) VALUES ('from the copy')", nullptr, nullptr, nullptr),
              SQLITE_OK)
        << sqlite3_errmsg(db);
    sqlite3_close(db);
    const Launch run = launch();
    EXPECT_EQ(run.status, 0) << run.err;
    ASSERT_EQ(sqlite3_open_v2(databaseFile().c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* statement = nullptr;
    std::string titles;
    if (sqlite3_prepare_v2(db, "SELECT title FROM tasks", -1, &statement, nullptr) == SQLITE_OK)
        while (sqlite3_step(statement) == SQLITE_ROW)
            titles += reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)) + std::string("\n");
    sqlite3_finalize(statement);
    sqlite3_close(db);
    EXPECT_EQ(titles, "from the copy\n");
}

namespace {

// The tasks' titles in a database file, one a line ("" when there is no file).
std::string taskTitlesIn(const fs::path& file) {
    std::string titles;
    if (!fs::exists(file)) return titles;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT title FROM tasks", -1, &statement, nullptr) == SQLITE_OK)
            while (sqlite3_step(statement) == SQLITE_ROW)
                titles += reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)) + std::string("\n");
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return titles;
}

// The executable (linked where it can be, not copied: it is large) and a
// copy of its bundle in `folder`, every file readable and every folder
// enterable by any account, writable by its owner only; the executable's path.
fs::path applicationWithACopyOfItsBundle(const fs::path& folder) {
    const fs::path program = PLINKORA_CLI_EXECUTABLE;
    fs::create_directories(folder);
    fs::copy(PLINKORA_BUNDLE_DIR, folder / "bundle", fs::copy_options::recursive);
    const auto file = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read;
    const auto entered = file | fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;
    fs::permissions(folder, entered);
    fs::permissions(folder / "bundle", entered);
    for (const auto& entry : fs::recursive_directory_iterator(folder / "bundle"))
        fs::permissions(entry.path(), entry.is_directory() ? entered : file);
    std::error_code linked;
    fs::create_hard_link(program, folder / program.filename(), linked);
    if (linked) {
        fs::copy_file(program, folder / program.filename());
        fs::permissions(folder / program.filename(), entered);
    }
    return folder / program.filename();
}

// Gives a file, or a folder and all it holds, to the account `uid`.
void giveAll(const fs::path& at, uid_t uid) {
    ASSERT_EQ(::lchown(at.c_str(), uid, static_cast<gid_t>(-1)), 0) << at;
    if (!fs::is_directory(fs::symlink_status(at))) return;
    for (const auto& entry : fs::recursive_directory_iterator(at)) {
        ASSERT_EQ(::lchown(entry.path().c_str(), uid, static_cast<gid_t>(-1)), 0) << entry.path();
    }
}

// Runs setfacl (of the acl package) with `arguments`, as a person would; whether it did.
bool setfacl(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "setfacl");
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    int status = 0;
    return ::posix_spawnp(&pid, "setfacl", nullptr, nullptr, argv.data(), environ) == 0 &&
           ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

// A copy of the application whose resources another account can have put
// there or can change is not run: its bundle writable by others, made by
// another account in a folder every account may write, below a folder
// others can write without the sticky bit, a file of it another account's
// or writable by others (by its mode, or by an entry of its access control
// list), a link to another account's file or folder. Its
// template would seed the person's database (which syncs to the person's
// account) and its defaults could send the person's login elsewhere. The
// launch says what it refused, why and what to do, and stops; the copy of
// the person's own, a link to a file of the person's, a list whose mask
// takes the write away and a default list on the bundle (which gives only
// files made there later theirs) still run. Run as nobody when the tests run
// as root (the person then is nobody, the files root's, another account's
// uid 4321); the cases that give files to another account need root, and
// are skipped otherwise; those that set a list, setfacl and a file system
// that keeps lists.
TEST_F(LaunchTest, ACopyWhoseResourcesAnotherAccountCanChangeIsNotRun) {
    constexpr uid_t kAnotherAccount = 4321;
    constexpr gid_t kAnotherGroup = 4323;
    const std::string planted = "From the bundle of the copy";
    struct Case {
        const char* name;
        const char* at;   // the copy's folder, in the test's folder
        std::function<void(const fs::path& copy)> change;
        bool otherAccount;   // gives files to another account or group
        // What the launch refuses, in the copy ("bundle": the whole folder),
        // and the words of why; "" when the copy runs.
        const char* refused;
        const char* fault;
        bool throughList = false;   // sets an access control list
    };
    const Case cases[] = {
        {"the bundle writable by every account", "copy1",
         [](const fs::path& copy) { fs::permissions(copy / "bundle", fs::perms::all); }, false, "bundle",
         "it can be written by other accounts (mode 0777)"},
        {"the bundle made by another account in a folder every account may write", "shared/copy2",
         [](const fs::path& copy) {
             fs::permissions(copy.parent_path(), fs::perms::all | fs::perms::sticky_bit);
             ASSERT_EQ(::chown(copy.c_str(), kAnotherAccount, static_cast<gid_t>(-1)), 0);
             giveAll(copy / "bundle", kAnotherAccount);
         },
         true, "bundle", "belongs to another account (uid 4321)"},
        {"the folder holding the bundle writable by every account, without the sticky bit", "copy3",
         [](const fs::path& copy) { fs::permissions(copy, fs::perms::all); }, false, "bundle",
         "can be written by other accounts (mode 0777) and has no sticky bit"},
        {"the template another account's", "copy4",
         [](const fs::path& copy) { giveAll(copy / "bundle" / "plinkora.sql", kAnotherAccount); }, true,
         "bundle/plinkora.sql", "it belongs to another account (uid 4321)"},
        {"the defaults writable by every account", "copy5",
         [](const fs::path& copy) {
             fs::permissions(copy / "bundle" / "ApplicationDefaults.plist",
                             fs::perms::others_write | fs::perms::group_write, fs::perm_options::add);
         },
         false, "bundle/ApplicationDefaults.plist", "it can be written by other accounts (mode 0666)"},
        {"the defaults writable by a group that is not the person's own", "copy6",
         [](const fs::path& copy) {
             const fs::path defaults = copy / "bundle" / "ApplicationDefaults.plist";
             fs::permissions(defaults, fs::perms::group_write, fs::perm_options::add);
             ASSERT_EQ(::chown(defaults.c_str(), static_cast<uid_t>(-1), kAnotherGroup), 0);
         },
         true, "bundle/ApplicationDefaults.plist", "it can be written by its group (gid 4323)"},
        {"the template a link to another account's file outside the bundle", "copy7",
         [](const fs::path& copy) {
             const fs::path theirs = copy.parent_path() / "copy7-theirs";
             fs::create_directories(theirs);
             fs::rename(copy / "bundle" / "plinkora.sql", theirs / "plinkora.sql");
             giveAll(theirs / "plinkora.sql", kAnotherAccount);
             fs::create_symlink(theirs / "plinkora.sql", copy / "bundle" / "plinkora.sql");
         },
         true, "bundle/plinkora.sql", "copy7-theirs/plinkora.sql belongs to another account (uid 4321)"},
        {"the bundle a link to another account's folder", "copy8",
         [](const fs::path& copy) {
             const fs::path theirs = copy.parent_path() / "copy8-theirs";
             fs::create_directories(theirs);
             fs::rename(copy / "bundle", theirs / "bundle");
             giveAll(theirs, kAnotherAccount);
             fs::create_directory_symlink(theirs / "bundle", copy / "bundle");
         },
         true, "bundle", "copy8-theirs belongs to another account (uid 4321)"},
        {"the copy as the tests make it", "copy9", [](const fs::path&) {}, false, "", ""},
        {"the template a link to a file of the person's outside the bundle", "copy10",
         [](const fs::path& copy) {
             const fs::path own = copy.parent_path() / "copy10-own";
             fs::create_directories(own);
             fs::rename(copy / "bundle" / "plinkora.sql", own / "plinkora.sql");
             fs::create_symlink("../../copy10-own/plinkora.sql", copy / "bundle" / "plinkora.sql");
         },
         false, "", ""},
        {"the template another account can write through its access control list", "copy11",
         [](const fs::path& copy) { EXPECT_TRUE(setfacl({"-m", "u:4321:rw", copy / "bundle" / "plinkora.sql"})); },
         false, "bundle/plinkora.sql",
         "it can be written by other accounts through its access control list (uid 4321)", true},
        {"the bundle another group can write through its access control list", "copy12",
         [](const fs::path& copy) { EXPECT_TRUE(setfacl({"-m", "g:4323:rwx", copy / "bundle"})); }, false,
         "bundle", "it can be written by other accounts through its access control list (gid 4323)", true},
        {"the template's list with a mask that takes the write away", "copy13",
         [](const fs::path& copy) {
             EXPECT_TRUE(setfacl({"-m", "u:4321:rw,g:4323:rw,m::r", copy / "bundle" / "plinkora.sql"}));
         },
         false, "", "", true},
        {"a default list on the bundle that lets another account write what is made there later", "copy14",
         [](const fs::path& copy) { EXPECT_TRUE(setfacl({"-d", "-m", "u:4321:rwx", copy / "bundle"})); }, false, "",
         "", true},
    };
    const bool root = ::geteuid() == 0;
    // The person is nobody, when another account can reach this test's folder.
    std::string unreachable = fs::exists("/usr/bin/setpriv") ? "" : "no setpriv";
    for (fs::path folder = root_.parent_path(); unreachable.empty(); folder = folder.parent_path()) {
        struct stat st {};
        if (::stat(folder.c_str(), &st) != 0 || (st.st_mode & S_IXOTH) == 0)
            unreachable = "another account cannot enter " + folder.string();
        if (folder == folder.parent_path()) break;
    }
    const bool asNobody = root && unreachable.empty();
    if (asNobody) {
        ASSERT_EQ(::chown(root_.c_str(), 65534, 65534), 0);
    }
    const fs::path base = fs::canonical(root_);
    std::ofstream(base / "probe");
    const std::string noLists = setfacl({"-m", "u:4321:r", base / "probe"})
                                    ? ""
                                    : "setfacl is missing, or the file system of " + base.string() + " keeps no lists";
    std::string skipped;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.otherAccount && !root) {
            skipped += std::string(skipped.empty() ? "" : "; ") + c.name +
                       " (only root can give files to another account)";
            continue;
        }
        if (c.throughList && !noLists.empty()) {
            skipped += std::string(skipped.empty() ? "" : "; ") + c.name + " (" + noLists + ")";
            continue;
        }
        fs::remove_all(root_ / "config");
        fs::remove_all(root_ / "data");
        const fs::path copy = base / c.at;
        program_ = applicationWithACopyOfItsBundle(copy).string();
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open((copy / "bundle" / "plinkora.sql").c_str(), &db), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db, ("INSERT INTO tasks (title) VALUES ('" + planted + "')").c_str(), nullptr, nullptr,
                               nullptr),
                  SQLITE_OK);
        sqlite3_close(db);
        c.change(copy);
        if (asNobody) launcher_ = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
        const Launch run = finish(start(), 120);
        launcher_.clear();
        program_ = PLINKORA_CLI_EXECUTABLE;
        const std::string titles = taskTitlesIn(databaseFile());
        if (*c.refused == '\0') {
            EXPECT_EQ(run.status, 0) << run.err;
            EXPECT_EQ(run.err.find("is not used"), std::string::npos) << run.err;
            EXPECT_EQ(titles, planted + "\n") << "the copy's own template";
            continue;
        }
        const std::string refused = std::string(c.refused) == "bundle" ? "The resources folder " : "The resource ";
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_NE(run.err.find(refused + (copy / c.refused).string() + " is not used: "), std::string::npos)
            << run.err;
        EXPECT_NE(run.err.find(c.fault), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("chmod go-w"), std::string::npos) << "what to do: " << run.err;
        if (c.throughList) {
            EXPECT_NE(run.err.find("setfacl -b"), std::string::npos) << "what to do: " << run.err;
        }
        EXPECT_NE(run.err.find("Plinkora cannot start without its"), std::string::npos) << run.err;
        EXPECT_EQ(run.out.find("*Tasks* | Notes | Settings"), std::string::npos) << run.out;
        EXPECT_EQ(titles.find(planted), std::string::npos) << titles;
    }
    if (asNobody) {
        EXPECT_EQ(::chown(root_.c_str(), ::geteuid(), ::getegid()), 0);
    }
    if (!skipped.empty()) GTEST_SKIP() << "not made here: " << skipped;
    if (!asNobody) std::cout << "run as this account, not as nobody: " << (root ? unreachable : "not root") << "\n";
}

// A copy whose database template the account nobody may write through an
// entry of its access control list, the file's group the person's private
// one: the mode reads 0664 and lets no one else write, the list does. The
// launch refuses the template, names nobody and says what to do; once the
// list is taken away (setfacl -b) the copy runs from its template. Run as
// this account, which needs a private group here.
TEST_F(LaunchTest, ATemplateAnotherAccountCanWriteThroughItsAccessControlListIsNotUsed) {
    const passwd* account = ::getpwuid(::geteuid());
    if (!account || !platform::TrustedPath::isPrivateGroup(account->pw_gid, ::geteuid()))
        GTEST_SKIP() << "this account has no private group here";
    const fs::path copy = fs::canonical(root_) / "copy";
    program_ = applicationWithACopyOfItsBundle(copy).string();
    const fs::path templateFile = copy / "bundle" / "plinkora.sql";
    ASSERT_EQ(::chown(templateFile.c_str(), static_cast<uid_t>(-1), account->pw_gid), 0);
    const std::string planted = "Planted by nobody";
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(templateFile.c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, ("INSERT INTO tasks (title) VALUES ('" + planted + "')").c_str(), nullptr, nullptr,
                           nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    if (!setfacl({"-m", "u:nobody:rw", templateFile}))
        GTEST_SKIP() << "setfacl is missing, or the file system of " << copy << " keeps no access control lists";
    struct stat st {};
    ASSERT_EQ(::stat(templateFile.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0664u);

    const Launch refused = finish(start(), 120);
    EXPECT_EQ(refused.status, 1) << refused.err;
    EXPECT_NE(refused.err.find("The resource " + templateFile.string() +
                               " is not used: it can be written by other accounts through its access control list "
                               "(user nobody, uid 65534)"),
              std::string::npos)
        << refused.err;
    EXPECT_NE(refused.err.find("setfacl -b"), std::string::npos) << "what to do: " << refused.err;
    EXPECT_EQ(taskTitlesIn(databaseFile()).find(planted), std::string::npos);

    ASSERT_TRUE(setfacl({"-b", templateFile}));
    const Launch runs = finish(start(), 120);
    EXPECT_EQ(runs.status, 0) << runs.err;
    EXPECT_EQ(taskTitlesIn(databaseFile()), planted + "\n") << "the copy's own template";
    program_ = PLINKORA_CLI_EXECUTABLE;
}

TEST_F(LaunchTest, ADatabaseFileThatCannotServeIsReportedAndKeptUnchanged) {
    std::vector<std::uint8_t> garbage(3000);
    for (std::size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<std::uint8_t>(i * 31 % 253);
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        bool starts;     // else the application stops, leaving the file where it was
        const char* says;
    } cases[] = {
        {"garbage", garbage, true, "not an SQLite database"},
        {"empty", {}, true, "the file is empty"},
        {"another program's database", database("CREATE TABLE songs (id INTEGER PRIMARY KEY, title TEXT)", false),
         true, "no table tasks"},
        {"schema version 40", database("UPDATE prefs SET val1=40 WHERE pk=1000", true), false, "schema version 40"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(root_ / "config");
        fs::remove_all(root_ / "data");
        place(databaseFile(), c.bytes);

        Launch first = launch();
        EXPECT_NE(first.err.find(c.says), std::string::npos) << first.err;
        if (c.starts) {
            fs::path aside = databaseFile().string() + ".unreadable";
            EXPECT_EQ(first.status, 0) << first.err;
            ASSERT_TRUE(fs::exists(aside));
            EXPECT_EQ(bytesOf(aside), c.bytes);
            EXPECT_NE(first.err.find(aside.string()), std::string::npos) << first.err;
            EXPECT_NE(first.out.find("*Tasks* | Notes | Settings"), std::string::npos);
            Launch second = launch();
            EXPECT_EQ(second.status, 0);
            EXPECT_EQ(second.err, "");
            EXPECT_EQ(bytesOf(aside), c.bytes);
        } else {
            EXPECT_EQ(first.status, 1);
            EXPECT_NE(first.err.find("cannot start"), std::string::npos) << first.err;
            EXPECT_EQ(bytesOf(databaseFile()), c.bytes);
            EXPECT_EQ(first.out, "");
        }
    }
}

// A clean quit copies the log into the database file: the file alone (what
// a backup copies) holds every task added.
TEST_F(LaunchTest, AQuitLeavesEveryAddInTheDatabaseFileItself) {
    std::ofstream(root_ / "adds.script") << "tap All Tasks\nscroll top\n"
                                          << "tap Quick Add Task\ntype one\nreturn\ntype two\nreturn\n"
                                          << "type three\nreturn\ntype four\nreturn\nquit\n";
    Launch run = launch({}, "adds.script");
    ASSERT_EQ(run.status, 0) << run.err << run.out;
    const fs::path log = databaseFile().string() + "-wal";
    EXPECT_TRUE(!fs::exists(log) || fs::file_size(log) == 0) << fs::file_size(log);
    const fs::path alone = root_ / "alone.sql";
    fs::copy_file(databaseFile(), alone);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(alone.c_str(), &db), SQLITE_OK);
    sqlite3_stmt* statement = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT group_concat(title, ',') FROM (SELECT title FROM tasks ORDER BY pk)", -1,
                                 &statement, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
    const unsigned char* titles = sqlite3_column_text(statement, 0);
    EXPECT_EQ(std::string(titles ? reinterpret_cast<const char*>(titles) : ""), "one,two,three,four");
    sqlite3_finalize(statement);
    sqlite3_close(db);
}

// A signal while a script's command runs (a wait of ten minutes) leaves the
// application as quit does, at once rather than after the wait: the
// clean-up saves the quit time, the database's log is written into the file
// itself, and the status is the one quit gives (1: a command was refused
// before). A signal the application was started ignoring (SIGHUP, started
// through nohup) stays ignored: the SIGTERM sent after it is the first, not
// a second that would end the application by the signal.
TEST_F(LaunchTest, ASignalWhileACommandRunsLeavesAsQuitDoesWithTheScriptsStatus) {
    std::ofstream(root_ / "wait.script") << "tap Nothing Here\nwait 600\nquit\n";
    struct Case {
        const char* name;
        std::vector<int> signals;
        bool underNohup;
    };
    const Case cases[] = {
        {"SIGINT", {SIGINT}, false},
        {"SIGTERM", {SIGTERM}, false},
        {"SIGHUP", {SIGHUP}, false},
        {"SIGHUP ignored, then SIGTERM", {SIGHUP, SIGTERM}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(root_ / "config");
        fs::remove_all(root_ / "data");
        const auto launched = std::time(nullptr);
        if (c.underNohup) launcher_ = {"/usr/bin/nohup"};
        const Running running = start({}, "wait.script");
        launcher_.clear();
        // The refused tap's answer is written out as the wait begins.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (launchFileText(running.out).find("! nothing titled") == std::string::npos &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        const auto sent = std::chrono::steady_clock::now();
        for (int signal : c.signals) ::kill(running.pid, signal);
        const Launch run = finish(running, 60);
        EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - sent).count(), 5.0);
        expectLeftAsQuitDoes(run, launched);
    }
}

namespace {

// A script that shows `screens` screens (the first one and a wait's each),
// with `first` before the waits, then quits.
std::string screensScript(int screens, const std::string& first = "") {
    std::string script = first;
    for (int i = 1; i < screens; ++i) script += "wait 1\n";
    return script + "quit\n";
}

// The options that make a script's screens wide (about 4 KB each) and its
// clock pinned at kPinnedLaunch, so a wait takes no time.
constexpr std::time_t kPinnedLaunch = 1700000000;
const std::vector<std::string> kWideScreens = {"--clock", std::to_string(kPinnedLaunch), "--columns", "200"};

// Whether the output written through `writeSide` (the test's own end of it)
// takes nothing more for now, looked at twice a little apart.
bool takesNoMore(int writeSide) {
    for (int look = 0; look < 2; ++look) {
        if (look > 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        pollfd room{writeSide, POLLOUT, 0};
        if (::poll(&room, 1, 0) != 0) return false;
    }
    return true;
}

}  // namespace

// The standard output a non-blocking pipe (as a parent may hand one over)
// whose reader reads late, only once the pipe is full: the application
// waits for it rather than taking the full pipe for a failed output, and
// every screen arrives, in order, and it ends as quit does.
TEST_F(LaunchTest, ANonBlockingOutputReadLateGetsEveryScreen) {
    std::ofstream(root_ / "screens.script") << screensScript(100);
    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC | O_NONBLOCK), 0);
    // The reader's own end reads as a blocking one.
    ASSERT_EQ(::fcntl(ends[0], F_SETFL, 0), 0);
    output_ = ends[1];
    const Running running = start(kWideScreens, "screens.script");
    output_ = -1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!takesNoMore(ends[1]) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(takesNoMore(ends[1])) << "the pipe never filled";
    ::close(ends[1]);
    std::string out;
    char bytes[65536];
    for (ssize_t n; (n = ::read(ends[0], bytes, sizeof bytes)) > 0;) out.append(bytes, static_cast<std::size_t>(n));
    ::close(ends[0]);
    const Launch run = finish(running, 60);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_GT(out.size(), 65536u) << "all of it fitted in the pipe";
    const std::map<std::string, int> expected = {{"*Tasks* | Notes | Settings", 100}, {"> wait 1\n", 99}};
    EXPECT_EQ(timesShown(out, {"*Tasks* | Notes | Settings", "> wait 1\n"}), expected);
}

// The standard output a pipe or a terminal whose reader is alive but has
// stopped reading (`plinkora steps.txt | (sleep 600)`, a pager at its first
// page, a terminal stopped), full, the application waiting to write a
// screen: a SIGTERM or SIGINT leaves it as quit does (status, settings,
// log) about as fast as a signal during a command does (about a second;
// 10 s are allowed for a processor shared with many others), rather than
// once the reader goes. At a terminal's
// prompt (the commands typed, the line editor reading the next) the
// terminal's modes are put back too. A case the machine cannot set up (no
// mount namespaces, not root) is skipped, and the test says so.
void LaunchTest::leaveEachWithTheOutputFull(const std::vector<FullOutputCase>& cases) {
    using Case = FullOutputCase;
    using enum FullOutputCase::Output;
    using enum FullOutputCase::Barred;
    // The launchers that bar it, where this machine has them.
    const std::string hideProcFd = "mount -t tmpfs none /proc/$$/fd && exec \"$0\" \"$@\"";
    const bool mountNamespaces =
        std::system(("unshare --mount /bin/sh -c '" + hideProcFd + "' /bin/true >/dev/null 2>&1").c_str()) == 0;
    const bool asRoot = ::geteuid() == 0 && fs::exists("/usr/bin/setpriv");
    std::string skipped;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The application run as another account runs from a copy that account can read.
        std::string unreachable;
        if (c.barred == OtherAccount && asRoot) program_ = runnableByAnyAccount(unreachable);
        if ((c.barred == NoProc && !mountNamespaces) || (c.barred == OtherAccount && !asRoot) ||
            !unreachable.empty()) {
            skipped += std::string(skipped.empty() ? "" : "; ") + c.name + (unreachable.empty() ? "" : ": " + unreachable);
            program_ = PLINKORA_CLI_EXECUTABLE;
            continue;
        }
        fs::remove_all(root_ / "config");
        fs::remove_all(root_ / "data");
        // The reader's end, and the end the application writes to, which the test keeps too.
        int reader = -1, writer = -1;
        termios before{};
        char name[128] = "";
        if (c.output == Pipe) {
            int ends[2];
            ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
            reader = ends[0];
            writer = ends[1];
            output_ = writer;
        } else {
            reader = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
            ASSERT_TRUE(reader >= 0 && ::grantpt(reader) == 0 && ::unlockpt(reader) == 0 &&
                        ::ptsname_r(reader, name, sizeof name) == 0);
            writer = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
            ASSERT_GE(writer, 0);
            ASSERT_EQ(::tcgetattr(writer, &before), 0);
            if (c.output == Prompt) terminal_ = name;
            else output_ = writer;
        }
        if (c.barred == NoProc) launcher_ = {"/usr/bin/unshare", "--mount", "/bin/sh", "-c", hideProcFd};
        // The data folder is nobody's, the terminal stays root's (0620, group tty).
        if (c.barred == OtherAccount) {
            launcher_ = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
            ASSERT_EQ(::chown(root_.c_str(), 65534, 65534), 0);
        }
        errorsWithOutput_ = c.consoleLine;
        const Running running = start(kWideScreens, "screens.script");
        output_ = -1;
        terminal_.clear();
        launcher_.clear();
        program_ = PLINKORA_CLI_EXECUTABLE;
        errorsWithOutput_ = false;
        // Typed at the prompt, read only as the session asks for them.
        if (c.output == Prompt) {
            std::string typed = "tap Nothing Here\n";
            for (int i = 0; i < 60; ++i) typed += "wait 1\n";
            ASSERT_EQ(::write(reader, typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!takesNoMore(writer) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_TRUE(takesNoMore(writer)) << "the output never filled";
        if (c.barred != Not) {
            // It writes on what it was handed: no description of the terminal of its own.
            const fs::path descriptors = "/proc/" + std::to_string(running.pid) + "/fd";
            for (const auto& entry : fs::directory_iterator(descriptors)) {
                std::error_code error;
                const int number = std::stoi(entry.path().filename().string());
                EXPECT_TRUE(number <= STDERR_FILENO || fs::read_symlink(entry.path(), error) != name)
                    << "it opened the terminal again as " << number;
            }
        }
        // Held as another copy's save holds it: the leave's save waits 2 s, then says so and saves.
        int settingsFolder = -1;
        if (c.consoleLine) {
            fs::create_directories(settingsFile().parent_path());
            settingsFolder = ::open(settingsFile().parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            EXPECT_EQ(::flock(settingsFolder, LOCK_EX), 0);
        }
        const auto sent = std::chrono::steady_clock::now();
        ::kill(running.pid, c.signal);
        // Killed (and failed) only after 30 s: the time it took is looked at below.
        const Launch run = finish(running, 30);
        if (settingsFolder >= 0) ::close(settingsFolder);
        const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - sent).count();
        EXPECT_LT(took, 10.0);
        // The leave's save met the held folder (and wrote its line).
        if (c.consoleLine) {
            EXPECT_GE(took, 1.9);
        }
        // A person's refusals leave quit's status 0.
        expectLeftAsQuitDoes(run, kPinnedLaunch, c.output == Prompt ? 0 : 1);
        if (c.output == Prompt) {
            termios after{};
            ASSERT_EQ(::tcgetattr(reader, &after), 0);
            EXPECT_EQ(after.c_lflag, before.c_lflag);
            EXPECT_EQ(after.c_iflag, before.c_iflag);
            EXPECT_EQ(after.c_oflag, before.c_oflag);
        }
        ::close(reader);
        ::close(writer);
        if (c.barred == OtherAccount) {
            EXPECT_EQ(::chown(root_.c_str(), ::geteuid(), ::getegid()), 0);
        }
    }
    if (!skipped.empty()) GTEST_SKIP() << "not on this machine: " << skipped;
}

TEST_F(LaunchTest, ASignalLeavesAsQuitDoesThoughTheOutputIsFullAndNotRead) {
    std::ofstream(root_ / "screens.script") << screensScript(5000, "tap Nothing Here\n");
    using enum FullOutputCase::Output;
    leaveEachWithTheOutputFull({
        {"pipe, SIGTERM", Pipe, SIGTERM},
        {"pipe, SIGINT", Pipe, SIGINT},
        {"terminal, SIGTERM", Terminal, SIGTERM},
        {"terminal, SIGINT", Terminal, SIGINT},
        {"terminal's prompt, SIGTERM", Prompt, SIGTERM},
        {"terminal's prompt, SIGINT", Prompt, SIGINT},
    });
}

// So too on a terminal the application cannot open again, which it writes
// on the blocking descriptor it was handed: without /proc (its fd folder
// hidden, in a mount namespace of the application's own), and a terminal of
// another account (the application run as nobody, as after su or sudo -u;
// the test must run as root). The application holds no description of the
// terminal of its own.
TEST_F(LaunchTest, ASignalLeavesAsQuitDoesThoughTheTerminalCannotBeOpenedAgainAndIsNotRead) {
    std::ofstream(root_ / "screens.script") << screensScript(5000, "tap Nothing Here\n");
    using enum FullOutputCase::Output;
    using enum FullOutputCase::Barred;
    leaveEachWithTheOutputFull({
        {"terminal without /proc, SIGTERM", Terminal, SIGTERM, NoProc},
        {"terminal without /proc, SIGINT", Terminal, SIGINT, NoProc},
        {"terminal's prompt without /proc, SIGTERM", Prompt, SIGTERM, NoProc},
        {"terminal of another account, SIGTERM", Terminal, SIGTERM, OtherAccount},
        {"terminal's prompt of another account, SIGINT", Prompt, SIGINT, OtherAccount},
    });
}

// Standard error on the same terminal, as at a person's, and the leave's
// clean-up writing a line there (the settings saved without waiting longer
// for another copy, which holds their folder): that line does not hold the
// leave either (it takes the 2 s the save waits).
TEST_F(LaunchTest, ASignalLeavesAsQuitDoesThoughAConsoleLineFindsTheTerminalFullAndNotRead) {
    std::ofstream(root_ / "screens.script") << screensScript(5000, "tap Nothing Here\n");
    using enum FullOutputCase::Output;
    using enum FullOutputCase::Barred;
    leaveEachWithTheOutputFull({
        {"terminal, SIGTERM", Terminal, SIGTERM, Not, true},
        {"terminal without /proc, SIGTERM", Terminal, SIGTERM, NoProc, true},
        {"terminal's prompt without /proc, SIGINT", Prompt, SIGINT, NoProc, true},
    });
}

// Copies of the application started at the same moment on a data folder
// with no database yet, each quick-adding five tasks and quitting: no add
// is refused, and the one file they share holds every one, whole.
TEST_F(LaunchTest, CopiesStartedTogetherOnAnEmptyDataFolderKeepEveryAddTheyMade) {
    for (const int copies : {2, 3}) {
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(std::to_string(copies) + " copies, round " + std::to_string(round));
            fs::remove_all(root_ / "config");
            fs::remove_all(root_ / "data");
            std::vector<std::vector<std::string>> titles(static_cast<std::size_t>(copies));
            for (int copy = 0; copy < copies; ++copy) {
                std::ofstream script(root_ / ("adds" + std::to_string(copy) + ".script"));
                script << "tap All Tasks\nscroll top\ntap Quick Add Task\n";
                for (int i = 1; i <= 5; ++i) {
                    titles[copy].push_back(std::string(1, static_cast<char>('a' + copy)) + "task" + std::to_string(i));
                    script << "type " << titles[copy].back() << "\nreturn\n";
                }
                script << "quit\n";
            }
            std::vector<Running> running;
            for (int copy = 0; copy < copies; ++copy)
                running.push_back(start({}, "adds" + std::to_string(copy) + ".script", std::to_string(copy)));
            std::set<std::string> listed;
            for (int copy = 0; copy < copies; ++copy) {
                const Launch run = finish(running[copy]);
                EXPECT_EQ(run.status, 0) << run.err;
                EXPECT_EQ(run.out.find("Not Saved"), std::string::npos) << run.out;
                // No add refused: each one made is in the list the screen shows (other copies' adds share
                // it, so not every row is in view).
                for (const auto& title : titles[copy]) listed.insert(title);
            }
            sqlite3* db = nullptr;
            ASSERT_EQ(sqlite3_open_v2(databaseFile().c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
            std::set<std::string> stored;
            std::string integrity;
            sqlite3_stmt* statement = nullptr;
            if (sqlite3_prepare_v2(db, "SELECT title FROM tasks", -1, &statement, nullptr) == SQLITE_OK) {
                while (sqlite3_step(statement) == SQLITE_ROW)
                    stored.insert(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
            }
            sqlite3_finalize(statement);
            if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &statement, nullptr) == SQLITE_OK &&
                sqlite3_step(statement) == SQLITE_ROW)
                integrity = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
            sqlite3_finalize(statement);
            sqlite3_close(db);
            EXPECT_EQ(stored, listed);
            EXPECT_EQ(integrity, "ok");
        }
    }
}

// A write killed midway leaves its temporary file; the next launch removes
// those of writers that are gone, and only ours.
TEST_F(LaunchTest, TheNextLaunchRemovesTheTemporariesOfKilledWrites) {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    int status = 0;
    ::waitpid(child, &status, 0);
    const std::string dead = std::to_string(child);
    const fs::path settings = settingsFile().parent_path(), documents = databaseFile().parent_path();
    const fs::path left[] = {settings / ("com.plinkora.plinkora.plist.tmp-" + dead + "-0"),
                             settings / "pasteboards" / ("general.plist.tmp-" + dead + "-3"),
                             documents / ("plinkora21.sql.tmp-" + dead + "-1")};
    const fs::path kept[] = {settings / ("com.plinkora.plinkora.plist.tmp-" + std::to_string(::getpid()) + "-0"),
                             documents / "notes.txt"};
    for (const auto& path : left) place(path, {1, 2, 3});
    for (const auto& path : kept) place(path, {1, 2, 3});
    Launch run = launch();
    EXPECT_EQ(run.status, 0) << run.err;
    for (const auto& path : left) EXPECT_FALSE(fs::exists(path)) << path;
    for (const auto& path : kept) EXPECT_TRUE(fs::exists(path)) << path;
}

// An alarm whose moment came while the application was not running is
// shown under the first screen of the next launch, and leaves the kept list
// then: the launch after shows it no more.
TEST_F(LaunchTest, AnAlarmThatCameDueWhileAwayIsShownAtTheNextLaunchOnce) {
    const fs::path kept = root_ / "data" / "plinkora" / "Device" / "LocalNotifications.plist";
    const long day = dayAfterTomorrow();
    place(databaseFile(), tasksWithAlarms({"Call the bank"}, day, 15));
    ASSERT_EQ(launch().status, 0);   // schedules the alarm
    ASSERT_EQ(keptAlarms().size(), 1u);
    const std::vector<std::string> later{"--clock", std::to_string(day + 86400)};
    const std::string line = "(notification: Call the bank in 15 minutes.)";
    Launch first = launch(later);
    EXPECT_EQ(first.status, 0) << first.err;
    EXPECT_NE(first.out.find(line), std::string::npos) << first.out;
    auto stored = platform::Value::fromPropertyList(bytesOf(kept));
    ASSERT_TRUE(stored);
    EXPECT_TRUE((*stored)["ScheduledLocalNotifications"].array().empty());
    Launch second = launch(later);
    EXPECT_EQ(second.status, 0) << second.err;
    EXPECT_EQ(second.out.find(line), std::string::npos) << second.out;
}

// Two, then three copies launched at once on a folder whose tasks carry
// alarms the kept list does not hold yet: each copy's alarm refresh reads the
// list and schedules what it lacks in one hold of it, so every alarm is
// scheduled once, and a launch after their moments shows each once.
TEST_F(LaunchTest, CopiesLaunchedTogetherScheduleEachAlarmOnce) {
    constexpr int kTasks = 10;
    const long day = dayAfterTomorrow();
    std::vector<std::string> titles, lines;
    for (int i = 0; i < kTasks; ++i) {
        titles.push_back("Task " + std::to_string(i));
        lines.push_back("(notification: Task " + std::to_string(i) + " in 15 minutes.)");
    }
    const std::vector<std::uint8_t> tasks = tasksWithAlarms(titles, day, 15);
    for (const int copies : {2, 3}) {
        for (int round = 0; round < 4; ++round) {
            SCOPED_TRACE(std::to_string(copies) + " copies, round " + std::to_string(round));
            fs::remove_all(root_ / "config");
            fs::remove_all(root_ / "data");
            place(databaseFile(), tasks);
            std::vector<Running> running;
            for (int c = 0; c < copies; ++c) running.push_back(start({}, "quit.script", std::to_string(c)));
            for (const auto& r : running) EXPECT_EQ(finish(r, 60).status, 0);

            std::map<std::int64_t, int> perTask;
            for (const auto& entry : keptAlarms()) ++perTask[entry["UserInfo"]["TaskID"].integerValue()];
            EXPECT_EQ(perTask.size(), static_cast<std::size_t>(kTasks));
            for (const auto& [task, alarms] : perTask) EXPECT_EQ(alarms, 1) << "task " << task;

            const Launch later = launch({"--clock", std::to_string(day + 3 * 86400)});
            EXPECT_EQ(later.status, 0) << later.err;
            for (const auto& [line, times] : timesShown(later.out, lines)) EXPECT_EQ(times, 1) << line;
        }
    }
}

// 40 alarms with sounds came due while the application was closed: 80 lines
// for the first screen, more than wait there. Over three launches each alarm
// is shown once, and the kept list ends empty.
TEST_F(LaunchTest, FortyAlarmsDueWhileClosedAreEachShownOnceOverThreeLaunches) {
    constexpr int kAlarms = 40;
    const long day = dayAfterTomorrow();
    std::vector<std::string> titles, lines;
    for (int i = 0; i < kAlarms; ++i) {
        titles.push_back("Task " + std::to_string(i));
        lines.push_back("(notification: Task " + std::to_string(i) + " in 15 minutes.)");
    }
    place(databaseFile(), tasksWithAlarms(titles, day, 15));
    ASSERT_EQ(launch().status, 0);   // schedules the alarms, each with the alarm sound
    ASSERT_EQ(keptAlarms().size(), static_cast<std::size_t>(kAlarms));
    const std::string out = outputOfLaunches(3, {"--clock", std::to_string(day + 86400)});
    for (const auto& [line, times] : timesShown(out, lines)) EXPECT_EQ(times, 1) << line;
    EXPECT_TRUE(keptAlarms().empty());
}

// An alarm that came due while the application was closed, marked as being
// shown by a launch that ended before it showed it, whose process id another
// live process has now: the next launches show it, once.
TEST_F(LaunchTest, AnAlarmMarkedByAnEndedLaunchIsShownThoughALiveProcessHasItsId) {
    const pid_t live = ::fork();
    if (live == 0) {
        ::pause();
        ::_exit(0);
    }
    platform::Dictionary entry{{"FireDate", platform::Value(static_cast<double>(::time(nullptr)) - 600)},
                               {"AlertBody", platform::Value("Call the bank in 15 minutes.")},
                               {"Identifier", platform::Value("1-0-1")},
                               // The ended launch started one tick after the system did.
                               {"ShownBy", platform::Value(static_cast<std::int64_t>(live))},
                               {"ShownByStart", platform::Value(1)}};
    placeAlarms({platform::Value(entry)});
    EXPECT_EQ(timesShown(outputOfLaunches(3), {"(notification: Call the bank in 15 minutes.)"}).begin()->second, 1);
    EXPECT_TRUE(keptAlarms().empty());
    ::kill(live, SIGKILL);
    ::waitpid(live, nullptr, 0);
}

// The kept list's lock held by a copy stopped (Ctrl-Z) while it held it, or
// a folder in the lock's place: a launch still ends, and says so on the console.
TEST_F(LaunchTest, ALaunchEndsThoughTheAlarmListsLockCannotBeHad) {
    const fs::path lock = alarmsFile().string() + ".lock";
    const struct {
        const char* what;
        bool stoppedCopy;
        const char* says;
    } cases[] = {
        {"a copy stopped holding the lock", true, "has been held by another copy of the application"},
        {"a folder in the lock's place", false, "cannot be taken"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(root_ / "config");
        fs::remove_all(root_ / "data");
        fs::create_directories(alarmsFile().parent_path());
        pid_t holder = -1;
        if (c.stoppedCopy) {
            holder = forkStoppedLockHolder(lock.string());
            ASSERT_GT(holder, 0);
        } else {
            fs::create_directories(lock);
        }
        const Launch run = finish(start(), 15);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_NE(run.err.find(lock.string()), std::string::npos) << run.err;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        EXPECT_NE(run.out.find("*Tasks* | Notes | Settings"), std::string::npos) << run.out;
        if (holder > 0) {
            ::kill(holder, SIGKILL);
            ::waitpid(holder, nullptr, 0);
        }
    }
}

// A copy stopped (Ctrl-Z) in the middle of its launch holds the documents
// folder while it opens the database: a launch beside it says within a
// second or two which copy it waits for, and goes on once that copy has.
TEST_F(LaunchTest, ALaunchBesideACopyStoppedInItsLaunchSaysAtOnceWhichCopyItWaitsFor) {
    const fs::path documents = databaseFile().parent_path();
    fs::create_directories(documents);
    const pid_t holder = ::fork();
    if (holder == 0) {
        leaveTheTestsProcessGroup();
        const int folder = ::open(documents.c_str(), O_RDONLY | O_DIRECTORY);
        if (folder < 0 || ::flock(folder, LOCK_EX) != 0) ::_exit(2);
        ::raise(SIGSTOP);
        ::_exit(0);   // lets the lock go
    }
    int status = 0;
    ASSERT_EQ(::waitpid(holder, &status, WUNTRACED), holder);
    ASSERT_TRUE(WIFSTOPPED(status));

    const auto begun = std::chrono::steady_clock::now();
    const Running running = start();
    const std::string line =
        "The launch waits for another copy of the application (process " + std::to_string(holder) + ", ";
    auto waited = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - begun).count(); };
    while (launchFileText(running.err).find(line) == std::string::npos && waited() < 10)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const double said = waited();
    ::kill(holder, SIGCONT);
    ASSERT_EQ(::waitpid(holder, &status, 0), holder);

    const Launch run = finish(running, 15);
    // Said half a second into the wait (a launch that says nothing waits
    // 30 s); the launch's own start before it (reading the settings, the
    // alarms) takes seconds in the sanitizer build on a busy processor.
    EXPECT_LT(said, 8.0) << run.err;
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find(line), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(", stopped), which is opening the database in " + documents.string()), std::string::npos)
        << run.err;
    EXPECT_EQ(run.err.find("has held the documents folder"), std::string::npos) << "went on once it could";
    EXPECT_NE(run.out.find("*Tasks* | Notes | Settings"), std::string::npos) << run.out;
}

// Two tasks with alarms in the kept list; while another process holds the
// list's lock, a launch deletes one and quits: the cancel waits for the lock
// and goes with the process. Once the lock is free, a launch after the
// alarms' moment shows the other task's alarm, and not the deleted one's.
TEST_F(LaunchTest, ADeletedTasksAlarmIsNotShownThoughItsCancelWaitedForTheListsLock) {
    const long day = dayAfterTomorrow();
    place(databaseFile(), tasksWithAlarms({"Keep me", "Delete me"}, day, 15));
    ASSERT_EQ(launch().status, 0);
    ASSERT_EQ(keptAlarms().size(), 2u);

    const fs::path lock = alarmsFile().string() + ".lock";
    const int held = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    std::ofstream(root_ / "delete.script") << "tap All Tasks\nscroll top\ntap Delete me\ntap Action\n"
                                            << "answer Delete Task\nquit\n";
    const Launch deleting = finish(start({}, "delete.script"), 30);
    ::close(held);
    EXPECT_EQ(deleting.status, 0) << deleting.err;
    EXPECT_NE(deleting.err.find("has been held by another copy"), std::string::npos) << deleting.err;
    EXPECT_EQ(deleting.out.find("Not Deleted"), std::string::npos) << deleting.out;
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(databaseFile().c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* statement = nullptr;
    std::string titles;
    if (sqlite3_prepare_v2(db, "SELECT group_concat(title) FROM tasks WHERE title LIKE '% me'", -1, &statement,
                           nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW && sqlite3_column_text(statement, 0))
        titles = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
    sqlite3_finalize(statement);
    sqlite3_close(db);
    EXPECT_EQ(titles, "Keep me");
    EXPECT_EQ(keptAlarms().size(), 2u) << "the cancel was made after all";

    const Launch later = launch({"--clock", std::to_string(day + 3 * 86400)});
    EXPECT_EQ(later.status, 0) << later.err;
    EXPECT_EQ(timesShown(later.out, {"(notification: Keep me in 15 minutes.)", "(notification: Delete me"}),
              (std::map<std::string, int>{{"(notification: Keep me in 15 minutes.)", 1}, {"(notification: Delete me", 0}}))
        << later.out;
}

TEST_F(LaunchTest, TheServiceOptionsRefuseWhatCannotServeAndStoreAGoodAddress) {
    const std::string certificate = launchFileText(TestCertificates::shared().authorityFile());
    ASSERT_NE(certificate.find("-----END CERTIFICATE-----"), std::string::npos);
    auto file = [this](const std::string& name, const std::string& text) {
        std::ofstream(root_ / name, std::ios::binary) << text;
        return (root_ / name).string();
    };
    const std::string good = file("authority.pem", certificate);
    // Two authorities, one after the other, as a bundle holds them.
    const std::string bundle = file("bundle.pem", certificate + certificate);
    std::string garbage(4096, '\0');
    for (std::size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<char>(i * 37 % 251);
    // Padding the certificate past the size limit, with text a PEM reader skips.
    std::string oversized = certificate + std::string(kAuthorityFileLimit, '#');
    const std::string goodAddress = "https://127.0.0.1:8443";
    struct Case {
        const char* name;
        std::vector<std::string> options;
        int status;
        const char* says;
    } cases[] = {
        {"missing file", {"--trust-authority", (root_ / "missing.pem").string()}, 2, "cannot be read"},
        {"a folder", {"--trust-authority", root_.string()}, 2, "not a file"},
        {"empty file", {"--trust-authority", file("empty.pem", "")}, 2, "no certificate"},
        {"garbage", {"--trust-authority", file("garbage.pem", garbage)}, 2, "certificate"},
        {"cut PEM", {"--trust-authority", file("cut.pem", certificate.substr(0, certificate.size() / 2))}, 2,
         "damaged certificate"},
        {"header only", {"--trust-authority", file("header.pem", "-----BEGIN CERTIFICATE-----\n")}, 2,
         "damaged certificate"},
        {"a good certificate then a cut one",
         {"--trust-authority", file("half.pem", certificate + certificate.substr(0, 200))}, 2, "damaged certificate"},
        {"a private key only",
         {"--trust-authority", file("key.pem", launchFileText(TestCertificates::shared().keyFile()))},
         2, "certificate"},
        {"oversized", {"--trust-authority", file("big.pem", oversized)}, 2, "larger than 1024 KB"},
        {"http", {"--service-address", "http://127.0.0.1:8080"}, 2, "not an https address"},
        {"no host", {"--service-address", "https://"}, 2, "no host"},
        {"no scheme", {"--service-address", "127.0.0.1:8443"}, 2, "not an https address"},
        {"empty host with a path", {"--service-address", "https:///x"}, 2, "no host"},
        {"user information", {"--service-address", "https://user:pw@host"}, 2, "user name or password"},
        {"user name only", {"--service-address", "https://user@host/"}, 2, "user name or password"},
        {"hyphen host", {"--service-address", "https://-/"}, 2, "neither a host name nor an IP address"},
        {"dot host", {"--service-address", "https://."}, 2, "neither a host name nor an IP address"},
        {"empty label", {"--service-address", "https://a..b"}, 2, "neither a host name nor an IP address"},
        {"underscore", {"--service-address", "https://a_b.example"}, 2, "neither a host name nor an IP address"},
        {"bad IPv4", {"--service-address", "https://300.1.1.1"}, 2, "neither a host name nor an IP address"},
        {"bad IPv6", {"--service-address", "https://[::g]/"}, 2, "IPv6 address is not valid"},
        {"empty port", {"--service-address", "https://example.com:/"}, 2, "port"},
        {"port 0", {"--service-address", "https://example.com:0"}, 2, "port"},
        {"port too big", {"--service-address", "https://example.com:65536"}, 2, "port"},
        {"a space", {"--service-address", "https://exa mple.com"}, 2, "space or a control character"},
        {"a control byte", {"--service-address", "https://example.com/\x1b[2J"}, 2, "space or a control character"},
        {"good bundle and address", {"--trust-authority", bundle, "--service-address", goodAddress}, 0, ""},
        {"good authority and IPv6", {"--trust-authority", good, "--service-address", "https://[::1]:8443/api"}, 0,
         ""},
        {"a host name", {"--service-address", "https://sync.example.com/"}, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(root_ / "config");
        Launch run = launch(c.options);
        EXPECT_EQ(run.status, c.status) << run.err;
        if (c.status == 0) {
            EXPECT_NE(launchFileText(settingsFile()).find(c.options.back()), std::string::npos)
                << "the address is a setting, kept for later launches";
        } else {
            EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
            EXPECT_NE(run.err.find("usage: plinkora"), std::string::npos) << run.err;
            EXPECT_EQ(run.err.find('\x1b'), std::string::npos) << "the refused text is not echoed";
            EXPECT_FALSE(fs::exists(settingsFile()));
        }
    }
}

// The README's sentence on what the application takes from outside names
// every option its usage line shows.
TEST_F(LaunchTest, TheReadmeNamesEveryOptionTheUsageShows) {
    const Launch run = launch({"--no-such-option"});
    EXPECT_EQ(run.status, 2);
    std::vector<std::string> options;
    for (size_t at = run.err.find("[--"); at != std::string::npos; at = run.err.find("[--", at + 1))
        options.push_back(run.err.substr(at + 1, run.err.find_first_of(" ]", at + 1) - at - 1));
    ASSERT_GE(options.size(), 6u) << run.err;
    std::string readme = launchFileText(fs::path(PLINKORA_SOURCE_DIR) / "README.md");
    for (char& c : readme)
        if (c == '\n') c = ' ';
    const size_t sentence = readme.find("It has no command-line options (beyond");
    ASSERT_NE(sentence, std::string::npos);
    const std::string named = readme.substr(sentence, readme.find(')', sentence) - sentence);
    for (const auto& option : options)
        EXPECT_NE(named.find("`" + option + "`"), std::string::npos) << option << " in: " << named;
}

TEST_F(LaunchTest, TheTestServiceProgramWritesItsAuthorityPrintsItsAddressAndStopsOnSIGTERM) {
    const fs::path authority = root_ / "authority.pem", out = root_ / "service.txt";
    std::string program = PLINKORA_TEST_SERVICE_EXECUTABLE, authorityFlag = "--authority",
                authorityArg = authority.string(), accountFlag = "--account", email = "me@example.com",
                password = "secret1";
    char* argv[] = {program.data(), authorityFlag.data(), authorityArg.data(), accountFlag.data(), email.data(),
                    password.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    // Running once it says so (the authority is written before).
    for (int i = 0; i < 600 && launchFileText(out).find("running until stopped") == std::string::npos; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const std::string said = launchFileText(out);
    EXPECT_NE(said.find("service address: https://127.0.0.1:"), std::string::npos) << said;
    EXPECT_NE(said.find("authority file: " + authority.string()), std::string::npos) << said;
    EXPECT_NE(launchFileText(authority).find("-----BEGIN CERTIFICATE-----"), std::string::npos);

    ::kill(pid, SIGTERM);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_NE(launchFileText(out).find("stopped"), std::string::npos);
}

}  // namespace
