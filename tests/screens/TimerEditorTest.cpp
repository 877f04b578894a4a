// The timer editor on a phone: the count-down wheels (never 0 hours 0
// minutes, the grey zero row, unit words, the endless minutes wheel), start
// and stop, wheels turned while the timer runs restarting it from the new
// value, and clear, each saved and each closing the screen.

#include <gtest/gtest.h>

#include "screens/editing/TaskDetailTimerController.hpp"
#include "store/Task.hpp"
#include "tests/screens/EditorScreenFixture.hpp"

namespace {

// Turns the hour and minute wheels of the timer editor, starts, stops and clears the timer, and
// reads the outcome from the wheels, the task and its row. The test clock moves only when a test
// advances it, so the time a timer has run is exact. The editor shows the stored seconds plus the
// time since the start; leaving it after a turn while running stores the new value and a new start
// time. Each test reopens the editor through open() to see what the last visit left behind.
class TimerEditorTest : public EditorScreenFixture {
protected:
    // The task is set before the push, so the editor already has it when its view comes up.
    std::shared_ptr<TaskDetailTimerController> open(const std::shared_ptr<Task>& task) {
        auto editor = TaskDetailTimerController::taskDetailTimerController();
        editor->setTask(task);
        push(editor);
        return editor;
    }
    static std::uint32_t now() { return static_cast<std::uint32_t>(platform::Clock::shared().now()); }
};

TEST_F(TimerEditorTest, TheWheelsNeverShowZeroAndShowTheirUnitWordsAndTheEndlessMinutesKeepTheirTurn) {
    auto task = Task::taskWithID(1);
    auto editor = open(task);
    EXPECT_TRUE(shows("Timer")) << screen();
    EXPECT_TRUE(shows("(( 0 hours | 1 min ))")) << screen();
    EXPECT_TRUE(shows("Start Timer")) << screen();
    auto& wheel = *editor->picker()->picker();

    // A minute row stands for its remainder by 60: row 3000 is minute 0 and row 3001 minute 1.
    // With 0 hours the wheel moves on by one row, which gives the smallest timer, 60 seconds.
    run("pick 1 3000");   // minute 0 while the hours are 0
    EXPECT_EQ(wheel.selectedRowInComponent(1), 3001);
    EXPECT_EQ(task->timer(), 60);
    // The row view is asked for directly because the colour of the zero row depends on the hours
    // selected at that moment; the label is its first subview.
    auto zero = std::dynamic_pointer_cast<platform::View>(editor->picker()->pickerViewViewForRow(wheel, 3000, 1, nullptr));
    auto* zeroLabel = dynamic_cast<platform::Label*>(zero->subviews().front().get());
    ASSERT_NE(zeroLabel, nullptr);
    EXPECT_EQ(zeroLabel->textColor(), platform::OptionalColor(platform::Color::lightGray()));

    run("pick 0 3");
    run("pick 1 3001");
    EXPECT_TRUE(shows("(( 3 hours | 1 min ))")) << screen();
    auto one = editor->picker()->pickerViewViewForRow(wheel, 3000, 1, nullptr);
    EXPECT_EQ(dynamic_cast<platform::Label*>(one->subviews().front().get())->textColor(),
              platform::OptionalColor(platform::Color::black()))
        << "with hours the zero minute is an ordinary row";

    // Row 5010 is 83 full turns of 60 and 30 more, hence 30 minutes.
    run("pick 1 5010");
    EXPECT_EQ(wheel.selectedRowInComponent(1), 5010) << "turned far, the wheel keeps its place";
    EXPECT_TRUE(shows("(( 3 hours | 30 mins ))")) << screen();
    run("pick 1 62");
    EXPECT_EQ(wheel.selectedRowInComponent(1), 62);
    // Row 61 and row 3001 both stand for minute 1, so the jump to the middle leaves the value as
    // it was, while row 62 just before stays put.
    run("pick 1 61");
    EXPECT_EQ(wheel.selectedRowInComponent(1), 3001) << "below row 62 it goes back to the middle";
    EXPECT_EQ(task->timer(), 3 * 3600 + 60);
    run("back");
    EXPECT_EQ(stored("timer"), std::to_string(3 * 3600 + 60)) << "leaving saves the wheels' value";
}

TEST_F(TimerEditorTest, StartAndStopSaveAndCloseAndWheelsTurnedWhileRunningRestartFromTheNewValue) {
    auto task = Task::taskWithID(1);
    open(task);
    run("tap Start Timer");
    EXPECT_EQ(tasksStack->topViewController(), stackRoot.get());
    EXPECT_EQ(stored("timeron"), std::to_string(now()));

    // The timer was started from 0, so 600 seconds later the wheels must open at 10 minutes.
    advance(600);
    open(task);
    EXPECT_TRUE(shows("Stop Timer")) << screen();
    EXPECT_TRUE(shows("(( 0 hours | 10 mins ))")) << screen();
    run("pick 0 2");   // 2 hours 10 minutes while running
    run("back");
    EXPECT_EQ(stored("timer"), std::to_string(2 * 3600 + 600));
    EXPECT_EQ(stored("timeron"), std::to_string(now())) << "restarted from the value set";

    // The restart counted from 7800 seconds; 300 more make 8100, which is 2 hours 15 minutes.
    advance(300);
    open(task);
    EXPECT_TRUE(shows("(( 2 hours | 15 mins ))")) << screen();
    // The minutes stay at 15 when the hours go to 1, so the stop has to store 4500 and not the
    // 8100 the running timer had reached.
    run("pick 0 1");   // turned while running, then stopped at once
    run("tap Stop Timer");
    EXPECT_EQ(stored("timeron"), "0");
    EXPECT_EQ(stored("timer"), std::to_string(3600 + 15 * 60)) << "the stop counts from the value set";
}

TEST_F(TimerEditorTest, ClearStopsAndEmptiesTheTimerAndSaves) {
    auto task = Task::taskWithID(1);
    task->setTimer(5400);
    task->startTimer(true);
    open(task);
    // Turning a wheel of a running timer marks it for a restart on leaving, and Clear has to win
    // over that.
    run("pick 0 4");
    run("tap Clear");
    EXPECT_EQ(tasksStack->topViewController(), stackRoot.get());
    EXPECT_EQ(stored("timer"), "0");
    EXPECT_EQ(stored("timeron"), "0") << "a cleared timer is not restarted by the turned wheels";
}

}  // namespace
