// New-task presets from the preferences and the list being viewed, and the
// column validators with their error codes.

#include <gtest/gtest.h>

#include "TaskFixture.hpp"
#include "lists/PZItemDescriptor.hpp"
#include "shell/PZPrefs.hpp"
#include "store/Folder.hpp"
#include "store/PZErrors.hpp"

namespace {

// Checks how Task::taskWithPresets fills a new task from PZPrefs and from an optional list
// descriptor, and how the task validators correct or refuse column values. The preset tests set
// the preferences first, build the task, then compare its columns; dates are compared through the
// fixture's wall(), with 2026-03-10 as today. The validator tests call the same checks with and
// without an error slot, because the slot decides how strict they are. The tag test goes through
// save() and looks the task up again by its row id.
class TaskPresetsTest : public TaskFixture {
protected:
    // A positive number shows a field, and the same number negated hides it, which is how other
    // tests here switch all sixteen off.
    static void showEveryField() { PZPrefs::setFieldDisplayOrder({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}); }
    // Takes the list type before the group ID, while the factory it calls wants the group ID first
    // and the type last. Both are 32-bit integers, so a swap would compile.
    static PZItemDescriptor list(std::int32_t listType, std::int32_t groupID, const char* title = "") {
        return PZItemDescriptor::pzItemDescripterWithTypeGroupID(PZItemKindList, groupID, std::string(title), listType);
    }
};

TEST_F(TaskPresetsTest, HiddenFieldsGiveABlankTask) {
    // With all sixteen fields hidden, the folder, priority and tag defaults set below must not
    // reach the task.
    PZPrefs::setFieldDisplayOrder({-1, -2, -3, -4, -5, -6, -7, -8, -9, -10, -11, -12, -13, -14, -15, -16});
    PZPrefs::setDefaultFolder(3);
    PZPrefs::setDefaultPriority(2);
    PZPrefs::setDefaultTag("work");
    auto task = Task::taskWithPresets(nullptr);
    EXPECT_EQ(task->rowid(), 0u);
    // An unset title is nullopt, unlike the repeat and tag texts below, which are empty strings.
    EXPECT_EQ(task->title(), std::nullopt);
    EXPECT_EQ(task->folder(), 0);
    EXPECT_EQ(task->priority(), 0);
    EXPECT_EQ(task->duedate(), 0u);
    EXPECT_EQ(task->startdate(), 0u);
    EXPECT_FALSE(task->starred());
    EXPECT_EQ(task->repeatA(), "");
    EXPECT_EQ(task->tag(), "");
}

TEST_F(TaskPresetsTest, ShownFieldsTakeTheirDefaults) {
    showEveryField();
    PZPrefs::setDefaultFolder(3);
    PZPrefs::setDefaultContext(4);
    PZPrefs::setDefaultGoal(5);
    PZPrefs::setDefaultStartDate(1);   // today
    PZPrefs::setDefaultDueDate(2);     // tomorrow
    // This is 09:00:59 as seconds into the day. The 59 seconds are there to show that they are
    // dropped: the due time comes out as exactly 09:00.
    PZPrefs::setDefaultDueTime(9 * 3600 + 59);
    PZPrefs::setDefaultLength(1800);
    PZPrefs::setDefaultPriority(2);
    PZPrefs::setDefaultStatus(4);
    PZPrefs::setDefaultStar(1);
    // Like the due time, this is joined to its day: 08:00 on the start date, March 10.
    PZPrefs::setDefaultStartTime(8 * 3600);
    PZPrefs::setDefaultAlarm(15);
    PZPrefs::setDefaultLocation(6);
    PZPrefs::setDefaultRepeatString("Daily");
    // Surrounding spaces go, and tags differing only in case count as one with the first spelling
    // kept, so the result is "work".
    PZPrefs::setDefaultTag(" work, Work ");
    auto task = Task::taskWithPresets(nullptr);
    EXPECT_EQ(task->folder(), 3);
    EXPECT_EQ(task->context(), 4);
    EXPECT_EQ(task->goal(), 5);
    EXPECT_EQ(task->startdate(), wall(2026, 3, 10, 12));
    EXPECT_EQ(task->duedate(), wall(2026, 3, 11, 12));
    EXPECT_EQ(task->duetime(), wall(2026, 3, 11, 9));   // joined to the due day, floored
    EXPECT_EQ(task->duration(), 1800u);
    EXPECT_EQ(task->priority(), 2);
    EXPECT_EQ(task->status(), 4);
    EXPECT_TRUE(task->starred());
    EXPECT_EQ(task->starttime(), wall(2026, 3, 10, 8));
    EXPECT_EQ(task->reminder(), 15);
    EXPECT_EQ(task->location(), 6);
    EXPECT_EQ(task->repeatA(), "Daily");
    EXPECT_EQ(task->tag(), "work");
}

TEST_F(TaskPresetsTest, TheListBeingViewed) {
    // Hiding the fields keeps the preference defaults out, so each value checked below comes from
    // the descriptor.
    PZPrefs::setFieldDisplayOrder({-1, -2, -3, -4, -5, -6, -7, -8, -9, -10, -11, -12, -13, -14, -15, -16});
    struct Case {
        const char* what;
        PZItemDescriptor descriptor;
        std::function<void(const Task&)> check;
    };
    // The group ID is read differently per list type. For a folder -1 means no particular one and
    // leaves 0, while for priority -1 is a real value and is kept. Due-date groups 2 and 3 are
    // today and tomorrow, whereas the due date preference uses 2 for tomorrow. A span such as the
    // next 7 days gives no single date, so the due date stays 0.
    const Case cases[] = {
        {"folder", list(PZListTypeFolder, 7), [](const Task& t) { EXPECT_EQ(t.folder(), 7); }},
        {"context", list(PZListTypeContext, 8), [](const Task& t) { EXPECT_EQ(t.context(), 8); }},
        {"goal", list(PZListTypeGoal, 9), [](const Task& t) { EXPECT_EQ(t.goal(), 9); }},
        {"status", list(PZListTypeStatus, 3), [](const Task& t) { EXPECT_EQ(t.status(), 3); }},
        {"location", list(PZListTypeLocation, 2), [](const Task& t) { EXPECT_EQ(t.location(), 2); }},
        {"any folder", list(PZListTypeFolder, -1), [](const Task& t) { EXPECT_EQ(t.folder(), 0); }},
        {"priority Low (0)", list(PZListTypePriority, 0), [](const Task& t) { EXPECT_EQ(t.priority(), 0); }},
        {"priority Negative", list(PZListTypePriority, -1), [](const Task& t) { EXPECT_EQ(t.priority(), -1); }},
        {"due today", list(PZListTypeDueDate, 2), [](const Task& t) { EXPECT_EQ(t.duedate(), wall(2026, 3, 10, 12)); }},
        {"due tomorrow", list(PZListTypeDueDate, 3),
         [](const Task& t) { EXPECT_EQ(t.duedate(), wall(2026, 3, 11, 12)); }},
        {"next 7 days", list(PZListTypeDueDate, 4), [](const Task& t) { EXPECT_EQ(t.duedate(), 0u); }},
        {"starred with group 0", list(PZListTypeStarred, 0), [](const Task& t) { EXPECT_TRUE(t.starred()); }},
        {"tag", list(PZListTypeTag, 4, "errands"), [](const Task& t) { EXPECT_EQ(t.tag(), "errands"); }},
        {"no tag", list(PZListTypeTag, 0, "No Tag"), [](const Task& t) { EXPECT_EQ(t.tag(), ""); }},
        {"all tasks", list(PZListTypeAllTasks, 1, "Search text"),
         [](const Task& t) { EXPECT_EQ(t.title(), std::optional<std::string>("Search text")); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.check(*Task::taskWithPresets(&c.descriptor));
    }
    // The parent is taken from the descriptor's parent ID and not from its group ID, which is 0
    // here, so this case needs a setter call and stays out of the table.
    PZItemDescriptor subtask = list(PZListTypeSubtasks, 0);
    subtask.setParentID(12);
    EXPECT_EQ(Task::taskWithPresets(&subtask)->parentid(), 12);
}

TEST_F(TaskPresetsTest, ValidatorsClampAlways) {
    auto task = Task::emptyTask();
    task->setTitle(std::string(300, 'x'));
    task->setTag(std::string(70, 't'));
    // An out-of-range priority falls back to 0 and is not moved to the nearest allowed value.
    task->setPriority(7);
    task->setStatus(11);
    task->setReminder(50000);
    task->setNote(std::string(32010, 'n'));
    EXPECT_TRUE(task->validateForInsert(nullptr));
    EXPECT_EQ(task->title()->size(), 255u);
    EXPECT_EQ(task->tag().size(), 64u);
    EXPECT_EQ(task->priority(), 0);
    EXPECT_EQ(task->status(), 11);     // only with an error slot
    EXPECT_EQ(task->reminder(), 50000);
    EXPECT_EQ(task->note()->size(), 32010u);

    // The same task is validated again, now with a slot. Status, reminder and note, left alone a
    // moment ago, are corrected to 0, 1 and 32000 units. Correcting is not refusing, so the call
    // still succeeds and the error stays empty.
    platform::Error error;
    EXPECT_TRUE(task->validateForUpdate(&error));
    EXPECT_FALSE(error);
    EXPECT_EQ(task->status(), 0);
    EXPECT_EQ(task->reminder(), 1);
    EXPECT_EQ(task->note()->size(), 32000u);

    auto untitled = Task::emptyTask();
    // An empty title is replaced by "Untitled", even without an error slot.
    untitled->setTitle(std::string());
    EXPECT_TRUE(untitled->validateForInsert(nullptr));
    EXPECT_EQ(untitled->title(), std::optional<std::string>("Untitled"));
}

// A tag text past 64 units loses whole tags from its end; only a first tag
// longer than the limit on its own is cut inside.
TEST_F(TaskPresetsTest, ATagTextPastTheLimitKeepsOnlyWholeTags) {
    // The lengths are chosen around 64. Two 30-unit tags and ", " make 62, and ", cc" would make
    // 66, so the third tag goes. With the 60-unit tag, ", y" makes 63 and fits, while ", yyyy"
    // makes 66 and is dropped whole.
    const std::string a30(30, 'a'), b30(30, 'b'), x60(60, 'x');
    const struct {
        std::string stored, kept;
    } cases[] = {
        {a30 + ", " + b30 + ", cc", a30 + ", " + b30},
        {x60 + ", y, z", x60 + ", y"},
        {x60 + ", yyyy", x60},
        {std::string(64, 't'), std::string(64, 't')},
        {std::string(70, 't'), std::string(64, 't')},
        // 64 units as typed, 66 in the normal form the store keeps
        {a30 + "," + b30 + "," + "cc", a30 + ", " + b30},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        auto task = Task::emptyTask();
        task->setTitle(std::string("tags"));
        task->setTag(c.stored);
        ASSERT_NE(task->save(), 0u);
        EXPECT_EQ(Task::taskWithID(task->rowid())->tag(), c.kept);
    }
}

TEST_F(TaskPresetsTest, RefusalsCarryTheirCodes) {
    // This folder and the location below are real rows for the passing case at the end of the
    // test.
    auto folder = Folder::groupWithName(std::string("Kept"));
    ASSERT_NE(folder->save(), 0u);
    std::uint32_t location = insertRow("INSERT INTO locations (name) VALUES ('Home')");
    using Arrange = std::function<void(Task&)>;
    struct Case {
        const char* what;
        Arrange arrange;
        long code;
        const char* text;
    };
    const char* range = "Date out of range";
    // Each row spoils one column. The expected code is a power of two that differs per column,
    // plus 4 for a missing reference or 2 for a date out of range: 36 is 32 + 4 and 258 is 256 +
    // 2. The dates use the largest signed 32-bit value.
    const Case cases[] = {
        {"folder", [](Task& t) { t.setFolder(999); }, 36, "Folder not found"},
        {"context", [](Task& t) { t.setContext(999); }, 68, "Context not found"},
        {"goal", [](Task& t) { t.setGoal(999); }, 132, "Goal not found"},
        {"location", [](Task& t) { t.setLocation(999); }, 524292, "Location not found"},
        {"completed", [](Task& t) { t.setCompleted(0x7FFFFFFF); }, 4194306, range},
        {"date added", [](Task& t) { t.setDateAdded(0x7FFFFFFF); }, 2097154, range},
        {"modified", [](Task& t) { t.setModified(0x7FFFFFFF); }, 8388610, range},
        {"start date", [](Task& t) { t.setStartdate(0x7FFFFFFF); }, 258, range},
        {"due date", [](Task& t) { t.setPzDueDate(PZDate(0x7FFFFFFF)); }, 514, range},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto task = Task::emptyTask();
        task->setTitle(std::string(300, 'x'));
        task->setPriority(9);
        c.arrange(*task);
        EXPECT_TRUE(task->validateForInsert(nullptr));   // no slot: nothing is refused
        // The call without a slot has already shortened the title and reset the priority, so both
        // are spoiled again. Otherwise the checks below would pass without the second call
        // correcting anything.
        task->setTitle(std::string(300, 'x'));
        task->setPriority(9);
        platform::Error error;
        EXPECT_FALSE(task->validateForInsert(&error));
        EXPECT_EQ(error.domain(), PZPlinkoraErrorDomain);
        EXPECT_EQ(error.code(), c.code);
        EXPECT_EQ(error.localizedDescription(), c.text);
        // The columns before the refused one are corrected already.
        EXPECT_EQ(task->title()->size(), 255u);
        EXPECT_EQ(task->priority(), 0);
    }
    // Both references point at existing rows, so validation with a slot passes.
    auto fine = Task::emptyTask();
    fine->setFolder(static_cast<std::int32_t>(folder->rowid()));
    fine->setLocation(static_cast<std::int32_t>(location));   // a row without a record class still counts
    platform::Error error;
    EXPECT_TRUE(fine->validateForInsert(&error));
}

}  // namespace
