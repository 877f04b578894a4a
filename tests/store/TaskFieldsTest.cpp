// The task's columns on a real file: the setters' rules (noon, minute floor,
// range guard), the date and repeat views, groups, importance and the timer.

#include <gtest/gtest.h>

#include <functional>

#include "TaskFixture.hpp"
#include "store/Context.hpp"
#include "store/Folder.hpp"
#include "store/Goal.hpp"

namespace {

class TaskFieldsTest : public TaskFixture {};

TEST_F(TaskFieldsTest, LoadsEveryColumnLazily) {
    // Written as SQL, so no setter shapes the values. The moments already have the form the
    // setters would give: the due date is noon GMT of 2026-03-10, the due time 13:00, the start
    // date 00:00 and the start time 10:00 of that day.
    std::uint32_t id = insertRow(
        "INSERT INTO tasks (title, tag, duration, priority, folder, date_added, duedate, completed, modified, repeatA, "
        "note, datesig, duetime, startdate, starttime, reminder, starred, status, has_file, added_by, "
        "calendar_identifier, via, pzid, dirty, assignedUserID) VALUES ('Call', 'a, b', 600, 2, 4, 1700000000, "
        "1773144000, 0, 1700000100, 'Every 2 Weeks', 'n', 1, 1773147600, 1773100800, 1773136800, 15, 1, 3, 1, 9, "
        "'cal', 5, 42, 1, 6)");
    auto task = Task::objectWithRowID(id);
    ASSERT_NE(task, nullptr);
    EXPECT_FALSE(task->isHydrated());
    EXPECT_EQ(task->title(), std::optional<std::string>("Call"));   // the first getter loads the row
    EXPECT_TRUE(task->isHydrated());
    // Filling the fields from the row does not count as a change; otherwise merely reading a task
    // would make it ready to be written.
    EXPECT_FALSE(task->needsSaving());
    EXPECT_EQ(task->name(), task->title());
    EXPECT_EQ(task->tag(), "a, b");
    EXPECT_EQ(task->duration(), 600u);
    EXPECT_EQ(task->priority(), 2);
    EXPECT_EQ(task->folder(), 4);
    EXPECT_EQ(task->dateAdded(), 1700000000u);
    EXPECT_EQ(task->duedate(), 1773144000u);
    EXPECT_EQ(task->modified(), 1700000100u);
    EXPECT_EQ(task->repeatA(), "Every 2 Weeks");
    EXPECT_EQ(task->note(), std::optional<std::string>("n"));
    EXPECT_EQ(task->duetime(), 1773147600u);
    EXPECT_EQ(task->starttime(), 1773136800u);
    EXPECT_EQ(task->reminder(), 15);
    EXPECT_TRUE(task->starred());
    EXPECT_EQ(task->status(), 3);
    EXPECT_EQ(task->hasFile(), 1);
    EXPECT_EQ(task->addedBy(), 9);
    EXPECT_EQ(task->via(), 5);
    EXPECT_EQ(task->calendarIdentifier(), "cal");
    EXPECT_EQ(task->pzid(), 42u);
    EXPECT_TRUE(task->dirty());
    EXPECT_EQ(task->assignedUserID(), 6u);
    // The date and the repeat rule are views worked out from the `duedate` and `repeatA` columns.
    EXPECT_EQ(task->pzDueDate().unixGMTTime(), 1773144000u);
    EXPECT_EQ(task->pzRepeat().repeatInterval(), 2);
}

TEST_F(TaskFieldsTest, DueDateAtNoonAndAlarmCleared) {
    auto task = Task::emptyTask();
    // Only the day of the given moment counts: 01:15 on the 12th is stored as 12:00 on the 12th.
    task->setDuedate(wall(2026, 3, 12, 1, 15));   // early morning
    EXPECT_EQ(task->duedate(), wall(2026, 3, 12, 12));
    EXPECT_TRUE(task->hasPropertyChanged("duedate"));

    // Forgets the changes so far, so that the next check shows the effect of the next setter
    // alone.
    task->clearModified();
    // 23:59 also becomes 12:00 on the 12th, equal to the stored value, so nothing is marked as
    // changed.
    task->setDuedate(wall(2026, 3, 12, 23, 59));   // the same day at another hour
    EXPECT_FALSE(task->needsSaving());

    task->setReminder(30);
    task->clearModified();
    // A reminder needs a due date: clearing the date sets the reminder to 0 as well, and both
    // columns are marked so that the save writes both.
    task->setDuedate(0);
    EXPECT_EQ(task->duedate(), 0u);
    EXPECT_EQ(task->reminder(), 0);
    EXPECT_EQ(task->modifiedProperties(), (std::set<std::string>{"duedate", "reminder"}));
    EXPECT_EQ(task->pzDueDate().unixGMTTime(), 0u);
}

TEST_F(TaskFieldsTest, TimesFloorToTheMinuteAndJoinTheirDay) {
    struct Case {
        const char* what;
        std::uint32_t day;
        std::uint32_t given;
        std::uint32_t stored;
    };
    const std::uint32_t day = wall(2026, 3, 12, 12);
    // The seconds are cut off first and the range is checked afterwards. 0x80000000 is 2147483648,
    // which floors by 8 to 2147483640, inside the signed range, and is stored. 0xFFFFFFFF floors
    // by 15 to 4294967280, still outside, so the field stays 0.
    const Case cases[] = {
        {"no day", 0, 10 * 3600 + 30, 10 * 3600},
        {"joined to the day", day, 10 * 3600 + 30, wall(2026, 3, 12, 10)},
        {"a full moment keeps its time of day", day, wall(2026, 1, 1, 7, 45, 59), wall(2026, 3, 12, 7, 45)},
        {"zero stays zero", day, 0, 0},
        {"past the range after the floor", 0, 0xFFFFFFFFu, 0},
        {"the floor brings it back into range", 0, 0x80000000u, 0x7FFFFFF8u},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto due = Task::emptyTask();
        // The day goes in before the time, because the setter joins the time to the day the task
        // holds at that moment. Without a day the seconds since midnight are stored as they are.
        due->setPzDueDate(PZDate(c.day));
        due->setDuetime(c.given);
        EXPECT_EQ(due->duetime(), c.stored);
        auto start = Task::emptyTask();
        start->setPzStartDate(PZDate(c.day));
        start->setStarttime(c.given);
        EXPECT_EQ(start->starttime(), c.stored);
    }
}

TEST_F(TaskFieldsTest, MomentsPastTheSignedRangeAreIgnored) {
    using Setter = std::function<void(Task&, std::uint32_t)>;
    using Getter = std::function<std::uint32_t(const Task&)>;
    struct Case {
        const char* column;
        Setter set;
        Getter get;
    };
    const Case cases[] = {
        {"date_added", &Task::setDateAdded, &Task::dateAdded},
        {"completed", &Task::setCompleted, &Task::completed},
        {"modified", &Task::setModified, &Task::modified},
        {"startdate", &Task::setStartdate, &Task::startdate},
        {"duedate", &Task::setDuedate, &Task::duedate},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.column);
        auto task = Task::emptyTask();
        // A valid value goes in first, so that an ignored setter can be told from one that stores
        // 0.
        c.set(*task, 1000000000u);
        task->clearModified();
        // The first value past the signed 32-bit maximum, and the largest unsigned one.
        for (std::uint32_t bad : {0x80000000u, 0xFFFFFFFFu}) c.set(*task, bad);
        EXPECT_FALSE(task->needsSaving());
        // The due date alone was moved to noon when the valid value was set: 1000000000 is 6400
        // seconds into its day, so 999993600 + 43200 = 1000036800 is expected. The other columns
        // keep the number as given.
        EXPECT_EQ(c.get(*task), std::string(c.column) == "duedate" ? 1000000000u - 1000000000u % 86400 + 43200
                                                                   : 1000000000u);
    }
}

