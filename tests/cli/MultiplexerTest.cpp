// The application at a terminal multiplexer's prompt (tmux, a terminal that
// re-wraps its rows when its width changes and answers where its cursor
// is), read back as tmux shows it: after a resize the prompt and the line
// are drawn once, and nothing above them goes.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/TestEnvironment.hpp"

namespace {

namespace fs = std::filesystem;

std::string muxQuoted(const std::string& text) {
    std::string out = "'";
    for (const char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// The rows of a pane, top to bottom.
std::vector<std::string> muxRows(const std::string& text) {
    std::vector<std::string> rows;
    std::size_t from = 0;
    for (std::size_t at; (at = text.find('\n', from)) != std::string::npos; from = at + 1)
        rows.push_back(text.substr(from, at - from));
    if (from < text.size()) rows.push_back(text.substr(from));
    for (std::string& row : rows) row.erase(row.find_last_not_of(' ') + 1);
    return rows;
}

class MultiplexerTest : public TestEnvironment {
protected:
    void SetUp() override {
        TestEnvironment::SetUp();
        if (std::system("command -v tmux >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed";
    }

    void TearDown() override {
        if (started_) tmux("kill-server");
        TestEnvironment::TearDown();
    }

    // What tmux writes for `arguments`, run on the server of this test's
    // launch.
    std::string tmux(const std::string& arguments) {
        const std::string socket = (root() / ("tmux-" + std::to_string(launches_))).string();
        const std::string command = "tmux -S " + muxQuoted(socket) + " -f /dev/null " + arguments + " 2>/dev/null";
        std::string out;
        if (FILE* pipe = ::popen(command.c_str(), "r")) {
            char bytes[4096];
            for (std::size_t got; (got = std::fread(bytes, 1, sizeof bytes, pipe)) > 0;) out.append(bytes, got);
            ::pclose(pipe);
        }
        return out;
    }

    // The application on a fresh data folder, in a pane `columns` wide, its
    // environment naming `locale`, on a server of its own; once its prompt
    // reads lines.
    bool launch(const std::string& locale, int columns) {
        tmux("new-session -d -s walk -x " + std::to_string(columns) + " -y 24 " +
             muxQuoted(boundedInTime(environment(locale) + " " + application())));
        started_ = true;
        return prompted();
    }

    // As launch, the application started by an interactive shell with job
    // control (dash: it puts back no modes of the terminal when a job
    // stops), typed at its prompt ("$ "); no core file is written.
    bool launchInShell(const std::string& locale, int columns) {
        tmux("new-session -d -s walk -x " + std::to_string(columns) + " -y 24 " +
             muxQuoted(boundedInTime(environment(locale) + " PS1='$ ' ENV= dash -i")));
        started_ = true;
        if (!settled([](const std::vector<std::string>& rows) { return !rows.empty() && rows.back() == "$"; })) return false;
        keys("ulimit -c 0; " + application());
        key("Enter");
        return prompted();
    }

    // The environment of a launch on a fresh data folder, naming `locale`.
    std::string environment(const std::string& locale) {
        ++launches_;
        const fs::path home = root() / ("home-" + std::to_string(launches_));
        fs::create_directories(home);
        return "env -u LC_ALL -u LANGUAGE LANG=" + locale + " TZ=UTC HOME=" + home.string() +
               " XDG_DATA_HOME=" + (home / "data").string() + " XDG_CONFIG_HOME=" + (home / "config").string();
    }
    static std::string application() { return std::string(PLINKORA_CLI_EXECUTABLE) + " --device phone"; }
    // (Bounded in time, as a test ended from outside leaves tmux running.)
    static std::string boundedInTime(const std::string& command) { return "timeout --foreground 600 " + command; }
    // Whether the application's prompt came, ready for lines.
    bool prompted() {
        return settled([](const std::vector<std::string>& rows) { return !rows.empty() && rows.back() == ">"; }, 60);
    }

    void keys(const std::string& text) { tmux("send-keys -t walk -l " + muxQuoted(text)); }
    void key(const std::string& name) { tmux("send-keys -t walk " + name); }
    void resize(int columns) { tmux("resize-window -t walk -x " + std::to_string(columns)); }

    // The pane's rows (`joined`: each line that ran over into the next rows
    // as one), the rows after the cursor's left out.
    std::vector<std::string> shown(bool joined) {
        std::vector<std::string> rows = muxRows(tmux(std::string("capture-pane -p ") + (joined ? "-J " : "") + "-t walk"));
        while (!rows.empty() && rows.back().empty()) rows.pop_back();
        return rows;
    }

    // Waits (up to `seconds`) until the pane's rows hold what `holds` looks
    // for and stay as they are for a moment; whether they came to be so.
    template <class Holds>
    bool settled(Holds holds, int seconds = 15) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        std::vector<std::string> before;
        int same = 0;
        while (std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            const std::vector<std::string> now = shown(false);
            same = now == before && holds(now) ? same + 1 : 0;
            if (same >= 5) return true;
            before = now;
        }
        return false;
    }

    // The prompt's line as the pane shows it: its rows from the last one
    // that starts with "> " on, one after another; and the lines (each line
    // that ran over into the next rows as one) after the last that reads
    // `above`, none if none does.
    std::string promptLine() {
        std::string line;
        const std::vector<std::string> rows = shown(false);
        for (std::size_t i = rows.size(); i-- > 0;)
            if (rows[i].rfind("> ", 0) == 0) {
                for (std::size_t r = i; r < rows.size(); ++r) line += rows[r];
                break;
            }
        return line;
    }
    std::vector<std::string> linesAfter(const std::string& above) {
        const std::vector<std::string> lines = shown(true);
        for (std::size_t i = lines.size(); i-- > 0;)
            if (lines[i] == above) return {lines.begin() + static_cast<std::ptrdiff_t>(i) + 1, lines.end()};
        return {};
    }

    // The application quits, and its server with it.
    void quit() {
        keys("quit");
        key("Enter");
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (tmux("has-session -t walk && echo running").find("running") != std::string::npos &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        tmux("kill-server");
        started_ = false;
    }

    bool started_ = false;
    int launches_ = 0;
};

std::string muxTimes(const std::string& text, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += text;
    return out;
}

// A line of wide characters typed at 40 columns, so that it runs over into
// a second row, narrowed to 30 and widened to 50, and then on: the prompt
// and the line are drawn once, whole, right under the answer before them,
// with the cursor moved and a letter put in, at the line's end, and for a
// line brought back from the history (the line editor draws it anew). Keys
// typed at once after a resize go into the line as typed. In UTF-8's
// character type and C's.
TEST_F(MultiplexerTest, AResizeDrawsThePromptAndTheWrappedLineOnceRightUnderWhatIsAboveThem) {
    const std::string pair = "\xE6\xBC\xA2\xE5\xAD\x97";   // 漢字
    const std::string wide = "tap " + muxTimes(pair, 12), ascii = "tap " + muxTimes("abcdefghij", 8);
    struct Case {
        const char* what;
        std::vector<std::string> before;   // keys before the answer the line comes under
        std::vector<std::string> keys;     // a key's name for tmux, or "=text"
        std::string line;                  // the line then
        std::size_t afterCursor;           // its bytes after the cursor
        std::vector<int> widths;
    };
    const std::vector<Case> cases = {
        {"the cursor moved and a letter put in", {}, {"=" + wide, "Left", "Left", "Left", "Left", "Left", "Left", "=x"},
         "tap " + muxTimes(pair, 9) + "x" + muxTimes(pair, 3), 6 * 3, {30, 50, 25, 60, 35}},
        {"the cursor at the end", {}, {"=" + wide}, wide, 0, {30, 50, 20, 70, 15, 45}},
        {"brought back from the history", {"=" + wide, "Enter"}, {"Up", "Up"}, wide, 0, {30, 50, 25, 33}},
        {"letters, the cursor moved", {}, {"=" + ascii, "Left", "Left", "=y"},
         "tap " + muxTimes("abcdefghij", 7) + "abcdefghyij", 2, {30, 50, 25, 60, 35}},
    };
    const auto press = [&](const std::vector<std::string>& names) {
        for (const std::string& k : names)
            if (k.front() == '=') keys(k.substr(1));
            else key(k);
    };
    const std::string above = "! nothing titled \"Above it\" on screen";
    for (const char* locale : {"C.UTF-8", "C"}) {
        SCOPED_TRACE(locale);
        ASSERT_TRUE(launch(locale, 40)) << "no prompt: " << tmux("capture-pane -p -t walk");
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            press(c.before);
            keys("tap Above it");
            key("Enter");
            ASSERT_TRUE(settled([&](const std::vector<std::string>&) { return linesAfter(above) == std::vector<std::string>{">"}; }));
            press(c.keys);
            ASSERT_TRUE(settled([&](const std::vector<std::string>&) { return promptLine() == "> " + c.line; }))
                << promptLine();
            for (const int width : c.widths) {
                SCOPED_TRACE(width);
                resize(width);
                EXPECT_TRUE(settled([](const std::vector<std::string>&) { return true; }));
                EXPECT_EQ(promptLine(), "> " + c.line);
                // Right under the answer, once (as one line: its rows run over into one another).
                const std::vector<std::string> after = linesAfter(above);
                EXPECT_EQ(after.size(), 1u);
                EXPECT_EQ(after.empty() ? "" : after.front().substr(0, 8), "> " + c.line.substr(0, 6));
            }
            // Typed at once after a resize: in the line as typed.
            resize(40);
            keys("Z");
            key("C-e");
            keys("Q");
            key("Enter");
            std::string title = c.line.substr(4);
            title.insert(title.size() - c.afterCursor, "Z");
            const std::string answer = "! nothing titled \"" + title + "Q\" on screen";
            EXPECT_TRUE(settled([&](const std::vector<std::string>&) {
                const std::vector<std::string> lines = shown(true);
                return lines.size() >= 2 && lines[lines.size() - 2] == answer;
            })) << answer;
            key("C-u");
        }
        quit();
    }
}

// At the prompt of an application a shell with job control started, Ctrl-Z
// stops it with the terminal in the modes it had before the line was read
// (stty shows it canonical and echoing), `fg` brings it back with the prompt
// and what was typed drawn again and read on in the line editor's modes;
// Ctrl-\ ends it (by SIGQUIT) with the terminal's modes put back too. In
// UTF-8's character type and C's.
TEST_F(MultiplexerTest, CtrlZAndFgAndCtrlBackslashInAShellLeaveTheTerminalInItsModes) {
    if (std::system("command -v dash >/dev/null 2>&1") != 0) GTEST_SKIP() << "dash is not installed";
    // Which of the modes a line editor changes the terminal is in, as the shell's stty shows them.
    const std::string modes = "stty -a | tr ' ;' '\\n\\n' | grep -xE -- '-?(icanon|echo|isig)' | paste -sd ' '";
    const auto rowsHold = [&](const std::string& row) {
        return settled([&](const std::vector<std::string>& rows) {
            return std::find(rows.begin(), rows.end(), row) != rows.end();
        });
    };
    const auto lastRowIs = [&](const std::string& row) {
        return settled([&](const std::vector<std::string>& rows) { return !rows.empty() && rows.back() == row; });
    };
    for (const char* locale : {"C.UTF-8", "C"}) {
        SCOPED_TRACE(locale);
        ASSERT_TRUE(launchInShell(locale, 100)) << "no prompt: " << tmux("capture-pane -p -t walk");
        keys("tap Before");
        ASSERT_TRUE(settled([&](const std::vector<std::string>&) { return promptLine() == "> tap Before"; }));
        key("C-z");
        EXPECT_TRUE(lastRowIs("$")) << tmux("capture-pane -p -t walk");
        tmux("clear-history -t walk");
        keys("clear; " + modes);
        key("Enter");
        EXPECT_TRUE(rowsHold("isig icanon echo")) << "stopped: " << tmux("capture-pane -p -t walk");
        keys("clear; fg");
        key("Enter");
        EXPECT_TRUE(settled([&](const std::vector<std::string>&) { return promptLine() == "> tap Before"; }))
            << "back: " << tmux("capture-pane -p -t walk");
        keys(" again");
        key("Enter");
        EXPECT_TRUE(rowsHold("! nothing titled \"Before again\" on screen")) << tmux("capture-pane -p -t walk");
        EXPECT_TRUE(lastRowIs(">"));
        keys("tap Left");
        key(muxQuoted("C-\\"));
        EXPECT_TRUE(lastRowIs("$")) << "ended: " << tmux("capture-pane -p -t walk");
        keys("s=$?; clear; echo status $s; " + modes);
        key("Enter");
        EXPECT_TRUE(rowsHold("status " + std::to_string(128 + SIGQUIT))) << tmux("capture-pane -p -t walk");
        EXPECT_TRUE(rowsHold("isig icanon echo")) << "ended: " << tmux("capture-pane -p -t walk");
        keys("exit");
        key("Enter");
        tmux("kill-server");
        started_ = false;
    }
}

}  // namespace
