#include "platform/TerminalSession.hpp"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <chrono>
#include <functional>
#include <istream>
#include <limits>
#include <optional>
#include <sstream>
#include <utility>
#include <vector>
#include <ostream>
#include <string>
#include <thread>

#include "platform/AlertView.hpp"
#include "platform/Clock.hpp"
#include "platform/Driver.hpp"
#include "platform/OutsideEvents.hpp"
#include "platform/RunLoop.hpp"
#include "platform/ScreenRenderer.hpp"
#include "platform/Thread.hpp"
#include "platform/Utf8.hpp"

namespace platform {

namespace {

// Home the cursor and clear the terminal, so the new screen replaces the last.
constexpr const char* kClear = "\x1b[H\x1b[2J";

using Lines = std::vector<std::string>;

// The bytes of the UTF-8 character that starts at `at` (of a run of bytes
// that makes none: only those that could have continued it).
size_t characterLength(const std::string& text, size_t at) { return decodeUTF8(std::string_view(text).substr(at)).length; }

// A drawn line cut into what its first `columns` columns show (padded with
// spaces) and what follows from there on.
std::pair<std::string, std::string> splitAtColumn(const std::string& line, int columns) {
    int used = 0;
    size_t at = 0;
    while (at < line.size()) {
        const size_t n = characterLength(line, at);
        const int w = ScreenRenderer::displayWidth(line.substr(at, n));
        if (used + w > columns) break;
        used += w;
        at += n;
    }
    return {line.substr(0, at) + std::string(static_cast<size_t>(std::max(0, columns - used)), ' '), line.substr(at)};
}

// Whether a line of the frame shows nothing (only borders, pane rules and spaces).
bool blankFrameLine(const std::string& line) { return line.find_first_not_of(" |") == std::string::npos; }

// The lowest number of lines a limit keeps.
constexpr int kFewestRows = 10;

}  // namespace

namespace {

size_t leadingSpaces(const std::string& line) {
    const size_t at = line.find_first_not_of(' ');
    return at == std::string::npos ? line.size() : at;
}

// Where the text after a command starts (after two spaces or more following
// its first word), npos on a line of prose.
size_t textStart(const std::string& line) {
    const size_t gap = line.find("  ", leadingSpaces(line));
    if (gap == std::string::npos) return std::string::npos;
    const size_t at = line.find_first_not_of(' ', gap);
    return at == std::string::npos ? std::string::npos : at;
}

// The fewest columns a command's text keeps where it goes on.
constexpr int kNarrowestText = 30;

}  // namespace

std::string TerminalSession::withinColumns(const std::string& text, int columns) {
    if (columns <= 0) return text;
    Lines lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    std::string out;
    for (size_t i = 0; i < lines.size();) {
        const std::string& first = lines[i];
        const size_t indent = leadingSpaces(first), start = textStart(first);
        const bool command = start != std::string::npos;
        // The paragraph: the line, and those that go on with its text (a
        // command's, indented further; prose, as far).
        size_t end = i + 1;
        while (end < lines.size() && textStart(lines[end]) == std::string::npos &&
               leadingSpaces(lines[end]) < lines[end].size() &&
               (command ? leadingSpaces(lines[end]) > indent : leadingSpaces(lines[end]) == indent))
            ++end;
        bool fits = true;
        for (size_t j = i; j < end; ++j) fits = fits && ScreenRenderer::displayWidth(lines[j]) <= columns;
        if (fits || first.empty()) {
            for (size_t j = i; j < end; ++j) out += lines[j] + "\n";
            i = end;
            continue;
        }
        const std::string head = first.substr(0, command ? start : indent);
        std::vector<std::string> words;
        for (size_t j = i; j < end; ++j) {
            std::istringstream line(lines[j].substr(j == i ? head.size() : leadingSpaces(lines[j])));
            for (std::string word; line >> word;) words.push_back(word);
        }
        const int headWidth = ScreenRenderer::displayWidth(head);
        // Where the text goes on as written (its next line's indentation).
        const size_t on = end > i + 1 ? leadingSpaces(lines[i + 1]) : head.size();
        const size_t hang = !command || columns - static_cast<int>(on) >= kNarrowestText ? on : indent + 4;
        std::string row = head;
        int width = headWidth;
        bool empty = true;   // nothing but the head or the hang on the row yet
        for (const std::string& word : words) {
            const int w = ScreenRenderer::displayWidth(word);
            if (!empty && width + 1 + w > columns) {
                out += row + "\n";
                row = std::string(hang, ' ');
                width = static_cast<int>(hang);
                empty = true;
            } else if (empty && width + w > columns && width > static_cast<int>(hang)) {
                // Not even its first word fits after the command.
                while (!row.empty() && row.back() == ' ') row.pop_back();
                out += row + "\n";
                row = std::string(hang, ' ');
                width = static_cast<int>(hang);
            }
            if (!empty) {
                row += ' ';
                ++width;
            }
            row += word;
            width += w;
            empty = false;
        }
        out += row + "\n";
        i = end;
    }
    return out;
}

std::string TerminalSession::withinRows(const std::string& screen, int rows) {
    Stretch fromTop;
    return withinRows(screen, rows, fromTop);
}

std::string TerminalSession::withinRows(const std::string& screen, int rows, Stretch& stretch) {
    stretch.shown = stretch.total = stretch.page = 0;
    // The frame's lines start with its border; the boxes below it are indented.
    Lines frame, above;
    std::istringstream in(screen);
    for (std::string line; std::getline(in, line);)
        (above.empty() && !line.empty() && (line[0] == '+' || line[0] == '|') ? frame : above).push_back(line);
    const int limit = rows <= 0 ? 0 : std::max(kFewestRows, rows);
    constexpr size_t kTop = 3, kBottom = 3;
    if (limit == 0 || static_cast<int>(frame.size() + above.size()) <= limit || frame.size() <= kTop + kBottom) {
        stretch.first = 0;
        return screen;
    }
    const int width = ScreenRenderer::displayWidth(frame.front());
    const int overlayHeight = static_cast<int>(above.size());
    // Laid over the frame's middle, below its title bar and above its tab bar
    // and the line that says what was left out.
    const bool laidOver = overlayHeight > 0 && overlayHeight + static_cast<int>(kTop + kBottom) + 1 <= limit;
    const int budget = laidOver ? limit : std::max(static_cast<int>(kTop + kBottom + 1), limit - overlayHeight);
    for (size_t i = frame.size() - kBottom; static_cast<int>(frame.size()) > budget && i-- > kTop;)
        if (blankFrameLine(frame[i])) frame.erase(frame.begin() + static_cast<std::ptrdiff_t>(i));
    size_t middleEnd = frame.size() - kBottom;
    if (static_cast<int>(frame.size()) > budget) {
        // The middle's lines from `first` on, as many as fit with the marks
        // of what is left out above and below (the last stretch ends with
        // the middle's last line, without a mark below).
        const int total = static_cast<int>(frame.size() - kTop - kBottom);
        const int room = budget - static_cast<int>(kTop + kBottom);
        const int first = room < 3 ? 0 : std::clamp(stretch.first, 0, total - (room - 1));
        const int shown = first == 0 ? room - 1 : first + room - 1 >= total ? total - first : room - 2;
        const int below = total - first - shown;
        auto mark = [&](const std::string& arrow, int count, const std::string& where) {
            const std::string note = arrow + " " + std::to_string(count) + (count == 1 ? " more line " : " more lines ") +
                                     where + ": scroll " + (arrow == "v" ? "down" : "up");
            return "| " + ScreenRenderer::fit(note, width - 4) + " |";
        };
        Lines cut(frame.begin(), frame.begin() + kTop);
        if (first > 0) cut.push_back(mark("^", first, "above"));
        cut.insert(cut.end(), frame.begin() + static_cast<std::ptrdiff_t>(kTop) + first,
                   frame.begin() + static_cast<std::ptrdiff_t>(kTop) + first + shown);
        middleEnd = cut.size();
        if (below > 0) cut.push_back(mark("v", below, "below"));
        cut.insert(cut.end(), frame.end() - static_cast<std::ptrdiff_t>(kBottom), frame.end());
        frame = std::move(cut);
        stretch = {first, shown, total, std::max(1, room - 2)};
    } else {
        stretch.first = 0;
    }
    if (!laidOver) {
        frame.insert(frame.end(), above.begin(), above.end());
    } else {
        // A short frame makes room with blank lines.
        const std::string blank = "| " + std::string(static_cast<size_t>(width - 4), ' ') + " |";
        while (middleEnd < kTop + above.size()) {
            frame.insert(frame.begin() + static_cast<std::ptrdiff_t>(middleEnd), blank);
            ++middleEnd;
        }
        // Flush with the frame's right border.
        int widest = 0, indent = width;
        for (const auto& l : above) {
            widest = std::max(widest, ScreenRenderer::displayWidth(l));
            indent = std::min(indent, static_cast<int>(std::min(l.find_first_not_of(' '), l.size())));
        }
        const int boxWidth = std::min(widest - indent, width - 4);
        const int column = width - 2 - boxWidth;
        size_t row = middleEnd - above.size();
        for (const auto& l : above) {
            std::string& line = frame[row++];
            const std::string box = ScreenRenderer::fit(splitAtColumn(l, indent).second, boxWidth);
            line = splitAtColumn(line, column).first + box + splitAtColumn(line, column + boxWidth).second;
        }
    }
    std::string out;
    for (auto& l : frame) {
        while (!l.empty() && l.back() == ' ') l.pop_back();
        out += l + "\n";
    }
    return out;
}

bool TerminalSession::moveStretch(Stretch& stretch, const std::string& to) {
    const bool moreBelow = stretch.total > 0 && stretch.first + stretch.shown < stretch.total;
    const bool moreAbove = stretch.total > 0 && stretch.first > 0;
    if (to == "down" && moreBelow) stretch.first += stretch.shown;
    else if (to == "up" && moreAbove) stretch.first = std::max(0, stretch.first - stretch.page);
    else if (to == "bottom" && moreBelow) stretch.first = stretch.total;  // clamped when drawn
    else if (to == "top" && moreAbove) stretch.first = 0;
    else return false;
    return true;
}

std::string TerminalSession::withoutComment(const std::string& line) {
    size_t start = line.find_first_not_of(" \t\r\n");
    if (start == std::string::npos || line[start] == '#') return "";
    // Typed text, a pin's name, a title drawn with a "#": a "#" in it is part of it.
    if (line.find('#') == std::string::npos || Driver::takesWholeLine(line)) return line;
    // Where a comment could start: a "#" after a space or tab, outside quotes.
    std::vector<size_t> starts;
    char quote = 0;
    for (size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            // Only a quote that opens a word opens a quoted text ("don't" stays a word).
            if (i == 0 || line[i - 1] == ' ' || line[i - 1] == '\t') quote = c;
        } else if (c == '#' && i > 0 && (line[i - 1] == ' ' || line[i - 1] == '\t')) {
            starts.push_back(i);
        }
    }
    if (starts.empty()) return line;
    // The longest title before a comment that names something (a title
    // holding a "#" with a comment after it); else the first "#" starts it.
    for (size_t k = starts.size(); k-- > 1;)
        if (Driver::takesWholeLine(line.substr(0, starts[k]))) return line.substr(0, starts[k]);
    return line.substr(0, starts.front());
}

