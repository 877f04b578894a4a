// The touchable section divider: taps and long taps with the blink steps on
// the manual clock, cancelled touches, title and count changes, the
// disclosure triangle, and the table view whose scroll cancels its touches.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/Window.hpp"
#include "tests/ui/ControlsFixture.hpp"
#include "ui/PZStyle.hpp"
#include "ui/PZTouchableTableDivider.hpp"

using namespace platform;

namespace {

class DividerTest : public ControlsFixture {
protected:
    void SetUp() override {
        ControlsFixture::SetUp();
        // The target keeps every tap's dictionary, so the tests can check both how many taps were
        // sent and what they carried.
        divider = PZTouchableTableDivider::dividerWithTarget([this](const Dictionary& tap) { taps.push_back(tap); });
        divider->setSection(3);
        window = windowWith(divider);
    }
    // A point inside the divider, converted because the window takes touches in its own
    // coordinates.
    Point middle() const { return divider->convertPointToWindow({160, 13}); }

    std::vector<Dictionary> taps;
    std::shared_ptr<PZTouchableTableDivider> divider;
    std::shared_ptr<Window> window;
};

}  // namespace

TEST_F(DividerTest, AQuickTapIsNoLongTap) {
    ASSERT_TRUE(divider);
    EXPECT_TRUE(divider->titleLabel() && divider->countLabel() && divider->directionIndicator());
    window->touchBegan(middle(), 1);
    EXPECT_TRUE(divider->isHighlighted());
    // 0.3 s is well before the first blink step, which comes at about 0.6 s, so the highlight is
    // still steady when the finger lifts.
    advance(0.3);
    window->touchEnded(middle(), 1.3);
    EXPECT_FALSE(divider->isHighlighted());
    ASSERT_EQ(taps.size(), 1u);
    EXPECT_EQ(taps[0].at("section").intValue(), 3);
    EXPECT_FALSE(taps[0].at("longtap").boolValue());
    EXPECT_EQ(taps[0].size(), 2u);

    // The blink was stopped: nothing happens later.
    advance(2);
    EXPECT_FALSE(divider->isHighlighted());
    EXPECT_EQ(divider->blinkIndex(), 0);
}

TEST_F(DividerTest, AHeldDividerBlinksAndBecomesALongTap) {
    window->touchBegan(middle(), 1);
    struct Step {
        double after;  // seconds since the touch began
        bool highlighted;
        bool longTap;
    };
    // The times lie closely around the blink steps: the highlight goes off near 0.6 s, on near
    // 0.68, off again before 0.77, and on for good by 0.85, when the touch has become a long tap.
    const Step steps[] = {{0.59, true, false}, {0.61, false, false}, {0.67, false, false}, {0.69, true, false},
                          {0.77, false, false}, {0.85, true, true},  {3.0, true, true}};
    double now = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.after);
        // The clock moves by differences, as the table counts from the start of the touch: from
        // 0.59 to 0.61 it advances 0.02 s.
        advance(s.after - now);
        now = s.after;
        EXPECT_EQ(divider->isHighlighted(), s.highlighted);
        EXPECT_EQ(divider->isLongTap(), s.longTap);
    }
    window->touchEnded(middle(), 4);
    ASSERT_EQ(taps.size(), 1u);
    EXPECT_TRUE(taps[0].at("longtap").boolValue());
    EXPECT_FALSE(divider->isHighlighted());

    // Held exactly 0.84 s.
    taps.clear();
    window->touchBegan(middle(), 5);
    // Without this reset a quick tap after a long one would be reported as long as well.
    EXPECT_FALSE(divider->isLongTap()) << "a new touch starts over";
    advance(0.84);
    window->touchEnded(middle(), 5.84);
    ASSERT_EQ(taps.size(), 1u);
    EXPECT_TRUE(taps[0].at("longtap").boolValue());
}

TEST_F(DividerTest, ACancelledOrOutsideTouchSendsNothing) {
    window->touchBegan(middle(), 1);
    // At 0.65 s the blink is in its dark phase, and the next step would light the divider near
    // 0.68 s. A blink that outlived the cancel would therefore show in the second check.
    advance(0.65);
    window->touchCancelled(1.65);
    EXPECT_FALSE(divider->isHighlighted());
    advance(1);
    EXPECT_FALSE(divider->isHighlighted()) << "the blink stopped";
    EXPECT_TRUE(taps.empty());

    // Released right of or below the divider.
    for (Point outside : {Point{330, 13}, Point{160, 30}}) {
        // The touch begins inside, so the divider does take it; only the place of release keeps
        // the tap from being sent.
        window->touchBegan(middle(), 3);
        window->touchEnded(divider->convertPointToWindow(outside), 3);
    }
    EXPECT_TRUE(taps.empty());
}

