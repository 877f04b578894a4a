// The repeat editors on a phone: the kinds list (None, the three kinds with
// the rule under its kind, With Parent only for a task with a parent, the
// repeat-from segments) and the kind screens (the wheels with singular and
// plural units, the weekday list), pushed on a tasks stack and driven as a
// user would; the stored text is the English form in any language. The
// list's rows are handled by its delegate, here a stand-in doing what the
// field editor does with them.

#include <gtest/gtest.h>

#include "platform/NotificationCenter.hpp"
#include "screens/editing/TaskDetailRepeatController.hpp"
#include "shell/PZPrefs.hpp"
#include "store/Tag.hpp"
#include "store/Task.hpp"
#include "tests/screens/EditorScreenFixture.hpp"

namespace {

// What the field editor does with the kinds list's rows.
struct KindsDelegate : PZTableViewControllerDelegate {
    // When set, the disclosure handler opens the kind screens on this task; when null, it opens
    // them on repeatData instead, as for a default rule.
    std::shared_ptr<Task> task;
    std::shared_ptr<PZRepeat> repeatData;
    // Not owned. It has to be set before a disclosure row is tapped, since the handler calls
    // through it without a null check.
    platform::NavigationController* navigation = nullptr;
    bool respondsTo(Operation op) const override { return op == DidSelectRow || op == DidSelectDisclosureRow; }
    bool pzTableViewControllerDidSelectRowWithData(PZTableViewController& table, PZTableDataRow& row, bool) override {
        // The cast is to a reference, so a table of another type throws std::bad_cast rather than
        // giving a null.
        const auto& list = dynamic_cast<TaskDetailRepeatController&>(table);
        // Group 0 is the None row and clears the text. Any other row arriving here is taken as
        // With Parent, because the kinds that have a screen of their own come through the
        // disclosure handler below.
        if (row.itemDescriptor()->groupID() == 0) task->setRepeatA("");
        else {
            // A copy by value, so changing the type here leaves the list's own rule as it was.
            PZRepeat repeat = *list.repeatData();
            repeat.setRepeatType(PZRepeat::TypeWithParent);
            task->setRepeatA(repeat.storedRepeatString());
        }
        task->save();
        return true;
    }
    void pzTableViewControllerDidSelectDisclosureRowWithData(PZTableViewController&, PZTableDataRow& row) override {
        // The row's group ID doubles as the repeat type given to the factories; the tests below
        // pass 1 to 3 directly for the same screens.
        const int kind = row.itemDescriptor()->groupID();
        navigation->pushViewController(
            task ? TaskDetailRepeatSelectionController::taskDetailRepeatSelectionControllerForRepeatType(kind, task)
                 : TaskDetailRepeatSelectionController::defaultDetailRepeatSelectionControllerForRepeatType(kind, repeatData),
            false);
    }
};

class RepeatEditorsTest : public EditorScreenFixture {
protected:
    // Fills in the delegate before the list is pushed, so a row tapped right afterwards finds its
    // task and stack.
    std::shared_ptr<TaskDetailRepeatController> openList(std::shared_ptr<Task> task) {
        delegate.task = task;
        delegate.navigation = tasksStack.get();
        auto list = TaskDetailRepeatController::taskDetailRepeatControllerWithTask(task);
        list->setDelegate(&delegate);
        push(list);
        return list;
    }
    // A user's taps lie apart in time: a table cell ignores a touch ending at
    // the moment of the last one any cell saw (in this process, earlier tests too).
    void tapRow(const std::string& address) {
        // Static, so the count runs on from one test to the next. The first tap moves the clock by
        // 1.001, the second by 1.002: no two steps are equal, and tests whose clocks start at the
        // same time still don't end their touches at the same moment.
        static int taps = 0;
        advance(1 + 0.001 * ++taps);
        run("tap " + address);
    }
    KindsDelegate delegate;
};

TEST_F(RepeatEditorsTest, EveryOnAWeekdayRuleStartsAtOneDayKeepingFromCompletionAndUnitsArePluralFromTwo) {
    auto task = Task::taskWithID(1);
    // A weekday rule opened as Every can't keep its days, so the screen starts at 1 Day; only the
    // from-completion part carries over.
    task->setRepeatA("Every Mon, Wed, Fri from Completion Date");
    task->save();
    auto list = openList(task);
    EXPECT_TRUE(shows("Edit Repeat")) << screen();
    EXPECT_FALSE(shows("With Parent")) << "no parent, no With Parent\n" << screen();
    tapRow("Every ...");
    auto* every = dynamic_cast<TaskDetailRepeatSelectionController*>(tasksStack->topViewController());
    // Fatal, since the lines below dereference the pointer.
    ASSERT_NE(every, nullptr);
    EXPECT_EQ(every->repeatData()->repeatType(), PZRepeat::TypeEvery);
    EXPECT_EQ(every->repeatData()->repeatInterval(), 1);
    EXPECT_EQ(every->repeatData()->repeatUnit(), PZRepeat::UnitDay);
    EXPECT_FALSE(every->repeatData()->anyWeekdaySelected());
    EXPECT_TRUE(every->repeatData()->repeatFromCompletionDate());
    EXPECT_TRUE(shows("(( 1 | Day ))")) << screen();
    // Arguments are the wheel and its zero-based row: row 2 of the first wheel is 3, and the unit
    // wheel turns plural with it.
    run("pick 0 2");
    EXPECT_TRUE(shows("(( 3 | Days ))")) << screen();
    run("pick 1 1");
    EXPECT_TRUE(shows("(( 3 | Weeks ))")) << screen();
    run("pick 0 0");
    EXPECT_TRUE(shows("(( 1 | Week ))")) << screen();
    // Row 1 is 2, which with Weeks still chosen gives the text checked once the screen is left.
    run("pick 0 1");
    run("back");
    EXPECT_EQ(stored("repeatA"), "Every 2 Weeks from Completion Date");
    EXPECT_TRUE(shows("Every 2 Weeks")) << "the list shows the new rule under its kind\n" << screen();
    run("back");
    EXPECT_EQ(stored("repeatA"), "Every 2 Weeks from Completion Date") << "leaving the list keeps the kind's rule";
}

TEST_F(RepeatEditorsTest, DaysOfTheWeekStoresTheCheckedDaysAndNoDayStoresNoRepeatInEnglishWhateverTheLanguage) {
    platform::Device::setPreferredLanguages({"de"});
    auto task = Task::taskWithID(1);
    push(TaskDetailRepeatSelectionController::taskDetailRepeatSelectionControllerForRepeatType(3, task));
    // Rows are addressed by position: 0.1 is Monday and 0.3 Wednesday, so one row comes before
    // Monday.
    tapRow("0.1");
    tapRow("0.3");
    EXPECT_TRUE(shows("Monday                        ✓")) << screen();
    EXPECT_TRUE(shows("Wednesday                     ✓")) << screen();
    run("back");
    EXPECT_EQ(stored("repeatA"), "Every Mon, Wed");

    // The new screen starts with the stored Monday and Wednesday checked, so the same two taps now
    // uncheck them.
    push(TaskDetailRepeatSelectionController::taskDetailRepeatSelectionControllerForRepeatType(3, task));
    tapRow("0.1");
    tapRow("0.3");
    run("back");
    EXPECT_EQ(stored("repeatA"), "") << "no day checked: no repeat";
}

TEST_F(RepeatEditorsTest, TheNthWeekdayWheelsAndTheRepeatFromSegmentAndClear) {
    auto task = Task::taskWithID(1);
    push(TaskDetailRepeatSelectionController::taskDetailRepeatSelectionControllerForRepeatType(2, task));
    EXPECT_TRUE(shows("On the Xth")) << screen();
    // Row 1 of the first wheel is 2nd and row 2 of the second is Tue; the segment then adds the
    // completion date to the text.
    run("pick 0 1");
    run("pick 1 2");
    run("segment 1");
    run("back");
    EXPECT_EQ(stored("repeatA"), "The 2nd Tue of each month from Completion Date");

    // Reopening checks the way back: the stored text has to set both wheels again.
    push(TaskDetailRepeatSelectionController::taskDetailRepeatSelectionControllerForRepeatType(2, task));
    EXPECT_TRUE(shows("(( 2nd | Tue ))")) << screen();
    run("tap Clear");
    // Clear leaves the screen by itself, with no back needed.
    EXPECT_EQ(tasksStack->topViewController(), stackRoot.get());
    EXPECT_EQ(stored("repeatA"), "");
}

TEST_F(RepeatEditorsTest, WithParentOnlyForATaskWithAParentAndNoneIsNotUndoneByAChangedSegment) {
    auto child = Task::taskWithID(2);
    child->setParentid(1);
    child->setRepeatA("Every 3 Days");
    child->save();
    auto list = openList(child);
    EXPECT_TRUE(shows("With Parent")) << screen();
    EXPECT_TRUE(shows("Every 3 Days")) << screen();
    // Changed before None is tapped, so the list holds an edit of the old rule that leaving it
    // could write over the cleared text.
    run("segment 1");
    tapRow("None");
    EXPECT_EQ(stored("repeatA", 2), "");
    run("back");
    EXPECT_EQ(stored("repeatA", 2), "") << "the changed segment does not bring the old rule back";

    auto defaults = TaskDetailRepeatController::defaultDetailRepeatControllerWithRepeat(std::make_shared<PZRepeat>());
    EXPECT_EQ(defaults->titleSave(), "Repeat Default");
    EXPECT_EQ(defaults->groups().size(), 2u) << "a default never offers With Parent";
}

TEST_F(RepeatEditorsTest, TheDefaultRepeatIsStoredAsTextAndAnnounced) {
    int announced = 0;
    // The lambda holds a reference to the local counter, so the observer must be removed before
    // the test returns; this is the key for that.
    platform::NotificationCenter::defaultCenter().addObserver(
        NotificationSettingsChanged, nullptr, [&](const platform::Notification&) { ++announced; }, this);
    auto repeat = std::make_shared<PZRepeat>(PZPrefs::defaultPZRepeat());
    push(TaskDetailRepeatSelectionController::defaultDetailRepeatSelectionControllerForRepeatType(1, repeat));
    // Row 1 is 2 and row 2 is Months, after Days and Weeks.
    run("pick 0 1");
    run("pick 1 2");
    run("back");
    EXPECT_EQ(PZPrefs::defaultRepeatString().value_or(""), "Every 2 Months");
    // Two wheels were turned, yet one visit to the screen gives one announcement.
    EXPECT_EQ(announced, 1);
    platform::NotificationCenter::defaultCenter().removeObserver(this);
}

}  // namespace