int TerminalSession::run(std::istream& in, std::ostream& out, bool interactive) {
    Options options;
    options.interactive = interactive;
    return run(in, out, options);
}

namespace {

// On a pinned clock (a script's deterministic time) work running in the
// background (a sync, a count) ends, and what it handed to the main thread
// runs, before the screen is shown: each screen shows where it led, however
// fast the machine. Bounded by a minute of real time.
void settleBackgroundWork() {
    if (!dynamic_cast<ManualClock*>(Clock::sharedPtr().get())) return;
    RunLoop::main().runUntil([] { return WorkerThread::runningCount() == 0; }, 60.0);
    RunLoop::main().runUntilIdle();
}

// The running session's way out, and its status so far (main thread only):
// what a leave asked for calls.
struct Leaving {
    const std::function<void(int)>* leaveNow = nullptr;
    const int* status = nullptr;
};
Leaving gRunning;
// A leave asked for and not yet taken (any thread).
std::atomic<bool> gLeaveAsked{false};
// The session's leaveNow runs (main thread only).
bool gLeaving = false;
// The thread reading the next line, while one is awaited (main thread only):
// a leave lets it go (it may be blocked in a read that never returns).
std::thread* gReader = nullptr;

// While a line is typed at a terminal, the screen as it would be drawn now
// is drawn over the line once it differs from the one drawn last: at once
// when another sheet is in front (an alert that came by itself, a wait that
// ended) or a line under the screen has something waiting for it to be
// shown (an alarm's); otherwise once the change has settled (the screen the
// same at two looks a quarter of a second apart, or changing for longer
// than 1.25 s), never sooner than a second after the last screen. The
// screen is looked at a quarter of a second after work ran, not after each
// pass of the loop: rendering is cheap, but not free.
class LiveScreen {
public:
    static constexpr double kNotAgain = std::numeric_limits<double>::infinity();

