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
