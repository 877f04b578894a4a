/*
 * Drives whole screens through text commands such as "tap 1.2" and checks what a user and the
 * application would each see of it. A command goes to Driver::run, which answers with ok and a
 * message; the effect is then read from the log the delegates wrote, from the model, or from the
 * text that ScreenRenderer draws of the key window. Many tests start from demo::App, while others
 * build a window with the controls they need. After a change made directly in code, the tests run
 * the main loop until it is idle before they look at the screen or send the next command. Rows are
 * addressed as section.row, both counted from zero.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "platform/Clock.hpp"
#include "platform/Device.hpp"
#include "platform/Driver.hpp"
#include "platform/MailComposeViewController.hpp"
#include "platform/NotificationCenter.hpp"
#include "platform/TextField.hpp"
#include "platform/WebView.hpp"
#include "platform/OutsideEvents.hpp"
#include "platform/PopoverController.hpp"
#include "platform/Window.hpp"
#include "platform/RunLoop.hpp"
#include "platform/ScreenRenderer.hpp"
#include "platform/SplitViewController.hpp"
#include "platform/TableViewController.hpp"
#include "tests/platform/ToolkitDemo.hpp"
#include "tests/platform/ToolkitFixture.hpp"

using namespace platform;

namespace {

class ToolkitDriverTest : public ToolkitFixture {
protected:
    // A command can succeed and still carry a note in its message, and this helper does not look
    // at such a note. Tests that care about the note call Driver::run themselves.
    void expectOk(const std::string& command) {
        auto r = Driver::run(command);
        EXPECT_TRUE(r.ok) << command << ": " << r.message;
    }
    // `command` refused so, with nothing done.
    void expectRefused(const demo::App& app, const std::string& command, const std::string& message) {
        auto r = Driver::run(command);
        EXPECT_FALSE(r.ok) << command;
        EXPECT_EQ(r.message, message);
        // The log must be empty before the call, or older lines would fail this check; showTasks
        // leaves it so.
        EXPECT_TRUE(app.log.lines.empty()) << command;
    }
    // The list showing `tasks`, the log emptied.
    static void showTasks(demo::App& app, std::vector<std::string> tasks) {
        app.list->tasks = std::move(tasks);
        // The tasks were swapped behind the table's back, so it has to reload, and the loop has to
        // settle, before commands can find the new rows. Clearing the log comes last so that
        // nothing from the set-up is left in it.
        app.list->tableView().reloadData();
        RunLoop::main().runUntilIdle();
        app.log.lines.clear();
    }
};

// Counts the clicks of a page whose click handler loads http://null/.
struct PageClicks : WebViewDelegate {
    int taps = 0;
    bool webViewShouldStartLoadWithRequest(WebView&, const std::string& url, WebViewNavigationType) override {
        // The address is counted here and then refused by the next line, which allows addresses
        // that begin with "file:". The page's own load passes, while the click's load does not, so
        // the page stays in place and can be tapped again.
        if (url == "http://null/") ++taps;
        return url.rfind("file:", 0) == 0;
    }
};

}  // namespace

TEST_F(ToolkitDriverTest, TapTypeToggleBackAndTabsReachTheDelegatesInOrder) {
    demo::App app;
    // Drops the reports made while the application was being shown, so that the comparison below
    // starts at the first command.
    app.log.lines.clear();

    expectOk("tap Quick Add");
    // Typing reaches the field one character at a time: the log shows two changes, 'a' at location
    // 0 and 'b' at location 1.
    expectOk("type ab");
    expectOk("return");
    expectOk("toggle Sync");
    expectOk("segment Title");
    expectOk("tap 1.2");  // the task just added
    expectOk("back");
    expectOk("tap 0.1");  // refused by the delegate
    expectOk("tab Notes");
    // Tabs are named by title or by number, and the numbers start at one: with Notes showing, this
    // brings back the list, the first tab.
    expectOk("tab 1");
    EXPECT_EQ(app.log.lines,
              (std::vector<std::string>{
                  "field should begin", "field did begin", "field change 0 'a'", "field change 1 'b'", "field return",
                  "switch on", "sort 1", "will select 1.2", "did select 1.2", "list will disappear",
                  "detail will appear",
                  "field did end",  // the field leaves the window with its screen
                  "list did disappear", "detail did appear", "detail will disappear",
                  "list will appear", "detail did disappear", "list did appear", "will select 0.1",
                  "list will disappear", "list did disappear", "list will appear", "list did appear"}));
    EXPECT_EQ(app.list->tasks.back(), "ab");
}

TEST_F(ToolkitDriverTest, AlertsSwipesAndMistakesAreAnsweredPlainly) {
    demo::App app;
    app.log.lines.clear();
    expectOk("swipe 1.0");
    // The swipe only uncovers the Delete button; confirm presses it, and that press leads to the
    // "delete 1.0" line and the loss of "Buy milk".
    expectOk("confirm");
    EXPECT_EQ(app.list->tasks, (std::vector<std::string>{"Call mum"}));
    // Refused because tableViewCanEditRowAtIndexPath answers true for section 1 alone. The log
    // compared below shows that no delete was reported for it.
    EXPECT_FALSE(Driver::run("swipe 0.0").ok) << "option rows cannot be deleted";

    expectOk("tap Clear");
    EXPECT_NE(ScreenRenderer::renderKeyWindow().find("[Cancel]  [Clear]"), std::string::npos);
    auto blocked = Driver::run("tap 1.0");
    EXPECT_FALSE(blocked.ok);
    EXPECT_EQ(blocked.message, "an alert is in the way: answer it first");
    expectOk("answer Clear");
    EXPECT_TRUE(app.list->tasks.empty());
    // The swipe, the refused commands and the tap under the alert add no lines of their own, so
    // just the two real changes remain.
    EXPECT_EQ(app.log.lines, (std::vector<std::string>{"delete 1.0", "alert button 1"}));

    // With the alert answered, each of these mistakes is judged on its own terms instead of being
    // stopped by the alert.
    EXPECT_EQ(Driver::run("type x").message, "nothing is being edited: tap a text field first");
    EXPECT_EQ(Driver::run("frobnicate").message, "unknown command \"frobnicate\" (type help)");
    EXPECT_FALSE(Driver::run("tap Nowhere").ok);
    EXPECT_FALSE(Driver::run("back").ok);
    EXPECT_NE(Driver::run("help").message.find("swipe ROW"), std::string::npos);
}

TEST_F(ToolkitDriverTest, HoldingKeepsTheFingerDownWhileTheClockRuns) {
    // Writes down the time carried by the touch itself, cut to whole seconds, so the test can tell
    // how far apart finger down and finger up were.
    struct Hold : View {
        std::vector<std::string>* log;
        void touchesBegan(const Touch& t, const Event&) override {
            log->push_back("down at " + std::to_string(static_cast<int>(t.timestamp)));
        }
        void touchesEnded(const Touch& t, const Event&) override {
            log->push_back("up at " + std::to_string(static_cast<int>(t.timestamp)));
        }
    };
    demo::App app;
    auto label = std::make_shared<Label>(Rect(0, 0, 100, 20));
    label->setText("Divider");
    auto holder = std::make_shared<Hold>();
    std::vector<std::string> log;
    holder->log = &log;
    holder->setFrame(Rect(0, 300, 320, 28));
    // The label gives the command a title to find, but takes no touches, so the touch lands on the
    // holder behind it.
    label->setUserInteractionEnabled(false);
    holder->addSubview(label);
    app.notes->view()->addSubview(holder);
    expectOk("tab Notes");
    int fired = 0;
    // Due 0.6 seconds into a hold of one second. It can fire during the command only if the loop
    // and the clock keep running between finger down and finger up.
    RunLoop::main().scheduleTimer(0.6, false, [&](Timer&) { ++fired; });
    expectOk("hold Divider 1");
    EXPECT_EQ(fired, 1);
    // The hold lasts exactly the second asked for on the test clock: down at 1000, up at 1001.
    EXPECT_EQ(log, (std::vector<std::string>{"down at 1000", "up at 1001"}));
}

TEST_F(ToolkitDriverTest, EachTapIsATouchOfItsOwnMomentWhileTheClockStandsStill) {
    // A cell takes a touch seen twice at one moment for one: taps on the
    // pinned clock must not share one.
    struct Touched : Control {
        std::vector<double>* ends;
        // Notes the time of the event rather than reading the clock, since the driver may nudge
        // the event a little past it.
        void touchesEnded(const Touch&, const Event& e) override { ends->push_back(e.timestamp); }
    };
    demo::App app;
    auto touched = std::make_shared<Touched>();
    std::vector<double> ends;
    touched->ends = &ends;
    touched->setFrame(Rect(0, 300, 320, 28));
    touched->setAccessibilityLabel("Divider");
    app.notes->view()->addSubview(touched);
    expectOk("tab Notes");
    expectOk("tap Divider");
    // The clock has not moved since the first tap, so this pair is the case in which two touches
    // could carry the same time.
    expectOk("tap Divider");
    // Once the clock has moved on by itself no nudge is needed, and the third tap must carry the
    // clock's exact time.
    expectOk("wait 2");
    expectOk("tap Divider");
    // Stops the test if a tap was lost, as the lines below index all three entries.
    ASSERT_EQ(ends.size(), 3u);
    EXPECT_LT(ends[0], ends[1]);
    EXPECT_LT(ends[1] - ends[0], 1e-6) << "a hair later, not a moment the clock has not reached";
    EXPECT_EQ(ends[2], Clock::shared().monotonic()) << "the clock's own moment once it moved";
}

TEST_F(ToolkitDriverTest, ARowIsTappedByItsTitleWhenACountReadsFirst) {
    demo::App app;
    app.log.lines.clear();
    // The cell now on show is altered in place. A reload before the tap would ask the list for a
    // fresh cell without these labels, so nothing here may trigger one.
    TableViewCell* cell = Driver::visibleTables().front()->cellForRowAtIndexPath({1, 1});
    ASSERT_NE(cell, nullptr);
    cell->textLabel().setText("");
    // The count sits at y 2 and the title at y 12, so reading from the top meets "2" before "Call
    // mum". A driver that took the first text for the row's title would miss the row.
    auto count = std::make_shared<Label>(Rect(200, 2, 30, 20));
    count->setText("2");
    auto title = std::make_shared<Label>(Rect(20, 12, 150, 20));
    title->setText("Call mum");
    cell->contentView().addSubview(count);
    cell->contentView().addSubview(title);
    // Typed in lower case as well: titles are matched without regard to case.
    expectOk("tap call mum");
    EXPECT_EQ(app.log.lines, (std::vector<std::string>{"will select 1.1", "did select 1.1", "list will disappear",
                                                       "detail will appear", "list did disappear", "detail did appear"}));
}

// Rows whose titles read alike are not told apart by the title: the tap is
// refused with their addresses, and an address taps the one meant.
TEST_F(ToolkitDriverTest, ATitleOfSeveralRowsIsRefusedWithTheirAddresses) {
    demo::App app;
    showTasks(app, {"Call mum", "Pay rent", "Call mum"});
    expectRefused(app, "tap Call mum", "\"Call mum\" names 2 things on screen: tap 1.0 or tap 1.2");
    expectOk("tap Pay rent");
    // Back to the list before the next address is tapped, since the tap on "Pay rent" pushed a
    // detail screen.
    expectOk("back");
    expectOk("tap 1.2");
    // The first line after the refusal belongs to row 1.1, which shows that the unique title went
    // to its own row.
    EXPECT_EQ(app.log.lines.front(), "will select 1.1");
    EXPECT_NE(std::find(app.log.lines.begin(), app.log.lines.end(), "did select 1.2"), app.log.lines.end());
}

// A title is named by what the screen draws for it as well as by what it
// holds: its control characters as their marks ("␛", "�" for a C1 control
// or a direction mark, "␤"), its tabs and line breaks on a row's line as
// spaces; for rows, bar buttons and pages alike. Two things drawn alike are
// several things titled so, refused with the way to name each.
TEST_F(ToolkitDriverTest, ATitleIsTappedByWhatTheScreenDrawsForItAsWellAsByWhatItHolds) {
    demo::App app;
    // One row for each kind of character, 1.0 to 1.3, and a plain one. In "\x1bx" and "\x01y" the
    // escape ends by itself because x and y are not hexadecimal digits; a letter from a to f there
    // would be swallowed into the number.
    showTasks(app, {"f\u0081g\u008Dh", "e\x1bx\x01y", "a\tb\nc", "r\u202Et\u2028s", "plain"});
    // Drawn once, before any tap, and used for each case below; every case returns to this same
    // list.
    const std::string screen = ScreenRenderer::renderKeyWindow();
    struct Case {
        const char* name;
        std::string typed;
        std::string row;
        // False where the typed text should work although the screen does not show it in that
        // form: the characters as held, or another case of the letters.
        bool drawn = true;   // the screen draws the text typed
    };
    const std::vector<Case> cases = {
        {"C1 controls windows-1252 leaves undefined, drawn as U+FFFD", "f\uFFFDg\uFFFDh", "1.0"},
        {"... and as held", "f\u0081g\u008Dh", "1.0", false},
        {"ESC and SOH drawn as their pictures", "e\u241Bx\u2401y", "1.1"},
        {"... in any case, as titles are", "E\u241BX\u2401Y", "1.1", false},
        {"a tab and a line break drawn as spaces", "a b c", "1.2"},
        {"a direction mark and a line separator", "r\uFFFDt\u2424s", "1.3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.drawn) {
            EXPECT_NE(screen.find(c.typed), std::string::npos) << screen;
        }
        // Emptied for each case, so a selection found afterwards was made by this tap and not by
        // an earlier one.
        app.log.lines.clear();
        expectOk("tap " + c.typed);
        EXPECT_NE(std::find(app.log.lines.begin(), app.log.lines.end(), "did select " + c.row), app.log.lines.end());
        // The tap pushed a detail screen, and the next case needs the list again.
        expectOk("back");
    }
    // A bar button and a line of a page, drawn with a mark, by the mark.
    app.list->navigationItem().rightBarButtonItem()->setTitle("Cl\u0090ear");
    RunLoop::main().runUntilIdle();
    expectOk("tap Cl\uFFFDear");
    // That the alert can be answered proves the renamed button was pressed; Cancel keeps the tasks
    // as they are.
    expectOk("answer Cancel");
    PageClicks watcher;
    auto page = std::make_shared<ViewController>();
    auto web = std::make_shared<WebView>(Rect(0, 0, 320, 60));
    web->setDelegate(&watcher);
    // The line break makes two lines of text out of one page, and the tap below names the second.
    // The control character in it is drawn as U+FFFD, the form the command uses.
    web->loadHTMLString("<div onclick=\"document.location='http://null/'\">Milk<br>n\u0081te</div>", "file:///b/");
    page->view()->addSubview(web);
    app.nav->pushViewController(page, false);
    RunLoop::main().runUntilIdle();
    expectOk("tap n\uFFFDte");
    EXPECT_EQ(watcher.taps, 1);
    // The watcher is a local that the page does not own, so it is detached as soon as its count
    // has been read.
    web->setDelegate(nullptr);
    expectOk("back");

    // A mark typed into one title and the character it pictures in another
    // draw alike: neither is taken for the other, each has its address.
    showTasks(app, {"f\uFFFDg", "plain", "f\u0081g"});
    expectRefused(app, "tap f\uFFFDg", "\"f\uFFFDg\" names 2 things on screen: tap 1.0 or tap 1.2");
    // What only one holds names that one.
    expectOk("tap f\u0081g");
    EXPECT_NE(std::find(app.log.lines.begin(), app.log.lines.end(), "did select 1.2"), app.log.lines.end());
}

TEST_F(ToolkitDriverTest, ASwitchStandingInTheTitleBarIsToggledByItsLabel) {
    demo::App app;
    auto master = std::make_shared<Switch>();
    master->setAccessibilityLabel("Filters");
    // Starts on, and is set before the handler is attached, so the single change counted below can
    // only come from the command.
    master->setOn(true);
    int changes = 0;
    master->addTarget(nullptr, [&](Control&) { ++changes; }, ControlEventValueChanged);
    // Takes the place of the Clear button, with the switch itself as the item's view.
    app.list->navigationItem().setRightBarButtonItem(std::make_shared<BarButtonItem>(master));
    expectOk("toggle Filters");
    EXPECT_FALSE(master->isOn());
    EXPECT_EQ(changes, 1);
    EXPECT_NE(ScreenRenderer::renderKeyWindow().find("[OFF]"), std::string::npos);
}

TEST_F(ToolkitDriverTest, ADisabledSwitchShowsInParenthesesAndCannotBeToggled) {
    demo::App app;
    auto control = std::make_shared<Switch>();
    control->setAccessibilityLabel("Keep");
    control->setOn(true);
    control->setEnabled(false);
    app.list->navigationItem().setRightBarButtonItem(std::make_shared<BarButtonItem>(control));
    RunLoop::main().runUntilIdle();
    // Round brackets mark a control that cannot be used; an enabled switch is drawn in square
    // ones.
    EXPECT_NE(ScreenRenderer::renderKeyWindow().find("(ON )"), std::string::npos) << ScreenRenderer::renderKeyWindow();
    EXPECT_FALSE(Driver::run("toggle Keep").ok);
    // Checked after the refusal, since a command could report failure and still have flipped the
    // switch.
    EXPECT_TRUE(control->isOn());
    control->setEnabled(true);
    // The same command works once the switch is enabled, so the refusal came from its state and
    // not from its name.
    expectOk("toggle Keep");
    EXPECT_NE(ScreenRenderer::renderKeyWindow().find("[OFF]"), std::string::npos);
}

TEST_F(ToolkitDriverTest, AnImageButtonIsHeldByItsSpokenLabel) {
    demo::App app;
    // The button has no title, so its accessibility label is the one name by which the command can
    // find it.
    auto arrow = std::make_shared<Button>(Rect(0, 300, 44, 44));
    arrow->setAccessibilityLabel("Next");
    std::vector<std::string> log;
    arrow->addTarget(nullptr, [&](Control&) { log.push_back("down"); }, ControlEventTouchDown);
    arrow->addTarget(nullptr, [&](Control&) { log.push_back("up inside"); }, ControlEventTouchUpInside);
    app.notes->view()->addSubview(arrow);
    expectOk("tab Notes");
    expectOk("hold Next 2");
    // A hold is a full press: touch down at its start and touch up inside at its end, each once.
    EXPECT_EQ(log, (std::vector<std::string>{"down", "up inside"}));
    EXPECT_FALSE(Driver::run("hold Previous 2").ok);
}

TEST_F(ToolkitDriverTest, AControlSpokenByALongerLabelIsTappedByTheTextItShows) {
    demo::App app;
    auto area = std::make_shared<Control>(Rect(0, 300, 320, 48));
    // The label begins with the title but is longer, so comparing the whole label with "Groceries"
    // would not match; the text shown inside has to be searched too.
    area->setAccessibilityLabel("Groceries,Work,Added: today");
    auto title = std::make_shared<Label>(Rect(10, 4, 200, 20));
    title->setText("Groceries");
    area->addSubview(title);
    // A label of a control inside it belongs to that control.
    auto inner = std::make_shared<Control>(Rect(220, 4, 90, 20));
    auto innerLabel = std::make_shared<Label>(Rect(0, 0, 90, 20));
    innerLabel->setText("Inner");
    inner->addSubview(innerLabel);
    area->addSubview(inner);
    // Two counters, so that a touch on the inner control that also reached the outer one would
    // show.
    int taps = 0, innerTaps = 0;
    area->addTarget(nullptr, [&](Control&) { ++taps; }, ControlEventTouchUpInside);
    inner->addTarget(nullptr, [&](Control&) { ++innerTaps; }, ControlEventTouchUpInside);
    app.notes->view()->addSubview(area);
    expectOk("tab Notes");
    expectOk("tap Groceries");
    EXPECT_EQ(taps, 1);
    expectOk("tap Inner");
    EXPECT_EQ(innerTaps, 1);
    // Still 1 after the tap on Inner: the inner control took that touch alone.
    EXPECT_EQ(taps, 1);
    area->setEnabled(false);
    // A disabled control is still found by its text and is refused as disabled, not as unknown.
    EXPECT_EQ(Driver::run("tap Groceries").message, "\"Groceries\" is disabled");
    EXPECT_EQ(taps, 1);
}

TEST_F(ToolkitDriverTest, AControlInARowIsTappedByItsLabelOrTitle) {
    demo::App app;
    TableViewCell* cell = Driver::visibleTables().front()->cellForRowAtIndexPath({1, 0});
    ASSERT_NE(cell, nullptr);
    int taps = 0;
    auto star = std::make_shared<Button>(Rect(200, 0, 34, 44));
    star->setAccessibilityLabel("Star");
    star->addTarget(nullptr, [&](Control&) { ++taps; }, ControlEventTouchUpInside);
    auto go = std::make_shared<Button>(Rect(240, 0, 34, 44));
    go->setTitle("Go");
    // Adds ten where the star adds one, so the total tells which buttons were hit: 1 + 10 = 11
    // means each once, while 2 or 20 would mean one of them twice.
    go->addTarget(nullptr, [&](Control&) { taps += 10; }, ControlEventTouchUpInside);
    cell->contentView().addSubview(star);
    cell->contentView().addSubview(go);

    // An address followed by a name looks for a control inside that row, where the address alone
    // would select the row.
    expectOk("tap 1.0 Star");
    expectOk("tap 1.0 go");
    EXPECT_EQ(taps, 11);
    EXPECT_NE(ScreenRenderer::renderKeyWindow().find("Buy milk"), std::string::npos);
    EXPECT_NE(ScreenRenderer::renderKeyWindow().find("[Star]"), std::string::npos) << "shown by its label";
    // A missing control and a missing row get different answers, so a user can see which part of
    // the command was wrong.
    EXPECT_EQ(Driver::run("tap 1.0 Moon").message, "row 1.0 has no \"Moon\"");
    EXPECT_EQ(Driver::run("tap 7.0 Star").message, "no row 7.0 on screen");
    star->setEnabled(false);
    EXPECT_EQ(Driver::run("tap 1.0 Star").message, "\"Star\" is disabled");
    // The total has not moved, so none of the three refused commands pressed a button.
    EXPECT_EQ(taps, 11);
}

TEST_F(ToolkitDriverTest, HostileCommandsAreRefusedPlainlyAndNeverStopTheProgram) {
    demo::App app;
    struct Case {
        const char* command;
        const char* message;
    };
    // 99999999999 does not fit a 32-bit int, so a row number has to be checked for range before it
    // is used as one. The other numbers are ones that parse but make no sense as a time or a
    // position: 1e300, nan, negatives and fractions. Where a command also takes a title, the
    // number is repeated in the message as a title that was not found.
    const Case cases[] = {
        {"tap 99999999999.0", "no row 99999999999.0 on screen"},
        {"tap 0.99999999999 Star", "no row 0.99999999999 on screen"},
        {"tab 99999999999", "no tab \"99999999999\""},
        {"swipe 99999999999.0", "no row 99999999999.0 on screen"},
        {"move 0.1 99999999999.0", "no row 99999999999.0 on screen"},
        {"move 99999999999.0 0.1", "no row 99999999999.0 on screen"},
        {"hold 99999999999.0 1", "nothing called \"99999999999.0\" to hold"},
        {"hold 1.0 1e300", "hold takes a row or title and a number of seconds"},
        {"hold 1.0 -1", "hold takes a row or title and a number of seconds"},
        {"hold 1.0 nan", "hold takes a row or title and a number of seconds"},
        {"toggle 99999999999.0", "no switch in \"99999999999.0\""},
        {"segment 99999999999", "no segment \"99999999999\""},
        {"segment Due 99999999999.0", "no segment \"Due 99999999999.0\""},
        {"pick 0 1e300", "pick takes a wheel and a row, like pick 0 3"},
        {"pick 1e300 0", "pick takes a wheel and a row, like pick 0 3"},
        {"pick -1 0", "pick takes a wheel and a row, like pick 0 3"},
        {"pick 0.5 0", "pick takes a wheel and a row, like pick 0 3"},
        {"wait 1e300", "wait takes a number of seconds"},
        {"answer 99999999999", "no alert is showing"},
    };
    for (const auto& c : cases) {
        auto r = Driver::run(c.command);
        EXPECT_FALSE(r.ok) << c.command;
        EXPECT_EQ(r.message, c.message) << c.command;
    }
    // "answer" has a different refusal when an alert is showing, so the large number is tried once
    // more with one open.
    expectOk("tap Clear");
    EXPECT_EQ(Driver::run("answer 99999999999").message, "the alert has no button \"99999999999\"");
    expectOk("answer Cancel");
    EXPECT_EQ(app.list->tasks.size(), 2u) << "nothing was done by any of them";
}

TEST_F(ToolkitDriverTest, AnAlertHoldsTheScreenAndALaterOneWaitsItsTurn) {
    demo::App app;
    expectOk("tap Clear");
    // Shown while the first alert is still open, so it has to queue. It has no delegate, as its
    // answer matters to nobody.
    AlertView::create("Second", "Later news", nullptr, "OK")->show();
    // Touches, typing and turning the device are all stopped, and so are commands that lack an
    // argument, such as "toggle": the alert is reported before the rest of the command is judged.
    for (const char* touch : {"tap 1.0", "tab Notes", "back", "swipe 1.0", "toggle", "scroll down", "tap Tasks",
                              "type x", "rotate landscape", "pick 0 0"}) {
        auto r = Driver::run(touch);
        EXPECT_FALSE(r.ok) << touch;
        EXPECT_EQ(r.message, "an alert is in the way: answer it first") << touch;
    }
    // Looking at the screen, letting time pass and asking for help touch nothing on it, so these
    // stay allowed.
    expectOk("screen");
    expectOk("wait 1");
    EXPECT_TRUE(Driver::run("help").ok);
    std::string screen = ScreenRenderer::renderKeyWindow();
    EXPECT_NE(screen.find("Remove every task?"), std::string::npos);
    EXPECT_EQ(screen.find("Later news"), std::string::npos) << "the second alert waits";
    EXPECT_NE(screen.find("(1 more alert waits)"), std::string::npos);
    // An alert's button can be tapped by its title as well as answered; this closes the first
    // alert and lets the second appear.
    expectOk("tap Cancel");
    screen = ScreenRenderer::renderKeyWindow();
    EXPECT_NE(screen.find("Later news"), std::string::npos);
    expectOk("answer OK");
    expectOk("tab Notes");
    // Cancel reached the list as button 0, which its delegate method ignores, and none of the
    // blocked commands removed a row.
    EXPECT_EQ(app.list->tasks.size(), 2u);
}

// An alert with no button cannot be answered: what is typed under it is
// told so by the alert's title (or, untitled, that it has no button) and
// what can be done; it goes by itself, and `wait` lets it.
TEST_F(ToolkitDriverTest, AnAlertWithNoButtonSaysItTakesNoAnswer) {
    demo::App app;
    struct Case {
        const char* title;
        const char* said;
    };
    const Case cases[] = {
        {"Working...", "\"Working...\" is under way: it takes no answer; wait for it (wait SECONDS) or quit"},
        {"", "an alert with no button is under way: it takes no answer; wait for it (wait SECONDS) or quit"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        auto busy = AlertView::create(c.title, "", nullptr, "");
        busy->show();
        // Even the commands that normally deal with an alert, "answer" and a tap on a button
        // title, get the same reply as the rest.
        for (const char* touch : {"tap 1.0", "tab Notes", "back", "answer OK", "answer 0", "tap OK", "type x"}) {
            auto r = Driver::run(touch);
            EXPECT_FALSE(r.ok) << touch;
            EXPECT_EQ(r.message, c.said) << touch;
        }
        // Waiting and looking at the screen must stay possible, as they are what the message
        // advises.
        expectOk("wait 1");
        expectOk("screen");
        // Closed by code before the next case, whose alert would otherwise have to wait behind
        // this one.
        busy->dismissWithClickedButtonIndex(0, false);
    }
    expectOk("tab Notes");
    EXPECT_EQ(app.list->tasks.size(), 2u) << "nothing was done under it";
}

TEST_F(ToolkitDriverTest, BackOnAPresentedScreenPressesItsCancelElseNamesTheButtonsThatLeaveIt) {
    demo::App app;
    auto editor = std::make_shared<demo::Detail>("Editor", app.log);
    auto nav = std::make_shared<NavigationController>(editor);
    editor->navigationItem().setLeftBarButtonItem(
        std::make_shared<BarButtonItem>("Cancel", BarButtonItemStyle::Bordered,
                                        [weak = std::weak_ptr<NavigationController>(nav)](BarButtonItem&) {
                                            if (auto n = weak.lock()) n->dismissModalViewControllerAnimated(false);
                                        }));
    editor->navigationItem().setRightBarButtonItem(
        std::make_shared<BarButtonItem>("Save", BarButtonItemStyle::Done, [](BarButtonItem&) {}));
    app.tabs->presentModalViewController(nav, false);
    RunLoop::main().runUntilIdle();
    auto r = Driver::run("back");
    EXPECT_TRUE(r.ok) << r.message;
    // The command succeeds but tells the user that another button was pressed in place of the
    // missing one.
    EXPECT_EQ(r.message, "(no back button here: Cancel was pressed)");
    EXPECT_FALSE(app.tabs->presentedViewController());

    // Without a Cancel the screen's buttons are named.
    editor->navigationItem().setLeftBarButtonItem(nullptr);
    app.tabs->presentModalViewController(nav, false);
    RunLoop::main().runUntilIdle();
    r = Driver::run("back");
    EXPECT_FALSE(r.ok);
    // Save is named but not pressed: it might do more than leave the screen, so the choice is left
    // to the user.
    EXPECT_EQ(r.message, "there is no back button: this screen is left by Save");
}

TEST_F(ToolkitDriverTest, TheComposersShowWhatWouldGoOutAndAreLeftByTheirButtons) {
    auto presenter = std::make_shared<ViewController>();
    auto window = std::make_shared<Window>(Rect(0, 0, 320, 480));
    window->setRootViewController(presenter);
    window->makeKeyAndVisible();
    Application::registerWindow(window);
    struct Dismisser : MailComposeDelegate {
        ViewController* presenter = nullptr;
        void mailComposeControllerDidFinishWithResult(MailComposeViewController&, MailComposeResult,
                                                      const std::string&) override {
            // The composer reports its result to the delegate, and it is the delegate that takes
            // it off the screen. The check for an empty modalViewController below relies on this.
            presenter->dismissModalViewControllerAnimated(true);
        }
    } owner;
    owner.presenter = presenter.get();

    auto mail = std::make_shared<MailComposeViewController>();
    mail->setMailComposeDelegate(&owner);
    mail->setToRecipients({"ann@example.com"});
    mail->setSubject("Buy milk");
    // The flag marks the body as HTML. Its entities must be decoded once and the result not read
    // as markup again: "&lt;b&gt;eggs" is shown as "<b>eggs" with the brackets visible, while the
    // real link tag leaves just its text.
    mail->setMessageBody("Task: Milk &amp; &lt;b&gt;eggs&lt;/b&gt;<br />\n<a href=\"x\">Link</a>", true);
    presenter->presentModalViewController(mail, false);
    RunLoop::main().runUntilIdle();
    std::string screen = ScreenRenderer::renderKeyWindow();
    for (const char* shown : {"[Cancel]", "New Message", "[Send]", "To: ann@example.com", "Subject: Buy milk",
                              "Task: Milk & <b>eggs</b>", "Link"})
        EXPECT_NE(screen.find(shown), std::string::npos) << shown << "\n" << screen;
    expectOk("tap Cancel");
    EXPECT_EQ(presenter->modalViewController(), nullptr);
    // Leaving by Cancel must not count as sending.
    EXPECT_TRUE(MailComposeViewController::sentMails().empty());

    // A share sheet without a completion handler closes itself.
    auto post = std::make_shared<ComposeViewController>(ComposeViewController::kServiceTypeFacebook);
    post->setInitialText("Buy milk #plinkora");
    post->addURL("https://example.com/milk");
    presenter->presentModalViewController(post, false);
    RunLoop::main().runUntilIdle();
    screen = ScreenRenderer::renderKeyWindow();
    for (const char* shown : {"Facebook", "[Post]", "Buy milk #plinkora", "https://example.com/milk"})
        EXPECT_NE(screen.find(shown), std::string::npos) << shown << "\n" << screen;
    expectOk("tap Post");
    EXPECT_EQ(presenter->modalViewController(), nullptr);
    // Stops here if nothing was posted, because the next line reads the first entry.
    ASSERT_EQ(ComposeViewController::sentPosts().size(), 1u);
    EXPECT_EQ(ComposeViewController::sentPosts()[0].text, "Buy milk #plinkora");
}

TEST_F(ToolkitDriverTest, ABarButtonOfAScreenInAPopoverIsTappedByItsTitle) {
    demo::App app;
    auto editor = std::make_shared<demo::Detail>("Editor", app.log);
    int pressed = 0;
    editor->navigationItem().setRightBarButtonItem(
        std::make_shared<BarButtonItem>("Done", BarButtonItemStyle::Done, [&pressed](BarButtonItem&) { ++pressed; }));
    auto popover = std::make_shared<PopoverController>(std::make_shared<NavigationController>(editor));
    // Anchored to the view of the tab controller, so the demo's own screens remain in the window
    // behind the popover.
    popover->presentPopoverFromRect(Rect(0, 0, 10, 10), app.tabs->view().get(), PopoverArrowDirectionAny, false);
    RunLoop::main().runUntilIdle();
    // The screens behind the popover are looked through too, and the list of
    // popovers is read once for that.
    expectOk("tap Done");
    // Pressed once, although both the popover and the screens behind it are searched for the
    // title.
    EXPECT_EQ(pressed, 1);
    popover->dismissPopoverAnimated(false);
}

TEST_F(ToolkitDriverTest, SlideMovesASliderAsADragWouldAndRefusesWhatItCannotDo) {
    auto screen = std::make_shared<ViewController>();
    auto window = std::make_shared<Window>(Rect(0, 0, 320, 480));
    window->setRootViewController(screen);
    window->makeKeyAndVisible();
    Application::registerWindow(window);
    auto volume = std::make_shared<Slider>(Rect(10, 40, 200, 23));
    // Only the upper end is set; the refusals below show that the range runs from 0 to 100.
    volume->setMaximumValue(100);
    volume->setAccessibilityLabel("Volume");
    std::vector<double> changes;
    // The slider keeps this handler, so the handler holds a plain pointer to it; a shared pointer
    // would make the slider keep itself alive.
    volume->addTarget(this, [&changes, v = volume.get()](Control&) { changes.push_back(v->value()); },
                      ControlEventValueChanged);
    screen->view()->addSubview(volume);
    RunLoop::main().runUntilIdle();

    // With no name given, the slider on the screen is meant; the next command picks it by its
    // label.
    expectOk("slide 50");
    expectOk("slide 19.9 Volume");
    EXPECT_EQ(changes, (std::vector<double>{50, 19.9}));
    // The bar has eleven places. At 19.9 of 100 the knob stands at the third, with two marks
    // before it and eight after.
    EXPECT_NE(ScreenRenderer::renderKeyWindow().find("[==o========]"), std::string::npos)
        << ScreenRenderer::renderKeyWindow();
    // The same value again is no change.
    expectOk("slide 19.9");
    EXPECT_EQ(changes.size(), 2u);

    struct Case {
        const char* command;
        const char* answer;
    };
    // Two kinds of refusal: text that gives no usable number gets the usage line, and so do nan
    // and 1e999, which is too large for a double. Proper numbers outside the range, 101 and -1,
    // are told the range instead.
    for (const Case& c : {Case{"slide", "slide takes a number from 0 to 100, like slide 100"},
                          Case{"slide many", "slide takes a number from 0 to 100, like slide 100"},
                          Case{"slide nan", "slide takes a number from 0 to 100, like slide 100"},
                          Case{"slide 1e999", "slide takes a number from 0 to 100, like slide 100"},
                          Case{"slide 101", "the slider goes from 0 to 100"},
                          Case{"slide -1", "the slider goes from 0 to 100"},
                          Case{"slide 5 Brightness", "no slider \"Brightness\""}}) {
        auto r = Driver::run(c.command);
        EXPECT_FALSE(r.ok) << c.command;
        EXPECT_EQ(r.message, c.answer) << c.command;
    }
    volume->setEnabled(false);
    // 80 lies within the range and differs from the present value, so the disabled state is the
    // one reason left to refuse it.
    auto r = Driver::run("slide 80");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, "the slider is disabled");
    EXPECT_EQ(changes.size(), 2u);
}

TEST_F(ToolkitDriverTest, AMailSentAndAnAddressHandedToTheSystemEachLeaveALine) {
    auto presenter = std::make_shared<ViewController>();
    auto window = std::make_shared<Window>(Rect(0, 0, 320, 480));
    window->setRootViewController(presenter);
    window->makeKeyAndVisible();
    Application::registerWindow(window);
    // The events are kept outside this test's own objects, so lines left from before are dropped
    // first.
    OutsideEvents::reset();

    auto mail = std::make_shared<MailComposeViewController>();
    mail->setToRecipients({"ann@example.com", "bob@example.com"});
    mail->setSubject("Feedback");
    mail->setMessageBody("Model Phone\n\n", false);
    presenter->presentModalViewController(mail, false);
    RunLoop::main().runUntilIdle();
    const std::string screen = ScreenRenderer::renderKeyWindow();
    // Several recipients are shown on one line, separated by commas.
    for (const char* shown : {"To: ann@example.com, bob@example.com", "Subject: Feedback", "Model Phone"})
        EXPECT_NE(screen.find(shown), std::string::npos) << shown << "\n" << screen;
    expectOk("tap Send");
    Application::openURL("mailto:ann@example.com?subject=Feedback");
    // Taking the lines also removes them, which is why the next call, after a cancelled mail, can
    // be expected to return nothing.
    EXPECT_EQ(OutsideEvents::take(), (std::vector<std::string>{"(mail sent to ann@example.com, bob@example.com: Feedback)",
                                                               "(opened mailto:ann@example.com?subject=Feedback)"}));
    // A cancelled mail sends nothing and leaves no line.
    auto cancelled = std::make_shared<MailComposeViewController>();
    cancelled->pressCancel();
    EXPECT_TRUE(OutsideEvents::take().empty());
    // No delegate was set to dismiss the sent mail, so the test does it before another composer is
    // presented.
    presenter->dismissModalViewControllerAnimated(false);
    RunLoop::main().runUntilIdle();

    // Attachments are listed with their name, type and size, on the composer and in the line.
    auto report = std::make_shared<MailComposeViewController>();
    report->setSubject("Report");
    // Four bytes here and a single byte in the next one, so that both "4 bytes" and "1 byte" are
    // covered.
    report->addAttachmentData(Data{{'l', 'o', 'g', '\n'}}, "text/plain", "day.log");
    report->addAttachmentData(Data{{0}}, "application/octet-stream", "one.bin");
    presenter->presentModalViewController(report, false);
    RunLoop::main().runUntilIdle();
    const std::string reportScreen = ScreenRenderer::renderKeyWindow();
    // (A line longer than the screen wraps.)
    for (const char* shown : {"(attached day.log, text/plain, 4", "(attached one.bin,", "application/octet-stream, 1 byte)"})
        EXPECT_NE(reportScreen.find(shown), std::string::npos) << shown << "\n" << reportScreen;
    expectOk("tap Send");
    EXPECT_EQ(OutsideEvents::take(),
              (std::vector<std::string>{"(mail sent: Report; attached day.log, text/plain, 4 bytes; "
                                        "attached one.bin, application/octet-stream, 1 byte)"}));
    presenter->dismissModalViewControllerAnimated(false);
}

// A field that keeps its text within a length (as a title field does) takes
// what fits of a long paste; the driver says what was left out.
TEST_F(ToolkitDriverTest, TextAFieldCutsToItsLengthIsReportedAndTextThatFitsIsNot) {
    struct Limited : TextFieldDelegate {
        bool textFieldShouldChangeCharactersInRange(TextField& f, Range r, const std::string& s) override {
            std::string next = f.text();
            // The range counts UTF-16 units while the string holds UTF-8 bytes, so a plain replace
            // on the string would cut at the wrong place after a character such as "ü".
            TextInput::replaceUtf16(next, r, s);
            auto chars = TextInput::characters(next);
            if (chars.size() <= 10) return true;
            std::string cut;
            for (size_t i = 0; i < 10; ++i) cut += chars[i];
            // The delegate puts the shortened text in itself and then returns false, so that the
            // field does not insert the full text as well. To the driver this looks like a
            // refusal, though part of the text was taken.
            f.setText(cut);
            return false;
        }
    } limit;
    demo::App app;
    auto field = std::make_shared<TextField>(Rect(0, 100, 200, 31));
    field->setPlaceholder("Title");
    field->setDelegate(&limit);
    app.notes->view()->addSubview(field);
    expectOk("tab Notes");
    expectOk("tap Title");
    struct Case {
        // The cases build on one another in the same field, so their order matters. "Shopping" has
        // 8 characters, so two of the 3000 fit and 2998 are left out; after that the field is full
        // and nothing more is taken.
        std::string command, note, text;
    } cases[] = {
        {"paste Shopping", "", "Shopping"},
        {"paste " + std::string(3000, 'x'), "(the field holds 10 characters: 2998 of the 3000 pasted were not taken)",
         "Shoppingxx"},
        {"paste ü", "(the field holds 10 characters: none of the 1 pasted was taken)", "Shoppingxx"},
        {"type ab", "(the field holds 10 characters: none of the 2 typed were taken)", "Shoppingxx"},
    };
    for (const auto& c : cases) {
        auto r = Driver::run(c.command);
        // The command is cut to 20 characters for the failure text, as one of them is more than
        // 3000 long.
        EXPECT_TRUE(r.ok) << c.command.substr(0, 20);
        EXPECT_EQ(r.message, c.note) << c.command.substr(0, 20);
        EXPECT_EQ(field->text(), c.text);
    }
    field->setDelegate(nullptr);
}

// A field that takes each character and then does something with the text
// (a passcode field that checks four digits and empties itself) refused
// nothing: the driver says nothing, as it does for a field that keeps all.
TEST_F(ToolkitDriverTest, AFieldThatTakesTheTextAndEmptiesItselfIsNotSaidToRefuseIt) {
    struct Passcode : TextFieldDelegate {
        std::vector<std::string> entered;
        bool textFieldShouldChangeCharactersInRange(TextField& f, Range r, const std::string& s) override {
            std::string next = f.text();
            TextInput::replaceUtf16(next, r, s);
            // The first three digits are accepted in the normal way. The fourth is noted here, the
            // field is emptied and false is returned, so the field ends up blank although every
            // digit was used.
            if (TextInput::characters(next).size() < 4) return true;
            entered.push_back(next);
            f.setText("");
            return false;
        }
    } passcode;
    demo::App app;
    auto field = std::make_shared<TextField>(Rect(0, 100, 200, 31));
    field->setPlaceholder("Code");
    field->setDelegate(&passcode);
    app.notes->view()->addSubview(field);
    expectOk("tab Notes");
    expectOk("tap Code");
    struct Case {
        std::string command, text;
        std::vector<std::string> entered;
    } cases[] = {
        {"type 1234", "", {"1234"}},
        {"type 12", "12", {}},
        {"type 34", "", {"1234"}},
        {"type 567890", "90", {"5678"}},
    };
    for (const auto& c : cases) {
        // The list of codes is emptied for each case, but the field is not, as the cases depend on
        // what it still holds.
        passcode.entered.clear();
        auto r = Driver::run(c.command);
        EXPECT_TRUE(r.ok) << c.command;
        EXPECT_EQ(r.message, "") << c.command;
        EXPECT_EQ(field->text(), c.text) << c.command;
        EXPECT_EQ(passcode.entered, c.entered) << c.command;
    }
    field->setDelegate(nullptr);
}

// A row drawn at the bottom of the list, cut by the tab bar, is reached: the
// list scrolls it whole into view as a finger would. A list laid whole in a
// taller scrolling area (a details screen's fields under its note) is
// reached the same way, and scrolling the area keeps its rows drawn.
TEST_F(ToolkitDriverTest, RowsAtTheBottomOfTheScreenAreReachedAndScrollingKeepsThemDrawn) {
    demo::App app;
    app.list->tasks.clear();
    // Enough rows to run past the bottom of the screen, so the last one drawn may be cut off by
    // the tab bar.
    for (int i = 0; i < 12; ++i) app.list->tasks.push_back("Task " + std::to_string(i));
    app.list->tableView().reloadData();
    RunLoop::main().runUntilIdle();
    const std::string screen = ScreenRenderer::renderKeyWindow();
    // The last row address is read off the drawn screen, so the test does not depend on how many
    // rows fit. If "[1.7]" starts at 200, its bracket closes at 204 and the address is 204 - 200 -
    // 1 = 3 characters long: "1.7".
    const auto last = screen.rfind("[1.");
    ASSERT_NE(last, std::string::npos) << screen;
    const std::string address = screen.substr(last + 1, screen.find(']', last) - last - 1);
    expectOk("tap " + address);
    // The last line shows that the tap opened the detail screen, and did not land on the tab bar,
    // which would have shown other reports.
    EXPECT_EQ(app.log.lines.back(), "detail did appear") << address;
    expectOk("back");

    // The fields of a details screen: a table that does not scroll, below a holder's own frame, in a scrolling area.
    struct Fields : TableViewDataSource, TableViewDelegate {
        std::vector<std::string> tapped;
        int tableViewNumberOfRowsInSection(TableView&, int) override { return 16; }
        TableViewCellRef tableViewCellForRowAtIndexPath(TableView&, IndexPath p) override {
            auto cell = std::make_shared<TableViewCell>();
            cell->textLabel().setText("FIELD " + std::to_string(p.row));
            return cell;
        }
        void tableViewDidSelectRowAtIndexPath(TableView&, IndexPath p) override { tapped.push_back(p.description()); }
    } fields;
    auto screenController = std::make_shared<ViewController>();
    auto area = std::make_shared<ScrollView>(Rect(0, 0, 320, 367));
    // The holder starts 400 points above the area, and the note and the table start 400 and 446
    // points down inside it. In the area they therefore stand at 0 and 46, and a driver that left
    // out the holder's own offset would aim 400 points too low.
    auto holder = std::make_shared<View>(Rect(0, -400, 320, 446 + 16 * 44));
    auto note = std::make_shared<Label>(Rect(0, 400, 320, 40));
    note->setText("A note");
    auto table = std::make_shared<TableView>(Rect(0, 446, 320, 16 * 44));
    // The table is as tall as its 16 rows of 44 points and does not scroll, so it is the area
    // around it that must move to reach a row.
    table->setScrollEnabled(false);
    table->setDataSource(&fields);
    table->setDelegate(&fields);
    holder->addSubview(note);
    holder->addSubview(table);
    area->addSubview(holder);
    // 46 points above the table and 704 for its rows make 750, against 367 visible. Row 15 spans
    // 706 to 750, well below the first view.
    area->setContentSize(Size{320, 46 + 16 * 44});
    screenController->view()->addSubview(area);
    app.nav->pushViewController(screenController, false);
    table->reloadData();
    RunLoop::main().runUntilIdle();
    expectOk("tap FIELD 15");
    expectOk("tap 0.12");
    // One row was named by its title and one by its address; both needed to be brought into the
    // visible part.
    EXPECT_EQ(fields.tapped, (std::vector<std::string>{"0.15", "0.12"}));
    expectOk("scroll top");
    expectOk("scroll down");
    EXPECT_GT(area->contentOffset().y, 0) << "the area moved, not the table that does not scroll";
    const std::string scrolled = ScreenRenderer::renderKeyWindow();
    // The last row and the note at the top are both expected in the drawing after the scroll, so
    // rows do not vanish from it when the area moves.
    EXPECT_NE(scrolled.find("FIELD 15"), std::string::npos) << scrolled;
    EXPECT_NE(scrolled.find("A note"), std::string::npos) << scrolled;
    // The pushed screen lives on in app, which is declared before fields and so outlives it. The
    // table must let go of fields first.
    table->setDataSource(nullptr);
    table->setDelegate(nullptr);
}

namespace {

// A list of rows in a pane: taps and moves are written down with its name.
struct PaneList : TableViewController {
    // The log is held by reference and shared by the panes of a test, so it has to outlive them.
    PaneList(std::string name, std::vector<std::string> rows, std::vector<std::string>& log)
        : name_(std::move(name)), rows_(std::move(rows)), log_(log) {
        // The member is read here, as the parameter has already been moved from.
        setTitle(name_);
    }
    int tableViewNumberOfRowsInSection(TableView&, int) override { return static_cast<int>(rows_.size()); }
    TableViewCellRef tableViewCellForRowAtIndexPath(TableView&, IndexPath p) override {
        auto cell = std::make_shared<TableViewCell>();
        cell->textLabel().setText(rows_[static_cast<size_t>(p.row)]);
        cell->setShowsReorderControl(true);
        return cell;
    }
    void tableViewDidSelectRowAtIndexPath(TableView&, IndexPath p) override {
        log_.push_back(name_ + " " + rows_[static_cast<size_t>(p.row)]);
    }
    bool respondsToMoveRow() const override { return true; }
    void tableViewMoveRowAtIndexPath(TableView&, IndexPath from, IndexPath to) override {
        // Copied before the erase, which would leave a reference into the vector dangling. The
        // target row counts in the list without the moved row: taking DUE TIME from row 1 and
        // inserting it at 0 puts it before PRIORITY.
        const std::string moved = rows_[static_cast<size_t>(from.row)];
        rows_.erase(rows_.begin() + from.row);
        rows_.insert(rows_.begin() + to.row, moved);
        log_.push_back(name_ + " moved " + moved);
    }
    std::string name_;
    std::vector<std::string> rows_;
    std::vector<std::string>& log_;
};

// A row whose cell has a delete button of its own, slid shut in a clipping
// holder until the row's Edit button opens it; the table offers no delete.
struct OwnDeleteCell : TableViewCell {
    std::shared_ptr<View> holder = std::make_shared<View>(Rect(300, 7, 0, 30));
    std::shared_ptr<Button> edit = std::make_shared<Button>(Rect(8, 7, 30, 30));
    std::shared_ptr<Button> remove = std::make_shared<Button>(Rect(0, 0, 63, 30));
    // Must be set before Delete can be pressed, since calling an empty std::function throws;
    // OwnDeleteList sets it as it makes the cell.
    std::function<void()> deleted;
    OwnDeleteCell() : TableViewCell(TableViewCellStyle::Default, "own") {
        // Shut, the holder is 0 wide while the button in it keeps its width of 63. Clipping is
        // what hides the button then.
        holder->setClipsToBounds(true);
        remove->setTitle("Delete");
        remove->addTarget(this, [this](Control&) { deleted(); }, ControlEventTouchUpInside);
        edit->setAccessibilityLabel("Edit");
        edit->addTarget(this, [this](Control&) { openOwnDeleteButton(); }, ControlEventTouchUpInside);
        holder->addSubview(remove);
        contentView().addSubview(edit);
        contentView().addSubview(holder);
    }
    bool openOwnDeleteButton() override {
        // Opens to the left: the right edge stays at 300 and the left one moves to 237, which
        // gives the button exactly its 63 points.
        holder->setFrame(Rect(237, 7, 63, 30));
        return true;
    }
    // The width of the holder is the one record of whether the button is open, so shutting it
    // means setting the width back to 0.
    View* openOwnDeleteButtonView() override { return holder->frame().width() > 0 ? remove.get() : nullptr; }
};

struct OwnDeleteList : TableViewController {
    std::vector<std::string> rows{"Alpha", "Beta"};
    int tableViewNumberOfRowsInSection(TableView&, int) override { return static_cast<int>(rows.size()); }
    TableViewCellRef tableViewCellForRowAtIndexPath(TableView& t, IndexPath p) override {
        auto cell = std::make_shared<OwnDeleteCell>();
        cell->textLabel().setText(rows[static_cast<size_t>(p.row)]);
        const std::string title = rows[static_cast<size_t>(p.row)];
        // The title is captured by value and looked up again on the press, because row numbers
        // shift when an earlier row goes. It relies on the titles being distinct and the row still
        // being in the list.
        cell->deleted = [this, title, &t] {
            rows.erase(std::find(rows.begin(), rows.end(), title));
            t.reloadData();
        };
        return cell;
    }
    // The table itself thus offers no delete for any row, which leaves the cell's own button as
    // the way to remove one.
    bool tableViewCanEditRowAtIndexPath(TableView&, IndexPath) override { return false; }
    std::vector<std::string> selected;
    void tableViewDidSelectRowAtIndexPath(TableView&, IndexPath p) override {
        selected.push_back(rows[static_cast<size_t>(p.row)]);
    }
};

}  // namespace

TEST_F(ToolkitDriverTest, EachPaneOfATabletHasItsOwnAddressesAndTheShownPaneAnswersFirst) {
    // Set before the window and controllers are made, as these take their size and layout from the
    // device.
    Device::setKind(DeviceKind::Tablet);
    std::vector<std::string> log;
    auto list = std::make_shared<PaneList>("list", std::vector<std::string>{"Inbox", "Errands", "Garden"}, log);
    // Both lists have rows 0.0 and 0.1, so an address without a pane name is ambiguous on purpose.
    // Row 0.2 exists in the left list alone.
    auto details = std::make_shared<PaneList>("details", std::vector<std::string>{"PRIORITY", "DUE TIME"}, log);
    auto listStack = std::make_shared<NavigationController>(list);
    list->navigationItem().setRightBarButtonItem(std::make_shared<BarButtonItem>(
        "Add Note", BarButtonItemStyle::Plain, [&log](BarButtonItem&) { log.push_back("bar Add Note"); }));
    // The details' own text button, titled as the bar's button beside it.
    auto addNote = std::make_shared<Button>(Rect(0, 0, 200, 40), ButtonType::RoundedRect);
    addNote->setTitle("Add Note");
    addNote->addTarget(nullptr, [&log](Control&) { log.push_back("details Add Note"); }, ControlEventTouchUpInside);
    details->tableView().setTableHeaderView(addNote);
    auto split = std::make_shared<SplitViewController>();
    split->setViewControllers({listStack, std::make_shared<NavigationController>(details)});
    auto window = std::make_shared<Window>(Screen::bounds());
    window->setRootViewController(split);
    window->makeKeyAndVisible();
    RunLoop::main().runUntilIdle();

    struct Case {
        std::string command, logged;
    };
    // The two moves undo each other: DUE TIME goes from row 1 to 0 and then back to 1. Cases put
    // between them would see the rows in the other order.
    for (const auto& [command, logged] : std::vector<Case>{
             {"tap 0.1", "details DUE TIME"},   // the shown pane first
             {"tap 0.2", "list Garden"},        // what it has not, the pane beside it
             {"tap left.0.1", "list Errands"},
             {"tap right.0.0", "details PRIORITY"},
             {"tap Add Note", "details Add Note"},
             {"tap left:Add Note", "bar Add Note"},
             {"tap right:Due Time", "details DUE TIME"},
             {"tap LEFT:Inbox", "list Inbox"},
             {"move 0.1 0.0", "details moved DUE TIME"},
             {"move right.0.0 right.0.1", "details moved DUE TIME"},
         }) {
        log.clear();
        // Rows move while the details are edited (and are not selected then).
        details->setEditing(command.rfind("move", 0) == 0, false);
        expectOk(command);
        EXPECT_EQ(log, std::vector<std::string>{logged}) << command;
    }

    // What names no pane of this screen, or two, is refused with the reason.
    for (const auto& [command, why] : std::vector<Case>{
             {"tap middle.0.1", "no pane \"middle\" on screen (the panes: left, right)"},
             {"move left.0.0 right.0.1", "a row moves within its own list: name one pane for both rows"},
             {"move left.0.0 left.0.1", "rows move only while editing, and this screen has no Edit button to start it"},
             {"tap right.0.2", "no row 0.2 on screen"},
             {"tap right:Garden", "nothing titled \"Garden\" on screen"},
         }) {
        log.clear();
        auto r = Driver::run(command);
        EXPECT_FALSE(r.ok) << command;
        EXPECT_EQ(r.message, why) << command;
        EXPECT_TRUE(log.empty()) << command;
    }
    EXPECT_EQ(list->rows_, (std::vector<std::string>{"Inbox", "Errands", "Garden"}));

    // A pane that shows nothing is not the shown one: the list answers first.
    split->setViewControllers({listStack, std::make_shared<ViewController>()});
    RunLoop::main().runUntilIdle();
    log.clear();
    expectOk("tap 0.1");
    EXPECT_EQ(log, std::vector<std::string>{"list Errands"});

    // A screen without panes side by side names none.
    auto phone = std::make_shared<Window>(Rect(0, 0, 320, 480));
    phone->setRootViewController(std::make_shared<NavigationController>(
        std::make_shared<PaneList>("phone", std::vector<std::string>{"Inbox"}, log)));
    // Making this window key puts it in front of the split view for the commands that follow.
    phone->makeKeyAndVisible();
    RunLoop::main().runUntilIdle();
    auto r = Driver::run("tap left.0.0");
    EXPECT_EQ(r.message, "this screen shows no panes side by side: leave out \"left\"");
}

TEST_F(ToolkitDriverTest, ARowsOwnDeleteButtonIsDrawnOnlyOpenAndReachedByItsButtonsOrASwipe) {
    demo::App app;
    auto list = std::make_shared<OwnDeleteList>();
    app.nav->pushViewController(list, false);
    RunLoop::main().runUntilIdle();
    std::string screen = ScreenRenderer::renderKeyWindow();
    EXPECT_NE(screen.find("[0.0] Alpha"), std::string::npos) << screen;
    EXPECT_NE(screen.find("[Edit]"), std::string::npos) << screen;
    EXPECT_EQ(screen.find("[Delete]"), std::string::npos) << "shut, it is neither drawn\n" << screen;
    // While shut, the button still exists in the cell with its full frame, so the driver must look
    // at what is visible and not merely at what is there.
    EXPECT_FALSE(Driver::run("tap Delete").ok) << "nor tapped";
    EXPECT_FALSE(Driver::run("confirm").ok);

    // Presses the small button in the row, which widens the holder; the row itself is not selected
    // by this.
    expectOk("tap 0.0 Edit");
    screen = ScreenRenderer::renderKeyWindow();
    EXPECT_NE(screen.find("[Delete]"), std::string::npos) << screen;
    EXPECT_TRUE(Driver::run("tap Alpha").ok) << "the row keeps its title, not its button's";
    // Delete is still open after the tap on the title, as nothing in this test closes it.
    expectOk("tap Delete");
    EXPECT_EQ(list->rows, (std::vector<std::string>{"Beta"}));

    // Beta has moved up to 0.0. Here the swipe opens the cell's own button, and confirm presses
    // it, although the table allows no editing.
    expectOk("swipe 0.0");
    expectOk("confirm");
    EXPECT_TRUE(list->rows.empty());
}

// While a row shows its own Delete the application lays a cover over the
// list that takes the next touch and closes the button (as the Folders page
// does): a tap on another row does what a finger does there and says so,
// and the next tap reaches the row.
TEST_F(ToolkitDriverTest, ATapWhileARowShowsItsOwnDeleteClosesItAsAFingerWould) {
    struct Cover : View {
        std::function<void()> touched;
        using View::View;
        void touchesBegan(const Touch&, const Event&) override {}
        void touchesEnded(const Touch&, const Event&) override { touched(); }
    };
    demo::App app;
    auto list = std::make_shared<OwnDeleteList>();
    app.nav->pushViewController(list, false);
    RunLoop::main().runUntilIdle();
    // The same row named by address and by title; both must run into the cover and report the row
    // by its address.
    for (const char* command : {"tap 0.1", "tap Beta"}) {
        expectOk("tap 0.0 Edit");
        auto* alpha = dynamic_cast<OwnDeleteCell*>(list->tableView().cellForRowAtIndexPath({0, 0}));
        // The cast gives null for a missing row as well as for a cell of another type, and the
        // handler below needs the real cell.
        ASSERT_NE(alpha, nullptr);
        auto cover = std::make_shared<Cover>(list->tableView().bounds());
        // The handler is stored in the cover, so it takes a plain pointer to it instead of a
        // shared one that would keep the cover alive through itself. It closes the button and then
        // hides the cover, so that later touches reach the rows.
        cover->touched = [alpha, cover = cover.get()] {
            alpha->holder->setFrame(Rect(300, 7, 0, 30));
            cover->setHidden(true);
        };
        // Added last and as large as the visible list, so it lies over the rows and receives the
        // touch first.
        list->tableView().addSubview(cover);
        ASSERT_NE(ScreenRenderer::renderKeyWindow().find("[Delete]"), std::string::npos);
        auto r = Driver::run(command);
        EXPECT_TRUE(r.ok) << command << ": " << r.message;
        // The command counts as done, since a touch was made and had its effect, but the note says
        // that the row meant was not reached.
        EXPECT_EQ(r.message, "(row 0.0 showed Delete: the touch closed it, as a finger's does; row 0.1 was not tapped)");
        EXPECT_EQ(ScreenRenderer::renderKeyWindow().find("[Delete]"), std::string::npos) << command;
        EXPECT_TRUE(list->selected.empty()) << command;
        // Each round brings its own cover, so the used one is taken out before the next.
        cover->removeFromSuperview();
    }
    expectOk("tap Beta");
    EXPECT_EQ(list->selected, std::vector<std::string>{"Beta"});
    // Both rows remain: closing the button must not be taken for pressing it.
    EXPECT_EQ(list->rows.size(), 2u);
}

TEST_F(ToolkitDriverTest, APageWithAClickHandlerIsTappedByItsLabelOrALineOfItsText) {
    demo::App app;
    PageClicks watcher;
    auto page = std::make_shared<ViewController>();
    auto web = std::make_shared<WebView>(Rect(0, 0, 320, 60));
    web->setAccessibilityLabel("Note");
    web->setDelegate(&watcher);
    web->loadHTMLString("<div onclick=\"document.location='http://null/'\">Milk<br>Twice a week</div>", "file:///b/");
    page->view()->addSubview(web);
    auto plain = std::make_shared<WebView>(Rect(0, 80, 320, 60));
    // A page without a click handler, to check that its text is found but not reported as tapped.
    plain->loadHTMLString("<p>Just words</p>", "file:///b/");
    page->view()->addSubview(plain);
    app.nav->pushViewController(page, false);
    RunLoop::main().runUntilIdle();

    // The accessibility label, the second line of the text, and the first line in another case
    // each lead to one click. The watcher refuses the click's address, so the page is still there
    // for the next title.
    for (const char* title : {"Note", "Twice a week", "milk"}) expectOk(std::string("tap ") + title);
    EXPECT_EQ(watcher.taps, 3);
    auto refused = Driver::run("tap Just words");
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.message, "the page \"Just words\" does nothing when tapped");
    // The navigation stack in app still holds the page when watcher, declared later, is destroyed,
    // so the pointer to it is cleared here.
    web->setDelegate(nullptr);
}

TEST_F(ToolkitDriverTest, ARowTappedWhileAFieldIsEditedEndsTheEditFirstAsAFingerWould) {
    demo::App app;
    expectOk("tap Quick Add");
    // While the field is edited a cover lies over the list; ending the edit takes it away.
    TableView& table = app.list->tableView();
    // The table's frame is given in the coordinates of its superview, so the cover is added there,
    // as a sibling above the table.
    auto cover = std::make_shared<View>(table.frame());
    table.superview()->addSubview(cover);
    // Its value is not used; the address serves as the key by which the observer is removed at the
    // end.
    int owner = 0;
    NotificationCenter::defaultCenter().addObserver(
        kTextFieldTextDidEndEditingNotification, nullptr,
        [&cover](const Notification&) { cover->removeFromSuperview(); }, &owner);
    RunLoop::main().runUntilIdle();
    app.log.lines.clear();

    expectOk("tap Call mum");
    EXPECT_FALSE(cover->superview());
    // The edit must end before the row is looked for under the finger: its notification removes
    // the cover, and until then the touch would land on that.
    EXPECT_EQ(app.log.lines.front(), "field did end") << ::testing::PrintToString(app.log.lines);
    EXPECT_NE(std::find(app.log.lines.begin(), app.log.lines.end(), "did select 1.1"), app.log.lines.end())
        << ::testing::PrintToString(app.log.lines);
    // The notification centre is shared and the handler refers to a local of this test, so it must
    // be removed before the test returns.
    NotificationCenter::defaultCenter().removeObserver(&owner);
}
