// The screen base's title view, the modal hooks, where a screen stands in its
// stack, and the view additions: frame edges and fitting to text.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/Device.hpp"
#include "platform/NavigationController.hpp"
#include "platform/TextView.hpp"
#include "platform/Window.hpp"
#include "tests/ui/ControlsFixture.hpp"
#include "ui/PZNavigationBarCustomTitle.hpp"
#include "ui/PZNavigationBarTitleCustomViewController.hpp"
#include "ui/PZStyle.hpp"
#include "ui/PZTitleBarButton.hpp"
#include "ui/UIViewControllerNavigation.hpp"
#include "ui/UIViewHelpers.hpp"

using namespace platform;

namespace {

// Tests keep the returned window in a local variable, so it lives as long as the screens they
// check.
class ScreenBaseTest : public ControlsFixture {
protected:
    std::shared_ptr<Window> show(std::shared_ptr<ViewController> root) {
        auto w = std::make_shared<Window>(Screen::bounds());
        w->setRootViewController(std::move(root));
        w->makeKeyAndVisible();
        return w;
    }
};

// Fixes the title type at compile time. As the tests below show, 2 gives a title label, 1 a logo
// image and 0 leaves the title to the platform's navigation item.
template <int Type>
struct TypedScreen : PZNavigationBarTitleCustomViewController {
    int navigationBarTitleType() const override { return Type; }
};
using LabelScreen = TypedScreen<2>;
using LogoScreen = TypedScreen<1>;
using PlatformTitleScreen = TypedScreen<0>;

}  // namespace

// ---- the screen base ----

TEST_F(ScreenBaseTest, TheTitleLabelIsMadeOnceAndAnEqualTitleLeavesItAlone) {
    auto screen = std::make_shared<LabelScreen>();
    screen->setTitle("Inbox");
    auto label = screen->titleLabel();
    ASSERT_TRUE(label);
    EXPECT_EQ(screen->navigationItem().titleView(), label);
    EXPECT_EQ(label->text(), "Inbox");
    // Five characters of 10 points make 50, on one line of 20.
    EXPECT_EQ(label->frame().size, (Size{50, 20})) << "sized to fit";
    const PZStyle& style = PZStyle::pzStyle();
    EXPECT_EQ(label->font(), style.titleBarFont());
    EXPECT_EQ(label->textColor(), style.navigationBarTitleTextColor());
    EXPECT_EQ(label->shadowColor(), style.navigationBarTitleTextShadowColor());
    EXPECT_EQ(label->shadowOffset(), (Size{0, 1}));
    EXPECT_EQ(screen->view()->backgroundColor(), style.baseBackgroundColor());

    // The same text again, as another string: the label is not touched.
    label->setFrame(Rect(1, 2, 3, 4));
    // Joins two pieces to get a separate string with equal contents, so the comparison has to be
    // by value. The odd frame set just before works as a marker: fitting the label again would
    // overwrite it.
    screen->setTitle(std::string("Inb") + "ox");
    EXPECT_EQ(screen->titleLabel(), label);
    EXPECT_EQ(label->frame(), Rect(1, 2, 3, 4));
    EXPECT_EQ(screen->title(), "Inbox");

    // A new title in a bar 320 wide: sized and centred, y kept.
    auto bar = std::make_shared<View>(Rect(0, 0, 320, 44));
    bar->addSubview(label);
    // Nine characters make 90 points, and (320 - 90) / 2 gives x 115. The y of 2 comes from the
    // marker frame set earlier, which shows that centring changes only x and the size.
    screen->setTitle("Next week");
    EXPECT_EQ(label->text(), "Next week");
    EXPECT_EQ(label->frame(), Rect(115, 2, 90, 20));
    EXPECT_EQ(screen->titleString(), "Next week");
}

// The title is set after the view has loaded in both halves, so neither loading nor a later title
// may create a label for these types.
TEST_F(ScreenBaseTest, LogoAndPlatformTitleTypesMakeNoLabel) {
    auto logo = std::make_shared<LogoScreen>();
    logo->view();
    logo->setTitle("Tasks");
    EXPECT_FALSE(logo->titleLabel());
    ASSERT_TRUE(logo->navigationItem().titleView());
    EXPECT_EQ(logo->navigationItem().titleView(), logo->logoImageView());
    ASSERT_TRUE(logo->logoImageView()->image());
    EXPECT_EQ(logo->logoImageView()->image()->name(), "logoSmall.png");
    EXPECT_FALSE(logo->logoImageView()->isHidden());

    auto plain = std::make_shared<PlatformTitleScreen>();
    plain->view();
    plain->setTitle("About");
    EXPECT_FALSE(plain->titleLabel());
    EXPECT_FALSE(plain->navigationItem().titleView());
    // With type 0 the title goes to the navigation item as plain text and no title view is set,
    // which leaves the drawing to the platform.
    EXPECT_EQ(plain->navigationItem().title(), "About");
}

