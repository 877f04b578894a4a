// The small controls: segment buttons, the sort-direction indicator, the
// popover frame, the search bar's restyling, the whole-content highlight
// control, the tinted button, the vertically aligned label and the keyframe
// factory. Characters measure 10 points, lines 20.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "platform/Window.hpp"
#include "tests/ui/ControlsFixture.hpp"
#include "ui/CAKeyframeAnimationParametric.hpp"
#include "ui/PZCustomButtonView.hpp"
#include "ui/PZDirectionIndicatorView.hpp"
#include "ui/PZPopoverBackgroundView.hpp"
#include "ui/PZSearchBar.hpp"
#include "ui/PZSegmentButton.hpp"
#include "ui/PZTintedButton.hpp"
#include "ui/PZVerticallyAlignedLabel.hpp"

using namespace platform;

namespace {

// Builds segment controls in a window and counts their value changes for the tests below.
// googletest makes a new fixture object for each test, so valueChanges starts at 0 every time.
class SmallControlsTest : public ControlsFixture {
protected:
    // A segment control of `width` x 30 with one button per title, in a window.
    std::shared_ptr<PZSegmentButton> segments(const std::vector<std::string>& titles, double width = 300) {
        auto control = std::make_shared<PZSegmentButton>(Rect(0, 0, width, 30));
        std::vector<std::shared_ptr<Button>> buttons;
        for (const auto& t : titles) {
            // The buttons start on top of one another at x = 0, 10 points wide. A test that taps
            // one has to lay the segments out first.
            auto b = std::make_shared<Button>(Rect(0, 0, 10, 30));
            b->setTitle(t);
            buttons.push_back(b);
        }
        control->setSegmentButtons(buttons);
        // The count belongs to the fixture, not to one control, so controls made in the same test
        // add to the same number.
        control->addTarget(this, [this](Control&) { ++valueChanges; }, ControlEventValueChanged);
        // A second call replaces the window of the first. The earlier control lives on through the
        // pointer returned to the test, but the fixture no longer holds its window.
        window = windowWith(control);
        return control;
    }
    // Returns copies, so a result taken before an operation can be compared with the frames after
    // it.
    static std::vector<Rect> frames(const PZSegmentButton& control) {
        std::vector<Rect> out;
        for (const auto& b : control.segmentButtons()) out.push_back(b->frame());
        return out;
    }
    static std::string imageName(const ImageRef& image) { return image ? image->name() : "none"; }

    int valueChanges = 0;
    std::shared_ptr<Window> window;
};

}  // namespace

// ---- segment buttons ----

TEST_F(SmallControlsTest, SegmentsShareTheWidthByTitleOrEqually) {
    // The titles measure 40, 60 and 80 points, 180 together. The remaining 120 of the 300 points
    // are split evenly, 40 to each segment, which gives 80, 100 and 120.
    auto control = segments({"abcd", "abcdef", "abcdefgh"});
    control->udpateButtonSizesWithEqualWidths(false);
    EXPECT_EQ(frames(*control), (std::vector<Rect>{Rect(0, 0, 80, 30), Rect(80, 0, 100, 30), Rect(180, 0, 120, 30)}));
    control->udpateButtonSizesWithEqualWidths(true);
    EXPECT_EQ(frames(*control), (std::vector<Rect>{Rect(0, 0, 100, 30), Rect(100, 0, 100, 30), Rect(200, 0, 100, 30)}));

    // Shares are cut to whole points; the last segment takes what is left.
    auto uneven = segments({"a", "b", "c"}, 100);
    // 100 / 3 is cut to 33, so the first two segments end at 66 and the last one gets 100 - 66 =
    // 34. Without that remainder a gap of one point would stay at the right.
    uneven->udpateButtonSizesWithEqualWidths(true);
    EXPECT_EQ(frames(*uneven), (std::vector<Rect>{Rect(0, 0, 33, 30), Rect(33, 0, 33, 30), Rect(66, 0, 34, 30)}));

    // Eleven segments lay out; none lays out nothing.
    std::vector<std::string> eleven;
    for (int i = 0; i < 11; ++i) eleven.push_back(std::to_string(i));
    auto many = segments(eleven, 330);
    many->udpateButtonSizesWithEqualWidths(true);
    // Ends the test before the loop reads eleven buttons from a shorter list. Their shares are 330
    // / 11 = 30 points.
    ASSERT_EQ(many->numberOfSegments(), 11);
    for (int i = 0; i < 11; ++i) EXPECT_EQ(many->segmentButtons()[i]->frame(), Rect(30 * i, 0, 30, 30)) << i;
    // With no segments both ways of sharing have to return without dividing by the count or
    // reaching for a last button.
    auto empty = segments({});
    empty->udpateButtonSizesWithEqualWidths(false);
    empty->udpateButtonSizesWithEqualWidths(true);
    EXPECT_EQ(empty->numberOfSegments(), 0);
}

