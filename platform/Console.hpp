#pragma once
// The process console: lines written to standard error. Tests capture it to
// read what was written instead.

#include <string>
#include <vector>

namespace platform {

class Console {
public:
    // Writes `text` as one line (a text holding line breaks gives several lines).
    static void writeLine(const std::string& text);

    // From now on lines are collected instead of written to standard error.
    static void startCapture();
    // Ends the capture and returns the lines collected since it started.
    static std::vector<std::string> stopCapture();
};

}  // namespace platform
