#pragma once
// The interactive prompt: reads a line with editing and history (libedit),
// "> " as its prompt. Used only when standard input is a terminal. libedit is
// loaded when the prompt is first shown; without it the prompt reads plain lines.

#include <string>

// False at the end of the input (Ctrl-D).
bool readEditedLine(std::string& line);

// The terminal's width in columns, 0 when standard output is not a terminal.
int terminalColumns();
// The terminal's height in lines, 0 when standard output is not a terminal.
int terminalRows();

// The modes of the terminal on standard input as they were at the launch,
// kept before anything changes them (the line editor has its own while it
// reads a line), and put back when the application leaves while a line may
// be read (a signal ends it). Both do nothing unless standard input is a
// terminal; restoring does nothing either while the process is not in the
// terminal's foreground (the terminal is then another's).
void keepTerminalModes();
void restoreTerminalModes();
