/*
 * Drives alerts without a screen, by pressing their buttons from code. Showing an alert enters it
 * in a shared list that keeps it alive, and the one shown first stays in front until it is
 * answered. A press tells the delegate of the click, takes the alert off the list and then reports
 * the dismissal; the recorder below notes both calls, so the tests can compare their order.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/AlertView.hpp"

using platform::AlertView;

namespace {

// Notes whether the alert was visible at the moment of each call, which shows on which side of the
// removal from the list the call was made.
struct RecordingDelegate : platform::AlertViewDelegate {
    std::vector<std::string> calls;
    void alertViewClickedButtonAtIndex(AlertView& a, int i) override {
        calls.push_back("clicked " + std::to_string(i) + " visible=" + (a.isVisible() ? "yes" : "no"));
    }
    void alertViewDidDismissWithButtonIndex(AlertView& a, int i) override {
        calls.push_back("dismissed " + std::to_string(i) + " visible=" + (a.isVisible() ? "yes" : "no"));
    }
};

class AlertViewTest : public ::testing::Test {
protected:
    // The list of visible alerts belongs to the class, so an alert left by one test would be in
    // front in the next.
    void SetUp() override { AlertView::reset(); }
    void TearDown() override { AlertView::reset(); }
};

}  // namespace

TEST_F(AlertViewTest, CancelButtonComesFirstAndOthersFollow) {
    auto a = AlertView::create("Delete", "Delete this task?", nullptr, "Cancel", {"Delete", "Archive"});
    EXPECT_EQ(a->numberOfButtons(), 3);
    EXPECT_EQ(a->cancelButtonIndex(), 0);
    EXPECT_EQ(a->firstOtherButtonIndex(), 1);
    EXPECT_EQ(a->buttonTitleAtIndex(2), "Archive");
    // An index past the last button gives an empty title instead of failing.
    EXPECT_EQ(a->buttonTitleAtIndex(3), "");
    EXPECT_EQ(a->addButtonWithTitle("Later"), 3);

    auto noCancel = AlertView::create("", "Saved", nullptr, "", {"OK"});
    // Without a cancel title there is no cancel button, marked by -1, and the other buttons start
    // at 0 instead of 1.
    EXPECT_EQ(noCancel->cancelButtonIndex(), -1);
    EXPECT_EQ(noCancel->firstOtherButtonIndex(), 0);
}

TEST_F(AlertViewTest, PressingAButtonTellsTheDelegateThenDismisses) {
    RecordingDelegate d;
    {
        auto a = AlertView::create("Sync Failed", "Error 3", &d, "OK", {"Settings"});
        a->show();
    }  // the visible list keeps it alive
    ASSERT_EQ(AlertView::visibleAlerts().size(), 1u);
    auto front = AlertView::frontmostAlert();
    ASSERT_TRUE(front);
    EXPECT_EQ(front->message(), "Error 3");

    EXPECT_TRUE(front->pressButtonWithTitle("Settings"));
    EXPECT_EQ(d.calls, (std::vector<std::string>{"clicked 1 visible=yes", "dismissed 1 visible=no"}));
    EXPECT_TRUE(AlertView::visibleAlerts().empty());
    EXPECT_FALSE(front->pressButtonAtIndex(0)) << "a dismissed alert has nothing to press";
}

TEST_F(AlertViewTest, ALaterAlertWaitsUntilTheOnesBeforeItAreAnswered) {
    RecordingDelegate first, second, third;
    auto a = AlertView::create("A", "", &first, "OK");
    auto b = AlertView::create("B", "", &second, "OK");
    auto c = AlertView::create("C", "", &third, "OK");
    a->show();
    b->show();
    b->show();  // already visible: no second entry
    c->show();
    ASSERT_EQ(AlertView::visibleAlerts().size(), 3u);
    EXPECT_EQ(AlertView::frontmostAlert(), a);
    EXPECT_TRUE(AlertView::frontmostAlert()->pressButtonAtIndex(0));
    EXPECT_EQ(AlertView::frontmostAlert(), b) << "the next in turn";
    EXPECT_TRUE(AlertView::frontmostAlert()->pressButtonAtIndex(0));
    EXPECT_EQ(AlertView::frontmostAlert(), c);
    // Two calls for one press, the click and the dismissal; the third alert is in front but not
    // yet answered.
    EXPECT_EQ(first.calls.size(), 2u);
    EXPECT_EQ(second.calls.size(), 2u);
    EXPECT_TRUE(third.calls.empty());
}

TEST_F(AlertViewTest, BadPressesAndCodeDismissalAndForgottenDelegates) {
    RecordingDelegate d;
    auto a = AlertView::create("T", "M", &d, "OK");
    EXPECT_FALSE(a->pressButtonAtIndex(0)) << "not shown yet";
    a->show();
    EXPECT_FALSE(a->pressButtonAtIndex(1));
    EXPECT_FALSE(a->pressButtonAtIndex(-1));
    EXPECT_FALSE(a->pressButtonWithTitle("Nope"));
    EXPECT_TRUE(d.calls.empty());

    a->dismissWithClickedButtonIndex(0, true);
    // Dismissal from code reports the index it was given, but no click, since nobody pressed
    // anything.
    EXPECT_EQ(d.calls, (std::vector<std::string>{"dismissed 0 visible=no"}));

    RecordingDelegate gone;
    auto b = AlertView::create("T", "M", &gone, "OK");
    b->show();
    // The alert holds a plain pointer to its delegate, so a delegate that goes away first must be
    // forgotten. The alert stays on screen and can still be pressed; it just tells nobody.
    AlertView::forgetDelegate(&gone);
    EXPECT_EQ(b->delegate(), nullptr);
    EXPECT_TRUE(b->pressButtonAtIndex(0));
    EXPECT_TRUE(gone.calls.empty());
}