TEST_F(TaskFieldsTest, CompletionMarksRepeated) {
    auto task = Task::emptyTask();
    task->setRepeatA("Daily");
    task->setCompleted(wall(2026, 3, 1));
    EXPECT_TRUE(task->repeated());
    // Cleared by hand, so that the flag seen after the reopening must come from setCompleted
    // itself.
    task->setRepeated(false);
    task->setCompleted(0);   // reopening a repeating task
    EXPECT_TRUE(task->repeated());
    // Without a rule, completing leaves the flag false, although it was true just before.
    task->setRepeatA("");
    task->setCompleted(wall(2026, 3, 2));
    EXPECT_FALSE(task->repeated());
}

// oldTag() takes the stored text at the first change and holds it through later ones. Were it
// taken anew at each change, the second setTag would leave "Work, home" there, a text the row
// never had.
TEST_F(TaskFieldsTest, TagsNormalisedAndOldTagKeptUntilSaved) {
    std::uint32_t id = insertRow("INSERT INTO tasks (title, tag) VALUES ('t', 'home')");
    auto task = Task::findObjectWithID(id);
    task->setTag(" Work,work , home,,  ");
    EXPECT_EQ(task->tag(), "Work, home");
    EXPECT_EQ(task->oldTag(), std::optional<std::string>("home"));
    task->setTag("errands");   // a second change before the save: the stored text is still the old one
    EXPECT_EQ(task->oldTag(), std::optional<std::string>("home"));
    task->clearModified();
    task->setTag(" errands ");   // the same normal form: no change
    EXPECT_FALSE(task->needsSaving());
}

