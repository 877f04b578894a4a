#pragma once
// The terminal front end's loop: reads driver commands line by line, runs
// the main run loop between them (also while the next line is awaited: it is
// read on a thread of its own) and prints the screen after each. From a
// terminal it prompts; from a script or a pipe it echoes each command instead,
// so a session can be read back. "quit" (or "exit") or the end of the input
// ends it; empty lines and lines starting with "#" are skipped, and a " #"
// after a command (outside quotes) starts a comment, unless the command takes
// the rest of its line as text (`type`, `paste`, `map pin`: see
// Driver::takesFreeText), which keeps it as written. What the device did outside its
// screen (a sound, an opened link) is printed under the screen, a line each.
// On a pinned clock (ManualClock) the workers running after a command (a
// sync) end before its screen is shown, so a script's screens do not depend
// on the machine's speed.

#include <functional>
#include <iosfwd>
#include <string>

namespace platform {

class TerminalSession {
public:
    struct Options {
        // Prompts and help for a person; a script's commands are echoed instead.
        bool interactive = false;
        // Each screen replaces the last (both ends are a terminal).
        bool redraw = false;
        // Reads the next line, prompting as it likes; false at the end of the
        // input. Unset: lines are read from the stream given to run, with a
        // "> " prompt when interactive.
        std::function<bool(std::string& line)> readLine;
        // Asked after each line read, with the line: why it is not to be
        // run (an answer's line, "! ..."), drawn under the screen as a
        // refused command's answer is (a script's line echoed before it, and
        // the exit status 1 as for a refused command); "" to run it. Unset:
        // every line is run.
        std::function<std::string(const std::string& line)> lineRefusal;
        // While a line is awaited from a terminal, on the main thread: calls
        // `draw` (which writes a screen anew) over the line being typed,
        // then shows the prompt again under it with what was typed so far.
        // Where screens replace the last (redraw), a screen drawn so keeps
        // under it what was printed under the screens since the last line
        // was typed (a command's answer, what happened outside the screen),
        // then what happened outside it since.
        // Set, a wait the screen shows (an alert without buttons) that ends
        // or is replaced meanwhile has the screen drawn again at once, and so
        // does an empty line. Unset: screens come only with commands (a
        // script's, a pipe's).
        std::function<void(const std::function<void()>& draw)> drawOverLine;
        // The terminal's width in columns now (0: unknown); the frame is kept
        // within it. Asked before each screen.
        std::function<int()> terminalColumns;
        // The terminal's height in lines now (0: unknown); the screen, with
        // a line for the command's answer and one for the prompt, is kept
        // within it. Asked before each screen.
        std::function<int()> terminalRows;
        // Leaves the process from wherever the main thread is when a leave
        // is asked for (requestLeave), called once: handed the status the
        // session has so far, it does what follows the session's end (the
        // application's termination, ...) and ends the process, without
        // returning. Unset: a leave asked for does nothing.
        std::function<void(int status)> leaveNow;
    };

    // The exit status: 0, or 1 when a command of a script was refused.
    static int run(std::istream& in, std::ostream& out, bool interactive);
    static int run(std::istream& in, std::ostream& out, const Options& options);

    // From any thread (the one that takes the signals that end the process,
    // or one whose write found the output closed): the running session's
    // leaveNow is called on the main thread the first time the main run loop
    // takes work after this, whether a line is awaited (its reader is let go
    // as it is, maybe blocked in its read: leaveNow ends that read if it
    // must, or the process ends under it) or a command runs (a wait, a sync
    // settling, at their next pass of the loop, so a long one does not hold
    // the leave back). Asked as a command ends (its screen found the output
    // closed), it is taken before another line is asked for. A line handed
    // over once leaveNow runs is not taken. Asked while no session runs (the
    // application launching), the next session's first pass of the loop
    // takes it; after the last session (the application leaving already)
    // nothing takes it.
    static void requestLeave();

    // The stretch of a frame's middle (the lines between its top and its
    // bottom) that a terminal too short for the frame shows.
    struct Stretch {
        int first = 0;  // the first line shown; in: the one wanted (clamped)
        int shown = 0;  // out: how many lines are shown
        int total = 0;  // out: how many lines the middle has (0: nothing was left out)
        int page = 0;   // out: how many lines show between the marks of both directions
    };

    // A screen (as ScreenRenderer draws it: the frame, then the boxes of
    // sheets, popovers and the alert below it) kept within `rows` lines (at
    // least 10; 0: as it is): the frame's top (border, title bar, rule) and
    // bottom (tab bar, border) stay, its blank lines go first, then what
    // lies outside the stretch shown (from its top unless `stretch` says
    // otherwise), and a line above and one below say how many lines are left
    // out there; the boxes are laid over the frame's lower right, as they lie
    // over the screen, instead of below it.
    static std::string withinRows(const std::string& screen, int rows);
    static std::string withinRows(const std::string& screen, int rows, Stretch& stretch);
    // Moves a stretch as drawn last "down" or "up" a page (the first line
    // shown follows the last one shown, or the other way round), or to the
    // "top" or "bottom"; whether it moved.
    static bool moveStretch(Stretch& stretch, const std::string& to);

    // A text of lines such as help's (a command, spaces, what it does; its
    // lines that go on indented further; or lines of prose) kept within
    // `columns` (0: as it is): a command's or a paragraph's lines that do
    // not fit are broken again between words, going on where its text goes
    // on as written (4 columns in from the command where that leaves less
    // than 30 columns); what fits stays as written.
    static std::string withinColumns(const std::string& text, int columns);

    // The command with a trailing comment (" # ..." outside quotes) taken off;
    // a line of a free-text command, or a tap whose whole target names
    // something on screen, as it is; "" for a comment line.
    static std::string withoutComment(const std::string& line);
};

}  // namespace platform
