#pragma once
// The settings reach the disk a moment after they change, so that a process
// killed later (a crash, kill -9, a power cut) keeps them: every change of
// the user-defaults store, made on any thread, sets a save going on the
// main run loop kQuietSeconds after the last change, and no later than
// kLongestSeconds after the first change not yet saved (changes that keep
// coming, a sync's stamps, still reach the disk). Typing into a field is
// one save, not one per key. The save writes this process's changes onto
// the file as other copies left it (platform::UserDefaults). Timers run on
// the shared clock: with a pinned clock (--clock) the save comes as time is
// moved on. The clean-up's save, at the quit and in the background, stays.

class PrefsAutosave {
public:
    PrefsAutosave() = delete;

    static constexpr double kQuietSeconds = 2.0;
    static constexpr double kLongestSeconds = 6.0;

    // Main thread: watches the store from now on (a save pending from an
    // earlier start is forgotten).
    static void start();
    // Main thread: stops watching; a pending save is not made.
    static void stop();
    // A save is set going and not yet made.
    static bool pending();
};
