// The time and length editor on a phone: the due time of a task without a
// due date (warning, still stored), a due time joined to the due date, a
// default opening at the current time, a length reading "None", turned and
// cleared, each left by its buttons or back with the database holding the value.

#include <gtest/gtest.h>

#include "screens/editing/TaskDetailTimeController.hpp"
#include "shell/PZPrefs.hpp"
#include "store/Task.hpp"
#include "tests/screens/EditorScreenFixture.hpp"
#include "values/PZDate.hpp"

namespace {

// Turns the wheels of the time editor by text commands and compares the screen, the value in
// memory and the database row after each step. An editor is built for a field number, on a task (6
// the due time, 8 the length) or on a default (13 the start time, 8 the length), and pushed on the
// tasks stack. A pick changes the task in memory at once, while its row is written when the screen
// is left by back or by Clear, which also closes it. A default has no such second step: the pick
// goes straight to PZPrefs.
class TimeEditorTest : public EditorScreenFixture {};

TEST_F(TimeEditorTest, ADueTimeWithoutADueDateWarnsAndIsStillStoredAndLeavingSaves) {
    auto task = Task::taskWithID(1);
    auto editor = TaskDetailTimeController::taskDetailTimeControllerForField(6, task);
    push(editor);
    EXPECT_TRUE(shows("Edit Due Time")) << screen();
    EXPECT_TRUE(shows("Please set a due date first.")) << screen();
    EXPECT_TRUE(shows("10:30")) << "no due time: the wheels open at the local time now\n" << screen();
    EXPECT_EQ(editor->timePicker()->minuteInterval(), 5);
    run("pick 09:25");
    // With no due date the day part is not what matters here, so the remainder by 86400 keeps the
    // time of day: 9:25 is 33900 seconds.
    EXPECT_EQ(task->duetime() % 86400, 9 * 3600 + 25 * 60u);
    EXPECT_TRUE(shows("9:25")) << screen();
    run("back");
    EXPECT_EQ(std::stol(stored("duetime")) % 86400, 9 * 3600 + 25 * 60);
}

TEST_F(TimeEditorTest, ADueTimeJoinsTheDueDateAndClearStoresNothingAndCloses) {
    auto task = Task::taskWithID(1);
    // The due date is stored as noon of its day and the due time as a full moment on that day, so
    // the picked 17:45 has to stay on 20 March.
    const auto day = static_cast<std::uint32_t>(wall(2024, 3, 20, 12));
    task->setDuedate(day);
    task->setDuetime(static_cast<std::uint32_t>(wall(2024, 3, 20, 8)));
    task->save();
    push(TaskDetailTimeController::taskDetailTimeControllerForField(6, task));
    EXPECT_FALSE(shows("Please set")) << screen();
    EXPECT_TRUE(shows("8:00")) << screen();
    run("pick 17:45");
    EXPECT_EQ(stored("duetime"), std::to_string(wall(2024, 3, 20, 8))) << "not saved before leaving";
    EXPECT_EQ(task->duetime(), wall(2024, 3, 20, 17, 45));
    run("tap Clear");
    EXPECT_EQ(tasksStack->topViewController(), stackRoot.get());
    EXPECT_EQ(stored("duetime"), "0");
    EXPECT_EQ(stored("duedate"), std::to_string(day));
}

TEST_F(TimeEditorTest, AnUnsetOrZeroDefaultOpensAtTheCurrentTimeAndTurningStoresTheDefault) {
    // The -1 is never stored: the first pass leaves the preference as the fixture set it up, the
    // second writes an explicit 0.
    for (long preset : {-1L, 0L}) {
        SCOPED_TRACE(preset);
        if (preset == 0) PZPrefs::setDefaultStartTime(0);
        auto editor = TaskDetailTimeController::taskDetailTimeControllerForDefaultField(13);
        push(editor);
        EXPECT_TRUE(shows("Start Time Default")) << screen();
        EXPECT_EQ(editor->timePicker()->date(), PZDate::pzDate().unixGMTTime());
        // The wheels run in GMT on a unixGMTTime value, so the local wall time passes through
        // unshifted and 07:00 ends up as 25200 seconds into the day.
        EXPECT_EQ(editor->timePicker()->timeZoneIdentifier(), "GMT");
        run("pick 07:00");
        EXPECT_EQ(PZPrefs::defaultStartTime() % 86400, 7 * 3600);
        run("back");
        PZPrefs::setDefaultStartTime(0);
    }
}

TEST_F(TimeEditorTest, ALengthOfZeroReadsNoneTurnsOnTheCountDownWheelsAndClearingSavesOnLeaving) {
    auto task = Task::taskWithID(1);
    auto editor = TaskDetailTimeController::taskDetailTimeControllerForField(8, task);
    push(editor);
    EXPECT_TRUE(shows("Edit Length")) << screen();
    EXPECT_TRUE(shows("None")) << screen();
    EXPECT_EQ(editor->timePicker()->datePickerMode(), platform::DatePickerMode::CountDownTimer);
    run("pick 1:30");
    EXPECT_TRUE(shows("1 hr 30 mins")) << screen();
    EXPECT_EQ(task->duration(), 5400u);
    run("back");
    EXPECT_EQ(stored("duration"), "5400");

    // A second editor on the same task has to read back the saved 5400 seconds, 3600 for the hour
    // and 1800 for the 30 minutes.
    push(TaskDetailTimeController::taskDetailTimeControllerForField(8, task));
    EXPECT_TRUE(shows("1 hr 30 mins")) << screen();
    run("tap Clear");
    EXPECT_EQ(task->duration(), 0u);
    EXPECT_EQ(stored("duration"), "0") << "the leaving save stores the cleared length";
}

TEST_F(TimeEditorTest, TheDefaultLengthIsWrittenToThePreferences) {
    PZPrefs::setDefaultLength(3600);
    push(TaskDetailTimeController::taskDetailTimeControllerForDefaultField(8));
    EXPECT_TRUE(shows("Length Default")) << screen();
    EXPECT_TRUE(shows("1 hr 0 mins")) << screen();
    run("pick 0:45");
    // Read before anything closes the screen, since the pick itself writes the preference: 45
    // minutes are 2700 seconds.
    EXPECT_EQ(PZPrefs::defaultLength(), 2700);
    run("tap Clear");
    EXPECT_EQ(PZPrefs::defaultLength(), 0);
    EXPECT_EQ(tasksStack->topViewController(), stackRoot.get());
}

}  // namespace
