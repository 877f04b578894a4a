#pragma once
// The device's reminders store. The application asks for access and fetches
// reminders; both answers come on threads of the store's own (named workers,
// joined at shutdown). It can remove a reminder, a removal that the store may
// refuse. The test side plays the device: which reminders exist, whether the
// user grants access, whether removals fail, and changes made elsewhere
// (posted as kEventStoreChangedNotification).

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/Error.hpp"
#include "platform/Reminder.hpp"

namespace platform {

// Posted on the changing thread when the reminders store changed.
inline constexpr const char* kEventStoreChangedNotification = "EventStoreChangedNotification";
inline constexpr const char* kEventStoreErrorDomain = "EventStoreErrorDomain";

class EventStore {
public:
    using AccessHandler = std::function<void(bool granted, const std::optional<Error>& error)>;
    using FetchHandler = std::function<void(const std::vector<Reminder>& reminders)>;

    static std::shared_ptr<EventStore> create();

    // Asks for access to the reminders; the answer comes on another thread.
    void requestAccessToReminders(AccessHandler handler);
    // Every reminder of every reminders list, on another thread; none without access.
    void fetchAllReminders(FetchHandler handler);
    // Removes the reminder of that identifier (committed at once when asked).
    // False, with the error, when the store refuses; the reminder then stays.
    bool removeReminder(const Reminder& reminder, bool commit, Error* error);

    // --- the device (tests) ---
    // Whether the user grants access (yes unless set).
    static void setAccessGranted(bool granted);
    static void addReminder(Reminder reminder);
    static std::vector<Reminder> reminders();
    static void setRemovalFails(bool fails);
    // While held, answers wait; releasing starts every waiting one.
    static void holdAnswers(bool hold);
    // Something else changed the store: posts kEventStoreChangedNotification on the calling thread.
    static void postStoreChanged();
    // No reminders, access granted, removals succeed, nothing held (answers already on their way still come).
    static void reset();

private:
    EventStore() = default;
};

}  // namespace platform
