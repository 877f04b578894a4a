#include "shell/HeldEvents.hpp"

#include <deque>
#include <utility>

namespace {

struct Hold {
    bool on = false;
    std::string until;
    std::deque<std::function<void()>> waiting;
};

Hold& theHold() {
    static Hold* hold = new Hold();   // never destroyed: events may come as the process ends
    return *hold;
}

}  // namespace

void HeldEvents::hold(std::string until) {
    theHold().on = true;
    theHold().until = std::move(until);
}

void HeldEvents::release() {
    Hold& hold = theHold();
    hold.on = false;
    hold.until.clear();
    // One at a time, each through the entry it came by (which finds nothing
    // held now); one that starts a new hold leaves the rest to its end.
    while (!hold.on && !hold.waiting.empty()) {
        std::function<void()> event = std::move(hold.waiting.front());
        hold.waiting.pop_front();
        event();
    }
}

bool HeldEvents::holding() { return theHold().on; }

const std::string& HeldEvents::heldUntil() { return theHold().until; }

bool HeldEvents::keepWhileHeld(std::function<void()> event) {
    if (!holding()) return false;
    theHold().waiting.push_back(std::move(event));
    return true;
}

std::size_t HeldEvents::waiting() { return theHold().waiting.size(); }

void HeldEvents::reset() {
    Hold& hold = theHold();
    hold.on = false;
    hold.until.clear();
    hold.waiting.clear();
}
