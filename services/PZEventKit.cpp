/*
 * Pulls the device's reminders in as tasks, through a chain in which each step starts the next: a
 * short timer, a worker thread that asks for access, the access answer, a fetch of the whole list,
 * then one task per new reminder. The chain shares a few flags under one mutex: importing_ admits
 * a single run, importAgain_ remembers a request made meanwhile, heldBack_ stops the run under
 * way, and lastSync_ turns away requests that follow an access answer too closely. Once importing_
 * is set, both outcomes of the access answer must lead to importEnded, or no later import could
 * start. The mutex is not recursive, so it is released before calling the store, the run loop or
 * another method that locks.
 */
#include "services/PZEventKit.hpp"

#include <cmath>
#include <set>
#include <string>

#include <unicode/gregocal.h>
#include <unicode/timezone.h>

#include "shell/HeldEvents.hpp"
#include "shell/PZDevice.hpp"
#include "shell/ShellNotifications.hpp"
#include "shell/PZLocalization.hpp"
#include "shell/PZPrefs.hpp"
#include "platform/Clock.hpp"
#include "platform/Device.hpp"
#include "platform/NotificationCenter.hpp"
#include "platform/RunLoop.hpp"
#include "platform/Thread.hpp"
#include "store/DBDatabase.hpp"
#include "store/Folder.hpp"
#include "store/Location.hpp"
#include "store/Task.hpp"
#include "store/TextTools.hpp"
#include "values/PZRepeat.hpp"

namespace {

constexpr long kMinimumSystemVersion = 60000;
constexpr long kReminderTypeImport = 1;
constexpr double kRereadDelay = 0.2;
// Seconds after an access answer during which new import requests are turned away; longer than
// kRereadDelay, so a reread set off right after the answer still falls inside it.
constexpr double kSyncGuard = 0.5;
constexpr double kNameMatchMetres = 50.0;
constexpr double kNearbyMetres = 200.0;
constexpr double kMetresPerKilometre = 1000.0;
constexpr double kMetresPerMile = 1609.344;
constexpr std::size_t kLocationNameLimit = 32;
constexpr const char* kImportThreadName = "com.plinkora.reminders.import";

// Whole seconds since 1970 of a moment.
std::uint32_t wholeSeconds(const platform::Date& date) {
    double s = std::floor(date.secondsSince1970);
    // Clamped to what 32 bits hold: a moment before 1970 gives 0, one past the range gives
    // 0xFFFFFFFF.
    return s <= 0 ? 0 : s >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<std::uint32_t>(s);
}

// The reminder's priority (1 highest to 9 lowest) as a task's (3 top to 0 none); none: left as preset.
std::optional<std::int32_t> taskPriority(int priority) {
    if (priority == 0) return 0;
    if (priority >= 1 && priority <= 4) return 3;
    if (priority == 5) return 2;
    if (priority >= 6 && priority <= 9) return 1;
    // A value outside 0 to 9 has no counterpart, so syncTask keeps the priority the task already
    // has.
    return std::nullopt;
}

// Metres in the unit the place finder measures in (the locale's: kilometres or miles).
double inLocaleUnit(double metres) {
    // For example 50 m becomes 0.05 in kilometres or about 0.031 in miles.
    return metres / (PZLocalization::usesMetricSystem() ? kMetresPerKilometre : kMetresPerMile);
}

}  // namespace

// Callers must check for null. The object is kept for the life of the process because timers,
// threads and the observer capture a bare this.
PZEventKit* PZEventKit::sharedObject() {
    if (PZDevice::systemVersion() < kMinimumSystemVersion) return nullptr;
    static PZEventKit* shared = new PZEventKit();   // never destroyed
    return shared;
}

void PZEventKit::startUp() {
    std::lock_guard<std::mutex> guard(lock_);
    if (!reminderStore_) reminderStore_ = platform::EventStore::create();
}

void PZEventKit::reset() {
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    std::lock_guard<std::mutex> guard(lock_);
    reminderStore_.reset();
    haveReminderPermission_ = false;
    needsUpdate_ = false;
    lastSync_.reset();
    importing_ = false;
    importAgain_ = false;
    heldBack_ = false;
}

std::shared_ptr<platform::EventStore> PZEventKit::reminderStore() const {
    std::lock_guard<std::mutex> guard(lock_);
    return reminderStore_;
}

bool PZEventKit::haveReminderPermission() const {
    std::lock_guard<std::mutex> guard(lock_);
    return haveReminderPermission_;
}

bool PZEventKit::needsUpdate() const {
    std::lock_guard<std::mutex> guard(lock_);
    return needsUpdate_;
}

std::optional<platform::Date> PZEventKit::lastSync() const {
    std::lock_guard<std::mutex> guard(lock_);
    return lastSync_;
}