TEST_F(SmallControlsTest, OnlyATouchOnAnotherSegmentSendsValueChanged) {
    auto control = segments({"Day", "Week", "Month"});
    // Spreads the buttons over 100 points each, so the tap on index 2 lands on that button and not
    // on one lying over it.
    control->udpateButtonSizesWithEqualWidths(true);
    EXPECT_EQ(control->selectedSegmentIndex(), 0);
    tapView(*window, *control->segmentButtons()[2]);
    EXPECT_EQ(control->selectedSegmentIndex(), 2);
    EXPECT_EQ(valueChanges, 1);
    EXPECT_TRUE(control->segmentButtons()[2]->isSelected());
    EXPECT_FALSE(control->segmentButtons()[0]->isSelected());

    // The selection does not change here, so no event may be sent and the count stays at 1.
    tapView(*window, *control->segmentButtons()[2]);
    EXPECT_EQ(valueChanges, 1) << "the selected segment again";
    // Moves the selection and the selected mark, but sends no event; a caller that changes the
    // index in code has to update its own state.
    control->setSelectedSegmentIndex(1);
    EXPECT_EQ(control->selectedSegmentIndex(), 1);
    EXPECT_TRUE(control->segmentButtons()[1]->isSelected());
    EXPECT_EQ(valueChanges, 1) << "a change in code";

    // A disabled button keeps its selected mark out of the refresh.
    control->setEnabled(false, 0);
    control->setEnabled(false);
    EXPECT_FALSE(control->isEnabledForSegmentAtIndex(1));
    control->setEnabled(true);
    EXPECT_TRUE(control->isEnabledForSegmentAtIndex(0));
    EXPECT_TRUE(control->segmentButtons()[1]->isSelected());

    // A button that outlives its control sends nothing to it.
    auto kept = control->segmentButtons()[0];
    control->removeFromSuperview();
    control.reset();
    kept->sendActionsForControlEvents(ControlEventTouchUpInside);
    EXPECT_EQ(valueChanges, 1);
}

TEST_F(SmallControlsTest, EverySegmentOperationIgnoresAnIndexOutOfRange) {
    auto control = segments({"One", "Two"});
    control->udpateButtonSizesWithEqualWidths(true);
    const auto before = frames(*control);
    // The values lie just below the range, just past it, further out, and far out at 1073741824.
    // Setters must leave the segments as they were, and getters answer with nullopt, false or 0.
    for (std::int32_t index : {-1, 2, 10, 1 << 30}) {
        SCOPED_TRACE(index);
        control->setSelectedSegmentIndex(index);
        EXPECT_EQ(control->selectedSegmentIndex(), 0);
        control->setTitle("x", index);
        EXPECT_EQ(control->titleForSegmentAtIndex(index), std::nullopt);
        control->setEnabled(false, index);
        EXPECT_FALSE(control->isEnabledForSegmentAtIndex(index));
        EXPECT_EQ(control->widthForSegmentAtIndex(index), 0);
        control->setWidth(99, index);
        control->removeSegmentAtIndex(index, false);
        EXPECT_EQ(control->numberOfSegments(), 2);
        EXPECT_EQ(frames(*control), before);
    }
    // The loop checks what the bad indexes return; this makes sure that the title "x" and the
    // disabling did not land on a real segment.
    EXPECT_EQ(control->titleForSegmentAtIndex(1), "Two");
    EXPECT_TRUE(control->isEnabledForSegmentAtIndex(0) && control->isEnabledForSegmentAtIndex(1));

    // In range: a width change moves the neighbour and keeps the pair's total.
    control->setWidth(120, 0);
    EXPECT_EQ(frames(*control), (std::vector<Rect>{Rect(0, 0, 120, 30), Rect(120, 0, 180, 30)}));
    control->setWidth(100, 1);
    EXPECT_EQ(control->widthForSegmentAtIndex(1), 100);
}

