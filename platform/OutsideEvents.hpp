#pragma once
// What the device does outside its screen that a person would notice: a
// sound played, a vibration, a web or mail link handed to the system, a
// mail sent, a post made. Each is noted as one short line ("(sound:
// alarm.caf)", "(opened mailto:ann@example.com)"); the terminal prints the
// lines under the next screen it draws. Any thread may note; the lines are
// taken on the main thread.

#include <string>
#include <vector>

namespace platform {

class OutsideEvents {
public:
    static void note(std::string line);
    // The lines noted since the last take, oldest first.
    static std::vector<std::string> take();
    static void reset();
};

}  // namespace platform
