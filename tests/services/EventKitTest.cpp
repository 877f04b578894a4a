// The reminders import: which reminders become tasks (once each), how their
// fields map, the places of their alarms, their due times across a
// daylight-saving change, deletion from the store after the save, refused
// access, store changes and overlapping imports; the screens' records of
// linked tasks, edited while an import runs, are left to the main thread.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>

#include "app/PZPlinkoraSingleton.hpp"
#include "platform/EventStore.hpp"
#include "platform/RunLoop.hpp"
#include "platform/Thread.hpp"
#include "services/PZEventKit.hpp"
#include "store/DBTransaction.hpp"
#include "tests/services/PlacesFixture.hpp"
#include "tests/support/PinnedCalendar.hpp"
#include "tests/support/ScreensRecords.hpp"

namespace {

using platform::EventStore;
using platform::Reminder;

// Fills a simulated reminder store, runs the import and looks up the resulting tasks by the
// reminder's identifier, which is the link between the two. An import asks for access, works on a
// background thread and hands the saving of new tasks to the main thread, so a test must keep the
// main loop running until the import has ended. A short guard after an import drops calls that
// come too soon, which is why the clock is moved between runs. The last two tests watch the
// records that screens hold, which the import must not change.
class EventKitTest : public PlacesFixture {
protected:
    void SetUp() override {
        PlacesFixture::SetUp();
        // The shared object exists from system version 6.0 on, so the version must be set before
        // it is first asked for.
        platform::Device::setSystemVersion("7.0");
        platform::Device::setTimeZoneIdentifier("America/New_York");
        platform::Device::setLocaleIdentifier("en_US");
        clock().set(calendarWallSeconds(2026, 1, 15, 17));   // noon in New York, winter time
        PZPrefs::setReminderType(1);
        ASSERT_NE(PZEventKit::sharedObject(), nullptr);
        // The shared object lives on between tests; the reset drops the guard time and the state
        // of an earlier import.
        kit().reset();
    }
    void TearDown() override {
        // Worker threads are joined first, because an import still running would go on using the
        // object that is reset next.
        platform::WorkerThread::cancelAndJoinAll();
        kit().reset();
        PlacesFixture::TearDown();
    }

    // Dereferences without a check, so it may be called only while the device's system version has
    // a bridge.
    static PZEventKit& kit() { return *PZEventKit::sharedObject(); }

    // A reminder with no title at all is made by passing nullopt, which differs from a blank one.
    static Reminder reminder(const std::string& id, std::optional<std::string> title = std::string("Task")) {
        Reminder r;
        r.calendarItemIdentifier = id;
        r.title = std::move(title);
        return r;
    }
    // Seconds relative to the due time; a negative value lies before it, so -900 is a quarter of
    // an hour ahead.
    static platform::ReminderAlarm offset(double seconds) {
        platform::ReminderAlarm a;
        a.relativeOffset = seconds;
        return a;
    }
    // An empty hour, minute or second stands for a date without a time, an empty zone for a time
    // tied to no zone.
    static platform::DateComponents due(int year, int month, int day, std::optional<int> hour, std::optional<int> minute,
                                        std::optional<int> second, std::optional<std::string> zone) {
        platform::DateComponents c;
        c.year = year;
        c.month = month;
        c.day = day;
        c.hour = hour;
        c.minute = minute;
        c.second = second;
        c.timeZone = std::move(zone);
        return c;
    }

    // Runs one import to its end, then moves the clock past the import guard.
    void importNow() {
        kit().importRemindersModifiedSince(std::nullopt);
        waitForImports();
        // One second is more than the 0.5 seconds of the guard, so the next importNow() is not
        // dropped.
        clock().advance(1);
    }
    // Both conditions are needed: the import may be waiting for the store's answer with no thread
    // running, and a thread may still be finishing. The loop must turn meanwhile, because the
    // saves of new tasks wait for the main thread.
    static void waitForImports() {
        ASSERT_TRUE(platform::RunLoop::main().runUntil(
            [] { return !kit().importing() && platform::WorkerThread::runningCount() == 0; }));
    }
    static std::size_t taskCount() { return PlinkoraDB::sharedDB().findBySQL("SELECT pk FROM tasks").size(); }
    static std::shared_ptr<Task> taskFor(const std::string& id) { return Task::findTaskWithCalendarItemIdentifier(id); }