TEST_F(SmallControlsTest, ButtonsTakeTheImagesOfTheirPlace) {
    auto control = segments({"a", "b", "c"});
    control->layoutIfNeeded();
    // The buttons are read again on each call, so after a removal an index means the segment's new
    // place.
    auto background = [&](std::size_t i, unsigned state) {
        return imageName(control->segmentButtons()[i]->backgroundImageForState(state));
    };
    EXPECT_EQ(background(0, ControlStateNormal), "segmented_button_left.png");
    EXPECT_EQ(background(1, ControlStateNormal), "segmented_button_middle.png");
    EXPECT_EQ(background(2, ControlStateNormal), "segmented_button_right.png");
    EXPECT_EQ(background(0, ControlStateSelected), "segmented_button_left_highlighted.png");
    EXPECT_EQ(background(1, ControlStateHighlighted), "segmented_button_middle_highlighted.png");
    // Asking for the disabled state falls back to the normal image, because none is set for it.
    EXPECT_EQ(background(2, ControlStateDisabled), "segmented_button_right.png") << "no disabled image";

    // After the last segment goes, the new last one takes the last place's image.
    control->removeSegmentAtIndex(2, true);
    EXPECT_EQ(background(1, ControlStateNormal), "segmented_button_right.png");
    EXPECT_EQ(control->segmentButtons()[1]->tag(), 1);
    // The single segment left is both first and last. The first place wins, so its image changes
    // from the right one to the left one.
    control->removeSegmentAtIndex(0, false);
    EXPECT_EQ(control->segmentButtons()[0]->tag(), 0) << "tags follow the segments' new places";
    EXPECT_EQ(background(0, ControlStateNormal), "segmented_button_left.png") << "alone: the first place";
}

// ---- the sort-direction indicator ----

TEST_F(SmallControlsTest, DirectionIndicatorStates) {
    struct Case {
        std::int32_t type;
        Rect north, south;
    };
    // A hidden triangle shrinks towards the gap between the two: the north one to its lower edge
    // at y = 7, the south one to its upper edge at y = 9. Type -1 shows north, 1 shows south and 0
    // hides both.
    const Case cases[] = {
        {-1, Rect(0, 0, 9, 7), Rect(0, 9, 9, 0)},
        {1, Rect(0, 7, 9, 0), Rect(0, 9, 9, 7)},
        {0, Rect(0, 7, 9, 0), Rect(0, 9, 9, 0)},
    };
    for (bool animated : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(c.type) + (animated ? " animated" : ""));
            // A new view with both triangles at full height for every run, so the result does not
            // depend on the type set before.
            auto view = std::make_shared<PZDirectionIndicatorView>(Rect(0, 0, 9, 16));
            view->setNorthTriangle(std::make_shared<ImageView>(Rect(0, 0, 9, 7)));
            view->setSouthTraingle(std::make_shared<ImageView>(Rect(0, 9, 9, 7)));
            ViewAnimation::clearRecorded();
            view->setSortAccessoryType(c.type, animated);
            runUntilIdle();
            EXPECT_EQ(view->sortAccessoryType(), c.type);
            EXPECT_EQ(view->northTriangle()->frame(), c.north);
            EXPECT_EQ(view->southTraingle()->frame(), c.south);
            // An animated change to -1 or 1 takes two steps of 0.15 s: one to shrink and one to
            // grow. Type 0 has nothing to grow and records no animation, even when one is asked
            // for.
            const std::size_t steps = animated && c.type != 0 ? 2 : 0;
            ASSERT_EQ(ViewAnimation::recorded().size(), steps);
            for (const auto& r : ViewAnimation::recorded()) EXPECT_EQ(r.duration, 0.15);
        }
    }
    // Another value is only stored.
    auto view = std::make_shared<PZDirectionIndicatorView>();
    view->setNorthTriangle(std::make_shared<ImageView>(Rect(0, 0, 9, 7)));
    view->setSortAccessoryType(4);
    EXPECT_EQ(view->sortAccessoryType(), 4);
    EXPECT_EQ(view->northTriangle()->frame(), Rect(0, 0, 9, 7));
}