TEST_F(TaskFieldsTest, RepeatView) {
    auto task = Task::emptyTask();
    task->setRepeatA("Every 3 Days");
    EXPECT_EQ(task->pzRepeat().repeatInterval(), 3);
    PZRepeat weekly = PZRepeat::pzRepeatWithRepeatString(std::string("Every 1 Week"));
    // The rule is kept beside the column, and pzRepeat() prefers it to parsing `repeatA`. The two
    // can therefore differ until a new text is set.
    task->setPzRepeat(weekly);
    EXPECT_EQ(task->pzRepeat().repeatString(), weekly.repeatString());
    EXPECT_EQ(task->repeatA(), "Every 3 Days");   // the column is untouched
    task->setRepeatA("Every 4 Days");             // a new text drops the kept rule
    EXPECT_EQ(task->pzRepeat().repeatInterval(), 4);
}

TEST_F(TaskFieldsTest, DerivedMoments) {
    auto task = Task::emptyTask();
    EXPECT_EQ(task->DueDateTime(), 0u);
    EXPECT_EQ(task->DueDateTimeDefaultToNoon(), 0u);
    EXPECT_EQ(task->pzDueDateTimeDefaultToNoon().unixGMTTime(), 0u);
    // With no day yet, this stays as bare seconds; once the due date is set below, the two
    // together give 09:00 on the 20th.
    task->setDuetime(9 * 3600);
    EXPECT_EQ(task->DueDateTime(), 0u);   // a time without a day
    task->setDuedate(wall(2026, 3, 20));
    EXPECT_EQ(task->DueDateTimeDefaultToNoon(), wall(2026, 3, 20, 9));
    task->setDuetime(0);
    // Without a time the plain form gives the start of the day, although the `duedate` column
    // itself holds noon. The other form gives 12:00.
    EXPECT_EQ(task->DueDateTime(), wall(2026, 3, 20));
    EXPECT_EQ(task->DueDateTimeDefaultToNoon(), wall(2026, 3, 20, 12));
    task->setStartdate(wall(2026, 3, 18));
    // The 59 seconds are cut off, so the start is 08:00 sharp.
    task->setStarttime(8 * 3600 + 59);
    EXPECT_EQ(task->StartDateTime(), wall(2026, 3, 18, 8));
}

