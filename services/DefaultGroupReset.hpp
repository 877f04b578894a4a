#pragma once
// Keeps the defaults of new tasks pointing at groups that exist: when the
// folder, context, goal or location that new tasks take by default is
// deleted (NotificationDeletedGroupItem, by this device's user or by a sync),
// that default becomes none (0) and NotificationSettingsChanged is posted on
// the main thread. The notice is heard for the whole process, on whichever
// thread deletes; the preferences are safe to write from there.

#include <cstdint>

class DefaultGroupReset {
public:
    // Starts hearing group deletions; calling it again replaces the earlier
    // registration (the application calls it at launch).
    static void startObserving();
    static void stopObserving();
    // A group of that kind (1 folder, 2 context, 3 goal, 15 location) and
    // row id was deleted: the kind's default is cleared when it was that group.
    static void groupDeleted(std::int64_t kind, std::int64_t rowid);
};
