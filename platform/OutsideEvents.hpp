#pragma once
// What the device does outside its screen that a person would notice: a
// sound played, a vibration, a web or mail link handed to the system, a
// mail sent, a post made. Each is noted as one short line ("(sound:
// alarm.caf)", "(opened mailto:ann@example.com)"); the terminal prints the
// lines under the next screen it draws. Any thread may note; the lines are
// taken on the main thread.

#include <functional>
#include <string>
#include <vector>

namespace platform {

class OutsideEvents {
public:
    static void note(std::string line);
    // As note; `shown` runs once the line has been taken and the taker has
    // said that what it took is shown (shown()). Such a line is never
    // dropped for too many waiting (the oldest line without one goes
    // instead); one forgotten by reset() never runs it.
    static void note(std::string line, std::function<void()> shown);
    // The lines noted since the last take, oldest first.
    static std::vector<std::string> take();
    // What waits to be taken, without taking it: nothing, lines, or lines
    // of which one has something waiting for it to be shown (note's `shown`).
    enum class Waiting { Nothing, Lines, LinesAwaited };
    static Waiting waiting();
    // The lines taken so far are in front of the user (printed and flushed):
    // what waited for that runs, on the calling thread, in the order noted.
    static void shown();
    static void reset();
};

}  // namespace platform