TEST_F(TaskFieldsTest, Importance) {
    // Today is 2026-03-10.
    struct Case {
        std::uint32_t due;
        std::int32_t priority;
        bool starred;
        std::int32_t expected;
    };
    // The expected numbers are 2 plus the priority plus a part for the due date: 6 when overdue, 5
    // today, 2 at six days, 1 at thirteen, 0 at fourteen or with no date. In the row for tomorrow
    // the star and the date together add 4, so 2 + 2 + 4 = 8. The last row is 2 - 1 + 0 = 1.
    const Case cases[] = {
        {0, 1, false, 3},
        {wall(2026, 3, 9, 12), 0, false, 8},
        {wall(2026, 3, 10, 12), 0, false, 7},
        {wall(2026, 3, 11, 12), 2, true, 8},   // tomorrow, starred, priority 2
        {wall(2026, 3, 16, 12), 0, false, 4},
        {wall(2026, 3, 23, 12), 0, false, 3},
        {wall(2026, 3, 24, 12), -1, false, 1},
    };
    for (const auto& c : cases) {
        auto task = Task::emptyTask();
        task->setDuedate(c.due);
        task->setPriority(c.priority);
        task->setStarred(c.starred);
        EXPECT_EQ(task->importance(), c.expected) << c.due;
        // Completion overrides the sum: a finished task has importance 0 whatever its date,
        // priority and star.
        task->setCompleted(wall(2026, 3, 1));
        EXPECT_EQ(task->importance(), 0);
    }
    auto overdue = Task::emptyTask();
    // Overdue goes by the day: yesterday is overdue, today is not.
    overdue->setDuedate(wall(2026, 3, 9));
    EXPECT_TRUE(overdue->isOverdue());
    overdue->setDuedate(wall(2026, 3, 10));
    EXPECT_FALSE(overdue->isOverdue());
}

TEST_F(TaskFieldsTest, TimerValueInWholeMinutes) {
    auto task = Task::emptyTask();
    EXPECT_EQ(task->timerValue(), 0u);
    // Rounded to the nearest minute with the half going up: 89 seconds give 60, 90 give 120.
    task->setTimer(89);
    EXPECT_EQ(task->timerValue(), 60u);
    task->setTimer(90);
    EXPECT_EQ(task->timerValue(), 120u);
    auto now = static_cast<std::int32_t>(clock().now());
    task->setTimer(0);
    // `timeron` holds the moment the timer was started, and the time since then counts without a
    // stop. 200 seconds round to 180. The start is taken from the test clock so that the elapsed
    // time is exact.
    task->setTimeron(now - 200);   // running for 200 s
    EXPECT_EQ(task->timerValue(), 180u);
}

TEST_F(TaskFieldsTest, GroupsByReference) {
    // Saved without a service id, unlike the context below, which gets 77.
    auto work = Folder::groupWithName(std::string("Work"));
    ASSERT_NE(work->save(), 0u);
    auto phone = Context::groupWithName(std::string("Phone"));
    phone->clearDirtyAndSave();
    phone->setPzid(77);
    phone->clearDirtyAndSave();
    auto task = Task::emptyTask();
    // With no folder set, the name is empty and the service id is 0.
    EXPECT_EQ(task->folderName(), "");
    EXPECT_EQ(task->folderPZID(), 0);
    // The task stores local row ids; names and service ids are looked up through them.
    task->setFolder(static_cast<std::int32_t>(work->rowid()));
    task->setContext(static_cast<std::int32_t>(phone->rowid()));
    task->setGoal(999);
    EXPECT_EQ(task->folderName(), "Work");
    EXPECT_EQ(task->contextName(), "Phone");
    EXPECT_EQ(task->goalName(), "");   // gone
    // The look-up returns the very object created above, not a second one for the same row.
    EXPECT_EQ(task->taskFolder(), work);
    EXPECT_EQ(task->folderPZID(), -1);   // never synchronised
    EXPECT_EQ(task->contextPZID(), 77);
    // Clears the marks left by the setters, so that the changed `goal` below can only come from
    // reading goalPZID().
    task->clearModified();
    EXPECT_EQ(task->goalPZID(), 0);   // a dangling reference is dropped, unsaved
    EXPECT_EQ(task->goal(), 0);
    EXPECT_TRUE(task->hasPropertyChanged("goal"));
    EXPECT_EQ(task->locationName(), std::optional<std::string>(""));
    task->setLocation(5);
    // A location that is set but cannot be found gives nullopt, while no location gives an empty
    // name. The goal above answers with an empty name in both cases.
    EXPECT_EQ(task->locationName(), std::nullopt);
    // Asking for the service id also resets the reference to 0, as it does for the goal.
    EXPECT_EQ(task->locationPZID(), 0);
    EXPECT_EQ(task->location(), 0);

    std::uint32_t parent = insertRow("INSERT INTO tasks (title, pzid) VALUES ('p', 12)");
    task->setParentid(static_cast<std::int32_t>(parent));
    EXPECT_EQ(task->parentPZID(), 12);
    EXPECT_EQ(task->parentTask()->rowid(), parent);
    // No task has this row id, so the parent reference is dropped in the same way when its service
    // id is asked for.
    task->setParentid(4242);
    EXPECT_EQ(task->parentPZID(), 0);
    EXPECT_EQ(task->parentid(), 0);
}