TEST_F(ScreenBaseTest, DisablingTheCustomTitleShowsTheLogoAndBack) {
    auto screen = std::make_shared<LabelScreen>();
    screen->setTitle("Inbox");
    auto holder = std::make_shared<View>(Rect(10, 5, 200, 30));
    // The holder plays the part of the view around the label. Its width of 200 differs from the
    // fitted width, so the change on enabling can be seen.
    holder->addSubview(screen->titleLabel());
    screen->setCustomTitleDisabled(true);
    EXPECT_TRUE(screen->titleLabel()->isHidden());
    EXPECT_FALSE(screen->logoImageView()->isHidden());
    // While disabled, a title stops before the label, which is hidden but keeps its old text.
    screen->setTitle("Other");
    EXPECT_EQ(screen->titleLabel()->text(), "Inbox") << "a disabled title does not change the label";

    // Enabling again swaps the two views back and narrows the holder. Both titles have five
    // characters, so 5 * 10 + 8 = 58 holds for either, while the holder's origin and height stay.
    screen->setCustomTitleDisabled(false);
    EXPECT_FALSE(screen->titleLabel()->isHidden());
    EXPECT_TRUE(screen->logoImageView()->isHidden());
    EXPECT_EQ(holder->frame(), Rect(10, 5, 58, 30)) << "the title's width plus 8";
    EXPECT_EQ(screen->titleLabel()->frame(), Rect(10, 5, 58, 30));
}

TEST_F(ScreenBaseTest, ModalPresentationsSetModalPushedAndScreensStayUpright) {
    auto screen = std::make_shared<LabelScreen>();
    auto nav = std::make_shared<NavigationController>(screen);
    auto w = show(nav);
    EXPECT_FALSE(screen->modalPushed());
    // Presenting is what sets the flag. Dismissing does not clear it, so the screen can still tell
    // afterwards that a modal screen was shown, and has to reset the flag itself.
    screen->presentModalViewController(std::make_shared<ViewController>(), false);
    EXPECT_TRUE(screen->modalPushed());
    screen->dismissModalViewControllerAnimated(false);
    EXPECT_TRUE(screen->modalPushed()) << "stays set until the screen clears it";
    screen->setModalPushed(false);
    EXPECT_FALSE(screen->modalPushed());

    EXPECT_TRUE(screen->shouldAutorotateToInterfaceOrientation(InterfaceOrientation::Portrait));
    // Goes through the other three orientations, so upright is the only one accepted, upside down
    // included among the refusals.
    for (auto o : {InterfaceOrientation::PortraitUpsideDown, InterfaceOrientation::LandscapeLeft,
                   InterfaceOrientation::LandscapeRight})
        EXPECT_FALSE(screen->shouldAutorotateToInterfaceOrientation(o));
}

TEST_F(ScreenBaseTest, OnATabletTheScreensOwnNavigationItemStandsIn) {
    auto screen = std::make_shared<LabelScreen>();
    auto own = std::make_shared<PZNavigationTitleItem>();
    own->setTitleLabel(std::make_shared<Label>());
    screen->setNavigationTitleItem(own);
    // navigationItem returns a reference, so the addresses are compared to see which item is in
    // use.
    EXPECT_NE(&screen->navigationItem(), own.get()) << "a phone keeps the standard item";

    // The choice of item follows the device kind at the time of the call: the same screen changes
    // its answer without being built again. The title is set only after this, so that it reaches
    // the screen's own item.
    Device::setKind(DeviceKind::Tablet);
    EXPECT_EQ(&screen->navigationItem(), own.get());
    screen->setTitle("Goals");
    EXPECT_EQ(own->title(), "Goals") << "the item shows the title in its label";
    EXPECT_EQ(own->titleLabel()->frame().size, (Size{50, 20}));
}