    // Tasks imported earlier from reminders still in the store (each linked
    // by its identifier, "linked-N"): the screens' records of them, loaded.
    static std::vector<std::shared_ptr<Task>> linkedTasks(int count) {
        std::vector<std::shared_ptr<Task>> linked;
        // One transaction around all inserts, so that hundreds of tasks are written with a single
        // commit.
        DBTransaction transaction(DBDatabase::sharedDB());
        for (int i = 0; i < count; ++i) {
            const std::string id = "linked-" + std::to_string(i);
            auto task = Task::emptyTask();
            task->setTitle("Linked " + std::to_string(i));
            task->setCalendarIdentifier(id);
            EXPECT_NE(task->save(nullptr), 0u);
            // The reminder gets the same identifier as the task, so the import meets it as one
            // already taken over and must not make a second task.
            EventStore::addReminder(reminder(id, "Reminder " + std::to_string(i)));
            linked.push_back(task);
        }
        EXPECT_TRUE(transaction.commit());
        // Delivers what the saves have queued, so that it does not arrive in the middle of the
        // import under test.
        platform::RunLoop::main().runUntilIdle();
        return linked;
    }
    // Reads the column from the row itself, so a value that exists only in the record in memory
    // does not pass as stored.
    static std::string stored(const char* column, const Task& task) {
        auto rows = PlinkoraDB::sharedDB().findBySQL(std::string("SELECT ") + column + " FROM tasks WHERE pk=" +
                                                     task.rowidString());
        return rows.empty() ? "<no row>" : rows[0][column].stringValue();
    }
};

TEST_F(EventKitTest, OldSystemsHaveNoBridge) {
    platform::Device::setSystemVersion("5.1");
    EXPECT_EQ(PZEventKit::sharedObject(), nullptr);
    // Ending on a version with a bridge matters to TearDown too, since it calls kit().
    platform::Device::setSystemVersion("6.0");
    EXPECT_NE(PZEventKit::sharedObject(), nullptr);
}

TEST_F(EventKitTest, EachReminderWithATitleBecomesOneTask) {
    // The four entries give one task: the blanks around this title are trimmed, the second title
    // is empty once trimmed, the third is missing, and the fourth repeats an identifier.
    EventStore::addReminder(reminder("r-1", std::string("  Buy milk ")));
    EventStore::addReminder(reminder("r-2", std::string("   ")));   // three blanks
    EventStore::addReminder(reminder("r-3", std::nullopt));
    EventStore::addReminder(reminder("r-1", std::string("Buy milk")));   // listed twice
    importNow();
    EXPECT_EQ(taskCount(), 1u);
    auto task = taskFor("r-1");
    ASSERT_NE(task, nullptr);
    EXPECT_EQ(task->title(), "Buy milk");
    EXPECT_TRUE(kit().needsUpdate());
    EXPECT_TRUE(kit().haveReminderPermission());
    EXPECT_TRUE(PZPrefs::lastReminderImportDate().has_value());

    // The title is known by now, so nothing is added and needsUpdate() goes back to false; it
    // tells about the last import, not about any earlier one.
    importNow();   // the same reminders again
    EXPECT_EQ(taskCount(), 1u);
    EXPECT_FALSE(kit().needsUpdate());
}

TEST_F(EventKitTest, FieldsMapOntoTheTask) {
    PZPrefs::setFieldDisplayOrder({9});   // priority shown, preset 2
    PZPrefs::setDefaultPriority(2);
    struct PriorityCase {
        int reminder;
        std::int32_t task;
    };
    // The values 1 to 4 become 3, 5 becomes 2, and 6 to 9 become 1. A 0 stays 0 although the
    // preset is 2, while 12 lies outside the scale and takes the preset.
    const PriorityCase priorities[] = {{0, 0}, {1, 3}, {4, 3}, {5, 2}, {6, 1}, {7, 1}, {9, 1}, {12, 2}};
    for (const auto& c : priorities) {
        auto r = reminder("p" + std::to_string(c.reminder));
        r.priority = c.reminder;
        EventStore::addReminder(r);
    }

    platform::ReminderAlarm atDate;
    atDate.absoluteDate = platform::Date{static_cast<double>(calendarWallSeconds(2026, 2, 1))};
    struct AlarmCase {
        const char* id;
        std::vector<platform::ReminderAlarm> alarms;
        std::int32_t minutes;
    };
    // The minutes are the seconds before the due time divided by 60, so -900 gives 15 and -90
    // gives 1. An alarm at the due time itself gives 1, because 0 stands for no reminder. The
    // first relative alarm counts: 600 seconds make 10, and the 300 after it are ignored.
    const AlarmCase alarms[] = {
        {"a-900", {offset(-900)}, 15},
        {"a0", {offset(0)}, 1},
        {"a-90", {offset(-90)}, 1},          // truncated
        {"afirst", {offset(-600), offset(-300)}, 10},
        {"adate", {atDate, offset(-1800)}, 30},   // a moment alarm is passed over
        {"anone", {atDate}, 0},
    };
    for (const auto& c : alarms) {
        auto r = reminder(c.id);
        r.dueDateComponents = due(2026, 2, 10, 9, 0, 0, std::nullopt);
        r.alarms = c.alarms;
        EventStore::addReminder(r);
    }

    auto full = reminder("full", std::string("Report"));
    // The fraction is cut off and not rounded: .75 still gives 1'700'000'000.
    full.creationDate = platform::Date{1'700'000'000.75};
    full.notes = "Two pages";
    full.completed = true;
    full.completionDate = platform::Date{1'768'000'000.5};
    platform::RecurrenceRule weekly;
    weekly.frequency = platform::RecurrenceRule::Weekly;
    weekly.interval = 2;
    full.recurrenceRules = {weekly};
    EventStore::addReminder(full);

    // All three groups go through a single import; the identifiers keep them apart when they are
    // looked up.
    importNow();
    for (const auto& c : priorities) {
        SCOPED_TRACE(c.reminder);
        auto task = taskFor("p" + std::to_string(c.reminder));
        ASSERT_NE(task, nullptr);
        EXPECT_EQ(task->priority(), c.task);
    }
    for (const auto& c : alarms) {
        SCOPED_TRACE(c.id);
        auto task = taskFor(c.id);
        ASSERT_NE(task, nullptr);
        EXPECT_EQ(task->reminder(), c.minutes);
    }
    auto task = taskFor("full");
    ASSERT_NE(task, nullptr);
    EXPECT_EQ(task->dateAdded(), 1'700'000'000u);
    EXPECT_EQ(task->note(), "Two pages");
    // The completed field holds the moment of completion, not a yes or no, so the reminder's
    // completion date must arrive in it.
    EXPECT_EQ(task->completed(), 1'768'000'000u);
    EXPECT_EQ(task->repeatA(), "Every 2 Weeks");   // the stored form, not the display sentence
}

TEST_F(EventKitTest, DueTimesKeepTheirWallClockTime) {
    struct Case {
        const char* id;
        platform::DateComponents due;
        std::uint32_t duedate, duetime;
    };
    // The clock stands in January, so the July cases lie on the other side of the change to summer
    // time. An offset taken from today would move 9:30 by an hour. The due date is noon of the
    // day, and the due time is the wall clock time on that same day.
    const Case cases[] = {
        {"summer", due(2026, 7, 1, 9, 30, 0, std::string("America/New_York")), calendarWallSeconds(2026, 7, 1, 12),
         calendarWallSeconds(2026, 7, 1, 9, 30)},
        {"no zone", due(2026, 7, 1, 9, 30, 0, std::nullopt), calendarWallSeconds(2026, 7, 1, 12),
         calendarWallSeconds(2026, 7, 1, 9, 30)},
        {"winter", due(2026, 1, 20, 23, 15, 0, std::nullopt), calendarWallSeconds(2026, 1, 20, 12),
         calendarWallSeconds(2026, 1, 20, 23, 15)},
        // Exactly midnight: the day, without a time.
        {"midnight", due(2026, 7, 1, 0, 0, 0, std::nullopt), calendarWallSeconds(2026, 7, 1, 12), 0},
        // Only a date: the day kept; unset time fields count as set, at 00:00.
        {"date only", due(2026, 7, 1, std::nullopt, std::nullopt, std::nullopt, std::nullopt),
         calendarWallSeconds(2026, 7, 1, 12), calendarWallSeconds(2026, 7, 1)},
    };
    for (const auto& c : cases) {
        auto r = reminder(c.id);
        r.dueDateComponents = c.due;
        EventStore::addReminder(r);
    }
    importNow();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        auto task = taskFor(c.id);
        ASSERT_NE(task, nullptr);
        EXPECT_EQ(task->duedate(), c.duedate);
        EXPECT_EQ(task->duetime(), c.duetime);
    }
    // The zone does not shift the result: 9:30 in Paris gives the same number as 9:30 in New York,
    // since the clock reading is what is kept.
    EXPECT_EQ(PZEventKit::unixTimeFromDateComponents(due(2026, 7, 1, 9, 30, 0, std::string("Europe/Paris"))),
              calendarWallSeconds(2026, 7, 1, 9, 30));
}

TEST_F(EventKitTest, AlarmPlacesAreFoundNearbyOrMade) {
    struct Case {
        const char* locale;   // kilometres, then miles
        double lat;
    };
    // Runs on over both passes, because the second works on the same database and the places of
    // the first are still there.
    std::size_t places = 0;
    // The second pass lies two degrees further north, so that no place of the first is near enough
    // to be matched in it.
    for (const Case c : {Case{"de_DE", 52.0}, Case{"en_US", 54.0}}) {
        SCOPED_TRACE(c.locale);
        platform::Device::setLocaleIdentifier(c.locale);
        const std::string tag = c.locale;
        auto office = place("Office " + tag, c.lat, 5.0, false);
        auto alarmAt = [](const std::string& title, double lat) {
            platform::ReminderAlarm a;
            a.structuredLocation = platform::StructuredLocation{title, platform::StructuredLocation::GeoLocation{lat, 5.0}};
            return a;
        };
        const std::string longName = tag + " a place with a name far longer than thirty-two characters";
        auto near = reminder("near-" + tag);
        // At 120 the office is near enough to be used. The two alarms fill different fields: the
        // place sets the location, and the 300 seconds set a reminder of 5 minutes, although the
        // place comes first.
        near.alarms = {alarmAt("Gym", c.lat + northOf(120)), offset(-300)};   // the place first, then the offset
        auto far = reminder("far-" + tag);
        // At 300 the office is too far off, so a new place must be made from the alarm's own
        // title.
        far.alarms = {alarmAt(longName, c.lat + northOf(300))};
        EventStore::addReminder(near);
        EventStore::addReminder(far);
        importNow();
        // Each pass adds the office made here and the one place made by the import; the near alarm
        // adds none.
        places += 2;

        auto nearTask = taskFor(near.calendarItemIdentifier);
        ASSERT_NE(nearTask, nullptr);
        EXPECT_EQ(nearTask->location(), static_cast<std::int32_t>(office->rowid()));
        EXPECT_EQ(nearTask->reminder(), 5);
        auto farTask = taskFor(far.calendarItemIdentifier);
        ASSERT_NE(farTask, nullptr);
        ASSERT_NE(farTask->location(), 0);
        EXPECT_NE(farTask->location(), static_cast<std::int32_t>(office->rowid()));
        // The title is longer than a place name may be, and the new place keeps its first 32
        // characters.
        EXPECT_EQ(Location::findNameOfLocationWithID(static_cast<std::uint32_t>(farTask->location())),
                  longName.substr(0, 32));
        EXPECT_EQ(placeCount(), places);
        EXPECT_EQ(platform::LocationServices::pendingGeocodes(), 1u);   // the new place is looked up
        // Answering empties the queue of lookups. Left pending, this one would be counted again in
        // the second pass, which also expects exactly 1.
        platform::LocationServices::answerGeocode(std::vector<std::string>{"Beach Rd"});
    }
}

TEST_F(EventKitTest, AReminderLeavesTheStoreOnlyAfterItsTaskIsSaved) {
    PZPrefs::setDeleteImportedReminders(true);
    PZPrefs::setFieldDisplayOrder({3});   // goal shown, its preset a goal that does not exist
    // The missing goal makes the task's save fail. The reminder must then stay in the store, as it
    // would otherwise be lost on both sides.
    PZPrefs::setDefaultGoal(999);
    EventStore::addReminder(reminder("kept"));
    importNow();
    EXPECT_EQ(taskCount(), 0u);
    EXPECT_EQ(EventStore::reminders().size(), 1u);

    PZPrefs::setDefaultGoal(0);
    // The save now works but the removal is refused: the task is kept and the reminder stays.
    EventStore::setRemovalFails(true);
    importNow();
    EXPECT_EQ(taskCount(), 1u);
    EXPECT_EQ(EventStore::reminders().size(), 1u);   // a refused removal is ignored
    EventStore::setRemovalFails(false);
    // Removal would work again, yet the reminder is not touched: its task already exists, so the
    // import passes it over and does not try the deletion a second time.
    importNow();
    EXPECT_EQ(taskCount(), 1u);   // its task carries its identifier
    EXPECT_EQ(EventStore::reminders().size(), 1u);

    // A fresh reminder goes the whole way, saved first and then removed, which leaves "kept" as
    // the last one in the store.
    EventStore::addReminder(reminder("gone"));
    importNow();
    EXPECT_EQ(taskCount(), 2u);
    ASSERT_EQ(EventStore::reminders().size(), 1u);
    EXPECT_EQ(EventStore::reminders()[0].calendarItemIdentifier, "kept");
}

TEST_F(EventKitTest, OverlappingImportsMakeOneTask) {
    EventStore::addReminder(reminder("once"));
    // With the answers held back the first import stays open for as long as the test needs, so the
    // overlap does not depend on timing.
    EventStore::holdAnswers(true);
    kit().importRemindersModifiedSince(std::nullopt);
    kit().importRemindersModifiedSince(std::nullopt);   // while the first waits for its answer
    std::thread other([] { kit().importRemindersModifiedSince(std::nullopt); });
    // Joined before the answers are let go, so the call from the other thread has surely come
    // while the first import was still waiting.
    other.join();
    EventStore::holdAnswers(false);
    waitForImports();
    EXPECT_EQ(taskCount(), 1u);
}

TEST_F(EventKitTest, StoreChangesBringANewImport) {
    int syncDone = 0;
    platform::NotificationCenter::defaultCenter().addObserver(NotificationSyncDone, nullptr,
                                                              [&](const platform::Notification&) { ++syncDone; });
    EventStore::addReminder(reminder("first"));
    kit().delayedReminderImport();
    waitForImports();
    EXPECT_EQ(taskCount(), 1u);
    // The notification comes a little after the import's end, so the clock is moved before it is
    // counted.
    advance(0.2);
    EXPECT_EQ(syncDone, 1);   // lists refresh as after a sync

    EventStore::postStoreChanged();   // within 0.5 s of the access: dropped by the guard
    advance(0.2);
    waitForImports();
    EventStore::addReminder(reminder("second"));
    // Moves past the guard, so that this time the change in the store is followed by an import.
    advance(1);
    EventStore::postStoreChanged();
    advance(0.2);
    waitForImports();
    EXPECT_EQ(taskCount(), 2u);

    // The listening goes on, but the setting is read when a change arrives, so the third reminder
    // must stay out.
    PZPrefs::setReminderType(0);   // import switched off
    EventStore::addReminder(reminder("third"));
    advance(1);
    EventStore::postStoreChanged();
    advance(0.2);
    waitForImports();
    EXPECT_EQ(taskCount(), 2u);
}

TEST_F(EventKitTest, RefusedAccessImportsNothingAndStopsListening) {
    EventStore::addReminder(reminder("first"));
    // The first import runs with access granted, so there is a working state for the refusal to
    // end.
    importNow();
    ASSERT_EQ(taskCount(), 1u);
    EventStore::setAccessGranted(false);
    EventStore::addReminder(reminder("second"));
    // A refused import must leave the earlier task alone and report nothing new.
    importNow();
    EXPECT_EQ(taskCount(), 1u);
    EXPECT_FALSE(kit().needsUpdate());

    // Access is back and the second reminder is waiting, so an import set off by this change would
    // show as a second task.
    EventStore::setAccessGranted(true);
    EventStore::postStoreChanged();   // no longer observed
    advance(0.3);
    waitForImports();
    EXPECT_EQ(taskCount(), 1u);
}

TEST_F(EventKitTest, LinkedTasksEditedWhileTheImportRunsKeepEveryEdit) {
    constexpr int kLinked = 400;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // Each round starts from empty tasks, an empty store and a reset importer, so the expected
        // number of tasks is the same in all three.
        Task::destroyAll();
        EventStore::reset();
        PZPrefs::setReminderType(1);
        kit().reset();
        const auto linked = linkedTasks(kLinked);
        EventStore::addReminder(reminder("new-" + std::to_string(round), std::string("New")));
        // Every even task holds an edit not yet saved when the import starts,
        // saved once it has ended; every odd one is edited and saved, one
        // after another, while it runs.
        for (int i = 0; i < kLinked; i += 2) linked[i]->setNote("Typed " + std::to_string(round));
        // Holds the last title that was really saved for each task, as a task may be edited
        // several times in one round.
        std::map<const Task*, std::string> titles;
        ScreensRecords screens;
        kit().importRemindersModifiedSince(std::nullopt);
        // Takes the place of waitForImports() so that edits fall between the steps of the import.
        // How many there are depends on the speed of the threads.
        for (int edit = 0; kit().importing() || platform::WorkerThread::runningCount() != 0; ++edit) {
            // Walks through the odd places: edit 0 takes task 1, edit 199 takes task 399, and edit
            // 200 starts again at task 1.
            Task& task = *linked[1 + 2 * (edit % (kLinked / 2))];
            const std::string title = "Edited " + std::to_string(edit);
            task.setTitle(title);
            // A title counts as stored only if the save returned the task's own row id, so a save
            // that did not go through is not taken for a lost edit.
            if (task.save(nullptr) == task.rowid()) titles[&task] = title;
            platform::RunLoop::main().runUntilIdle();   // the new task's save waits for the main thread
        }
        waitForImports();
        // The linked records belong to the main thread, so none of them may be heard from on
        // another one.
        EXPECT_THAT(screens.heardOffMain(), ::testing::IsEmpty());
        int lost = 0;
        for (int i = 0; i < kLinked; i += 2) {
            // Saved only now, with the import over: the row must take the note typed before it
            // began.
            EXPECT_EQ(linked[i]->save(nullptr), linked[i]->rowid());
            if (stored("note", *linked[i]) != "Typed " + std::to_string(round)) ++lost;
        }
        for (const auto& [task, title] : titles)
            if (stored("title", *task) != title) ++lost;
        EXPECT_EQ(lost, 0) << "edits lost of " << kLinked / 2 + titles.size();
        // The 400 linked reminders add nothing and the new one adds a single task, which makes
        // 401.
        EXPECT_EQ(taskCount(), static_cast<std::size_t>(kLinked + 1));   // the new reminder's task, once
        clock().advance(1);
    }
}

TEST_F(EventKitTest, TheImportChangesNoRecordTheScreensHold) {
    const auto linked = linkedTasks(40);
    EventStore::addReminder(reminder("new", std::string("New")));
    ScreensRecords screens;
    // Makes sure that all 40 records are being watched; with none watched, the empty lists below
    // would prove nothing.
    ASSERT_EQ(screens.size(), linked.size());
    kit().importRemindersModifiedSince(std::nullopt);
    // Run to its end with the main thread doing only what the import hands it (the new task's save).
    waitForImports();
    // Unlike the test before, nothing is edited here, so any change to a watched record could come
    // only from the import.
    EXPECT_THAT(screens.touched(), ::testing::IsEmpty());
    EXPECT_THAT(screens.heardOffMain(), ::testing::IsEmpty());
    EXPECT_EQ(taskCount(), linked.size() + 1);
}

}  // namespace