TEST_F(TaskFieldsTest, CopyLeavesServiceOnlyColumnsBehind) {
    std::uint32_t id = insertRow(
        "INSERT INTO tasks (title, tag, priority, duedate, duetime, via, has_file, added_by, calendar_identifier, "
        "assignedUserID, pzid, dirty) VALUES ('orig', 'x', 3, 1773144000, 1773147600, 2, 1, 8, 'cal', 5, 31, 1)");
    auto task = Task::findObjectWithID(id);
    // These two are set on the object only, and the copy must carry them as well.
    task->setCloned(7);
    task->setFolderName(std::string("Remembered"));
    auto copy = std::dynamic_pointer_cast<Task>(task->copy());
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, task);
    // The copy keeps the row id, so it stands for the same task and is not a new row.
    EXPECT_EQ(copy->rowid(), id);
    EXPECT_EQ(copy->title(), task->title());
    EXPECT_EQ(copy->tag(), "x");
    EXPECT_EQ(copy->priority(), 3);
    EXPECT_EQ(copy->duetime(), 1773147600u);
    EXPECT_EQ(copy->pzid(), 31u);
    EXPECT_TRUE(copy->dirty());
    EXPECT_EQ(copy->cloned(), 7);
    EXPECT_EQ(copy->rememberedFolderName(), std::optional<std::string>("Remembered"));
    // The row still holds 2, 1, 8, 'cal' and 5 in these columns. The copy shows defaults even
    // though it has the same row id, so reading them does not load the row again.
    EXPECT_EQ(copy->via(), 0);
    EXPECT_EQ(copy->hasFile(), 0);
    EXPECT_EQ(copy->addedBy(), 0);
    EXPECT_EQ(copy->calendarIdentifier(), "");
    EXPECT_EQ(copy->assignedUserID(), 0u);
}

TEST_F(TaskFieldsTest, SectionTitlesAndPatterns) {
    auto task = Task::emptyTask();
    // The star and the plus sign are taken out, but the spaces around the word stay.
    task->setSortGroup1(std::string("\u2605 Starred +"));
    EXPECT_EQ(task->sortGroup1(), std::optional<std::string>(" Starred "));
    // nullopt is kept as such and does not turn into an empty title.
    task->setSortGroup1(std::nullopt);
    EXPECT_EQ(task->sortGroup1(), std::nullopt);

    EXPECT_FALSE(task->matchesPattern("call"));   // no title
    task->setTitle(std::string("Call Anna"));
    // Title and note are both searched, ignoring case beyond ASCII too: "été" is found only in the
    // note, where it is written "ÉTÉ".
    task->setNote(std::string("About the ÉTÉ plans"));
    EXPECT_TRUE(task->matchesPattern("CALL"));
    EXPECT_TRUE(task->matchesPattern("été"));
    // An empty pattern matches nothing, not everything.
    EXPECT_FALSE(task->matchesPattern(""));
    EXPECT_FALSE(task->matchesPattern("bob"));
}

}  // namespace
