// Launching the built terminal application with damaged settings and
// database files, each in its own temporary data and configuration folders;
// its service options; and the local test service run as a program.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/AtomicFile.hpp"
#include "tests/support/DamagedPropertyLists.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;

std::string textOf(const fs::path& path) {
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

    void place(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
        fs::create_directories(path.parent_path());
        ASSERT_TRUE(platform::AtomicFile::write(path.string(), bytes, 0600));
    }

    // Runs the application on a script that quits at once, with the data and
    // configuration folders in this test's folder; `options` come before the script.
    Launch launch(std::vector<std::string> options = {}) {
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
        std::string program = PLINKORA_CLI_EXECUTABLE, script = (root_ / "quit.script").string();
        std::vector<char*> argv{program.data()};
        for (auto& option : options) argv.push_back(option.data());
        argv.push_back(script.data());
        argv.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, (root_ / "out.txt").c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, (root_ / "err.txt").c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        pid_t pid = 0;
        Launch result;
        int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        EXPECT_EQ(spawned, 0) << program;
        if (spawned != 0) return result;
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        EXPECT_TRUE(WIFEXITED(status)) << "the application ended by signal " << WTERMSIG(status);
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        result.out = textOf(root_ / "out.txt");
        result.err = textOf(root_ / "err.txt");
        return result;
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

TEST_F(LaunchTest, TheServiceOptionsRefuseWhatCannotServeAndStoreAGoodAddress) {
    std::ofstream(root_ / "authority.pem") << "-----BEGIN CERTIFICATE-----\n";
    struct Case {
        std::vector<std::string> options;
        int status;
    } cases[] = {
        {{"--trust-authority", (root_ / "missing.pem").string()}, 2},
        {{"--trust-authority", root_.string()}, 2},   // a folder
        {{"--service-address", "http://127.0.0.1:8080"}, 2},   // certificates are always checked
        {{"--service-address", "https://"}, 2},
        {{"--service-address", "127.0.0.1:8443"}, 2},
        {{"--trust-authority", (root_ / "authority.pem").string(), "--service-address", "https://127.0.0.1:8443"}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options.back());
        fs::remove_all(root_ / "config");
        Launch run = launch(c.options);
        EXPECT_EQ(run.status, c.status) << run.err;
        if (c.status == 0) {
            EXPECT_NE(textOf(settingsFile()).find("https://127.0.0.1:8443"), std::string::npos)
                << "the address is a setting, kept for later launches";
        } else {
            EXPECT_NE(run.err.find("usage: plinkora"), std::string::npos) << run.err;
            EXPECT_FALSE(fs::exists(settingsFile()));
        }
    }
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
    for (int i = 0; i < 600 && textOf(out).find("running until stopped") == std::string::npos; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const std::string said = textOf(out);
    EXPECT_NE(said.find("service address: https://127.0.0.1:"), std::string::npos) << said;
    EXPECT_NE(said.find("authority file: " + authority.string()), std::string::npos) << said;
    EXPECT_NE(textOf(authority).find("-----BEGIN CERTIFICATE-----"), std::string::npos);

    ::kill(pid, SIGTERM);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_NE(textOf(out).find("stopped"), std::string::npos);
}

}  // namespace