// Looks a title up when it is set and again when the locale changes, but shows the constructor's
// text unchanged, even though "Inbox" has a Dutch entry here.
TEST_F(ScreenBaseTest, CustomTitlesShowTheirTitleInTheInterfaceLanguage) {
    Device::setPreferredLanguages({"nl"});
    addStrings("nl", "\"Inbox\" = \"Postvak IN\";\n\"Notes\" = \"Notities\";\n");
    addStrings("fr", "\"Notes\" = \"Remarques\";\n");
    PZNavigationBarCustomTitle item("Inbox");
    EXPECT_EQ(item.titleLabel()->text(), "Inbox") << "as the interface file stores it";
    EXPECT_EQ(item.titleView(), item.titleLabel());
    // A fixed frame, not fitted to the text: "Inbox" alone would need only 50 points.
    EXPECT_EQ(item.titleLabel()->frame(), Rect(0, 0, 200, 28));
    EXPECT_EQ(item.titleLabel()->textAlignment(), TextAlignment::Center);

    item.setTitle("Notes");
    EXPECT_EQ(item.titleLabel()->text(), "Notities");
    // The language is changed before the locale, so the lookup that the locale change sets off
    // already finds the French strings. It has to start from "Notes" and not from the shown
    // "Notities", for which the French strings added here have no entry.
    Device::setPreferredLanguages({"fr"});
    Device::setLocaleIdentifier("fr_FR");
    EXPECT_EQ(item.titleLabel()->text(), "Remarques") << "a locale change shows it again";

    auto barTitle = PZCustomBarTitle::pzCustomBarTitleWithTitle("Folders");
    EXPECT_EQ(barTitle->customView(), barTitle->label());
    // No strings were added for "Folders" or "Contexts", so they appear as given.
    EXPECT_EQ(barTitle->label()->text(), "Folders");
    barTitle->setTitle("Contexts");
    EXPECT_EQ(barTitle->label()->text(), "Contexts");
}

TEST_F(ScreenBaseTest, ACustomBarShowsItsTitleButtonOverItsFirstItem) {
    auto root = std::make_shared<ViewController>();
    auto bar = std::make_shared<PZNavigationBar>();
    auto nav = std::make_shared<NavigationController>(root, bar);
    EXPECT_EQ(&nav->navigationBar(), bar.get());
    auto w = show(nav);
    // Showing the window is not enough: the button is made when the bar is first drawn, which
    // updateDisplay brings about.
    EXPECT_FALSE(bar->titleBarButton());
    w->updateDisplay();
    auto button = bar->titleBarButton();
    ASSERT_TRUE(button);
    EXPECT_EQ(root->navigationItem().titleView(), button);
    EXPECT_EQ(button->titleLabel()->font(), PZStyle::pzStyle().titleBarFont());

    // Forces a second drawing pass. A button made on each pass would replace the title view every
    // time the bar is redrawn.
    bar->setNeedsDisplay();
    w->updateDisplay();
    EXPECT_EQ(bar->titleBarButton(), button) << "made once";
}

// ---- the modal hooks and the stack ----

TEST_F(ScreenBaseTest, HooksFollowModalScreensOfNavigationScreensOnly) {
    // The coordinator's flag says whether a modal screen is up. It is checked without hooks, with
    // hooks on a navigation screen, with a plain screen, and after a reset, in that order, because
    // the hooks stay in place once installed.
    auto home = std::make_shared<LabelScreen>();
    auto nav = std::make_shared<NavigationController>(home);
    auto w = show(nav);

    nav->presentModalViewController(std::make_shared<ViewController>(), false);
    EXPECT_FALSE(coordinator().modalViewShowing()) << "no hooks yet";
    nav->dismissModalViewControllerAnimated(false);

    // Called twice because several callers may install the hooks. If the second call undid or
    // doubled the first, the flag checks below would fail.
    UIViewControllerNavigation::hijack();
    UIViewControllerNavigation::hijack();
    EXPECT_TRUE(UIViewControllerNavigation::isHijacked());

    // Presented and dismissed through the navigation screen; dismissed by the modal screen itself.
    auto modal = std::make_shared<ViewController>();
    nav->presentModalViewController(modal, false);
    EXPECT_TRUE(coordinator().modalViewShowing());
    nav->dismissModalViewControllerAnimated(false);
    EXPECT_FALSE(coordinator().modalViewShowing());
    // The animated round checks the flag at once, before runUntilIdle lets the animation finish,
    // so the flag follows the request and not the end of the animation.
    nav->presentModalViewController(modal, true);
    EXPECT_TRUE(coordinator().modalViewShowing());
    runUntilIdle();
    // Here the modal screen is asked to dismiss itself, and the flag must still clear although the
    // call does not go to the navigation screen.
    modal->dismissModalViewControllerAnimated(true);
    EXPECT_FALSE(coordinator().modalViewShowing());
    runUntilIdle();

    // A plain screen presenting (a cover over the application) leaves the flag alone.
    auto cover = std::make_shared<ViewController>();
    auto coverWindow = show(cover);
    cover->presentModalViewController(std::make_shared<ViewController>(), false);
    EXPECT_FALSE(coordinator().modalViewShowing());
    // Set by hand, because the plain screen did not raise it. Only with the flag up can the
    // dismissal below show that it leaves it alone.
    coordinator().setModalViewShowing(true);
    cover->dismissModalViewControllerAnimated(false);
    EXPECT_TRUE(coordinator().modalViewShowing());

    // A test's reset removes the hooks; installing them again works.
    Toolkit::reset();
    // The reset must also clear the installed mark; if that stayed set, the next hijack could take
    // the hooks to be in place already.
    EXPECT_FALSE(UIViewControllerNavigation::isHijacked());
    UIViewControllerNavigation::hijack();
    EXPECT_TRUE(UIViewControllerNavigation::isHijacked());
}

