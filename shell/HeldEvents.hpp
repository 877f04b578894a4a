#pragma once
// Outside events held while the records must stay as they are (a purge
// confirmed and not yet reported). From `hold` to `release` an event that
// would make or change a record (a link that adds a task, a position that
// marks places entered, an address answered, a reminders import) waits
// here instead of being handled; `release` handles the waiting ones in the
// order they came. Events that change no record do not come here. Main
// thread only.

#include <cstddef>
#include <functional>
#include <string>

class HeldEvents {
public:
    HeldEvents() = delete;

    // Starts holding; `until` names what the events wait for, as the
    // terminal says it ("the purge").
    static void hold(std::string until);
    // Stops holding and handles what waited, oldest first (each handler
    // goes through its entry again, which handles it now).
    static void release();
    static bool holding();
    // What the events wait for ("" while nothing holds them).
    static const std::string& heldUntil();
    // While events are held, keeps `event` (what handles the event) for the
    // release and answers true; otherwise answers false, `event` unused: the
    // caller handles the event at once.
    static bool keepWhileHeld(std::function<void()> event);
    // How many events wait.
    static std::size_t waiting();
    // Forgets the hold and what waits, handling nothing (tests, as a new process).
    static void reset();
};
