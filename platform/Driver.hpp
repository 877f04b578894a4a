#pragma once
// The driver: what a user does to the visible screen, as commands. Tests call
// the operations directly; the terminal front end reads command lines
// ("tap 0.1", "type Buy milk", "back", "tab 2", "answer OK", "wait 5" ...;
// `helpText()` lists them). Every command runs the main run loop until it is
// idle afterwards, so completions and posted work have run.

#include <functional>
#include <string>
#include <vector>

#include "platform/Geometry.hpp"

namespace platform {

class TableView;
class View;
class ViewController;
class NavigationController;

struct DriverResult {
    bool ok = true;
    std::string message;  // what went wrong, or a short note
    static DriverResult success(std::string note = "") { return {true, std::move(note)}; }
    static DriverResult failure(std::string why) { return {false, std::move(why)}; }
};

class Driver {
public:
    // Runs one command line; an empty line does nothing.
    static DriverResult run(const std::string& commandLine);
    // Whether the line's command takes the rest of its line as written (what
    // `type`, `paste` and `map pin` take, and added commands made so): a "#"
    // in it is text, not a comment. The text is what follows the command's
    // words and one separating space.
    static bool takesFreeText(const std::string& commandLine);
    // Whether a "#" after a space in the line belongs to what the command
    // names rather than starting a comment: a free-text command's line, or
    // `tap` whose whole target (a title, a row and a control in it) names
    // something on screen, as "tap Buy stamps #errands" names a row so titled.
    static bool takesWholeLine(const std::string& commandLine);
    // The commands used most (fits a 24-line terminal); "all": every command.
    static std::string helpText(const std::string& topic = "");
    static bool isAddedCommand(const std::string& name);

    // Commands the application adds (what only it can do: deliver events
    // from outside). The name is one word, matched without regard to case;
    // `usage` is its line in the help text. A command added again replaces
    // the earlier one; the toolkit's own commands cannot be replaced. A
    // command of `freeText` gets the rest of its line as written (leading
    // spaces and "#" kept); the others get it without the spaces around.
    using CommandHandler = std::function<DriverResult(const std::string& argument)>;
    static void addCommand(const std::string& name, const std::string& usage, CommandHandler handler,
                           bool freeText = false);
    static void removeAddedCommands();

    // Taps the row at an address ("1.2") of the first table on screen that has it.
    static DriverResult tapRow(IndexPath path);
    // Taps a control inside the row at an address ("0.1 Star"): a button by its
    // title, or any control by its spoken label or its image's name.
    static DriverResult tapInRow(IndexPath path, const std::string& control);
    // Taps what is titled so: a row, a bar button, a button, a tab, or a text field by its placeholder.
    static DriverResult tapTitled(const std::string& title);
    static DriverResult back();
    static DriverResult selectTab(const std::string& indexOrTitle);
    // Typing goes to the first responder, one change per character.
    static DriverResult type(const std::string& text);
    static DriverResult paste(const std::string& text);
    static DriverResult pressReturn();
    static DriverResult backspace();
    // Undoes the last undoable change of the text being edited.
    static DriverResult undo();
    // Puts the caret of the text being edited at a position: "start", "end",
    // or a number of characters from the start.
    static DriverResult moveCaret(const std::string& position);
    static DriverResult endEditing();
    // Flips the switch in a row ("0.1") or titled so; without an argument the only switch on screen.
    static DriverResult toggle(const std::string& target);
    // Chooses a segment (by index or title) of the segmented control in a row, or the first one on screen.
    static DriverResult chooseSegment(const std::string& segment, const std::string& target);
    // Moves a slider (by its spoken label; without one the first on screen) to
    // a value within its limits, as a drag would: value-changed is sent.
    static DriverResult slide(const std::string& value, const std::string& target);
    static DriverResult swipeDelete(IndexPath path);
    static DriverResult confirmDelete();
    static DriverResult moveRow(IndexPath from, IndexPath to);
    // Presses a button of the frontmost alert or action sheet (by title or index).
    static DriverResult answer(const std::string& button);
    // Touches a row or titled view, keeps the finger down for `seconds` of the clock, lets go.
    static DriverResult hold(const std::string& target, double seconds);
    // Lets the clock and the run loop run.
    static DriverResult wait(double seconds);
    // Moves what a finger moves by a page ("down", "up") or to its "top" or
    // "bottom"; on a screen taller than the terminal, the stretch the
    // terminal shows moves first (see setFrameScroll).
    static DriverResult scroll(const std::string& direction);
    // How the terminal shows a screen taller than itself: whether it leaves
    // lines out now, and a move of the stretch it shows ("down", "up", "top",
    // "bottom") answering whether it moved. The terminal session sets it
    // while it runs; empty: the whole screen shows.
    struct FrameScroll {
        std::function<bool()> cut;
        std::function<bool(const std::string& to)> move;
    };
    static void setFrameScroll(FrameScroll frameScroll);
    static DriverResult rotate(const std::string& orientation);
    static DriverResult pick(int component, int row);
    // Turns the date picker on screen to a date ("2026-01-31", "2026-01-31 09:30",
    // "09:30"; hours and minutes for a count-down timer).
    static DriverResult pickDate(const std::string& text);
    // Follows a link of the web page on screen; without an address, taps the
    // page outside its links (its click handler's address is followed).
    static DriverResult followLink(const std::string& url);
    static DriverResult tapOutsidePopover();

    // The map on screen. A pin is named by its title or by its number ("#2",
    // counted from 1 in the order the map lists them).
    // Moves the map's centre (as a finger pans it), keeping its span.
    static DriverResult moveMapCentre(double latitude, double longitude);
    // Taps a pin: it is selected and its callout opens.
    static DriverResult tapPin(const std::string& pin);
    // Drags a pin to a coordinate (the drag starts, moves and ends there);
    // with `cancel` the drag starts and is cancelled, the pin staying put.
    static DriverResult dragPin(const std::string& pin, double latitude, double longitude, bool cancel = false);
    // Taps the button of a pin's open callout.
    static DriverResult tapCalloutButton(const std::string& pin);

    // What is on screen now: the screens shown, frontmost first, and their views.
    static std::vector<ViewController*> visibleControllers();
    static std::vector<View*> visibleViews();
    static std::vector<TableView*> visibleTables();
    static std::vector<NavigationController*> visibleNavigationControllers();

    // Parses "1.2" into an index path.
    static bool parseIndexPath(const std::string& text, IndexPath& out);
};

}  // namespace platform
