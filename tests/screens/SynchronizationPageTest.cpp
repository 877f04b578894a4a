// The Synchronization page, the log viewer and the web page: the groups of
// each login state, the switches' inverted storage, the viewer following the
// network log (also written from a worker thread, shown on the main thread),
// the web page's link policy and its escaped error page.

#include <gtest/gtest.h>

#include "platform/Thread.hpp"
#include "platform/WebView.hpp"
#include "platform/Window.hpp"
#include "screens/notebook_settings/settings/LogViewerController.hpp"
#include "screens/notebook_settings/settings/NewAccount.hpp"
#include "screens/notebook_settings/settings/OnlineCredentials.hpp"
#include "screens/notebook_settings/settings/Synchronization.hpp"
#include "screens/notebook_settings/settings/WebsiteView.hpp"
#include "shell/PZFileLogger.hpp"
#include "shell/PZPrefs.hpp"
#include "tests/screens/SettingsFixture.hpp"

namespace {

// Opens the page by its row in the settings root, so openSettings has to run first. The tests then
// change preferences or tap rows, and read the result from the page's groups, from the screen on
// top of the stack or from PZPrefs.
class SynchronizationPageTest : public SettingsFixture {
protected:
    // The result is a plain pointer that the caller does not own, and null if another screen is on
    // top. The checks are non-fatal because a fatal assertion cannot be used in a function that
    // returns a value; callers therefore assert on the pointer.
    Synchronization* openSynchronization() {
        EXPECT_TRUE(tap("Synchronization"));
        auto* page = dynamic_cast<Synchronization*>(top());
        EXPECT_NE(page, nullptr);
        return page;
    }
};

using Titles = std::vector<std::vector<std::string>>;

TEST_F(SynchronizationPageTest, TheGroupsFollowTheLoginState) {
    openSettings(false);
    auto* page = openSynchronization();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(shownTitles(*page), (Titles{{"Enter Account Login", "Create Account"}}));
    // This index counts hidden groups too, while shownTitles leaves them out, so the position here
    // can differ from the one on screen.
    EXPECT_EQ(page->groups()[2]->headerText(),
              "Plinkora is a popular online task manager that can seamlessly synchronize with your to-do list.  ");
    ASSERT_TRUE(tap("Create Account"));
    EXPECT_NE(dynamic_cast<NewAccount*>(top()), nullptr);
    ASSERT_TRUE(platform::Driver::back().ok);
    ASSERT_TRUE(tap("Enter Account Login"));
    EXPECT_NE(dynamic_cast<OnlineCredentials*>(top()), nullptr);
    ASSERT_TRUE(platform::Driver::back().ok);

    // A login elsewhere: the page rebuilds on the settings notification.
    PZPrefs::setLoginUserid("12345");
    // Storing the user ID is followed by the post that makes the page rebuild. The rows are
    // checked with no run of the main loop between, so the rebuild has to happen during the post.
    platform::NotificationCenter::defaultCenter().post(NotificationSettingsChanged);
    EXPECT_EQ(shownTitles(*page), (Titles{{"Modify Account Login", "Sync on Start/Quit", "Sync on Edit", "Sync Timezone"},
                                          {"View Log File"}}));
    ASSERT_TRUE(tap("View Log File"));
    auto* viewer = dynamic_cast<LogViewerController*>(top());
    ASSERT_NE(viewer, nullptr);
    // The log's file name and the screen's title are separate: the file is Network, the title Sync
    // Log.
    EXPECT_EQ(viewer->fileName(), "Network");
    EXPECT_EQ(viewer->title(), "Sync Log");
}

TEST_F(SynchronizationPageTest, SwitchesStoreOnAsZeroAndOffAsOne) {
    PZPrefs::setLoginUserid("12345");
    // The first row has another title and another ID without multitasking, 4 instead of 3, so the
    // whole sequence runs once for each kind of device. The device is set before the page opens.
    for (bool multitasking : {true, false}) {
        SCOPED_TRACE(multitasking ? "multitasking" : "no multitasking");
        platform::Device::setMultitaskingSupported(multitasking);
        // The starting values are stored again in each round because the first round leaves the
        // timezone setting at true. Startup sync begins at 1, which shows as off; the other two
        // begin at false, which shows as on.
        PZPrefs::setStartupSyncType(1);
        PZPrefs::setSyncOnEditType(false);
        PZPrefs::setShouldSyncTimezone(false);
        openSettings(false);
        auto* page = openSynchronization();
        ASSERT_NE(page, nullptr);
        const char* first = multitasking ? "Sync on Start/Quit" : "Sync on Startup";
        EXPECT_EQ(shownTitles(*page)[0][1], first);
        // A stored 1 shows as off. The first flip turns the switch on and stores 0, the second
        // turns it off and stores 1 again.
        EXPECT_EQ(page->pzRowForGroupID(multitasking ? 3 : 4)->itemDescriptor()->on(), false);
        ASSERT_TRUE(toggle(first));
        EXPECT_EQ(PZPrefs::startupSyncType(), 0);
        ASSERT_TRUE(toggle(first));
        EXPECT_EQ(PZPrefs::startupSyncType(), 1);
        ASSERT_TRUE(toggle("Sync on Edit"));
        EXPECT_TRUE(PZPrefs::syncOnEditType());   // off stores 1
        ASSERT_TRUE(toggle("Sync on Edit"));
        EXPECT_FALSE(PZPrefs::syncOnEditType());
        ASSERT_TRUE(toggle("Sync Timezone"));
        EXPECT_TRUE(PZPrefs::shouldSyncTimezone());
        // Clears the coordinator at the end of the round, before openSettings builds the tabs
        // again.
        coordinator().reset();
    }
}

TEST_F(SynchronizationPageTest, TheViewerFollowsTheNetworkLogOnTheMainThread) {
    openSettings(false);
    auto viewer = LogViewerController::displayLogViewerWithFileName("Network");
    runUntilIdle();
    ASSERT_EQ(top(), viewer.get());
    const std::string before = viewer->textView()->text();

    PZFileLogger::sharedLogger().LogToFile("written by the sync worker");
    auto worker = platform::WorkerThread::start("com.plinkora.sync.everything", [] {
        PZFileLogger::sharedLogger().LogToFile("the last line");
    });
    // Joining first makes sure that the worker's line has been written, so its absence from the
    // view below can only mean that the update still waits for the main thread.
    worker->join();
    // The worker's write reaches the text view only through the main thread.
    EXPECT_EQ(viewer->textView()->text().find("the last line"), std::string::npos);
    runUntilIdle();
    const std::string text = viewer->textView()->text();
    EXPECT_NE(text.find("the last line"), std::string::npos);
    // The view must hold the whole log and not just the newest line; a log without contents counts
    // as empty text.
    EXPECT_EQ(text, PZFileLogger::logFileContents("Network").value_or(""));
    // Text ranges count UTF-16 units, not bytes. For a text of 40 units the view must have
    // scrolled to {39, 1}, its last unit.
    const long length = platform::TextInput::utf16Length(text);
    EXPECT_EQ(viewer->textView()->lastScrolledRange(), (platform::Range{length - 1, 1}));

    // A write to another log shows the network log again.
    FileLogger::sharedFileLogger().LogToFile("general");
    runUntilIdle();
    EXPECT_EQ(viewer->textView()->text(), text);

    // Gone from the screen: no more updates.
    ASSERT_TRUE(platform::Driver::back().ok);
    // The test still holds the viewer, so it exists after leaving the stack. The missing text
    // therefore shows that it stopped following the log, not that it was destroyed.
    PZFileLogger::sharedLogger().LogToFile("after");
    runUntilIdle();
    EXPECT_EQ(viewer->textView()->text().find("after"), std::string::npos);
}

TEST_F(SynchronizationPageTest, AnEmptyLogShowsAnEmptyView) {
    openSettings(false);
    auto viewer = LogViewerController::displayLogViewerWithFileName("plinkora_nothing");
    runUntilIdle();
    EXPECT_EQ(viewer->textView()->text(), "");
    // With no text, the last unit would be at -1, so the viewer must leave the scrolled range at
    // its default.
    EXPECT_EQ(viewer->textView()->lastScrolledRange(), platform::Range{});
}

TEST_F(SynchronizationPageTest, TheLinkPolicy) {
    WebsiteView::setWebAddress("https://www.plinkora.com");
    struct Case {
        const char* url;
        bool inside;
    };
    // The host decides, without regard to case: the site's domain itself or a name that ends in a
    // dot and that domain. The domain at the start of a longer host, at its end without a dot, or
    // in the path does not count, and neither does text that is no address.
    const Case cases[] = {
        {"https://plinkora.com/help.php", true},
        {"https://www.plinkora.com/index.php", true},
        {"https://api.eu.PLINKORA.com/x", true},
        {"https://plinkora.com.example.net/", false},
        {"https://evilplinkora.com/", false},
        {"https://user@example.com/plinkora.com", false},
        {"https://example.org/", false},
        {"not a link", false},
    };
    for (const auto& c : cases) EXPECT_EQ(WebsiteView::loadsInside(c.url), c.inside) << c.url;

    openSettings(false);
    auto page = WebsiteView::displayWebsiteView();
    runUntilIdle();
    ASSERT_EQ(top(), page.get());
    auto& web = *page->plinkoraView();
    EXPECT_EQ(web.url(), "https://www.plinkora.com/index.php");
    // True means that the view loads the link itself. The back button is then enabled, since the
    // home page is behind the new one.
    EXPECT_TRUE(web.followLink("https://www.plinkora.com/faq.php"));
    runUntilIdle();
    EXPECT_EQ(web.url(), "https://www.plinkora.com/faq.php");
    EXPECT_TRUE(page->backButton()->isEnabled());

    // Another site opens outside; the page stays where it was.
    EXPECT_FALSE(web.followLink("https://example.org/"));
    runUntilIdle();
    EXPECT_EQ(web.url(), "https://www.plinkora.com/faq.php");
    ASSERT_FALSE(platform::Application::openedURLs().empty());
    EXPECT_EQ(platform::Application::openedURLs().back(), "https://example.org/");
    // A load that is not a tap loads whatever the address.
    EXPECT_TRUE(web.followLink("https://example.org/frame", platform::WebViewNavigationType::Other));

    // Only https web addresses count.
    WebsiteView::setWebAddress("http://www.plinkora.com");
    // The http address is not taken over, and the home page is built from the https site.
    EXPECT_EQ(WebsiteView::homePageAddress(), "https://www.plinkora.com/index.php");
    WebsiteView::setWebAddress("https://service.test:8443/");
    // The port is kept, and the trailing slash of the stored address does not double the one
    // before the path.
    EXPECT_EQ(WebsiteView::announcementsAddress(), "https://service.test:8443/info/news_ios.php");
    // The link has no port while the site uses 8443, and it still counts as inside: the port plays
    // no part in the comparison.
    EXPECT_TRUE(WebsiteView::loadsInside("https://service.test/a"));
}

TEST_F(SynchronizationPageTest, TheErrorPageEscapesItsText) {
    openSettings(false);
    auto page = WebsiteView::displayWebsiteView();
    runUntilIdle();
    auto& web = *page->plinkoraView();
    web.loadRequest("https://www.plinkora.com/x");
    web.failLoad(platform::Error("NSURLErrorDomain", -999, "<b>cancelled</b>"));
    // Code -999 leaves the html empty, so no error page replaces what the newer load brings.
    EXPECT_EQ(web.html(), "");   // a load replaced by a newer one is no failure
    web.loadRequest("https://www.plinkora.com/y");
    web.failLoad(platform::Error("NSURLErrorDomain", -1009, "<script>alert('x')</script> & more"));
    // The ampersand in the message is escaped once, and those that belong to the new entities are
    // not escaped again. The quotes are replaced as well as the angle brackets.
    EXPECT_NE(web.html().find("&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt; &amp; more"), std::string::npos);
    EXPECT_EQ(web.html().find("<script>"), std::string::npos);
    EXPECT_NE(web.html().find("Internet Error Occured"), std::string::npos);
    EXPECT_EQ(web.baseURL(), "");

    // The announcements page of a phone has no toolbar.
    auto news = WebsiteView::websiteViewWithType(WebsiteView::kTypeAnnouncements);
    news->view();
    EXPECT_EQ(news->toolBar(), nullptr);
    EXPECT_EQ(news->title(), "Announcements");
    EXPECT_EQ(news->controllerState()->pageName(), "SettingsAnnouncements");
    // The announcements page has a controller state with a page name; the page opened by
    // displayWebsiteView has none.
    EXPECT_FALSE(page->controllerState().has_value());
}

}  // namespace
