/*
 * Keeps one in-memory set of reminders and switches for the whole process: EventStore objects hold
 * no state, so all of them and the static calls share a single Store behind one mutex. Access
 * requests and fetches become closures passed to answer(), which starts a worker or queues them
 * while answers are held. A closure reads the state when it runs, not when it was asked for, and
 * calls its handler after unlocking, so the handler may call the store again. Removal runs on the
 * caller's thread.
 */
#include "platform/EventStore.hpp"

#include <algorithm>
#include <mutex>

#include "platform/NotificationCenter.hpp"
#include "platform/Thread.hpp"

namespace platform {

namespace {

constexpr const char* kAnswerThreadName = "platform.eventstore.answer";

struct Store {
    std::mutex mutex;
    bool accessGranted = true;
    bool removalFails = false;
    bool holding = false;
    std::vector<Reminder> reminders;
    std::vector<std::function<void()>> held;
};

Store& store() {
    static Store* s = new Store();   // never destroyed
    return *s;
}

// Runs an answer on a thread of its own, or keeps it while answers are held.
void answer(std::function<void()> work) {
    {
        // Check and push share one lock, so a release by holdAnswers cannot fall between them and
        // leave this work stranded in the queue.
        std::lock_guard<std::mutex> lock(store().mutex);
        if (store().holding) {
            store().held.push_back(std::move(work));
            return;
        }
    }
    WorkerThread::start(kAnswerThreadName, std::move(work));
}

}  // namespace

std::shared_ptr<EventStore> EventStore::create() { return std::shared_ptr<EventStore>(new EventStore()); }

void EventStore::requestAccessToReminders(AccessHandler handler) {
    answer([handler = std::move(handler)] {
        bool granted;
        {
            std::lock_guard<std::mutex> lock(store().mutex);
            granted = store().accessGranted;
        }
        std::optional<Error> error;
        if (!granted) error = Error(kEventStoreErrorDomain, 1, "Access to reminders was refused");
        if (handler) handler(granted, error);
    });
}

void EventStore::fetchAllReminders(FetchHandler handler) {
    answer([handler = std::move(handler)] {
        // Stays empty without access, so the handler cannot tell a refusal from a store with no
        // reminders.
        std::vector<Reminder> found;
        {
            std::lock_guard<std::mutex> lock(store().mutex);
            if (store().accessGranted) found = store().reminders;
        }
        if (handler) handler(found);
    });
}

bool EventStore::removeReminder(const Reminder& reminder, bool /*commit*/, Error* error) {
    std::lock_guard<std::mutex> lock(store().mutex);
    // Tested before the search: while removals fail, even an unknown identifier gives code 2, not
    // 3.
    if (store().removalFails || !store().accessGranted) {
        setError(error, Error(kEventStoreErrorDomain, 2, "The reminder could not be removed"));
        return false;
    }
    auto& all = store().reminders;
    // Only the identifier counts. addReminder admits duplicates, and one call erases just the
    // earliest of them.
    auto it = std::find_if(all.begin(), all.end(), [&](const Reminder& r) {
        return r.calendarItemIdentifier == reminder.calendarItemIdentifier;
    });
    if (it == all.end()) {
        setError(error, Error(kEventStoreErrorDomain, 3, "No such reminder"));
        return false;
    }
    all.erase(it);
    return true;
}

void EventStore::setAccessGranted(bool granted) {
    std::lock_guard<std::mutex> lock(store().mutex);
    store().accessGranted = granted;
}

void EventStore::addReminder(Reminder reminder) {
    std::lock_guard<std::mutex> lock(store().mutex);
    store().reminders.push_back(std::move(reminder));
}

std::vector<Reminder> EventStore::reminders() {
    std::lock_guard<std::mutex> lock(store().mutex);
    return store().reminders;
}

void EventStore::setRemovalFails(bool fails) {
    std::lock_guard<std::mutex> lock(store().mutex);
    store().removalFails = fails;
}

void EventStore::holdAnswers(bool hold) {
    // Filled under the lock but started after it; stays empty when `hold` is true, leaving queued
    // answers waiting.
    std::vector<std::function<void()>> release;
    {
        std::lock_guard<std::mutex> lock(store().mutex);
        store().holding = hold;
        if (!hold) release.swap(store().held);
    }
    for (auto& work : release) WorkerThread::start(kAnswerThreadName, std::move(work));
}

void EventStore::postStoreChanged() { NotificationCenter::defaultCenter().post(kEventStoreChangedNotification); }

void EventStore::reset() {
    // Declared before the lock, so destroyed after unlocking: destructors of what the handlers
    // captured may then use the store without deadlock. These handlers are never called.
    std::vector<std::function<void()>> dropped;
    std::lock_guard<std::mutex> lock(store().mutex);
    store().accessGranted = true;
    store().removalFails = false;
    store().holding = false;
    store().reminders.clear();
    dropped.swap(store().held);
}

}  // namespace platform