    // After work ran, and when the time it returned last has passed: whether
    // to draw (`draw`, which ends in drawn()), and the seconds of real time
    // after which to look again though no work runs. `render` gives the
    // screen as drawn() is handed it.
    double look(bool sheetChanged, const std::function<std::string()>& render, const std::function<void()>& draw) {
        const auto now = Steady::now();
        const OutsideEvents::Waiting waiting = OutsideEvents::waiting();
        if (sheetChanged || waiting == OutsideEvents::Waiting::LinesAwaited) {
            draw();
            return kNotAgain;
        }
        if (!lookAt_) lookAt_ = now + kLookAfter;
        if (now < *lookAt_) return secondsUntil(*lookAt_, now);
        std::string screen = render();
        if (screen == drawn_ && waiting == OutsideEvents::Waiting::Nothing) {
            lookAt_.reset();
            changedSince_.reset();
            return kNotAgain;
        }
        const bool settled = changedSince_ && screen == lastLook_;
        if (!changedSince_) changedSince_ = now;
        lastLook_ = std::move(screen);
        if (settled || now - *changedSince_ >= kLongestChange) {
            if (now >= lastDrawn_ + kFewestApart) {
                draw();
                return kNotAgain;
            }
            lookAt_ = lastDrawn_ + kFewestApart;
        } else {
            lookAt_ = now + kLookAfter;
        }
        return secondsUntil(*lookAt_, now);
    }