bool PZEventKit::importing() const {
    std::lock_guard<std::mutex> guard(lock_);
    return importing_;
}

// --- starting imports ----------------------------------------------------------------------------

void PZEventKit::rereadEventStore() {
    // Several changes in a row set several timers; importRemindersModifiedSince sorts them out,
    // dropping a request or folding it into one further run.
    platform::RunLoop::main().scheduleTimer(kRereadDelay, false, [this](platform::Timer&) { delayedReminderImport(); });
}

void PZEventKit::delayedReminderImport() {
    // An import makes tasks: while the records must stay as they are it starts once they may change.
    if (HeldEvents::keepWhileHeld([this] { delayedReminderImport(); })) return;
    // Read when the timer fires rather than when it was set, so a setting changed during the delay
    // counts.
    if (PZPrefs::reminderType() != kReminderTypeImport) return;
    auto since = PZPrefs::lastReminderImportDate();
    platform::WorkerThread::start(kImportThreadName, [this, since] { importRemindersModifiedSince(since); });
}

void PZEventKit::importRemindersModifiedSince(std::optional<platform::Date> /*date*/) {
    // Must come before the lock below, since startUp takes the same mutex.
    startUp();
    std::shared_ptr<platform::EventStore> store;
    {
        std::lock_guard<std::mutex> guard(lock_);
        // With access answered at 100.0, lastSync_ is 100.5: a reread at 100.3 ends here and is
        // not remembered, one at 100.6 goes on.
        if (lastSync_ && lastSync_->secondsSince1970 >= platform::Clock::shared().now()) return;
        if (importing_) {
            // A flag and not a count: however many requests arrive during a run, one more run
            // follows, and it reads the full list anyway.
            importAgain_ = true;
            return;
        }
        importing_ = true;
        // Left over from an earlier run, this would stop the new one at its first reminder.
        heldBack_ = false;
        store = reminderStore_;
    }
    // The callback holds its own reference to the store, so reset() can drop the member while the
    // answer is still pending.
    store->requestAccessToReminders(
        [this, store](bool granted, const std::optional<platform::Error>&) { accessAnswered(store, granted); });
}

void PZEventKit::accessAnswered(const std::shared_ptr<platform::EventStore>& store, bool granted) {
    {
        std::lock_guard<std::mutex> guard(lock_);
        // Starts each answered run at false; importReminders sets it again at the first reminder
        // that has no task yet.
        needsUpdate_ = false;
    }
    if (!granted) {
        platform::NotificationCenter::defaultCenter().removeObserver(this);
        // A refusal also ends the run, otherwise importing_ would stay set and block later
        // requests.
        importEnded();
        return;
    }
    bool observe = false;
    {
        // Set before the fetch: an import held back (importHeldBack) clears it after.
        std::lock_guard<std::mutex> guard(lock_);
        // True only for the first grant since the start or the last reset(), so later runs do not
        // register the observer a second time.
        observe = !haveReminderPermission_;
        haveReminderPermission_ = true;
        lastSync_ = platform::Date{platform::Clock::shared().now() + kSyncGuard};
    }
    store->fetchAllReminders([this](const std::vector<platform::Reminder>& reminders) { importReminders(reminders); });
    if (observe) {
        platform::NotificationCenter::defaultCenter().addObserver(
            platform::kEventStoreChangedNotification, nullptr, [this](const platform::Notification&) { rereadEventStore(); },
            this);
    }
    platform::RunLoop::main().scheduleTimer(kRereadDelay, false, [this](platform::Timer&) { sendNotification(); });
}

void PZEventKit::importReminders(const std::vector<platform::Reminder>& reminders) {
    // On the store's thread: the tasks looked up here are records of the
    // import's own, never the ones the screens hold and edit meanwhile (new
    // tasks are saved on the main thread, where they join the screens' cache).
    DBDatabase::PrivateRecords ownRecords;
    // Identifiers taken in this run: a reminder listed twice is imported once,
    // even when its save was refused.
    std::set<std::string> taken;
    for (const auto& reminder : reminders) {
        // Set on the main thread while the previous reminder was being handled; stopping here
        // leaves the rest for the run after the hold.
        if (heldBack()) break;
        if (!reminder.title || texttools::trimWhitespace(*reminder.title).empty()) continue;
        if (!taken.insert(reminder.calendarItemIdentifier).second) continue;
        // The whole list is fetched every time, so this look-up by identifier is what keeps a
        // later run from importing the same reminder again.
        if (Task::findTaskWithCalendarItemIdentifier(reminder.calendarItemIdentifier)) continue;
        {
            std::lock_guard<std::mutex> guard(lock_);
            needsUpdate_ = true;
        }
        // Removed from the store only once its task is safely saved.
        if (addTaskWithCalendarReminder(reminder) && PZPrefs::deleteImportedReminders()) removeReminderFromStore(reminder);
    }
    // Held back, the reminders left are read again after the hold.
    if (!heldBack()) PZPrefs::setLastReminderImportDateToNow();
    // Reached after a break as well, so a run that was held back also frees importing_.
    importEnded();
}

