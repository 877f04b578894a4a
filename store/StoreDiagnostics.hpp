#pragma once
// Console output of the record store: failed statement preparations and
// schema-upgrade notes. Goes through one place so that the console and the
// call-stack capture of the platform can take it over.

#include <string>

namespace store_diagnostics {

// One line on the console.
void consoleLine(const std::string& text);
// The innermost `frames` frames of the caller's call stack, one line each
// (the frame of this function itself is skipped).
void writeCallStackToConsole(int frames);

}  // namespace store_diagnostics