    // A screen was drawn now, showing `screen`.
    void drawn(std::string screen) {
        drawn_ = std::move(screen);
        lastDrawn_ = Steady::now();
        lookAt_.reset();
        changedSince_.reset();
        lastLook_.clear();
    }

private:
    using Steady = std::chrono::steady_clock;
    static constexpr auto kLookAfter = std::chrono::milliseconds(250);
    static constexpr auto kLongestChange = std::chrono::milliseconds(1250);
    static constexpr auto kFewestApart = std::chrono::seconds(1);

    static double secondsUntil(Steady::time_point then, Steady::time_point now) {
        return std::chrono::duration<double>(then - now).count();
    }

    std::string drawn_;                            // the screen drawn last
    Steady::time_point lastDrawn_{};
    std::optional<Steady::time_point> lookAt_;         // the next look, once work ran
    std::optional<Steady::time_point> changedSince_;   // the first look that found a change
    std::string lastLook_;                         // what that look, or the last one since, found
};

// The next line, read on a thread of its own while this, the main thread,
// runs the main run loop: timers fall due and what workers hand to the main
// thread (a recount's results) is taken while the user types or a pipe is
// quiet, as on the device, not only once the next command comes. The line is
// handed over through the loop itself; the reader ends before this returns,
// unless a leave asked for meanwhile ends the process from within the loop.
// A leave asked for before (the last screen found the output closed) is
// taken first, and no line is asked for.
// The terminal's signals (a resize, a stop) go to the reader meanwhile
// (workers start with them blocked), where a line editor that catches them
// expects them; those that end the process are blocked in every thread by a
// caller that takes them itself (requestLeave), and no line editor sees them.
// `meanwhile` runs after each pass of the loop that ran something while the
// line is awaited, and again after the real seconds it returns.
bool readWhileRunning(const std::function<bool(std::string&)>& readLine, std::string& line,
                      const std::function<double()>& meanwhile) {
    if (gLeaveAsked.load()) RunLoop::main().runUntilIdle();
    bool read = false, handed = false;
    std::thread reader([&] {
        setCurrentThreadName("terminal.input");
        read = readLine(line);
        RunLoop::main().post([&handed] {
            // A line that ends as the application leaves (its reader let go)
            // is not the session's any more: the leave's clean-up runs the loop.
            if (gLeaving) return;
            handed = true;
            RunLoop::main().stop();
        });
    });
    sigset_t before;
    pthread_sigmask(SIG_BLOCK, &terminalSignals(), &before);
    gReader = &reader;
    while (!handed)
        RunLoop::main().run([&] { return handed ? LiveScreen::kNotAgain : meanwhile(); });
    gReader = nullptr;
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    if (reader.joinable()) reader.join();
    return read;
}

}  // namespace

