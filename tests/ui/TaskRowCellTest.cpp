// The task row: metadata views by width, title widths, checkbox states,
// the due date's colour, multi-line heights, the sort button, and the
// observation of the task that ends with the cell.

#include <gtest/gtest.h>

#include "shell/PZPrefs.hpp"
#include "platform/Font.hpp"
#include "lists/PZItemDescriptor.hpp"
#include "store/Task.hpp"
#include "tests/lists/ListsFixture.hpp"
#include "tests/store/StoreFixture.hpp"
#include "ui/DetailListCellBackground.hpp"
#include "ui/PZSortButton.hpp"
#include "ui/PZStyle.hpp"
#include "ui/TaskDetailCellS1.hpp"

namespace {

struct LineMetrics : platform::FontMetrics {
    double advance(const platform::Font&, char32_t) const override { return 8; }
    double lineHeight(const platform::Font&) const override { return 20; }
};

// The fixture is its cells' delegate: it counts taps without changing the task, and answers every
// height question with rowHeight, which a test may set.
class TaskRowCellTest : public ListsTestOn<StoreFixture>, public TaskListTaskDetailCellDelegate {
protected:
    void SetUp() override {
        ListsTestOn<StoreFixture>::SetUp();
        installTemplate("INSERT INTO folders (pk, name) VALUES (1, 'Work');");
        platform::FontMetrics::setShared(std::make_shared<LineMetrics>());
        // The sign of an entry decides whether its field shows: with -12 the star is hidden, and
        // tests that need it pass 12.
        PZPrefs::setFieldDisplayOrder({1, 2, 3, 4, 5, 10, 11, 15, -6, -7, -8, -9, -12, -13, -14, -16});
        PZPrefs::setMultiline(false);
    }
    void TearDown() override {
        // The metrics are shared by all code that measures text, so they are taken back before the
        // next test can see them.
        platform::FontMetrics::setShared(nullptr);
        ListsTestOn<StoreFixture>::TearDown();
    }
    std::shared_ptr<Task> savedTask(const std::string& title) {
        auto task = Task::emptyTask();
        task->setTitle(title);
        task->setFolder(1);
        task->setContext(0);
        task->save(nullptr);
        return task;
    }
    // setTask comes last because it fills and sizes the row from what is set before it: the width
    // decides how many metadata views show, and the delegate supplies the height. A later change
    // of rowHeight reaches the cell only through another setTask.
    std::shared_ptr<TaskDetailCellS1> cellFor(const std::shared_ptr<Task>& task, double width = 320) {
        auto cell = std::dynamic_pointer_cast<TaskDetailCellS1>(TaskListTaskDetailCell::taskDetailCell());
        EXPECT_NE(cell, nullptr);
        cell->setFrame(platform::Rect(0, 0, width, 44));
        cell->setType(PZListTypeAllTasks);
        cell->setDelegate(this);
        cell->setTask(task);
        return cell;
    }

    // The delegate: the row height of the multi-line rule, and the taps.
    void taskListTaskDetailCellDidChangeStar(TaskListTaskDetailCell&, bool) override { ++starTaps; }
    int taskListTaskDetailCellDidCheckDone(TaskListTaskDetailCell&, bool) override { return ++checkTaps; }
    void taskListTaskDetailCellShouldDeleteCell(TaskListTaskDetailCell&) override {}
    double heightForRowWithTask(const Task&) override { return rowHeight; }