TEST_F(ScreenBaseTest, WhereAScreenStandsInItsStack) {
    // A screen counts as popped when it is not in a stack, so one that was never pushed gives the
    // same answer as one that was removed.
    auto loose = std::make_shared<ViewController>();
    EXPECT_TRUE(UIViewControllerNavigation::viewHasBeenPopped(*loose)) << "never pushed";
    EXPECT_FALSE(UIViewControllerNavigation::viewHasBeenPushed(*loose));
    EXPECT_FALSE(UIViewControllerNavigation::isTopViewController(*loose));

    auto root = std::make_shared<ViewController>();
    auto nav = std::make_shared<NavigationController>(root);
    auto w = show(nav);
    EXPECT_TRUE(UIViewControllerNavigation::isTopViewController(*root));
    // "Pushed" here means that another screen lies directly on top of this one, so a lone root
    // does not qualify.
    EXPECT_FALSE(UIViewControllerNavigation::viewHasBeenPushed(*root)) << "alone in its stack";

    auto detail = std::make_shared<ViewController>();
    auto third = std::make_shared<ViewController>();
    nav->pushViewController(detail, false);
    nav->pushViewController(third, false);
    // The stack is root, detail, third. Only detail is directly below the top; root is two below
    // and gives false.
    EXPECT_TRUE(UIViewControllerNavigation::viewHasBeenPushed(*detail));
    EXPECT_FALSE(UIViewControllerNavigation::viewHasBeenPushed(*root)) << "only the one just below the top";
    EXPECT_FALSE(UIViewControllerNavigation::viewHasBeenPopped(*detail));
    EXPECT_TRUE(UIViewControllerNavigation::isTopViewController(*third));

    // The local pointer keeps third alive after it leaves the stack, so it can still be asked.
    // Detail is on top now.
    nav->popViewControllerAnimated(false);
    EXPECT_TRUE(UIViewControllerNavigation::viewHasBeenPopped(*third));
    EXPECT_TRUE(UIViewControllerNavigation::isTopViewController(*detail));
}

// ---- frame edges ----

