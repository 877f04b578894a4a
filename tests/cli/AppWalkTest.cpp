// The scripted walk through the built terminal application on a fresh data
// folder (pinned clock, zone and locale; the service address at the local
// test service): six launches (the fifth a tablet's), their screens compared
// with the expected ones, and what they leave in the database and the
// settings.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/Paths.hpp"
#include "platform/UserDefaults.hpp"
#include "shell/PZPrefs.hpp"
#include "sync/Network.hpp"
#include "tests/support/LocalTestService.hpp"
#include "tests/support/TestEnvironment.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr double kStart = 1767225600;  // 2026-01-01 00:00 UTC

std::string textOf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

class AppWalkTest : public TestEnvironment {
protected:
    fs::path home() const { return root() / "walk"; }

    // Runs the application on one script of tests/cli with the clock pinned at
    // `clock`; `status` is the exit status expected (1: a command was refused).
    std::string run(const std::string& script, double clock, const std::string& device = "phone", int status = 0) {
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) {
            std::string entry(*e);
            for (const char* drop : {"XDG_DATA_HOME=", "XDG_CONFIG_HOME=", "TZ=", "LANG=", "LC_ALL=", "LANGUAGE="})
                if (entry.rfind(drop, 0) == 0) entry.clear();
            if (!entry.empty()) env.push_back(entry);
        }
        env.push_back("XDG_DATA_HOME=" + (home() / "data").string());
        env.push_back("XDG_CONFIG_HOME=" + (home() / "config").string());
        env.push_back("TZ=UTC");
        env.push_back("LANG=en_US.UTF-8");
        std::vector<char*> envp;
        for (auto& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        std::string program = PLINKORA_CLI_EXECUTABLE, clockArg = std::to_string(static_cast<long long>(clock));
        std::string file = std::string(PLINKORA_SOURCE_DIR) + "/tests/cli/" + script;
        std::string clockFlag = "--clock", deviceFlag = "--device", deviceArg = device;
        char* argv[] = {program.data(), clockFlag.data(), clockArg.data(), deviceFlag.data(), deviceArg.data(),
                        file.data(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, (home() / "out.txt").c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, (home() / "err.txt").c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        pid_t pid = 0;
        int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data());
        posix_spawn_file_actions_destroy(&actions);
        EXPECT_EQ(spawned, 0);
        if (spawned != 0) return {};
        int exit = 0;
        while (::waitpid(pid, &exit, 0) < 0 && errno == EINTR) {
        }
        EXPECT_TRUE(WIFEXITED(exit) && WEXITSTATUS(exit) == status) << script << ": " << textOf(home() / "err.txt");
        return "## " + script + "\n" + textOf(home() / "out.txt");
    }

    // The application's settings and secrets, read and written from here.
    void useApplicationsFolders() {
        platform::Paths::setPreferences((home() / "config" / "plinkora").string());
        platform::Paths::setSecrets((home() / "data" / "plinkora" / "Private").string());
        platform::UserDefaults::standard().reset();
        platform::UserDefaults::standard().reload();
    }

    std::string query(const std::string& sql) {
        sqlite3* db = nullptr;
        std::string out;
        std::string path = (home() / "data" / "plinkora" / "Documents" / "plinkora21.sql").string();
        if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK)
            sqlite3_exec(
                db, sql.c_str(),
                [](void* o, int n, char** v, char**) {
                    for (int i = 0; i < n; ++i) *static_cast<std::string*>(o) += std::string(v[i] ? v[i] : "") + ";";
                    return 0;
                },
                &out, nullptr);
        sqlite3_close(db);
        return out;
    }
};

TEST_F(AppWalkTest, AWalkThroughSevenLaunchesShowsTheExpectedScreens) {
    LocalTestService service;
    fs::create_directories(home());
    useApplicationsFolders();
    Network::setServiceAddress(service.address());
    platform::UserDefaults::standard().synchronize();

    std::string walk = run("AppWalk.first.script", kStart);
    EXPECT_EQ(query("SELECT val1 FROM prefs WHERE pk=1000"), "31;");
    EXPECT_EQ(query("SELECT title FROM tasks"), "Buy milk;");
    useApplicationsFolders();
    EXPECT_EQ(PZPrefs::quitTime(), static_cast<long>(kStart));

    const double second = kStart + 3600;
    PZPrefs::setPasscode("2580");
    PZPrefs::setPasscodeTimeout(300);
    PZPrefs::setStartPageName("WhereverIWas");
    PZPrefs::setLastSuccessfulAuthentication(platform::Date{second});
    platform::UserDefaults::standard().synchronize();
    walk += run("AppWalk.passcode.script", second);
    useApplicationsFolders();
    EXPECT_EQ(PZPrefs::quitTime(), static_cast<long>(second + 901)) << "written once, at the quit";
    EXPECT_TRUE(PZPrefs::passcodeMatches("2580"));

    walk += run("AppWalk.again.script", second + 1000);

    // The fourth launch opens the list of all tasks (the passcode is off).
    const double fourth = second + 2000;
    useApplicationsFolders();
    PZPrefs::setPasscode("");
    PZPrefs::setStartPageName("TasksAllTasks");
    platform::UserDefaults::standard().synchronize();
    walk += run("AppWalk.tasks.script", fourth);
    EXPECT_EQ(query("SELECT title, completed > 0, starred FROM tasks ORDER BY pk"),
              "Buy milk;0;1;Call the bank;1;0;");

    // The fifth launch is a tablet's, on the same list.
    walk += run("AppWalk.tablet.script", fourth + 1000, "tablet", 1);  // the tab refused under the alert
    EXPECT_EQ(query("SELECT title, completed > 0 FROM tasks ORDER BY pk"), "Buy milk;1;Call the bank;1;")
        << "the task found by the search was completed";

    // The sixth launch, a phone's again, on the same list: a task added and
    // worked with on its details screen.
    walk += run("AppWalk.details.script", fourth + 2000);
    EXPECT_EQ(query("SELECT title, starred, completed, note FROM tasks WHERE title = 'Pay rent'"),
              "Pay rent;1;0;Ask the landlord first;");

    // The seventh launch, a phone's again, works a new task's actions; one user
    // can be handed tasks.
    useApplicationsFolders();
    PZPrefs::setListOfAssignableUsers({{"Ann", platform::Value(7)}});
    platform::UserDefaults::standard().synchronize();
    walk += run("AppWalk.actions.script", fourth + 4000);
    EXPECT_EQ(query("SELECT title, assignedUserID FROM tasks WHERE title LIKE 'Milk%' ORDER BY pk"),
              "Milk & <b>eggs</b>;7;Milk & <b>eggs</b>;0;")
        << "the task was handed to Ann, its clone stays the user's own";
    EXPECT_EQ(walk, textOf(std::string(PLINKORA_SOURCE_DIR) + "/tests/cli/AppWalk.expected"));
    // Neither the settings nor the screens hold the passcode.
    EXPECT_EQ(textOf(home() / "config" / "plinkora" / "com.plinkora.plinkora.plist").find("2580"), std::string::npos);
    EXPECT_EQ(walk.find("2580"), std::string::npos);
    if (std::getenv("PLINKORA_WALK_OUT")) std::ofstream(std::getenv("PLINKORA_WALK_OUT")) << walk;
}

}  // namespace
