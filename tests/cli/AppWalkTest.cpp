// The scripted walks through the built terminal application on a fresh data
// folder (pinned clock, zone and locale; the service address at the local
// test service): seven launches (the fifth a tablet's); two launches syncing
// with the local test service through the application's own options; two
// on the tasks home, sort and filter; two setting a task's fields through
// their editors (a tablet's popover, then a phone's pushed screens); three on
// the notebook tab; one expanding a snippet in the note editor; the tablet's
// navigation column; the group lists opened from the homes' section
// disclosures (a phone's, a tablet's); the settings pages (fields, alarms,
// reminders, folders, location alarms with the logs, about, help, purge); a
// folder and a place added from a task's field editor; the nearby map;
// location alerts switched on and alerting again after a relaunch; an
// alarm whose moment comes between two runs; lists sorted by Importance
// first writing nothing to the error stream; a
// tablet's panes worked by their own addresses and buttons; a tablet run
// that leaves the phone's start page as chosen; a phone and a tablet in a
// terminal of 80 columns and 24 rows paging logs and reaching every row; an
// 80-column phone and tablet setting and entering a passcode and tapping a
// title, a note line and a pin by texts holding a "#"; a hundred quick adds
// after a login, each synced on edit; a quick add left at a quit, deleted
// after the relaunch, sparing another device's task of its title on the
// service; a page renamed in one launch after
// it was added in another, moving on its sorted list; an open tag list
// through dozens of syncs of an account of thousands of tagged tasks; twelve
// tasks in seven due-date sections worked as a new user did, what cannot be
// done as typed refused with the reason; a login and a passcode the
// secrets folder cannot take, said and not half kept; their screens
// compared with the expected ones, and what they leave in the database, the
// settings and the service.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <utmp.h>

#include <algorithm>
#include <cctype>
#include <clocale>
#include <cwchar>
#include <locale.h>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <locale.h>
#include <mutex>
#include <sstream>
#include <atomic>
#include <chrono>
#include <thread>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/AtomicFile.hpp"
#include "platform/Driver.hpp"
#include "platform/Pasteboard.hpp"
#include "platform/Paths.hpp"
#include "platform/UserDefaults.hpp"
#include "platform/Value.hpp"
#include "shell/PZPrefs.hpp"
#include "store/AccountLink.hpp"
#include "snippets/SNPSnippetsController.hpp"
#include "store/Location.hpp"
#include "sync/Network.hpp"
#include "tests/support/LocalTestService.hpp"
#include "tests/support/LocalTestServiceSearches.hpp"
#include "tests/support/LockedFolder.hpp"
#include "tests/support/StoppedCopy.hpp"
#include "tests/support/TestCertificates.hpp"
#include "tests/support/TestEnvironment.hpp"
#include "tests/support/WriteTrouble.hpp"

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

// A terminal's cells as the bytes written to it leave them, for what a
// test reads back from a pseudo-terminal: UTF-8 text (a wide character in
// two cells, moved to the next row where it does not fit; a character of
// no width put in the cell of the one before it), a row filled to its end
// wrapping at the next character, scrolling at the last row, the carriage
// return, newline, backspace and tab, and the CSI sequences a line editor
// and the screens use (cursor moves, erasing, deleting and inserting
// characters; the rest is ignored). It does not re-wrap its rows when
// resized (as a pseudo-terminal keeps nothing, the test says the size).
class TerminalCells {
public:
    TerminalCells(int rows, int columns)
        : rows_(rows), columns_(columns), cells_(static_cast<std::size_t>(rows), blankRow()) {}

    void feed(std::string_view bytes) {
        locale_t utf8 = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
        locale_t before = utf8 ? ::uselocale(utf8) : nullptr;
        for (const char b : bytes) take(static_cast<unsigned char>(b));
        if (utf8) {
            ::uselocale(before);
            ::freelocale(utf8);
        }
    }

    // A row's text, its cells in order (a wide character once), blanks at its end left out.
    std::string row(int r) const {
        std::string text;
        for (const Cell& cell : cells_[static_cast<std::size_t>(r)])
            if (!cell.second) text += cell.text.empty() ? " " : cell.text;
        return text.substr(0, text.find_last_not_of(' ') + 1);
    }
    int cursorRow() const { return row_; }
    int cursorColumn() const { return column_; }

private:
    struct Cell {
        std::string text;      // a character and the characters of no width on it
        bool second = false;   // the second cell of a wide character
    };
    std::vector<Cell> blankRow() const { return std::vector<Cell>(static_cast<std::size_t>(columns_)); }
    Cell& at(int r, int c) { return cells_[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)]; }

    void take(unsigned char b) {
        if (state_ == State::Escape) {
            if (b == '[') {
                state_ = State::Csi;
                csi_.clear();
            } else {
                state_ = (b == '(' || b == ')') ? State::Charset : State::Text;
            }
            return;
        }
        if (state_ == State::Charset) {
            state_ = State::Text;
            return;
        }
        if (state_ == State::Csi) {
            if (b >= 0x40 && b <= 0x7E) {
                state_ = State::Text;
                control(static_cast<char>(b));
            } else {
                csi_ += static_cast<char>(b);
            }
            return;
        }
        if (!utf8_.empty() || b >= 0x80) {
            utf8_ += static_cast<char>(b);
            const auto lead = static_cast<unsigned char>(utf8_[0]);
            const std::size_t length = lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
            if (utf8_.size() < length) return;
            std::mbstate_t state{};
            wchar_t wide = 0;
            const std::size_t got = std::mbrtowc(&wide, utf8_.data(), utf8_.size(), &state);
            std::string character = std::move(utf8_);
            utf8_.clear();
            put(character, got == static_cast<std::size_t>(-1) || got == static_cast<std::size_t>(-2)
                               ? 1 : ::wcwidth(wide));
            return;
        }
        switch (b) {
        case 0x1B: state_ = State::Escape; return;
        case '\r': column_ = 0; pending_ = false; return;
        case '\n': down(); return;
        case '\b': if (column_ > 0 && !pending_) --column_; pending_ = false; return;
        case '\t': column_ = std::min(columns_ - 1, (column_ / 8 + 1) * 8); return;
        default:
            if (b >= 0x20 && b < 0x7F) put(std::string(1, static_cast<char>(b)), 1);
        }
    }

    void down() {
        if (row_ + 1 < rows_) {
            ++row_;
            return;
        }
        cells_.erase(cells_.begin());
        cells_.push_back(blankRow());
    }

    void put(const std::string& character, int width) {
        if (width <= 0) {
            // On the character before the cursor (the one written last).
            int c = pending_ ? column_ : column_ - 1;
            while (c > 0 && at(row_, c).second) --c;
            if (c >= 0) at(row_, c).text += character;
            return;
        }
        if (pending_ || column_ + width > columns_) {
            down();
            column_ = 0;
            pending_ = false;
        }
        clearCell(row_, column_);
        at(row_, column_).text = character;
        if (width == 2 && column_ + 1 < columns_) {
            clearCell(row_, column_ + 1);
            at(row_, column_ + 1).second = true;
        }
        column_ += width;
        if (column_ >= columns_) {
            column_ = columns_ - 1;
            pending_ = true;
        }
    }

    // A cell written over: a wide character it was part of goes whole.
    void clearCell(int r, int c) {
        Cell& cell = at(r, c);
        if (cell.second && c > 0) at(r, c - 1) = Cell{};
        if (!cell.second && c + 1 < columns_ && at(r, c + 1).second) at(r, c + 1) = Cell{};
        cell = Cell{};
    }

    void control(char final) {
        if (!csi_.empty() && (csi_[0] == '?' || csi_[0] == '>')) return;
        std::vector<int> numbers;
        std::stringstream in(csi_);
        std::string part;
        while (std::getline(in, part, ';')) numbers.push_back(part.empty() ? 0 : std::atoi(part.c_str()));
        const int n = numbers.empty() || numbers[0] == 0 ? 1 : numbers[0];
        const int mode = numbers.empty() ? 0 : numbers[0];
        std::vector<Cell>& line = cells_[static_cast<std::size_t>(row_)];
        const auto x = static_cast<std::ptrdiff_t>(column_);
        switch (final) {
        case 'A': row_ = std::max(0, row_ - n); break;
        case 'B': row_ = std::min(rows_ - 1, row_ + n); break;
        case 'C': column_ = std::min(columns_ - 1, column_ + n); break;
        case 'D': column_ = std::max(0, column_ - n); break;
        case 'G': column_ = std::min(columns_ - 1, n - 1); break;
        case 'd': row_ = std::min(rows_ - 1, n - 1); break;
        case 'H':
        case 'f':
            row_ = std::min(rows_ - 1, n - 1);
            column_ = numbers.size() > 1 && numbers[1] > 0 ? std::min(columns_ - 1, numbers[1] - 1) : 0;
            break;
        case 'J':
            if (mode == 2) {
                for (auto& r : cells_) r = blankRow();
            } else if (mode == 0) {
                for (int c = column_; c < columns_; ++c) at(row_, c) = Cell{};
                for (int r = row_ + 1; r < rows_; ++r) cells_[static_cast<std::size_t>(r)] = blankRow();
            }
            break;
        case 'K':
            if (mode == 0)
                for (int c = column_; c < columns_; ++c) at(row_, c) = Cell{};
            else if (mode == 2)
                line = blankRow();
            break;
        case 'P':
            line.erase(line.begin() + x, line.begin() + std::min<std::ptrdiff_t>(x + n, columns_));
            line.resize(static_cast<std::size_t>(columns_));
            break;
        case '@':
            line.insert(line.begin() + x, static_cast<std::size_t>(n), Cell{});
            line.resize(static_cast<std::size_t>(columns_));
            break;
        case 'X':
            for (int c = column_; c < std::min(columns_, column_ + n); ++c) at(row_, c) = Cell{};
            break;
        default: break;   // colours and the rest
        }
        pending_ = false;
    }

    enum class State { Text, Escape, Csi, Charset };
    int rows_, columns_;
    std::vector<std::vector<Cell>> cells_;
    int row_ = 0, column_ = 0;
    bool pending_ = false;
    State state_ = State::Text;
    std::string csi_, utf8_;
};

class AppWalkTest : public TestEnvironment {
protected:
    fs::path home() const { return root() / "walk"; }