TEST_F(DividerTest, AScrollOfItsTableCancelsTheTouch) {
    auto table = std::make_shared<PZTableViewScroll>(Rect(0, 0, 320, 400));
    table->setContentSize({320, 2000});
    // Adding the divider to the table takes it out of the fixture's window, so the touches below
    // go to the table's own window.
    table->addSubview(divider);
    auto tableWindow = windowWith(table);
    tableWindow->touchBegan({160, 13}, 1);
    ASSERT_TRUE(divider->isHighlighted());
    table->dragBy(40);
    EXPECT_FALSE(divider->isHighlighted());
    // The finger lifts inside the divider after the scroll, and the tap must still not be sent,
    // because the drag has already cancelled the touch.
    tableWindow->touchEnded({160, 13}, 1.1);
    EXPECT_TRUE(taps.empty());
}

TEST_F(DividerTest, ADividerDestroyedWhileHeldIsNotCalledBack) {
    window->touchBegan(middle(), 1);
    std::weak_ptr<PZTouchableTableDivider> weak = divider;
    window->touchCancelled(1);
    divider->removeFromSuperview();
    divider.reset();
    // An expired pointer proves that nothing else, such as a blink step still waiting, owns the
    // divider.
    ASSERT_TRUE(weak.expired());

    auto held = PZTouchableTableDivider::dividerWithTarget({});
    auto heldWindow = windowWith(held);
    heldWindow->touchBegan({160, 13}, 1);
    // This divider goes away in mid-touch, with no cancel before it, so its first blink step is
    // still pending when the last reference is dropped.
    held->removeFromSuperview();
    heldWindow.reset();
    held.reset();
    advance(1);  // the pending blink step finds nothing to call
}

TEST_F(DividerTest, TitleAndCountChangeOnlyWhenTheyDiffer) {
    auto title = divider->titleLabel();
    auto count = divider->countLabel();
    divider->setTitle("Today");
    EXPECT_EQ(title->text(), "Today");
    const PZStyle& style = PZStyle::pzStyle();
    EXPECT_EQ(title->textColor(), style.tableDividerTextColor());
    EXPECT_EQ(count->highlightedTextColor(), style.tableDividerTextHighlightedColor());
    EXPECT_EQ(divider->backgroundColor(), style.tableDividerBackgroundColor());

    // An equal title: the labels are left as they are.
    title->setTextColor(Color::redColor());
    // The string is put together at run time, so it equals the old title by content and not by
    // address.
    divider->setTitle(std::string("To") + "day");
    EXPECT_EQ(title->textColor(), OptionalColor(Color::redColor()));
    divider->setTitle("Tomorrow");
    EXPECT_EQ(title->text(), "Tomorrow");
    EXPECT_EQ(title->textColor(), style.tableDividerTextColor());

    divider->setCount(12);
    EXPECT_EQ(count->text(), "12");
    // The same trick for the count: the foreign text stays only if an equal count leaves the label
    // alone.
    count->setText("shown");
    divider->setCount(12);
    EXPECT_EQ(count->text(), "shown");
    divider->setCount(-1);
    EXPECT_EQ(count->text(), "-1");

    // Highlighting reaches the labels and the background.
    divider->setHighlighted(true);
    EXPECT_TRUE(title->isHighlighted() && count->isHighlighted());
    EXPECT_EQ(divider->backgroundColor(), style.tableDividerBackgroundHighlightedColor());
    divider->setHighlighted(false);
    EXPECT_EQ(divider->backgroundColor(), style.tableDividerBackgroundColor());
}

TEST_F(DividerTest, TheTriangleTurnsOnlyForANewState) {
    auto triangle = divider->directionIndicator();
    auto image = triangle->triangle();
    ASSERT_TRUE(image);
    divider->setExpanded(true, true);
    EXPECT_TRUE(divider->isExpanded());
    EXPECT_EQ(triangle->state(), 1);
    // The reported angle is a full turn above the constant; both stand for the same direction.
    EXPECT_NEAR(image->transform().rotationAngle(), PZDisclosureTriangle::kExpandedAngle + 2 * M_PI, 1e-6);
    ASSERT_EQ(ViewAnimation::recorded().size(), 1u);
    EXPECT_EQ(ViewAnimation::recorded()[0].duration, 0.25);

    // The state it shows already: no move.
    ViewAnimation::clearRecorded();
    // Both ways to the triangle are tried, directly and through the divider, and neither may
    // record an animation for a state already shown.
    triangle->animateStateChange(true);
    divider->setExpanded(true, true);
    EXPECT_EQ(triangle->currentState(), 1);
    EXPECT_TRUE(ViewAnimation::recorded().empty());

    divider->setExpanded(false);
    EXPECT_TRUE(image->transform().isIdentity()) << "back to the unrotated image";
    EXPECT_EQ(triangle->currentState(), 0);
}
