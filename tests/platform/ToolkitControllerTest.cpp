/*
 * Drives the toolkit's controllers, sheets, web views, wheels and composers as a user or a program
 * would, and compares what they report with exact expected sequences. Screens and delegates append
 * short strings to a log, often one log for both, so that the order between them is tested too.
 * Work done without animation is reported at once, while animated transitions and page loads
 * finish when runUntilIdle() turns the loop. Logs are cleared between steps so that each
 * comparison covers one action. Sheets, popovers, sent items, interface builders and the
 * presentation observer are reached through static calls, so state there is shared beyond a single
 * object.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/AlertView.hpp"
#include "platform/Console.hpp"
#include "platform/MailComposeViewController.hpp"
#include "platform/NavigationController.hpp"
#include "platform/PickerView.hpp"
#include "platform/PopoverController.hpp"
#include "platform/ScreenRenderer.hpp"
#include "platform/TabBarController.hpp"
#include "platform/WebView.hpp"
#include "platform/Window.hpp"
#include "tests/platform/ToolkitFixture.hpp"

using namespace platform;

namespace {

using Log = std::vector<std::string>;

// A screen that writes its events into a shared log.
struct Page : ViewController {
    // The title is set from the member because the parameter of the same name has been moved from
    // by then. Title and log name are therefore equal, and delegate entries such as "will show
    // List" match the screen's own.
    Page(std::string name, Log& log, std::string nib = "") : ViewController(std::move(nib)), name(std::move(name)), log(log) {
        setTitle(this->name);
    }
    void viewDidLoad() override { log.push_back(name + " load"); }
    // The animated flag is ignored here and in the three calls below, so an animated change and a
    // plain one log the same words and differ only in when they arrive.
    void viewWillAppear(bool) override { log.push_back(name + " will appear"); }
    void viewDidAppear(bool) override { log.push_back(name + " did appear"); }
    void viewWillDisappear(bool) override { log.push_back(name + " will disappear"); }
    void viewDidDisappear(bool) override { log.push_back(name + " did disappear"); }
    std::string name;
    Log& log;
};

// Writes titles into the same log as the screens, which is how a test sees whether the delegate is
// told before or after a screen's own events.
struct NavLog : NavigationControllerDelegate {
    explicit NavLog(Log& l) : log(l) {}
    void navigationControllerWillShowViewController(NavigationController&, ViewController& vc, bool) override {
        log.push_back("will show " + vc.title());
    }
    void navigationControllerDidShowViewController(NavigationController&, ViewController& vc, bool) override {
        log.push_back("did show " + vc.title());
    }
    Log& log;
};

class ToolkitControllerTest : public ToolkitFixture {
protected:
    // Making the window visible is what loads the root's view and sends its first appearance
    // events, so tests that compare logs usually clear them after this call. The caller holds the
    // returned window for as long as it needs the screen.
    std::shared_ptr<Window> showRoot(std::shared_ptr<ViewController> root) {
        auto w = std::make_shared<Window>(Screen::bounds());
        w->setRootViewController(root);
        w->makeKeyAndVisible();
        return w;
    }
    // Pages and delegates keep a reference to this log, so clearing it between steps affects all
    // of them at once.
    Log log;
};

}  // namespace

// An animated push or pop splits in two: the "will" calls come at once, the "did" calls when the
// animation ends. In each half the leaving screen speaks before the arriving one. The delegate's
// "will show" comes ahead of the screens' events and its "did show" after them.
TEST_F(ToolkitControllerTest, PushAndPopSendEventsInThePlatformsOrder) {
    auto home = std::make_shared<Page>("Home", log);
    auto nav = std::make_shared<NavigationController>(home);
    NavLog d(log);
    nav->setDelegate(&d);
    auto w = showRoot(nav);
    // The delegate is already set, yet showing the root screen adds no "will show" or "did show"
    // entry.
    EXPECT_EQ(log, (Log{"Home load", "Home will appear", "Home did appear"}));

    log.clear();
    auto list = std::make_shared<Page>("List", log);
    nav->pushViewController(list, true);
    // The new screen's view is loaded before the delegate hears of it, so a delegate can rely on a
    // loaded view.
    EXPECT_EQ(log, (Log{"List load", "will show List", "Home will disappear", "List will appear"}));
    runUntilIdle();
    EXPECT_EQ(log, (Log{"List load", "will show List", "Home will disappear", "List will appear", "Home did disappear",
                        "List did appear", "did show List"}));
    EXPECT_EQ(nav->navigationBar().backButtonTitle(), "Home");
    EXPECT_EQ(list->navigationController(), nav.get());
    // The view starts at y 44 and ends at 44 + 416 = 460, which leaves the strip above it to the
    // navigation bar.
    EXPECT_EQ(list->view()->frame(), Rect(0, 44, 320, 416));

    log.clear();
    EXPECT_TRUE(nav->navigationBar().pressBackButton());
    runUntilIdle();
    // No "Home load" this time: the view was kept while List covered it.
    EXPECT_EQ(log, (Log{"will show Home", "List will disappear", "Home will appear", "List did disappear",
                        "Home did appear", "did show Home"}));
    EXPECT_EQ(list->navigationController(), nullptr) << "a popped screen leaves its stack";
    EXPECT_FALSE(nav->navigationBar().pressBackButton()) << "no back button at the root";
}

TEST_F(ToolkitControllerTest, TabsAskAndTellTheirDelegateAndRetappingPopsToTheRoot) {
    struct TabLog : TabBarControllerDelegate {
        explicit TabLog(Log& l) : log(l) {}
        bool tabBarControllerShouldSelectViewController(TabBarController&, ViewController& vc) override {
            log.push_back("should select " + vc.title());
            // Refusing one title makes tapTab() return false for that tab, with no screen events
            // and the selection left as it was.
            return vc.title() != "Locked";
        }
        void tabBarControllerDidSelectViewController(TabBarController&, ViewController& vc) override {
            log.push_back("did select " + vc.title());
        }
        Log& log;
    } d(log);
    auto tasks = std::make_shared<NavigationController>(std::make_shared<Page>("Tasks", log));
    // The navigation controller is no Page, so it needs a title of its own for the delegate's
    // entries to name it.
    tasks->setTitle("Tasks");
    auto notes = std::make_shared<Page>("Notebook", log);
    auto locked = std::make_shared<Page>("Locked", log);
    auto tabs = std::make_shared<TabBarController>();
    tabs->setViewControllers({tasks, notes, locked});
    tabs->setDelegate(&d);
    auto w = showRoot(tabs);
    // Makes the first tab two screens deep, so that switching away sends Detail's events and a
    // later tap has something to pop.
    tasks->pushViewController(std::make_shared<Page>("Detail", log), false);
    notes->tabBarItem().setBadgeValue("3");

    log.clear();
    EXPECT_TRUE(tabs->tapTab(1));
    EXPECT_FALSE(tabs->tapTab(2));
    // Notebook is loaded only now, on its first selection. A tab change is not animated: both
    // halves are complete without turning the loop, and "did select" follows them. The refused tab
    // leaves just the question behind.
    EXPECT_EQ(log, (Log{"should select Notebook", "Detail will disappear", "Notebook load", "Notebook will appear",
                        "Detail did disappear", "Notebook did appear", "did select Notebook", "should select Locked"}));
    EXPECT_EQ(tabs->selectedIndex(), 1);

    tabs->setSelectedIndex(0);  // in code: no delegate
    log.clear();
    // The tab is already selected. The delegate is still asked first, and then the stack goes back
    // from Detail to Tasks with an animation, hence the wait.
    EXPECT_TRUE(tabs->tapTab(0));
    runUntilIdle();
    EXPECT_EQ(tasks->viewControllers().size(), 1u) << "a tap on the selected tab pops its stack";
    EXPECT_EQ(log.front(), "should select Tasks");
    EXPECT_EQ(log.back(), "Tasks did appear");
    ASSERT_EQ(tabs->tabBar().items().size(), 3u);
    // The badge was set through the controller's own item and is read through the bar, so both
    // must share one item.
    EXPECT_EQ(tabs->tabBar().items()[1]->badgeValue(), std::optional<std::string>("3"));
}

TEST_F(ToolkitControllerTest, FullScreenModalsHideThePresenterAndFormSheetsDoNot) {
    auto home = std::make_shared<Page>("Home", log);
    auto nav = std::make_shared<NavigationController>(home);
    auto w = showRoot(nav);
    std::vector<std::string> hooks;
    // The observer is static and captures a local by reference, so it has to be removed before the
    // test ends.
    ViewController::setPresentationObserver([&](ViewController& p, bool presenting) {
        // Tells the navigation controller by its type, since this test gives it no title.
        hooks.push_back(std::string(presenting ? "present from " : "dismiss from ") +
                        (dynamic_cast<NavigationController*>(&p) ? "navigation" : p.title()));
    });
    log.clear();
    auto editor = std::make_shared<Page>("Editor", log);
    home->presentModalViewController(editor, false);
    EXPECT_EQ(home->modalViewController(), editor.get());
    EXPECT_EQ(editor->presentingViewController(), nav.get()) << "the outermost container presents";
    // The same four appearance events as for a push, but with animation off they are all there
    // when the call returns.
    EXPECT_EQ(log, (Log{"Editor load", "Home will disappear", "Editor will appear", "Home did disappear",
                        "Editor did appear"}));
    log.clear();
    editor->dismissModalViewControllerAnimated(true);
    runUntilIdle();
    EXPECT_EQ(log, (Log{"Editor will disappear", "Home will appear", "Editor did disappear", "Home did appear"}));
    EXPECT_EQ(home->modalViewController(), nullptr);
    // Editor was asked to dismiss itself, but it presents nothing, so the request passes to its
    // presenter. That is why the observer hears the navigation controller and not Editor.
    EXPECT_EQ(hooks, (std::vector<std::string>{"present from Home", "dismiss from navigation"}));
    // The observer hears the screen asked, also when its container does the work.
    hooks.clear();
    nav->presentModalViewController(editor, false);
    // Home did not present this time, yet it can dismiss what its container presented.
    home->dismissModalViewControllerAnimated(false);
    EXPECT_EQ(home->modalViewController(), nullptr);
    EXPECT_EQ(hooks, (std::vector<std::string>{"present from navigation", "dismiss from Home"}));
    ViewController::setPresentationObserver(nullptr);

    Device::setKind(DeviceKind::Tablet);
    log.clear();
    auto sheet = std::make_shared<Page>("Sheet", log);
    sheet->setModalPresentationStyle(ModalPresentationStyle::FormSheet);
    nav->presentModalViewController(sheet, false);
    // Home logs nothing, as it stays visible around the sheet. On the tablet the sheet is 540 wide
    // instead of filling the screen.
    EXPECT_EQ(log, (Log{"Sheet load", "Sheet will appear", "Sheet did appear"}));
    EXPECT_EQ(sheet->view()->frame().width(), 540);
}

TEST_F(ToolkitControllerTest, ViewsLoadFromNamedInterfaceFiles) {
    // Stands in for an interface file: the name finds the builder, and the controller that asks
    // for its view comes in as the owner. The builder hands the view over through setView(), and
    // the tag shows later that this very view was used.
    InterfaceFile::registerBuilder("TestScreenS1", [](Object* owner) -> std::vector<std::shared_ptr<Object>> {
        auto v = std::make_shared<View>(Rect(0, 0, 320, 400));
        v->setTag(42);
        if (auto* vc = dynamic_cast<ViewController*>(owner)) vc->setView(v);
        return {v};
    });
    auto s = std::make_shared<Page>("Loaded", log, "TestScreenS1");
    // Creating the controller builds nothing. The first call to view() runs the builder and then
    // viewDidLoad(), once.
    EXPECT_FALSE(s->isViewLoaded());
    EXPECT_EQ(s->view()->tag(), 42);
    EXPECT_EQ(log, (Log{"Loaded load"}));

    // The warning comes when the view is asked for, so capture must cover the view() call below.
    Console::startCapture();
    auto missing = std::make_shared<Page>("Missing", log, "NoSuchFile");
    EXPECT_TRUE(missing->view()) << "a plain view stands in";
    auto lines = Console::stopCapture();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("NoSuchFile"), std::string::npos);
    // Builders are registered globally, so they are removed here to keep them out of other tests.
    InterfaceFile::unregisterAll();
}

TEST_F(ToolkitControllerTest, PopoversAskBeforeATapOutsideDismissesThem) {
    Device::setKind(DeviceKind::Tablet);
    auto w = showRoot(std::make_shared<Page>("Master", log));
    struct PopLog : PopoverControllerDelegate {
        // Starts by refusing, so the first tap outside must leave the popover open and the counter
        // at 0.
        bool allow = false;
        int dismissed = 0;
        bool popoverControllerShouldDismissPopover(PopoverController&) override { return allow; }
        void popoverControllerDidDismissPopover(PopoverController&) override { ++dismissed; }
    } d;
    auto content = std::make_shared<Page>("Picker", log);
    content->setContentSizeForViewInPopover({320, 300});
    auto pop = std::make_shared<PopoverController>(content);
    pop->setDelegate(&d);
    log.clear();
    // The window is passed as the view in whose coordinates the rectangle is given.
    pop->presentPopoverFromRect(Rect(100, 100, 50, 30), w.get(), PopoverArrowDirectionAny, false);
    EXPECT_EQ(log, (Log{"Picker load", "Picker will appear", "Picker did appear"}));
    // With no background view of its own the popover is exactly as large as its content asks to
    // be.
    EXPECT_EQ(pop->frame().size, (Size{320, 300}));
    EXPECT_FALSE(pop->tapOutside());
    d.allow = true;
    // The same tap now goes through: the delegate is asked, agrees, and is told once of the
    // dismissal.
    EXPECT_TRUE(pop->tapOutside());
    EXPECT_EQ(d.dismissed, 1);
    EXPECT_TRUE(PopoverController::visiblePopovers().empty());
    // The same popover can be shown again after a dismissal.
    pop->presentPopoverFromRect(Rect(100, 100, 50, 30), w.get(), PopoverArrowDirectionAny, false);
    pop->dismissPopoverAnimated(false);
    EXPECT_EQ(d.dismissed, 1) << "dismissing in code tells nobody";
}

TEST_F(ToolkitControllerTest, PopoverFramesAreToldWhereTheArrowPoints) {
    Device::setKind(DeviceKind::Tablet);
    auto w = showRoot(std::make_shared<Page>("Master", log));
    auto content = std::make_shared<Page>("Picker", log);
    content->setContentSizeForViewInPopover({320, 300});
    auto pop = std::make_shared<PopoverController>(content);
    // Set before presenting, since the background view is made for the showing and told its arrow
    // there.
    pop->setBackgroundViewFactory([] { return std::make_shared<PopoverBackgroundView>(); });
    pop->presentPopoverFromRect(Rect(100, 100, 50, 30), w.get(), PopoverArrowDirectionUp, false);
    auto* frame = dynamic_cast<PopoverBackgroundView*>(pop->backgroundView().get());
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->arrowDirection(), unsigned(PopoverArrowDirectionUp));
    // The anchor's middle is 100 + 50 / 2 = 125. A frame 320 wide centred on it would start at 125
    // - 160 = -35, so it is moved right to 5. Its middle is then 5 + 160 = 165, and the arrow sits
    // 125 - 165 = -40 from it.
    EXPECT_EQ(pop->frame().x(), 5) << "kept on the screen";
    EXPECT_DOUBLE_EQ(frame->arrowOffset(), -40) << "the anchor's middle (125) is left of the frame's (165)";
    EXPECT_EQ(frame->frame().size, pop->frame().size);
    pop->dismissPopoverAnimated(false);

    pop->presentPopoverFromRect(Rect(100, 40, 50, 30), w.get(), PopoverArrowDirectionLeft, false);
    // Asked for again, because the pointer from the first showing need not be the view used for
    // this one.
    frame = dynamic_cast<PopoverBackgroundView*>(pop->backgroundView().get());
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->arrowDirection(), unsigned(PopoverArrowDirectionLeft));
    // With the arrow on the left the same rule works on the height: the anchor's middle is 40 + 30
    // / 2 = 55, centring would give 55 - 150 = -95, and the frame is kept at 25. Its middle is 25
    // + 150 = 175, so the arrow offset is 55 - 175 = -120.
    EXPECT_EQ(pop->frame().y(), 25);
    EXPECT_DOUBLE_EQ(frame->arrowOffset(), -120) << "the anchor's middle (55) is above the frame's (175)";
}

TEST_F(ToolkitControllerTest, ActionSheetsAndAlertsShareTheVisibleList) {
    struct SheetLog : ActionSheetDelegate {
        std::vector<int> clicked;
        void actionSheetClickedButtonAtIndex(ActionSheet&, int i) override { clicked.push_back(i); }
    } d;
    // Indexes follow the order on the sheet and not that of the arguments: the destructive button
    // is 0, the other titles are 1 and 2, and cancel comes last with 3.
    auto sheet = ActionSheet::create("Actions", &d, "Cancel", "Delete Task", {"Email Task", "Clone Task"});
    EXPECT_EQ(sheet->destructiveButtonIndex(), 0);
    EXPECT_EQ(sheet->cancelButtonIndex(), 3);
    sheet->showFromBarButtonItem();
    // Created without a delegate, so pressing its button below must work with nobody to tell.
    auto alert = AlertView::create("Hotlist", "Hi", nullptr, "OK");
    alert->show();
    EXPECT_EQ(ButtonSheet::frontmostSheet(), sheet) << "the alert waits for the sheet";
    // The alert counts as visible although it stands behind the sheet.
    EXPECT_EQ(AlertView::visibleAlerts().size(), 1u);
    EXPECT_TRUE(sheet->pressButtonWithTitle("Clone Task"));
    // Pressing a button closes the sheet, which brings the waiting alert to the front.
    EXPECT_EQ(ButtonSheet::frontmostSheet(), alert);
    EXPECT_TRUE(alert->pressButtonWithTitle("OK"));
    // "Clone Task" is the second ordinary title, after the destructive button at 0, so its index
    // is 2.
    EXPECT_EQ(d.clicked, (std::vector<int>{2}));
}

TEST_F(ToolkitControllerTest, WebViewsRecordLoadsAndLetTheDelegateDecideLinks) {
    struct WebLog : WebViewDelegate {
        std::vector<std::string> calls;
        bool webViewShouldStartLoadWithRequest(WebView&, const std::string& url, WebViewNavigationType t) override {
            calls.push_back("should " + url + (t == WebViewNavigationType::LinkClicked ? " link" : ""));
            return url.rfind("http://null", 0) != 0;
        }
        void webViewDidFinishLoad(WebView&) override { calls.push_back("finished"); }
    } d;
    auto web = std::make_shared<WebView>(Rect(0, 0, 300, 100));
    web->setDelegate(&d);
    web->loadHTMLString("<html><head><style>b{}</style></head><body>Buy <b>milk</b><br>and&nbsp;eggs</body></html>",
                        "file:///bundle/");
    // The head with its style is left out, tags vanish without adding spaces, a line break becomes
    // a newline and a non-breaking space an ordinary one.
    EXPECT_EQ(web->plainText(), "Buy milk\nand eggs");
    // The text can be read at once, but the load counts as finished, and the delegate hears so,
    // only after the loop has turned.
    EXPECT_TRUE(web->isLoading());
    runUntilIdle();
    // The result is the delegate's answer. A refused link leaves the page alone, while an accepted
    // one becomes the view's address.
    EXPECT_FALSE(web->followLink("http://null/"));
    EXPECT_TRUE(web->followLink("http://example.org/"));
    EXPECT_EQ(web->url(), "http://example.org/");
    // The base address is asked about as well, as an ordinary load without the link mark. No
    // second "finished" follows the accepted link.
    EXPECT_EQ(d.calls, (std::vector<std::string>{"should file:///bundle/", "finished", "should http://null/ link",
                                                 "should http://example.org/ link"}));

    // An embedded page stands as its address; a page known by its address alone says it is not fetched.
    EXPECT_EQ(WebView::plainTextOfHTML("<style>.w{}</style><div class=\"w\"><IFRAME width=\"100%\" "
                                       "src=\"https://video.example/Embed/A1?hd=1\" frameborder=\"0\"></iframe></div>"),
              "[embedded page: https://video.example/Embed/A1?hd=1]");
    // The view is placed in a window because the renderer draws a whole window as text. Its line
    // names the address reached by the link above, not the original base.
    auto window = std::make_shared<Window>(Screen::bounds());
    window->setRootViewController(std::make_shared<ViewController>());
    window->rootViewController()->view()->addSubview(web);
    window->makeKeyAndVisible();
    EXPECT_NE(ScreenRenderer::render(*window).find("| ~ Web page http://example.org/  "), std::string::npos)
        << ScreenRenderer::render(*window);
    // The delegate is a local of this test, so the view lets go of it first.
    web->setDelegate(nullptr);
}

TEST_F(ToolkitControllerTest, ATapOnAWebPageFollowsItsClickHandlersAddressAsAScriptLoad) {
    struct WebLog : WebViewDelegate {
        std::vector<std::string> calls;
        bool webViewShouldStartLoadWithRequest(WebView&, const std::string& url, WebViewNavigationType t) override {
            calls.push_back(url + (t == WebViewNavigationType::Other ? " other" : " link"));
            // Lets the page itself load from its file address and refuses whatever a click leads
            // to.
            return url.rfind("file:", 0) == 0;
        }
    } d;
    auto web = std::make_shared<WebView>(Rect(0, 0, 300, 100));
    web->setDelegate(&d);
    web->loadHTMLString("<body><div id=\"n\" onclick=\"document.location='http://null/'\">Hi</div></body>", "file:///b/");
    // The address is taken from the quoted text that the handler assigns to document.location.
    EXPECT_EQ(web->clickAddress(), "http://null/");
    EXPECT_FALSE(web->tapPage());   // refused by the delegate: the page stays
    EXPECT_EQ(web->plainText(), "Hi");
    // Neither part counts as a click handler: the link has only an href, and the onclick text
    // stands outside any tag.
    web->loadHTMLString("<body><a href=\"x\">no handler</a> onclick= document.location='y'</body>", "file:///b/");
    EXPECT_EQ(web->clickAddress(), "");
    // False here means that there was nothing to follow, whereas the first tap was refused. The
    // calls tell them apart: two page loads and one tap make three entries, and this tap asked
    // nobody.
    EXPECT_FALSE(web->tapPage());
    EXPECT_EQ(d.calls, (std::vector<std::string>{"file:///b/ other", "http://null/ other", "file:///b/ other"}));
}

TEST_F(ToolkitControllerTest, WheelsTellTheirDelegateOnlyWhenTurnedByTheUser) {
    struct Wheels : PickerViewDataSource, PickerViewDelegate {
        std::vector<std::string> picked;
        int numberOfComponentsInPickerView(PickerView&) override { return 2; }
        // The two wheels have different lengths, so mixing up the components would show in the
        // range checks and titles.
        int pickerViewNumberOfRowsInComponent(PickerView&, int c) override { return c == 0 ? 51 : 4; }
        std::optional<std::string> pickerViewTitleForRow(PickerView&, int row, int c) override {
            return c == 0 ? std::to_string(row + 1) : std::string("unit ") + std::to_string(row);
        }
        void pickerViewDidSelectRow(PickerView&, int row, int c) override {
            // Written as component, then row, the reverse of the order in which selectRow() and
            // spinTo() take them.
            picked.push_back(std::to_string(c) + ":" + std::to_string(row));
        }
    } wheels;
    PickerView p;
    p.setDataSource(&wheels);
    p.setDelegate(&wheels);
    // Turned in code, so nothing may reach the list of picked rows.
    p.selectRow(4, 0, false);
    p.selectRow(60, 0, false);  // out of range: ignored
    // Component 0 has rows 0 to 50, so row 60 changed nothing and the earlier 4 remains.
    EXPECT_EQ(p.selectedRowInComponent(0), 4);
    EXPECT_TRUE(p.spinTo(2, 1));
    // One entry, from spinTo(2, 1), which acts as the user's finger; the two selectRow() calls
    // left none.
    EXPECT_EQ(wheels.picked, (std::vector<std::string>{"1:2"}));
    EXPECT_EQ(p.titleForRow(4, 0), "5");

    auto date = std::make_shared<DatePicker>();
    // Time zone and locale are fixed so that the displayed text does not depend on the machine
    // running the test.
    date->setTimeZoneIdentifier("UTC");
    date->setLocaleIdentifier("en_US");
    date->setDatePickerMode(DatePickerMode::Date);
    int changes = 0;
    date->addTarget(this, [&](Control&) { ++changes; }, ControlEventValueChanged);
    // Midnight at the start of 2026 in UTC. Set in code, so the value-changed action must not
    // fire.
    date->setDate(1767225600);
    EXPECT_EQ(changes, 0);
    date->setMinimumDate(1767225600);
    // Turns the wheel to 1970, far below the minimum. The date is brought back to the minimum,
    // which it already had, and the action still fires once because the user moved the wheel.
    date->spinTo(0);
    EXPECT_EQ(date->date(), 1767225600) << "kept within the limits";
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(date->displayText(), "Jan 1, 2026");
}

TEST_F(ToolkitControllerTest, MailAndShareSheetsRecordWhatTheyWouldSend) {
    struct MailLog : MailComposeDelegate {
        std::vector<MailComposeResult> results;
        void mailComposeControllerDidFinishWithResult(MailComposeViewController&, MailComposeResult r,
                                                      const std::string&) override {
            results.push_back(r);
        }
    } d;
    auto mail = std::make_shared<MailComposeViewController>();
    mail->setMailComposeDelegate(&d);
    mail->setSubject("Buy milk");
    mail->setMessageBody("<b>Due</b> today", true);
    // The composer is a stack of its own, so its Send button belongs to the screen on top of it.
    EXPECT_EQ(mail->topViewController()->navigationItem().rightBarButtonItem()->displayTitle(), "Send");
    mail->topViewController()->navigationItem().rightBarButtonItem()->press();
    // Nothing is mailed: pressing Send adds a record to a static list, which the test expects to
    // hold just this one.
    ASSERT_EQ(MailComposeViewController::sentMails().size(), 1u);
    EXPECT_EQ(MailComposeViewController::sentMails()[0].subject, "Buy milk");
    EXPECT_EQ(d.results, (std::vector<MailComposeResult>{MailComposeResult::Sent}));

    // The service is reported as unavailable, yet a composer for it can still be created and used
    // below.
    EXPECT_FALSE(ComposeViewController::isAvailableForServiceType(ComposeViewController::kServiceTypeTwitter));
    auto tweet = std::make_shared<ComposeViewController>(ComposeViewController::kServiceTypeTwitter);
    std::vector<ComposeResult> results;
    tweet->setCompletionHandler([&](ComposeResult r) { results.push_back(r); });
    tweet->setInitialText("Buy milk");
    // The first button decides the outcome. Send afterwards must neither record a post nor call
    // the handler again, so a single Cancelled remains.
    tweet->pressCancel();
    tweet->pressSend();  // already finished
    EXPECT_TRUE(ComposeViewController::sentPosts().empty());
    EXPECT_EQ(results, (std::vector<ComposeResult>{ComposeResult::Cancelled}));
}
