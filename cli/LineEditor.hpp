#pragma once
// The interactive prompt: reads a line with editing and history (libedit),
// "> " as its prompt. Used only when standard input is a terminal. libedit is
// loaded when the prompt is first shown; without it (or without a UTF-8
// character type, see useUtf8CharacterType) the prompt reads plain lines.
// What the terminal sends is read as UTF-8; bytes that make no character
// are kept in the line as characters that stand for them (see
// lineCharacters), drawn as U+FFFD, so a line holding them is known by what
// it holds wherever it came from (typed, edited, brought back from the
// history): it is not to be run (editedLineRefusal), and is kept in the
// history to be mended.

#include <functional>
#include <string>

// False at the end of the input (Ctrl-D), and once the reading has ended
// (endLineEditing).
bool readEditedLine(std::string& line);

// Why a line readEditedLine handed over is not to be run, as an answer's
// line ("! Not run: ..."): it holds characters standing for bytes that make
// no character (named), shown as U+FFFD. "" when it is to be run.
std::string editedLineRefusal(const std::string& line);

// From the main thread while a line is read: `draw` writes over the line
// being typed (a screen drawn anew), with the read held between two keys
// meanwhile (it waits for it a second at the most: a line editor held
// writing to a terminal that takes nothing is drawn over as it is); the
// prompt and what was typed so far are then drawn again under it. No read
// starts or ends while `draw` runs. Without a read under way, `draw` alone.
void drawOverEditedLine(const std::function<void()>& draw);

// From any thread: as drawOverEditedLine, for `write` writing lines above
// the prompt (the console's, on the same terminal): the prompt's line (and
// every row of a typed line that wraps) is wiped first, and the prompt and
// what was typed so far come again under what `write` wrote. Without a read under way, `write` alone; and so when
// a draw over the line holds it for more than a second (the writer may
// hold what that draw waits for).
void writeAboveEditedLine(const std::function<void()>& write);

// Ends the reading of lines for good, from any thread (the application
// leaving): no read starts after this, and a read under way in the line
// editor ends as at the end of the input (the line editor puts back the
// modes it found; the line's reader is woken from its wait by a signal of
// its own, SIGRTMIN, for which a handler that does nothing is installed).
// Returns once no read is inside the line editor, or after a second at the
// most (the read then puts the kept modes back itself as it ends); so the
// modes put back after this stay.
void endLineEditing();

// The terminal's width in columns, 0 when standard output is not a terminal.
int terminalColumns();
// The terminal's height in lines, 0 when standard output is not a terminal.
int terminalRows();

// The modes of the terminal on standard input as they were at the launch,
// kept before anything changes them (the line editor has its own while it
// reads a line), and put back when the application leaves (after
// endLineEditing, so that no read sets the line editor's modes again). Both
// do nothing unless standard input is a terminal; restoring does nothing
// either while the process is not in the terminal's foreground (the
// terminal is then another's).
void keepTerminalModes();
void restoreTerminalModes();