bool PZEventKit::heldBack() const {
    std::lock_guard<std::mutex> guard(lock_);
    return heldBack_;
}

bool PZEventKit::importHeldBack() {
    // Once the run is held back, later writes stop here without queuing another reread.
    if (heldBack()) return true;
    if (!HeldEvents::keepWhileHeld([this] { rereadEventStore(); })) return false;
    std::lock_guard<std::mutex> guard(lock_);
    heldBack_ = true;
    // The import after the hold is no echo of this one's access answer.
    lastSync_.reset();
    return true;
}

// Both flags change under one lock: a request arriving at that moment either finds importing_ set
// and is picked up here, or finds it clear and starts its own run.
void PZEventKit::importEnded() {
    bool again;
    {
        std::lock_guard<std::mutex> guard(lock_);
        importing_ = false;
        again = importAgain_;
        importAgain_ = false;
    }
    if (again) rereadEventStore();
}

// --- one reminder ---------------------------------------------------------------------------------

bool PZEventKit::addTaskWithCalendarReminder(const platform::Reminder& reminder) {
    // Presets go in first, so a field the reminder leaves open keeps its preset value.
    auto task = Task::taskWithPresets(nullptr);
    syncTask(*task, reminder);
    bool saved = false;
    // The call waits for the block, which is what lets it capture saved, task and reminder by
    // reference.
    platform::RunLoop::main().performOnMain(
        [&] {
            // Asked on the main thread just before the write; leaving here keeps saved false, so
            // the caller does not delete the reminder from the store.
            if (importHeldBack()) return;
            platform::Error error;   // given, so a task that does not validate is refused
            const std::uint32_t result = task->save(&error);
            saved = result != 0 && result != Task::kSaveRefused;
        },
        true);
    return saved;
}

void PZEventKit::syncTask(Task& task, const platform::Reminder& reminder) {
    task.setTitle(texttools::trimWhitespace(reminder.title.value_or("")));
    if (auto priority = taskPriority(reminder.priority)) task.setPriority(*priority);
    if (reminder.creationDate) task.setDateAdded(wholeSeconds(*reminder.creationDate));
    if (reminder.notes) task.setNote(*reminder.notes);

    if (const auto& due = reminder.dueDateComponents) {
        const std::int64_t moment = unixTimeFromDateComponents(*due);
        // An unset time field counts as set: only a due time of exactly
        // 00:00:00 means a day without a time.
        const bool midnight = due->hour == 0 && due->minute == 0 && due->second == 0;
        // Zero is also what a failed conversion returns; then the due date and time stay as they
        // were.
        if (moment > 0 && moment < 0xFFFFFFFFLL) {
            // The moment is wall-clock time counted as if GMT, so cutting it to a multiple of
            // 86400 gives the local day. 15 June 2021 09:30 is 1623749400: the due date becomes
            // 1623715200 and the due time keeps the full 1623749400.
            task.setDuedate(static_cast<std::uint32_t>(moment - moment % 86400));
            task.setDuetime(midnight ? 0 : static_cast<std::uint32_t>(moment));
        }
    }

    // A reminder marked completed but without a date leaves the task's completion untouched.
    if (reminder.completed && reminder.completionDate) task.setCompleted(wholeSeconds(*reminder.completionDate));

    // Place alarms do not end the loop, so the last one before the first relative alarm sets the
    // location; that relative alarm sets the lead time and ends the search.
    for (const auto& alarm : reminder.alarms) {
        if (alarm.structuredLocation) {
            if (alarm.structuredLocation->geoLocation) task.setLocation(findOrCreateLocation(*alarm.structuredLocation));
            continue;
        }
        if (alarm.absoluteDate) continue;
        // The lead time is in minutes: an offset of -900 s gives 15. An alarm at the due moment is
        // stored as 1, because 0 stands for no alarm.
        task.setReminder(alarm.relativeOffset == 0 ? 1 : static_cast<std::int32_t>(std::fabs(alarm.relativeOffset) / 60.0));
        break;
    }

    // The repeat is stored in its stored (English) form, as every repeat is.
    if (!reminder.recurrenceRules.empty())
        task.setRepeatA(PZRepeat::pzRepeatWithEKRecurrentceRule(reminder.recurrenceRules.front()).storedRepeatString());
    // The key that importReminders looks up on the next run.
    task.setCalendarIdentifier(reminder.calendarItemIdentifier);
}