void TerminalSession::requestLeave() {
    gLeaveAsked.store(true);
    RunLoop::main().post([] {
        gLeaveAsked.store(false);
        const Leaving running = std::exchange(gRunning, {});
        if (!running.leaveNow || !*running.leaveNow) return;
        // The process ends from here: a reader still waiting for its line is let go, not joined.
        if (gReader && gReader->joinable()) gReader->detach();
        gLeaving = true;
        (*running.leaveNow)(*running.status);
        gLeaving = false;   // (a leaveNow that returns: tests)
    });
}

int TerminalSession::run(std::istream& in, std::ostream& out, const Options& options) {
    const bool interactive = options.interactive;
    int status = 0;
    gRunning = {&options.leaveNow, &status};
    const std::function<bool(std::string&)> readLine = [&](std::string& line) {
        if (options.readLine) return options.readLine(line);
        if (interactive) out << "> " << std::flush;
        return static_cast<bool>(std::getline(in, line));
    };
    // A screen taller than the terminal shows a stretch of its middle, which
    // `scroll` moves; another screen starts at its top.
    Stretch stretch;
    std::vector<ViewController*> stretchOf;
    Driver::setFrameScroll({[&] { return stretch.total > 0; },
                            [&](const std::string& to) { return moveStretch(stretch, to); }});
    struct Unset {
        ~Unset() {
            Driver::setFrameScroll({});
            gRunning = {};
        }
    } unset;
    // What the last screen drawn showed (as drawn before it was kept within
    // the terminal's rows), and the sheet it showed in front.
    std::shared_ptr<ButtonSheet> sheetDrawn;
    LiveScreen live;
    // Where each screen replaces the last: the lines printed under the
    // screens since the last line was typed (what happened outside the
    // screen with the last command, its answer, and the lines that came by
    // themselves since, oldest first; at the launch, the first screen's and
    // the hint). A screen that comes by itself draws them again under it, so
    // what a command printed stays readable while the prompt waits; the next
    // command, or an empty line, starts them anew.
    std::string linesUnder;
    // The screen, then what happened outside it, then the command's answer;
    // `byItself`: a screen drawn while the prompt waits, with no answer.
    auto show = [&](const std::string& answer, bool byItself) {
        if (options.terminalColumns) ScreenRenderer::setColumnLimit(options.terminalColumns());
        std::string screen = ScreenRenderer::renderKeyWindow();
        const std::string whole = screen;
        // A line for the command's answer and one for the prompt.
        if (options.terminalRows) {
            if (std::vector<ViewController*> now = Driver::visibleControllers(); now != stretchOf) {
                stretch.first = 0;
                stretchOf = std::move(now);
            }
            screen = withinRows(screen, options.terminalRows() - 2, stretch);
        }
        std::string outside;
        for (const auto& line : OutsideEvents::take()) outside += ScreenRenderer::visible(line) + "\n";
        if (!options.redraw) {
            // Nothing printed goes: the answer, then the screen it led to.
            out << answer << screen << outside;
        } else if (byItself) {
            linesUnder += outside;
            out << kClear << screen << linesUnder;
        } else {
            linesUnder = outside + answer;
            out << kClear << screen << linesUnder;
        }
        out << std::flush;
        // Only now is what happened outside the screen in front of the user
        // (unless the output could not be written), and so is the sheet in front.
        std::shared_ptr<ButtonSheet> front = ButtonSheet::frontmostSheet();
        if (out) {
            OutsideEvents::shown();
            if (front) front->markDrawn();
        }
        sheetDrawn = std::move(front);
        live.drawn(whole);
    };
    // While a line is typed at a terminal: what changed meanwhile is drawn
    // over the line being typed (see LiveScreen).
    const auto drawWhatChanged = [&]() -> double {
        if (!options.drawOverLine) return LiveScreen::kNotAgain;
        return live.look(ButtonSheet::frontmostSheet() != sheetDrawn, ScreenRenderer::renderKeyWindow,
                         [&] { options.drawOverLine([&] { show("", true); }); });
    };
    RunLoop::main().runUntilIdle();
    settleBackgroundWork();
    show("", false);
    // Out before the line's reader prompts (a line editor writes on its own);
    // the first thing a newcomer reads stays like a command's answer.
    if (interactive) {
        const std::string hint = "Type help for the commands.\n";
        out << hint << std::flush;
        if (options.redraw) linesUnder += hint;
    }
    std::string line;
    while (readWhileRunning(readLine, line, drawWhatChanged)) {
        // Work that fell due as the line ended runs first.
        RunLoop::main().runUntilIdle();
        if (options.lineRefusal) {
            if (const std::string refusal = options.lineRefusal(line); !refusal.empty()) {
                if (!interactive) {
                    // Echoed as the command it would have been, as a refused one is.
                    std::string echoed = line;
                    while (!echoed.empty() && (echoed.back() == '\r' || echoed.back() == '\n')) echoed.pop_back();
                    echoed.erase(0, std::min(echoed.size(), echoed.find_first_not_of(" \t")));
                    out << "> " << ScreenRenderer::visible(echoed) << "\n";
                    status = 1;
                }
                show(refusal, false);
                continue;
            }
        }
        std::string command = withoutComment(line);
        size_t start = command.find_first_not_of(" \t\r");
        if (start == std::string::npos) {
            // At a terminal an empty line draws the screen again, as it is now.
            if (options.drawOverLine) options.drawOverLine([&] { show("", false); });
            continue;
        }
        command = command.substr(start);
        // The line's end goes; the spaces before it only where they are no text.
        const bool freeText = Driver::takesFreeText(command);
        while (!command.empty() && (command.back() == '\r' || command.back() == '\n' ||
                                    (!freeText && (command.back() == ' ' || command.back() == '\t'))))
            command.pop_back();
        if (command == "quit" || command == "exit") break;
        if (!interactive) out << "> " << ScreenRenderer::visible(command) << "\n";
        DriverResult r = Driver::run(command);
        settleBackgroundWork();
        std::string answer;
        if (!r.ok) {
            answer = "! " + ScreenRenderer::visible(r.message) + "\n";
            if (!interactive) status = 1;
        } else if (!r.message.empty()) {
            answer = ScreenRenderer::visible(r.message);
            if (answer.back() != '\n') answer += "\n";
            if (command == "help" || command.rfind("help ", 0) == 0) {
                // Under the screen as it stands, which it leaves in place
                // (the list fills a terminal's page), at the width screens
                // are drawn at (the terminal's, or --columns).
                answer = withinColumns(answer, options.terminalColumns ? options.terminalColumns()
                                                                        : ScreenRenderer::frameColumns());
                out << answer << std::flush;
                linesUnder = answer;
                continue;
            }
        }
        show(answer, false);
    }
    return status;
}

}  // namespace platform