    // Runs the application on one script of tests/cli (or the script at an
    // absolute path) with the clock pinned at
    // `clock` (0: the system's clock runs); `status` is the exit status
    // expected (1: a command was refused; -N: ended by signal N). `options_`
    // go before the script. With `feed` the script is "-": standard input is
    // a pipe that `feed` writes the commands to while the application runs
    // (closed after it); with onTerminal_ as well, no script is named and
    // `feed` types into the application's terminal (runOnTerminal). With
    // outputPiped_ its standard output is a pipe that a thread reads (the
    // walk) until the application ends or `feed` closes it (closeOutput).
    std::string run(const std::string& script, double clock, const std::string& device = "phone", int status = 0,
                    const std::function<void(int input)>& feed = {}) {
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) {
            std::string entry(*e);
            for (const char* drop :
                 {"XDG_DATA_HOME=", "XDG_CONFIG_HOME=", "TZ=", "LANG=", "LC_ALL=", "LANGUAGE=", "TERM="})
                if (entry.rfind(drop, 0) == 0) entry.clear();
            if (!entry.empty()) env.push_back(entry);
        }
        if (!term_.empty()) env.push_back("TERM=" + term_);
        env.push_back("XDG_DATA_HOME=" + (home() / "data").string());
        env.push_back("XDG_CONFIG_HOME=" + (home() / "config").string());
        env.push_back("TZ=UTC");
        if (!locale_.empty()) env.push_back("LANG=" + locale_);
        std::vector<char*> envp;
        for (auto& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        std::string program = PLINKORA_CLI_EXECUTABLE, clockArg = std::to_string(static_cast<long long>(clock));
        // A script written by the test is named by its whole path.
        std::string file = feed ? std::string("-")
                         : script.front() == '/' ? script
                                                 : std::string(PLINKORA_SOURCE_DIR) + "/tests/cli/" + script;
        std::string clockFlag = "--clock", deviceFlag = "--device", deviceArg = device;
        std::vector<char*> argv{program.data(), deviceFlag.data(), deviceArg.data()};
        if (clock > 0) {
            argv.push_back(clockFlag.data());
            argv.push_back(clockArg.data());
        }
        for (auto& option : options_) argv.push_back(option.data());
        // On a terminal it reads what is typed, as a person runs it.
        if (!(feed && onTerminal_)) argv.push_back(file.data());
        argv.push_back(nullptr);
        if (feed && onTerminal_) return runOnTerminal(script, program, argv, envp, status, feed);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (!directory_.empty()) posix_spawn_file_actions_addchdir_np(&actions, directory_.c_str());
        int input[2] = {-1, -1};
        if (feed) {
            EXPECT_EQ(::pipe2(input, O_CLOEXEC), 0);
            posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
        } else {
            posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        }
        int output[2] = {-1, -1};
        if (outputPiped_) {
            EXPECT_EQ(::pipe2(output, O_CLOEXEC), 0);
            posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
        } else {
            posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, (home() / "out.txt").c_str(),
                                             O_WRONLY | O_CREAT | O_TRUNC, 0600);
        }
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, (home() / "err.txt").c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        const sigset_t ending = endingSignals();
        posix_spawnattr_setsigdefault(&attributes, &ending);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
        pid_t pid = 0;
        int spawned = posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), envp.data());
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
        EXPECT_EQ(spawned, 0);
        if (outputPiped_) {
            ::close(output[1]);
            output_ = output[0];
            startShowing(output_);
        }
        if (feed) {
            ::close(input[0]);
            running_ = spawned == 0 ? pid : -1;
            if (spawned == 0) feed(input[1]);
            ::close(input[1]);
        }
        if (spawned != 0) {
            closeOutput();
            return {};
        }
        awaitEnd(script, pid, status);
        if (outputPiped_) {
            closeOutput();
            return "## " + script + "\n" + terminalShows();
        }
        return "## " + script + "\n" + textOf(home() / "out.txt");
    }

    // Stops reading the application's piped output and closes it, as a
    // pager left with q or `head` having had its lines does.
    void closeOutput() {
        stopReading();
        if (output_ >= 0) ::close(std::exchange(output_, -1));
    }

    // Waits (up to 60 s) until the application has ended, without taking
    // its status (awaitEnd takes it): a feed that keeps its input open
    // until then, so that the end of the input is not what ends it.
    void awaitExit() const {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        for (;;) {
            siginfo_t info{};
            if (::waitid(P_PID, static_cast<id_t>(running_), &info, WEXITED | WNOHANG | WNOWAIT) != 0 ||
                info.si_pid == running_ || std::chrono::steady_clock::now() >= deadline)
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    // Waits for the application's end (killed when it runs past timeLimit_),
    // which must be as `status` says (see run); noted in ended_.
    void awaitEnd(const std::string& script, pid_t pid, int status) {
        int exit = 0;
        bool froze = false;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeLimit_);
        for (;;) {
            const pid_t done = ::waitpid(pid, &exit, timeLimit_ > 0 && !froze ? WNOHANG : 0);
            if (done == pid || (done < 0 && errno != EINTR)) break;
            if (done != 0) continue;
            if (std::chrono::steady_clock::now() < deadline) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            } else {
                ::kill(pid, SIGKILL);   // it stopped answering: ended as a person would end it
                froze = true;
            }
        }
        ended_ = std::chrono::steady_clock::now();
        running_ = -1;
        EXPECT_FALSE(froze) << script << " still ran after " << timeLimit_ << " s and was killed";
        const bool asExpected = status >= 0 ? WIFEXITED(exit) && WEXITSTATUS(exit) == status
                                            : WIFSIGNALED(exit) && WTERMSIG(exit) == -status;
        EXPECT_TRUE(asExpected) << script << " ended " << (WIFSIGNALED(exit) ? "by signal " : "with status ")
                                << (WIFSIGNALED(exit) ? WTERMSIG(exit) : WEXITSTATUS(exit)) << ": "
                                << textOf(home() / "err.txt");
    }

    // The application on a pseudo-terminal of its own (its controlling
    // terminal, standard input and output; errors go to err.txt unless
    // errorsOnTerminal_), as a
    // person runs it: `feed` types into the terminal (terminal_), a thread
    // reads what it shows meanwhile (the walk), and the terminal is closed
    // only once the application has ended (unless `feed` hangs it up). The
    // terminal's modes before the launch and after the end are kept
    // (modesBefore_, modesAfter_). The signals of ignored_ are
    // ignored when it starts, as a launcher may leave them.
    std::string runOnTerminal(const std::string& script, const std::string& program, std::vector<char*>& argv,
                              std::vector<char*>& envp, int status, const std::function<void(int input)>& feed) {
        winsize size{};
        size.ws_row = terminalRows_;
        size.ws_col = terminalColumns_;
        int application = -1;
        if (::openpty(&terminal_, &application, nullptr, nullptr, &size) != 0) {
            ADD_FAILURE() << "no pseudo-terminal: " << std::strerror(errno);
            return {};
        }
        ::fcntl(terminal_, F_SETFD, FD_CLOEXEC);
        ::tcgetattr(application, &modesBefore_);
        const std::string errors = (home() / "err.txt").string();
        const sigset_t ending = endingSignals();
        const pid_t pid = ::fork();
        if (pid == 0) {
            // Only calls that may follow a fork in a process with threads.
            struct sigaction byDefault {};
            byDefault.sa_handler = SIG_DFL;
            for (int signal = 1; signal < NSIG; ++signal)
                if (sigismember(&ending, signal) == 1) ::sigaction(signal, &byDefault, nullptr);
            struct sigaction ignored {};
            ignored.sa_handler = SIG_IGN;
            for (int signal : ignored_) ::sigaction(signal, &ignored, nullptr);
            if (::login_tty(application) != 0) ::_exit(126);
            const int err = errorsOnTerminal_ ? -1 : ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (err >= 0) ::dup2(err, STDERR_FILENO);
            if (!directory_.empty() && ::chdir(directory_.c_str()) != 0) ::_exit(126);
            ::execve(program.c_str(), argv.data(), envp.data());
            ::_exit(127);
        }
        ::close(application);
        EXPECT_GT(pid, 0) << std::strerror(errno);
        if (pid <= 0) {
            ::close(std::exchange(terminal_, -1));
            return {};
        }
        startShowing(terminal_);
        running_ = pid;
        feed(terminal_);
        awaitEnd(script, pid, status);
        const bool open = terminal_ >= 0;
        stopReading();
        if (open) {
            ::tcgetattr(terminal_, &modesAfter_);
            ::close(std::exchange(terminal_, -1));
        }
        return "## " + script + "\n" + terminalShows();
    }

    // A thread reads what the application shows on `from` (its terminal or
    // its piped output) into shown_ until stopReading.
    void startShowing(int from) {
        shown_.clear();
        reading_ = true;
        reader_ = std::thread([this, from] {
            char bytes[4096];
            while (reading_.load()) {
                pollfd wait{from, POLLIN, 0};
                if (::poll(&wait, 1, 50) <= 0) continue;
                const ssize_t got = ::read(from, bytes, sizeof bytes);
                if (got <= 0) break;   // every copy of the application's side is closed
                std::lock_guard<std::mutex> lock(shownLock_);
                shown_.append(bytes, static_cast<std::size_t>(got));
            }
        });
    }

    void stopReading() {
        reading_ = false;
        if (reader_.joinable()) reader_.join();
    }

    // What the terminal has shown so far.
    std::string terminalShows() {
        std::lock_guard<std::mutex> lock(shownLock_);
        return shown_;
    }

    // Closes the application's terminal, as closing a terminal's window does.
    void hangUp() {
        stopReading();
        ::close(std::exchange(terminal_, -1));
    }

    // Waits (up to 30 s) until the application reads a line at its prompt
    // with nothing typed ahead: a refused command answers with `mark`, and
    // the line editor has the terminal in its own modes again.
    void awaitPrompt(const std::string& mark) {
        write(terminal_, "tap " + mark + "\n");
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        auto editing = [&] {
            termios now{};
            return ::tcgetattr(terminal_, &now) == 0 && !sameModes(now, modesBefore_);
        };
        while ((terminalShows().find(mark + "\"") == std::string::npos || !editing()) &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        const std::string shown = terminalShows();
        EXPECT_TRUE(editing()) << "no prompt after " << mark << ": " << shown.substr(shown.size() > 3000 ? shown.size() - 3000 : 0);
    }

    // Waits (up to `seconds`) until what the terminal shows from `from` on
    // holds `texts` in that order, and the line editor has the terminal in
    // its modes; whether it came to be so.
    bool awaitDrawn(std::size_t from, const std::vector<std::string>& texts, int seconds = 30) {
        const auto holds = [&] {
            const std::string shown = terminalShows();
            std::size_t at = from;
            for (const auto& text : texts) {
                at = shown.find(text, at);
                if (at == std::string::npos) return false;
            }
            termios now{};
            return ::tcgetattr(terminal_, &now) == 0 && !sameModes(now, modesBefore_);
        };
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (!holds() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        const std::string shown = terminalShows();
        EXPECT_TRUE(holds()) << texts.back() << " not drawn: " << shown.substr(std::min(from, shown.size()));
        return holds();
    }

    // The prompt's row as the terminal shows it (read back through
    // TerminalCells, 50 rows of 100 columns) once the drawing settles on
    // `expected`, or as it stands after 10 s.
    std::string promptRowSettled(const std::string& expected) {
        std::string drawn;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        do {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            TerminalCells cells(50, 100);
            cells.feed(terminalShows());
            drawn = cells.row(cells.cursorRow());
        } while (drawn != expected && std::chrono::steady_clock::now() < until);
        return drawn;
    }

    // The application on a terminal, its environment naming `locale`, on a
    // fresh data folder (its time limit `seconds`): `typing` types into it
    // once its prompt reads lines, and it quits after.
    void atAFreshPrompt(const std::string& script, const std::string& locale, double seconds,
                        const std::function<void(int input)>& typing) {
        locale_ = locale;
        onTerminal_ = true;
        timeLimit_ = seconds;
        fs::remove_all(home());
        fs::create_directories(home());
        run(script, 0, "phone", 0, [&](int input) {
            awaitPrompt("Mark");
            typing(input);
            write(input, "\x15quit\n");   // (what a step that failed left typed goes first)
        });
        onTerminal_ = false;
        locale_ = "en_US.UTF-8";
    }

    // `keys` typed one at a time, or pasted at once; "" waits a moment
    // between the keys before and after it (a lone Esc).
    static void typeKeys(int input, const std::vector<std::string>& keys, bool pasted) {
        std::string typed;
        for (const auto& key : keys) {
            if (key.empty() || !pasted) {
                write(input, typed);
                typed.clear();
                std::this_thread::sleep_for(std::chrono::milliseconds(key.empty() ? 300 : 15));
            }
            typed += key;
        }
        write(input, typed);
    }

    // The application's terminal made `columns` wide and `rows` high.
    static void resizeTerminal(int input, unsigned short columns, unsigned short rows = 50) {
        winsize size{};
        size.ws_row = rows;
        size.ws_col = columns;
        ::ioctl(input, TIOCSWINSZ, &size);
    }

    // `line` typed at the prompt and, once its echo has come and a moment
    // after, the terminal made `columns` wide; whether the echo came.
    // `from`: where what the terminal shows after the resize starts.
    bool typedThenResized(int input, const std::string& line, unsigned short columns, std::size_t& from) {
        from = terminalShows().size();
        write(input, line);
        if (!awaitDrawn(from, {line.substr(line.size() - 8)})) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        from = terminalShows().size();
        resizeTerminal(input, columns);
        return true;
    }

    // A fresh data folder whose scheduled local notifications' lock a
    // stopped copy holds until it is killed (the application then says on
    // its error stream that it is free again), and the next launch on a
    // terminal with its errors there too. The holder's process, or -1.
    pid_t onATerminalWithTheNotificationsLockHeld() {
        fs::remove_all(home());
        const fs::path lock = home() / "data" / "plinkora" / "Device" / "LocalNotifications.plist.lock";
        fs::create_directories(lock.parent_path());
        onTerminal_ = true;
        errorsOnTerminal_ = true;
        timeLimit_ = 120;
        return forkStoppedLockHolder(lock.string());
    }

    // The signals that end the application, and SIGPIPE, which a launch
    // gets at their defaults, as from a person's shell, whatever this
    // process was started with or set (a background job's ignored
    // interrupt; the tests' ignored SIGPIPE).
    static sigset_t endingSignals() {
        sigset_t signals;
        sigemptyset(&signals);
        for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) sigaddset(&signals, signal);
        return signals;
    }

    static bool sameModes(const termios& a, const termios& b) {
        return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
               std::equal(std::begin(a.c_cc), std::end(a.c_cc), std::begin(b.c_cc));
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

    // Runs statements on the application's database between two launches.
    void execute(const std::string& sql) {
        sqlite3* db = nullptr;
        const std::string path = (home() / "data" / "plinkora" / "Documents" / "plinkora21.sql").string();
        ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sql;
        sqlite3_close(db);
    }

    // The walk compared with tests/cli/<expected>; with PLINKORA_WALK_OUT set it
    // is also written there (a walk other than AppWalk.expected: with its
    // name's middle part added, PLINKORA_WALK_OUT.account for AppWalk.account.expected).
    void compareWithExpected(const std::string& walk, const std::string& expected) {
        EXPECT_EQ(walk, textOf(std::string(PLINKORA_SOURCE_DIR) + "/tests/cli/" + expected));
        if (const char* out = std::getenv("PLINKORA_WALK_OUT")) {
            std::string path = out;
            if (expected != "AppWalk.expected")
                path += expected.substr(std::string("AppWalk").size(), expected.size() - 16);
            std::ofstream(path) << walk;
        }
    }

    // A fresh folder with the two tasks the home script adds, then `sql` run
    // on the database the application left; the home's walk.
    std::string homeWithTwoTasksAnd(const LocalTestService& service, const std::string& sql) {
        prepareFolders(service);
        std::string walk = run("AppWalk.home.script", kStart);
        EXPECT_EQ(query("SELECT title FROM tasks ORDER BY pk"), "Buy milk;Call the bank;");
        sqlite3* db = nullptr;
        EXPECT_EQ(sqlite3_open((home() / "data" / "plinkora" / "Documents" / "plinkora21.sql").c_str(), &db), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sql;
        sqlite3_close(db);
        return walk;
    }

    // The screen (and the lines under it) after the n-th command written so.
    static std::string screenAfter(const std::string& walk, const std::string& command, int n = 1) {
        size_t at = 0;
        for (int i = 0; i < n && at != std::string::npos; ++i) at = walk.find("> " + command + "\n", at + 1);
        if (at == std::string::npos) return std::string();
        const size_t end = walk.find("\n> ", at + 1);
        return walk.substr(at, end == std::string::npos ? std::string::npos : end - at);
    }

    // The texts of the boxes drawn below the frames (alerts, sheets), their
    // lines joined by spaces, so that a sentence wrapped in its box is found whole.
    static std::string boxTexts(const std::string& walk) {
        std::string texts;
        std::istringstream lines(walk);
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind("  | ", 0) != 0 || line.back() != '|') continue;
            const std::string inner = line.substr(3, line.size() - 4);
            const size_t a = inner.find_first_not_of(' '), b = inner.find_last_not_of(' ');
            if (a != std::string::npos) texts += inner.substr(a, b - a + 1) + " ";
        }
        return texts;
    }

    // The home's two tasks at two places, "Buy milk" at "Gym" and "Call the
    // bank" at "Office", and the Location field shown; the home's walk.
    std::string homeWithTwoPlaces(const LocalTestService& service) {
        std::string walk = homeWithTwoTasksAnd(service,
                                               "INSERT INTO locations (name, lat, lon) VALUES ('Gym', 52.1, 5.1), "
                                               "('Office', 52.09, 5.12);"
                                               "UPDATE tasks SET location = (SELECT pk FROM locations WHERE name = "
                                               "'Gym') WHERE title = 'Buy milk';"
                                               "UPDATE tasks SET location = (SELECT pk FROM locations WHERE name = "
                                               "'Office') WHERE title = 'Call the bank'");
        useApplicationsFolders();
        std::vector<long> fields = PZPrefs::defaultFieldOrder();
        fields.erase(std::find(fields.begin(), fields.end(), -15));
        fields.insert(std::find_if(fields.begin(), fields.end(), [](long f) { return f < 0; }), 15);
        PZPrefs::setFieldDisplayOrder(fields);
        PZPrefs::setUseLocationManager(true);
        platform::UserDefaults::standard().synchronize();
        return walk;
    }

    // A fresh folder whose "Call the bank" is at the place "Office"
    // (51.5074, -0.1278), and the launch that switches location alerts on and
    // alerts there (AppWalk.locationalerts.script); its walk.
    std::string officeAlertedOnce(const LocalTestService& service) {
        homeWithTwoTasksAnd(service,
                            "INSERT INTO locations (name, lat, lon) VALUES ('Office', 51.5074, -0.1278);"
                            "UPDATE tasks SET location = (SELECT pk FROM locations WHERE name = 'Office') "
                            "WHERE title = 'Call the bank'");
        return run("AppWalk.locationalerts.script", kStart + 3600);
    }

    // A thread that changes walker@example.com's account on `service` every
    // `period` (the test's clock a second on at each, for the service's
    // stamps) from when `begin()` first answers true (at once without it)
    // until `running` turns false: the n-th change is `change(account, n)`.
    std::thread changeMeanwhile(LocalTestService& service, std::atomic<bool>& running, std::chrono::milliseconds period,
                                std::function<void(LocalTestService::Account&, long)> change,
                                std::function<bool()> begin = nullptr) {
        return std::thread([this, &service, &running, period, change = std::move(change), begin = std::move(begin)] {
            while (begin && running.load() && !begin()) std::this_thread::sleep_for(period);
            for (long edit = 1; running.load(); ++edit) {
                std::this_thread::sleep_for(period);
                clock().set(clock().now() + 1);
                service.withAccount("walker@example.com", [&](LocalTestService::Account& a) { change(a, edit); });
            }
        });
    }

    // A fresh home for a launch that syncs with `service` (walker@example.com's account).
    void freshHomeFor(LocalTestService& service) {
        LocalTestServiceSearches::addMethods(service);
        service.addAccount("walker@example.com", "walk-secret");
        fs::remove_all(home());
        fs::create_directories(home());
        options_ = {"--trust-authority", TestCertificates::shared().authorityFile(), "--service-address",
                    service.address()};
    }
    static void write(int input, const std::string& text) {
        EXPECT_EQ(::write(input, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }
    // A fresh home logged in to walker@example.com's account on `service`
    // as a login leaves it (Sync on Start and Sync on Edit on): the next
    // launch syncs 3 s after it starts.
    void freshHomeLoggedIn(LocalTestService& service) {
        freshHomeFor(service);
        prepareFolders(service);
        PZPrefs::setLoginEmail("walker@example.com");
        PZPrefs::setLoginUserid(service.account("walker@example.com")->userid);
        PZPrefs::setReturnVisitor(true);   // not a first launch, which switches both off
        PZPrefs::setVersion217FullSync(true);
        PZPrefs::setStartupSyncType(0);
        PZPrefs::setSyncOnEditType(false);
        platform::UserDefaults::standard().synchronize();
        EXPECT_TRUE(PZPrefs::setLoginPassword("walk-secret"));
    }
    // Waits (up to 30 s) until the network log holds `line` `count` times:
    // that many syncs have ended so (their last line).
    void awaitLogged(const std::string& line, int count) {
        const fs::path log = home() / "data" / "plinkora" / "Documents" / "Network.log";
        auto times = [&] {
            const std::string text = textOf(log);
            int n = 0;
            for (auto at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++n;
            return n;
        };
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (times() < count && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_GE(times(), count) << line;
    }
    // Waits (up to 30 s) until the screen after `command` (its n-th) is drawn whole in out.txt.
    void awaitScreenAfter(const std::string& command, int n = 1) {
        auto drawn = [&] {
            const std::string out = textOf(home() / "out.txt");
            std::size_t at = 0;
            for (int i = 0; i < n && at != std::string::npos; ++i) at = out.find("> " + command + "\n", at + 1);
            if (at == std::string::npos) return false;
            int borders = 0;
            for (auto b = out.find("\n+-", at); b != std::string::npos; b = out.find("\n+-", b + 1)) ++borders;
            return borders >= 2;
        };
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!drawn() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_TRUE(drawn()) << command;
    }
    // Through a feed: logs in as walker@example.com (Sync on Edit is then on),
    // back on the Synchronization page, and waits for the login's sync to end.
    void loginAndSettle(int input, const LocalTestService& service) {
        write(input,
              "tab Settings\ntap Synchronization\ntap Enter Account Login\ntap Email Login\n"
              "type walker@example.com\ntap Password\ntype walk-secret\ntap Save\n");
        awaitShown(input, "Success");
        write(input, "answer OK\nback\n");
        awaitQuiet(service, "getAccountInfo");
        awaitSyncEnd("Full Sync");
    }
    // Waits (up to 30 s) until the network log says that the sync of `kind`
    // ("Full Sync", "Small Sync") begun last has ended, finished or
    // cancelled: for a sync the service has had calls of, so that what it
    // writes on the device is there before a quit (which would cancel it).
    void awaitSyncEnd(const std::string& kind) {
        const fs::path log = home() / "data" / "plinkora" / "Documents" / "Network.log";
        auto ended = [&] {
            const std::string text = textOf(log);
            const std::size_t began = text.rfind("Starting " + kind + ".");
            if (began == std::string::npos) return false;
            return text.find(kind + " finished", began) != std::string::npos ||
                   text.find(kind + " canceled.", began) != std::string::npos;
        };
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!ended() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_TRUE(ended()) << kind << " not ended: " << textOf(log);
    }
    // Through a feed: a `screen` command, and kill -9 once it has been taken (or 20 s on).
    void killAfterAScreen(int input) {
        write(input, "screen\n");
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (shownSoFar().find("> screen") == std::string::npos && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ::kill(running_, SIGKILL);
        awaitExit();
    }
    // With `folder` (a file that stood where a folder should be) gone, the
    // next launch has no login: its Synchronization page offers "Enter
    // Account Login", not "Modify Account Login".
    void expectNoLoginAtTheNextLaunch(const fs::path& folder) {
        fs::remove(folder);
        std::ofstream(home() / "look.script") << "tab Settings\ntap Synchronization\nquit\n";
        timeLimit_ = 60;
        const std::string page = screenAfter(run((home() / "look.script").string(), kStart), "tap Synchronization");
        EXPECT_NE(page.find("Enter Account Login"), std::string::npos) << page;
        EXPECT_EQ(page.find("Modify Account Login"), std::string::npos) << page;
        useApplicationsFolders();
        EXPECT_FALSE(PZPrefs::loginEmail().has_value());
        EXPECT_FALSE(PZPrefs::isLoginValid());
        // Nor a secret of it.
        EXPECT_FALSE(PZPrefs::loginPassword().has_value());
        EXPECT_FALSE(PZPrefs::apiKey().has_value());
    }
    // What the application has shown so far: on its terminal or piped
    // output as read meanwhile, else in out.txt.
    std::string shownSoFar() { return onTerminal_ || outputPiped_ ? terminalShows() : textOf(home() / "out.txt"); }
    // Through a feed, on the system's clock, where what a worker hands to
    // the screen shows with the next command: lets time pass (`wait 0.1`,
    // which an alert with no button takes) until `text` shows on a screen
    // drawn after this call began (up to 30 s).
    void awaitShown(int input, const std::string& text) {
        const std::size_t from = shownSoFar().size();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (shownSoFar().find(text, from) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
            write(input, "wait 0.1\n");
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        const std::string shown = shownSoFar();
        EXPECT_NE(shown.find(text, from), std::string::npos)
            << text << " not shown: " << shown.substr(shown.size() > 3000 ? shown.size() - 3000 : 0);
    }
    // Waits (up to 60 s) until the service has had no call for 1.5 s, and
    // one of `method` at least.
    static void awaitQuiet(const LocalTestService& service, const std::string& method = "getTasks") {
        auto settled = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        for (std::size_t calls = 0; std::chrono::steady_clock::now() < settled;) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1500));
            const std::size_t now = service.calls().size();
            if (now == calls && service.callCount(method) > 0) break;
            calls = now;
        }
    }
    // A relaunch whose sync (a few seconds after the launch; the pinned
    // clock's screens wait for it) leaves one task titled so on the device,
    // with its server id, and one at the service (walker@example.com's).
    // It comes past the time a service may still make an add it has not
    // made (an add that got no answer is held until then).
    void expectOnceOnEachSideAfterARelaunch(const LocalTestService& service, const std::string& title) {
        std::ofstream(home() / "sync.script") << "wait 10\nquit\n";
        timeLimit_ = 90;
        run((home() / "sync.script").string(),
            std::floor(static_cast<double>(std::time(nullptr))) + 120 + Network::kLeftAddWindow);
        EXPECT_EQ(query("SELECT count(*), min(pzid) > 0 FROM tasks WHERE title = '" + title + "'"), "1;1;");
        auto walker = service.account("walker@example.com");
        ASSERT_TRUE(walker);
        int atService = 0;
        for (const auto& [id, record] : walker->kinds["tasks"].records) atService += record.fields.at("title") == title;
        EXPECT_EQ(atService, 1);
    }
    // The ways a service holds the answer to a task's add: it never answers,
    // or it answers 10 minutes later (the add carried out at once).
    struct HeldAdd {
        const char* name;
        std::function<void(LocalTestService&)> hold;
    };
    static std::vector<HeldAdd> heldAdds() {
        return {
            {"never answers", [](LocalTestService& s) { s.injectFault("addTask", LocalTestService::Fault::Stall); }},
            {"answers late", [](LocalTestService& s) { s.delayAnswer("addTask", 600); }},
        };
    }
    // Through a feed: writes the command's line, noting when in `line`, and
    // starts a thread that notes in `after` the seconds from then until the
    // command's screen (its frame's top and bottom after the command's echo)
    // is in out.txt; it ends then, or when the application has ended without it.
    std::thread writeAndWatchForScreen(int input, const std::string& command,
                                       std::chrono::steady_clock::time_point& line, std::atomic<double>& after) {
        line = std::chrono::steady_clock::now();
        write(input, command + "\n");
        return std::thread([this, command, line, &after, pid = running_] {
            for (;;) {
                const std::string out = textOf(home() / "out.txt");
                const size_t at = out.find("> " + command + "\n");
                if (at != std::string::npos) {
                    int borders = 0;
                    for (size_t b = out.find("\n+-", at); b != std::string::npos; b = out.find("\n+-", b + 1))
                        ++borders;
                    if (borders >= 2) {
                        after = std::chrono::duration<double>(std::chrono::steady_clock::now() - line).count();
                        return;
                    }
                }
                if (::kill(pid, 0) != 0) return;   // ended without it
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        });
    }
    // Waits (up to 20 s) until the service has had `count` calls of `method`.
    static void awaitCall(const LocalTestService& service, const std::string& method, int count) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (service.callCount(method) < count && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }

    // A fresh folder whose settings point the application at `service`.
    void prepareFolders(const LocalTestService& service) {
        fs::create_directories(home());
        useApplicationsFolders();
        Network::setServiceAddress(service.address());
        platform::UserDefaults::standard().synchronize();
    }

    std::vector<std::string> options_;
    // The folder the application runs in ("" for this one).
    std::string directory_;
    // Seconds a launch may run before it counts as frozen and is killed (0: no limit).
    double timeLimit_ = 0;
    // The application fed (`run` with `feed`) runs on a pseudo-terminal instead of reading a pipe.
    bool onTerminal_ = false;
    // ... and writes its errors there too, not to err.txt.
    bool errorsOnTerminal_ = false;
    // ... of this size.
    unsigned short terminalColumns_ = 100, terminalRows_ = 50;
    // The locale its environment names (LANG; "": none); en_US.UTF-8 is not installed everywhere.
    std::string locale_ = "en_US.UTF-8";
    // The terminal its environment names (TERM; "": none), whatever this process was started with.
    std::string term_ = "xterm";
    // On a terminal: the signals it is started ignoring.
    std::vector<int> ignored_;
    // Its standard output is a pipe (`run`); the end the test reads while open.
    bool outputPiped_ = false;
    int output_ = -1;
    // The application's process while `feed` runs, and when the last launch ended.
    pid_t running_ = -1;
    std::chrono::steady_clock::time_point ended_;
    // On a terminal: its side the test holds (typed into, read), what it
    // showed, and its modes before the launch and after the end.
    int terminal_ = -1;
    std::thread reader_;
    std::atomic<bool> reading_{false};
    std::mutex shownLock_;
    std::string shown_;
    termios modesBefore_{}, modesAfter_{};
};

TEST_F(AppWalkTest, AWalkThroughSevenLaunchesShowsTheExpectedScreens) {
    LocalTestService service;
    prepareFolders(service);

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
    // Neither the settings nor the screens hold the passcode.
    EXPECT_EQ(textOf(home() / "config" / "plinkora" / "com.plinkora.plinkora.plist").find("2580"), std::string::npos);
    EXPECT_EQ(walk.find("2580"), std::string::npos);
    compareWithExpected(walk, "AppWalk.expected");
}

// Every file the application keeps (settings, database, logs), secrets apart.
std::string everythingButSecrets(const fs::path& home) {
    std::string all;
    for (const auto& entry : fs::recursive_directory_iterator(home))
        if (entry.is_regular_file() && entry.path().parent_path().filename() != "Private" &&
            entry.path().filename() != "out.txt" && entry.path().filename() != "err.txt")
            all += textOf(entry.path());
    return all;
}

TEST_F(AppWalkTest, TwoLaunchesSyncWithTheLocalTestServiceThroughTheApplicationsOptions) {
    LocalTestService service;   // as plinkora_test_service runs it
    LocalTestServiceSearches::addMethods(service);
    service.addAccount("walker@example.com", "walk-secret");
    fs::create_directories(home());
    options_ = {"--trust-authority", TestCertificates::shared().authorityFile(), "--service-address", service.address()};

    // The login: the service holds the device's task afterwards.
    std::string walk = run("AppWalk.login.script", kStart);
    useApplicationsFolders();
    EXPECT_EQ(Network::serviceAddress(), service.address()) << "the option stored the setting";
    EXPECT_EQ(PZPrefs::startPageName(), "WhereverIWas");
    EXPECT_EQ(PZPrefs::loginEmail(), "walker@example.com");
    auto walker = service.account("walker@example.com");
    ASSERT_TRUE(walker);
    auto titles = [&](const std::string& email) {
        std::string out;
        if (auto account = service.account(email))
            for (const auto& [id, record] : account->kinds["tasks"].records) out += record.fields.at("title") + ";";
        return out;
    };
    EXPECT_EQ(titles("walker@example.com"), "Buy milk;");
    EXPECT_EQ(query("SELECT title, pzid > 0 FROM tasks"), "Buy milk;1;");
    const std::string key = LocalTestService::sessionKey("walk-secret", walker->token, walker->userid);
    std::string kept = everythingButSecrets(home());
    EXPECT_NE(kept.find("Tasks sent:     1"), std::string::npos) << "the network log tells of the sync";
    EXPECT_EQ(kept.find("walk-secret"), std::string::npos);
    EXPECT_EQ(kept.find(key), std::string::npos);

    // Unlinked, a new account: the records go to it; the passcode turned on.
    walk += run("AppWalk.account.script", kStart + 3600);
    useApplicationsFolders();
    EXPECT_EQ(PZPrefs::loginEmail(), "newcomer@example.com");
    EXPECT_EQ(titles("newcomer@example.com"), "Buy milk;");
    EXPECT_EQ(titles("walker@example.com"), "Buy milk;") << "nothing taken from the old account";
    EXPECT_TRUE(PZPrefs::passcodeMatches("1357"));
    EXPECT_EQ(PZPrefs::passcodeTimeout(), 60);
    kept = everythingButSecrets(home());
    EXPECT_EQ(kept.find("new-secret"), std::string::npos);
    EXPECT_EQ(textOf(home() / "config" / "plinkora" / "com.plinkora.plinkora.plist").find("1357"), std::string::npos);

    // The screens hold no password, key or passcode (each was typed in pieces).
    for (const std::string& secret : {std::string("walk-secret"), std::string("new-secret"), key, std::string("1357")})
        EXPECT_EQ(walk.find(secret), std::string::npos) << secret;
    compareWithExpected(walk, "AppWalk.account.expected");
}

TEST_F(AppWalkTest, TheTasksHomeSortAndFilterAreWorkedFromTheTasksTab) {
    LocalTestService service;
    // Two contexts, one of them the second task's, and the Context field shown.
    std::string walk = homeWithTwoTasksAnd(service,
                                           "INSERT INTO contexts (name) VALUES ('Home'), ('Office');"
                                           "UPDATE tasks SET context = (SELECT pk FROM contexts WHERE name = 'Home') "
                                           "WHERE title = 'Call the bank'");
    useApplicationsFolders();
    std::vector<long> fields = PZPrefs::defaultFieldOrder();
    fields.insert(std::find(fields.begin(), fields.end(), 7), 2);   // Context among the shown fields
    fields.erase(std::find(fields.begin(), fields.end(), -2));
    PZPrefs::setFieldDisplayOrder(fields);
    const long firstDirection = PZPrefs::sortFieldFirstDirection();
    platform::UserDefaults::standard().synchronize();

    walk += run("AppWalk.lists.script", kStart + 3600);
    EXPECT_EQ(query("SELECT title, completed > 0 FROM tasks ORDER BY pk"), "Buy milk;1;Call the bank;0;");
    useApplicationsFolders();
    EXPECT_EQ(PZPrefs::sortFieldFirstDirection(), firstDirection) << "flipped and flipped back";
    EXPECT_EQ(PZPrefs::shouldFilterCompleted(), 2) << "completed tasks hidden";
    std::string homeContext = query("SELECT pk FROM contexts WHERE name = 'Home'");
    ASSERT_FALSE(homeContext.empty());
    homeContext.pop_back();   // the ";"
    EXPECT_EQ(PZPrefs::contextNamesToFilter(), std::vector<std::string>{homeContext});
    EXPECT_FALSE(PZPrefs::shouldDisableFilters()) << "the master switch went off and on";
    compareWithExpected(walk, "AppWalk.lists.expected");
}

TEST_F(AppWalkTest, AfterAPositionFixTheNearbyMapShowsThePlacesAndACalloutOpensAPlacesList) {
    LocalTestService service;
    std::string walk = homeWithTwoPlaces(service);
    walk += run("AppWalk.nearby.script", kStart + 3600);
    useApplicationsFolders();
    EXPECT_NE(PZPrefs::lastMapDisplayRegion(), PZMapRegion{}) << "the map kept its region when it went";
    compareWithExpected(walk, "AppWalk.nearby.expected");
}

// Location alerts switched on in one launch alert in the next: the launch
// arms them again before the device moves.
TEST_F(AppWalkTest, LocationAlertsSwitchedOnAlertAgainAfterARelaunch) {
    LocalTestService service;
    const std::string alert = "You are near the location Office.";
    const std::string first = officeAlertedOnce(service);
    EXPECT_EQ(first.find("\n! "), std::string::npos) << first;
    EXPECT_EQ(boxTexts(screenAfter(first, "fix 52.5 1.0")).find(alert), std::string::npos) << first;
    EXPECT_NE(boxTexts(screenAfter(first, "fix 51.5075 -0.1279")).find(alert), std::string::npos) << first;
    useApplicationsFolders();
    ASSERT_TRUE(PZPrefs::showLocation());
    ASSERT_TRUE(PZPrefs::shouldGenerateLocationAlerts());

    for (double later : {7200.0, 10800.0}) {
        SCOPED_TRACE(later);
        const std::string again = run("AppWalk.locationalertsagain.script", kStart + later);
        EXPECT_EQ(again.find("\n! "), std::string::npos) << again;
        EXPECT_EQ(boxTexts(screenAfter(again, "fix 52.5 1.0")).find(alert), std::string::npos) << again;
        EXPECT_NE(screenAfter(again, "fix 51.5075 -0.1279").find("Location Alert"), std::string::npos) << again;
        EXPECT_NE(boxTexts(screenAfter(again, "fix 51.5075 -0.1279")).find(alert), std::string::npos) << again;
    }
}

// A place that alerted before; at each of the next launches (the system's
// clock running, so the first command may come before the places are armed)
// the first command is a far fix and the next, a moment later, a fix at the
// place: the far position is the launch's first, the place counts as left,
// and every launch alerts.
TEST_F(AppWalkTest, AFarFixFirstInALaunchCountsAsLeavingThePlace) {
    LocalTestService service;
    const std::string alert = "You are near the location Office.";
    const std::string first = officeAlertedOnce(service);
    ASSERT_NE(boxTexts(screenAfter(first, "fix 51.5075 -0.1279")).find(alert), std::string::npos) << first;
    const fs::path script = home() / "farfirst.script";
    std::ofstream(script) << "fix 52.5 1.0\nwait 1\nfix 51.5075 -0.1279\nquit\n";
    int alerts = 0;
    std::string walks;
    for (int launch = 0; launch < 12; ++launch) {
        const std::string walk = run(script.string(), 0);
        alerts += boxTexts(screenAfter(walk, "fix 51.5075 -0.1279")).find(alert) != std::string::npos;
        walks += walk;
    }
    EXPECT_EQ(alerts, 12) << walks;
    EXPECT_EQ(query("SELECT inside, exited_at > 0 FROM locations WHERE name = 'Office'"), "1;1;");
}

// An alarm scheduled in one run rings though the application is not running
// at its moment: the device keeps the scheduled notifications between runs.
// "Call the bank" is due at 16:30 with an alarm 15 minutes before; a run at
// 16:00 schedules it. A run after 16:15 starts with the alarm the device
// showed meanwhile (its alert and its sound) and shows it no more after
// that; a run 50 s before 16:15, when a new alarm would no longer be
// scheduled, still has it pending, and it rings while the run goes on.
TEST_F(AppWalkTest, AnAlarmDueBetweenTwoRunsIsNotLost) {
    LocalTestService service;
    const double due = kStart + 16.5 * 3600, alarm = due - 15 * 60;
    const fs::path wait = home() / "alarmwait.script", quit = home() / "alarmquit.script";
    for (const double later : {alarm + 300, alarm - 50}) {
        SCOPED_TRACE(later - alarm);
        fs::remove_all(home());
        homeWithTwoTasksAnd(service, "UPDATE tasks SET duedate = " + std::to_string(static_cast<long>(kStart + 43200)) +
                                         ", duetime = " + std::to_string(static_cast<long>(due)) +
                                         ", reminder = 15 WHERE title = 'Call the bank'");
        std::ofstream(quit) << "quit\n";
        std::ofstream(wait) << "wait 60\nanswer Dismiss\nquit\n";
        const std::string scheduled = run(quit.string(), kStart + 16 * 3600);
        EXPECT_EQ(scheduled.find("Call the bank in 15 minutes."), std::string::npos) << scheduled;

        const std::string next = run(later > alarm ? quit.string() : wait.string(), later);
        const std::string shown = "(notification: Call the bank in 15 minutes.)\n(sound: sub.caf)\n";
        if (later > alarm) {
            // The first screen, then what the device showed while the application was away.
            EXPECT_NE(next.find("+\n" + shown), std::string::npos) << next;
            EXPECT_EQ(next.find("Reminder"), std::string::npos) << next;
            const std::string again = run(quit.string(), later + 60);
            EXPECT_EQ(again.find("Call the bank in 15 minutes."), std::string::npos) << again;
        } else {
            EXPECT_EQ(next.find(shown), std::string::npos) << next;
            const std::string rang = screenAfter(next, "wait 60");
            EXPECT_NE(rang.find("Reminder"), std::string::npos) << next;
            EXPECT_NE(rang.find("Call the bank in 15 minutes."), std::string::npos) << next;
            EXPECT_NE(rang.find("(sound: sub.caf)"), std::string::npos) << next;
        }
    }
}

// With Importance as the first sort of All Tasks the list's loads, in the run
// that chooses it and in the next, write nothing on the terminal's error
// stream, and every quick add is stored and shown.
TEST_F(AppWalkTest, ListsSortedByImportanceFirstWriteNothingToTheErrorStream) {
    LocalTestService service;
    homeWithTwoTasksAnd(service, "UPDATE tasks SET priority = 3 WHERE title = 'Call the bank'");
    const fs::path script = home() / "importance.script";
    std::ofstream(script) << "tab Tasks\ntap All Tasks\ntap Due Date & Time ascending\ntap Importance\ntap Done\n"
                             "tap Quick Add Task\ntype Post the letter\nreturn\ndone\nback\ntap Hotlist\nanswer OK\nback\n"
                             "tap All Tasks\nquit\n";
    const std::string chosen = run(script.string(), kStart + 3600);
    EXPECT_EQ(chosen.find("\n! "), std::string::npos) << chosen;
    EXPECT_EQ(chosen.find("Not Saved"), std::string::npos) << chosen;
    EXPECT_EQ(textOf(home() / "err.txt"), "");
    EXPECT_EQ(query("SELECT count(*) FROM tasks WHERE title = 'Post the letter'"), "1;");
    useApplicationsFolders();
    EXPECT_EQ(PZPrefs::sortFieldFirst(), 0);

    std::ofstream(script) << "tab Tasks\ntap All Tasks\nback\ntap Hotlist\nquit\n";
    const std::string next = run(script.string(), kStart + 7200);
    EXPECT_EQ(textOf(home() / "err.txt"), "");
    EXPECT_EQ(next.find("\n! "), std::string::npos) << next;
}

// A task link comes while the quick-add sheet is up over a list that the
// link's navigation takes away (All Tasks after a task's details were opened
// and left): the sheet's Cancel or Add closes it,
// the tasks home is shown as it now is, and the link's task and the sheet's
// are each stored once; nothing is reported on the error stream.
TEST_F(AppWalkTest, TheQuickAddSheetClosesAfterALinkTookTheListUnderItAway) {
    LocalTestService service;
    homeWithTwoTasksAnd(service, "SELECT 1");
    struct Case {
        std::string before, close;
        const char* added;   // the sheet's task, or null
    };
    const Case cases[] = {
        {"tap All Tasks\ntap 0.0\nback\ntap Add Task\n", "tap Cancel", nullptr},
        {"tap All Tasks\ntap 0.0\nback\ntap Add Task\ntype Post the letter\n", "tap Add Task", "Post the letter"},
    };
    const fs::path script = home() / "linkundersheet.script";
    double clock = kStart + 3600;
    int links = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before + c.close);
        const std::string link = "Linked " + std::to_string(++links);
        std::ofstream(script) << "tab Tasks\n" << c.before << "open plinkora://plinkora.com/task.html?title=Linked%20"
                              << links << "\n" << c.close << "\nquit\n";
        const std::string walk = run(script.string(), clock += 3600);
        // The sheet's Add is titled as the list's button that opened it: the last one.
        const std::string closed = screenAfter(walk, c.close, c.added ? 2 : 1);
        EXPECT_NE(closed.find("[0.0] All Tasks"), std::string::npos) << walk;
        EXPECT_EQ(closed.find("[Cancel]"), std::string::npos) << closed;
        EXPECT_EQ(closed.find("\n! "), std::string::npos) << closed;
        EXPECT_EQ(textOf(home() / "err.txt"), "");
        EXPECT_EQ(query("SELECT count(*) FROM tasks WHERE title = '" + link + "'"), "1;");
        if (c.added) {
            EXPECT_EQ(query(std::string("SELECT count(*) FROM tasks WHERE title = '") + c.added + "'"), "1;");
        }
    }
    EXPECT_EQ(query("SELECT count(*) FROM tasks"), "5;");
}

TEST_F(AppWalkTest, ATasksFieldsAreSetThroughTheirEditorsOnATabletAndAPhone) {
    LocalTestService service;
    prepareFolders(service);

    // A tablet's launch adds the task and opens field editors in the popover.
    std::string walk = run("AppWalk.fields.tablet.script", kStart, "tablet");
    EXPECT_EQ(query("SELECT title, priority FROM tasks"), "Pay rent;2;");

    // A folder to pick; the field order of the fields settings page with the
    // Length, Timer and Tag rows among the shown ones.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((home() / "data" / "plinkora" / "Documents" / "plinkora21.sql").c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, "INSERT INTO folders (name) VALUES ('Errands')", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    useApplicationsFolders();
    PZPrefs::setFieldDisplayOrder({9, 5, 6, 8, 16, 7, 10, 1, 12, 14, -2, -3, -4, -11, -13, -15});
    platform::UserDefaults::standard().synchronize();

    walk += run("AppWalk.fields.script", kStart + 3600);
    // Due on 14 February at noon, at 9:30 that day (stored as the wall clock in
    // GMT); an hour and a half long; 90 seconds on the stopped timer; the
    // English rule; the tags as typed; the folder picked.
    EXPECT_EQ(query("SELECT priority, duedate, duetime, duration, timer, timeron, repeatA, tag, "
                    "(SELECT name FROM folders WHERE pk = tasks.folder) FROM tasks"),
              "2;1771070400;1771061400;5400;90;0;Every Mon, Thu;rent, home;Errands;");
    compareWithExpected(walk, "AppWalk.fields.expected");
}

TEST_F(AppWalkTest, TheNotebookTabOpensOnItsHomeAddsAPageAndComesBackAfterARestart) {
    LocalTestService service;
    prepareFolders(service);
    PZPrefs::setStartPageName("WhereverIWas");
    platform::UserDefaults::standard().synchronize();

    std::string walk = run("AppWalk.notebook.script", kStart);
    // The sheet's page, the inline one retitled; its clone deleted (the row
    // left the list, so the later row opened was the clone's).
    EXPECT_EQ(query("SELECT pk, name, folder FROM notebook ORDER BY pk"), "1;First page;0;2;Shopping list!;0;");
    EXPECT_EQ(query("SELECT title FROM tasks"), "Call the plumber today;");
    useApplicationsFolders();
    ASSERT_TRUE(PZPrefs::notebookExpandedFields());
    EXPECT_EQ(PZPrefs::notebookExpandedFields()->size(), 1u) << "Recent stays open";
    EXPECT_EQ(PZPrefs::noteSortPreference(), 11) << "by title";
    // Each sort code keeps its own direction: date modified flipped and
    // flipped back to descending (1), the title's ascending (-1).
    const std::vector<std::string> directions = PZPrefs::getNotebookDirectionsArray();
    ASSERT_GT(directions.size(), 13u);
    EXPECT_EQ(directions[13], "1");
    EXPECT_EQ(directions[11], "-1");

    // A folder to move the page into.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((home() / "data" / "plinkora" / "Documents" / "plinkora21.sql").c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, "INSERT INTO folders (name) VALUES ('Errands')", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);

    walk += run("AppWalk.notebookagain.script", kStart + 3600);
    EXPECT_EQ(query("SELECT name, (SELECT name FROM folders WHERE pk = notebook.folder), note FROM notebook "
                    "WHERE pk = 2"),
              "Shopping list!;Errands;;")
        << "moved; the note left unsaved";
    walk += run("AppWalk.notebookbackup.script", kStart + 7200);
    EXPECT_EQ(query("SELECT note FROM notebook WHERE pk = 2"), "Milk, eggs;") << "restored from the backup and saved";
    compareWithExpected(walk, "AppWalk.notebook.expected");
}

TEST_F(AppWalkTest, AnAbbreviationTypedInTheNoteEditorExpandsWithTheSnippetApplicationsSettings) {
    LocalTestService service;
    prepareFolders(service);
    PZPrefs::setStartPageName("TasksAllTasks");
    platform::UserDefaults::standard().synchronize();
    directory_ = std::string(PLINKORA_SOURCE_DIR) + "/tests/cli";   // where the settings file lies

    std::string walk = run("AppWalk.snippets.script", kStart);
    EXPECT_EQ(query("SELECT title, note FROM tasks"), "Write to Ann;Note: xdear xdear;");
    EXPECT_TRUE(fs::exists(home() / "config" / "plinkora" / "pasteboards")) << "the shared settings are kept";
    compareWithExpected(walk, "AppWalk.snippets.expected");
}

// Settings shared as a binary property list, with a NaN for a mode and
// control characters in a snippet's text, are kept whole and expand at the
// next launch; settings that cannot be kept are refused with the reason;
// kept settings a launch cannot use (as an earlier release kept a 7 MB
// snippet) are set aside, said on the console, and the launch goes on.
TEST_F(AppWalkTest, SharedSnippetSettingsAreKeptWholeRefusedWithTheReasonOrSetAside) {
    LocalTestService service;
    prepareFolders(service);
    PZPrefs::setStartPageName("TasksAllTasks");
    platform::UserDefaults::standard().synchronize();
    directory_ = home().string();
    auto settings = [](const std::string& text) {
        platform::Value nan(std::nan(""));
        return platform::Value(platform::Dictionary{
            {"Default Abbreviation Mode", nan},
            {"groupsTE2", platform::Array{platform::Dictionary{
                              {"uuidString", "G"}, {"name", "Kept"}, {"snippetUUIDs", platform::Array{"S", "N"}}}}},
            {"snippetsTE2",
             platform::Array{platform::Dictionary{{"uuidString", "S"}, {"abbreviation", "xok"}, {"plainText", text}},
                             platform::Dictionary{{"uuidString", "N"},
                                                  {"abbreviation", "xnan"},
                                                  {"plainText", "no mode"},
                                                  {"abbreviationMode", nan}}}}});
    };
    auto write = [&](const std::string& name, const std::vector<std::uint8_t>& bytes) {
        std::ofstream(home() / name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                            static_cast<std::streamsize>(bytes.size()));
    };
    write("Kept.snipora", settings("fine\x01text\x1f").toBinaryPropertyList());

    std::string walk = run("AppWalk.snippetskept.script", kStart);
    EXPECT_NE(walk.find("(the snippet application shared Kept.snipora)"), std::string::npos) << walk;
    walk = run("AppWalk.snippetsagain.script", kStart + 3600);
    EXPECT_EQ(textOf(home() / "err.txt"), "") << "nothing to report at the next launch";
    // The note keeps the snippet's control characters as they were expanded (drawn as their marks).
    EXPECT_EQ(query("SELECT title, note FROM tasks ORDER BY pk"),
              "First;fine\x01text\x1f no mode;Second;fine\x01text\x1f no mode;");

    const std::vector<std::uint8_t> kept = settings("fine").toBinaryPropertyList();
    write("Large.snipora", settings(std::string(7 * 1024 * 1024, 'x')).toBinaryPropertyList());
    write("Cut.snipora", std::vector<std::uint8_t>(kept.begin(), std::find(kept.begin(), kept.end(), 0)));
    const fs::path board = home() / "config" / "plinkora" / "pasteboards" / "com.snipora.touch.settings.plist";
    const auto before = fs::last_write_time(board);
    walk = run("AppWalk.snippetsrefused.script", kStart + 7200, "phone", 1);
    EXPECT_NE(walk.find("Large.snipora cannot be shared: a text of the settings under \"plainText\" is too large "
                        "(7340032 characters; at most 100000)"),
              std::string::npos)
        << walk;
    EXPECT_NE(walk.find("Cut.snipora cannot be shared: the settings are no property list"), std::string::npos);
    EXPECT_EQ(fs::last_write_time(board), before) << "the settings kept are left as they were";

    // What an earlier release kept of a 7 MB snippet: its text on the pasteboard.
    platform::Value oldBoard(platform::Dictionary{
        {"name", SNPSnippetsController::kSettingsPasteboard},
        {"items", platform::Array{platform::Dictionary{
                      {platform::kPasteboardTypePlainText,
                       settings(std::string(7 * 1024 * 1024, 'x')).toXMLPropertyList()}}}}});
    write(board.string().substr(home().string().size() + 1), oldBoard.toBinaryPropertyList());
    walk = run("AppWalk.snippetsagain.script", kStart + 10800);
    EXPECT_EQ(textOf(home() / "err.txt"),
              "Error creating settings dictionary from pasteboard\n"
              "The shared snippet settings cannot be used: a text of the settings under \"plainText\" is too "
              "large (7340032 characters; at most 100000); they are set aside as " +
                  board.string() + ".unusable.\n");
    EXPECT_TRUE(fs::exists(board.string() + ".unusable"));
    EXPECT_FALSE(fs::exists(board));
    EXPECT_EQ(query("SELECT note FROM tasks WHERE title = 'Second' ORDER BY pk DESC LIMIT 1"), "xok xnan;")
        << "the built-in snippets know neither";
}

TEST_F(AppWalkTest, TheTabletsNavigationColumnOpensListsAndGroupingPopovers) {
    LocalTestService service;
    prepareFolders(service);

    std::string walk = run("AppWalk.navigation.script", kStart, "tablet");
    EXPECT_EQ(query("SELECT title FROM tasks"), "Pay the rent;");

    // A folder holding the task, and a page added that day.
    execute("INSERT INTO folders (name) VALUES ('Errands');"
            "UPDATE tasks SET folder = (SELECT pk FROM folders WHERE name = 'Errands');"
            "INSERT INTO notebook (name, dateadd, datemod) VALUES ('Shopping list', 1767225600, 1767225600);");

    walk += run("AppWalk.navigationagain.script", kStart + 3600, "tablet");
    compareWithExpected(walk, "AppWalk.navigation.expected");
}

}  // namespace

namespace {

TEST_F(AppWalkTest, TheHomesSectionDisclosuresOpenTheGroupListsOnAPhoneAndATablet) {
    LocalTestService service;
    prepareFolders(service);

    std::string walk = run("AppWalk.grouplist.script", kStart);
    EXPECT_EQ(query("SELECT name, folder FROM notebook"), "Seeds to buy;0;");
    EXPECT_EQ(query("SELECT count(*) FROM tasks WHERE title = 'Seeds to buy'"), "0;") << "no task was added";

    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((home() / "data" / "plinkora" / "Documents" / "plinkora21.sql").c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, "INSERT INTO folders (name) VALUES ('Errands'), ('Garden')", nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    walk += run("AppWalk.grouplist.tablet.script", kStart + 3600, "tablet");
    compareWithExpected(walk, "AppWalk.grouplist.expected");
}

TEST_F(AppWalkTest, ATabletRunThatOnlyStartsAndQuitsLeavesThePhonesStartPageAsChosen) {
    LocalTestService service;
    prepareFolders(service);

    std::string walk = run("AppWalk.startpage.script", kStart);
    useApplicationsFolders();
    EXPECT_EQ(PZPrefs::startPageName(), "TasksFolders");
    walk += run("AppWalk.startpage.tablet.script", kStart + 3600, "tablet");
    useApplicationsFolders();
    EXPECT_EQ(PZPrefs::startPageName(), "TasksFolders") << "the tablet wrote no start page of its own";
    walk += run("AppWalk.startpageagain.script", kStart + 7200);
    compareWithExpected(walk, "AppWalk.startpage.expected");
}

TEST_F(AppWalkTest, ATabletsPanesAreWorkedEachByItsOwnAddressesAndButtons) {
    LocalTestService service;
    prepareFolders(service);

    std::string walk = run("AppWalk.panes.tablet.script", kStart, "tablet");
    EXPECT_EQ(query("SELECT count(*) FROM tasks"), "0;") << "deleted through the details' Action button";
    EXPECT_EQ(query("SELECT name, note FROM notebook"), "Seeds to buy;Tomatoes #2, basil;");
    useApplicationsFolders();
    const std::vector<long> order = PZPrefs::fieldOrderArray();
    ASSERT_GE(order.size(), 2u);
    EXPECT_EQ(order[1], 2) << "the context switched on, second of the fields used";

    execute("INSERT INTO folders (name, ord) VALUES ('Errands', 1), ('Garden', 2), ('Work', 3)");
    walk += run("AppWalk.panesagain.tablet.script", kStart + 3600, "tablet", 1);   // the settings column refused
    EXPECT_EQ(query("SELECT name FROM folders ORDER BY ord"), "Work;Errands;Garden;");
    useApplicationsFolders();
    EXPECT_TRUE(PZPrefs::folderManualSorting());
    compareWithExpected(walk, "AppWalk.panes.expected");
}

TEST_F(AppWalkTest, TheFieldsAlarmsAndRemindersSettingsPagesAreWorkedFromTheSettingsTab) {
    LocalTestService service;
    prepareFolders(service);
    PZPrefs::setBadgeField(3);   // "Due Today"
    platform::UserDefaults::standard().synchronize();

    std::string walk = run("AppWalk.settingsfields.script", kStart);
    useApplicationsFolders();
    EXPECT_EQ(PZPrefs::badgeField(), 0) << "the due date hidden";
    EXPECT_FALSE(PZPrefs::showDueDate());
    const std::vector<long> order = PZPrefs::fieldOrderArray();
    ASSERT_GE(order.size(), 3u);
    EXPECT_EQ(std::vector<long>(order.begin(), order.begin() + 2), (std::vector<long>{6, 9})) << "priority moved down";
    EXPECT_EQ(PZPrefs::alertSound().value_or(""), "bell.caf");
    EXPECT_EQ(PZPrefs::reminderType(), 0);
    EXPECT_TRUE(PZPrefs::deleteImportedReminders()) << "switched while on, kept while off";
    compareWithExpected(walk, "AppWalk.settingsfields.expected");
}


TEST_F(AppWalkTest, TheFoldersAndLocationAlarmsPagesAreWorkedFromTheSettingsTab) {
    LocalTestService service;
    prepareFolders(service);
    PZPrefs::setUseLocationManager(true);
    PZPrefs::setShouldGenerateLocationAlerts(true);
    platform::UserDefaults::standard().synchronize();

    std::string walk = run("AppWalk.groups.script", kStart);
    EXPECT_EQ(query("SELECT name FROM folders"), "Alpha;");

    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((home() / "data" / "plinkora" / "Documents" / "plinkora21.sql").c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, "INSERT INTO folders (name) VALUES ('Beta'), ('Gamma')", nullptr, nullptr,
                           nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    // The location field in use, so that the root shows "Location Alarms".
    useApplicationsFolders();
    std::vector<long> order = PZPrefs::fieldOrderArray();
    std::replace(order.begin(), order.end(), -15L, 15L);
    PZPrefs::setFieldDisplayOrder(order);
    platform::UserDefaults::standard().synchronize();

    walk += run("AppWalk.groupsagain.script", kStart + 3600);
    EXPECT_EQ(query("SELECT name, ord FROM folders ORDER BY ord"), "Gamma;1;Alpha;2;") << "ordered by hand, Beta gone";
    EXPECT_EQ(textOf(home() / "data" / "plinkora" / "Documents" / "plinkora_location.log"), "")
        << "the general log cleared from the Location Alarms page";
    useApplicationsFolders();
    EXPECT_TRUE(PZPrefs::folderManualSorting());
    EXPECT_FALSE(PZPrefs::useLocationManager()) << "Manual";
    EXPECT_FALSE(PZPrefs::shouldGenerateLocationAlerts()) << "alerts off with a manual position";
    auto manual = PZPrefs::manualLocation();
    EXPECT_TRUE(manual && manual->isValid()) << "the pin dropped on the map is the manual position";
    compareWithExpected(walk, "AppWalk.groups.expected");
}

TEST_F(AppWalkTest, AFolderAndAPlaceAddedFromTheFieldEditorArePickedForATask) {
    LocalTestService service;
    prepareFolders(service);
    PZPrefs::setStartPageName("TasksAllTasks");
    PZPrefs::setFieldDisplayOrder({9, 5, 6, 12, 1, 15, 7, 14, -2, -3, -4, -8, -10, -11, -13, -16});
    platform::UserDefaults::standard().synchronize();

    std::string walk = run("AppWalk.addgroup.script", kStart);
    EXPECT_EQ(query("SELECT title, (SELECT name FROM folders WHERE pk = tasks.folder), "
                    "(SELECT name FROM locations WHERE pk = tasks.location) FROM tasks"),
              "Pay rent;Errands;Gym;");
    EXPECT_EQ(query("SELECT name FROM folders"), "Errands;") << "the name in use was not saved";
    EXPECT_EQ(query("SELECT name, round(lat, 2), round(lon, 2) FROM locations"), "Gym;52.37;4.89;")
        << "the map's pin saved with the place";
    compareWithExpected(walk, "AppWalk.addgroup.expected");
}

TEST_F(AppWalkTest, AboutRatesAndWritesTheFeedbackMailAHelpTopicOpensAndPurgeDeletesTheCompletedTasks) {
    LocalTestService service;
    prepareFolders(service);
    platform::UserDefaults::standard().synchronize();

    std::string walk = run("AppWalk.about.script", kStart);
    useApplicationsFolders();
    EXPECT_DOUBLE_EQ(PZPrefs::aboutSlider(), 60);

    // Two completed tasks and an open one for the next launch.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((home() / "data" / "plinkora" / "Documents" / "plinkora21.sql").c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db,
                           "INSERT INTO tasks (title, completed) VALUES ('Old report', 1764547200), "
                           "('Paid the rent', 1767139200), ('Call the plumber', 0)",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);

    walk += run("AppWalk.purge.script", kStart + 3600);
    EXPECT_EQ(query("SELECT title FROM tasks"), "Call the plumber;");
    compareWithExpected(walk, "AppWalk.purge.expected");
}

// Nothing behind the lock acts before the passcode is accepted: the help
// alert the Hotlist raises at its first showing waits behind "Enter Passcode".
TEST_F(AppWalkTest, AHelpAlertRaisedUnderThePasscodeWaitsUntilThePasscodeIsAccepted) {
    LocalTestService service;
    prepareFolders(service);
    PZPrefs::setPasscode("2580");
    PZPrefs::setPasscodeTimeout(300);
    PZPrefs::setLastSuccessfulAuthentication(platform::Date{kStart - 3600});
    PZPrefs::setStartPageName("TasksHotlist");
    platform::UserDefaults::standard().synchronize();

    const std::string walk = run("AppWalk.passcodehint.script", kStart);
    const auto typed = walk.find("> type 25");
    const auto accepted = walk.find("> type 80");
    ASSERT_NE(typed, std::string::npos);
    ASSERT_NE(accepted, std::string::npos);
    const std::string locked = walk.substr(0, accepted), unlocked = walk.substr(accepted);
    EXPECT_NE(locked.find("Enter Passcode"), std::string::npos) << walk;
    EXPECT_EQ(locked.find("alert:"), std::string::npos) << walk;
    EXPECT_NE(unlocked.find("alert:"), std::string::npos) << walk;
    EXPECT_EQ(walk.find("2580"), std::string::npos);
    useApplicationsFolders();
    EXPECT_TRUE(PZPrefs::seenHotlist());
}

}  // namespace

namespace {

// What a person met on a phone: a task with every field in use whose last
// rows are reached, a title with a "#" typed, links the application does not
// take; two syncs asked for in a row on the system's clock; a login to a
// service whose certificate is not believed.
TEST_F(AppWalkTest, APhoneWithEveryFieldReachesItsLastRowsAndKeepsTheTypedHash) {
    LocalTestService service;
    prepareFolders(service);

    std::string walk = run("AppWalk.terminal.script", kStart, "phone", 1);   // the http link and the scrolls refused
    EXPECT_EQ(query("SELECT title, note FROM tasks"), "Buy stamps #errands @town;One\nTwo\nThree\nFour\nFive\nSix\nSeven;");
    EXPECT_EQ(walk.find("\n! row"), std::string::npos) << "every row reached";
    compareWithExpected(walk, "AppWalk.terminal.expected");
}

// Twelve tasks in seven due-date sections, as a new user worked them: each
// scroll down All Tasks and the Hotlist that is taken shows something new,
// and the first that cannot is refused with the reason; with Priority as
// the first and the second sort, a tap on the title both sort buttons show
// is refused with the way to name each, and the count names one; a due time
// the wheel of 5-minute steps cannot show is refused with the nearest it
// can, the wheel unturned; a segment of two words is chosen by its title.
TEST_F(AppWalkTest, WhatTheTerminalCannotDoAsTypedItRefusesWithTheReason) {
    LocalTestService service;
    const long day = 86400, noon = static_cast<long>(kStart) + 43200;
    std::string sql;
    for (const auto& [title, days] : std::vector<std::pair<std::string, long>>{
             {"Pay the plumber", -2}, {"Return books", -1}, {"Call dentist", 0}, {"Water plants", 0},
             {"Buy stamps", 1}, {"Book flights", 3}, {"Renew passport", 4}, {"Plan party", 9}, {"Fix bike", 10},
             {"File taxes", 40}})
        sql += "INSERT INTO tasks (title, duedate, date_added, modified) VALUES ('" + title + "', " +
               std::to_string(noon + days * day) + ", " + std::to_string(static_cast<long>(kStart)) + ", " +
               std::to_string(static_cast<long>(kStart)) + ");";
    homeWithTwoTasksAnd(service, sql);
    const std::string scrolls = "scroll down\nscroll down\nscroll down\nscroll down\n";
    const fs::path script = home() / "refused.script";
    std::ofstream(script) << "tab Tasks\ntap All Tasks\n" << scrolls << "back\ntap Hotlist\nanswer OK\n" << scrolls
                          << "back\ntap All Tasks\ntap Due Date & Time ascending\ntap Priority\ntap Done\n"
                             "tap Priority ascending\ntap 2nd Priority ascending\ntap Done\n"
                             "tap Call dentist\ntap DUE TIME\npick 16:02\npick 16:05\nback\n"
                             "tap REPEAT\ntap Every ...\nsegment Completion Date\nquit\n";
    const std::string walk = run(script.string(), kStart + 3600, "phone", 1);

    // The walk's screens, each with the command before it.
    std::vector<std::pair<std::string, std::string>> screens;
    for (size_t at = walk.find("\n> "); at != std::string::npos;) {
        const size_t eol = walk.find('\n', at + 1), next = walk.find("\n> ", at + 1);
        screens.push_back(
            {walk.substr(at + 3, eol - at - 3), walk.substr(eol, next == std::string::npos ? next : next - eol)});
        at = next;
    }
    auto frame = [](const std::string& screen) {
        std::string lines;
        std::istringstream in(screen);
        for (std::string line; std::getline(in, line);)
            if (!line.empty() && (line.front() == '|' || line.front() == '+')) lines += line + "\n";
        return lines;
    };
    const std::string end = "\n! nothing more below: this is the end\n";
    int scrolled = 0;
    for (size_t i = 1; i < screens.size(); ++i) {
        if (screens[i].first != "scroll down") continue;
        ++scrolled;
        SCOPED_TRACE(std::to_string(i) + "\n" + screens[i - 1].second + screens[i].second);
        const bool refused = screens[i].second.find(end) != std::string::npos;
        EXPECT_EQ(refused, frame(screens[i].second) == frame(screens[i - 1].second))
            << "a scroll is refused exactly when it shows nothing new";
        const bool last = i + 1 == screens.size() || screens[i + 1].first != "scroll down";
        if (last) {
            EXPECT_TRUE(refused) << "the last of four reaches the end of the list";
        }
    }
    EXPECT_EQ(scrolled, 8);

    EXPECT_NE(screenAfter(walk, "tap Priority ascending")
                  .find("\n! \"Priority ascending\" names 2 things on screen: tap 1st Priority ascending or tap 2nd "
                        "Priority ascending\n"),
              std::string::npos)
        << walk;
    EXPECT_NE(screenAfter(walk, "tap 2nd Priority ascending").find("2nd Sort"), std::string::npos) << walk;
    const std::string offStep = screenAfter(walk, "pick 16:02");
    EXPECT_NE(offStep.find("\n! the wheel takes minutes in steps of 5: 16:00 or 16:05\n"), std::string::npos) << walk;
    EXPECT_EQ(offStep.find("4:00"), std::string::npos) << offStep;
    EXPECT_NE(offStep.find("((1:00"), std::string::npos) << "the wheel unturned\n" << offStep;
    EXPECT_NE(screenAfter(walk, "pick 16:05").find("((4:05"), std::string::npos) << walk;
    EXPECT_NE(screenAfter(walk, "segment Completion Date").find("< Due Date | [Completion Date] >"), std::string::npos)
        << walk;
    EXPECT_EQ(query("SELECT duetime % 86400 FROM tasks WHERE title = 'Call dentist'"), "57900;") << "16:05";
}

// Two launches on one folder: pages added and sorted by title, then one
// renamed on its page so that it moves to the top; back on the list its row
// reads the title as saved, at its new place, and opens that page.
TEST_F(AppWalkTest, APageRenamedSoThatItMovesShowsItsNewTitleOnItsRow) {
    LocalTestService service;
    prepareFolders(service);

    std::string walk = run("AppWalk.renamedpage.script", kStart);
    EXPECT_EQ(query("SELECT name FROM notebook ORDER BY pk"), "Alpha;Beta;");
    walk += run("AppWalk.renamedpageagain.script", kStart + 3600);
    EXPECT_EQ(walk.find("\n! "), std::string::npos) << walk;
    EXPECT_EQ(query("SELECT name FROM notebook ORDER BY pk"), "Alpha;Aa Beta;");
    const std::string list = screenAfter(walk, "back", 2);
    const auto top = list.find("[0.0] Aa Beta "), next = list.find("[0.1] Alpha ");
    EXPECT_NE(top, std::string::npos) << list;
    EXPECT_NE(next, std::string::npos) << list;
    EXPECT_EQ(list.find("] Beta "), std::string::npos) << "no row keeps the old title\n" << list;
    const std::string page = screenAfter(walk, "tap Aa Beta");
    EXPECT_NE(page.find("Note Details"), std::string::npos) << page;
    EXPECT_NE(page.find("| Aa Beta "), std::string::npos) << page;
}

// What is drawn can be worked on a phone: the Add Task sheet's title typed
// and the sheet left by back, a saved note reopened by tapping it, a row
// tapped while the inline add field is edited, a folder deleted with the
// row's drawn buttons and another by a swipe.
TEST_F(AppWalkTest, APhoneWorksTheSheetTheNoteAndTheFoldersThroughWhatItDraws) {
    LocalTestService service;
    prepareFolders(service);

    const std::string walk = run("AppWalk.phone.script", kStart);
    EXPECT_EQ(walk.find("\n! "), std::string::npos) << "no command refused";
    EXPECT_EQ(query("SELECT title, note FROM tasks ORDER BY pk"), "Water the plants;Twice a week;");
    EXPECT_EQ(query("SELECT count(*) FROM folders"), "0;");
    EXPECT_NE(walk.find("> tap Note\n+"), std::string::npos);
    compareWithExpected(walk, "AppWalk.phone.expected");
}

// At 80 columns, a phone and then a tablet on the same folder: a passcode
// set, entered and changed with no character said to be refused; the badge
// counting all tasks seen when the application leaves; a title with a "#"
// and a note line with a run of spaces tapped by their text; a pin tapped
// and its callout's button pressed by its number; the home's five "Show
// All" told apart.
TEST_F(AppWalkTest, At80ColumnsAPasscodeIsSetAndEnteredAndTextsWithAHashArePicked) {
    LocalTestService service;
    std::string walk = homeWithTwoPlaces(service);
    options_ = {"--columns", "80"};

    walk += run("AppWalk.hash.script", kStart + 3600, "phone", 1);   // "Show All" refused: it names five
    EXPECT_EQ(query("SELECT title, note FROM tasks WHERE title LIKE '%#%'"),
              "Buy stamps #errands @town;Day 1: drive\nDay 2: hike    #outdoors;");
    walk += run("AppWalk.hash.tablet.script", kStart + 7200, "tablet");
    EXPECT_EQ(walk.find("were taken"), std::string::npos);
    EXPECT_EQ(walk.find("not taken"), std::string::npos);
    EXPECT_NE(walk.find("\n(badge: 3)\n"), std::string::npos);
    useApplicationsFolders();
    EXPECT_TRUE(PZPrefs::passcodeMatches("5678"));
    compareWithExpected(walk, "AppWalk.hash.expected");
}

TEST_F(AppWalkTest, TwoManualSyncsInARowOnTheSystemsClockAndALoginThatDoesNotBelieveTheService) {
    LocalTestService service;
    service.addAccount("walker@example.com", "walk-secret");
    fs::create_directories(home());
    options_ = {"--trust-authority", TestCertificates::shared().authorityFile(), "--service-address", service.address()};

    // On the system's clock a sync takes what the service takes, which a
    // wait does not wait out: each "wait 0" is fed once the sync before it
    // (the login's, then one for each Sync) has ended at the service.
    int syncs = 0;
    const std::string walk = run("AppWalk.syncagain.script", 0, "phone", 0, [&](int input) {
        std::ifstream script(std::string(PLINKORA_SOURCE_DIR) + "/tests/cli/AppWalk.syncagain.script");
        for (std::string line; std::getline(script, line);) {
            if (line == "wait 0") {
                awaitCall(service, "getAccountInfo", ++syncs);
                awaitQuiet(service, "getAccountInfo");
            }
            // The login's answer is waited for off the main thread: its alert shows once it has come.
            if (line == "answer OK" && syncs == 0) awaitShown(input, "Success");
            write(input, line + "\n");
        }
    });
    EXPECT_EQ(walk.find("\n! "), std::string::npos) << walk;
    // The login's sync, then each sync asked for: "Syncing" through the wait after each, then "Sync".
    EXPECT_EQ(service.callCount("getAccountInfo"), 3) << walk;
    for (int sync : {1, 2}) {
        EXPECT_NE(screenAfter(walk, "tap Sync", sync).find("(Syncing)"), std::string::npos) << sync;
        EXPECT_NE(screenAfter(walk, "away 2", sync + 1).find("(Syncing)"), std::string::npos) << walk;
    }
    EXPECT_NE(screenAfter(walk, "away 61", 3).find("[Sync]"), std::string::npos) << walk;
    EXPECT_EQ(walk.find("walk-secret"), std::string::npos);

    // A service showing a certificate of an authority nobody trusts: nothing is sent to it.
    LocalTestService stranger(true);
    stranger.addAccount("walker@example.com", "walk-secret");
    fs::remove_all(home());
    fs::create_directories(home());
    options_ = {"--trust-authority", TestCertificates::shared().authorityFile(), "--service-address",
                stranger.address()};
    const std::string untrusted = run("AppWalk.untrusted.script", kStart);
    EXPECT_NE(boxTexts(untrusted).find("certificate could not be verified,"), std::string::npos) << untrusted;
    EXPECT_EQ(boxTexts(untrusted).find("double check your email and password"), std::string::npos);
    EXPECT_TRUE(stranger.calls().empty());
    compareWithExpected(untrusted, "AppWalk.untrusted.expected");
}

// Logged in (Sync on Edit is on after a login), a hundred tasks quick-added one
// after another on All Tasks while the account's other tasks change on the
// service: each add starts a single-task sync that fetches the changed tasks
// back, and its list update reaches the open list while the next task is
// typed. The launch ends normally, and every task is kept and reached the
// service.
TEST_F(AppWalkTest, AHundredQuickAddsOnAListThatSyncsOnEditAllReachTheService) {
    LocalTestService service;   // as plinkora_test_service runs it
    LocalTestServiceSearches::addMethods(service);
    service.addAccount("walker@example.com", "walk-secret");
    fs::create_directories(home());
    options_ = {"--trust-authority", TestCertificates::shared().authorityFile(), "--service-address", service.address()};

    // Tasks the account holds already, changed on the service while the adds
    // run: the single-task syncs fetch them back and tell the open list.
    constexpr int kHeld = 20;
    service.withAccount("walker@example.com", [&](LocalTestService::Account& a) {
        for (int i = 1; i <= kHeld; ++i)
            a.kinds["tasks"].add({{"title", "S " + std::to_string(i)}}, static_cast<long>(clock().now()));
    });
    std::atomic<bool> running{true};
    std::thread elsewhere =
        changeMeanwhile(service, running, std::chrono::milliseconds(50), [&](LocalTestService::Account& a, long edit) {
            auto& tasks = a.kinds["tasks"];
            tasks.edit(tasks.records.begin()->first + edit % kHeld, {{"note", std::to_string(edit)}},
                       static_cast<long>(clock().now()));
        });

    constexpr int kAdds = 100;
    std::string script =
        "tab Settings\ntap Synchronization\ntap Enter Account Login\ntap Email Login\ntype walker@example.com\n"
        "tap Password\ntype walk-\ntype secret\ntap Save\nanswer OK\nwait 0\nback\n"
        "tab Tasks\ntap All Tasks\ntap Quick Add Task\n";
    for (int i = 1; i <= kAdds; ++i) script += "type R " + std::to_string(i) + "\nreturn\n";
    script += "done\nwait 0\nquit\n";
    const fs::path file = home() / "quickadd.script";
    std::ofstream(file) << script;

    const std::string walk = run(file.string(), kStart);
    running = false;
    elsewhere.join();
    EXPECT_EQ(walk.find("\n! "), std::string::npos) << "no command refused";
    useApplicationsFolders();
    EXPECT_FALSE(PZPrefs::syncOnEditType()) << "Sync on Edit is on after the login" << screenAfter(walk, "wait 0");

    std::string expected;
    for (int i = 1; i <= kAdds; ++i) expected += "R " + std::to_string(i) + ";";
    EXPECT_EQ(query("SELECT title FROM tasks WHERE title LIKE 'R %' ORDER BY pk"), expected);
    EXPECT_EQ(query("SELECT count(*) FROM tasks WHERE pzid > 0"), std::to_string(kHeld + kAdds) + ";")
        << "each has the service's id";
    auto walker = service.account("walker@example.com");
    ASSERT_TRUE(walker);
    std::vector<std::string> sent;
    for (const auto& [id, record] : walker->kinds["tasks"].records)
        if (record.fields.at("title").rfind("R ", 0) == 0) sent.push_back(record.fields.at("title"));
    std::vector<std::string> titles;
    for (int i = 1; i <= kAdds; ++i) titles.push_back("R " + std::to_string(i));
    std::sort(sent.begin(), sent.end());
    std::sort(titles.begin(), titles.end());
    EXPECT_EQ(sent, titles);
}

// Logged in (Sync on Edit is on), a quick add whose answer the service gives
// 8 s late (it makes the record at once), and 2 s into that wait the record
// deleted: a task from its details (Action, Delete Task) or by a swipe on
// its row, a notebook page from its page (Action, Delete Note) or by a
// swipe. The deletion reaches the service in the same launch, once the
// answer is stored: the service no longer has it, it got one deletion, and
// the add was not sent again.
TEST_F(AppWalkTest, ADeletionMadeWhileTheAddsAnswerIsAwaitedReachesTheServiceInTheSameLaunch) {
    struct Case {
        const char* name;
        const char* kind;   // the service's kind
        const char* add;
        const char* remove;
        const char* addCommands;
        const char* deleteCommands;
    };
    const Case cases[] = {
        {"a task from its details", "tasks", "addTask", "deleteTask",
         "tab Tasks\ntap All Tasks\ntap Quick Add Task\ntype Gone soon\nreturn\ndone\n",
         "tap Gone soon\ntap Action\nanswer Delete Task\n"},
        {"a task by a swipe", "tasks", "addTask", "deleteTask",
         "tab Tasks\ntap All Tasks\ntap Quick Add Task\ntype Gone soon\nreturn\ndone\n", "swipe 0.0\nconfirm\n"},
        {"a page from its page", "notes", "addNotebook", "deleteNote",
         "tab Notes\ntap All Notes\ntap Quick Add Note\ntype Gone soon\nreturn\ndone\n",
         "tap Gone soon\ntap Action\nanswer Delete Note\n"},
        {"a page by a swipe", "notes", "addNotebook", "deleteNote",
         "tab Notes\ntap All Notes\ntap Quick Add Note\ntype Gone soon\nreturn\ndone\n", "swipe 0.0\nconfirm\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LocalTestService service;   // as plinkora_test_service runs it
        freshHomeFor(service);
        timeLimit_ = 120;
        const std::string walk = run("deleted", 0, "phone", 0, [&](int input) {
            loginAndSettle(input, service);
            service.delayAnswer(c.add, 8);
            write(input, c.addCommands);
            awaitCall(service, c.add, 1);
            std::this_thread::sleep_for(std::chrono::seconds(2));   // into the wait for its answer
            write(input, c.deleteCommands);
            awaitCall(service, c.remove, 1);
            awaitQuiet(service, c.remove);
            write(input, "quit\n");
        });
        EXPECT_EQ(walk.find("\n! "), std::string::npos) << "no command refused\n" << walk;
        auto walker = service.account("walker@example.com");
        ASSERT_TRUE(walker);
        int there = 0;
        for (const auto& [id, record] : walker->kinds[c.kind].records) there += record.fields.at("title") == "Gone soon";
        EXPECT_EQ(there, 0) << "deleted on the device, still on the service";
        EXPECT_EQ(service.callCount(c.remove), 1) << "one deletion";
        EXPECT_EQ(service.callCount(c.add), 1) << "the add is not sent again";
    }
}

// Logged in, quitting right after a quick add whose answer the service
// holds: against a service that never answers, and one that answers minutes
// later. The quit's own sync starts and is cancelled with the add; the
// application is out within seconds of the quit, and the task is on the
// device after the relaunch, once, with no server id (the next sync adds it).
TEST_F(AppWalkTest, QuittingWithAnAddOnItsWayEndsWithinSecondsAndKeepsTheTask) {
    std::signal(SIGPIPE, SIG_IGN);   // an application that has gone is told on the next write
    for (const HeldAdd& c : heldAdds()) {
        SCOPED_TRACE(c.name);
        LocalTestService service;   // as plinkora_test_service runs it
        freshHomeFor(service);
        std::chrono::steady_clock::time_point quit;
        timeLimit_ = 120;
        const std::string walk = run("quickadd", 0, "phone", 0, [&](int input) {
            loginAndSettle(input, service);
            c.hold(service);
            write(input, "tab Tasks\ntap All Tasks\ntap Quick Add Task\ntype Held at the service\nreturn\ndone\n");
            awaitCall(service, "addTask", 1);
            std::string called;
            for (const auto& call : service.calls()) called += call.method + " ";
            EXPECT_EQ(service.callCount("addTask"), 1) << "the add is on its way; calls: " << called;
            quit = std::chrono::steady_clock::now();
            write(input, "quit\n");
        });
        const double quitting = std::chrono::duration<double>(std::chrono::steady_clock::now() - quit).count();
        EXPECT_LT(quitting, 5.0) << walk.substr(walk.size() > 2000 ? walk.size() - 2000 : 0);
        EXPECT_EQ(query("SELECT count(*), max(pzid) FROM tasks WHERE title = 'Held at the service'"), "1;0;");

        // The relaunch finds it once.
        std::ofstream(home() / "quit.script") << "quit\n";
        timeLimit_ = 60;
        run((home() / "quit.script").string(), 0);
        EXPECT_EQ(query("SELECT count(*) FROM tasks WHERE title = 'Held at the service'"), "1;");
        service.releaseStalls();
    }
}

// Logged in, a quick add "Silent" whose answer the service holds (never
// given, or given minutes later), 1.5 s later `wait 2`, and the input ending
// right after that line. The wait takes its two seconds: its screen comes
// within 3 s of the line (not once the add's worker is done), and the end of
// the input after it leaves as a quit does, within 7 s of it (the add gets
// its moment and is kept). A relaunch against a service that answers again
// syncs the task: once on the device, once at the service.
TEST_F(AppWalkTest, AWaitWhileTheServiceHoldsAnAddTakesItsSecondsAndTheInputEndingAfterItLeavesAtOnce) {
    std::signal(SIGPIPE, SIG_IGN);   // an application that has gone is told on the next write
    for (const HeldAdd& c : heldAdds()) {
        SCOPED_TRACE(c.name);
        LocalTestService service;   // as plinkora_test_service runs it
        freshHomeFor(service);
        // The service's clock: it makes the task after the device's clock sent it.
        clock().set(std::floor(static_cast<double>(std::time(nullptr))) + 60);
        timeLimit_ = 120;
        std::chrono::steady_clock::time_point line;
        std::atomic<double> screenAfter{-1};
        std::thread watcher;
        run("silentwait", 0, "phone", 0, [&](int input) {
            loginAndSettle(input, service);
            c.hold(service);
            write(input, "tab Tasks\ntap All Tasks\ntap Quick Add Task\ntype Silent\nreturn\ndone\n");
            awaitCall(service, "addTask", 1);
            EXPECT_EQ(service.callCount("addTask"), 1) << "the add is on its way";
            std::this_thread::sleep_for(std::chrono::milliseconds(1500));
            watcher = writeAndWatchForScreen(input, "wait 2", line, screenAfter);
            // The input ends here, right after the line.
        });
        watcher.join();
        const std::string out = textOf(home() / "out.txt");
        const std::string tail = out.substr(out.size() > 2000 ? out.size() - 2000 : 0);
        EXPECT_GE(screenAfter.load(), 2.0) << tail;
        EXPECT_LT(screenAfter.load(), 3.0) << tail;
        EXPECT_LT(std::chrono::duration<double>(ended_ - line).count(), 7.0) << tail;
        EXPECT_EQ(query("SELECT count(*), max(pzid) FROM tasks WHERE title = 'Silent'"), "1;0;");
        service.releaseStalls();

        // The relaunch against the service answering again.
        expectOnceOnEachSideAfterARelaunch(service, "Silent");
    }
}

// Logged in (the sync on start and quit switched off), a quick add whose
// answer the service never gives, then Sync tapped: the full sync waits for
// the add's run. `wait 2` then takes its two seconds (its screen within 3 s
// of the line), although the full sync's worker waits for the add's, and the
// end of the input right after it leaves within 5 s of the line; the task is
// kept once.
TEST_F(AppWalkTest, AWaitBehindAHeldAddAndAFullSyncWaitingForItTakesItsSeconds) {
    std::signal(SIGPIPE, SIG_IGN);   // an application that has gone is told on the next write
    LocalTestService service;         // as plinkora_test_service runs it
    freshHomeFor(service);
    timeLimit_ = 120;
    run("login", 0, "phone", 0, [&](int input) {
        write(input,
              "tab Settings\ntap Synchronization\ntap Enter Account Login\ntap Email Login\n"
              "type walker@example.com\ntap Password\ntype walk-secret\ntap Save\n");
        awaitShown(input, "Success");
        write(input, "answer OK\n");
        awaitQuiet(service, "getAccountInfo");
        write(input, "toggle Sync on Start/Quit\nback\n");
    });
    service.clearCalls();

    std::chrono::steady_clock::time_point line;
    std::atomic<double> waitShown{-1};
    std::thread watcher;
    run("heldfullsync", 0, "phone", 0, [&](int input) {
        service.injectFault("addTask", LocalTestService::Fault::Stall);
        write(input, "tab Tasks\ntap All Tasks\ntap Quick Add Task\ntype Behind\nreturn\ndone\n");
        // A launch on a loaded processor may take a while to get there.
        for (int i = 0; i < 4 && service.callCount("addTask") == 0; ++i) awaitCall(service, "addTask", 1);
        ASSERT_EQ(service.callCount("addTask"), 1) << "the add is on its way";
        // The Settings page's Sync starts the full sync 3 s after the tap.
        write(input, "tab Settings\ntap Sync\n");
        std::this_thread::sleep_for(std::chrono::milliseconds(4500));
        watcher = writeAndWatchForScreen(input, "wait 2", line, waitShown);
        // The input ends here, right after the line.
    });
    if (!watcher.joinable()) return;   // the add never went out
    watcher.join();
    const std::string out = textOf(home() / "out.txt");
    const std::string tail = out.substr(out.size() > 3000 ? out.size() - 3000 : 0);
    EXPECT_NE(screenAfter(out, "tap Sync").find("Syncing"), std::string::npos) << tail;
    EXPECT_GE(waitShown.load(), 2.0) << tail;
    EXPECT_LT(waitShown.load(), 3.0) << tail;
    EXPECT_LT(std::chrono::duration<double>(ended_ - line).count(), 5.0) << tail;
    EXPECT_EQ(service.callCount("getAccountInfo"), 0) << "the full sync waited for the add";
    EXPECT_EQ(query("SELECT count(*) FROM tasks WHERE title = 'Behind'"), "1;");
    service.releaseStalls();
}

// The usage report (4 s after a launch, when due) sent to a service that
// holds its answer, and `quit` 2 s after it went out: the application is
// out within 6 s of the quit, not at the report's time limit (10 s after
// it went out, without a byte moving).
TEST_F(AppWalkTest, QuittingWhileTheServiceHoldsTheUsageReportEndsWithinSeconds) {
    std::signal(SIGPIPE, SIG_IGN);   // an application that has gone is told on the next write
    LocalTestService service;   // as plinkora_test_service runs it
    freshHomeFor(service);
    service.injectFault("", LocalTestService::Fault::Stall);   // the report's call has no method
    std::chrono::steady_clock::time_point quit = std::chrono::steady_clock::now();
    timeLimit_ = 120;
    run("report", 0, "phone", 0, [&](int input) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (service.callsTo(LocalTestService::kStatisticsPath).empty() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(service.callsTo(LocalTestService::kStatisticsPath).size(), 1u) << "the report is on its way";
        std::this_thread::sleep_for(std::chrono::seconds(2));
        quit = std::chrono::steady_clock::now();
        write(input, "quit\n");
    });
    EXPECT_LT(std::chrono::duration<double>(ended_ - quit).count(), 6.0);
    service.releaseStalls();
}

// Logged in, a quick add "Dup1" whose answer the service gives 8 s late
// (after the leave's clean-up has given it its moment, however slow the
// clean-up is on a loaded processor), and a second into that wait a signal: SIGINT or SIGHUP to an application
// reading a pipe; on a terminal, at its prompt, SIGTERM, Ctrl-C typed and
// the terminal closed (its hang-up); or its output, a pipe, closed (as
// `head` or a pager left with q closes it) and a command after it, whose
// screen finds it closed (the input stays open until the application has
// ended). Each leaves as quit does: out within seconds with the status 0
// (not killed by SIGPIPE, which the launch gets at its default), the add kept as left
// unanswered, a terminal in the modes it had before the launch, and
// nothing on the error stream after a closed output. The next launch's sync
// finds the task the service made of it: one "Dup1" on each side.
TEST_F(AppWalkTest, ASignalOrAClosedOutputWhileAnAddIsOnItsWayLeavesAsQuitDoesAndTheTaskIsNotDoubled) {
    std::signal(SIGPIPE, SIG_IGN);   // an application that has gone is told on the next write
    enum class Input { Pipe, Terminal, TerminalClosed, OutputClosed };
    struct Case {
        const char* name;
        Input input;
        std::function<void(int input)> send;
    };
    const Case cases[] = {
        {"SIGINT", Input::Pipe, [this](int) { ::kill(running_, SIGINT); }},
        {"SIGHUP", Input::Pipe, [this](int) { ::kill(running_, SIGHUP); }},
        {"SIGTERM at the prompt", Input::Terminal, [this](int) { ::kill(running_, SIGTERM); }},
        {"Ctrl-C at the prompt", Input::Terminal, [this](int) { write(terminal_, "\x03"); }},
        {"the terminal closed", Input::TerminalClosed, [this](int) { hangUp(); }},
        {"the output closed", Input::OutputClosed,
         [this](int input) {
             closeOutput();
             write(input, "tab Settings\n");
             awaitExit();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LocalTestService service;   // as plinkora_test_service runs it
        freshHomeFor(service);
        // The service's clock: it makes the task after the device's clock sent it.
        clock().set(std::floor(static_cast<double>(std::time(nullptr))) + 60);
        onTerminal_ = c.input == Input::Terminal || c.input == Input::TerminalClosed;
        outputPiped_ = c.input == Input::OutputClosed;
        timeLimit_ = 120;
        std::chrono::steady_clock::time_point sent;
        const std::string walk = run("signal", 0, "phone", 0, [&](int input) {
            loginAndSettle(input, service);
            service.delayAnswer("addTask", 8);
            write(input, "tab Tasks\ntap All Tasks\ntap Quick Add Task\ntype Dup1\nreturn\ndone\n");
            awaitCall(service, "addTask", 1);
            EXPECT_EQ(service.callCount("addTask"), 1) << "the add is on its way";
            if (onTerminal_) awaitPrompt("Mark");
            std::this_thread::sleep_for(std::chrono::seconds(1));   // into the wait for its answer
            sent = std::chrono::steady_clock::now();
            c.send(input);
        });
        onTerminal_ = outputPiped_ = false;
        EXPECT_LT(std::chrono::duration<double>(ended_ - sent).count(), 5.0)
            << walk.substr(walk.size() > 2000 ? walk.size() - 2000 : 0);
        EXPECT_EQ(query("SELECT count(*) FROM prefs WHERE pk >= 4294967296 AND val2 LIKE '4:Dup1%'"), "1;")
            << "kept as left unanswered";
        if (c.input == Input::Terminal) {
            EXPECT_TRUE(sameModes(modesAfter_, modesBefore_)) << "the terminal's modes";
        }
        if (c.input == Input::OutputClosed) {
            EXPECT_EQ(textOf(home() / "err.txt"), "") << "nothing on the error stream";
        }

        // The relaunch makes the service's task the device's.
        expectOnceOnEachSideAfterARelaunch(service, "Dup1");
    }
}

// Ctrl-C typed at the prompt while the service holds a quick add's answer,
// then a second SIGINT while the application leaves (its clean-up has saved
// the settings and gives the add its moment for its answer): it ends the
// application at once, by that signal, the terminal's modes as they were
// before the launch.
TEST_F(AppWalkTest, ASecondSignalWhileTheApplicationLeavesEndsItAtOnce) {
    LocalTestService service;   // as plinkora_test_service runs it
    freshHomeFor(service);
    onTerminal_ = true;
    timeLimit_ = 120;
    run("second", 0, "phone", -SIGINT, [&](int input) {
        loginAndSettle(input, service);
        service.injectFault("addTask", LocalTestService::Fault::Stall);
        write(input, "tab Tasks\ntap All Tasks\ntap Quick Add Task\ntype Dup1\nreturn\ndone\n");
        awaitCall(service, "addTask", 1);
        EXPECT_EQ(service.callCount("addTask"), 1) << "the add is on its way";
        awaitPrompt("Mark");
        write(input, "\x03");
        // The clean-up under way: the quit time is saved before the add's moment.
        const fs::path settings = home() / "config" / "plinkora" / "com.plinkora.plinkora.plist";
        auto quitTimeSaved = [&] {
            const auto saved = platform::Value::fromPropertyList(
                platform::AtomicFile::read(settings.string()).value_or(std::vector<std::uint8_t>{}));
            return saved && (*saved)["quitTime"].integerValue() > 0;
        };
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!quitTimeSaved() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_TRUE(quitTimeSaved()) << "the first Ctrl-C leaves as quit does";
        ::kill(running_, SIGINT);
    });
    onTerminal_ = false;
    EXPECT_TRUE(sameModes(modesAfter_, modesBefore_)) << "the terminal's modes";
    // Ended before the add's moment was over: the add stays on disk as it
    // was written before it went out (the next launch holds it back until
    // its fetch has settled it).
    EXPECT_EQ(query("SELECT count(*) FROM prefs WHERE pk >= 4294967296 AND val2 LIKE '%4:Dup1%'"), "1;")
        << "the add on its way is on disk";
    service.releaseStalls();
}

// The login's Save while the service takes the connection and never
// answers: the screen says "Logging in..." at once, and a signal two
// seconds later (SIGTERM, SIGINT or SIGHUP to an application reading a
// pipe; SIGTERM sent, Ctrl-C typed at a terminal's prompt) leaves as quit
// does: out within 2 s with quit's status 0, the terminal in the modes it
// had before the launch, the e-mail kept and no user id (the login not
// done, as after a failed one).
TEST_F(AppWalkTest, ALeaveWhileTheServiceHoldsTheLoginEndsWithinTwoSecondsAsQuitDoes) {
    std::signal(SIGPIPE, SIG_IGN);   // an application that has gone is told on the next write
    struct Case {
        const char* name;
        bool terminal;
        std::function<void()> send;
    };
    const Case cases[] = {
        {"SIGTERM", false, [this] { ::kill(running_, SIGTERM); }},
        {"SIGINT", false, [this] { ::kill(running_, SIGINT); }},
        {"SIGHUP", false, [this] { ::kill(running_, SIGHUP); }},
        {"SIGTERM at the prompt", true, [this] { ::kill(running_, SIGTERM); }},
        {"Ctrl-C at the prompt", true, [this] { write(terminal_, "\x03"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LocalTestService service;   // as plinkora_test_service runs it
        freshHomeFor(service);
        service.injectFault("getUserid", LocalTestService::Fault::Stall);
        onTerminal_ = c.terminal;
        timeLimit_ = 120;
        std::chrono::steady_clock::time_point sent = std::chrono::steady_clock::now();
        const std::string walk = run("loginleave", 0, "phone", 0, [&](int input) {
            write(input,
                  "tab Settings\ntap Synchronization\ntap Enter Account Login\ntap Email Login\n"
                  "type walker@example.com\ntap Password\ntype walk-secret\ntap Save\n");
            awaitCall(service, "getUserid", 1);
            // The screen after Save says at once what it waits for (at a
            // terminal, with the prompt after it).
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            auto shown = [&] {
                termios now{};
                return shownSoFar().find("Logging in...") != std::string::npos &&
                       (!c.terminal || (::tcgetattr(terminal_, &now) == 0 && !sameModes(now, modesBefore_)));
            };
            while (!shown() && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            EXPECT_TRUE(shown()) << shownSoFar();
            std::this_thread::sleep_for(std::chrono::seconds(2));
            sent = std::chrono::steady_clock::now();
            c.send();
            if (!c.terminal) awaitExit();   // the input's end is not what ends it
        });
        onTerminal_ = false;
        EXPECT_LT(std::chrono::duration<double>(ended_ - sent).count(), 2.0)
            << walk.substr(walk.size() > 2000 ? walk.size() - 2000 : 0);
        if (c.terminal) {
            EXPECT_TRUE(sameModes(modesAfter_, modesBefore_)) << "the terminal's modes";
        }
        useApplicationsFolders();
        EXPECT_EQ(PZPrefs::loginEmail(), "walker@example.com");
        EXPECT_FALSE(PZPrefs::loginUserid().has_value());
        service.releaseStalls();
    }
}

// A login, and kill -9 0.3 s after its "Success" alert shows (as a crash or
// a power cut would end it): the next launch has the login, and the
// Synchronization page offers "Modify Account Login", not "Enter Account
// Login".
TEST_F(AppWalkTest, ALoginSurvivesAKillRightAfterItsSuccessAlert) {
    LocalTestService service;   // as plinkora_test_service runs it
    freshHomeFor(service);
    timeLimit_ = 120;
    run("loginkill", 0, "phone", -SIGKILL, [&](int input) {
        write(input,
              "tab Settings\ntap Synchronization\ntap Enter Account Login\ntap Email Login\n"
              "type walker@example.com\ntap Password\ntype walk-secret\ntap Save\n");
        awaitShown(input, "Success");
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        ::kill(running_, SIGKILL);
        awaitExit();
    });
    std::ofstream(home() / "look.script") << "tab Settings\ntap Synchronization\nquit\n";
    timeLimit_ = 60;
    const std::string walk = run((home() / "look.script").string(), kStart);
    const std::string page = screenAfter(walk, "tap Synchronization");
    EXPECT_NE(page.find("Modify Account Login"), std::string::npos) << walk;
    EXPECT_EQ(page.find("Enter Account Login"), std::string::npos) << walk;
    useApplicationsFolders();
    EXPECT_EQ(PZPrefs::loginEmail(), "walker@example.com");
    EXPECT_TRUE(PZPrefs::isLoginValid());
}

// The settings folder cannot be written (a file stands where it should be,
// as a full disk or a read-only folder would refuse the write): the
// launch's own settings cannot be saved, which "Settings Not Saved" says
// once with the reason; the login the service accepts then shows "Login Not
// Saved", never "Success", and nothing more is said when the settings' save
// is tried again seconds later. kill -9 then; with the folder back, the next
// launch has no login, as the alerts said: "Enter Account Login".
TEST_F(AppWalkTest, ALoginThatCannotBeSavedIsNotCalledSavedAndAKillLeavesNoLogin) {
    LocalTestService service;   // as plinkora_test_service runs it
    freshHomeFor(service);
    timeLimit_ = 120;
    const fs::path folder = home() / "config" / "plinkora";
    fs::create_directories(folder.parent_path());
    std::ofstream(folder) << "a file where the folder should be\n";
    run("loginnotsaved", 0, "phone", -SIGKILL, [&](int input) {
        awaitShown(input, "Settings Not Saved");
        write(input,
              "answer OK\ntab Settings\ntap Synchronization\ntap Enter Account Login\ntap Email Login\n"
              "type walker@example.com\ntap Password\ntype walk-secret\ntap Save\n");
        awaitShown(input, "Login Not Saved");
        write(input, "answer OK\n");
        // Past the settings' save 2 s after the login's changes.
        std::this_thread::sleep_for(std::chrono::seconds(3));
        killAfterAScreen(input);
    });
    const std::string walk = textOf(home() / "out.txt");
    const std::size_t notSaved = walk.find("Login Not Saved");
    ASSERT_NE(notSaved, std::string::npos) << walk;
    EXPECT_NE(boxTexts(walk.substr(notSaved)).find("Not a directory"), std::string::npos) << walk;
    EXPECT_EQ(walk.find("Success"), std::string::npos) << walk;
    const std::string last = screenAfter(walk, "screen");
    EXPECT_NE(last.find("Email Login"), std::string::npos) << walk;
    EXPECT_EQ(last.find("Not Saved"), std::string::npos) << walk;
    expectNoLoginAtTheNextLaunch(folder);
}

// The secrets folder cannot be written (a file stands where it should be):
// a login, or an account created, that the service accepts shows "Login
// Not Saved" with the reason, and its e-mail and user id are not kept
// either: past the settings' save seconds later, a kill -9 or a quit, then
// with the folder back the next launch offers "Enter Account Login", not a
// login with no password.
TEST_F(AppWalkTest, ALoginWhosePasswordCannotBeSavedIsNotKeptPastAKillOrAQuit) {
    struct Case {
        const char* name;
        const char* commands;
        bool quit;   // else kill -9
    };
    const Case cases[] = {
        {"login, kill -9",
         "tap Enter Account Login\ntap Email Login\ntype walker@example.com\ntap Password\ntype walk-secret\n"
         "tap Save\n",
         false},
        {"login, quit",
         "tap Enter Account Login\ntap Email Login\ntype walker@example.com\ntap Password\ntype walk-secret\n"
         "tap Save\n",
         true},
        {"new account, kill -9",
         "tap Create Account\ntap Your Email Address\ntype newcomer@example.com\ntap Password\ntype new-secret\n"
         "tap Password Confirmation\ntype new-secret\ntap Create Account\n",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LocalTestService service;   // as plinkora_test_service runs it
        freshHomeFor(service);
        timeLimit_ = 120;
        const fs::path folder = home() / "data" / "plinkora" / "Private";
        fs::create_directories(folder.parent_path());
        std::ofstream(folder) << "a file where the folder should be\n";
        run("secretsnotsaved", 0, "phone", c.quit ? 0 : -SIGKILL, [&](int input) {
            write(input, std::string("tab Settings\ntap Synchronization\n") + c.commands);
            awaitShown(input, "Login Not Saved");
            write(input, "answer OK\n");
            // Past the settings' save 2 s after the login's changes.
            std::this_thread::sleep_for(std::chrono::seconds(3));
            if (c.quit) {
                write(input, "quit\n");
                awaitExit();
            } else {
                killAfterAScreen(input);
            }
        });
        const std::string walk = textOf(home() / "out.txt");
        const std::size_t notSaved = walk.find("Login Not Saved");
        ASSERT_NE(notSaved, std::string::npos) << walk;
        EXPECT_NE(boxTexts(walk.substr(notSaved)).find("not a folder"), std::string::npos) << walk;
        EXPECT_EQ(walk.find("Success"), std::string::npos) << walk;
        expectNoLoginAtTheNextLaunch(folder);
    }
}

// Logged in, the home's two tasks sent, then the settings folder cannot be
// written (a file stands where it should be, as a full disk refuses the
// write): Modify Account Login, Unlink Accounts, Unlink Them says "Not
// Unlinked" with the reason; a kill -9 follows. With the folder back, the
// next launch still has the login, its password and the records linked, as
// the alert said: its sync leaves each task once on each side.
TEST_F(AppWalkTest, AnUnlinkTheSettingsCannotTakeIsNotDoneAndAKillLeavesTheAccountLinked) {
    LocalTestService service;   // as plinkora_test_service runs it
    freshHomeFor(service);
    homeWithTwoTasksAnd(service, "SELECT 1");
    timeLimit_ = 120;
    std::optional<FolderNotWritable> notWritable;
    run("unlinknotsaved", 0, "phone", -SIGKILL, [&](int input) {
        loginAndSettle(input, service);
        // Past the settings' save of the sync's stamps.
        std::this_thread::sleep_for(std::chrono::seconds(3));
        notWritable.emplace((home() / "config" / "plinkora").string());
        write(input, "tap Synchronization\ntap Modify Account Login\ntap Unlink Accounts\nanswer Unlink Them\n");
        awaitShown(input, "Not Unlinked");
        write(input, "answer OK\n");
        std::this_thread::sleep_for(std::chrono::seconds(3));   // past the autosave's next try
        killAfterAScreen(input);
    });
    notWritable.reset();
    const std::string walk = textOf(home() / "out.txt");
    const std::size_t said = walk.find("Not Unlinked");
    ASSERT_NE(said, std::string::npos) << walk;
    EXPECT_NE(boxTexts(walk.substr(said)).find("Not a directory"), std::string::npos) << walk;
    EXPECT_EQ(query("SELECT count(*), min(pzid) > 0 FROM tasks"), "2;1;");
    useApplicationsFolders();
    EXPECT_EQ(PZPrefs::loginEmail(), "walker@example.com");
    EXPECT_TRUE(PZPrefs::isLoginValid());
    EXPECT_EQ(PZPrefs::loginPassword(), "walk-secret");
    expectOnceOnEachSideAfterARelaunch(service, "Buy milk");
    EXPECT_EQ(query("SELECT count(*), min(pzid) > 0 FROM tasks WHERE title = 'Call the bank'"), "1;1;");
    auto walker = service.account("walker@example.com");
    ASSERT_TRUE(walker);
    EXPECT_EQ(walker->kinds["tasks"].records.size(), 2u);
}

// Logged in as walker (the service's Alpha, Beta and Gamma his 1-3, the
// device synced), Unlink Them while another program holds the database:
// the application is killed while the records' part waits. The next launch
// names no login and holds no secret, the tasks still walker's. Bob's
// login there (his own "Other one" his 1) asks "Confirm Change"; two syncs
// later Bob holds the four and the device the same four under his numbers.
TEST_F(AppWalkTest, AnUnlinkKilledWhileItsRecordsWaitThenAnotherAccountsLogin) {
    LocalTestService service;   // as plinkora_test_service runs it
    freshHomeFor(service);
    service.addAccount("bob@example.com", "bobs-pass");
    const auto adds = [&service](const std::string& email, const std::string& title) {
        service.withAccount(email, [&](LocalTestService::Account& account) {
            account.kinds["tasks"].add(LocalTestService::addedTaskFields({{"title", title}}), service.now());
        });
    };
    for (const char* title : {"Alpha", "Beta", "Gamma"}) adds("walker@example.com", title);
    adds("bob@example.com", "Other one");
    prepareFolders(service);
    const fs::path database = home() / "data" / "plinkora" / "Documents" / "plinkora21.sql";
    const fs::path settings = home() / "config" / "plinkora" / "com.plinkora.plinkora.plist";
    const auto namesALogin = [&settings] {
        const auto text = platform::AtomicFile::read(settings.string());
        const auto value = platform::Value::fromPropertyList(text.value_or(std::vector<std::uint8_t>{}));
        return value && !(*value)["LoginEmail"].isNull();
    };
    timeLimit_ = 120;
    sqlite3* other = nullptr;
    run("unlinkkilled", 0, "phone", -SIGKILL, [&](int input) {
        loginAndSettle(input, service);
        ASSERT_EQ(query("SELECT group_concat(title || '=' || pzid) FROM (SELECT title, pzid FROM tasks ORDER BY title)"),
                  "Alpha=1,Beta=2,Gamma=3;");
        ASSERT_EQ(sqlite3_open(database.c_str(), &other), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
        write(input, "tap Synchronization\ntap Modify Account Login\ntap Unlink Accounts\nanswer Unlink Them\n");
        // The settings no longer name the login: the secrets go, then the records wait (5 s at most).
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (namesALogin() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        ::kill(running_, SIGKILL);
        awaitExit();
    });
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    const std::string killed = textOf(home() / "out.txt");
    EXPECT_FALSE(namesALogin()) << killed.substr(killed.size() > 4000 ? killed.size() - 4000 : 0);
    EXPECT_EQ(query("SELECT count(*), min(pzid) FROM tasks"), "3;1;") << "the records' part was not to be done";
    useApplicationsFolders();
    EXPECT_FALSE(PZPrefs::loginPassword().has_value());

    std::ofstream(home() / "bob.script") << "tab Settings\ntap Synchronization\ntap Enter Account Login\n"
                                            "tap Email Login\ntype bob@example.com\ntap Password\ntype bobs-pass\n"
                                            "tap Save\nanswer Yes\nwait 5\nanswer OK\nwait 10\nquit\n";
    const std::string walk = run((home() / "bob.script").string(), 0);
    const std::size_t asked = walk.find("Confirm Change");
    ASSERT_NE(asked, std::string::npos) << walk;
    EXPECT_NE(walk.find("Success", asked), std::string::npos) << walk;
    std::ofstream(home() / "sync.script") << "wait 10\nquit\n";
    run((home() / "sync.script").string(), 0);

    auto bob = service.account("bob@example.com");
    ASSERT_TRUE(bob);
    std::string atBob;
    std::map<std::string, long> bobs;
    for (const auto& [id, record] : bob->kinds["tasks"].records) bobs[record.fields.at("title")] = id;
    for (const auto& [title, id] : bobs) atBob += title + "=" + std::to_string(id) + ",";
    EXPECT_EQ(bobs.size(), 4u) << atBob;
    EXPECT_EQ(bobs["Other one"], 1) << "Bob's own task replaced: " << atBob;
    EXPECT_EQ(query("SELECT group_concat(title || '=' || pzid) || ',' FROM (SELECT title, pzid FROM tasks ORDER BY "
                    "title)"),
              atBob + ";");
    EXPECT_EQ(service.account("walker@example.com")->kinds["tasks"].records.size(), 3u);
}

// A database as the previous release left it (its records holding
// walker's numbers, no note of their account: that release kept none) is
// judged at the first sync by what the account holds. With the service
// numbering each account from 1: walker's login once mistyped (his e-mail
// kept, no user id), then his own again: no "Confirm Change", his three
// once on each side. With numbers across accounts, as the real service
// gives them: the settings naming bob over walker's numbers; the launch's
// sync leaves bob's own task as it was and walker's three on bob's account
// once each, as new, the device holding the same under bob's numbers.
TEST_F(AppWalkTest, ADatabaseWithoutTheRecordsAccountIsJudgedByWhatTheAccountHolds) {
    for (const bool across : {false, true}) {
        SCOPED_TRACE(across ? "numbers across accounts" : "numbers per account");
        LocalTestService service;   // as plinkora_test_service runs it
        service.numberAcrossAccounts(across);
        freshHomeFor(service);
        service.addAccount("bob@example.com", "bobs-pass", "67890");
        for (const char* title : {"Alpha", "Beta", "Gamma"})
            service.withAccount("walker@example.com", [&](LocalTestService::Account& account) {
                account.kinds["tasks"].add(LocalTestService::addedTaskFields({{"title", title}}), service.now());
            });
        service.withAccount("bob@example.com", [&](LocalTestService::Account& account) {
            account.kinds["tasks"].add(LocalTestService::addedTaskFields({{"title", "Other one"}}), service.now() - 3600);
        });
        prepareFolders(service);
        timeLimit_ = 120;
        run("judgedlogin", 0, "phone", 0, [&](int input) {
            loginAndSettle(input, service);
            write(input, "quit\n");
        });
        ASSERT_EQ(query("SELECT group_concat(title || '=' || pzid) FROM (SELECT title, pzid FROM tasks ORDER BY title)"),
                  "Alpha=1,Beta=2,Gamma=3;");
        execute("DELETE FROM prefs WHERE pk=" + std::to_string(AccountLink::kKey));
        useApplicationsFolders();
        const auto titlesAt = [&service](const std::string& email) {
            std::string out;
            auto account = service.account(email);
            if (!account) return out;
            for (const auto& [id, record] : account->kinds["tasks"].records)
                out += record.fields.at("title") + "=" + std::to_string(id) + ",";
            return out;
        };
        const std::string onDevice =
            "SELECT group_concat(title || '=' || pzid) || ',' FROM (SELECT title, pzid FROM tasks ORDER BY pzid)";
        if (!across) {
            // As a mistyped password leaves it: the e-mail, no user id.
            PZPrefs::loginUseridRemove();
            ASSERT_TRUE(platform::UserDefaults::standard().synchronize());
            std::ofstream(home() / "again.script") << "tab Settings\ntap Synchronization\ntap Enter Account Login\n"
                                                      "tap Save\nwait 5\nanswer OK\nwait 10\nquit\n";
            const std::string walk = run((home() / "again.script").string(), 0);
            EXPECT_EQ(walk.find("Confirm Change"), std::string::npos) << walk;
            EXPECT_NE(walk.find("Success"), std::string::npos) << walk;
            EXPECT_EQ(titlesAt("walker@example.com"), "Alpha=1,Beta=2,Gamma=3,");
            EXPECT_EQ(query(onDevice), "Alpha=1,Beta=2,Gamma=3,;");
        } else {
            // The settings name bob; the records hold walker's numbers.
            ASSERT_TRUE(PZPrefs::apiKeyRemove());
            PZPrefs::apiKeyExpiresRemove();
            PZPrefs::setLoginEmail("bob@example.com");
            PZPrefs::setLoginUserid("67890");
            ASSERT_TRUE(PZPrefs::setLoginPassword("bobs-pass"));
            ASSERT_TRUE(platform::UserDefaults::standard().synchronize());
            std::ofstream(home() / "sync.script") << "wait 10\nquit\n";
            run((home() / "sync.script").string(), 0);
            const std::string atBob = titlesAt("bob@example.com");
            EXPECT_EQ(atBob.rfind("Other one=4,", 0), 0u) << "bob's own task replaced: " << atBob;
            for (const char* title : {"Alpha=", "Beta=", "Gamma="}) {
                const std::size_t at = atBob.find(title);
                EXPECT_NE(at, std::string::npos) << atBob;
                EXPECT_EQ(atBob.find(title, at + 1), std::string::npos) << "twice: " << atBob;
            }
            EXPECT_EQ(std::count(atBob.begin(), atBob.end(), ','), 4) << atBob;
            EXPECT_EQ(query(onDevice), atBob + ";");
            EXPECT_EQ(titlesAt("walker@example.com"), "Alpha=1,Beta=2,Gamma=3,");
        }
    }
}

// A password and a session key left in the secrets folder by a login the
// settings no longer name (a process ended between the two writes of an
// account step) are gone after the next launch; a login's own stay.
TEST_F(AppWalkTest, ALaunchRemovesTheSecretsOfALoginTheSettingsNoLongerName) {
    for (const bool named : {false, true}) {
        SCOPED_TRACE(named ? "login named" : "no login named");
        LocalTestService service;
        fs::remove_all(home());
        prepareFolders(service);
        if (named) {
            PZPrefs::setLoginEmail("walker@example.com");
            PZPrefs::setLoginUserid("4321");
        }
        platform::UserDefaults::standard().synchronize();
        ASSERT_TRUE(PZPrefs::setLoginPassword("walk-secret"));
        ASSERT_TRUE(PZPrefs::setAPIKey("0123456789abcdef0123456789abcdef"));
        std::ofstream(home() / "look.script") << "quit\n";
        timeLimit_ = 60;
        run((home() / "look.script").string(), kStart);
        useApplicationsFolders();
        EXPECT_EQ(PZPrefs::loginPassword().has_value(), named);
        EXPECT_EQ(PZPrefs::apiKey().has_value(), named);
    }
}

// The secrets folder cannot be written (kept from changes, as a read-only
// folder is): turning the passcode on says "Passcode Not Set" and the next
// launch has none; turning it off says "Passcode Not Turned Off" and the
// next launch asks for it.
TEST_F(AppWalkTest, APasscodeTheSecretsFolderCannotTakeIsSaidAndTheNextLaunchKeepsTheOldState) {
    struct Case {
        const char* name;
        bool set;   // a passcode is set beforehand (and turned off), else none (and turned on)
        const char* commands;
        const char* said;
    };
    const Case cases[] = {
        {"turn on", false, "tab Settings\ntap Passcode\ntap Turn Passcode On\ntype 1357\ntype 1357\n",
         "Passcode Not Set"},
        {"turn off", true, "tab Settings\ntap Passcode\ntap Turn Passcode Off\ntype 2580\n",
         "Passcode Not Turned Off"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LocalTestService service;
        fs::remove_all(home());
        prepareFolders(service);
        PZPrefs::setPasscodeTimeout(300);
        if (c.set) {
            ASSERT_TRUE(PZPrefs::setPasscode("2580"));
            PZPrefs::setLastSuccessfulAuthentication(platform::Date{kStart});
        }
        platform::UserDefaults::standard().synchronize();
        const auto kept = textOf(home() / "data" / "plinkora" / "Private" / "Passcode");
        std::string walk;
        {
            LockedFolder locked(platform::Paths::secrets());   // (made, empty, when no passcode is kept)
            if (!locked.locked()) GTEST_SKIP() << "this file system keeps no immutable flag";
            std::ofstream(home() / "passcode.script") << c.commands << "answer OK\nquit\n";
            walk = run((home() / "passcode.script").string(), kStart);
        }
        const std::string said = boxTexts(screenAfter(walk, c.set ? "type 2580" : "type 1357", c.set ? 1 : 2));
        EXPECT_NE(said.find(c.said), std::string::npos) << walk;
        EXPECT_NE(said.find(LockedFolder::kReason), std::string::npos) << walk;
        EXPECT_EQ(textOf(home() / "data" / "plinkora" / "Private" / "Passcode"), kept);

        // The next launch, an hour on (past the time-out).
        std::ofstream(home() / "look.script") << "tab Settings\ntap Passcode\nquit\n";
        const std::string again = run((home() / "look.script").string(), kStart + 3600, "phone", c.set ? 1 : 0);
        EXPECT_EQ(again.find("Enter Passcode") != std::string::npos, c.set) << again;
        if (!c.set) {
            EXPECT_NE(screenAfter(again, "tap Passcode").find("Turn Passcode On"), std::string::npos) << again;
        }
    }
}

// At a terminal, the settings folder cannot be written (a file stands where
// it should be): the launch's settings save fails, and the autosave tries it
// again every 10 s, six times in the minute that passes, then the quit's save
// once more. The error stream says the failure once, with its reason, as the
// screen does ("Settings Not Saved"), not at each try.
TEST_F(AppWalkTest, AtATerminalASettingsSaveThatKeepsFailingIsSaidOnceOnTheErrorStream) {
    const fs::path folder = home() / "config" / "plinkora";
    fs::create_directories(folder.parent_path());
    std::ofstream(folder) << "a file where the folder should be\n";
    onTerminal_ = true;
    timeLimit_ = 90;
    const std::string walk = run("failingsave", kStart, "phone", 0, [&](int input) {
        write(input, "wait 3\n");
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (terminalShows().find("Settings Not Saved") == std::string::npos &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        write(input, "answer OK\nwait 60\nquit\n");
    });
    onTerminal_ = false;
    EXPECT_NE(walk.find("Settings Not Saved"), std::string::npos) << walk;
    EXPECT_NE(walk.find("> wait 60"), std::string::npos) << walk;
    const std::string errors = textOf(home() / "err.txt");
    std::size_t said = 0;
    for (std::size_t at = errors.find("Cannot save user defaults"); at != std::string::npos;
         at = errors.find("Cannot save user defaults", at + 1))
        ++said;
    EXPECT_EQ(said, 1u) << errors;
    EXPECT_NE(errors.find("Not a directory"), std::string::npos) << errors;
    fs::remove(folder);
}

// At a terminal, Save on the Enter Account Login page while the service
// holds the login, then nothing typed but an empty line and the start of a
// command: the screen says "Logging in..." and the empty line, which is no
// command, draws it again (nothing refused). Once the service answers, the
// "Success" alert is drawn with nothing more typed, the prompt under it with
// what was typed so far, which the person then finishes: the alert is
// answered and the login is kept.
TEST_F(AppWalkTest, AtATerminalTheLoginsSuccessIsDrawnAsItComesWithThePromptAndWhatWasTyped) {
    LocalTestService service;   // as plinkora_test_service runs it
    freshHomeFor(service);
    service.delayAnswer("getUserid", 600);   // answered when released
    onTerminal_ = true;
    timeLimit_ = 120;
    const auto steps = [&](int input) {
        write(input,
              "tab Settings\ntap Synchronization\ntap Enter Account Login\ntap Email Login\n"
              "type walker@example.com\ntap Password\ntype walk-secret\ntap Save\n");
        awaitCall(service, "getUserid", 1);
        if (!awaitDrawn(0, {"> tap Save", "Logging in..."})) return;
        const std::size_t beforeEmptyLine = terminalShows().size();
        write(input, "\r");
        if (!awaitDrawn(beforeEmptyLine, {"\x1b[2J", "Logging in...", "> "})) return;
        EXPECT_EQ(terminalShows().find("! ", beforeEmptyLine), std::string::npos) << "the empty line was refused";
        const std::size_t beforeTyping = terminalShows().size();
        write(input, "answ");
        if (!awaitDrawn(beforeTyping, {"answ"})) return;
        const std::size_t beforeAnswer = terminalShows().size();
        service.releaseStalls();
        if (!awaitDrawn(beforeAnswer, {"\x1b[2J", "Success", "> answ"})) return;
        const std::size_t beforeOK = terminalShows().size();
        write(input, "er OK\n");
        if (awaitDrawn(beforeOK, {"er OK", "\x1b[2J", "> "})) {
            const std::string shown = terminalShows();
            EXPECT_EQ(shown.find("Success", shown.rfind("\x1b[2J")), std::string::npos) << "the alert answered";
        }
    };
    const std::string walk = run("logindrawn", 0, "phone", 0, [&](int input) {
        steps(input);
        service.releaseStalls();
        write(input, "\x15quit\n");   // (what a step that failed left typed goes first)
    });
    onTerminal_ = false;
    EXPECT_TRUE(sameModes(modesAfter_, modesBefore_)) << "the terminal's modes";
    useApplicationsFolders();
    EXPECT_EQ(PZPrefs::loginEmail(), "walker@example.com");
    EXPECT_TRUE(PZPrefs::isLoginValid()) << walk.substr(walk.size() > 3000 ? walk.size() - 3000 : 0);
}

// A login whose answer came while the next command was awaited from a pipe
// (the next screen would draw its Success), then SIGTERM: the leave takes the
// login back, as a leave while "Logging in..." shows does, since that is what
// the screen still says. Once a screen has drawn the Success, SIGTERM keeps
// the login.
TEST_F(AppWalkTest, ALeaveKeepsTheLoginOnlyOnceItsSuccessHasBeenDrawn) {
    std::signal(SIGPIPE, SIG_IGN);   // an application that has gone is told on the next write
    for (const bool drawn : {false, true}) {
        SCOPED_TRACE(drawn ? "Success drawn" : "Success not drawn yet");
        LocalTestService service;   // as plinkora_test_service runs it
        freshHomeFor(service);
        timeLimit_ = 120;
        const std::string walk = run("loginleavedrawn", 0, "phone", 0, [&](int input) {
            write(input,
                  "tab Settings\ntap Synchronization\ntap Enter Account Login\ntap Email Login\n"
                  "type walker@example.com\ntap Password\ntype walk-secret\ntap Save\n");
            if (drawn) {
                awaitShown(input, "Success");
            } else {
                awaitCall(service, "getUserid", 1);
                // The answer is the application's a moment later; nothing is typed to draw it.
                std::this_thread::sleep_for(std::chrono::seconds(2));
                EXPECT_EQ(shownSoFar().find("Success"), std::string::npos);
            }
            ::kill(running_, SIGTERM);
            awaitExit();   // the input's end is not what ends it
        });
        useApplicationsFolders();
        EXPECT_EQ(PZPrefs::loginEmail(), "walker@example.com");
        EXPECT_EQ(PZPrefs::isLoginValid(), drawn) << walk.substr(walk.size() > 3000 ? walk.size() - 3000 : 0);
    }
}

// At a terminal on the system's clock, with nothing typed after the launch
// but the start of a command: the Tasks home's counts, which come a moment
// after the launch, are drawn by themselves; "Call the bank"'s alarm (an
// earlier run scheduled it) rings at its moment, drawn with its sound and
// with the prompt under it keeping what was typed, which is then taken back
// for the answer: the alarm is answered, nothing refused.
TEST_F(AppWalkTest, AtATerminalTheHomesCountsAndAnAlarmAreDrawnAsTheyComeWithTheTypedLineKept) {
    LocalTestService service;
    const double now = std::floor(static_cast<double>(std::time(nullptr)));
    // Alarms ring on the minute: the first one at least 15 s ahead (the launches' time).
    const double alarm = std::ceil((now + 15) / 60) * 60, due = alarm + 15 * 60;
    homeWithTwoTasksAnd(service, "UPDATE tasks SET duedate = " +
                                     std::to_string(static_cast<long>(std::floor(due / 86400) * 86400 + 43200)) +
                                     ", duetime = " + std::to_string(static_cast<long>(due)) +
                                     ", reminder = 15 WHERE title = 'Call the bank'");
    const fs::path quit = home() / "quit.script";
    std::ofstream(quit) << "quit\n";
    run(quit.string(), now - 120);   // schedules the alarm, then more than a minute ahead
    onTerminal_ = true;
    timeLimit_ = 180;
    double rangAfter = -99;   // seconds from the alarm's moment until it was drawn
    const auto steps = [&](int input) {
        awaitDrawn(0, {"Type help for the commands.", "\x1b[2J", "All Tasks  2"});
        std::size_t from = terminalShows().size();
        write(input, "tap Sett");
        if (!awaitDrawn(from, {"tap Sett"})) return;
        from = terminalShows().size();
        if (!awaitDrawn(from, {"\x1b[2J", "Reminder", "Call the bank in 15 minutes.", "(sound: sub.caf)", "> tap Sett"},
                        90))
            return;
        rangAfter = static_cast<double>(std::time(nullptr)) - alarm;
        from = terminalShows().size();
        write(input, "\x15" "answer Dismiss\n");
        if (awaitDrawn(from, {"\x1b[2J", "All Tasks", "> "})) {
            const std::string after = terminalShows().substr(from);
            EXPECT_EQ(after.find("! "), std::string::npos) << after;
            EXPECT_EQ(after.find("Reminder"), std::string::npos) << after;
        }
    };
    const std::string walk = run("livealarm", 0, "phone", 0, [&](int input) {
        steps(input);
        write(input, "\x15quit\n");   // (what a step that failed left typed goes first)
    });
    onTerminal_ = false;
    ASSERT_GE(rangAfter, -1.0) << walk.substr(walk.size() > 3000 ? walk.size() - 3000 : 0);
    EXPECT_LE(rangAfter, 3.0) << "drawn at its moment";
}

// At a terminal, `help` or a refused command typed as soon as the first
// screen is up: once the Tasks home's counts, which come a moment after
// the launch, are drawn (by themselves, or with the command's screen when
// they came first), the last screen shows them with the answer under it
// and the prompt after it.
TEST_F(AppWalkTest, AtATerminalWhatACommandTypedAtOnceAnswersStaysWhenTheHomesCountsCome) {
    LocalTestService service;
    homeWithTwoTasksAnd(service, "SELECT 1");
    onTerminal_ = true;
    timeLimit_ = 60;
    struct Case {
        const char* typed;
        std::vector<std::string> answer;
    };
    const Case cases[] = {
        {"help", {"Commands:", "  quit | exit"}},
        {"tap Nowhere", {"! nothing titled \"Nowhere\" on screen"}},
        // A line the prompt does not run (a byte that makes no character).
        {"tap \xff", {"! Not run: the line holds bytes that are not UTF-8 (ff)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // What the terminal shows from its last clear on holds the counts,
        // the answer and the prompt, in that order.
        const auto lastScreenHolds = [&] {
            const std::string shown = terminalShows();
            const std::size_t clear = shown.rfind("\x1b[2J");
            if (clear == std::string::npos) return false;
            const std::string last = shown.substr(clear);
            std::size_t at = last.find("All Tasks  2");
            for (const std::string& text : c.answer)
                if (at != std::string::npos) at = last.find(text, at);
            return at != std::string::npos && last.find("> ", at) != std::string::npos;
        };
        run(std::string("livefirst ") + c.typed, 0, "phone", 0, [&](int input) {
            if (awaitDrawn(0, {"\x1b[2J", "Type help for the commands."})) {
                write(input, std::string(c.typed) + "\n");
                // The counts come within seconds; then nothing more is drawn by itself.
                const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(15);
                while (!lastScreenHolds() && std::chrono::steady_clock::now() < until)
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                std::this_thread::sleep_for(std::chrono::seconds(2));
                const std::string shown = terminalShows();
                EXPECT_TRUE(lastScreenHolds()) << shown.substr(shown.size() > 4000 ? shown.size() - 4000 : 0);
            }
            write(input, "\x15quit\n");
        });
    }
    onTerminal_ = false;
}

// At a terminal, with "tab Sett" typed at the prompt: after a stop and a
// continue, and after a resize, the prompt and the line typed so far are
// drawn again at once; a line the application writes to its error stream
// on the same terminal meanwhile (the alarm list's lock, held by a copy
// stopped at the launch, free again once that copy has gone) goes on a line
// of its own above the prompt, the prompt and the typed line drawn again
// under it; the line typed so far is then finished and taken.
TEST_F(AppWalkTest, AtATerminalThePromptComesBackAfterAContinueAndAResizeAndUnderAnErrorLine) {
    const pid_t holder = onATerminalWithTheNotificationsLockHeld();
    ASSERT_GT(holder, 0);
    // What is drawn from `from` on, with nothing typed, once `done` has been done to the application.
    const auto drawnAgain = [&](const std::function<void()>& done, const std::vector<std::string>& texts) {
        const std::size_t from = terminalShows().size();
        done();
        return awaitDrawn(from, texts, 10);
    };
    const auto steps = [&](int input) {
        if (!awaitDrawn(0, {"has been held by another copy", "Type help for the commands."})) return;
        // What the launch's work changes on the screen is drawn by then.
        std::this_thread::sleep_for(std::chrono::seconds(3));
        const std::size_t beforeTyping = terminalShows().size();
        write(input, "tab Sett");
        if (!awaitDrawn(beforeTyping, {"tab Sett"})) return;
        EXPECT_TRUE(drawnAgain(
            [&] {
                ::kill(running_, SIGSTOP);
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
                ::kill(running_, SIGCONT);
            },
            {"> tab Sett"}))
            << "after a continue";
        EXPECT_TRUE(drawnAgain(
            [&] {
                winsize size{};
                size.ws_row = 40;
                size.ws_col = 90;
                ::ioctl(input, TIOCSWINSZ, &size);
            },
            {"> tab Sett"}))
            << "after a resize";
        const std::size_t beforeLine = terminalShows().size();
        if (!drawnAgain([&] { ::kill(holder, SIGKILL); }, {"is free again", "\n", "> tab Sett"})) return;
        // The prompt's line wiped before the error line, which starts on it.
        const std::string shown = terminalShows().substr(beforeLine);
        const std::size_t line = shown.find("Scheduled local notifications:");
        ASSERT_NE(line, std::string::npos) << shown;
        EXPECT_EQ(shown.rfind("\r\x1b[J", line), line - 4) << shown;
        const std::size_t beforeEnd = terminalShows().size();
        write(input, "ings\n");
        EXPECT_TRUE(awaitDrawn(beforeEnd, {"\x1b[2J", "Synchronization", "> "}));
    };
    run("liveprompt", 0, "phone", 0, [&](int input) {
        steps(input);
        write(input, "\x15quit\n");   // (what a step that failed left typed goes first)
    });
    onTerminal_ = errorsOnTerminal_ = false;
    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
}

// The title that the first refused tap in `shown` from `start` on names
// (`! nothing titled "..." on screen`, broken at the terminal's width), as
// typed; "(none)" when there is none.
std::string titleRefused(const std::string& shown, const std::string& start = "") {
    const std::size_t named = shown.find("nothing titled \"" + start);
    if (named == std::string::npos) return "(none)";
    std::string title;
    for (std::size_t i = named + 16; i < shown.size() && shown.compare(i, 11, "\" on screen") != 0; ++i)
        if (shown[i] != '\r' && shown[i] != '\n') title += shown[i];
    return title;
}

// A text split into its characters (UTF-8), each a key of its own.
std::vector<std::string> keysOf(const std::string& text) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        out.push_back(text.substr(i, length));
        i += length;
    }
    return out;
}

// Keys, then more keys.
std::vector<std::string> then(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// What a person types at the prompt of a UTF-8 terminal is kept character by
// character, typed key by key or pasted at once, whatever locale the
// environment names (one not installed here, and C's): letters past ASCII,
// wide ones and emoji, edited by whole characters (backspace, Ctrl-W, the
// cursor keys) and brought back through the history and its search. Bytes
// that make no character are said and the line is not run; the history
// brings it back to be mended.
TEST_F(AppWalkTest, AtATerminalEveryCharacterTypedIsKeptKeyByKeyAndPastedWhateverTheLocale) {
    const std::string up = "\x1b[A", left = "\x1b[D", backspace = "\x7f", ctrlW = "\x17", searchBack = "\x1bp";
    struct Line {
        const char* what;
        std::vector<std::string> keys;
        std::string shown;   // in the answer
    };
    const std::vector<Line> lines = {
        {"letters past ASCII and an emoji", keysOf("tap Grüße café ☕\r"), "titled \"Grüße café ☕\" on screen"},
        {"one letter alone", keysOf("tap Ö\r"), "titled \"Ö\" on screen"},
        {"the line before, from the history", {up, "\r"}, "titled \"Ö\" on screen"},
        {"backspace over wide characters", then(keysOf("tap ab中文"), then({backspace, backspace}, keysOf("c\r"))),
         "titled \"abc\" on screen"},
        {"the cursor back over wide characters",
         then(keysOf("tap 中文"), then({left, left}, keysOf("☕\r"))), "titled \"☕中文\" on screen"},
        {"Ctrl-W over a word of wide characters", then(keysOf("tap x 中文☕"), then({ctrlW}, keysOf("y\r"))),
         "titled \"x y\" on screen"},
        {"a combining mark kept with its letter", keysOf("tap Cafe\xCC\x81 au lait\r"),
         "titled \"Cafe\xCC\x81 au lait\" on screen"},
        {"the history searched by what starts the line", then(keysOf("tap Gr"), {searchBack, "\r"}),
         "titled \"Grüße café ☕\" on screen"},
        {"a byte that makes no character", then(keysOf("tap S"), {"\xFF", "\r"}),
         "! Not run: the line holds bytes that are not UTF-8 (ff)"},
        {"the refused line mended from the history", then({up, backspace}, keysOf("é\r")), "titled \"Sé\" on screen"},
        {"a character cut short", then(keysOf("tap T"), {"\xE2\x98", "!\r"}),
         "! Not run: the line holds bytes that are not UTF-8 (e2 98)"},
    };
    for (const std::string locale : {"C.UTF-8", "en_US.UTF-8", "C"}) {
        for (const bool pasted : {false, true}) {
            SCOPED_TRACE(locale + (pasted ? ", pasted" : ", key by key"));
            atAFreshPrompt("characters", locale, 90, [&](int input) {
                for (const Line& line : lines) {
                    SCOPED_TRACE(line.what);
                    const std::size_t before = terminalShows().size();
                    typeKeys(input, line.keys, pasted);
                    if (!awaitDrawn(before, {line.shown, "> "}, 20)) break;
                }
            });
            const std::string shown = terminalShows();
            // Nothing typed was run without its letters, nor the refused lines.
            EXPECT_EQ(shown.find("titled \"Gre caf"), std::string::npos) << shown;
            EXPECT_EQ(shown.find("titled \"S\xEF\xBF\xBD\""), std::string::npos) << shown;
            EXPECT_EQ(shown.find("titled \"T\xEF\xBF\xBD"), std::string::npos) << shown;
        }
    }
}

// A line is refused for the bytes it holds that make no character, known
// by what they are wherever the line came from: a "�" (U+FFFD) typed or
// pasted is a character like any other, run as typed and again from the
// history; "�" typed, deleted, then a byte ff typed is refused naming ff,
// from the history and its search too; mended there, it runs; private-use
// characters typed (U+10A0E9, U+10FFFD: another client's title pasted) run
// as typed and from the history. Whatever locale the environment names
// (none; one of Latin-1 where installed), and what stands for the bytes is
// drawn as "�".
TEST_F(AppWalkTest, AtATerminalALineIsRefusedForTheBytesItHoldsNotForAUFFFDTyped) {
    const std::string replacement = "\xEF\xBF\xBD", up = "\x1b[A", backspace = "\x7f", searchBack = "\x12";
    struct Line {
        const char* what;
        std::vector<std::string> keys;
        std::vector<std::string> shown;   // drawn, in that order
    };
    const std::string notUtf8 = "! Not run: the line holds bytes that are not UTF-8 (ff), shown as " + replacement;
    const std::string drawnY = "tap Y" + replacement, ranY = "titled \"Y" + replacement + "\" on screen";
    const std::string privateUse = "\xF4\x8A\x83\xA9" /* U+10A0E9 */, lastPrivateUse = "\xF4\x8F\xBF\xBD";
    const std::string ranX = "titled \"X" + privateUse + lastPrivateUse + "\" on screen";
    const std::vector<Line> lines = {
        {"U+FFFD typed", {"t", "a", "p", " ", "Z", replacement, "\r"}, {"titled \"Z" + replacement + "\" on screen"}},
        {"... brought back from the history", {up, "\r"}, {"tap Z" + replacement, "titled \"Z" + replacement + "\""}},
        {"U+FFFD typed, deleted, then ff", {"t", "a", "p", " ", "Y", replacement, backspace, "\xFF", "\r"},
         {notUtf8}},
        {"... brought back from the history", {up, "\r"}, {drawnY, notUtf8}},
        {"... found by the history's search", {searchBack, "Y", "\r"}, {drawnY, notUtf8}},
        {"... mended with U+FFFD typed", {up, backspace, replacement, "\r"}, {ranY}},
        // Where the prompt once kept private-use characters for bytes: another client's title pasted.
        {"private-use characters typed", {"t", "a", "p", " ", "X", privateUse, lastPrivateUse, "\r"}, {ranX}},
        {"... brought back from the history", {up, "\r"}, {"tap X" + privateUse, ranX}},
    };
    std::vector<std::string> locales = {"C.UTF-8", ""};
    if (locale_t latin1 = ::newlocale(LC_CTYPE_MASK, "de_DE.ISO-8859-1", nullptr)) {
        ::freelocale(latin1);
        locales.push_back("de_DE.ISO-8859-1");
    }
    for (const std::string& locale : locales) {
        for (const bool pasted : {false, true}) {
            SCOPED_TRACE((locale.empty() ? "LANG unset" : locale) + (pasted ? ", pasted" : ", key by key"));
            locale_ = locale;
            onTerminal_ = true;
            timeLimit_ = 90;
            fs::remove_all(home());
            fs::create_directories(home());
            std::size_t refusals = 0;
            run("badbytes", 0, "phone", 0, [&](int input) {
                awaitPrompt("Mark");
                for (const Line& line : lines) {
                    SCOPED_TRACE(line.what);
                    const std::size_t before = terminalShows().size();
                    typeKeys(input, line.keys, pasted);
                    std::vector<std::string> drawn = line.shown;
                    drawn.push_back("> ");
                    if (!awaitDrawn(before, drawn, 20)) break;
                    if (line.shown.back() == notUtf8) ++refusals;
                }
                write(input, "\x15quit\n");
            });
            onTerminal_ = false;
            const std::string shown = terminalShows();
            EXPECT_EQ(refusals, 3u);
            // The line with ff never ran; what stood for the byte was drawn as "�", never as itself
            // (four bytes f4 90 to f4 95 ...).
            EXPECT_EQ(shown.find("titled \"Y\""), std::string::npos) << shown;
            for (const char second : {'\x90', '\x91', '\x92', '\x93', '\x94', '\x95'})
                EXPECT_EQ(shown.find(std::string("\xF4") + second), std::string::npos) << shown;
        }
    }
    locale_ = "en_US.UTF-8";
}

// Through a pipe, a line holding bytes that make no character is not run:
// it is echoed (the bytes shown as "�") with the refusal naming them under
// it, the exit status is a refused command's (1), and every other line of
// the script runs, a comment's bytes running nothing.
TEST_F(AppWalkTest, ThroughAPipeALineHoldingBytesThatMakeNoCharacterIsRefusedNamingThem) {
    const std::string replacement = "\xEF\xBF\xBD";
    fs::remove_all(home());
    fs::create_directories(home());
    const std::string walk = run("badbytes", 0, "phone", 1, [&](int input) {
        write(input,
              "tab 2\n"
              "tap caf\xE9 au lait\n"
              "# caf\xE9 in a comment runs nothing\n"
              "tap \xEF\xBF\xBD\n"
              "tab \xFF\xE2\x98" "2\n"
              "tab Settings\n"
              "quit\n");
    });
    const auto notUtf8 = [&](const std::string& bytes) {
        return "! Not run: the line holds bytes that are not UTF-8 (" + bytes + "), shown as " + replacement + ".\n";
    };
    std::vector<std::string> expected = {"> tab 2\n",
                                         "> tap caf" + replacement + " au lait\n" + notUtf8("e9"),
                                         "> tap " + replacement + "\n! nothing titled \"" + replacement + "\" on screen",
                                         "> tab " + replacement + replacement + "2\n" + notUtf8("ff, e2 98"),
                                         "> tab Settings\n", "Synchronization"};
    std::size_t at = 0;
    for (const std::string& text : expected) {
        at = walk.find(text, at);
        ASSERT_NE(at, std::string::npos) << text << " not in " << walk;
    }
    EXPECT_EQ(walk.find("in a comment"), std::string::npos) << walk;
    EXPECT_EQ(walk.find("> #"), std::string::npos) << walk;
}

// Another client's texts on the service: a title and a note line holding
// bytes windows-1252 leaves undefined (81, 8D: read as C1 controls, drawn
// as "�"), a title holding a private-use character (U+10A0E9, drawn as
// itself). At a terminal, in a UTF-8 locale and in C's, each is tapped by
// what the screen draws for it: the title with "�" typed for each control
// opens its task, the note line so opens the note, and the title pasted
// with its private-use character opens its task; a line holding a byte that
// makes no character is still refused.
TEST_F(AppWalkTest, AtATerminalAnotherClientsTextsAreTappedByWhatTheScreenDraws) {
    std::signal(SIGPIPE, SIG_IGN);   // an application that has gone is told on the next write
    const std::string replacement = "\xEF\xBF\xBD", privateUse = "\xF4\x8A\x83\xA9";
    const std::string drawnTitle = "f" + replacement + "g" + replacement + "h", drawnLine = "n" + replacement + "te";
    const std::string paid = "Pay " + privateUse + " rent";
    for (const std::string locale : {"C.UTF-8", "C"}) {
        SCOPED_TRACE(locale);
        LocalTestService service;
        freshHomeLoggedIn(service);
        service.withAccount("walker@example.com", [&](LocalTestService::Account& a) {
            a.kinds["tasks"].add(LocalTestService::addedTaskFields({{"title", "f\x81g\x8Dh"}, {"note", "n\x81te\nmore"}}),
                                 service.now());
            a.kinds["tasks"].add(LocalTestService::addedTaskFields({{"title", paid}}), service.now());
        });
        locale_ = locale;
        onTerminal_ = true;
        timeLimit_ = 120;
        struct Step {
            std::string keys;
            std::vector<std::string> shown;   // drawn after them, in that order
        };
        const std::vector<Step> steps = {
            {"tap All Tasks\r", {drawnTitle, paid}},
            {"tap " + drawnTitle + "\r", {"< All Tasks", drawnLine}},
            {"tap " + drawnLine + "\r", {"[Save]"}},
            {"back\r", {drawnLine}},
            {"back\r", {paid}},
            {"tap " + paid + "\r", {"< All Tasks", paid}},
            {"back\r", {drawnTitle}},
            {"tap f\x81g\r", {"! Not run: the line holds bytes that are not UTF-8 (81)"}},
        };
        run("drawntitles", 0, "phone", 0, [&](int input) {
            awaitPrompt("Mark");
            awaitLogged("Full Sync finished.", 1);
            write(input, "tab Tasks\n");
            for (const Step& step : steps) {
                SCOPED_TRACE(step.keys);
                const std::size_t before = terminalShows().size();
                typeKeys(input, keysOf(step.keys), true);
                std::vector<std::string> drawn = step.shown;
                drawn.push_back("> ");
                if (!awaitDrawn(before, drawn, 20)) break;
            }
            write(input, "\x15quit\n");
        });
        onTerminal_ = false;
        // Nothing refused but "Mark", with which the prompt is awaited.
        std::string shown = terminalShows();
        const std::string mark = "! nothing titled \"Mark\"";
        for (auto at = shown.find(mark); at != std::string::npos; at = shown.find(mark)) shown.erase(at, mark.size());
        EXPECT_EQ(shown.find("! nothing titled"), std::string::npos) << shown;
    }
    locale_ = "en_US.UTF-8";
}

// `help` at a terminal 40 columns wide, and with --columns 40 on a wider
// one: every line fits, broken between words, and nothing is left out.
TEST_F(AppWalkTest, AtATerminalHelpFitsItsWidth) {
    for (const bool columnsSet : {false, true}) {
        SCOPED_TRACE(columnsSet ? "--columns 40" : "a terminal 40 columns wide");
        onTerminal_ = true;
        timeLimit_ = 60;
        terminalColumns_ = columnsSet ? 100 : 40;
        terminalRows_ = 24;
        options_ = columnsSet ? std::vector<std::string>{"--columns", "40"} : std::vector<std::string>{};
        fs::remove_all(home());
        fs::create_directories(home());
        std::string help;
        run("help40", 0, "phone", 0, [&](int input) {
            awaitPrompt("Mark");
            const std::size_t before = terminalShows().size();
            write(input, "help\n");
            if (awaitDrawn(before, {"Commands:", "quit | exit", "> "})) help = terminalShows().substr(before);
            write(input, "\x15quit\n");
        });
        onTerminal_ = false;
        const std::size_t from = help.find("Commands:");
        ASSERT_NE(from, std::string::npos) << help;
        std::istringstream lines(help.substr(from));
        std::string text;
        for (std::string line; std::getline(lines, line) && line.rfind("> ", 0) != 0;) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            EXPECT_LE(line.size(), 40u) << line;
            text += line + "\n";
        }
        // Nothing cut: the words are help's.
        std::istringstream fitted(text), written(platform::Driver::helpText());
        std::vector<std::string> words, helpWords;
        for (std::string word; fitted >> word;) words.push_back(word);
        for (std::string word; written >> word;) helpWords.push_back(word);
        EXPECT_EQ(words, helpWords);
    }
    options_.clear();
    terminalColumns_ = 100;
    terminalRows_ = 50;
}

// The prompt and the line typed so far are drawn again once after a resize,
// after a continue and under an error line: the line editor's rows are
// wiped first, from the prompt's first row (up over the rows of a line that
// wraps, as they were laid out before the resize), so neither "> tap Al> tap
// Al" nor the first rows of a wrapped line stay behind.
TEST_F(AppWalkTest, AtATerminalThePromptAndAWrappedLineAreDrawnOnceAfterAResizeAContinueAndUnderAnErrorLine) {
    const pid_t holder = onATerminalWithTheNotificationsLockHeld();
    ASSERT_GT(holder, 0);
    const auto resize = [&](int input, unsigned short columns) {
        winsize size{};
        size.ws_row = 40;
        size.ws_col = columns;
        ::ioctl(input, TIOCSWINSZ, &size);
    };
    // 55 wide characters after "> tap Al": two rows at 90 columns and at 100
    // (the line editor may write a space at a row's end, where one does not fit).
    std::string wide, first;
    for (int i = 0; i < 55; ++i) wide += "\xE4\xB8\xAD";
    for (int i = 0; i < 40; ++i) first += "\xE4\xB8\xAD";
    const auto steps = [&](int input) {
        if (!awaitDrawn(0, {"has been held by another copy", "Type help for the commands."})) return;
        std::this_thread::sleep_for(std::chrono::seconds(3));
        std::size_t from = terminalShows().size();
        write(input, "tap Al");
        if (!awaitDrawn(from, {"tap Al"})) return;
        from = terminalShows().size();
        resize(input, 90);
        EXPECT_TRUE(awaitDrawn(from, {"\r\x1b[J> tap Al"}, 10)) << "after a resize";
        from = terminalShows().size();
        ::kill(running_, SIGSTOP);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        ::kill(running_, SIGCONT);
        EXPECT_TRUE(awaitDrawn(from, {"\r\x1b[J> tap Al"}, 10)) << "after a continue";
        from = terminalShows().size();
        write(input, wide);
        if (!awaitDrawn(from, {"\xE4\xB8\xAD\xE4\xB8\xAD"})) return;
        // Wait for the whole line's echo.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        from = terminalShows().size();
        resize(input, 100);
        EXPECT_TRUE(awaitDrawn(from, {"\r\x1b[1A\x1b[J> tap Al" + first}, 10)) << "a wrapped line after a resize";
        from = terminalShows().size();
        ::kill(holder, SIGKILL);
        if (!awaitDrawn(from, {"is free again", "\n", "> tap Al" + first})) return;
        // The wrapped line's rows wiped before the error line, which starts where the prompt was.
        const std::string shown = terminalShows().substr(from);
        const std::size_t line = shown.find("Scheduled local notifications:");
        ASSERT_NE(line, std::string::npos) << shown;
        EXPECT_EQ(shown.rfind("\r\x1b[1A\x1b[J", line), line - 8) << shown;
    };
    run("drawnonce", 0, "phone", 0, [&](int input) {
        steps(input);
        write(input, "\x15quit\n");
    });
    onTerminal_ = errorsOnTerminal_ = false;
    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
    // Never the prompt drawn again after itself on its line.
    const std::string shown = terminalShows();
    EXPECT_EQ(shown.find("tap Al> "), std::string::npos) << shown;
    EXPECT_EQ(shown.find("> > "), std::string::npos) << shown;
}

// Ctrl-R at the prompt takes every character typed as text for what it
// searches the history for, a letter whose code's low byte is a control's
// too (Czech č ě, Polish ą ę, Greek and Cyrillic capitals, ☕, Ā, ƀ, Ɵ, and
// Ĉ Ē ſ, whose low bytes are backspace's, Ctrl-R's and delete's); only
// keys act as keys: Ctrl-R finds an older line, backspace takes back the
// last step, Ctrl-G leaves the line as it was, Esc keeps the line found
// and Enter runs it. Typed key by key and pasted, whatever the locale.
TEST_F(AppWalkTest, AtATerminalCtrlRSearchesTheHistoryForEveryLetterAndOnlyKeysActAsKeys) {
    const std::vector<std::string> letters = {"č", "ě", "ą", "ę", "Α", "Ο", "А", "П",
                                              "☕", "Ā", "ƀ", "Ɵ", "Ĉ", "Ē", "ſ"};
    const std::string search = "\x12", backspace = "\x7f", cancel = "\x07", escape = "\x1b", pause = "";
    struct Step {
        std::string what;
        std::vector<std::string> keys;   // "" waits a moment (a lone Esc)
        std::string ran;                 // the title tapped, in the answer
    };
    std::vector<Step> steps;
    for (std::size_t i = 0; i < letters.size(); ++i) {
        const std::string title = letters[i] + " " + std::to_string(i);
        steps.push_back({"typed: " + title, keysOf("tap " + title + "\r"), title});
    }
    for (const char* title : {"Alpha 1", "Beta 2", "Alpine 3"})
        steps.push_back({std::string("typed: ") + title, keysOf(std::string("tap ") + title + "\r"), title});
    for (std::size_t i = 0; i < letters.size(); ++i)
        steps.push_back({"searched: " + letters[i], then({search}, keysOf(letters[i] + "\r")),
                         letters[i] + " " + std::to_string(i)});
    // (Each line run is the history's newest after it.)
    const std::vector<Step> keySteps = {
        {"backspace takes back the last step", then(then({search}, keysOf("Alph")), {backspace, "\r"}), "Alpine 3"},
        {"Ctrl-R again: an older line", then(then({search}, keysOf("Alp")), {search, "\r"}), "Alpha 1"},
        {"Ctrl-G leaves the line as it was",
         then(then(then(keysOf("tap Be"), {search}), then(keysOf("Alp"), {cancel})), keysOf("ta 2\r")), "Beta 2"},
        {"Esc keeps the line found", then(then(then({search}, keysOf("Bet")), {escape, pause}), keysOf(" x\r")),
         "Beta 2 x"},
        {"what no line holds: the last line found", then({search}, keysOf("Alpq\r")), "Alpha 1"},
    };
    steps.insert(steps.end(), keySteps.begin(), keySteps.end());
    // Key by key in a UTF-8 locale, pasted in C's.
    for (const auto& [locale, pasted] : {std::pair<std::string, bool>{"C.UTF-8", false}, {"C", true}}) {
        SCOPED_TRACE(locale + (pasted ? ", pasted" : ", key by key"));
        atAFreshPrompt("search", locale, 120, [&](int input) {
            for (const Step& step : steps) {
                SCOPED_TRACE(step.what);
                const std::size_t before = terminalShows().size();
                typeKeys(input, step.keys, pasted);
                if (!awaitDrawn(before, {"nothing titled \"" + step.ran + "\" on screen", "> "}, 20)) break;
            }
        });
        const std::string shown = terminalShows();
        // No letter ended the search and ran as a command of its own.
        EXPECT_EQ(shown.find("unknown command"), std::string::npos) << shown.substr(shown.size() > 4000 ? shown.size() - 4000 : 0);
    }
}

// What the prompt draws is what the line keeps: a character of no width (a
// combining mark, a zero-width joiner in an emoji, a variation selector)
// deleted by backspace, Delete, Ctrl-W or Ctrl-K leaves nothing drawn on the
// character it sat on, and one kept stays drawn when what is around it is
// deleted. The terminal's cells are read back from what the application
// wrote (TerminalCells) before the line is run.
TEST_F(AppWalkTest, AtATerminalADeletedCharacterOfNoWidthLeavesNothingDrawnBehind) {
    const std::string acute = "\xCC\x81", joiner = "\xE2\x80\x8D", selector = "\xEF\xB8\x8F";
    const std::string woman = "\xF0\x9F\x91\xA9", laptop = "\xF0\x9F\x92\xBB", coffee = "\xE2\x98\x95";
    const std::string backspace = "\x7f", left = "\x1b[D", del = "\x1b[3~", ctrlW = "\x17", ctrlK = "\x0b";
    struct Case {
        const char* what;
        std::vector<std::string> keys;   // before Enter
        std::string drawn;               // the prompt's row, before Enter
    };
    const std::vector<Case> cases = {
        {"backspace over a combining mark", then(keysOf("tap cafe" + acute), {backspace}), "> tap cafe"},
        {"backspace over a mark before a letter", then(keysOf("tap cafe" + acute + "x"), {left, backspace}),
         "> tap cafex"},
        {"Delete over a mark", then(keysOf("tap cafe" + acute + "x"), {left, left, del}), "> tap cafex"},
        {"Ctrl-W over a word ending in a mark", then(then(keysOf("tap x cafe" + acute), {ctrlW}), keysOf("y")),
         "> tap x y"},
        {"Ctrl-K from a mark on", then(keysOf("tap cafe" + acute + " au"), {left, left, left, left, ctrlK}),
         "> tap cafe"},
        {"backspace over the end of a joined emoji", then(keysOf("tap a" + woman + joiner + laptop), {backspace, backspace}),
         "> tap a" + woman},
        {"backspace over a variation selector", then(keysOf("tap " + coffee + selector), {backspace}), "> tap " + coffee},
        {"a mark kept while what follows it is deleted", then(keysOf("tap cafe" + acute + " au"), {backspace}),
         "> tap cafe" + acute + " a"},
    };
    const char* term = std::getenv("TERM");
    const std::string termBefore = term ? term : "";
    ::setenv("TERM", "screen", 1);   // the moves TerminalCells reads (a multiplexer's)
    for (const std::string locale : {"C.UTF-8", "C"}) {
        SCOPED_TRACE(locale);
        atAFreshPrompt("nowidth", locale, 90, [&](int input) {
            for (const Case& c : cases) {
                SCOPED_TRACE(c.what);
                const std::size_t before = terminalShows().size();
                typeKeys(input, c.keys, false);
                EXPECT_EQ(promptRowSettled(c.drawn), c.drawn);
                write(input, "\r");
                // What the line kept ran.
                if (!awaitDrawn(before, {"nothing titled \"" + c.drawn.substr(6) + "\" on screen", "> "}, 20)) break;
            }
        });
    }
    if (term) ::setenv("TERM", termBefore.c_str(), 1);
    else ::unsetenv("TERM");
}

// A line of combining marks brought back by Esc p (the history's line
// starting with what is typed) is drawn whole at once, as the up arrow
// brings it, and so is the line Esc p again and Esc n bring: the search
// goes on from its last match (nothing comes between its keys). Read back
// from what the application wrote (TerminalCells), in the locales whose
// letters they are where installed, UTF-8's and C's.
TEST_F(AppWalkTest, AtATerminalEscPAndEscNDrawTheLineTheyBringBackWhole) {
    const std::string caron = "\xCC\x8C", acute = "\xCC\x81", breve = "\xCC\x86", searchBack = "\x1bp",
                      searchOn = "\x1bn";
    const std::string czech = "tap Sta" + caron + "re" + acute + " me" + caron + "sto",
                      russian = "tap \xD0\x98" + breve + "\xD0\xB3\xD1\x80\xD0\xB0\xD1\x82\xD1\x8C";
    struct Step {
        const char* what;
        std::vector<std::string> keys;
        std::string drawn;   // the prompt's row
    };
    const std::vector<Step> steps = {
        {"Esc p: the newest line starting so", then(keysOf("tap "), {searchBack}), "> " + russian},
        {"Esc p again: the one before", {searchBack}, "> " + czech},
        {"Esc n: the newer one again", {searchOn}, "> " + russian},
    };
    std::vector<std::string> locales = {"C.UTF-8", "C"};
    for (const char* name : {"cs_CZ.UTF-8", "ru_RU.UTF-8"})
        if (locale_t installed = ::newlocale(LC_CTYPE_MASK, name, nullptr)) {
            ::freelocale(installed);
            locales.push_back(name);
        }
    const char* term = std::getenv("TERM");
    const std::string termBefore = term ? term : "";
    ::setenv("TERM", "screen", 1);   // the moves TerminalCells reads (a multiplexer's)
    for (const std::string& locale : locales) {
        SCOPED_TRACE(locale);
        atAFreshPrompt("searchback", locale, 90, [&](int input) {
            for (const std::string& line : {czech, russian}) {
                const std::size_t before = terminalShows().size();
                typeKeys(input, keysOf(line + "\r"), false);
                if (!awaitDrawn(before, {"nothing titled \"" + line.substr(4) + "\" on screen", "> "}, 20)) return;
            }
            for (const Step& step : steps) {
                SCOPED_TRACE(step.what);
                typeKeys(input, step.keys, false);
                EXPECT_EQ(promptRowSettled(step.drawn), step.drawn);
            }
            const std::size_t before = terminalShows().size();
            write(input, "\r");
            awaitDrawn(before, {"nothing titled \"" + russian.substr(4) + "\" on screen", "> "}, 20);
        });
    }
    if (term) ::setenv("TERM", termBefore.c_str(), 1);
    else ::unsetenv("TERM");
}

// The up arrow's bytes coming apart, a resize or a stop and continue
// between them, still bring the line before back: what the line editor is
// handed between the arrow's bytes is nothing but them, and the prompt and
// the line are drawn again once the arrow has come.
TEST_F(AppWalkTest, AtATerminalTheUpArrowSplitByAResizeOrAContinueBringsTheLineBack) {
    struct Between {
        const char* what;
        std::function<void(int input)> act;
    };
    const std::vector<Between> betweens = {
        {"a resize",
         [](int input) {
             winsize size{};
             size.ws_row = 50;
             size.ws_col = 90;
             ::ioctl(input, TIOCSWINSZ, &size);
         }},
        {"a stop and a continue",
         [this](int) {
             ::kill(running_, SIGSTOP);
             std::this_thread::sleep_for(std::chrono::milliseconds(200));
             ::kill(running_, SIGCONT);
         }},
    };
    atAFreshPrompt("splitarrow", "C.UTF-8", 90, [&](int input) {
        for (const Between& between : betweens) {
            SCOPED_TRACE(between.what);
            std::size_t before = terminalShows().size();
            const std::string title = std::string("Split by ") + between.what;
            write(input, "tap " + title + "\r");
            if (!awaitDrawn(before, {"nothing titled \"" + title + "\" on screen", "> "}, 20)) return;
            before = terminalShows().size();
            write(input, "\x1b");
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            between.act(input);
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            write(input, "[A");
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            write(input, "\r");
            if (!awaitDrawn(before, {"> tap " + title, "nothing titled \"" + title + "\" on screen", "> "}, 20)) {
                write(input, "\x15");
                return;
            }
        }
    });
    // Nothing of the arrow was taken for text (nor run as a command).
    const std::string shown = terminalShows();
    for (const char* taken : {"^[", "[A\r\n", "unknown command"})
        EXPECT_EQ(shown.find(taken), std::string::npos) << taken << " in " << shown.substr(shown.size() > 3000 ? shown.size() - 3000 : 0);
}

// A resize wipes the prompt's rows from the row its first one stands on
// whether the terminal re-wraps its rows to the new width or keeps them as
// they were. A terminal that does not answer where its cursor is (this
// one) is asked once, where the two ways differ, and then no more: the
// rows are wiped up no further than the line takes at either width, so
// the row above the prompt (the launch's hint) stays. A line of two rows at
// 40 columns and one at 80: widened, no row up; narrowed again, none
// either; a line of two rows at both widths, one row up.
TEST_F(AppWalkTest, AtATerminalAResizeWipesThePromptsRowsAndNothingAboveThem) {
    const auto resize = [&](int input, unsigned short columns) {
        winsize size{};
        size.ws_row = 50;
        size.ws_col = columns;
        ::ioctl(input, TIOCSWINSZ, &size);
    };
    // After "> ": 54 characters take two rows at 40 columns and one at 80;
    // 94 take three and two.
    const std::string shortLine = "tap " + std::string(50, 'x'), longLine = "tap " + std::string(90, 'y');
    struct Step {
        const char* what;
        const std::string& line;
        unsigned short columns;
        std::string wipe;   // the prompt's rows wiped, then the prompt and the line again
    };
    const std::vector<Step> steps = {
        {"widened over two rows that become one: asked", shortLine, 80, "\x1b[6n\r\x1b[J> tap"},
        {"narrowed over one row that becomes two", shortLine, 40, "\r\x1b[J> tap"},
        {"widened over three rows that become two", longLine, 80, "\r\x1b[1A\x1b[J> tap"},
        {"narrowed over two rows that become three", longLine, 40, "\r\x1b[1A\x1b[J> tap"},
    };
    // Where the terminal shows nothing new for a while: a screen drawn anew
    // (the launch's work, the last resize) has come.
    const auto quiet = [&] {
        std::size_t from = 0;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        do {
            from = terminalShows().size();
            std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        } while (terminalShows().size() != from && std::chrono::steady_clock::now() < until);
        return from;
    };
    atAFreshPrompt("resize", "C.UTF-8", 90, [&](int input) {
        std::size_t from = quiet();
        resize(input, 40);
        if (!awaitDrawn(from, {"\r\x1b[J> "}, 10)) return;
        const std::string* typed = nullptr;
        for (const Step& step : steps) {
            SCOPED_TRACE(step.what);
            if (typed != &step.line) {
                from = terminalShows().size();
                write(input, "\x15" + step.line);
                if (!awaitDrawn(from, {step.line.substr(step.line.size() - 8)})) return;
                typed = &step.line;
            }
            from = quiet();
            resize(input, step.columns);
            // What the resize writes first (a screen drawn at the new width may follow).
            EXPECT_TRUE(awaitDrawn(from, {step.wipe}, 10));
            const std::string drawn = terminalShows().substr(from);
            EXPECT_EQ(drawn.substr(0, step.wipe.size()), step.wipe) << drawn;
        }
    });
}

// Keys typed while the application waits for the terminal to say where its
// cursor is after a resize (this one does not answer in time) arrive whole
// and in order, an arrow's sequence among them, and the answer that comes
// late is taken for no keys: the line is what was typed.
TEST_F(AppWalkTest, AtATerminalKeysTypedAsAResizeIsDrawnArriveInOrderAndALateAnswerIsNoKey) {
    const std::string typed = "tap " + std::string(100, 'x');   // two rows at 100 columns, one at 120
    const std::string title = std::string(100, 'x') + "acdb";
    std::string answer;
    atAFreshPrompt("lateanswer", "C.UTF-8", 90, [&](int input) {
        std::size_t from = 0;
        if (!typedThenResized(input, typed, 120, from) || !awaitDrawn(from, {"\x1b[6n"}, 10)) return;
        typeKeys(input, {"a", "b", "\x1b[D", "c"}, false);
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        write(input, "\x1b[3;7R");   // the answer, late
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        from = terminalShows().size();
        write(input, "d\r");
        if (!awaitDrawn(from, {"nothing titled", " on screen", "> "}, 20)) return;
        answer = terminalShows().substr(from);
    });
    EXPECT_EQ(titleRefused(answer), title) << answer;
}

// The answer to where the cursor is (asked after a resize where the ways a
// terminal may lay out its rows put the prompt's first row apart), coming
// late as over a slow link, is taken out of what is typed however late and
// whichever line is read then: 1.5 s late, after the line was entered, it is
// no key of the next line; 7 s late it is none of the line typed meanwhile
// (and the terminal, having answered after all, is asked again). The same
// bytes typed while no question is out (a Shift-F3) are a key for the line
// editor.
TEST_F(AppWalkTest, AtATerminalAnAnswerToWhereTheCursorIsEntersNoLineHoweverLateItComes) {
    const std::string typed = "tap " + std::string(100, 'x');   // two rows at 100 columns, one at 120
    std::string nextLine, sameLine, shiftF3;
    atAFreshPrompt("answerslate", "C.UTF-8", 120, [&](int input) {
        // The line typed, then a resize to `columns`: asked.
        const auto asked = [&](unsigned short columns) {
            std::size_t from = 0;
            return typedThenResized(input, typed, columns, from) && awaitDrawn(from, {"\x1b[6n"}, 10);
        };
        if (!asked(120)) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(1200));
        std::size_t from = terminalShows().size();
        write(input, "\r");
        if (!awaitDrawn(from, {"nothing titled", " on screen", "> "}, 20)) return;
        write(input, "\x1b[21;5R");
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        from = terminalShows().size();
        write(input, "tap After\r");
        if (!awaitDrawn(from, {"\x1b[2J", "! ", "> "}, 20)) return;
        nextLine = terminalShows().substr(from);
        if (!asked(100)) return;
        typeKeys(input, {"a", "b"}, false);
        std::this_thread::sleep_for(std::chrono::seconds(7));
        write(input, "\x1b[3;9R");
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        from = terminalShows().size();
        write(input, "c\r");
        if (!awaitDrawn(from, {"\x1b[2J", "! ", "> "}, 20)) return;
        sameLine = terminalShows().substr(from);
        from = terminalShows().size();
        write(input, "tap F\x1b[1;2R\r");
        if (!awaitDrawn(from, {"\x1b[2J", "! ", "> "}, 20)) return;
        shiftF3 = terminalShows().substr(from);
    });
    EXPECT_EQ(titleRefused(nextLine), "After") << nextLine;
    EXPECT_EQ(titleRefused(sameLine), std::string(100, 'x') + "abc") << sameLine;
    EXPECT_NE(shiftF3, "");
    EXPECT_NE(titleRefused(shiftF3), "F") << "Shift-F3 taken for an answer: " << shiftF3;
}

// A terminal whose description has no cursor addressing (a dumb one), or
// that the terminal library does not know, cannot answer where its cursor
// is: it is not asked. A resize where the ways a terminal may lay out its
// rows differ wipes the fewer rows at once.
TEST_F(AppWalkTest, AtATerminalThatCannotAnswerWhereItsCursorIsNoneIsAsked) {
    const std::string typed = "tap " + std::string(100, 'x');   // two rows at 100 columns, one at 120
    for (const char* term : {"dumb", "plinkora-no-such-terminal"}) {
        SCOPED_TRACE(term);
        term_ = term;
        std::string drawn;
        atAFreshPrompt("notasked", "C.UTF-8", 90, [&](int input) {
            std::size_t from = 0;
            if (!typedThenResized(input, typed, 120, from) || !awaitDrawn(from, {"> tap xxxx"}, 10)) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(1500));
            drawn = terminalShows().substr(from);
        });
        term_ = "xterm";
        EXPECT_NE(drawn, "");
        EXPECT_EQ(drawn.find("\x1b[6n"), std::string::npos) << drawn;
    }
}

// No command takes a file's name: Tab puts nothing from the file system into
// the line. `tap n` and Tab, in a folder holding notes.txt, taps "n"; so does
// the line the history's search finds, Tab ending the search (and then
// acting on the line as any other key does).
TEST_F(AppWalkTest, AtATerminalTabPutsNoFileNameIntoTheLine) {
    const fs::path folder = root() / "folder";
    fs::create_directories(folder);
    std::ofstream(folder / "notes.txt") << "a note\n";
    directory_ = folder.string();
    for (const std::string locale : {"C.UTF-8", "C"}) {
        SCOPED_TRACE(locale);
        std::string typed, found;
        atAFreshPrompt("tabkey", locale, 90, [&](int input) {
            std::size_t from = terminalShows().size();
            typeKeys(input, {"tap n", "\t", "\r"}, false);
            if (!awaitDrawn(from, {" on screen", "> "}, 20)) return;
            typed = terminalShows().substr(from);
            from = terminalShows().size();
            typeKeys(input, {"\x12", "tap n", "\t", "\r"}, false);
            if (!awaitDrawn(from, {" on screen", "> "}, 20)) return;
            found = terminalShows().substr(from);
        });
        EXPECT_EQ(titleRefused(typed), "n") << typed;
        EXPECT_EQ(titleRefused(found), "n") << found;
    }
    directory_.clear();
}

// A person resizes the window while typing: a resize every tenth of a
// second, between 45 and 120 columns, through line after line typed after a
// combining mark and a wide character and 300 letters pasted after them,
// each entered. Every line arrives whole, and the application quits as asked
// with the status 0 (under the sanitizers no report ends it, nor one of a
// call a signal handler makes). In UTF-8's character type and C's.
TEST_F(AppWalkTest, AtATerminalAResizeStormOverLongLinesAfterAMarkAndAWideCharacterKeepsThemWhole) {
    const std::string acute = "\xCC\x81", wide = "\xE6\xBC\xA2", e = "\xC3\xA9";
    std::string pasted;
    for (int i = 0; i < 150; ++i) pasted += e + "a";
    constexpr int kLines = 4;
    for (const std::string locale : {"C.UTF-8", "C"}) {
        SCOPED_TRACE(locale);
        std::vector<std::string> answers;
        atAFreshPrompt("storm", locale, 400, [&](int input) {
            std::atomic<bool> storming{true};
            std::thread storm([&] {
                const unsigned short widths[] = {120, 90, 60, 100, 75, 45};
                for (std::size_t i = 0; storming.load(); ++i) {
                    resizeTerminal(input, widths[i % std::size(widths)]);
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                }
                resizeTerminal(input, terminalColumns_, terminalRows_);
            });
            for (int line = 0; line < kLines; ++line) {
                const std::size_t from = terminalShows().size();
                typeKeys(input, then(keysOf("tap " + std::to_string(line) + "e"), {acute, wide}), false);
                typeKeys(input, {pasted}, true);
                std::this_thread::sleep_for(std::chrono::milliseconds(500));
                write(input, "\r");
                if (!awaitDrawn(from, {"nothing titled \"" + std::to_string(line) + "e", " on screen", "> "}, 120)) break;
                answers.push_back(terminalShows().substr(from));
            }
            storming = false;
            storm.join();
        });
        ASSERT_EQ(answers.size(), static_cast<std::size_t>(kLines));
        for (int line = 0; line < kLines; ++line) {
            const std::string start = std::to_string(line) + "e";
            EXPECT_EQ(titleRefused(answers[line], start), start + acute + wide + pasted) << line;
        }
    }
}

// The rows a line takes on the terminal, as `cells` shows them: from the
// last row at or above the cursor's that starts with `start` down to the
// cursor's, each row's text (blanks at its end left out: a space that fills
// a row's end where a wide character did not fit goes too) joined; "" when
// no row starts so.
std::string rowsOfLine(const TerminalCells& cells, const std::string& start) {
    int first = cells.cursorRow();
    while (first >= 0 && cells.row(first).rfind(start, 0) != 0) --first;
    std::string line;
    for (int r = first; first >= 0 && r <= cells.cursorRow(); ++r) line += cells.row(r);
    return line;
}

// Where a long text differs from the one expected: "" where they are the
// same, else the byte and a few dozen bytes of each from there.
std::string differenceOf(const std::string& text, const std::string& expected) {
    if (text == expected) return {};
    std::size_t at = 0;
    while (at < text.size() && at < expected.size() && text[at] == expected[at]) ++at;
    return "at byte " + std::to_string(at) + " of " + std::to_string(text.size()) + " (expected " +
           std::to_string(expected.size()) + "): \"" + text.substr(at, 40) + "\" for \"" + expected.substr(at, 40) + "\"";
}

// A line longer than the line editor's buffers (thousands of characters, of
// UTF-8 bytes: one of two bytes each outgrows its conversion buffer long
// before its line buffer), pasted at once after a character of no width and
// a wide one were typed (so each key is followed by the check that reads the
// line, which runs once for all the keys of the paste): the prompt's rows
// show the whole line with its mark, and with a row's end filled where a
// wide character did not fit there, once the paste has come and as Enter
// runs it (Enter in the same write as the paste too). Pasted after Ctrl-R,
// the search shows what it found once the paste has come. The line arrives
// whole, the application goes on to quit as asked (status 0), and the next
// line is read in the line editor's modes. The line is read as the line
// editor hands it over at each key, never through what it handed over
// before. Read back from what the application wrote (TerminalCells), in
// UTF-8's locale and C's.
TEST_F(AppWalkTest, AtATerminalALineLongerThanTheLineEditorsBuffersAfterAMarkArrivesWhole) {
    const std::string acute = "\xCC\x81", e = "\xC3\xA9", han = "\xE6\xBC\xA2", home = "\x01", right = "\x1b[C";
    const std::string marked = "e" + acute + han;
    std::string letters, wide, fewer;
    for (int i = 0; i < 4000; ++i) letters += e;
    letters += std::string(100, 'a');
    // After "> tap e", the mark and 漢 (9 columns) the 46th wide character
    // does not fit at the end of the first row of 100 columns.
    for (int i = 0; i < 1500; ++i) wide += han;
    // Put in before the mark: the line editor draws the rest of the line
    // again at each key, leaving the mark out.
    for (int i = 0; i < 1000; ++i) fewer += e;
    struct Case {
        const char* what;
        std::vector<std::string> keys;   // typed key by key, before the paste
        const std::string& pasted;
        bool enterWithIt;    // Enter in the same write as the paste, else once the line is drawn
        std::string title;   // the line after "tap "
        std::string shown;   // drawn once pasted, where it is not "> tap " and the title
    };
    const std::vector<Case> cases = {
        {"letters after the mark", keysOf("tap " + marked), letters, false, marked + letters, ""},
        {"wide characters after the mark, Enter with them", keysOf("tap " + marked), wide, true, marked + wide, ""},
        {"letters before the mark", then(keysOf("tap " + marked), {home, right, right, right, right}), fewer, false,
         fewer + marked, ""},
        {"letters before the mark, Enter with them", then(keysOf("tap " + marked), {home, right, right, right, right}),
         fewer, true, fewer + marked, ""},
        // Ctrl-R's pattern, pasted: the search shown once it has come, then the line it found run.
        {"letters searched for", {"\x12"}, fewer, false, fewer + marked, "search \"" + fewer + "\": tap " + fewer + marked},
    };
    // What the terminal shows up to `end` (bytes written): its cells.
    const auto cellsUpTo = [&](std::size_t end) {
        TerminalCells cells(50, 100);
        cells.feed(terminalShows().substr(0, end));
        return cells;
    };
    const char* term = std::getenv("TERM");
    const std::string termBefore = term ? term : "";
    ::setenv("TERM", "screen", 1);   // the moves TerminalCells reads (a multiplexer's)
    for (const std::string locale : {"C.UTF-8", "C"}) {
        SCOPED_TRACE(locale);
        atAFreshPrompt("longline", locale, 300, [&](int input) {
            for (const Case& c : cases) {
                SCOPED_TRACE(c.what);
                const std::string drawn = "> tap " + c.title;
                const std::size_t before = terminalShows().size();
                typeKeys(input, c.keys, false);
                typeKeys(input, {c.pasted + (c.enterWithIt ? "\r" : "")}, true);
                if (!c.enterWithIt) {
                    // The line drawn as it settles (or as it stands after 60 s).
                    const std::string expected = c.shown.empty() ? drawn : c.shown;
                    std::string settled;
                    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
                    do {
                        std::this_thread::sleep_for(std::chrono::milliseconds(100));
                        settled = rowsOfLine(cellsUpTo(std::string::npos), expected.substr(0, 6));
                    } while (settled != expected && std::chrono::steady_clock::now() < until);
                    EXPECT_EQ(differenceOf(settled, expected), "") << "once pasted";
                    write(input, "\r");
                }
                if (!awaitDrawn(before, {"nothing titled \"", " on screen", "> "}, 240)) return;
                const std::string shown = terminalShows();
                // The answer names the title (broken at the terminal's width) with every character typed.
                const std::size_t named = shown.find("nothing titled \"", before);
                EXPECT_EQ(differenceOf(titleRefused(shown.substr(before)), c.title), "") << "the answer";
                // The line as Enter ran it: as drawn before the screen that comes with the answer.
                const std::size_t screen = shown.rfind("\x1b[H\x1b[2J", named);
                EXPECT_EQ(differenceOf(rowsOfLine(cellsUpTo(screen > before ? screen : named), "> tap "), drawn), "")
                    << "as run";
            }
        });
    }
    if (term) ::setenv("TERM", termBefore.c_str(), 1);
    else ::unsetenv("TERM");
}

// A switch flipped on a settings page (Preferences: "Dual List Counts"), and
// kill -9 four seconds later: the settings file has the switch as flipped,
// not only a quit's save.
TEST_F(AppWalkTest, ASettingsPageChangeSurvivesAKillSecondsLater) {
    fs::remove_all(home());
    fs::create_directories(home());
    timeLimit_ = 60;
    std::ofstream(home() / "first.script") << "quit\n";
    run((home() / "first.script").string(), 0);
    useApplicationsFolders();
    const bool before = PZPrefs::dualBadges();
    run("settingkill", 0, "phone", -SIGKILL, [&](int input) {
        write(input, "tab Settings\ntap Preferences\ntoggle Dual List Counts\n");
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (shownSoFar().find("> toggle Dual List Counts") == std::string::npos &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::this_thread::sleep_for(std::chrono::seconds(4));
        ::kill(running_, SIGKILL);
        awaitExit();
    });
    EXPECT_NE(textOf(home() / "out.txt").find("> toggle Dual List Counts"), std::string::npos);
    useApplicationsFolders();
    EXPECT_EQ(PZPrefs::dualBadges(), !before);
}

// Started in a terminal with a signal ignored, as a launcher may leave it
// (SIGINT and SIGQUIT in a script's background job, SIGHUP under nohup,
// SIGTSTP), that signal at the line editor's prompt, typed or sent: the
// application goes on (still running a second later), answers the next
// command (`tap All Tasks` opens the list) and leaves at `quit` with the
// status 0, the terminal in the modes it had before the launch.
TEST_F(AppWalkTest, ASignalTheApplicationWasStartedIgnoringIsIgnoredAtThePromptToo) {
    struct Case {
        const char* name;
        int ignored;
        std::function<void()> send;
    };
    const Case cases[] = {
        {"SIGINT ignored, Ctrl-C typed", SIGINT, [this] { write(terminal_, "\x03"); }},
        {"SIGINT ignored, SIGINT sent", SIGINT, [this] { ::kill(running_, SIGINT); }},
        {"SIGHUP ignored, SIGHUP sent", SIGHUP, [this] { ::kill(running_, SIGHUP); }},
        {"SIGQUIT ignored, Ctrl-\\ typed", SIGQUIT, [this] { write(terminal_, "\x1c"); }},
        {"SIGTSTP ignored, Ctrl-Z typed", SIGTSTP, [this] { write(terminal_, "\x1a"); }},
    };
    fs::create_directories(home());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        onTerminal_ = true;
        ignored_ = {c.ignored};
        timeLimit_ = 60;
        const std::string walk = run("ignored", 0, "phone", 0, [&](int input) {
            awaitPrompt("Mark");
            c.send();
            std::this_thread::sleep_for(std::chrono::seconds(1));
            siginfo_t info{};
            ::waitid(P_PID, static_cast<id_t>(running_), &info, WEXITED | WNOHANG | WNOWAIT);
            EXPECT_EQ(info.si_pid, 0) << "still running a second after the signal";
            const std::size_t before = terminalShows().size();
            write(input, "tap All Tasks\n");
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (terminalShows().find("Quick Add Task", before) == std::string::npos &&
                   std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            EXPECT_NE(terminalShows().find("Quick Add Task", before), std::string::npos) << "the list opened";
            write(input, "quit\n");
        });
        onTerminal_ = false;
        ignored_.clear();
        EXPECT_TRUE(sameModes(modesAfter_, modesBefore_)) << "the terminal's modes";
    }
}

// In a terminal, a line typed at the prompt (`tab Tasks`) and right after it
// (0, 5 or 10 ms) SIGINT, SIGTERM or SIGHUP; or `quit`, or the end of the
// input (Ctrl-D), typed with it. Whenever the leave comes (the line's reader
// may be just starting its next read, in which the line editor sets its own
// modes, as the leave puts the launch's modes back), the application leaves
// with the status 0 and the terminal in the modes it had before the launch.
// Every case a few times over.
TEST_F(AppWalkTest, ALeaveRightAfterATypedLineLeavesTheTerminalInItsModesFromBeforeTheLaunch) {
    struct Case {
        std::string name;
        std::string typed;   // after the line
        int signal;          // then, after `after`
        int after;           // ms, or kAsShown: once the screen after the line starts to show
    };
    constexpr int kAsShown = -1;
    std::vector<Case> cases;
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        for (int after : {0, 5, 10})
            cases.push_back({std::string(sigabbrev_np(signal)) + " after " + std::to_string(after) + " ms", "", signal,
                             after});
        cases.push_back({std::string(sigabbrev_np(signal)) + " as the line's screen shows", "", signal, kAsShown});
    }
    cases.push_back({"quit", "quit\n", 0, 0});
    cases.push_back({"Ctrl-D", "\x04", 0, 0});
    constexpr int kRounds = 3;
    fs::create_directories(home());
    for (int round = 1; round <= kRounds; ++round) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name + ", round " + std::to_string(round));
            onTerminal_ = true;
            timeLimit_ = 60;
            const std::string walk = run("modes", 0, "phone", 0, [&](int input) {
                awaitPrompt("Mark");
                const std::size_t shown = terminalShows().size();
                write(input, "tab Tasks\n" + c.typed);
                if (c.signal == 0) return;
                if (c.after > 0) std::this_thread::sleep_for(std::chrono::milliseconds(c.after));
                // The echo of the line comes first; the screen clears the terminal.
                const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
                while (c.after == kAsShown && terminalShows().find("\x1b[2J", shown) == std::string::npos &&
                       std::chrono::steady_clock::now() < deadline)
                    std::this_thread::yield();
                ::kill(running_, c.signal);
            });
            onTerminal_ = false;
            EXPECT_TRUE(sameModes(modesAfter_, modesBefore_))
                << "the terminal's modes; lflag " << std::hex << modesAfter_.c_lflag << " for " << modesBefore_.c_lflag;
        }
    }
}

// A title holding ESC, quick added beside "Plain one" while logged in (the
// screen shows it as "a␛b"), goes to the service as that title: the
// relaunch's sync completes, and a fresh data folder logged in to the same
// account gets every task.
TEST_F(AppWalkTest, ATitleHoldingEscapeSyncsToAFreshDataFolder) {
    std::signal(SIGPIPE, SIG_IGN);   // an application that has gone is told on the next write
    LocalTestService service;        // as plinkora_test_service runs it
    freshHomeFor(service);
    timeLimit_ = 120;
    const std::string typed = run("escape", 0, "phone", 0, [&](int input) {
        loginAndSettle(input, service);
        write(input, "tab Tasks\ntap All Tasks\ntap Quick Add Task\ntype Plain one\nreturn\ntype a\x1b" "b\nreturn\ndone\n");
        awaitCall(service, "addTask", 2);
        // Both adds answered and stored: the quit leaves no add on its way.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (query("SELECT count(*) FROM tasks WHERE pzid > 0") != "2;" && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(query("SELECT count(*) FROM tasks WHERE pzid > 0"), "2;") << "both adds answered";
        write(input, "quit\n");
    });
    EXPECT_NE(typed.find("a\xE2\x90\x9B" "b"), std::string::npos) << typed;
    // The relaunch's log alone: the quit's own sync may have begun (and been
    // cancelled by the quit) before it. On a pinned clock the launch's sync
    // ends before the screen after the wait, however slow the build, and so
    // before the quit, whose own sync may follow it.
    const fs::path documents = home() / "data" / "plinkora" / "Documents";
    const std::string firstLog = textOf(documents / "Network.log");
    EXPECT_EQ(firstLog.find("#1211"), std::string::npos) << firstLog;
    fs::rename(documents / "Network.log", documents / "Network.first.log");
    std::ofstream(home() / "sync.script") << "wait 10\nquit\n";
    run((home() / "sync.script").string(), std::floor(static_cast<double>(std::time(nullptr))));
    const std::string log = textOf(documents / "Network.log");
    EXPECT_EQ(log.find("#1211"), std::string::npos) << log;
    const std::size_t ended = log.find("Full Sync finished.");
    EXPECT_NE(ended, std::string::npos) << log;
    EXPECT_LT(ended, log.find("Full Sync canceled.")) << "the launch's sync completes\n" << log;

    fs::rename(home(), root() / "first device");
    fs::create_directories(home());
    const std::string fresh = run("escapefresh", 0, "phone", 0, [&](int input) {
        loginAndSettle(input, service);
        write(input, "quit\n");
    });
    EXPECT_EQ(query("SELECT title FROM tasks ORDER BY title"), "Plain one;a\xE2\x90\x9B" "b;") << fresh;
    const std::string freshLog = textOf(home() / "data" / "plinkora" / "Documents" / "Network.log");
    EXPECT_NE(freshLog.find("Full Sync finished."), std::string::npos) << freshLog;
    EXPECT_EQ(freshLog.find("#1211"), std::string::npos) << freshLog;
}

// The steps of a lost add through the application: logged in (Sync on
// Start/Quit off), a quick add "Buy milk" (or, Settings, Folders, + "Work")
// whose request the service never carries out, and a quit that leaves it.
// About 8 s later another device of the account adds "Buy milk" with
// priority 3, starred (or the folder "Work" and a task "Report" in it).
// After the relaunch the person deletes the device's record, types " 2L"
// onto its title, or does nothing, and taps Sync. The other device's record
// is on the service as it was, whatever the person did here; where the
// device's own add is still wanted it is sent again (a second record, not
// the other's taken). The control: the add did reach the service (answered
// late), and the deletion reaches the device's own record only.
TEST_F(AppWalkTest, AnAddAQuitLeftSparesAnotherDevicesRecordOfItsNameWhateverTheRelaunchDoes) {
    std::signal(SIGPIPE, SIG_IGN);   // an application that has gone is told on the next write
    enum class Then { Delete, Edit, Nothing };
    struct Row {
        const char* name;
        bool folder;    // Settings, Folders, + "Work" instead of the quick add
        bool reached;   // the add made its record, answered late (else never carried out)
        Then then;
        const char* onService;   // the titles there after the sync, sorted
        const char* onDevice;    // the device's rows: title, has the other's id, has an id
    };
    const Row rows[] = {
        {"deleted", false, false, Then::Delete, "Buy milk;", "Buy milk;1;1;"},
        {"edited", false, false, Then::Edit, "Buy milk;Buy milk 2L;", "Buy milk;1;1;Buy milk 2L;0;1;"},
        {"left as it was", false, false, Then::Nothing, "Buy milk;Buy milk;", "Buy milk;0;1;Buy milk;1;1;"},
        {"the folder deleted", true, false, Then::Delete, "Work;", "Work;1;1;"},
        {"control: the add reached the service, deleted", false, true, Then::Delete, "Buy milk;", "Buy milk;1;1;"},
    };
    auto systemNow = [] { return platform::SystemClock().now(); };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        LocalTestService service;   // as plinkora_test_service runs it
        freshHomeFor(service);
        // The service's clock is the application's (the system's): the records it makes have its times.
        clock().set(systemNow());
        const char* addMethod = row.folder ? "addFolder" : "addTask";
        const char* kind = row.folder ? "folders" : "tasks";
        timeLimit_ = 120;
        const std::string first = run("leftadd", 0, "phone", 0, [&](int input) {
            loginAndSettle(input, service);
            write(input, "tap Synchronization\ntoggle Sync on Start/Quit\nback\n");
            if (row.reached)
                service.delayAnswer(addMethod, 600);
            else
                service.injectFault(addMethod, LocalTestService::Fault::Stall);
            write(input, row.folder ? "tab Settings\nscroll down\ntap Folders\ntap +\ntype Work\ntap Done\nback\n"
                                    : "tab Tasks\ntap All Tasks\ntap Quick Add Task\ntype Buy milk\nreturn\ndone\n");
            awaitCall(service, addMethod, 1);
            write(input, "quit\n");
        });
        EXPECT_EQ(first.find("\n! "), std::string::npos) << first;
        service.releaseStalls();
        auto walker = service.account("walker@example.com");
        ASSERT_TRUE(walker);
        const std::size_t made = walker->kinds[kind].records.size();
        EXPECT_EQ(made, row.reached ? 1u : 0u) << "the add reached the service";
        const long own = made ? walker->kinds[kind].records.begin()->first : 0;

        // About 8 s later, the other device's adds, as the service stores them.
        clock().set(systemNow() + 8);
        long other = 0, report = 0;
        service.withAccount("walker@example.com", [&](LocalTestService::Account& a) {
            if (row.folder) {
                other = a.kinds["folders"].add({{"title", "Work"}, {"order", "0"}}, service.now()).id;
                report = a.kinds["tasks"]
                             .add(LocalTestService::addedTaskFields(
                                      {{"title", "Report"}, {"folder", std::to_string(other)}}),
                                  service.now())
                             .id;
            } else {
                other = a.kinds["tasks"]
                            .add(LocalTestService::addedTaskFields(
                                     {{"title", "Buy milk"}, {"priority", "3"}, {"star", "1"}}),
                                 service.now())
                            .id;
            }
        });
        const LocalTestService::Record before = *service.account("walker@example.com")->kinds[kind].find(other);

        std::string act;
        if (row.folder)
            act = "tab Settings\nscroll down\ntap Folders\ntap 1.1 Edit\ntap Delete\nback\n";
        else if (row.then == Then::Delete)
            act = "tab Tasks\ntap All Tasks\nswipe 0.0\nconfirm\n";
        else if (row.then == Then::Edit)
            act = "tab Tasks\ntap All Tasks\ntap Buy milk\ntap Buy milk\ntype  2L\ntap Save\nback\n";
        const int fetches = service.callCount("getTasks");
        // The person comes back past the time the service might still make
        // the add it never carried out (away that long first): the device's
        // add is not held back then.
        const std::string away = "away " + std::to_string(60 + Network::kLeftAddWindow) + "\n";
        const std::string relaunch = run("leftaddagain", 0, "phone", 0, [&](int input) {
            write(input, away + act + "tab Settings\ntap Sync\n");
            awaitCall(service, "getTasks", fetches + 1);
            awaitQuiet(service);
            awaitSyncEnd("Full Sync");
            write(input, "quit\n");
        });
        EXPECT_EQ(relaunch.find("\n! "), std::string::npos) << relaunch;

        walker = service.account("walker@example.com");
        ASSERT_TRUE(walker);
        const LocalTestService::Record* kept = walker->kinds[kind].find(other);
        ASSERT_NE(kept, nullptr) << "the other device's record is still on the service\n" << relaunch;
        EXPECT_EQ(kept->fields, before.fields) << "and as it was";
        EXPECT_EQ(kept->modified, before.modified);
        if (row.reached) {
            EXPECT_EQ(walker->kinds[kind].find(own), nullptr) << "the device's own record deleted";
        }
        std::vector<std::string> there;
        for (const auto& [id, record] : walker->kinds[kind].records) there.push_back(record.fields.at("title"));
        std::sort(there.begin(), there.end());
        std::string titles;
        for (const auto& title : there) titles += title + ";";
        EXPECT_EQ(titles, row.onService);
        const std::string otherId = std::to_string(other);
        if (row.folder) {
            const LocalTestService::Record* reportThere = walker->kinds["tasks"].find(report);
            ASSERT_NE(reportThere, nullptr) << "the other device's Report is still on the service";
            EXPECT_EQ(reportThere->fields.at("folder"), otherId) << "Report still in it";
            EXPECT_EQ(query("SELECT name, pzid = " + otherId + ", pzid > 0 FROM folders ORDER BY name"), row.onDevice);
            EXPECT_EQ(query("SELECT f.pzid FROM tasks t JOIN folders f ON f.rowid = t.folder WHERE t.title = 'Report'"),
                      otherId + ";");
        } else {
            EXPECT_EQ(query("SELECT title, pzid = " + otherId + ", pzid > 0 FROM tasks ORDER BY title, pzid = " +
                            otherId),
                      row.onDevice);
            EXPECT_EQ(query("SELECT priority, starred FROM tasks WHERE pzid = " + otherId), "3;1;")
                << "the other's fields reach the device";
        }
        if (HasFailure()) return;
    }
}

// Logged in with Sync on Edit, a quick add's add at the service, unanswered,
// when the purge of the completed tasks is confirmed. Answered late: until
// the purge's report the screen shows "Deleting your data..." and refuses
// what a person tries (a quick add, a page, a task's editor, a second
// confirmation), saying that the purge is under way and what can be done;
// a link opened from outside meanwhile is taken once the purge is done
// (and said so); the purge then deletes what was completed at the
// confirmation, says "Success" once, and what is added after it stays.
// Never answered: a quit right after the confirmation (and a link) ends
// within seconds with the purge done and the link's task added, and the
// next launch has nothing to say of it. Two later launches sync: the purged
// task stays gone from the device, and the service keeps it as it was.
TEST_F(AppWalkTest, APurgeWaitingForAnAddsAnswerDeletesOnlyWhatItsConfirmationCovered) {
    std::signal(SIGPIPE, SIG_IGN);   // an application that has gone is told on the next write
    struct Case {
        const char* name;
        bool quit;
    };
    for (const Case c : {Case{"answered late", false}, Case{"quit before the answer", true}}) {
        SCOPED_TRACE(c.name);
        LocalTestService service;   // as plinkora_test_service runs it
        freshHomeFor(service);
        timeLimit_ = 120;
        // A first launch makes the database; a completed task and an open one for the next.
        std::ofstream(home() / "quit.script") << "quit\n";
        run((home() / "quit.script").string(), 0);
        execute("INSERT INTO tasks (title, completed) VALUES ('Paid the rent', 1767139200), ('Keep', 0)");
        // Its row, to tell the purge's delete from a later sync's.
        const std::string paid =
            "SELECT count(*) FROM tasks WHERE pk = " + query("SELECT pk FROM tasks WHERE title = 'Paid the rent'");

        std::chrono::steady_clock::time_point quit;
        const std::string walk = run("purge", 0, "phone", c.quit ? 0 : 1, [&](int input) {
            loginAndSettle(input, service);
            const int adds = service.callCount("addTask");
            if (c.quit)
                service.injectFault("addTask", LocalTestService::Fault::Stall);
            else
                service.delayAnswer("addTask", 8);
            write(input, "tab Tasks\ntap All Tasks\ntap Quick Add Task\ntype Held at the service\nreturn\ndone\n");
            awaitCall(service, "addTask", adds + 1);
            EXPECT_EQ(service.callCount("addTask"), adds + 1) << "the add is on its way";
            write(input, "tab Settings\nscroll down\ntap Purge Data\ntoggle Delete all completed tasks\n"
                         "tap Purge Data Now\nanswer Delete Them\n"
                         "open plinkora://plinkora.com/task.html?title=From%20a%20link\n");
            if (c.quit) {
                quit = std::chrono::steady_clock::now();
                write(input, "quit\n");
                return;
            }
            // Refused while the purge waits: a quick add, a page, the open
            // task's editor, a second confirmation.
            write(input, "screen\ntab Tasks\ntab Notes\ntap Keep\ntap Purge Data Now\nanswer Delete Them\n"
                         "wait 12\nanswer OK\n");
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (query(paid) != "0;" && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            EXPECT_EQ(query(paid), "0;") << "the purge was done";
            write(input, "tab Tasks\ntap All Tasks\ntap Quick Add Task\ntype After\nreturn\ndone\nwait 1\nquit\n");
        });
        if (c.quit) {
            const double quitting = std::chrono::duration<double>(std::chrono::steady_clock::now() - quit).count();
            EXPECT_LT(quitting, 5.0) << walk.substr(walk.size() > 2000 ? walk.size() - 2000 : 0);
            EXPECT_EQ(query(paid), "0;") << "the purge was done";
        } else {
            EXPECT_NE(boxTexts(screenAfter(walk, "screen")).find("Deleting your data..."), std::string::npos) << walk;
            std::size_t refused = 0;
            for (std::size_t at = walk.find("\n! "); at != std::string::npos; at = walk.find("\n! ", at + 1))
                ++refused;
            EXPECT_EQ(refused, 5u) << walk;
            std::size_t told = 0;
            const std::string why = "\n! \"Deleting your data...\" is under way: it takes no answer; wait for it "
                                    "(wait SECONDS) or quit\n";
            for (std::size_t at = walk.find(why); at != std::string::npos; at = walk.find(why, at + 1)) ++told;
            EXPECT_EQ(told, 5u) << walk;
            EXPECT_NE(walk.find("(the application took plinkora://plinkora.com/task.html?title=From%20a%20link: it "
                                "opens it once the purge is done)"),
                      std::string::npos)
                << walk;
            const std::string boxes = boxTexts(walk.substr(walk.find("> answer Delete Them")));
            std::size_t successes = 0;
            for (std::size_t at = boxes.find("Success"); at != std::string::npos; at = boxes.find("Success", at + 1))
                ++successes;
            EXPECT_EQ(successes, 1u) << "one report for one confirmation\n" << walk;
            EXPECT_EQ(query("SELECT count(*) FROM tasks WHERE title = 'After' AND pzid > 0"), "1;");
        }
        EXPECT_EQ(query("SELECT completed FROM tasks WHERE title = 'Keep'"), "0;");
        EXPECT_EQ(query("SELECT count(*) FROM tasks WHERE title = 'Held at the service'"), "1;");
        EXPECT_EQ(query("SELECT count(*) FROM tasks WHERE title = 'From a link'"), "1;");

        // The next launch has nothing to say of a purge that was done.
        timeLimit_ = 60;
        const std::string next = run((home() / "quit.script").string(), 0);
        EXPECT_EQ(next.find("Purge Not Done"), std::string::npos) << next;
        service.releaseStalls();

        // Two later launches, each with its sync: the purged task stays gone
        // from the device, and the service keeps it, completed, as it was.
        auto paidOnService = [&] {
            auto walker = service.account("walker@example.com");
            std::vector<LocalTestService::Record> paidThere;
            for (const auto& [id, record] : walker ? walker->kinds["tasks"].records
                                                   : std::map<long, LocalTestService::Record>{})
                if (record.fields.count("title") && record.fields.at("title") == "Paid the rent")
                    paidThere.push_back(record);
            return paidThere;
        };
        const auto before = paidOnService();
        ASSERT_EQ(before.size(), 1u);
        EXPECT_NE(before[0].fields.at("completed"), "0");
        for (int launch = 0; launch < 2; ++launch) {
            const int fetches = service.callCount("getTasks");
            const std::string later = run("later", 0, "phone", 0, [&](int input) {
                awaitCall(service, "getTasks", fetches + 1);
                awaitQuiet(service);
                awaitSyncEnd("Full Sync");
                write(input, "quit\n");
            });
            EXPECT_GT(service.callCount("getTasks"), fetches) << "the launch synced\n" << later;
            EXPECT_EQ(query("SELECT count(*) FROM tasks WHERE title = 'Paid the rent'"), "0;")
                << "the purged task came back";
        }
        const auto after = paidOnService();
        ASSERT_EQ(after.size(), 1u);
        EXPECT_EQ(after[0].fields, before[0].fields);
        EXPECT_EQ(after[0].modified, before[0].modified);
    }
}

// Logged in to an account of thousands of tasks, most tagged "home", with the
// Tag field shown: the tag's list stays open through dozens of trips to the
// background and back while the account changes on the service. Each return
// starts a whole sync, and each sync's end reloads the open list (its SQL
// names the tag) while a worker rebuilds the tag index. The launch ends
// normally, and the list and the index hold what the service holds.
TEST_F(AppWalkTest, AnOpenTagListThroughDozensOfSyncsOfAThousandsOfTasksAccountNeverFreezes) {
    LocalTestService service;
    service.addAccount("walker@example.com", "walk-secret");
    fs::create_directories(home());
    options_ = {"--trust-authority", TestCertificates::shared().authorityFile(), "--service-address", service.address()};
    useApplicationsFolders();
    std::vector<long> fields = PZPrefs::defaultFieldOrder();
    fields.erase(std::find(fields.begin(), fields.end(), -10));
    fields.insert(std::find_if(fields.begin(), fields.end(), [](long f) { return f < 0; }), 10);
    PZPrefs::setFieldDisplayOrder(fields);
    platform::UserDefaults::standard().synchronize();

    constexpr int kTasks = 2500, kRounds = 40;
    std::vector<long> ids;
    service.withAccount("walker@example.com", [&](LocalTestService::Account& a) {
        for (int i = 1; i <= kTasks; ++i) {
            const char* tag = i % 10 == 0 ? "work" : i % 3 == 0 ? "home, errands" : "home";
            ids.push_back(a.kinds["tasks"].add({{"title", "S " + std::to_string(i)}, {"tag", tag}},
                                               static_cast<long>(clock().now())).id);
        }
    });
    // Once the login's sync has fetched the account's pages, tasks are
    // tagged and untagged, and retitled, on the service.
    std::atomic<bool> running{true};
    std::thread elsewhere = changeMeanwhile(
        service, running, std::chrono::milliseconds(20),
        [&](LocalTestService::Account& a, long edit) {
            const long id = ids[static_cast<std::size_t>(edit * 7919 % kTasks)];
            a.kinds["tasks"].edit(id, {{"tag", edit % 2 ? "home, moved" : "work"}, {"title", "E " + std::to_string(edit)}},
                                  static_cast<long>(clock().now()));
        },
        [&] { return service.callCount("getTasks") >= kTasks / 500; });

    std::string script =
        "tab Settings\ntap Synchronization\ntap Enter Account Login\ntap Email Login\ntype walker@example.com\n"
        "tap Password\ntype walk-\ntype secret\ntap Save\nanswer OK\nwait 0\nback\n"
        "tab Tasks\ntap Tag Show All\ntap home\n";
    for (int i = 0; i < kRounds; ++i) script += "away 2\nwait 3\n";
    script += "wait 0\nquit\n";
    const fs::path file = home() / "taglist.script";
    std::ofstream(file) << script;

    timeLimit_ = 600;
    const std::string walk = run(file.string(), kStart);
    running = false;
    elsewhere.join();
    EXPECT_EQ(walk.find("\n! "), std::string::npos) << "no command refused";
    EXPECT_NE(screenAfter(walk, "tap home").find("home"), std::string::npos) << walk.substr(0, 4000);
    EXPECT_EQ(query("SELECT count(*) FROM tasks WHERE pzid > 0"), std::to_string(kTasks) + ";");

}

}  // namespace

// At 80 columns and 24 rows, a phone and then a tablet: logs longer than the
// terminal are paged through, the settings reach their last rows, and a task
// with every field in use shows each of them.
TEST_F(AppWalkTest, AtEightyByTwentyFourLogsArePagedAndEveryRowIsReached) {
    LocalTestService service;
    prepareFolders(service);
    // Signed in (the sync log shows), every field in use, location alarms on.
    PZPrefs::setLoginUserid("walker");
    PZPrefs::setUseLocationManager(true);
    std::vector<long> order = PZPrefs::fieldOrderArray();
    for (long& field : order) field = std::abs(field);
    PZPrefs::setFieldDisplayOrder(order);
    platform::UserDefaults::standard().synchronize();
    // The logs of a few syncs and of the location alarms.
    const fs::path documents = home() / "data" / "plinkora" / "Documents";
    fs::create_directories(documents);
    for (const auto& [name, lines] : {std::pair<std::string, int>{"Network", 40}, {"plinkora_location", 30},
                                      {"plinkora_error", 20}}) {
        std::ofstream log(documents / (name + ".log"));
        for (int i = 1; i <= lines; ++i) log << name << " line " << i << ": step done\n";
    }
    options_ = {"--columns", "80", "--rows", "24"};

    std::string walk = run("AppWalk.rows.script", kStart);
    EXPECT_EQ(query("SELECT title FROM tasks"), "Buy stamps;");
    walk += run("AppWalk.rows.tablet.script", kStart + 3600, "tablet");
    for (const char* shown : {"Network line 40:", "plinkora_location line 30:", "plinkora_error line 20:",
                                     "LOCATION", "TIMER", "Added:", "Modified:", "[3.1] Purge Data",
                                     "v 5 headers below", "more lines below: scroll down"})
        EXPECT_NE(walk.find(shown), std::string::npos) << shown;
    for (const char* refused : {"! nothing", "too short"}) EXPECT_EQ(walk.find(refused), std::string::npos) << refused;
    compareWithExpected(walk, "AppWalk.rows.expected");
}

// A task's dates and times worked as a new user did: a due date the database
// cannot keep (after Jan 18, 2038, before 1970, or one that would wrap) is
// refused with the days the wheels go through, the date line and the
// database keeping the date as it was; the last day kept is stored as
// shown. A negative time, a date on a time wheel and a date with a time on
// it are refused with the reason, on the due time's wheel and the length's.
TEST_F(AppWalkTest, ADateOrTimeTheWheelsCannotKeepOrShowIsRefusedWithTheReason) {
    LocalTestService service;
    homeWithTwoTasksAnd(service, "UPDATE tasks SET duedate = " + std::to_string(static_cast<long>(kStart) + 43200) +
                                     " WHERE title = 'Buy milk'");
    useApplicationsFolders();
    PZPrefs::setFieldDisplayOrder({9, 5, 6, 8, 16, 7, 10, 1, 12, 14, -2, -3, -4, -11, -13, -15});
    platform::UserDefaults::standard().synchronize();
    const fs::path script = home() / "dates.script";
    std::ofstream(script) << "tap All Tasks\ntap Buy milk\ntap DUE DATE\ntap Custom\n"
                             "pick 2050-06-01\npick 2106-03-01\npick 2106-02-08\npick 2107-01-01\npick 1969-12-31\n"
                             "back\ntap DUE DATE\ntap Custom\npick 2038-01-18\nback\n"
                             "tap DUE TIME\npick -1:00\npick 2026-12-17\npick 2026-12-17 09:30\nback\n"
                             "tap LENGTH\npick -1:00\npick -1:30\nback\nquit\n";
    const std::string walk = run(script.string(), kStart + 3600, "phone", 1);

    const std::string range = "\n! the wheels go from Jan 1, 1970 to Jan 18, 2038\n";
    for (const char* far : {"pick 2050-06-01", "pick 2106-03-01", "pick 2106-02-08", "pick 2107-01-01",
                            "pick 1969-12-31"}) {
        const std::string screen = screenAfter(walk, far);
        EXPECT_NE(screen.find(range), std::string::npos) << screen;
        EXPECT_NE(screen.find("Jan 1, 2026 (Thu)"), std::string::npos) << "the date line as it was\n" << screen;
        for (const char* shown : {"2050", "2106", "2107", "1969", "1970 ("})
            EXPECT_EQ(screen.find(shown, screen.find('\n')), std::string::npos) << shown << " shown\n" << screen;
    }
    EXPECT_NE(screenAfter(walk, "pick 2038-01-18").find("Jan 18, 2038 (Mon)"), std::string::npos) << walk;
    const std::string negative = "\n! a time is never negative: hours and minutes from 0:00\n";
    EXPECT_NE(screenAfter(walk, "pick -1:00").find(negative), std::string::npos) << walk;
    EXPECT_NE(screenAfter(walk, "pick -1:00", 2).find(negative), std::string::npos) << walk;
    EXPECT_NE(screenAfter(walk, "pick -1:30").find(negative), std::string::npos) << walk;
    EXPECT_EQ(walk.find("-1 hours"), std::string::npos) << walk;
    EXPECT_EQ(walk.find("-30 min"), std::string::npos) << walk;
    const std::string noDate = "\n! the wheel takes a time of day, like 09:30: it has no date to turn\n";
    EXPECT_NE(screenAfter(walk, "pick 2026-12-17").find(noDate), std::string::npos) << walk;
    EXPECT_NE(screenAfter(walk, "pick 2026-12-17 09:30").find(noDate), std::string::npos) << walk;
    // Due on the last day kept, at noon; no time, no length.
    EXPECT_EQ(query("SELECT duedate, duetime, duration FROM tasks WHERE title = 'Buy milk'"), "2147428800;0;0;");
}

// A tablet with a thousand tasks, at 80 x 24 and at 120 x 45: with a task's
// details open beside All Tasks, scroll pages the list (the details, drawn
// whole, cannot move) down to its end, where the next is refused; a pane
// is named for a scroll of its own; the list's Filter button opens the
// filter page in the popover, where a segment's title three controls share
// is refused with the way to name each and, named so, is chosen.
TEST_F(AppWalkTest, ATabletsListPagesBesideATasksDetailsAndItsFilterOpensInThePopover) {
    LocalTestService service;
    homeWithTwoTasksAnd(service, "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000) "
                                 "INSERT INTO tasks (title, date_added, modified) SELECT printf('Task %04d', i), " +
                                     std::to_string(static_cast<long>(kStart)) + ", " +
                                     std::to_string(static_cast<long>(kStart)) + " FROM n");
    const fs::path script = home() / "tablet.script";
    std::ofstream(script) << "tap All Tasks\ntap Task 0001\nscroll down\nscroll down\nscroll down\nscroll down\n"
                             "scroll bottom\nscroll down\nscroll right:down\nscroll left:top\n"
                             "tap Filter\nsegment HIDE\nsegment HIDE Negative Priority\ntap Done\nquit\n";
    for (const auto& [columns, rows] : {std::pair<const char*, const char*>{"80", "24"}, {"120", "45"}}) {
        SCOPED_TRACE(std::string(columns) + " x " + rows);
        options_ = {"--columns", columns, "--rows", rows};
        useApplicationsFolders();
        PZPrefs::setShouldFilterNegative(false);
        platform::UserDefaults::standard().synchronize();
        const std::string walk = run(script.string(), kStart + 3600, "tablet", 1);

        // The rows below the list, as its pane says after each scroll down: fewer and fewer.
        const std::string end = "\n! nothing more below: this is the end\n";
        long least = 1000000;
        for (int n = 1; n <= 4; ++n) {
            const std::string screen = screenAfter(walk, "scroll down", n);
            EXPECT_EQ(screen.find("\n! "), std::string::npos) << "the list pages beside the details\n" << screen;
            for (size_t at = screen.find("v "); at != std::string::npos; at = screen.find("v ", at + 1))
                if (const size_t word = screen.find(" rows below", at); word != std::string::npos && word - at < 10)
                    least = std::min(least, std::stol(screen.substr(at + 2, word - at - 2)));
        }
        EXPECT_LT(least, 982) << walk;
        EXPECT_NE(screenAfter(walk, "scroll bottom").find("Task 1000"), std::string::npos) << walk;
        EXPECT_NE(screenAfter(walk, "scroll down", 5).find(end), std::string::npos) << "no pane can move\n" << walk;
        EXPECT_NE(screenAfter(walk, "scroll right:down").find(end), std::string::npos) << walk;
        const std::string top = screenAfter(walk, "scroll left:top");
        EXPECT_EQ(top.find("\n! "), std::string::npos) << top;
        EXPECT_NE(top.find("Task 0001"), std::string::npos) << top;
        const std::string filter = screenAfter(walk, "tap Filter");
        EXPECT_NE(filter.find("popover:"), std::string::npos) << filter;
        EXPECT_NE(filter.find("[Done]"), std::string::npos) << filter;
        EXPECT_NE(screenAfter(walk, "segment HIDE")
                      .find("\n! \"HIDE\" is a segment of 3 controls on screen: segment HIDE Completed Tasks, segment "
                            "HIDE Negative Priority or segment HIDE Future Tasks\n"),
                  std::string::npos)
            << walk;
        EXPECT_EQ(screenAfter(walk, "segment HIDE Negative Priority").find("\n! "), std::string::npos) << walk;
        useApplicationsFolders();
        EXPECT_TRUE(PZPrefs::shouldFilterNegative()) << "chosen on the filter page";
    }
}

// Started on the system's clock with one task, the home's counts come a
// moment after the first screen (a recount runs half a second on, on
// workers of its own): a screen asked for two seconds later shows them, on a
// phone and on a tablet, though no command ran in between.
TEST_F(AppWalkTest, OnTheSystemsClockAScreenTwoSecondsAfterTheLaunchShowsTheHomesCounts) {
    std::signal(SIGPIPE, SIG_IGN);   // an application that has gone is told on the next write
    LocalTestService service;
    prepareFolders(service);
    std::ofstream(home() / "one.script") << "open plinkora://plinkora.com/task.html?title=Buy%20milk\nquit\n";
    run((home() / "one.script").string(), kStart);
    ASSERT_EQ(query("SELECT title FROM tasks"), "Buy milk;");
    timeLimit_ = 60;
    // The phone's row, the count beside its title; the tablet's column, under it.
    for (const auto& [device, count] : {std::pair<const char*, const char*>{"phone", "All Tasks  1 "},
                                        {"tablet", "\n|  (1) "}}) {
        SCOPED_TRACE(device);
        const std::string walk = run("home", 0, device, 0, [this](int input) {
            auto write = [input](const std::string& text) {
                EXPECT_EQ(::write(input, text.data(), text.size()), static_cast<ssize_t>(text.size()));
            };
            write("screen\n");
            // The pause counts from the first command's screen, once the launch is done.
            const auto launched = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (textOf(home() / "out.txt").find("> screen\n") == std::string::npos &&
                   std::chrono::steady_clock::now() < launched)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            std::this_thread::sleep_for(std::chrono::seconds(2));
            write("screen\nquit\n");
        });
        EXPECT_NE(screenAfter(walk, "screen", 2).find(count), std::string::npos) << walk;
    }
}

// The issue's kill: a quick add "Dup1" whose answer the service holds 4 s
// (it makes the task at once), and SIGKILL a second into that wait, as a
// crash or a power cut ends the application: nothing runs at its end, yet
// the add is on disk (written before it went out, its sender now gone), and
// the relaunch's sync finds the task the service made of it: one "Dup1" on
// each side, its id on one device row.
TEST_F(AppWalkTest, AKillWhileAnAddIsOnItsWayLeavesItOnDiskAndTheTaskIsNotDoubled) {
    std::signal(SIGPIPE, SIG_IGN);   // an application that has gone is told on the next write
    LocalTestService service;        // as plinkora_test_service runs it
    freshHomeFor(service);
    // The service's clock: it makes the task after the device's clock sent it.
    clock().set(std::floor(static_cast<double>(std::time(nullptr))) + 60);
    timeLimit_ = 120;
    run("kill", 0, "phone", -SIGKILL, [&](int input) {
        loginAndSettle(input, service);
        // The settings are written at a quit, or when some step saves them:
        // a kill before that loses the login, and the relaunch would not
        // sync. The walk goes on once they hold it.
        const auto settings = home() / "config" / "plinkora" / "com.plinkora.plinkora.plist";
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (textOf(settings).find("walker@example.com") == std::string::npos &&
               std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ASSERT_NE(textOf(settings).find("walker@example.com"), std::string::npos) << "the login is on disk";
        service.delayAnswer("addTask", 4);
        write(input, "tab Tasks\ntap All Tasks\ntap Quick Add Task\ntype Dup1\nreturn\ndone\n");
        awaitCall(service, "addTask", 1);
        std::this_thread::sleep_for(std::chrono::seconds(1));   // into the wait for its answer
        ::kill(running_, SIGKILL);
    });
    EXPECT_EQ(query("SELECT count(*) FROM prefs WHERE pk >= 4294967296 AND val2 LIKE '@%' AND val2 LIKE '%4:Dup1%'"),
              "1;")
        << "on disk, with the process that sent it";
    EXPECT_EQ(query("SELECT count(*), max(pzid) FROM tasks WHERE title = 'Dup1'"), "1;0;");

    // The relaunch's sync (a few seconds after the launch): each wait gives
    // it a few seconds more to end, on a loaded or single processor.
    std::ofstream(home() / "sync.script") << "wait 10\nwait 10\nwait 10\nwait 10\nquit\n";
    timeLimit_ = 90;
    run((home() / "sync.script").string(), std::floor(static_cast<double>(std::time(nullptr))) + 120);
    EXPECT_EQ(query("SELECT count(*), min(pzid) > 0 FROM tasks WHERE title = 'Dup1'"), "1;1;");
    EXPECT_EQ(query("SELECT count(*) FROM prefs WHERE pk >= 4294967296"), "0;");
    auto walker = service.account("walker@example.com");
    ASSERT_TRUE(walker);
    int atService = 0;
    for (const auto& [id, record] : walker->kinds["tasks"].records) atService += record.fields.at("title") == "Dup1";
    EXPECT_EQ(atService, 1);
    EXPECT_EQ(service.callCount("addTask"), 1);
}

namespace {

// The lines of the last alert titled `title` in `walk`, run together with
// no white space at all (the alert wraps its message anywhere, a path too).
std::string lastAlertRunTogether(const std::string& walk, const std::string& title) {
    const std::size_t from = walk.rfind(title);
    if (from == std::string::npos) return {};
    const std::size_t end = walk.find("[OK]", from);
    std::string text;
    for (char c : walk.substr(from, end == std::string::npos ? std::string::npos : end - from))
        if (!std::isspace(static_cast<unsigned char>(c)) && c != '|') text += c;
    return text;
}

std::string withoutSpace(const std::string& text) {
    std::string out;
    for (char c : text)
        if (!std::isspace(static_cast<unsigned char>(c))) out += c;
    return out;
}

}  // namespace

// At the prompt, with Senders beside the database a file (left by a
// restore) or a symbolic link to a cache's folder elsewhere whose file is
// named with 32 hex digits: a quick add on a list that syncs on edit keeps
// the task on the device, unsent, and the screen says so in a "Not Sent"
// alert with the folder's path and what to do. The person does it, taps
// Sync in the same launch, and the task reaches the service; the folder
// the link pointed to keeps its file, and nothing was made in it.
TEST_F(AppWalkTest, ANewTaskSendersCannotClaimIsSaidOnTheScreenAndSentOnceThePersonMendsIt) {
    std::signal(SIGPIPE, SIG_IGN);   // an application that has gone is told on the next write
    struct Case {
        const char* name;
        bool link;
        const char* says;
    };
    const Case cases[] = {{"a file", false, "rename it"}, {"a link to a folder elsewhere", true, "remove the link"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LocalTestService service;   // as plinkora_test_service runs it
        freshHomeFor(service);
        const fs::path documents = home() / "data" / "plinkora" / "Documents";
        const fs::path senders = documents / "Senders";
        const fs::path cache = home() / "cache";
        const std::string cached = "0123456789abcdef0123456789abcdef";
        fs::create_directories(documents);
        fs::create_directories(cache);
        std::ofstream(cache / cached) << "cached bytes";
        if (c.link)
            fs::create_directory_symlink(cache, senders);
        else
            std::ofstream(senders) << "restored";
        onTerminal_ = true;
        timeLimit_ = 120;
        std::string shownAlert;
        run("senders", 0, "phone", 0, [&](int input) {
            loginAndSettle(input, service);
            write(input, "tab Tasks\ntap All Tasks\ntap Quick Add Task\ntype Waits for Senders\nreturn\ndone\n");
            awaitShown(input, "Not Sent");
            shownAlert = lastAlertRunTogether(shownSoFar(), "Not Sent");
            EXPECT_EQ(service.callCount("addTask"), 0);
            fs::remove(senders);
            write(input, "answer OK\ntab Settings\ntap Sync\n");
            awaitCall(service, "addTask", 1);
            awaitQuiet(service);
            awaitSyncEnd("Full Sync");
            write(input, "quit\n");
        });
        onTerminal_ = false;
        EXPECT_NE(shownAlert.find(withoutSpace("New tasks, notes, folders, contexts, goals and locations are not sent.")),
                  std::string::npos)
            << shownAlert;
        EXPECT_NE(shownAlert.find(senders.string()), std::string::npos) << shownAlert;
        EXPECT_NE(shownAlert.find(withoutSpace(c.says)), std::string::npos) << shownAlert;
        EXPECT_EQ(query("SELECT count(*), min(pzid) > 0 FROM tasks WHERE title = 'Waits for Senders'"), "1;1;");
        EXPECT_EQ(service.callCount("addTask"), 1);
        std::vector<std::string> inCache;
        for (const auto& entry : fs::directory_iterator(cache)) inCache.push_back(entry.path().filename().string());
        EXPECT_EQ(inCache, std::vector<std::string>{cached});
        EXPECT_EQ(textOf(cache / cached), "cached bytes");
        EXPECT_TRUE(fs::is_directory(fs::symlink_status(senders))) << "the folder made once mended";
    }
}

// At the prompt, as the issue's person did it: Senders is a file; a quick
// add ("Not Sent", answered) stays on the device; the file is moved away and
// a second quick add, whose own sync is the first after the mend, takes the
// first task to the service with it, in the same launch.
TEST_F(AppWalkTest, ATaskHeldByAnUnusableSendersGoesWithTheNextQuickAddOnceItIsMended) {
    std::signal(SIGPIPE, SIG_IGN);   // an application that has gone is told on the next write
    LocalTestService service;
    freshHomeFor(service);
    const fs::path documents = home() / "data" / "plinkora" / "Documents";
    const fs::path senders = documents / "Senders";
    fs::create_directories(documents);
    std::ofstream(senders) << "restored";
    onTerminal_ = true;
    timeLimit_ = 120;
    run("senders", 0, "phone", 0, [&](int input) {
        loginAndSettle(input, service);
        write(input, "tab Tasks\ntap All Tasks\ntap Quick Add Task\ntype M2\nreturn\ndone\n");
        awaitShown(input, "Not Sent");
        EXPECT_EQ(service.callCount("addTask"), 0);
        fs::rename(senders, home() / "Senders.restored");
        write(input, "answer OK\ntap Quick Add Task\ntype M3\nreturn\ndone\n");
        awaitCall(service, "addTask", 2);
        awaitQuiet(service);
        awaitSyncEnd("Small Sync");
        write(input, "quit\n");
    });
    onTerminal_ = false;
    EXPECT_EQ(service.callCount("addTask"), 2);
    EXPECT_EQ(query("SELECT count(*), min(pzid) > 0 FROM tasks WHERE title IN ('M2', 'M3')"), "2;1;");
    auto walker = service.account("walker@example.com");
    ASSERT_TRUE(walker);
    std::multiset<std::string> atService;
    for (const auto& [id, record] : walker->kinds["tasks"].records) atService.insert(record.fields.at("title"));
    EXPECT_EQ(atService.count("M2"), 1u);
    EXPECT_EQ(atService.count("M3"), 1u);
}

// A sync that fails says so at the terminal, which draws no sync bar:
// logged in, Sync tapped on the Settings page while the service answers
// every call with HTTP 500, and again (the button back 65 s after a failed
// sync: the sync bar's 5 s error, then the 60 s after any sync) while its
// port is closed: each time one "Sync Failed" alert with
// its reason, answered with OK. Once the service is back, the next Sync
// says nothing and completes. On a pinned clock: each sync ends before the
// screen after its wait.
TEST_F(AppWalkTest, ASyncThatFailsSaysSoAndTheOneAfterTheServiceIsBackSaysNothing) {
    std::signal(SIGPIPE, SIG_IGN);   // an application that has gone is told on the next write
    LocalTestService service;
    freshHomeFor(service);
    options_.insert(options_.end(), {"--columns", "120"});
    timeLimit_ = 120;
    const std::string walk =
        run("syncfails", std::floor(static_cast<double>(std::time(nullptr))), "phone", 0, [&](int input) {
            // The failed sync has ended (its worker may outlast the alert it
            // showed), so the button's time runs from before the next wait.
            auto awaitFailedSyncs = [&](int count) {
                const fs::path log = home() / "data" / "plinkora" / "Documents" / "Network.log";
                auto ended = [&] {
                    const std::string text = textOf(log);
                    int n = 0;
                    for (auto at = text.find("Full Sync canceled."); at != std::string::npos;
                         at = text.find("Full Sync canceled.", at + 1))
                        ++n;
                    return n >= count;
                };
                const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
                while (!ended() && std::chrono::steady_clock::now() < deadline)
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
                EXPECT_TRUE(ended()) << count << " failed syncs";
            };
            loginAndSettle(input, service);
            service.injectFault("*", LocalTestService::Fault::ServerErrorEmpty, 1000);
            write(input, "wait 61\ntap Sync\nwait 5\n");
            awaitShown(input, "Sync Failed");
            awaitFailedSyncs(1);
            service.clearInjections();
            service.refuseConnections(true);
            write(input, "answer OK\nwait 70\ntap Sync\nwait 6\n");
            awaitShown(input, "Sync Failed");
            awaitFailedSyncs(2);
            service.refuseConnections(false);
            write(input, "answer OK\nwait 71\ntap Sync\nwait 7\n");
            awaitShown(input, "> wait 7");
            write(input, "quit\n");
        });
    const std::string failed500 = screenAfter(walk, "wait 5");
    EXPECT_NE(boxTexts(failed500).find("Sync Failed The sync stopped: Plinkora answered with an error."),
              std::string::npos)
        << failed500;
    EXPECT_NE(boxTexts(failed500).find("HTTP status 500"), std::string::npos) << failed500;
    const std::string failedPort = screenAfter(walk, "wait 6");
    EXPECT_NE(boxTexts(failedPort).find("Sync Failed The sync stopped: Plinkora could not be reached."),
              std::string::npos)
        << failedPort;
    // One alert for each failing sync: answered, none is left.
    EXPECT_EQ(boxTexts(screenAfter(walk, "answer OK", 2)).find("Sync Failed"), std::string::npos) << walk;
    EXPECT_EQ(boxTexts(screenAfter(walk, "answer OK", 3)).find("Sync Failed"), std::string::npos) << walk;
    const std::string mended = screenAfter(walk, "wait 7");
    EXPECT_EQ(boxTexts(mended).find("Sync Failed"), std::string::npos) << mended;
    const std::string log = textOf(home() / "data" / "plinkora" / "Documents" / "Network.log");
    // The sync after the service is back completes (the quit's own sync may come after it).
    const std::string afterTheFailures = log.substr(std::min(log.rfind("#1211"), log.size()));
    EXPECT_NE(afterTheFailures.find("Full Sync finished."), std::string::npos) << log;
}

namespace {

// A fault of the service, as the walks through a pipe meet it on every call.
struct WalkFault {
    const char* name;
    std::function<void(LocalTestService&)> breakIt;
    // The failure shows on the sync bar for 5 s (all but a refused login,
    // which its sign-in alert says): the sync's end is announced once more
    // as that error ends, and the wait after it counts from there.
    bool onTheBar;
};

std::vector<WalkFault> walkFaults() {
    using Fault = LocalTestService::Fault;
    return {
        {"HTTP500", [](LocalTestService& s) { s.injectFault("*", Fault::ServerErrorEmpty, 1000); }, true},
        {"ClosedPort", [](LocalTestService& s) { s.refuseConnections(true); }, true},
        {"CutReply", [](LocalTestService& s) { s.injectFault("*", Fault::TruncatedXML, 1000); }, true},
        {"NotXML", [](LocalTestService& s) { s.injectFault("*", Fault::MalformedBytes, 1000); }, true},
        {"EmptyReply", [](LocalTestService& s) { s.injectReply("*", {200, ""}, 1000); }, true},
        {"KeyRefused", [](LocalTestService& s) { s.injectFault("*", Fault::KeyDidNotValidate, 1000); }, false},
    };
}

class SyncButtonWalkTest : public AppWalkTest, public ::testing::WithParamInterface<int> {
protected:
    const WalkFault& fault() const {
        static const std::vector<WalkFault> faults = walkFaults();
        return faults[static_cast<std::size_t>(GetParam())];
    }
    // Seconds after a sync failed until the button is back: 60 after the
    // sync's last announced end (the bar's error's end, 5 s on; else the
    // bar's last step, 1 s on).
    double backAfterFailure() const { return fault().onTheBar ? 65 : 61; }
    // "wait S" with S as short as it can be written.
    static std::string waitFor(double seconds) {
        std::ostringstream text;
        text << "wait " << seconds;
        return text.str();
    }
    // The Settings page's Sync button as the screen after the command (its n-th) draws it.
    static std::string buttonAfter(const std::string& walk, const std::string& command, int n = 1) {
        const std::string screen = screenAfter(walk, command, n);
        if (screen.find("(Syncing)") != std::string::npos) return "(Syncing)";
        if (screen.find("[Sync]") != std::string::npos) return "[Sync]";
        return "none in: " + screen;
    }
};

}  // namespace

// The Settings page's Sync button after a sync that fails, on a moved clock
// (T: the launch), for each way the service fails. After a launch whose own
// sync failed (at T+3; on the bar until T+8), Sync tapped at once asks at
// T+6, while that error shows: no sync starts, and the button reads
// "(Syncing)" until 60 s after the error's end (T+68), as after a sync it
// started (a refused login, which the bar does not show, lets the tapped
// sync run; it fails, and the button is back 61 s after it). Sync then
// tapped starts a sync, which fails: the button is back 65 s after it. After
// a launch whose sync went well, a tapped sync that fails leaves it
// "(Syncing)" 65 s too. Each failing sync says so.
TEST_P(SyncButtonWalkTest, AfterAFailedSyncTheButtonIsBackSixtyFiveSecondsLaterWhateverStartedIt) {
    std::signal(SIGPIPE, SIG_IGN);   // an application that has gone is told on the next write
    const double start = std::floor(static_cast<double>(std::time(nullptr)));
    {
        SCOPED_TRACE("after a failed launch sync");
        LocalTestService service;
        freshHomeLoggedIn(service);
        timeLimit_ = 120;
        fault().breakIt(service);
        // The moments, in seconds after the launch: the clock, when the button is back.
        double now = 0, back = 0, failed = 0;
        int failures = 1;
        std::string beforeBack, beforeBackAgain;
        const std::string walk = run("failedlaunch", start, "phone", 0, [&](int input) {
            write(input, "tab Settings\nwait 3\n");
            awaitLogged("Full Sync canceled.", 1);   // the launch's sync has failed
            write(input, "wait 0\nanswer OK\ntap Sync\nwait 3.5\n");
            now = 6.5;
            back = 3 + 5 + 60;   // refused as the error shows: 60 s after the error's end
            if (!fault().onTheBar) {
                // Nothing held it off: the tapped sync ran at T+6 and failed.
                awaitLogged("Full Sync canceled.", ++failures);
                write(input, "wait 0\nanswer OK\n");
                back = 6 + backAfterFailure();
            }
            beforeBack = waitFor(back - 1.5 - now);
            write(input, beforeBack + "\nwait 2\n");
            now = back + 0.5;
            // Sync tapped again: the sync it asks for fails 3 s later.
            write(input, "tap Sync\nwait 3\n");
            failed = now + 3;
            awaitLogged("Full Sync canceled.", ++failures);
            beforeBackAgain = waitFor(failed + backAfterFailure() - 1 - failed);
            write(input, "wait 0\nanswer OK\n" + beforeBackAgain + "\nwait 2\nquit\n");
        });
        // Each failure said (an answer with no alert up would be refused, and the walk end so).
        EXPECT_NE(boxTexts(screenAfter(walk, "wait 0")).find("Sync Failed"), std::string::npos) << walk;
        EXPECT_EQ(buttonAfter(walk, "tap Sync"), "(Syncing)");
        EXPECT_EQ(buttonAfter(walk, "wait 3.5"), "(Syncing)") << "no sync started, yet it waits";
        EXPECT_EQ(buttonAfter(walk, beforeBack), "(Syncing)") << beforeBack;
        EXPECT_EQ(buttonAfter(walk, "wait 2"), "[Sync]");
        EXPECT_NE(boxTexts(screenAfter(walk, "wait 0", failures)).find("Sync Failed"), std::string::npos) << walk;
        EXPECT_EQ(buttonAfter(walk, beforeBackAgain, beforeBackAgain == beforeBack ? 2 : 1), "(Syncing)")
            << beforeBackAgain;
        EXPECT_EQ(buttonAfter(walk, "wait 2", 2), "[Sync]");
    }
    {
        SCOPED_TRACE("after a good launch sync");
        LocalTestService service;
        freshHomeLoggedIn(service);
        timeLimit_ = 120;
        const std::string beforeBack = waitFor(backAfterFailure() - 1);
        const std::string walk = run("goodlaunch", start, "phone", 0, [&](int input) {
            write(input, "tab Settings\nwait 3\n");
            awaitLogged("Full Sync finished.", 1);   // the launch's sync (T+3)
            fault().breakIt(service);
            write(input, "wait 0\ntap Sync\nwait 3\n");   // the sync it asks for fails at T+6
            awaitLogged("Full Sync canceled.", 1);
            write(input, "wait 0\nanswer OK\n" + beforeBack + "\nwait 2\nquit\n");
        });
        EXPECT_EQ(boxTexts(screenAfter(walk, "tap Sync")).find("Sync Failed"), std::string::npos) << walk;
        EXPECT_NE(boxTexts(screenAfter(walk, "wait 0", 2)).find("Sync Failed"), std::string::npos) << walk;
        EXPECT_EQ(buttonAfter(walk, beforeBack), "(Syncing)") << beforeBack;
        EXPECT_EQ(buttonAfter(walk, "wait 2"), "[Sync]");
    }
}

INSTANTIATE_TEST_SUITE_P(EveryFault, SyncButtonWalkTest, ::testing::Range(0, static_cast<int>(walkFaults().size())),
                         [](const auto& info) { return std::string(walkFaults()[static_cast<std::size_t>(info.param)].name); });

// Before any login, Sync tapped on the Settings page starts nothing: 3 s
// after the tap the alert says synchronization is not set up, and the
// button reads "[Sync]" again at once, as for any request that starts
// nothing; nothing reaches the service.
TEST_F(AppWalkTest, BeforeAnyLoginSyncSaysSynchronizationIsNotSetUpAndIsBackAtOnce) {
    LocalTestService service;   // as plinkora_test_service runs it
    freshHomeFor(service);
    std::ofstream(home() / "nologin.script") << "tab Settings\ntap Sync\nwait 2.9\nwait 0.1\nanswer OK\nquit\n";
    timeLimit_ = 60;
    const std::string walk = run((home() / "nologin.script").string(), kStart);
    EXPECT_NE(screenAfter(walk, "tap Sync").find("(Syncing)"), std::string::npos) << walk;
    EXPECT_NE(screenAfter(walk, "wait 2.9").find("(Syncing)"), std::string::npos) << walk;
    const std::string asked = screenAfter(walk, "wait 0.1");
    EXPECT_NE(boxTexts(asked).find("You have not setup synchronization yet."), std::string::npos) << walk;
    EXPECT_NE(asked.find("[Sync]"), std::string::npos) << walk;
    EXPECT_NE(screenAfter(walk, "answer OK").find("[Sync]"), std::string::npos) << walk;
    EXPECT_TRUE(service.calls().empty());
}

// Logged in, while the launch's sync runs (held at the account
// information), another account's login saved on Modify Account Login and
// confirmed: "Network Unavailable" says a sync runs, and nothing was
// changed: the sync under way completes with the login as it was, so does
// the next launch's, and no sign-in fails.
TEST_F(AppWalkTest, AChangeOfAccountRefusedWhileASyncRunsChangesNothingAndTheSyncsGoOn) {
    std::signal(SIGPIPE, SIG_IGN);   // an application that has gone is told on the next write
    LocalTestService service;   // as plinkora_test_service runs it
    freshHomeLoggedIn(service);
    service.addAccount("other@example.com", "other-secret");
    service.delayAnswer("getAccountInfo", 600);
    timeLimit_ = 120;
    std::string erase;
    for (std::size_t i = 0; i < std::string("walker@example.com").size(); ++i) erase += "backspace\n";
    // On the system's clock: the launch's sync 3 s after the start.
    const std::string walk = run("refusedchange", 0, "phone", 0, [&](int input) {
        write(input, "tab Settings\nwait 3\n");
        awaitCall(service, "getAccountInfo", 1);   // the launch's sync, held
        write(input, "tap Synchronization\ntap Modify Account Login\ntap Email Login\n" + erase +
                         "type other@example.com\ntap Password\ntype other-secret\ntap Save\nanswer Yes\n");
        awaitShown(input, "Network Unavailable");
        service.releaseStalls();
        awaitLogged("Full Sync finished.", 1);
        write(input, "answer OK\nquit\n");
    });
    // The next launch's sync signs in with the login as it was.
    const std::string again = run("refusedchangeagain", 0, "phone", 0, [&](int input) {
        write(input, "tab Settings\nwait 3\n");
        awaitLogged("Full Sync finished.", 2);
        write(input, "wait 0\nquit\n");
    });
    EXPECT_NE(boxTexts(screenAfter(walk, "answer Yes"))
                  .find("Your account is doing a synchronization right now. Please wait for it to finish."),
              std::string::npos)
        << walk;
    for (const std::string& launch : {walk, again}) {
        EXPECT_EQ(launch.find("Unable to sign in"), std::string::npos) << launch;
        EXPECT_EQ(launch.find("Sync Failed"), std::string::npos) << launch;
    }
    EXPECT_EQ(service.callCount("getUserid"), 0);
    EXPECT_EQ(service.callCount("getAccountInfo"), 2);
    useApplicationsFolders();
    EXPECT_EQ(PZPrefs::loginEmail(), "walker@example.com");
    EXPECT_EQ(PZPrefs::loginUserid(), service.account("walker@example.com")->userid);
    EXPECT_EQ(PZPrefs::loginPassword(), "walk-secret");
    EXPECT_TRUE(PZPrefs::apiKey().has_value());
}

// A task quick-added just before Sync is tapped, on a list that syncs on
// edit: its add is at the service when the full sync (3 s after the tap)
// takes the place of its sync, and the service then answers the add with
// HTTP 500 (it made nothing). The full sync completes and holds the task
// back (the service might still make it); the add's failure is said then,
// with its reason. A launch after those five minutes sends it: once at the
// service, with its id here.
TEST_F(AppWalkTest, AQuickAddWhoseSyncATappedSyncReplacedAndWhoseAddFailedIsSaidAndSentLater) {
    std::signal(SIGPIPE, SIG_IGN);   // an application that has gone is told on the next write
    LocalTestService service;
    freshHomeLoggedIn(service);
    PZPrefs::setStartupSyncType(1);   // no sync of the launch's own meanwhile
    platform::UserDefaults::standard().synchronize();
    timeLimit_ = 120;
    std::atomic<bool> answer{false};
    service.beforeNextCall("addTask", [&answer] {
        while (!answer.load()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    });
    service.injectFault("addTask", LocalTestService::Fault::ServerErrorEmpty);
    const std::string walk = run("quickaddthensync", 0, "phone", 0, [&](int input) {
        write(input, "tab Tasks\ntap All Tasks\ntap Quick Add Task\ntype Early bird\nreturn\ndone\n");
        awaitCall(service, "addTask", 1);
        write(input, "tab Settings\ntap Sync\n");
        awaitScreenAfter("tap Sync");
        // The full sync asks 3 s after the tap, and cancels the quick add's sync.
        std::this_thread::sleep_for(std::chrono::seconds(6));
        answer.store(true);
        awaitLogged("Full Sync finished.", 1);
        awaitShown(input, "Sync Failed");
        write(input, "answer OK\nquit\n");
    });
    answer.store(true);
    EXPECT_EQ(walk.find("\n! "), std::string::npos) << "no command refused\n" << walk;
    const std::string log = textOf(home() / "data" / "plinkora" / "Documents" / "Network.log");
    EXPECT_NE(log.find("Small Sync canceled."), std::string::npos) << log;
    EXPECT_NE(log.find("Full Sync finished."), std::string::npos) << log;
    const std::string said = boxTexts(walk);
    EXPECT_NE(said.find("Sync Failed The sync stopped: Plinkora answered with an error."), std::string::npos) << walk;
    EXPECT_NE(said.find("HTTP status 500"), std::string::npos) << said;
    EXPECT_EQ(query("SELECT count(*), max(pzid) FROM tasks WHERE title = 'Early bird'"), "1;0;") << "held back";

    // Sync on Start, and a launch past the five minutes.
    useApplicationsFolders();
    PZPrefs::setStartupSyncType(0);
    platform::UserDefaults::standard().synchronize();
    expectOnceOnEachSideAfterARelaunch(service, "Early bird");
}

// ESC and U+0001 typed into every text field a person types a record's text
// into (a task's title, note, tag, folder, context, goal and location, a
// page's title and text; a tab and a line in the notes, which hold lines):
// each is stored as typed and drawn as its mark (␛, ␁, ␉), none left out.
TEST_F(AppWalkTest, ControlCharactersTypedIntoEveryTextFieldAreKeptAndDrawnAsTheirMarks) {
    fs::remove_all(home());
    fs::create_directories(home());
    const std::string marked = "a\x1b" "b\x01" "c";   // typed after each field's letter
    std::ofstream(home() / "controls.script")
        << "tab Settings\ntap Fields & Defaults\n"
           // LOCATION, TAG, GOAL and CONTEXT among the fields used, the lowest first
           "move 1.8 0.7\nmove 1.5 0.7\nmove 1.2 0.7\nmove 1.1 0.7\nback\n"
           "tab Tasks\ntap Add Task\ntype T" << marked << "\ntap Edit Details...\n"
        << "tap Add Note\ntype N" << marked << "\td\nreturn\ntype e\ntap Save\n"
        << "tap FOLDER\ntap +\ntype F" << marked << "\ntap Done\nback\n"
        << "tap CONTEXT\ntap +\ntype C" << marked << "\ntap Done\nback\n"
        << "tap GOAL\ntap +\ntype G" << marked << "\ntap Done\nback\n"
        << "tap TAG\ntap Edit Manually\ntype X" << marked << "\ntap Save\n"
        << "tap LOCATION\ntap +\ntype L" << marked
        << "\ntap Set Location\nmap centre 52.37 4.89\ntap Drop Pin\ntap Save\ntap Done\nback\nscreen\n"
        << "tab Notes\ntap Add Note\ntype P" << marked << "\nreturn\n"
        << "tap Add Note\ntype Q" << marked << "\td\nreturn\ntype e\ntap Save\nquit\n";
    options_ = {"--rows", "60"};
    timeLimit_ = 120;
    const std::string walk = run((home() / "controls.script").string(), kStart);
    EXPECT_EQ(walk.find("\n! "), std::string::npos) << "a command was refused: " << walk;

    struct Field {
        const char* name;
        const char* sql;
        std::string stored;
    };
    const Field fields[] = {
        {"task title", "SELECT title FROM tasks", "T" + marked},
        {"task note", "SELECT note FROM tasks", "N" + marked + "\td\ne"},
        {"tag", "SELECT tag FROM tasks", "X" + marked},
        {"folder", "SELECT name FROM folders", "F" + marked},
        {"context", "SELECT name FROM contexts", "C" + marked},
        {"goal", "SELECT name FROM goals", "G" + marked},
        {"location", "SELECT name FROM locations", "L" + marked},
        {"page title", "SELECT name FROM notebook", "P" + marked},
        {"page text", "SELECT note FROM notebook", "Q" + marked + "\td\ne"},
    };
    for (const Field& f : fields) {
        SCOPED_TRACE(f.name);
        EXPECT_EQ(query(f.sql), f.stored + ";");
    }

    // What the screens draw: the marks, never the characters themselves.
    const std::string marks = "a\xE2\x90\x9B" "b\xE2\x90\x81" "c";
    const std::string details = screenAfter(walk, "screen");
    for (const std::string& shown : {"T" + marks, "N" + marks, "FOLDER  F" + marks, "CONTEXT  C" + marks,
                                     "GOAL  G" + marks, "TAG  X" + marks, "LOCATION  L" + marks}) {
        EXPECT_NE(details.find(shown), std::string::npos) << shown << " not drawn in " << details;
    }
    const std::string page = screenAfter(walk, "tap Save", 4);
    EXPECT_NE(page.find("P" + marks), std::string::npos) << page;
    EXPECT_NE(page.find("Q" + marks), std::string::npos) << page;
    // The typed tab is drawn as its mark while typed.
    EXPECT_NE(screenAfter(walk, "type N" + marks + "\xE2\x90\x89" "d").find("N" + marks + "\xE2\x90\x89" "d"),
              std::string::npos)
        << walk;
    for (const char raw : {'\x1b', '\x01'}) EXPECT_EQ(walk.find(raw), std::string::npos) << "drawn raw";
}

// Every reply of the service starts with text before its XML declaration
// (a line feed a server script printed first, "Notice: ..." and a line
// feed, a byte-order mark and a line feed, PHP's HTML warning, a notice
// holding "<"): the login through the application succeeds, its sync
// brings both of the account's tasks to a fresh data folder, no "Sync
// Failed" is said, and the error log names what was left out. The
// control: a task list that is a web page after the same warning still
// fails the sync, which a "Sync Failed" alert says.
TEST_F(AppWalkTest, RepliesWithTextBeforeTheirDeclarationSyncToAFreshDataFolder) {
    std::signal(SIGPIPE, SIG_IGN);   // an application that has gone is told on the next write
    const std::string notice = "Notice: Undefined index: tz in /srv/api.php on line 12";
    const std::string warning = "<br />\n<b>Warning</b>:  x in <b>/srv/api.php</b> on line <b>3</b><br />\n";
    const struct {
        const char* name;
        std::string before;
        bool webPage;   // the task list a web page after it
    } cases[] = {
        {"a line feed", "\n", false},
        {"a notice and a line feed", notice + "\n", false},
        {"a byte-order mark and a line feed", "\xEF\xBB\xBF\n", false},
        {"PHP's HTML warning", warning, false},
        {"a notice holding \"<\"", "Notice: a < b\n", false},
        {"control: a web page after the warning", warning, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LocalTestService service;   // as plinkora_test_service --before-declaration runs it
        freshHomeFor(service);
        service.withAccount("walker@example.com", [&](LocalTestService::Account& a) {
            for (const char* title : {"First", "Second"})
                a.kinds["tasks"].add(LocalTestService::addedTaskFields({{"title", title}}), service.now());
        });
        service.writeBeforeDeclaration("*", c.before);
        if (c.webPage)
            service.injectReply("getTasks", LocalTestService::Reply{
                                                200, c.before + "<!DOCTYPE html>\n<html><body>Bad Gateway</body></html>"});
        timeLimit_ = 120;
        const std::string walk = run("beforedeclaration", 0, "phone", 0, [&](int input) {
            loginAndSettle(input, service);
            if (c.webPage) {
                awaitShown(input, "Sync Failed");
                write(input, "answer OK\n");
            }
            write(input, "tab Tasks\ntap All Tasks\n");
            // The login's sync has stored the tasks once the list shows them.
            if (!c.webPage) awaitShown(input, "Second");
            write(input, "quit\n");
        });
        const std::string errorLog = textOf(home() / "data" / "plinkora" / "Documents" / "plinkora_error.log");
        // The list as the screens after the tap drew it.
        const std::size_t listed = walk.find("> tap All Tasks\n");
        const std::string list = listed == std::string::npos ? std::string() : walk.substr(listed);
        if (c.webPage) {
            EXPECT_NE(boxTexts(walk).find("Sync Failed The sync stopped"), std::string::npos) << walk;
            EXPECT_EQ(query("SELECT title FROM tasks ORDER BY title"), "") << walk;
            EXPECT_NE(errorLog.find("XML parse error"), std::string::npos) << errorLog;
            continue;
        }
        EXPECT_EQ(walk.find("Sync Failed"), std::string::npos) << walk;
        EXPECT_EQ(query("SELECT title FROM tasks ORDER BY title"), "First;Second;") << walk;
        EXPECT_NE(list.find("First"), std::string::npos) << list;
        EXPECT_NE(list.find("Second"), std::string::npos) << list;
        EXPECT_NE(errorLog.find("XML reply: left out text before its XML declaration: \""), std::string::npos)
            << errorLog;
        EXPECT_EQ(errorLog.find("XML parse error"), std::string::npos) << errorLog;
    }
}

// Another client's title "x" ED A0 BD ED B8 80 "y" (U+1F600 written as its
// two surrogates' bytes) is drawn "x😀y" in the list and on the task's
// details, never as the bytes' letters; starring the task there sends the
// title back to the service as U+1F600 in UTF-8's four bytes, and a fresh
// data folder logged in to the same account reads it so too.
TEST_F(AppWalkTest, ACharacterAnotherClientWroteAsTwoSurrogatesIsDrawnAsItselfAndGoesBackInUTF8) {
    std::signal(SIGPIPE, SIG_IGN);   // an application that has gone is told on the next write
    LocalTestService service;        // as plinkora_test_service --task runs it
    freshHomeFor(service);
    const std::string grin = "\xF0\x9F\x98\x80";
    long id = 0;
    service.withAccount("walker@example.com", [&](LocalTestService::Account& a) {
        id = a.kinds["tasks"]
                 .add(LocalTestService::addedTaskFields({{"title", "x\xED\xA0\xBD\xED\xB8\x80y"}}), service.now())
                 .id;
    });
    timeLimit_ = 120;
    const std::string walk = run("surrogates", 0, "phone", 0, [&](int input) {
        loginAndSettle(input, service);
        write(input, "tab Tasks\ntap All Tasks\n");
        awaitShown(input, "x" + grin + "y");   // the login's sync has stored it
        write(input, "tap x" + grin + "y\ntap Star\n");
        awaitCall(service, "editTask", 1);
        awaitQuiet(service, "editTask");
        write(input, "quit\n");
    });
    for (const char* command : {"tap x" "\xF0\x9F\x98\x80" "y", "tap Star"}) {
        const std::string screen = screenAfter(walk, command);
        EXPECT_NE(screen.find("x" + grin + "y"), std::string::npos) << command << ":\n" << screen;
        EXPECT_EQ(screen.find("\u00ED"), std::string::npos) << command << ":\n" << screen;
    }
    EXPECT_EQ(query("SELECT title FROM tasks"), "x" + grin + "y;");
    auto walker = service.account("walker@example.com");
    ASSERT_TRUE(walker);
    const LocalTestService::Record* task = walker->kinds["tasks"].find(id);
    ASSERT_TRUE(task);
    EXPECT_EQ(task->fields.at("star"), "1") << walk;
    EXPECT_EQ(task->fields.at("title"), "x" + grin + "y");

    fs::rename(home(), root() / "first device");
    fs::create_directories(home());
    const std::string fresh = run("surrogatesfresh", 0, "phone", 0, [&](int input) {
        loginAndSettle(input, service);
        write(input, "tab Tasks\ntap All Tasks\n");
        awaitShown(input, "x" + grin + "y");
        write(input, "quit\n");
    });
    EXPECT_EQ(query("SELECT title FROM tasks"), "x" + grin + "y;") << fresh;
}