void PZEventKit::removeReminderFromStore(const platform::Reminder& reminder) {
    // The store is null after reset(); then nothing is removed.
    if (auto store = reminderStore()) store->removeReminder(reminder, true, nullptr);
}

std::int32_t PZEventKit::findOrCreateLocation(const platform::StructuredLocation& location) {
    if (!location.geoLocation) return 0;
    const PZCoordinate where{location.geoLocation->latitude, location.geoLocation->longitude};
    std::int32_t rowid = 0;
    // Places are made, saved and geocoded on the main thread (the geocoding queue's).
    platform::RunLoop::main().performOnMain(
        [&] {
            // Held back, the result is 0, but the task is not stored with it:
            // addTaskWithCalendarReminder asks again before saving and stops too.
            if (importHeldBack()) return;
            auto near = Location::findLocationWithinDistance(inLocaleUnit(kNameMatchMetres), where);
            // The wider search does not compare names: with "Office" found 30 m away for an alarm
            // titled "Shop", whatever place the 200 m search returns is used.
            if (!near || near->name() != location.title)
                near = Location::findLocationWithinDistance(inLocaleUnit(kNearbyMetres), where);
            if (near) {
                rowid = static_cast<std::int32_t>(near->rowid());
                return;
            }
            auto place = Location::groupWithName(texttools::cutToLength(location.title, kLocationNameLimit));
            place->setLat(where.latitude);
            place->setLon(where.longitude);
            const std::uint32_t saved = place->save();
            // The result stays 0, so the task gets no location, and no address is looked up for a
            // place that was not stored.
            if (saved == 0 || saved == Location::kSaveRefused) return;
            rowid = static_cast<std::int32_t>(place->rowid());
            // Comes after the save because a look-up notes the place's row id when it starts and
            // uses it to notice a deletion.
            place->startGeocodeLookup();
        },
        true);
    return rowid;
}

std::int32_t PZEventKit::folderIDForCalendar(const platform::ReminderCalendar& calendar) {
    if (auto folder = Folder::findGroupWithCalendarIdentifier(calendar.calendarIdentifier))
        return static_cast<std::int32_t>(folder->rowid());
    auto folder = Folder::findGroupWithName(calendar.title);
    if (!folder) return 0;
    // A folder already tied to another list is still returned for its matching name, but keeps its
    // own tie.
    if (folder->calendarIdentifier().value_or("").empty()) {
        folder->setCalendarIdentifier(calendar.calendarIdentifier);
        folder->save();
    }
    return static_cast<std::int32_t>(folder->rowid());
}

// Returns 0 when the calendar library reports an error, which syncTask treats as no usable due
// date. For 15 June 2021 09:30 in Berlin the instant is 1623742200 (07:30 GMT); adding the 7200 s
// summer offset gives 1623749400, which reads 09:30 as GMT.
std::int64_t PZEventKit::unixTimeFromDateComponents(const platform::DateComponents& components) {
    const std::string zoneID = components.timeZone.value_or(platform::Device::timeZoneIdentifier());
    UErrorCode status = U_ZERO_ERROR;
    // The calendar takes ownership of the zone object.
    icu::GregorianCalendar calendar(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(zoneID)), status);
    if (U_FAILURE(status)) return 0;
    // A new calendar holds the current time; without clearing, its milliseconds would remain in
    // the result.
    calendar.clear();
    calendar.set(UCAL_YEAR, components.year.value_or(1));
    // Months count from 0 here, so June, 6 in the components, is set as 5.
    calendar.set(UCAL_MONTH, components.month.value_or(1) - 1);
    calendar.set(UCAL_DATE, components.day.value_or(1));
    calendar.set(UCAL_HOUR_OF_DAY, components.hour.value_or(0));
    calendar.set(UCAL_MINUTE, components.minute.value_or(0));
    calendar.set(UCAL_SECOND, components.second.value_or(0));
    const UDate instant = calendar.getTime(status);
    if (U_FAILURE(status)) return 0;
    // The zone's offset at that moment (not today's): a summer time read in
    // winter keeps its wall-clock time.
    std::int32_t raw = 0, dst = 0;
    // The false says that instant is GMT and not local time; both offsets come back in
    // milliseconds.
    calendar.getTimeZone().getOffset(instant, false, raw, dst, status);
    if (U_FAILURE(status)) return 0;
    return static_cast<std::int64_t>(std::floor(instant / 1000.0)) + (raw + dst) / 1000;
}

void PZEventKit::sendNotification() { platform::NotificationCenter::defaultCenter().post(NotificationSyncDone); }
