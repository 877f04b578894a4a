#include "platform/ProcessIdentity.hpp"

#include <charconv>
#include <fstream>
#include <sstream>

namespace platform {

namespace {

std::string bootID() {
    std::ifstream in("/proc/sys/kernel/random/boot_id");
    std::string id;
    std::getline(in, id);
    return id;
}

// The state letter and start time of a process from /proc/<pid>/stat; false when it cannot be read.
bool readStat(pid_t pid, char& state, std::string& startTime) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(in, line)) return false;
    // The command's name is in parentheses and may hold any character: the fields follow the last ')'.
    const std::size_t close = line.rfind(')');
    if (close == std::string::npos) return false;
    std::istringstream fields(line.substr(close + 1));
    std::string field;
    // Field 3 is the state, field 22 the start time.
    for (int n = 3; n <= 22 && fields >> field; ++n) {
        if (n == 3) state = field.empty() ? '?' : field[0];
        if (n == 22) {
            startTime = field;
            return true;
        }
    }
    return false;
}

std::string identityOf(const std::string& boot, pid_t pid) {
    char state = '?';
    std::string start;
    if (boot.empty() || !readStat(pid, state, start)) return {};
    return boot + " " + std::to_string(pid) + " " + start;
}

}  // namespace

std::string ProcessIdentity::ofProcess(pid_t pid) { return pid > 0 ? identityOf(bootID(), pid) : std::string(); }

bool ProcessIdentity::isRunning(const std::string& identity) {
    std::istringstream in(identity);
    std::string boot, pidText, start, rest;
    if (!(in >> boot >> pidText >> start) || (in >> rest)) return false;
    pid_t pid = 0;
    if (std::from_chars(pidText.data(), pidText.data() + pidText.size(), pid).ptr != pidText.data() + pidText.size() ||
        pid <= 0)
        return false;
    if (boot != bootID()) return false;
    char state = '?';
    std::string startNow;
    if (!readStat(pid, state, startNow) || startNow != start) return false;
    // Z: ended, not yet waited for; X: being removed.
    return state != 'Z' && state != 'X';
}

}  // namespace platform
