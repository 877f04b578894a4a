#pragma once
// The bridge to the device's reminders store (system 6.0 and later): every
// reminder not yet imported becomes a task (the task keeps the reminder's
// identifier as its calendar identifier), optionally deleted from the store
// once its task is saved, and the store is read again whenever it reports a
// change.
//
// Threads: an import runs on a worker of its own ("com.plinkora.reminders.import")
// which asks for access; the rest runs where the store answers (its own
// threads). Tasks are saved, and new places made, saved and geocoded, on the
// main thread, the import waiting for each. One import at a time: a request
// made while one runs makes that one go again 0.2 s after it ends. While
// outside events are held (HeldEvents: a purge waits) no import starts, and
// one under way writes nothing more: both go again once they are released.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/EventStore.hpp"
#include "platform/Value.hpp"

class Task;

class PZEventKit {
public:
    // Null below system 6.0; else the one bridge, made on first use.
    static PZEventKit* sharedObject();
    PZEventKit(const PZEventKit&) = delete;
    PZEventKit& operator=(const PZEventKit&) = delete;

    // Opens the reminders store when none is open.
    void startUp();
    // A new import 0.2 s from now (each call sets its own timer); also the
    // handler of the store's change notification.
    void rereadEventStore();
    // When reminders are imported (PZPrefs::reminderType 1): the import on a worker thread.
    void delayedReminderImport();
    // The import (the date is not used): nothing while lastSync lies ahead.
    void importRemindersModifiedSince(std::optional<platform::Date> date);
    // A task with the preset fields filled from the reminder, saved on the
    // main thread (waited for); whether the save went through.
    bool addTaskWithCalendarReminder(const platform::Reminder& reminder);
    // Copies the reminder's fields into the task.
    void syncTask(Task& task, const platform::Reminder& reminder);
    // Removes the reminder from the store, committed at once; a refusal is ignored.
    void removeReminderFromStore(const platform::Reminder& reminder);
    // The place of a reminder alarm (made on the main thread): a place within
    // 50 m of the same name, else any within 200 m, else a new one.
    std::int32_t findOrCreateLocation(const platform::StructuredLocation& location);
    // The folder tied to the reminders list (by identifier, else by name, then tied); 0 when none.
    std::int32_t folderIDForCalendar(const platform::ReminderCalendar& calendar);
    // The due fields as wall-clock seconds (the local-as-GMT form of the
    // date values), read in their zone, else in the device's.
    static std::int64_t unixTimeFromDateComponents(const platform::DateComponents& components);
    // Posts NotificationSyncDone (lists and counts refresh as after a sync).
    void sendNotification();

    // --- properties ---
    std::shared_ptr<platform::EventStore> reminderStore() const;
    bool haveReminderPermission() const;
    bool needsUpdate() const;
    std::optional<platform::Date> lastSync() const;
    // An import has started and not yet ended.
    bool importing() const;

    // Forgets the store, the answers seen and the observation (tests, as a new process).
    void reset();

private:
    PZEventKit() = default;
    void accessAnswered(const std::shared_ptr<platform::EventStore>& store, bool granted);
    void importReminders(const std::vector<platform::Reminder>& reminders);
    void importEnded();
    // Main thread, before each write of an import: while outside events are
    // held (HeldEvents: a purge waits) nothing is written, the import stops
    // at this reminder and goes again once they are released. Whether it is
    // held back.
    bool importHeldBack();
    bool heldBack() const;

    mutable std::mutex lock_;
    std::shared_ptr<platform::EventStore> reminderStore_;
    bool haveReminderPermission_ = false;
    bool needsUpdate_ = false;
    std::optional<platform::Date> lastSync_;
    bool importing_ = false;
    bool importAgain_ = false;
    bool heldBack_ = false;   // the import under way stops: it goes again after the hold
};