TEST_F(ScreenBaseTest, FrameEdgeChanges) {
    // The change is a plain function pointer, which lambdas without captures convert to. Each one
    // gets the view and whether to animate.
    struct Case {
        const char* name;
        void (*change)(View&, bool);
        Rect expected;
    };
    const Rect start(10, 20, 100, 50);
    // The start has its right edge at 110 and its bottom at 70. Right-justified width 60 moves x
    // to 110 - 60 = 50, and bottom-justified height 80 moves y to 70 - 80 = -10. Negative sizes
    // are ignored, -0.5 as well as -1, while 0 is a real size.
    const Case cases[] = {
        {"width -1 is ignored", [](View& v, bool a) { UIViewFrame::changeWidth(v, -1, a); }, start},
        {"width 0 collapses", [](View& v, bool a) { UIViewFrame::changeWidth(v, 0, a); }, Rect(10, 20, 0, 50)},
        {"width 60", [](View& v, bool a) { UIViewFrame::changeWidth(v, 60, a); }, Rect(10, 20, 60, 50)},
        {"right-justified width 60", [](View& v, bool a) { UIViewFrame::changeWidthRightJustified(v, 60, a); },
         Rect(50, 20, 60, 50)},
        {"right-justified width -1", [](View& v, bool a) { UIViewFrame::changeWidthRightJustified(v, -1, a); },
         start},
        {"height -0.5 is ignored", [](View& v, bool a) { UIViewFrame::changeHeight(v, -0.5, a); }, start},
        {"height 0", [](View& v, bool a) { UIViewFrame::changeHeight(v, 0, a); }, Rect(10, 20, 100, 0)},
        {"bottom-justified height 80",
         [](View& v, bool a) { UIViewFrame::changeHeightBottomJustified(v, 80, a); }, Rect(10, -10, 100, 80)},
        {"offset", [](View& v, bool a) { UIViewFrame::offset(v, Size{-5, 7}, a); }, Rect(5, 27, 100, 50)},
        {"top", [](View& v, bool a) { UIViewFrame::setTop(v, 3, a); }, Rect(10, 3, 100, 50)},
    };
    for (const Case& c : cases) {
        for (bool animated : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (animated ? ", animated" : ""));
            // Recorded animations outlast a single pass, so they are cleared for the count below
            // to cover one change only.
            ViewAnimation::clearRecorded();
            View v(start);
            c.change(v, animated);
            // Read straight after the change: an animated one must already have its final frame
            // too.
            EXPECT_EQ(v.frame(), c.expected);
            // One animation is expected only when the frame really changes, so an ignored negative
            // size records none even with animation on.
            EXPECT_EQ(ViewAnimation::recorded().size(), animated && c.expected != start ? 1u : 0u);
        }
    }
}

// ---- fitting to text (characters 10 points wide, lines 20 high) ----

TEST_F(ScreenBaseTest, LabelFitting) {
    // The expected frames depend on the start's centre as well as on the text, because a changed
    // width is placed around the old middle.
    struct Case {
        const char* text;
        Rect start;
        Rect expected;
    };
    // With a line break only the first two lines count. "hello" is 50 wide, plus 5 is 55, and the
    // centre of 110 gives x 110 - 27.5 = 82.5. The 18 characters of the third line would need 180,
    // yet the result is the same.
    const Case cases[] = {
        // One line: only the height, to the text's height plus 2.
        {"abcdef", Rect(10, 0, 200, 30), Rect(10, 0, 200, 22)},
        // A line break: exactly two line heights, the wider line plus 5, centred.
        {"abc\nhello", Rect(10, 0, 200, 30), Rect(82.5, 0, 55, 40)},
        {"abc\nhello\nthird line is long", Rect(10, 0, 200, 30), Rect(82.5, 0, 55, 40)},
        // Two lines: balanced into the narrowest width that still holds two.
        {"aaaa bbbb cccc", Rect(0, 0, 100, 30), Rect(2.5, 0, 95, 42)},
        // More than two lines: the width plus 5, the height plus 2.
        {"aaaa bbbb cccc dddd", Rect(0, 0, 50, 30), Rect(-2.5, 0, 55, 82)},
        // Two characters already on two lines in a narrow label: the narrowing stops at one step.
        {"ab", Rect(0, 0, 12, 30), Rect(0, 0, 12, 42)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Label label(c.start);
        label.setText(c.text);
        // Fourteen characters need 140, so "aaaa bbbb cccc" wraps in 100. Nine characters still
        // fit at 90, which keeps two lines; plus 5 is 95, and x is 50 - 47.5 = 2.5. In a width of
        // 50 each word of the longer text takes its own line, so four lines and 2 give a height of
        // 82.
        UILabelHelpers::resizeToFitText(label);
        EXPECT_EQ(label.frame(), c.expected);
    }
}

TEST_F(ScreenBaseTest, TextViewFitting) {
    struct Case {
        const char* text;
        Rect expected;
    };
    // The centre is at 50, and the height of 60 is expected back in all three cases, even where
    // one line would need only 20.
    const Rect start(0, 0, 100, 60);
    // At 100 the four words stand two to a line. At 85 only eight characters fit, so nine no
    // longer do and the narrowing ends; 85 + 25 = 110 and x is 50 - 55 = -5. Text made of line
    // breaks alone ends at 30 wide, so x is 50 - 15 = 35.
    const Case cases[] = {
        {"one line", start},
        // Narrowed until a third line would be needed (85), plus 25, centred.
        {"aaaa bbbb cccc dddd", Rect(-5, 0, 110, 60)},
        // Line breaks only: the height never grows, the narrowing stops at one step.
        {"\n\n", Rect(35, 0, 30, 60)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TextView view(start);
        view.setText(c.text);
        UITextViewHelpers::resizeToFitText(view);
        EXPECT_EQ(view.frame(), c.expected);
    }
}