TEST_F(SmallControlsTest, DirectionIndicatorStepsInTwoAndDropsAStaleSecondStep) {
    auto view = std::make_shared<PZDirectionIndicatorView>(Rect(0, 0, 9, 16));
    // The x of 3 differs from the south triangle's 0, so a step that reset the horizontal place
    // would show up in the frames below.
    view->setNorthTriangle(std::make_shared<ImageView>(Rect(3, 0, 9, 7)));
    view->setSouthTraingle(std::make_shared<ImageView>(Rect(0, 9, 9, 7)));

    view->setSortAccessoryType(1, true);
    EXPECT_EQ(view->northTriangle()->frame(), Rect(3, 7, 9, 0)) << "the first step";
    EXPECT_EQ(view->southTraingle()->frame().height(), 0) << "the second step waits for the first";
    runUntilIdle();
    EXPECT_EQ(view->southTraingle()->frame().height(), 7);

    view->setSortAccessoryType(-1, true);
    runUntilIdle();
    EXPECT_EQ(view->northTriangle()->frame(), Rect(3, 0, 9, 7)) << "keeps its horizontal place";
    EXPECT_EQ(view->southTraingle()->frame().height(), 0);

    // Up, then at once none: the pending growth of the upward triangle is dropped.
    view->setSortAccessoryType(1, true);
    // The step queued by type 1 is still waiting when type 0 arrives. If it ran all the same, the
    // south triangle would grow back to 7 points while the stored type said none.
    view->setSortAccessoryType(0, true);
    runUntilIdle();
    EXPECT_EQ(view->northTriangle()->frame().height(), 0);
    EXPECT_EQ(view->southTraingle()->frame().height(), 0);

    // A view gone before its second step.
    view->setSortAccessoryType(-1, true);
    // The queued step outlives the view here. There is no value left to compare; the test passes
    // when the step runs or is dropped without touching the destroyed view.
    view.reset();
    runUntilIdle();
}

// ---- the popover frame ----

