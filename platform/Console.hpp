#pragma once
// The process console: lines written to standard error. Tests capture it to
// read what was written instead. Standard error is written as the
// application's standard output is (DescriptorOutput): a line waits for an
// output that takes nothing for now (a terminal nobody reads) only until
// waiting is stopped.

#include <functional>
#include <string>
#include <vector>

namespace platform {

class Console {
public:
    // Writes `text` as one line (a text holding line breaks gives several lines).
    static void writeLine(const std::string& text);

    // Set (by a terminal front end whose prompt shares the terminal with
    // standard error), each line is written by handing its write to
    // `around`, which runs it where it does not cut through the line being
    // typed (above the prompt, which it then draws again). Unset: written
    // as it comes. `around` runs on the writer's thread, without the
    // console's lock.
    static void setWriteAround(std::function<void(const std::function<void()>& write)> around);

    // From any thread, at any time (the application leaving): a line
    // waiting for standard error now ends, and no later one waits for it
    // (what it takes at once still goes out; after a line cut short nothing
    // more is written there); see DescriptorOutput::stopWaiting.
    static void stopWaiting();

    // From now on lines are collected instead of written to standard error.
    static void startCapture();
    // Ends the capture and returns the lines collected since it started.
    static std::vector<std::string> stopCapture();
};

}  // namespace platform
