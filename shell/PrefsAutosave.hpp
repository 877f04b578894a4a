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
//
// A save that fails (a full disk, a folder that cannot be written) leaves
// the changes in memory and is tried again kRetrySeconds later, and again
// until one goes through. Its failure is said once on the screen, in an alert
// with the reason ("Settings Not Saved"), not at every try: again only
// after a save has gone through and a later one failed.

namespace platform {
class Error;
}

class PrefsAutosave {
public:
    PrefsAutosave() = delete;

    static constexpr double kQuietSeconds = 2.0;
    static constexpr double kLongestSeconds = 6.0;
    static constexpr double kRetrySeconds = 10.0;

    // Main thread: watches the store from now on (a save pending from an
    // earlier start is forgotten).
    static void start();
    // Main thread: stops watching; a pending save is not made.
    static void stop();
    // A save is set going and not yet made.
    static bool pending();
    // Main thread: writes the settings at once, for a screen about to say
    // they are saved (the account pages' "Success"); false, with `reason`,
    // when they could not be written. The screen then says so itself: the
    // autosave tries again as after a failure of its own, and does not say
    // it again until a save has gone through.
    static bool saveNow(platform::Error& reason);
};