TEST_F(SmallControlsTest, PopoverArrowStaysSixPointsFromTheEnds) {
    PZPopoverBackgroundView frame(Rect(0, 0, 100, 200));
    ASSERT_TRUE(frame.background()->image());
    EXPECT_EQ(frame.background()->image()->capInsets().left, 30);
    struct Case {
        unsigned direction;
        double offset;
        Rect arrow, background;
        const char* image;
    };
    // One frame goes through the rows in order, so they are not independent: the row for direction
    // 0 follows a leftward one and expects the same west image. Along the side the sums are the
    // same as along the top: round(87.5 + 90) = 178 would end at 203, past 194, and becomes 172.
    const Case cases[] = {
        {PopoverArrowDirectionUp, 0, Rect(38, 2, 25, 12), Rect(0, 12, 100, 188), "popover_arrow_north.png"},
        // round(37.5 + 40) = 78 would end past 94: pulled left by 6.
        {PopoverArrowDirectionUp, 40, Rect(72, 2, 25, 12), Rect(0, 12, 100, 188), "popover_arrow_north.png"},
        // round(37.5 - 40) = -3 starts left of 6: pushed right by 6.
        {PopoverArrowDirectionUp, -40, Rect(3, 2, 25, 12), Rect(0, 12, 100, 188), "popover_arrow_north.png"},
        {PopoverArrowDirectionLeft, 0, Rect(2, 88, 12, 25), Rect(12, 0, 88, 200), "popover_arrow_west.png"},
        {PopoverArrowDirectionLeft, 90, Rect(2, 172, 12, 25), Rect(12, 0, 88, 200), "popover_arrow_west.png"},
        {0, 0, Rect(0, 0, 25, 12), Rect(0, 0, 100, 190), "popover_arrow_west.png"},
        // Downward and rightward: the upward and leftward layouts mirrored.
        {PopoverArrowDirectionDown, 40, Rect(72, 186, 25, 12), Rect(0, 0, 100, 188), "popover_arrow_south.png"},
        {PopoverArrowDirectionRight, -90, Rect(86, 3, 12, 25), Rect(0, 0, 88, 200), "popover_arrow_east.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.direction) + " offset " + std::to_string(c.offset));
        frame.setArrowDirection(c.direction);
        frame.setArrowOffset(c.offset);
        // Read before layoutIfNeeded clears it: the setters only mark the view, and the frames
        // change during layout.
        EXPECT_TRUE(frame.needsLayout());
        frame.layoutIfNeeded();
        EXPECT_EQ(frame.arrowShown()->frame(), c.arrow);
        EXPECT_EQ(frame.background()->frame(), c.background);
        EXPECT_EQ(imageName(frame.arrowShown()->image()), c.image);
        EXPECT_EQ(frame.subviews().back(), frame.arrowShown()) << "the arrow in front";
    }
    EXPECT_EQ(PZPopoverBackgroundView::arrowHeight(), 12);
    EXPECT_EQ(PZPopoverBackgroundView::arrowBase(), 25);
    EXPECT_EQ(PZPopoverBackgroundView::contentViewInsets(), (EdgeInsets{8, 8, 8, 8}));
}

// ---- the search bar, the highlight control, the tinted button ----

TEST_F(SmallControlsTest, TheSearchBarRestylesItselfOnce) {
    auto bar = std::make_shared<PZSearchBar>(Rect(0, 0, 320, 44));
    EXPECT_FALSE(bar->isOpaque());
    auto w = windowWith(bar);
    // The restyling happens in the first drawing, so the bar has to be in a window that is
    // displayed before its views can be checked.
    w->updateDisplay();
    EXPECT_TRUE(bar->initialised());
    EXPECT_EQ(bar->backgroundColor(), OptionalColor(Color::clear()));
    EXPECT_EQ(bar->subviews().front()->alpha(), 0) << "the platform's bar background";
    const auto& fieldViews = bar->searchField()->subviews();
    // The field holds its original view and the added image. The original is hidden with alpha 0
    // rather than removed, and its frame still gives the size for the image.
    ASSERT_EQ(fieldViews.size(), 2u);
    EXPECT_EQ(fieldViews[0]->alpha(), 0);
    auto* styled = dynamic_cast<ImageView*>(fieldViews[1].get());
    ASSERT_NE(styled, nullptr);
    EXPECT_EQ(imageName(styled->image()), "task_list_text_field.png");
    EXPECT_EQ(styled->frame(), fieldViews[0]->frame());

    // Forces a second drawing. If that restyled the bar again, the field would end up with a third
    // view.
    bar->setNeedsDisplay();
    w->updateDisplay();
    EXPECT_EQ(bar->searchField()->subviews().size(), 2u) << "only the first drawing restyles";
}

TEST_F(SmallControlsTest, TheWholeContentHighlightsWithTheControl) {
    auto control = std::make_shared<PZCustomButtonView>(Rect(0, 0, 300, 60));
    // The odd origin and the size of 1 x 1 make it visible later that the size is taken from the
    // control while the origin is kept.
    auto background = std::make_shared<ImageView>(Rect(5, 5, 1, 1));
    auto selected = std::make_shared<ImageView>(Rect(0, 0, 1, 1));
    control->setBackgroundView(background);
    control->setSelectedBackgroundView(selected);
    auto label = std::make_shared<Label>(Rect(10, 10, 100, 20));
    auto inner = std::make_shared<View>(Rect(120, 10, 100, 40));
    auto deep = std::make_shared<Label>(Rect(0, 0, 50, 20));
    // Puts one label a level deeper, so highlighting has to walk down through a plain view and not
    // stop at the control's direct subviews.
    inner->addSubview(deep);
    control->addSubview(label);
    control->addSubview(inner);
    auto w = windowWith(control);

    w->touchBegan({50, 30}, 1);
    EXPECT_TRUE(control->isHighlighted() && label->isHighlighted() && deep->isHighlighted());
    // Highlighting reaches the labels at once, but the backgrounds are checked after the window's
    // display pass. The shown one is the first subview, behind the content, and the other leaves
    // the control.
    w->updateDisplay();
    EXPECT_EQ(control->subviews().front(), selected);
    EXPECT_EQ(selected->frame(), Rect(0, 0, 300, 60));
    EXPECT_EQ(background->superview(), nullptr);

    w->touchMoved({50, 300}, 1.1);  // far outside: the control unhighlights, and its content with it
    EXPECT_FALSE(control->isHighlighted());
    EXPECT_FALSE(deep->isHighlighted());
    w->touchMoved({50, 30}, 1.2);
    EXPECT_TRUE(deep->isHighlighted());
    w->touchEnded({50, 30}, 1.3);
    EXPECT_FALSE(label->isHighlighted() || deep->isHighlighted());
    w->updateDisplay();
    EXPECT_EQ(control->subviews().front(), background);
    EXPECT_EQ(background->frame(), Rect(5, 5, 300, 60)) << "keeps its origin";
    EXPECT_EQ(selected->superview(), nullptr);
}

TEST_F(SmallControlsTest, TheTintedButtonStretchesItsBackgrounds) {
    PZTintedButton button;
    button.awakeFromNib();
    // The checks below dereference this image, so a missing one has to stop the test here.
    ASSERT_TRUE(button.backgroundImageForState(ControlStateNormal));
    EXPECT_EQ(imageName(button.backgroundImageForState(ControlStateNormal)), "button_tinted.png");
    EXPECT_EQ(button.backgroundImageForState(ControlStateNormal)->leftCapWidth(), 11);
    EXPECT_EQ(button.backgroundImageForState(ControlStateNormal)->topCapHeight(), 0);
    EXPECT_EQ(imageName(button.backgroundImageForState(ControlStateHighlighted)), "button_tinted_highlighted.png");
}

// ---- the vertically aligned label ----

TEST_F(SmallControlsTest, VerticalAlignment) {
    auto label = std::make_shared<PZVerticallyAlignedLabel>(Rect(0, 0, 200, 100));
    EXPECT_EQ(label->verticalAlignment(), PZVerticallyAlignedLabel::kAlignMiddle);
    label->setText("one line");
    struct Case {
        std::int32_t alignment;
        double y;
    };
    // The line is 20 points high in a height of 100, so the free 80 points put it at y = 0, 40 or
    // 80. Its width is 8 characters times 10. Starting from the default of middle, this order
    // makes every setting a real change, which must ask for a redraw.
    for (const Case& c : {Case{PZVerticallyAlignedLabel::kAlignTop, 0}, Case{PZVerticallyAlignedLabel::kAlignMiddle, 40},
                          Case{PZVerticallyAlignedLabel::kAlignBottom, 80}}) {
        SCOPED_TRACE(c.alignment);
        label->setVerticalAlignment(c.alignment);
        EXPECT_TRUE(label->needsDisplay());
        label->displayIfNeeded();
        EXPECT_EQ(label->textRectForBounds(label->bounds(), 1), Rect(0, c.y, 80, 20));
        ASSERT_FALSE(label->lastDrawing().empty());
        // The drawing has to use the same rectangle that textRectForBounds reports, or measured
        // and visible text would drift apart.
        EXPECT_EQ(label->lastDrawing().back(), "text \"one line\" in " + Rect(0, c.y, 80, 20).description());
    }

    // The contents' height: the line height times the lines, or less when the text needs less.
    label->setText("aaaa bbbb cccc dddd eeee ffff");  // three lines in 100 points
    label->setFrame(Rect(0, 0, 100, 100));
    // Ten characters fit in 100 points, so two words share a line and the text needs 60 points. A
    // limit of 5 lines would allow 100, but the answer stays 60. A limit of 0 gives a height of 0,
    // not an unlimited one.
    for (auto [lines, height] : {std::pair{0, 0.0}, std::pair{1, 20.0}, std::pair{2, 40.0}, std::pair{5, 60.0}}) {
        label->setNumberOfLines(lines);
        EXPECT_EQ(label->heightForContents(), height) << lines << " lines";
    }
}

// ---- keyframes ----

TEST_F(SmallControlsTest, KeyframeAnimationsFollowTheirFunction) {
    auto animation =
        CAKeyframeAnimationParametric::animationWithKeyPath("transform.scale", [](double t) { return t * t; }, 2, 4);
    EXPECT_EQ(animation->keyPath(), "transform.scale");
    EXPECT_EQ(animation->calculationMode(), kAnimationCalculationLinear);
    const auto& values = animation->values();
    ASSERT_EQ(values.size(), 100u);
    EXPECT_EQ(values.front(), 2);
    EXPECT_EQ(values.back(), 4);
    // The 100 values divide the way into 99 steps, so value 33 belongs to t = 1/3 and is 2 + 2 /
    // 9, about 2.22. Dividing by 100 instead would keep the last value short of 4.
    EXPECT_DOUBLE_EQ(values[33], 2 + 2 * std::pow(33.0 / 99, 2));
    // t * t rises over the whole range from 0 to 1, so two equal or falling neighbours would mean
    // repeated or misordered samples.
    for (std::size_t i = 1; i < values.size(); ++i) EXPECT_LT(values[i - 1], values[i]);
}
