/*
 * Drives views, controls, text input and scroll views, and checks what comes back. Cases that need
 * touches or typing build a small view tree, put it in a window through the fixture, act on it,
 * and compare a log of calls with an exact list, so that the order of the calls is checked as well
 * as their content. Drawing waits for updateDisplay and animation completions wait for
 * runUntilIdle, so those calls must stand between an action and the check of its result. The
 * callbacks write to locals they capture by reference.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/Control.hpp"
#include "platform/NotificationCenter.hpp"
#include "platform/ScrollView.hpp"
#include "platform/SearchBar.hpp"
#include "platform/TextField.hpp"
#include "platform/TextView.hpp"
#include "platform/View.hpp"
#include "tests/platform/ToolkitFixture.hpp"

using namespace platform;

namespace {

class ToolkitViewTest : public ToolkitFixture {};

// Draws a path that reaches outside its own bounds and depends on its width, so the recorded list
// shows both that coordinates are kept as given and that the right rectangle came in.
struct DrawnView : View {
    using View::View;
    void drawRect(const Rect& r) override {
        auto* c = GraphicsContext::current();
        c->setFillColor(Color::white(0.85, 0.9));
        c->moveTo(-2, -4);
        c->lineTo(r.width() + 2, -4);
        c->closePath();
        c->fillPath();
    }
};

// Records the delegate calls in order, with two switches a test can flip while the field is in
// use. The comma operator logs a question before it is answered, so a refused one stands in the
// list too.
struct FieldLog : TextFieldDelegate {
    std::vector<std::string> calls;
    bool refuseDigits = false;
    bool allowEnd = true;
    bool textFieldShouldBeginEditing(TextField&) override { return log("should begin"), true; }
    void textFieldDidBeginEditing(TextField&) override { log("did begin"); }
    bool textFieldShouldEndEditing(TextField&) override { return log("should end"), allowEnd; }
    void textFieldDidEndEditing(TextField&) override { log("did end"); }
    // Logs the range and the replacement before deciding, as in "change 1,0 '1'" for a digit typed
    // after one character.
    bool textFieldShouldChangeCharactersInRange(TextField&, Range r, const std::string& s) override {
        log("change " + std::to_string(r.location) + "," + std::to_string(r.length) + " '" + s + "'");
        // Looks at the first character alone: "1a" would be refused whole and "a1" let in. The
        // empty test comes first because a deletion arrives as an empty replacement and has no
        // s[0] worth asking about. The cast is needed since isdigit is undefined for negative char
        // values.
        return !(refuseDigits && !s.empty() && std::isdigit(static_cast<unsigned char>(s[0])));
    }
    bool textFieldShouldReturn(TextField&) override { return log("should return"), true; }
    void log(const std::string& s) { calls.push_back(s); }
};

}  // namespace

// A flexible part takes up the parent's change in size, while the parts not named in the mask stay
// fixed.
TEST_F(ToolkitViewTest, FramesBoundsAndSpringsAndStruts) {
    auto parent = std::make_shared<View>(Rect(0, 0, 200, 100));
    auto stretch = std::make_shared<View>(Rect(10, 10, 180, 20));
    stretch->setAutoresizingMask(AutoresizingFlexibleWidth);
    auto right = std::make_shared<View>(Rect(150, 40, 40, 20));
    right->setAutoresizingMask(AutoresizingFlexibleLeftMargin | AutoresizingFlexibleTopMargin);
    parent->addSubview(stretch);
    parent->addSubview(right);

    // The parent grows by 100 and 20. The flexible width goes from 180 to 280; the flexible left
    // and top margins go from 150 to 250 and from 40 to 60, which leaves 10 to the right and 40
    // below, as before.
    parent->setFrame(Rect(0, 0, 300, 120));
    EXPECT_EQ(stretch->frame(), Rect(10, 10, 280, 20));
    EXPECT_EQ(right->frame(), Rect(250, 60, 40, 20)) << "keeps its right and bottom distances";
    EXPECT_EQ(parent->bounds(), Rect(0, 0, 300, 120));
    EXPECT_TRUE(parent->needsLayout());
}

// Uses nested frames with different origins, so that a missed or doubled offset changes the
// results.
TEST_F(ToolkitViewTest, TreeHitTestingAndCoordinates) {
    auto root = std::make_shared<View>(Rect(0, 0, 320, 480));
    auto panel = std::make_shared<View>(Rect(20, 100, 200, 200));
    auto inner = std::make_shared<View>(Rect(10, 10, 50, 50));
    inner->setTag(7);
    panel->addSubview(inner);
    root->addSubview(panel);
    auto w = windowWith(root);

    EXPECT_EQ(inner->window(), w.get());
    EXPECT_EQ(root->viewWithTag(7), inner.get());
    // The origins add up through the tree: 10 + 20 across and 10 + 100 down give (30, 110).
    EXPECT_EQ(inner->convertPointToWindow({0, 0}), (Point{30, 110}));
    EXPECT_EQ(w->hitTest({35, 115}), inner.get());
    // In the panel's coordinates this is (5, 5), short of the inner view that starts at (10, 10),
    // so the panel itself is hit.
    EXPECT_EQ(w->hitTest({25, 105}), panel.get());
    inner->setHidden(true);
    EXPECT_EQ(w->hitTest({35, 115}), panel.get()) << "hidden views take no touches";
    inner->setHidden(false);
    inner->setUserInteractionEnabled(false);
    EXPECT_EQ(w->hitTest({35, 115}), panel.get());

    // A scrolled view moves its content.
    auto scroll = std::make_shared<ScrollView>(Rect(0, 0, 100, 100));
    auto content = std::make_shared<View>(Rect(0, 150, 100, 30));
    scroll->addSubview(content);
    scroll->setContentSize({100, 400});
    root->addSubview(scroll);
    // The content at y 150 now shows at 150 - 120 = 30 and covers 30 to 60 in the window. Hit
    // testing has to apply the same offset to find it at y 40.
    scroll->setContentOffset({0, 120});
    EXPECT_EQ(content->convertPointToWindow({0, 0}), (Point{0, 30}));
    EXPECT_EQ(w->hitTest({5, 40}), content.get());

    // Taking a view out must clear its link to the window as well as to its parent; the local
    // shared_ptr keeps it alive for the checks.
    inner->removeFromSuperview();
    EXPECT_EQ(inner->superview(), nullptr);
    EXPECT_EQ(inner->window(), nullptr);
}

// The count tells whether drawRect ran again, which the recorded list alone could not, as a second
// run would leave the same strings.
TEST_F(ToolkitViewTest, DrawingIsRecordedOnTheDisplayPass) {
    auto v = std::make_shared<DrawnView>(Rect(0, 0, 100, 20));
    auto w = windowWith(v);
    w->updateDisplay();
    EXPECT_EQ(v->drawCount(), 1);
    // The x of 102 is the width of 100 plus 2. The white of 0.85 is recorded as three equal colour
    // parts followed by its alpha.
    EXPECT_EQ(v->lastDrawing(),
              (std::vector<std::string>{"fill color rgba(0.85, 0.85, 0.85, 0.9)", "move -2 -4", "line 102 -4",
                                        "close", "fill path"}));
    // Nothing was marked since the last pass, so this one must leave the count alone.
    w->updateDisplay();
    EXPECT_EQ(v->drawCount(), 1) << "drawn again only when marked";
    v->setNeedsDisplay();
    w->updateDisplay();
    EXPECT_EQ(v->drawCount(), 2);
}

// A drawing's numbers and rectangles are written as printf's "%g" writes them.
TEST(ToolkitDrawingNumbers, AreWrittenAsPrintfWritesThem) {
    // Picked for the edges of "%g", which keeps six significant digits: 123456 stays plain,
    // 1234567 becomes 1.23457e+06, and 999999.5 rounds up into 1e+06. 0.0001 is still written
    // plainly while 0.00001 turns into 1e-05. Signed zeros, signed NaNs, infinities and a value
    // near the smallest double cover the rest.
    const double values[] = {0.0,      -0.0,    1.0,       -2.0,       0.5,     102.0,   1.0 / 3.0, -123.456789,
                             123456.0, 1234567, 999999.5,  0.0001,     0.00001, 1e-300,  1.5e300,   -7.25e21,
                             320.25,   44.0001, 2.5e-7,    1e6,        1e15,    NAN,     -NAN,      INFINITY,
                             -INFINITY, 4.94e-324};
    for (double v : values) {
        char expected[32];
        std::snprintf(expected, sizeof expected, "%g", v);
        // Left without a terminating zero on purpose: the string takes its extent from what
        // writeNumber returns.
        char written[32];
        EXPECT_EQ(std::string(written, writeNumber(written, written + sizeof written, v)), expected) << expected;
        // Negative sizes must be written as given, not normalised: for -2 the text is "(-2, 2, -4,
        // 0.5)".
        const Rect r(v, -v, v * 2, 0.5);
        char rect[160];
        std::snprintf(rect, sizeof rect, "(%g, %g, %g, %g)", v, -v, v * 2, 0.5);
        EXPECT_EQ(r.description(), rect);
    }
}

// Three ways to animate are started one after another, and their completions must arrive in that
// same order. The new values can be read before any completion has run.
TEST_F(ToolkitViewTest, AnimationsTakeEffectAtOnceAndCompleteOnTheNextPass) {
    auto v = std::make_shared<View>(Rect(0, 0, 10, 10));
    std::vector<std::string> log;
    ViewAnimation::animate(0.3, [&] { v->setAlpha(0); }, [&](bool finished) { log.push_back(finished ? "done" : "cut"); });
    EXPECT_EQ(v->alpha(), 0);
    EXPECT_TRUE(log.empty());
    // The name and the context value given here come back to the stop handler, which joins them
    // into "SYNCUP Syncing".
    ViewAnimation::beginAnimations("SYNCUP", Value("Syncing"));
    ViewAnimation::setAnimationDuration(0.5);
    ViewAnimation::setAnimationDidStopHandler(
        [&](const std::string& name, bool, const Value& ctx) { log.push_back(name + " " + ctx.stringValue()); });
    v->setFrame(Rect(0, -20, 10, 10));
    ViewAnimation::commitAnimations();
    AnimationTransaction::begin();
    AnimationTransaction::setCompletionBlock([&] { log.push_back("transaction"); });
    AnimationTransaction::commit();
    EXPECT_EQ(v->frame().y(), -20);
    runUntilIdle();
    EXPECT_EQ(log, (std::vector<std::string>{"done", "SYNCUP Syncing", "transaction"}));
    // Two entries, from the block and from the named animation; the bare transaction adds none.
    // The named one is therefore at index 1.
    auto rec = ViewAnimation::recorded();
    ASSERT_EQ(rec.size(), 2u);
    EXPECT_EQ(rec[1].name, "SYNCUP");
    EXPECT_DOUBLE_EQ(rec[1].duration, 0.5);
}

// The pointer passed to addTarget serves as the key under which handlers are later removed, so one
// removeTarget call drops both of the button's.
TEST_F(ToolkitViewTest, ControlsSendTheirEventsToTargets) {
    auto root = std::make_shared<View>(Rect(0, 0, 320, 480));
    auto button = std::make_shared<Button>(Rect(10, 10, 100, 40), ButtonType::RoundedRect);
    button->setTitle("Save");
    button->setTitle("Saving", ControlStateHighlighted);
    auto sw = std::make_shared<Switch>(Rect(10, 60, 0, 0));
    auto seg = std::make_shared<SegmentedControl>(std::vector<std::string>{"None", "On", "After"});
    seg->setFrame(Rect(10, 100, 300, 30));
    root->addSubview(button);
    root->addSubview(sw);
    root->addSubview(seg);
    auto w = windowWith(root);

    std::vector<std::string> log;
    // Logging the title inside the handler shows that the highlighted state is already set when
    // the touch down event goes out; otherwise it would read "down Save".
    button->addTarget(this, [&](Control& c) {
        log.push_back("down " + static_cast<Button&>(c).currentTitle());
    }, ControlEventTouchDown);
    button->addTarget(this, [&](Control&) { log.push_back("up inside"); }, ControlEventTouchUpInside);
    sw->addTarget(this, [&](Control& c) { log.push_back(std::string("switch ") + (static_cast<Switch&>(c).isOn() ? "on" : "off")); },
                  ControlEventValueChanged);
    seg->addTarget(this, [&](Control& c) {
        log.push_back("segment " + std::to_string(static_cast<SegmentedControl&>(c).selectedSegmentIndex()));
    }, ControlEventValueChanged);

    tapView(*w, *button);
    tapView(*w, *sw);
    // Three segments share a width of 300, so each takes 100. The x of 165 is 155 within the
    // control, which falls in the segment from 100 to 200, index 1.
    tapAt(*w, {10 + 150 + 5, 110});  // the middle segment
    tapAt(*w, {10 + 150 + 5, 110});  // again: no change, no event
    seg->setSelectedSegmentIndex(2);  // in code: no event
    EXPECT_EQ(log, (std::vector<std::string>{"down Saving", "up inside", "switch on", "segment 1"}));
    EXPECT_EQ(button->currentTitle(), "Save");
    EXPECT_EQ(seg->selectedSegmentIndex(), 2);

    // A touch that leaves the button ends outside.
    log.clear();
    // Starts inside the button and ends far from it, so "up inside" must be missing from the log.
    w->touchBegan({20, 20}, 2);
    w->touchEnded({300, 400}, 2);
    EXPECT_EQ(log, (std::vector<std::string>{"down Saving"}));

    button->setEnabled(false);
    // The log still holds the one entry from the touch before, so a size of 1 means that nothing
    // was added.
    tapView(*w, *button);
    EXPECT_EQ(log.size(), 1u) << "a disabled control sends nothing";
    button->removeTarget(this);
    EXPECT_TRUE(button->allTargets().empty());
}

// The whole exchange is checked as one list, so a question asked twice, left out or asked after
// its effect fails the case.
TEST_F(ToolkitViewTest, TextFieldAsksItsDelegateInThePlatformsOrder) {
    auto field = std::make_shared<TextField>(Rect(10, 10, 200, 31));
    FieldLog d;
    field->setDelegate(&d);
    auto w = windowWith(field);
    std::vector<std::string> notes;
    auto& nc = NotificationCenter::defaultCenter();
    nc.addObserver(kKeyboardWillShowNotification, nullptr, [&](const Notification& n) {
        notes.push_back("keyboard " + rectFromValue(n.userInfo.at(kKeyboardFrameEndUserInfoKey)).description());
    });
    nc.addObserver(kKeyboardDidHideNotification, nullptr, [&](const Notification&) { notes.push_back("keyboard gone"); });
    int changes = 0;
    field->addTarget(this, [&](Control&) { ++changes; }, ControlEventEditingChanged);

    EXPECT_FALSE(field->typeText("x")) << "no edits before editing begins";
    tapView(*w, *field);
    ASSERT_TRUE(field->isFirstResponder());
    EXPECT_TRUE(Keyboard::isVisible());
    d.refuseDigits = true;
    // Typed text is put to the delegate one character at a time. The "1" is refused, so "b" is
    // offered at location 1 again. The paste is a single change at 2, making "abcd", and the
    // deletion takes the range 3,1, leaving "abc". The line break asks "should return" and adds no
    // text. The four accepted edits give the four change events.
    field->typeText("a1b");
    field->paste("cd");
    field->deleteBackward();
    field->typeText("\n");
    // A refused end leaves the field editing, so the delegate is asked a second time; that is why
    // "should end" stands twice in the list and "did end" once.
    d.allowEnd = false;
    EXPECT_FALSE(field->resignFirstResponder());
    d.allowEnd = true;
    EXPECT_TRUE(field->resignFirstResponder());

    EXPECT_EQ(field->text(), "abc");
    EXPECT_EQ(changes, 4);
    EXPECT_EQ(d.calls, (std::vector<std::string>{"should begin", "did begin", "change 0,0 'a'", "change 1,0 '1'",
                                                 "change 1,0 'b'", "change 2,0 'cd'", "change 3,1 ''",
                                                 "should return", "should end", "should end", "did end"}));
    EXPECT_EQ(notes, (std::vector<std::string>{"keyboard (0, 264, 320, 216)", "keyboard gone"}));

    field->setText("set in code");
    EXPECT_EQ(changes, 4) << "text set in code sends no change";
}

// The second view takes over while the first is still editing. The first must stop editing, yet no
// hide notification may go out between the two.
TEST_F(ToolkitViewTest, FirstResponderMovesBetweenFieldsWithoutHidingTheKeyboard) {
    auto root = std::make_shared<View>(Rect(0, 0, 320, 480));
    auto a = std::make_shared<TextField>(Rect(0, 0, 100, 30));
    auto b = std::make_shared<TextView>(Rect(0, 40, 100, 100));
    root->addSubview(a);
    root->addSubview(b);
    auto w = windowWith(root);
    int hides = 0;
    NotificationCenter::defaultCenter().addObserver(kKeyboardWillHideNotification, nullptr,
                                                    [&](const Notification&) { ++hides; });
    ASSERT_TRUE(a->becomeFirstResponder());
    ASSERT_TRUE(b->becomeFirstResponder());
    EXPECT_FALSE(a->isEditing());
    EXPECT_TRUE(b->isEditing());
    EXPECT_EQ(hides, 0);
    b->typeText("line\nnext");
    EXPECT_EQ(b->text(), "line\nnext") << "a text view takes line breaks";
    EXPECT_EQ(root->findFirstResponder(), b.get());
    // Called on the root, which is not itself the responder: the text view below it is found and
    // made to resign, and now the keyboard hides once.
    EXPECT_TRUE(root->endEditing(false));
    EXPECT_EQ(hides, 1);
    EXPECT_EQ(Responder::current(), nullptr);
}

// Typing is reported with the full text so far, one call per character, while the line break is
// reported as a search and not as text.
TEST_F(ToolkitViewTest, SearchBarReportsTypingSearchAndCancel) {
    struct Log : SearchBarDelegate {
        std::vector<std::string> calls;
        void searchBarTextDidBeginEditing(SearchBar&) override { calls.push_back("begin"); }
        void searchBarTextDidChange(SearchBar&, const std::string& t) override { calls.push_back("text " + t); }
        void searchBarSearchButtonClicked(SearchBar&) override { calls.push_back("search"); }
        // Logs before resigning, as resigning brings the "end" call; the other way round the list
        // would show "end" ahead of "cancel".
        void searchBarCancelButtonClicked(SearchBar& b) override {
            calls.push_back("cancel");
            b.resignFirstResponder();
        }
        void searchBarTextDidEndEditing(SearchBar&) override { calls.push_back("end"); }
    } d;
    auto bar = std::make_shared<SearchBar>();
    bar->setDelegate(&d);
    auto w = windowWith(bar);
    w->updateDisplay();
    tapView(*w, *bar->searchField());
    bar->searchField()->typeText("ab\n");
    // The refused press must not reach the delegate either: "cancel" stands once in the list, from
    // the press made after the button is shown.
    EXPECT_FALSE(bar->pressCancelButton()) << "no cancel button shown";
    bar->setShowsCancelButton(true);
    EXPECT_TRUE(bar->pressCancelButton());
    EXPECT_EQ(d.calls, (std::vector<std::string>{"begin", "text a", "text ab", "search", "cancel", "end"}));
}

// Fixes the order and the types of the subviews, for code that walks the tree and looks for them
// by place. The count is asserted first, since the checks below index into the list.
TEST_F(ToolkitViewTest, SearchBarHasABackgroundAndAFieldWithItsOwnBackground) {
    auto bar = std::make_shared<SearchBar>(Rect(0, 0, 320, 44));
    auto w = windowWith(bar);
    w->updateDisplay();
    ASSERT_EQ(bar->subviews().size(), 2u);
    EXPECT_NE(dynamic_cast<SearchBarBackground*>(bar->subviews()[0].get()), nullptr);
    EXPECT_EQ(bar->subviews()[0]->frame(), bar->bounds());
    EXPECT_EQ(bar->subviews()[1], bar->searchField());
    // Must stop the case when the list is empty, because front() on an empty list is undefined.
    ASSERT_FALSE(bar->searchField()->subviews().empty());
    EXPECT_NE(dynamic_cast<ImageView*>(bar->searchField()->subviews().front().get()), nullptr);
    EXPECT_EQ(bar->searchField()->subviews().front()->frame(), bar->searchField()->bounds());
}

// Runs the same steps on a plain scroll view and on one that agrees to cancel touches on controls
// too, so the two outcomes differ by that one answer.
TEST_F(ToolkitViewTest, ADragCancelsATouchOnContentButNotOnAControl) {
    struct Content : View {
        using View::View;
        int cancelled = 0;
        void touchesBegan(const Touch&, const Event&) override {}
        void touchesCancelled(const Touch&, const Event&) override { ++cancelled; }
    };
    struct CancelsAll : ScrollView {
        using ScrollView::ScrollView;
        bool touchesShouldCancelInContentView(View*) const override { return true; }
    };
    for (bool cancelsControls : {false, true}) {
        SCOPED_TRACE(cancelsControls ? "cancels controls too" : "platform default");
        std::shared_ptr<ScrollView> scroll = cancelsControls ? std::make_shared<CancelsAll>(Rect(0, 0, 320, 200))
                                                             : std::make_shared<ScrollView>(Rect(0, 0, 320, 200));
        scroll->setContentSize({320, 1000});
        auto content = std::make_shared<Content>(Rect(0, 0, 320, 40));
        auto button = std::make_shared<Button>(Rect(0, 50, 320, 40));
        scroll->addSubview(content);
        scroll->addSubview(button);
        int buttonCancels = 0, buttonTaps = 0;
        button->addTarget(this, [&](Control&) { ++buttonCancels; }, ControlEventTouchCancel);
        button->addTarget(this, [&](Control&) { ++buttonTaps; }, ControlEventTouchUpInside);
        auto w = windowWith(scroll);

        // The drag takes the touch away from the content: the view hears of it once, and the
        // window no longer holds a touched view.
        w->touchBegan({10, 10}, 1);
        scroll->dragBy(5);
        EXPECT_EQ(content->cancelled, 1);
        EXPECT_EQ(w->touchedView(), nullptr);

        // Undoes the first drag so the second starts from the same place. The button covers y 50
        // to 90, so a shift of 5 either way still leaves the touch at 60 inside it, and a touch
        // that was not cancelled ends as a tap.
        scroll->setContentOffset({0, 0});
        w->touchBegan({10, 60}, 2);
        scroll->dragBy(5);
        w->touchEnded({10, 60}, 2);
        // Cancel and tap exclude each other: one of the two counts is 1 and the other 0, and the
        // highlight is gone in both cases.
        EXPECT_EQ(buttonCancels, cancelsControls ? 1 : 0);
        EXPECT_EQ(buttonTaps, cancelsControls ? 0 : 1);
        EXPECT_FALSE(button->isHighlighted());
    }
}