    int starTaps = 0, checkTaps = 0;
    double rowHeight = 44;
};

TEST_F(TaskRowCellTest, TheThirdMetadataViewNeedsMoreThan330Points) {
    auto task = savedTask("Report");
    auto narrow = cellFor(task, 320);
    // A type of -1 means that the view has no field to show; the view is then hidden as well.
    EXPECT_EQ(narrow->metadata3FieldType(), -1);
    EXPECT_TRUE(narrow->metadata(3).isHidden());
    EXPECT_FALSE(narrow->metadata(1).isHidden());

    auto wide = cellFor(task, 331);
    EXPECT_NE(wide->metadata3FieldType(), -1);
    EXPECT_FALSE(wide->metadata(3).isHidden());
    // Four visible views share the width less the check box and the star's reserve.
    const double s = std::floor((331 - 40 - 10 - 2 * 3) / 4.0);
    EXPECT_EQ(wide->metadata(1).frame().x(), 42);
    EXPECT_EQ(wide->metadata(1).frame().width(), s);
    EXPECT_EQ(wide->metadata(2).frame().x(), 42 + s + 2);
}

TEST_F(TaskRowCellTest, TitleWidthsByTheFirstRuleThatHolds) {
    struct Case {
        const char* what;
        std::function<void(Task&)> arrange;
        bool star, login;
        double width;
    };
    // Only one deduction applies, and the deductions are not added up. The shared task also has a
    // running timer but loses 112 and not 102, and the alarm's 80 wins over the 56 of a shown
    // star. An empty note counts as no note, and children count only when a user is logged in.
    const Case cases[] = {
        {"plain, star hidden", [](Task&) {}, false, false, 320 - 11},
        {"plain, star shown", [](Task&) {}, true, false, 320 - 56},
        {"a note", [](Task& t) { t.setNote("n"); }, false, false, 320 - 70},
        {"an empty note", [](Task& t) { t.setNote(""); }, false, false, 320 - 11},
        {"an alarm", [](Task& t) { t.setReminder(15); }, true, false, 320 - 80},
        {"children, logged out", [](Task& t) { t.setChildren(2); }, false, false, 320 - 11},
        {"children, logged in", [](Task& t) { t.setChildren(2); }, false, true, 320 - 90},
        {"a running timer", [](Task& t) { t.setTimeron(5); }, false, false, 320 - 102},
        {"shared", [](Task& t) { t.setShared(true); t.setTimeron(5); }, false, false, 320 - 112},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PZPrefs::setFieldDisplayOrder(c.star ? std::vector<long>{1, 12} : std::vector<long>{1, -12});
        // The login outlives a pass of the loop, so both branches set it outright; otherwise the
        // timer case would inherit the login of the case before it.
        if (c.login)
            PZPrefs::setLoginUserid("u1");
        else
            PZPrefs::loginUseridRemove();
        // The task is never saved: the width follows from the object in memory, the preferences
        // and the given row width, without a cell.
        auto task = Task::emptyTask();
        c.arrange(*task);
        EXPECT_EQ(TaskDetailCellS1::titleWidthForTask(*task, 320), c.width);
    }
}

TEST_F(TaskRowCellTest, CheckboxStatesAndTheDueDatesColour) {
    auto open = savedTask("open");
    auto completed = savedTask("done");
    // Any completion time marks the task as done; the repeating task has none, so it shows state 2
    // and not 1.
    completed->setCompleted(static_cast<std::uint32_t>(clock().now()));
    completed->save(nullptr);
    auto repeating = savedTask("repeats");
    repeating->setRepeatA("Every week");
    repeating->save(nullptr);
    struct Case {
        std::shared_ptr<Task> task;
        int state;
        const char* spoken;
    };
    for (const Case& c : {Case{open, 0, "Not completed"}, Case{completed, 1, "Completed"}, Case{repeating, 2, "Repeating"}}) {
        SCOPED_TRACE(c.spoken);
        auto cell = cellFor(c.task);
        EXPECT_EQ(cell->checkboxButton()->buttonState(), c.state);
        EXPECT_EQ(cell->checkboxButton()->accessibilityValue(), c.spoken);
        // The two marks exclude each other: the repeat view shows only in state 2, and the button
        // is selected only in state 1.
        EXPECT_EQ(cell->checkboxButton()->repeatView()->isHidden(), c.state != 2);
        EXPECT_EQ(cell->checkboxButton()->isSelected(), c.state == 1);
    }
    // Another state is ignored.
    auto cell = cellFor(repeating);
    cell->checkboxButton()->setButtonState(7);
    EXPECT_EQ(cell->checkboxButton()->buttonState(), 2);

    // The due date: red when overdue, grey otherwise.
    MetadataViewS1 view(platform::Rect(0, 0, 100, 14));
    view.setType(5);
    auto overdue = savedTask("late");
    // Three whole days of 86400 seconds to either side of midnight keep both dates well away from
    // today.
    overdue->setDuedate(static_cast<std::uint32_t>(midnight() - 3 * 86400));
    view.setTask(overdue);
    EXPECT_EQ(view.metadataLabel()->textColor(), platform::Color::rgba(0.635, 0.161, 0.059));
    EXPECT_NE(view.metadataIcon()->image(), nullptr);
    auto later = savedTask("later");
    later->setDuedate(static_cast<std::uint32_t>(midnight() + 3 * 86400));
    view.setTask(later);
    EXPECT_EQ(view.metadataLabel()->textColor(), platform::Color::rgba(0.35, 0.35, 0.35));
    // A field without text shows nothing.
    view.setTask(open);
    // The view has just shown another task's date, so this also checks that the old text and icon
    // are cleared.
    EXPECT_EQ(view.metadataLabel()->text(), "");
    EXPECT_EQ(view.metadataIcon()->image(), nullptr);
}

TEST_F(TaskRowCellTest, MultilineHeights) {
    auto task = savedTask(std::string(60, 'w'));   // 480 points: wraps
    auto cell = cellFor(task);
    EXPECT_EQ(cell->heightForTitle(*task->title()), 44);   // multiline off

    PZPrefs::setMultiline(true);
    PZPrefs::setFieldDisplayOrder({1, -12});
    // Title width 309 less the label's x 42: 267 points, 33 characters a line, two lines of 20.
    EXPECT_EQ(cell->heightForTitle(*task->title()), 44 + 40 - 22);
    // Eight characters take 64 points and fit on one line, so the height is 42. The result may
    // fall below the plain 44.
    EXPECT_EQ(cell->heightForTitle("one line"), 44 + 20 - 22);
    // Without a first metadata view, a title over 40 high takes 40 off.
    cell->setMetadata1FieldType(-1);
    // At 33 characters a line, three lines hold 99 and the last character needs a fourth: 80
    // points of text, and 44 + 80 - 40 = 84.
    EXPECT_EQ(cell->heightForTitle(std::string(100, 'w')), 44 + 80 - 40);

    // The row takes the delegate's height; the title wraps.
    rowHeight = 66;
    cell->setTask(task);
    EXPECT_EQ(cell->frame().height(), 66);
    // Zero sets no limit on the lines, so the title can fill whatever height the delegate gives.
    EXPECT_EQ(cell->title()->numberOfLines(), 0);
    EXPECT_EQ(cell->title()->frame().y(), 6);
    // The drawn backgrounds, plain and selected (with its separator), follow the row's height.
    auto* background = dynamic_cast<DetailListCellBackground*>(cell->backgroundView().get());
    auto* selected = dynamic_cast<DetailListCellBackgroundHighlighted*>(cell->selectedBackgroundView().get());
    ASSERT_NE(background, nullptr);
    ASSERT_NE(selected, nullptr);
    EXPECT_FALSE(selected->notebook());
    EXPECT_EQ(background->frame(), platform::Rect(0, 0, 320, 66));
    EXPECT_EQ(selected->frame().height(), 66);
}

TEST_F(TaskRowCellTest, ASortButtonWithDirectionZeroKeepsItsImages) {
    PZSortButton button;
    button.setType(5);
    button.setDirection(1);
    auto normal = button.imageForState(platform::ControlStateNormal);
    auto highlighted = button.imageForState(platform::ControlStateHighlighted);
    ASSERT_NE(normal, nullptr);
    ASSERT_NE(highlighted, nullptr);
    EXPECT_NE(normal, highlighted);
    // With direction 0, neither this call nor the change of type below touches the images. The
    // next direction other than 0 loads them again, by then for type 8.
    button.setDirection(0);
    button.setType(8);
    EXPECT_EQ(button.imageForState(platform::ControlStateNormal), normal);
    EXPECT_EQ(button.imageForState(platform::ControlStateHighlighted), highlighted);
    button.setDirection(-1);
    EXPECT_NE(button.imageForState(platform::ControlStateNormal), normal);
}

TEST_F(TaskRowCellTest, ASortButtonReadsAsItsFieldAndDirection) {
    PZSortButton button;
    button.setType(8);
    button.setDirection(-1);
    EXPECT_EQ(button.accessibilityLabel(), "Priority ascending");
    button.setDirection(1);
    EXPECT_EQ(button.accessibilityLabel(), "Priority descending");
    // The label is rebuilt when the type changes, and without a field name it is the bare
    // direction, with no space before it.
    button.setType(17);  // a code without a field name
    EXPECT_EQ(button.accessibilityLabel(), "descending");
}

TEST_F(TaskRowCellTest, TheRowFollowsItsTaskUntilItGoes) {
    auto task = savedTask("Before");
    auto other = savedTask("Other");
    {
        auto cell = cellFor(task);
        EXPECT_EQ(cell->title()->text(), "Before");
        task->setTitle("After");
        task->save(nullptr);
        EXPECT_EQ(cell->title()->text(), "After");

        // Reused for another task: only that one is observed.
        cell->setTask(other);
        // setTask ends the old observation before it starts the new one, so a reused row is not
        // rewritten by a save of the task it showed before.
        EXPECT_TRUE(task->observers().empty());
        EXPECT_EQ(other->observers().size(), 1u);
        cell->prepareForReuse();
        EXPECT_TRUE(other->observers().empty());
        // The same task again: prepareForReuse must have let go of it fully, or this call could
        // skip the registration or add a second one.
        cell->setTask(other);
        EXPECT_EQ(other->observers().size(), 1u);
    }
    // Destroyed: no longer told of the task's saves.
    EXPECT_TRUE(other->observers().empty());
    other->setTitle("Saved later");
    // The cell is gone when this save runs, so a registration that had outlived it would be called
    // here.
    other->save(nullptr);
}

TEST_F(TaskRowCellTest, CheckboxAndStarReportToTheDelegate) {
    PZPrefs::setFieldDisplayOrder({1, 12});
    auto task = savedTask("Tap me");
    auto cell = cellFor(task);
    cell->checkboxButton()->sendActionsForControlEvents(platform::ControlEventTouchUpInside);
    EXPECT_EQ(checkTaps, 1);
    // The delegate only counts the tap, so the test changes the task itself; the button then has
    // to show the image for a starred task.
    task->setStarred(true);
    cell->starButton()->sendActionsForControlEvents(platform::ControlEventTouchUpInside);
    EXPECT_EQ(starTaps, 1);
    EXPECT_EQ(cell->starButton()->imageForState(platform::ControlStateNormal), PZStyle::pzStyle().starOn());

    cell->animateRepeat();
    // The animation is under way as soon as animateRepeat returns, and its end is reported only
    // once the run loop has worked through it.
    EXPECT_TRUE(cell->checkboxButton()->animating());
    runUntilIdle();
    EXPECT_FALSE(cell->checkboxButton()->animating());
}

}  // namespace
