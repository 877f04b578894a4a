#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/AlertView.hpp"
#include "platform/Driver.hpp"
#include "platform/NavigationController.hpp"
#include "platform/TabBarController.hpp"
#include "platform/Label.hpp"
#include "platform/OutsideEvents.hpp"
#include "platform/ScrollView.hpp"
#include "platform/TableViewController.hpp"
#include "platform/ScreenRenderer.hpp"
#include "platform/SystemSound.hpp"
#include "platform/TerminalSession.hpp"
#include "platform/TextView.hpp"
#include "platform/Thread.hpp"
#include "platform/Window.hpp"
#include "tests/platform/ToolkitDemo.hpp"
#include "tests/platform/ToolkitFixture.hpp"

using namespace platform;

namespace {

std::string readFile(const std::string& name) {
    std::ifstream in(std::string(PLINKORA_SOURCE_DIR) + "/tests/cli/" + name, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

class TerminalSessionTest : public ToolkitFixture {
protected:
    std::string session(const std::string& script, bool interactive = false, int status = 0) {
        std::istringstream in(script);
        std::ostringstream out;
        EXPECT_EQ(TerminalSession::run(in, out, interactive), status) << script;
        return out.str();
    }
    // A session reading `commands` one a line as the line editor hands them
    // over, with `options`; what it printed.
    static std::string sessionReading(std::vector<std::string> commands, TerminalSession::Options options, int status) {
        options.readLine = [&commands](std::string& line) {
            if (commands.empty()) return false;
            line = commands.front();
            commands.erase(commands.begin());
            return true;
        };
        std::istringstream in;
        std::ostringstream out;
        EXPECT_EQ(TerminalSession::run(in, out, options), status);
        return out.str();
    }
    // Hands `lines` over one a line, as the line editor would; the last one
    // only once `ready` holds (up to 10 s: a person looks a while later) and
    // `settle` after that, when `looked` runs (on the line's reader).
    static std::function<bool(std::string&)> lastLineOnceReady(std::vector<std::string>& lines,
                                                                std::function<bool()> ready,
                                                                std::chrono::milliseconds settle,
                                                                std::function<void()> looked) {
        return [&lines, ready = std::move(ready), settle, looked = std::move(looked)](std::string& line) {
            if (lines.empty()) return false;
            if (lines.size() == 1) {
                const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
                while (!ready() && std::chrono::steady_clock::now() < until)
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                std::this_thread::sleep_for(settle);
                looked();
            }
            line = lines.front();
            lines.erase(lines.begin());
            return true;
        };
    }
    // A label on the Notes tab's screen, "Waiting" for work to change it.
    static std::shared_ptr<Label> waitingLabel(demo::App& app) {
        auto label = std::make_shared<Label>(Rect(0, 100, 200, 20));
        label->setText("Waiting");
        app.notes->view()->addSubview(label);
        return label;
    }
    // What a script's session printed after each command's echo, up to the next one's.
    static std::vector<std::string> screensAfter(const std::string& printed, const std::vector<std::string>& commands) {
        std::vector<std::string> screens;
        for (size_t i = 0, at = 0; i < commands.size(); ++i) {
            at = printed.find("\n> " + commands[i] + "\n", at);
            if (at == std::string::npos) break;
            const size_t next =
                i + 1 < commands.size() ? printed.find("\n> " + commands[i + 1] + "\n", at + 1) : std::string::npos;
            screens.push_back(printed.substr(at, next == std::string::npos ? next : next - at));
        }
        return screens;
    }
};

}  // namespace

TEST_F(TerminalSessionTest, AScriptedSessionPrintsTheExpectedScreens) {
    demo::App app;
    std::string script = readFile("DemoSession.script");
    ASSERT_FALSE(script.empty());
    EXPECT_EQ(session(script, false, 1), readFile("DemoSession.expected")) << "a refused command: status 1";
    EXPECT_EQ(app.list->tasks, (std::vector<std::string>{"Call mum", "Pay rent"}));
    EXPECT_EQ(app.tabs->selectedIndex(), 0) << "nothing runs after quit";
}

TEST_F(TerminalSessionTest, ATerminalGetsPromptsAndHelpWithoutEchoes) {
    demo::App app;
    std::string out = session("help\nwait 1\n", true);
    EXPECT_NE(out.find("Type help for the commands.\n> Commands:\n"), std::string::npos) << out;
    EXPECT_NE(out.find("  tap ROW | tap TITLE"), std::string::npos);
    EXPECT_EQ(out.find("> help"), std::string::npos) << "a terminal shows what was typed itself";
    EXPECT_EQ(out.substr(out.size() - 2), "> ");
}

TEST_F(TerminalSessionTest, CommentsAfterCommandsAreSkippedAndRefusalsSetTheStatus) {
    demo::App app;
    std::string out = session("tab Notes   # the second tab\ntab 1\n", false, 0);
    EXPECT_NE(out.find("> tab Notes\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("second tab"), std::string::npos);
    EXPECT_EQ(app.tabs->selectedIndex(), 0);

    out = session("tap Nowhere\ntab 1\n", false, 1);
    EXPECT_NE(out.find("! nothing titled \"Nowhere\" on screen"), std::string::npos);
    session("tap Nowhere\n", true, 0);  // a person is told, the status stays 0
}

// A "#" starts a comment at the start of a line, or after a command that
// takes no text; what a free-text command takes is kept as written, and so
// is a tap's title that names something on screen whole.
TEST_F(TerminalSessionTest, ACommentStartsOnlyWhereNoTextIsTaken) {
    demo::App app;
    Driver::addCommand("say", "say TEXT", [](const std::string&) { return DriverResult::success(); }, true);
    struct Case {
        const char* line;
        const char* command;
    } cases[] = {
        {"# a whole line", ""},
        {"   # indented", ""},
        {"tab Notes   # the second tab", "tab Notes   "},
        {"tap \"a #1\" # note", "tap \"a #1\" "},
        {"tap don't # x", "tap don't "},
        {"tap a#b", "tap a#b"},
        {"type Buy stamps #errands @town", "type Buy stamps #errands @town"},
        {"paste  ideas # kept", "paste  ideas # kept"},
        {"TYPE #1", "TYPE #1"},
        {"map pin #1", "map pin #1"},
        {"map callout #1", "map callout #1"},
        {"map drag #1 40.5 -98.5", "map drag #1 40.5 -98.5"},
        {"map cancel-drag #2", "map cancel-drag #2"},
        {"tap Buy milk # the first", "tap Buy milk "},
        {"tap Pay rent #home", "tap Pay rent #home"},
        {"tap Pay rent #home # a row drawn so", "tap Pay rent #home "},
        {"tap Pay rent #work", "tap Pay rent "},
        {"map centre 1 2 # pans", "map centre 1 2 "},
        {"say hello # all of it", "say hello # all of it"},
    };
    // A title with a "#" is taken whole when a row is drawn with it; else the "#" starts a comment.
    app.list->tasks.push_back("Pay rent #home");
    app.list->tableView().reloadData();
    RunLoop::main().runUntilIdle();
    for (const auto& c : cases) EXPECT_EQ(TerminalSession::withoutComment(c.line), c.command) << c.line;
    app.list->tasks.pop_back();
    app.list->tableView().reloadData();

    // Typed and pasted text reaches the field as written, one separating space dropped.
    session("tap Quick Add\ntype Buy stamps #errands @town\nreturn\n"
            "tap Quick Add\ntype Shopping\npaste  ideas # kept \nreturn\n"
            "tab Notes # a comment\n");
    EXPECT_EQ(app.list->tasks, (std::vector<std::string>{"Buy milk", "Call mum", "Buy stamps #errands @town",
                                                         "Shopping ideas # kept "}));
    EXPECT_EQ(app.tabs->selectedIndex(), 1);
}

TEST_F(TerminalSessionTest, OnAPinnedClockWorkInTheBackgroundEndsBeforeTheScreenIsShown) {
    demo::App app;
    auto label = std::make_shared<Label>(Rect(0, 100, 200, 20));
    label->setText("Waiting");
    app.notes->view()->addSubview(label);
    Driver::addCommand("fetch", "fetch", [label](const std::string&) {
        WorkerThread::start("fetch", [label] {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            RunLoop::main().post([label] { label->setText("Fetched"); });
        });
        return DriverResult::success();
    });
    std::string out = session("tab Notes\nfetch\n");
    EXPECT_NE(out.find("> fetch\n"), std::string::npos) << out;
    EXPECT_NE(out.substr(out.find("> fetch\n")).find("Fetched"), std::string::npos) << out;
    EXPECT_EQ(WorkerThread::runningCount(), 0u);
}

// On the system's clock the main run loop goes on while the next line is
// awaited: a timer that falls due meanwhile starts its worker, and what the
// worker hands to the main thread is taken, so the screen of the next
// command (`screen` itself) shows it, as a device's would by then.
TEST_F(TerminalSessionTest, OnTheSystemsClockWhatWorkersHandOverWhileTheLineIsAwaitedIsOnTheNextScreen) {
    Clock::setShared(std::make_shared<ShiftedClock>());
    demo::App app;
    auto label = std::make_shared<Label>(Rect(0, 100, 200, 20));
    label->setText("Waiting");
    app.notes->view()->addSubview(label);
    std::atomic<bool> handed{false};
    Driver::addCommand("recount", "recount", [&](const std::string&) {
        // A moment later a worker counts, then hands its result over.
        RunLoop::main().scheduleTimer(0.1, false, [&](Timer&) {
            WorkerThread::start("recount", [&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
                RunLoop::main().post([&] {
                    label->setText("Counted");
                    handed = true;
                });
            });
        });
        return DriverResult::success();
    });
    std::vector<std::string> lines{"tab Notes", "recount", "screen"};
    bool handedBeforeTheLine = false;
    TerminalSession::Options options;
    // Bounded, as the old loop took nothing meanwhile.
    options.readLine = lastLineOnceReady(
        lines, [&] { return handed.load(); }, std::chrono::milliseconds(0),
        [&] { handedBeforeTheLine = handed.load(); });
    std::istringstream in;
    std::ostringstream out;
    EXPECT_EQ(TerminalSession::run(in, out, options), 0);
    const std::string text = out.str();
    EXPECT_TRUE(handedBeforeTheLine);
    ASSERT_NE(text.find("> screen\n"), std::string::npos) << text;
    EXPECT_NE(text.substr(text.find("> screen\n")).find("Counted"), std::string::npos) << text;
    WorkerThread::cancelAndJoinAll();
}

// A leave asked for from another thread (as a signal's) reaches the session's
// leaveNow on the main thread once, with the status so far: asked while the
// next line is awaited (after a refused command of a script: 1), and asked
// before the session runs (taken at its first pass of the loop: 0). A leave
// asked again changes nothing.
TEST_F(TerminalSessionTest, ALeaveAskedForReachesTheSessionsLeaveNowOnceWithTheStatusSoFar) {
    demo::App app;
    struct Case {
        const char* name;
        bool beforeTheSession;
        int status;
    };
    for (const Case c : {Case{"while a line is awaited", false, 1}, Case{"before the session", true, 0}}) {
        SCOPED_TRACE(c.name);
        std::vector<int> left;   // read once the session has ended
        std::atomic<bool> taken{false};
        bool onMain = false;
        TerminalSession::Options options;
        options.leaveNow = [&](int status) {
            left.push_back(status);
            onMain = RunLoop::isMainThread();
            taken = true;
        };
        std::vector<std::string> lines{"tap Nothing Here"};
        options.readLine = [&](std::string& line) {
            if (!lines.empty()) {
                line = lines.front();
                lines.erase(lines.begin());
                return true;
            }
            if (!c.beforeTheSession) {
                std::thread asking(TerminalSession::requestLeave);   // as the signals' thread asks
                asking.join();
                // The main thread takes it while this line is awaited.
                const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
                while (!taken.load() && std::chrono::steady_clock::now() < until)
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            TerminalSession::requestLeave();
            return false;
        };
        if (c.beforeTheSession) TerminalSession::requestLeave();
        std::istringstream in;
        std::ostringstream out;
        TerminalSession::run(in, out, options);
        EXPECT_EQ(left, std::vector<int>{c.status});
        EXPECT_TRUE(onMain);
        RunLoop::main().reset();   // the leave asked again, not taken by this session, goes with it
    }
}

TEST_F(TerminalSessionTest, WhatHappensOutsideTheScreenIsALineUnderIt) {
    demo::App app;
    Driver::addCommand("ring", "ring", [](const std::string&) {
        SystemSound::shared().playSystemSound(kSystemSoundVibrate);
        Application::openURL("mailto:ann@example.com\x1b[2J");
        return DriverResult::success();
    });
    std::string out = session("ring\n");
    EXPECT_NE(out.find("+\n(vibration)\n(opened mailto:ann@example.com␛[2J)\n"), std::string::npos) << out;
    EXPECT_TRUE(OutsideEvents::take().empty());
}

// What waits for its line to be shown (an alarm that fired with the
// application away leaves the device's list then) runs once the screen with
// the line has been printed.
TEST_F(TerminalSessionTest, ALineWaitingToBeShownIsToldOnceItIsPrinted) {
    demo::App app;
    int told = 0;
    OutsideEvents::note("(notification: Call the bank in 15 minutes.)", [&told] { ++told; });
    std::string out = session("tab Notes\n");
    EXPECT_NE(out.find("+\n(notification: Call the bank in 15 minutes.)\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("(notification:"), out.rfind("(notification:")) << out;
    EXPECT_EQ(told, 1);
}

// The icon's badge is seen outside the application: a line says what it
// shows when it changes (the number set again changes nothing).
TEST_F(TerminalSessionTest, TheIconsBadgeIsALineUnderTheScreenWhenItChanges) {
    demo::App app;
    Driver::addCommand("badge", "badge N", [](const std::string& n) {
        Application::setApplicationIconBadgeNumber(std::stol(n));
        return DriverResult::success();
    });
    const std::string out = session("badge 2\nbadge 2\nbadge 0\n");
    auto after = [&out](const std::string& command, int n) {
        size_t at = 0;
        for (int i = 0; i < n; ++i) at = out.find("> " + command + "\n", at + 1);
        const size_t end = out.find("\n> ", at + 1);
        return out.substr(at, end == std::string::npos ? std::string::npos : end - at);
    };
    EXPECT_NE(after("badge 2", 1).find("+\n(badge: 2)"), std::string::npos) << out;
    EXPECT_EQ(after("badge 2", 2).find("(badge"), std::string::npos) << out;
    EXPECT_NE(after("badge 0", 1).find("+\n(badge: none)"), std::string::npos) << out;
    EXPECT_EQ(Application::applicationIconBadgeNumber(), 0);
}

TEST_F(TerminalSessionTest, ATerminalSeesEachScreenReplaceTheLastWithinItsWidth) {
    demo::App app;
    std::istringstream in("tap Nowhere\n");
    std::ostringstream out;
    TerminalSession::Options options;
    options.interactive = true;
    options.redraw = true;
    std::vector<std::string> lines{"tab Notes", "tap Nowhere"};
    options.readLine = [&](std::string& line) {
        if (lines.empty()) return false;
        line = lines.front();
        lines.erase(lines.begin());
        return true;
    };
    options.terminalColumns = [] { return 30; };  // narrower than the phone: kept at the least width
    EXPECT_EQ(TerminalSession::run(in, out, options), 0);
    const std::string text = out.str();
    EXPECT_EQ(text.rfind("\x1b[H\x1b[2J", 0), 0u) << "the first screen clears the terminal";
    EXPECT_NE(text.find("+\n! nothing titled \"Nowhere\" on screen\n"), std::string::npos)
        << "the answer comes under the screen that replaced the last";
    EXPECT_EQ(text.find("\n> "), std::string::npos) << "the line editor prompts itself";
    ScreenRenderer::setColumnLimit(0);
}

TEST_F(TerminalSessionTest, AScreenTallerThanTheTerminalKeepsItsBarsAndLaysItsBoxesOverTheFrame) {
    const std::string screen =
        "+------------------------+\n"
        "|            Lists       |\n"
        "| ---------------------- |\n"
        "|  [0.0] Inbox   |       |\n"
        "|                |       |\n"
        "|  [0.1] Errands |       |\n"
        "|  [0.2] Garden  |       |\n"
        "|  [0.3] Work    |       |\n"
        "|  [0.4] Home    |       |\n"
        "|  [0.5] Car     |       |\n"
        "|  [0.6] Bank    |       |\n"
        "|  [0.7] Gifts   |       |\n"
        "| ---------------------- |\n"
        "|   *Tasks* | Notes      |\n"
        "+------------------------+\n"
        "  popover:\n"
        "  +--------+\n"
        "  | Monday |\n"
        "  +--------+\n";
    struct Case {
        int rows;
        std::string expected;
    };
    for (const auto& [rows, expected] : std::vector<Case>{
             {0, screen},
             {19, screen},
             // The popover lies over the list's lowest rows, as over the screen.
             {16,
              "+------------------------+\n"
              "|            Lists       |\n"
              "| ---------------------- |\n"
              "|  [0.0] Inbox   |       |\n"
              "|                |       |\n"
              "|  [0.1] Errands |       |\n"
              "|  [0.2] Garden  |       |\n"
              "|  [0.3] Work    |       |\n"
              "|  [0.4] Home popover:   |\n"
              "|  [0.5] Car  +--------+ |\n"
              "|  [0.6] Bank | Monday | |\n"
              "|  [0.7] Gifts+--------+ |\n"
              "| ---------------------- |\n"
              "|   *Tasks* | Notes      |\n"
              "+------------------------+\n"},
             // Shorter: the blank line goes, then the lowest rows, and a line
             // says how many; the popover stays above it.
             {13,
              "+------------------------+\n"
              "|            Lists       |\n"
              "| ---------------------- |\n"
              "|  [0.0] Inbox   |       |\n"
              "|  [0.1] Errands |       |\n"
              "|  [0.2] Gardepopover:   |\n"
              "|  [0.3] Work +--------+ |\n"
              "|  [0.4] Home | Monday | |\n"
              "|  [0.5] Car  +--------+ |\n"
              "| v 2 more lines below:… |\n"
              "| ---------------------- |\n"
              "|   *Tasks* | Notes      |\n"
              "+------------------------+\n"},
         })
        EXPECT_EQ(TerminalSession::withinRows(screen, rows), expected) << rows;
}

// A frame of twenty lines between its bars, on a terminal of twelve rows: the
// stretch shown moves a page at a time, the marks say how much is left out
// on either side, and every line has been shown on the way down.
TEST_F(TerminalSessionTest, AStretchOfAFrameTallerThanTheTerminalMovesAPageAtATime) {
    std::string screen = "+" + std::string(40, '-') + "+\n|" + std::string(18, ' ') + "Log" + std::string(19, ' ') +
                         "|\n| " + std::string(38, '-') + " |\n";
    for (int i = 1; i <= 20; ++i) screen += "| line " + std::string(i < 10 ? "0" : "") + std::to_string(i) + std::string(31, ' ') + "|\n";
    screen += "| " + std::string(38, '-') + " |\n|" + std::string(15, ' ') + "*Settings*" + std::string(15, ' ') +
              "|\n+" + std::string(40, '-') + "+\n";
    // What the stretch shows: its first and last line and the two marks ("": none).
    auto shows = [](const std::string& text) {
        std::vector<std::string> lines;
        std::istringstream in(text);
        for (std::string l; std::getline(in, l);) lines.push_back(l);
        std::string above, below, first, last;
        for (size_t i = 3; i + 3 < lines.size(); ++i) {
            const std::string inside = lines[i].substr(2);
            if (inside.rfind("^ ", 0) == 0) above = inside.substr(0, inside.find(':'));
            else if (inside.rfind("v ", 0) == 0) below = inside.substr(0, inside.find(':'));
            else (first.empty() ? first : last) = inside.substr(0, 7);
        }
        EXPECT_EQ(lines.size(), 12u) << text;
        return above + "|" + first + "-" + last + "|" + below;
    };
    struct Step {
        const char* move;
        bool moves;
        const char* shown;
    };
    TerminalSession::Stretch stretch;
    EXPECT_EQ(shows(TerminalSession::withinRows(screen, 12, stretch)), "|line 01-line 05|v 15 more lines below");
    for (const auto& [move, moves, shown] : std::vector<Step>{
             {"up", false, "|line 01-line 05|v 15 more lines below"},
             {"down", true, "^ 5 more lines above|line 06-line 09|v 11 more lines below"},
             {"down", true, "^ 9 more lines above|line 10-line 13|v 7 more lines below"},
             {"down", true, "^ 13 more lines above|line 14-line 17|v 3 more lines below"},
             // The last stretch ends with the last line and shows as many as fit.
             {"down", true, "^ 15 more lines above|line 16-line 20|"},
             {"down", false, "^ 15 more lines above|line 16-line 20|"},
             {"bottom", false, "^ 15 more lines above|line 16-line 20|"},
             {"up", true, "^ 11 more lines above|line 12-line 15|v 5 more lines below"},
             {"up", true, "^ 7 more lines above|line 08-line 11|v 9 more lines below"},
             {"up", true, "^ 3 more lines above|line 04-line 07|v 13 more lines below"},
             {"up", true, "|line 01-line 05|v 15 more lines below"},
             {"bottom", true, "^ 15 more lines above|line 16-line 20|"},
             {"top", true, "|line 01-line 05|v 15 more lines below"},
             {"top", false, "|line 01-line 05|v 15 more lines below"},
         }) {
        EXPECT_EQ(TerminalSession::moveStretch(stretch, move), moves) << move;
        EXPECT_EQ(shows(TerminalSession::withinRows(screen, 12, stretch)), shown) << move;
    }
    // A terminal tall enough: nothing is left out and nothing moves.
    TerminalSession::Stretch whole;
    EXPECT_EQ(TerminalSession::withinRows(screen, 30, whole), screen);
    EXPECT_FALSE(TerminalSession::moveStretch(whole, "down"));
}

// `scroll` pages a text taller than the terminal (the text view itself does
// not scroll), says so at the end, and another screen starts at its top.
TEST_F(TerminalSessionTest, ScrollPagesAScreenTallerThanTheTerminal) {
    auto log = std::make_shared<TextView>(Rect(0, 0, 320, 400));
    std::string text;
    for (int i = 1; i <= 30; ++i) text += "entry " + std::to_string(i) + "\n";
    log->setText(text);
    log->setEditable(false);
    auto page = std::make_shared<ViewController>();
    page->setTitle("Log");
    page->view()->addSubview(log);
    auto nav = std::make_shared<NavigationController>(page);
    nav->setTitle("Log");
    auto other = std::make_shared<ViewController>();
    other->setTitle("Other");
    auto tabs = std::make_shared<TabBarController>();
    tabs->setViewControllers({nav, other});
    auto window = std::make_shared<Window>(Screen::bounds());
    window->setRootViewController(tabs);
    window->makeKeyAndVisible();
    TerminalSession::Options options;
    options.terminalRows = [] { return 16; };
    const std::vector<std::string> commands{"screen",      "scroll down", "scroll down", "scroll bottom",
                                            "scroll down", "scroll up",   "tab Other",   "tab Log"};
    const std::string printed = sessionReading(commands, options, 1);   // the scroll past the end is refused
    const std::vector<std::string> screens = screensAfter(printed, commands);
    ASSERT_EQ(screens.size(), 8u) << printed;
    auto has = [&](size_t i, const std::string& what) { return screens[i].find(what) != std::string::npos; };
    EXPECT_TRUE(has(0, "> entry 1\n") || has(0, "> entry 1 ")) << screens[0];
    EXPECT_TRUE(has(0, "| v ") && has(0, "more lines below: scroll down")) << screens[0];
    EXPECT_TRUE(has(0, "> entry 7 ") && !has(0, "> entry 8 ")) << screens[0];
    EXPECT_TRUE(has(1, "^ 7 more lines above: scroll up") && has(1, "> entry 8 ")) << "the next page starts where the last ended\n"
                                                                                  << screens[1];
    EXPECT_TRUE(has(2, "> entry 14 ") && has(2, "> entry 19 ")) << screens[2];
    EXPECT_TRUE(has(3, "> entry 30") && !has(3, "more lines below")) << screens[3];
    EXPECT_TRUE(has(4, "! nothing more below: this is the end")) << screens[4];
    EXPECT_TRUE(has(5, "> entry 24 ") && has(5, "v 7 more lines below: scroll down") && !has(5, "> entry 25"))
        << "the page above ends where the last began\n"
        << screens[5];
    EXPECT_TRUE(has(7, "> entry 1 ") && !has(7, "more lines above")) << "another screen starts at its top\n"
                                                                      << screens[7];
}

namespace {

// A list of `rows` plain rows.
struct PlainList : TableViewController {
    explicit PlainList(int rows) : rows_(rows) { setTitle("List"); }
    int tableViewNumberOfRowsInSection(TableView&, int) override { return rows_; }
    TableViewCellRef tableViewCellForRowAtIndexPath(TableView&, IndexPath p) override {
        auto cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, "");
        cell->textLabel().setText("Row " + std::to_string(p.row));
        return cell;
    }
    int rows_;
};

}  // namespace

// A scroll that can move nothing further is refused with the reason (a
// script's status 1), on every screen that scrolls: a list, a scrolling
// area, the stretch of a screen taller than the terminal; a screen with
// nothing that scrolls says so.
TEST_F(TerminalSessionTest, AScrollThatMovesNothingIsRefusedWithTheReason) {
    auto longList = std::make_shared<PlainList>(40);
    auto shortList = std::make_shared<PlainList>(3);
    auto area = std::make_shared<ViewController>();
    area->setTitle("Area");
    auto scroller = std::make_shared<ScrollView>(Rect(0, 0, 320, 300));
    scroller->setContentSize({320, 900});
    for (int i = 0; i < 9; ++i) {
        auto label = std::make_shared<Label>(Rect(10, i * 100, 300, 20));
        label->setText("Part " + std::to_string(i));
        scroller->addSubview(label);
    }
    area->view()->addSubview(scroller);
    auto plain = std::make_shared<ViewController>();
    plain->setTitle("Plain");
    auto tabs = std::make_shared<TabBarController>();
    tabs->setViewControllers({std::make_shared<NavigationController>(longList),
                              std::make_shared<NavigationController>(shortList),
                              std::make_shared<NavigationController>(area),
                              std::make_shared<NavigationController>(plain)});
    auto window = std::make_shared<Window>(Screen::bounds());
    window->setRootViewController(tabs);
    window->makeKeyAndVisible();

    const std::string end = "! nothing more below: this is the end", top = "! nothing more above: this is the top";
    struct Step {
        const char* command;
        std::string refusal;   // empty: taken
    };
    auto walk = [&](const std::vector<Step>& steps, std::optional<int> rows) {
        TerminalSession::Options options;
        if (rows) options.terminalRows = [rows] { return *rows; };
        std::vector<std::string> commands;
        for (const auto& step : steps) commands.push_back(step.command);
        const bool refusals = std::any_of(steps.begin(), steps.end(), [](const Step& s) { return !s.refusal.empty(); });
        const std::string text = sessionReading(commands, options, refusals ? 1 : 0);
        const std::vector<std::string> screens = screensAfter(text, commands);
        ASSERT_EQ(screens.size(), steps.size()) << text;
        for (size_t i = 0; i < steps.size(); ++i) {
            const std::string& screen = screens[i];
            SCOPED_TRACE("step " + std::to_string(i) + ": " + steps[i].command + "\n" + screen);
            if (steps[i].refusal.empty())
                EXPECT_EQ(screen.find("\n! "), std::string::npos);
            else
                EXPECT_NE(screen.find("\n" + steps[i].refusal + "\n"), std::string::npos);
        }
    };

    {
        SCOPED_TRACE("a list, whole screens");
        walk({{"tab 1", ""},
              {"scroll up", top},
              {"scroll top", top},
              {"scroll bottom", ""},
              {"scroll down", end},
              {"scroll bottom", end},
              {"scroll up", ""},
              {"scroll top", ""},
              {"scroll down", ""},
              {"scroll down", ""},
              {"scroll bottom", ""},
              {"scroll down", end},
              {"scroll down", end}},
             std::nullopt);
    }
    {
        SCOPED_TRACE("a scrolling area, whole screens");
        walk({{"tab 3", ""}, {"scroll down", ""}, {"scroll bottom", ""}, {"scroll down", end}, {"scroll top", ""},
              {"scroll up", top}},
             std::nullopt);
    }
    {
        SCOPED_TRACE("nothing that scrolls");
        walk({{"tab 2", ""}, {"scroll down", "! nothing to scroll"}, {"tab 4", ""}, {"scroll up", "! nothing to scroll"}},
             std::nullopt);
    }
    {
        SCOPED_TRACE("the stretch of a list taller than the terminal");
        walk({{"tab 1", ""}, {"scroll bottom", ""}, {"scroll down", end}, {"scroll bottom", end}, {"scroll top", ""},
              {"scroll up", top}, {"scroll top", top}},
             16);
    }
}

namespace {

// A list of sections, each of `rows[s]` rows under its title, with a line
// of text above the rows and a blank strip below them, as the task lists have.
struct SectionedList : TableViewController {
    explicit SectionedList(std::vector<int> rows) : rows_(std::move(rows)) { setTitle("Sections"); }
    void loadView() override {
        TableViewController::loadView();
        auto above = std::make_shared<Label>(Rect(0, 0, 320, 44));
        above->setText("Above the rows");
        tableView().setTableHeaderView(above);
        tableView().setTableFooterView(std::make_shared<View>(Rect(0, 0, 320, 5)));
    }
    int numberOfSectionsInTableView(TableView&) override { return static_cast<int>(rows_.size()); }
    int tableViewNumberOfRowsInSection(TableView&, int s) override { return rows_[static_cast<size_t>(s)]; }
    std::optional<std::string> tableViewTitleForHeaderInSection(TableView&, int s) override {
        return "Section " + std::to_string(s);
    }
    TableViewCellRef tableViewCellForRowAtIndexPath(TableView&, IndexPath p) override {
        auto cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, "");
        cell->textLabel().setText("Row " + p.description());
        return cell;
    }
    std::vector<int> rows_;
};

// The frame of a screen printed after a command: its lines, without the
// lines under it.
std::string frameOf(const std::string& screen) {
    std::string frame;
    std::istringstream in(screen);
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && (line.front() == '+' || line.front() == '|')) frame += line + "\n";
    return frame;
}

}  // namespace

// Paging down a list, at a terminal of any height and whatever the list's
// sections: each scroll taken shows something new, and the first scroll
// that would show the same frame is refused with the reason (a list moved
// less than a row at its end draws the same lines), as is every one after
// it; up to the top alike.
TEST_F(TerminalSessionTest, EveryScrollTakenShowsSomethingNewAndTheFirstThatCannotIsRefused) {
    struct Case {
        const char* what;
        std::vector<int> rows;
    };
    // Lists whose last scroll either way moves less than a row (into the
    // blank strip, or out of the line above the rows) among others.
    const std::vector<Case> cases{
        {"one section of 12", {12}},
        {"one section of 40", {40}},
        {"seven sections of 12 rows", {2, 2, 1, 2, 2, 1, 2}},
        {"three sections of 2", {2, 2, 2}},
        {"five sections of 1", {1, 1, 1, 1, 1}},
        {"five sections of 4", {4, 4, 4, 4, 4}},
        {"twelve sections of 1", {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
        {"two sections", {5, 7}},
    };
    const std::string end = "! nothing more below: this is the end", top = "! nothing more above: this is the top";
    for (const auto& c : cases)
        for (std::optional<int> rows : {std::optional<int>(), std::optional<int>(16), std::optional<int>(45)}) {
            SCOPED_TRACE(std::string(c.what) + (rows ? " at " + std::to_string(*rows) + " rows" : " whole"));
            auto list = std::make_shared<SectionedList>(c.rows);
            auto tabs = std::make_shared<TabBarController>();
            tabs->setViewControllers({std::make_shared<NavigationController>(list)});
            auto window = std::make_shared<Window>(Screen::bounds());
            window->setRootViewController(tabs);
            window->makeKeyAndVisible();
            std::vector<std::string> commands{"screen"};
            constexpr size_t kScrolls = 24;   // enough to reach either end
            for (size_t i = 0; i < kScrolls; ++i) commands.push_back("scroll down");
            for (size_t i = 0; i < kScrolls; ++i) commands.push_back("scroll up");
            TerminalSession::Options options;
            if (rows) options.terminalRows = [rows] { return *rows; };
            const std::string printed = sessionReading(commands, options, 1);
            // The screens one by one: the echo of the same command repeated is told apart by its place.
            std::vector<std::string> screens;
            for (size_t at = printed.find("\n> "); at != std::string::npos;) {
                const size_t next = printed.find("\n> ", at + 1);
                screens.push_back(printed.substr(at, next == std::string::npos ? next : next - at));
                at = next;
            }
            ASSERT_EQ(screens.size(), commands.size()) << printed;
            // Whether the i-th scroll was refused: at the end (the top going up), or a list too short to scroll.
            auto refusedAt = [&](size_t i) {
                return screens[i].find("\n" + (i <= kScrolls ? end : top) + "\n") != std::string::npos ||
                       screens[i].find("\n! nothing to scroll\n") != std::string::npos;
            };
            for (size_t i = 1; i < screens.size(); ++i) {
                SCOPED_TRACE("scroll " + std::to_string(i) + (i <= kScrolls ? " down" : " up") + "\n" + screens[i - 1] +
                             screens[i]);
                EXPECT_EQ(refusedAt(i), frameOf(screens[i]) == frameOf(screens[i - 1]))
                    << "refused exactly when nothing new shows";
                // Once refused, every further scroll that way is refused.
                if (i != 1 && i != kScrolls + 1 && refusedAt(i - 1)) {
                    EXPECT_TRUE(refusedAt(i));
                }
            }
            EXPECT_TRUE(refusedAt(kScrolls)) << "the end is reached";
            EXPECT_TRUE(refusedAt(2 * kScrolls)) << "the top is reached";
            EXPECT_EQ(frameOf(screens[2 * kScrolls]), frameOf(screens[0])) << "back at the top";
        }
}

// An alert laid over the frame of a screen taller than the terminal (24
// rows) is drawn whole within the frame, its text wrapped: a phone's frame
// as a script shows it, the same in an 80-column terminal, and a frame 80
// columns wide.
TEST_F(TerminalSessionTest, AnAlertLaidOverTheFrameIsDrawnWholeWithItsTextWrapped) {
    auto list = std::make_shared<PlainList>(40);
    auto tabs = std::make_shared<TabBarController>();
    tabs->setViewControllers({std::make_shared<NavigationController>(list)});
    auto window = std::make_shared<Window>(Screen::bounds());
    window->setRootViewController(tabs);
    window->makeKeyAndVisible();
    const std::string message = "You are near the location Office at the corner of the High Street and Mill Lane.";
    AlertView::create("Location Alert", message, nullptr, "Cancel", {"Show Tasks"})->show();

    struct Case {
        const char* what;
        int frameColumns, terminalColumns;
    };
    for (const auto& c : {Case{"a phone's frame", 0, 0}, Case{"in an 80-column terminal", 0, 80},
                          Case{"an 80-column frame", 80, 0}}) {
        SCOPED_TRACE(c.what);
        ScreenRenderer::setFrameColumns(c.frameColumns);
        TerminalSession::Options options;
        options.terminalRows = [] { return 24; };
        if (c.terminalColumns) options.terminalColumns = [&c] { return c.terminalColumns; };
        std::string screen = sessionReading({"screen"}, options, 0);
        screen = screen.substr(screen.find("\n> screen\n") + 10);
        // Every line is the frame's, as wide as its first: the box lies over it.
        std::vector<std::string> lines;
        std::istringstream rows(screen);
        for (std::string line; std::getline(rows, line);) lines.push_back(line);
        ASSERT_GT(lines.size(), 10u) << screen;
        const size_t width = lines.front().size();
        EXPECT_LE(lines.size(), 24u - 2u) << screen;
        for (const auto& line : lines) {
            EXPECT_TRUE(line.front() == '+' || line.front() == '|') << "laid over the frame\n" << screen;
            EXPECT_EQ(ScreenRenderer::displayWidth(line), static_cast<int>(width)) << line;
            EXPECT_EQ(line.find("…"), std::string::npos) << "nothing cut\n" << screen;
        }
        // The box: its top rule under the "alert:" line, closed on the right
        // inside the frame's border, each line between the rules closed too.
        size_t at = 0;
        while (at < lines.size() && lines[at].find("alert:") == std::string::npos) ++at;
        ASSERT_LT(at + 1, lines.size()) << screen;
        const std::string& top = lines[++at];
        const size_t left = top.find("+-"), right = top.rfind('+');
        ASSERT_NE(left, std::string::npos) << screen;
        EXPECT_LT(right, width - 2) << "within the frame's inside\n" << screen;
        EXPECT_EQ(top.find_first_not_of('-', left + 1), right) << "the rule is whole\n" << screen;
        std::string words;
        int boxLines = 0;
        for (++at; at < lines.size() && lines[at][left] != '+'; ++at, ++boxLines) {
            const std::string inside = lines[at].substr(left, right - left + 1);
            ASSERT_TRUE(inside.front() == '|' && inside.back() == '|') << "the box's borders are drawn\n" << screen;
            const size_t a = inside.find_first_not_of(' ', 1), b = inside.find_last_not_of(' ', inside.size() - 2);
            if (a != std::string::npos && a < inside.size() - 1) words += inside.substr(a, b - a + 1) + " ";
        }
        ASSERT_LT(at, lines.size()) << "the bottom rule is drawn\n" << screen;
        EXPECT_EQ(lines[at].substr(left, right - left + 1), top.substr(left, right - left + 1)) << screen;
        EXPECT_GE(boxLines, 4) << screen;
        EXPECT_EQ(words, "Location Alert " + message + " [Cancel]  [Show Tasks] ") << "every word, wrapped at spaces\n"
                                                                                  << screen;
    }
    ScreenRenderer::setFrameColumns(0);
    ScreenRenderer::setColumnLimit(0);
    AlertView::resetAll();
}

// While the next line is awaited at a terminal (drawOverLine set): a wait
// the screen shows (an alert without buttons) that work ends meanwhile, or
// that another alert replaces, has the screen drawn over the line at once;
// work that leaves the wait up draws nothing; an empty line draws the screen
// as it is. Without drawOverLine (a script's or a pipe's lines) nothing is
// drawn until the next command, and an empty line is passed over.
TEST_F(TerminalSessionTest, AtATerminalAWaitThatEndsIsDrawnAtOnceAndAnEmptyLineDrawsTheScreen) {
    struct Case {
        const char* name;
        bool atTerminal;
        std::string then;     // what the work does to the wait: "ends", "is replaced", "goes on"
        int drawnMeanwhile;   // screens drawn over the line before the empty line
        const char* shown;    // what the last screen shows ("": only not "Working...")
    };
    const Case cases[] = {
        {"ends", true, "ends", 1, ""},
        {"is replaced", true, "is replaced", 1, "All done"},
        {"goes on", true, "goes on", 0, "Working..."},
        {"from a script", false, "ends", 0, "Working..."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Clock::setShared(std::make_shared<ShiftedClock>());
        demo::App app;
        std::shared_ptr<AlertView> waiting;
        std::atomic<bool> worked{false};
        Driver::addCommand("work", "work", [&](const std::string&) {
            waiting = AlertView::create("Working...", "", nullptr, "");
            waiting->show();
            // A moment later a worker hands its end over.
            WorkerThread::start("work", [&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                RunLoop::main().post([&] {
                    if (c.then != "goes on") waiting->dismissWithClickedButtonIndex(0, false);
                    if (c.then == "is replaced") AlertView::create("All done", "", nullptr, "OK")->show();
                    worked = true;
                });
            });
            return DriverResult::success();
        });
        std::atomic<int> drawnOver{0};
        int drawnBeforeTheEmptyLine = -1;
        std::vector<std::string> lines{"tab Notes", "work", ""};
        TerminalSession::Options options;
        options.interactive = true;
        options.redraw = true;
        if (c.atTerminal)
            options.drawOverLine = [&](const std::function<void()>& draw) {
                draw();
                ++drawnOver;
            };
        // The person looks a while after the work has ended.
        options.readLine = lastLineOnceReady(
            lines, [&] { return worked.load(); }, std::chrono::milliseconds(300),
            [&] { drawnBeforeTheEmptyLine = drawnOver.load(); });
        std::istringstream in;
        std::ostringstream out;
        EXPECT_EQ(TerminalSession::run(in, out, options), 0);
        const std::string text = out.str();
        EXPECT_TRUE(worked.load());
        EXPECT_EQ(drawnBeforeTheEmptyLine, c.drawnMeanwhile);
        EXPECT_EQ(drawnOver.load(), c.atTerminal ? c.drawnMeanwhile + 1 : 0) << "the empty line's screen";
        // The first screen, the two commands' and those drawn over the line.
        std::size_t screens = 0;
        for (auto at = text.find("\x1b[2J"); at != std::string::npos; at = text.find("\x1b[2J", at + 1)) ++screens;
        EXPECT_EQ(screens, 3u + static_cast<std::size_t>(drawnOver.load())) << text;
        const std::string last = text.substr(text.rfind("\x1b[2J"));
        EXPECT_NE(last.find(c.shown), std::string::npos) << last;
        if (std::string(c.shown) != "Working...") {
            EXPECT_EQ(last.find("Working..."), std::string::npos) << last;
        }
        WorkerThread::cancelAndJoinAll();
        Toolkit::reset();
    }
}

// While the next line is awaited at a terminal, what work changes meanwhile
// is drawn over the line with nothing typed: an alert that comes by itself,
// with the lines under the screen that go with it, and a line something
// waits to see shown (a notification's), within a second; a change of the
// screen's own content once it settles, within 2 s, and one that goes on
// changing at most once a second; work that changes nothing draws nothing.
// From a script nothing is drawn until the next command.
TEST_F(TerminalSessionTest, AtATerminalWhatWorkChangesWhileTheLineIsAwaitedIsDrawnWithNothingTyped) {
    struct Case {
        const char* name;
        bool atTerminal;
        std::string change;   // "alert", "awaited line", "label", "nothing"
        int times;            // changes made, 100 ms apart
        int fewestDraws, mostDraws;
        double firstWithin;   // seconds from the first change to the first screen drawn over the line
        std::vector<std::string> shown;   // what the last screen drawn over the line shows
        int looksAfter;   // milliseconds from the end of the work until the person looks
    };
    const Case cases[] = {
        {"an alert", true, "alert", 1, 1, 1, 1.0, {"Reminder", "(sound: sub.caf)"}, 500},
        {"a line awaited", true, "awaited line", 1, 1, 1, 1.0, {"(notification: Call the bank)"}, 500},
        {"the content once", true, "label", 1, 1, 1, 2.0, {"Counted 1"}, 2200},
        {"the content again and again", true, "label", 25, 2, 3, 2.0, {"Counted 25"}, 2200},
        {"nothing shown", true, "nothing", 3, 0, 0, 0, {}, 1000},
        {"from a script", false, "label", 1, 0, 0, 0, {}, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Clock::setShared(std::make_shared<ShiftedClock>());
        demo::App app;
        const auto label = waitingLabel(app);
        using Steady = std::chrono::steady_clock;
        std::optional<Steady::time_point> firstChange;
        std::atomic<bool> worked{false};
        std::atomic<bool> awaitedShown{false};
        Driver::addCommand("work", "work", [&](const std::string&) {
            WorkerThread::start("work", [&] {
                for (int i = 1; i <= c.times; ++i) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                    RunLoop::main().post([&, i] {
                        if (!firstChange) firstChange = Steady::now();
                        if (c.change == "alert") {
                            AlertView::create("Reminder", "Call the bank", nullptr, "OK")->show();
                            OutsideEvents::note("(sound: sub.caf)");
                        } else if (c.change == "awaited line") {
                            OutsideEvents::note("(notification: Call the bank)", [&] { awaitedShown = true; });
                        } else if (c.change == "label") {
                            label->setText("Counted " + std::to_string(i));
                        }
                    });
                }
                RunLoop::main().post([&] { worked = true; });
            });
            return DriverResult::success();
        });
        std::vector<Steady::time_point> drawnAt;   // main thread
        std::string lastDrawn;
        std::vector<Steady::time_point> drawnBeforeTheLine;
        std::mutex looked;
        std::vector<std::string> lines{"tab Notes", "work", "screen"};
        std::ostringstream out;
        TerminalSession::Options options;
        options.interactive = true;
        options.redraw = true;
        if (c.atTerminal)
            options.drawOverLine = [&](const std::function<void()>& draw) {
                const std::size_t from = out.str().size();
                draw();
                std::lock_guard<std::mutex> lock(looked);
                drawnAt.push_back(Steady::now());
                lastDrawn = out.str().substr(from);
            };
        // The person looks a while after the work has ended (what settles is drawn by then).
        options.readLine = lastLineOnceReady(lines, [&] { return worked.load(); }, std::chrono::milliseconds(c.looksAfter), [&] {
            std::lock_guard<std::mutex> lock(looked);
            drawnBeforeTheLine = drawnAt;
        });
        std::istringstream in;
        EXPECT_EQ(TerminalSession::run(in, out, options), 0);
        EXPECT_TRUE(worked.load());
        const int draws = static_cast<int>(drawnBeforeTheLine.size());
        EXPECT_GE(draws, c.fewestDraws);
        EXPECT_LE(draws, c.mostDraws);
        if (draws > 0 && firstChange) {
            EXPECT_LE(std::chrono::duration<double>(drawnBeforeTheLine.front() - *firstChange).count(), c.firstWithin);
            for (std::size_t i = 1; i < drawnBeforeTheLine.size(); ++i)
                EXPECT_GE(std::chrono::duration<double>(drawnBeforeTheLine[i] - drawnBeforeTheLine[i - 1]).count(), 0.99)
                    << "at most once a second";
        }
        for (const std::string& text : c.shown) EXPECT_NE(lastDrawn.find(text), std::string::npos) << text << ": " << lastDrawn;
        if (c.change == "awaited line") {
            EXPECT_TRUE(awaitedShown.load());
        }
        WorkerThread::cancelAndJoinAll();
        OutsideEvents::reset();
        Toolkit::reset();
    }
}

// Where each screen replaces the last, a screen drawn by itself while the
// prompt waits keeps under it what was printed under the screens since the
// last line was typed, oldest first: a refusal, `help`'s list, a command's
// lines and answer, the launch's lines and hint; then what the device did
// since (an alarm's sound), also after another screen drawn by itself.
// Whatever the kind of screen that comes by itself: a change of content,
// an alert, a line awaited, a wait that ends. The next command, or an empty
// line, starts anew; where screens do not replace the last (the output is
// no terminal) nothing printed goes, and nothing is printed twice.
TEST_F(TerminalSessionTest, AtATerminalAScreenDrawnByItselfKeepsWhatWasPrintedUnderTheLastOne) {
    struct Case {
        const char* name;
        bool redraw;
        std::vector<std::string> typed;   // the lines typed before the change, each taken in turn
        std::string change;               // "label", "alert", "awaited line", "wait ends", "alert, then label"
        int draws;                        // the screens drawn by themselves, once the person looks
        std::vector<std::string> under;   // what the last of them shows, in this order
        std::vector<std::string> gone;    // what it does not show
    };
    const std::string refusal = "! nothing titled \"Nowhere\" on screen\n";
    const Case cases[] = {
        {"a refusal, then the content", true, {"tab Notes", "tap Nowhere"}, "label", 1, {"Counted", "+\n" + refusal}, {"Type help"}},
        {"help, then the content", true, {"tab Notes", "help"}, "label", 1, {"Counted", "+\nCommands:\n", "  quit | exit"}, {}},
        {"a command's lines and answer, then the content", true, {"tab Notes", "ring"}, "label", 1,
         {"Counted", "+\n(vibration)\nRang.\n"}, {}},
        {"a refusal, then an alert", true, {"tap Nowhere"}, "alert", 1,
         {"Reminder", refusal + "(sound: sub.caf)\n"}, {}},
        {"a refusal, then a line awaited", true, {"tap Nowhere"}, "awaited line", 1,
         {"+\n" + refusal + "(notification: Call the bank)\n"}, {}},
        {"a refusal under a wait, then its end", true, {"work", "tap Nowhere"}, "wait ends", 1, {"+\n! ", "is under way"}, {"+\n  "}},
        {"a refusal, then an alert, then the content", true, {"tab Notes", "tap Nowhere"}, "alert, then label", 2,
         {"Counted", "Reminder", refusal + "(sound: sub.caf)\n"}, {}},
        {"the launch", true, {}, "alert", 1,
         {"Reminder", "+\n(notification: At the launch)\nType help for the commands.\n(sound: sub.caf)\n"}, {}},
        {"an empty line after a refusal", true, {"tab Notes", "tap Nowhere", ""}, "label", 1, {"Counted"}, {"! ", "Type help"}},
        {"a command after a refusal", true, {"tab Notes", "tap Nowhere", "screen"}, "label", 1, {"Counted"}, {"! "}},
        {"an output that is no terminal", false, {"tab Notes", "tap Nowhere"}, "label", 1, {"Counted"},
         {"! ", "\x1b[2J"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Clock::setShared(std::make_shared<ShiftedClock>());
        demo::App app;
        const auto label = waitingLabel(app);
        std::shared_ptr<AlertView> waiting;
        Driver::addCommand("work", "work", [&](const std::string&) {
            waiting = AlertView::create("Working...", "", nullptr, "");
            waiting->show();
            return DriverResult::success();
        });
        Driver::addCommand("ring", "ring", [](const std::string&) {
            SystemSound::shared().playSystemSound(kSystemSoundVibrate);
            return DriverResult::success("Rang.");
        });
        OutsideEvents::note("(notification: At the launch)");
        std::mutex looked;
        int drawn = 0;            // screens drawn over the line
        std::string lastDrawn;    // what the last one printed
        std::ostringstream out;
        TerminalSession::Options options;
        options.interactive = true;
        options.redraw = c.redraw;
        options.drawOverLine = [&](const std::function<void()>& draw) {
            const std::size_t from = out.str().size();
            draw();
            std::lock_guard<std::mutex> lock(looked);
            ++drawn;
            lastDrawn = out.str().substr(from);
        };
        // The lines typed, each once the last has been answered; then, while
        // the prompt waits, the change, and the person looks once the
        // screens it brings are drawn (10 s at the most) and a while after.
        std::vector<std::string> lines = c.typed;
        int drawnByItself = -1;
        std::string looks;
        options.readLine = [&](std::string& line) {
            if (!lines.empty()) {
                line = lines.front();
                lines.erase(lines.begin());
                return true;
            }
            int before = 0;
            {
                std::lock_guard<std::mutex> lock(looked);
                before = drawn;
            }
            // Until `count` screens were drawn by themselves (10 s at the most).
            const auto awaitDrawn = [&](int count) {
                const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
                for (;;) {
                    {
                        std::lock_guard<std::mutex> lock(looked);
                        if (drawn - before >= count || std::chrono::steady_clock::now() >= until) return;
                    }
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                }
            };
            RunLoop::main().post([&] {
                if (c.change == "label") {
                    label->setText("Counted");
                } else if (c.change == "alert" || c.change == "alert, then label") {
                    AlertView::create("Reminder", "Call the bank", nullptr, "OK")->show();
                    OutsideEvents::note("(sound: sub.caf)");
                } else if (c.change == "awaited line") {
                    OutsideEvents::note("(notification: Call the bank)", [] {});
                } else if (c.change == "wait ends") {
                    waiting->dismissWithClickedButtonIndex(0, false);
                }
            });
            if (c.change == "alert, then label") {
                awaitDrawn(1);
                RunLoop::main().post([&] { label->setText("Counted"); });
            }
            awaitDrawn(c.draws);
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            std::lock_guard<std::mutex> lock(looked);
            drawnByItself = drawn - before;
            looks = lastDrawn;
            return false;
        };
        std::istringstream in;
        EXPECT_EQ(TerminalSession::run(in, out, options), 0);
        EXPECT_EQ(drawnByItself, c.draws) << out.str();
        std::size_t at = 0;
        for (const std::string& text : c.under) {
            at = looks.find(text, at);
            EXPECT_NE(at, std::string::npos) << text << " (in this order): " << looks;
            if (at == std::string::npos) break;
            at += text.size();
        }
        for (const std::string& text : c.gone) EXPECT_EQ(looks.find(text), std::string::npos) << text << ": " << looks;
        // Nothing printed twice under one screen.
        for (const char* once : {"! ", "(sound:", "Type help", "Commands:"})
            EXPECT_EQ(looks.find(once), looks.rfind(once)) << once << ": " << looks;
        WorkerThread::cancelAndJoinAll();
        OutsideEvents::reset();
        AlertView::resetAll();
        Toolkit::reset();
    }
}

namespace {

// The words of a text, in order.
std::vector<std::string> wordsOf(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

}  // namespace

// Help's lines are broken between words at the width screens are drawn at,
// each command's text going on under where it starts (or 4 columns in from
// the command at a narrow width); nothing is left out, no word is cut, and
// what fits stays as written.
TEST_F(TerminalSessionTest, HelpIsKeptWithinTheColumnsScreensAreDrawnAtBrokenBetweenWords) {
    for (const std::string topic : {"", "all"}) {
        const std::string help = Driver::helpText(topic);
        for (const int columns : {40, 52, 60, 80, 1000}) {
            SCOPED_TRACE(topic + " at " + std::to_string(columns));
            const std::string fitted = TerminalSession::withinColumns(help, columns);
            EXPECT_EQ(wordsOf(fitted), wordsOf(help));
            std::istringstream lines(fitted), before(help);
            std::set<std::string> written;
            for (std::string line; std::getline(before, line);) written.insert(line);
            for (std::string line; std::getline(lines, line);) {
                EXPECT_LE(ScreenRenderer::displayWidth(line), columns) << line;
                EXPECT_EQ(line.find_last_not_of(' ') + 1, line.size()) << "\"" << line << "\"";
                // A line broken again goes on under its text, or 4 columns in from its command.
                if (!written.count(line) && line.rfind("   ", 0) == 0) {
                    const std::size_t indent = line.find_first_not_of(' ');
                    if (columns < 56) {
                        EXPECT_EQ(indent, 6u) << line;
                    } else {
                        EXPECT_TRUE(indent == 26 || indent == 28) << line;
                    }
                }
            }
            if (columns == 1000) {
                EXPECT_EQ(fitted, help);
            }
        }
        EXPECT_EQ(TerminalSession::withinColumns(help, 0), help);
    }
    // A line of prose goes on at its own indentation; a word longer than the row stands alone.
    EXPECT_EQ(TerminalSession::withinColumns("Commands:\n  tap ROW     taps the row\nA long line of prose here\n"
                                             "and on.\nUnbreakable_word_past_the_end x\n",
                                             20),
              "Commands:\n  tap ROW     taps\n      the row\nA long line of prose\nhere and on.\n"
              "Unbreakable_word_past_the_end\nx\n");
}

// `help` at a terminal is fitted to its width, and so is a script's with
// --columns; a script's without a width stays as written.
TEST_F(TerminalSessionTest, HelpFitsTheTerminalsWidthAndAScriptsOnlyWhenAWidthIsSet) {
    demo::App app;
    const auto widest = [](const std::string& printed) {
        const std::size_t from = printed.find("Commands:");
        std::istringstream lines(printed.substr(from == std::string::npos ? printed.size() : from));
        int widest = 0;
        for (std::string line; std::getline(lines, line) && line.rfind("> ", 0) != 0;)
            widest = std::max(widest, ScreenRenderer::displayWidth(line));
        return widest;
    };
    TerminalSession::Options terminal;
    terminal.interactive = true;
    terminal.terminalColumns = [] { return 40; };
    const std::string atTerminal = sessionReading({"help"}, terminal, 0);
    EXPECT_NE(atTerminal.find("Commands:"), std::string::npos) << atTerminal;
    EXPECT_LE(widest(atTerminal), 40) << atTerminal;
    EXPECT_EQ(wordsOf(atTerminal.substr(atTerminal.find("Commands:"))).size(),
              wordsOf(Driver::helpText()).size());

    EXPECT_GT(widest(session("help\n")), 40);
    ScreenRenderer::setFrameColumns(40);
    const std::string narrow = session("help all\n");
    ScreenRenderer::setFrameColumns(0);
    EXPECT_LE(widest(narrow), 40) << narrow;
}

// A script's line the session is told not to run is echoed with the
// refusal under it, sets the exit status as a refused command does, and the
// lines after it run.
TEST_F(TerminalSessionTest, AScriptsLineThatIsNotToBeRunIsEchoedRefusedAndTheRestRuns) {
    demo::App app;
    TerminalSession::Options options;
    options.lineRefusal = [](const std::string& line) -> std::string {
        return line.find("bad") != std::string::npos ? "! Not run: bad\n" : "";
    };
    std::istringstream in("tab Notes\n  tap bad thing\r\ntab 1\n");
    std::ostringstream out;
    EXPECT_EQ(TerminalSession::run(in, out, options), 1);
    const std::string printed = out.str();
    const std::size_t echo = printed.find("> tap bad thing\n! Not run: bad\n");
    EXPECT_NE(echo, std::string::npos) << printed;
    EXPECT_NE(printed.find("> tab 1\n", echo), std::string::npos) << printed;
    EXPECT_EQ(app.tabs->selectedIndex(), 0);
}
