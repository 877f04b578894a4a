// The display and start pages (General, Application Badge, Start Page,
// Language, Hotlist) and the passcode pages, reached from the settings root:
// their rows by the fields in use, what a choice stores and posts, and the
// stored values they check.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/NotificationCenter.hpp"
#include "screens/notebook_settings/settings/AppLanguage.hpp"
#include "screens/notebook_settings/settings/Badge.hpp"
#include "screens/notebook_settings/settings/General.hpp"
#include "screens/notebook_settings/settings/Hotlist.hpp"
#include "screens/notebook_settings/settings/Passcode.hpp"
#include "screens/notebook_settings/settings/StartPage.hpp"
#include "services/PZBadgeCountManager.hpp"
#include "shell/PZPrefs.hpp"
#include "store/Tag.hpp"
#include "sync/SyncBarController.hpp"
#include "tests/screens/SettingsFixture.hpp"

namespace {

// Checks that a settings page and the stored preferences agree in both directions: stored values
// must show as checked rows, and tapped rows must change what is stored. Phone tests reach a page
// through openPage, which taps a root row and casts the screen on top. Preferences are normally
// written before openSettings; once a page is open, a change made behind its back needs
// NotificationSettingsChanged or a reload before the rows are read. Counters from count are made
// just ahead of the taps they measure.
class DisplayPagesTest : public SettingsFixture {
protected:
    // Shows the fields given (positive field types), every other one hidden.
    static void useFields(std::vector<long> shown) {
        // The order handed over holds the shown types first, as given, then the rest negated: {1,
        // 7} becomes 1, 7, -2, -3, -4, -5, -6, -8 and so on to -15. A negated type can't match a
        // positive one, so appending during the search does no harm.
        for (long type : {1L, 2L, 3L, 4L, 5L, 6L, 7L, 8L, 9L, 10L, 11L, 12L, 13L, 14L, 15L})
            if (std::find(shown.begin(), shown.end(), type) == shown.end()) shown.push_back(-type);
        PZPrefs::setFieldDisplayOrder(shown);
    }
    // Opens a page from the root by its row's title; the page shown.
    template <class Page>
    Page* openPage(const std::string& row) {
        // A failed tap or cast is recorded without ending the test, so callers must assert the
        // returned pointer before they use it.
        EXPECT_TRUE(tap(row)) << row;
        auto* page = dynamic_cast<Page*>(top());
        EXPECT_NE(page, nullptr) << row;
        return page;
    }
};

using Titles = std::vector<std::vector<std::string>>;

TEST_F(DisplayPagesTest, GeneralStoresItsSwitches) {
    platform::Device::setSystemVersion("5.1");
    openSettings(false);
    auto* page = openPage<General>("Preferences");
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(shownTitles(*page),
              (Titles{{"Lock Portrait Rotation", "Dual List Counts", "Multi-line Titles in Lists"}}));
    ASSERT_TRUE(toggle("Dual List Counts"));
    EXPECT_EQ(PZPrefs::dualBadges(), page->groups()[0]->rows()[1]->itemDescriptor()->on());
    const bool multiline = PZPrefs::multiline();
    ASSERT_TRUE(toggle("Multi-line Titles in Lists"));
    EXPECT_NE(PZPrefs::multiline(), multiline);
    EXPECT_EQ(page->shouldShowTabButton(), true);
    EXPECT_FALSE(tap("Dual List Counts") && page->titlesOfSelectedRows().size() > 0);   // not selectable
}

TEST_F(DisplayPagesTest, TheBadgePageOffersTheCountsOfTheFieldsInUse) {
    useFields({1, 7});   // no due date, priority, star or status
    PZPrefs::setBadgeField(8);
    openSettings(false);
    auto* page = openPage<Badge>("Application Badge");
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(shownTitles(*page), (Titles{{"None"}, {"All Tasks"}}));
    EXPECT_EQ(checked(*page), std::vector<std::string>{"All Tasks"});
    ASSERT_TRUE(tap("None"));
    EXPECT_EQ(PZPrefs::badgeField(), 0);
    EXPECT_EQ(checked(*page), std::vector<std::string>{"None"});

    // Logged in, every field used: the remote switch first.
    PZPrefs::setLoginUserid("12345");
    useFields({5, 9, 11, 12});
    // The page is already open, so the login and the new field order reach it through this post.
    // The choice of None made above must survive the rebuild.
    platform::NotificationCenter::defaultCenter().post(NotificationSettingsChanged);
    EXPECT_EQ(shownTitles(*page),
              (Titles{{"Remote badge updates"},
                      {"None"},
                      {"Hotlist Count", "Overdue Tasks", "Due Today", "Starred Tasks", "Top Priority Tasks",
                       "Next Action Tasks", "Overdue & Due Today", "All Tasks"}}));
    EXPECT_EQ(checked(*page), std::vector<std::string>{"None"});
    ASSERT_TRUE(tap("Due Today"));
    // Due Today stands third in the full list and stores 3, as All Tasks, the eighth, stores 8.
    // The numbers don't shift when rows are hidden, which is why 8 matched a lone row earlier.
    EXPECT_EQ(PZPrefs::badgeField(), 3);
    ASSERT_TRUE(toggle("Remote badge updates"));
    EXPECT_TRUE(PZPrefs::remoteBadges());
}

TEST_F(DisplayPagesTest, StartPagesByDeviceAndFields) {
    useFields({1, 5, 12});
    PZPrefs::setStartPageName("TasksStarred");
    openSettings(false);
    auto* page = openPage<StartPage>("Start Page");
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(shownTitles(*page),
              (Titles{{"Tasks Home", "All Tasks", "Hotlist", "Starred Tasks", "Task Folders", "Due Dates", "Recent",
                       "Wherever I Was Last Time", "Note Home"}}));
    EXPECT_EQ(checked(*page), std::vector<std::string>{"Starred Tasks"});
    ASSERT_TRUE(tap("Wherever I Was Last Time"));
    // The preference keeps an internal name, not the row's title: "TasksStarred" stood for Starred
    // Tasks, and "WhereverIWas" stands for the row tapped here.
    EXPECT_EQ(PZPrefs::startPageName(), "WhereverIWas");
    EXPECT_EQ(checked(*page), std::vector<std::string>{"Wherever I Was Last Time"});

    // Chosen again: nothing changes.
    int* changes = count(platform::kUserDefaultsDidChangeNotification);
    ASSERT_TRUE(tap("Wherever I Was Last Time"));
    EXPECT_EQ(*changes, 0);
}

TEST_F(DisplayPagesTest, OnATabletNoTasksHomeAndAStoredTasksHomeReadsAsAllTasks) {
    PZPrefs::setStartPageName("TasksHome");
    openSettings(true);
    ASSERT_TRUE(tap("Start Page"));
    // A tablet shows the page in the detail side, so openPage, which looks at top, can't be used
    // here.
    auto* page = dynamic_cast<StartPage*>(detail());
    ASSERT_NE(page, nullptr);
    const auto titles = shownTitles(*page)[0];
    EXPECT_EQ(titles.front(), "All Tasks");
    EXPECT_EQ(titles.back(), "Notebook");
    // Tasks Home has no row on a tablet, so the stored name has to fall back to the first row
    // instead of leaving nothing checked.
    EXPECT_EQ(checked(*page), std::vector<std::string>{"All Tasks"});
}

TEST_F(DisplayPagesTest, TheLanguagePage) {
    // A translation table of the test's own.
    auto lproj = ownBundle() / "nl.lproj";
    std::filesystem::create_directories(lproj);
    std::ofstream(lproj / "Localizable.strings") << "\"System Default (%@)\" = \"Systeemstandaard (%@)\";\n";
    // Cleared after the file is written and before the page asks for strings, since a table cached
    // earlier would not hold the new entry.
    platform::StringTable::clearCache();
    PZPrefs::setUserLanguage("nl");
    openSettings(false);
    auto* page = openPage<AppLanguage>("Language");
    ASSERT_NE(page, nullptr);
    const auto titles = shownTitles(*page);
    ASSERT_EQ(titles.size(), 2u);
    EXPECT_EQ(titles[0][0], "Systeemstandaard (Engels)");
    EXPECT_EQ(titles[1], (std::vector<std::string>{"English", "Nederlands", "Français", "Deutsch", "日本語", "Italiano",
                                                  "Español", "Русский"}));
    EXPECT_EQ(checked(*page), std::vector<std::string>{"Nederlands"});

    int* localeChanges = count(platform::kCurrentLocaleDidChangeNotification);
    ASSERT_TRUE(tap("Nederlands"));   // the stored one: nothing
    EXPECT_EQ(*localeChanges, 0);
    EXPECT_EQ(top(), page);

    ASSERT_TRUE(tap("Systeemstandaard (Engels)"));
    EXPECT_EQ(*localeChanges, 1);
    EXPECT_FALSE(PZPrefs::userLanguage().has_value());   // removed, not stored empty
    EXPECT_EQ(top(), root_.get());                        // a phone closes the page

    // A stored language that is not supported checks nothing.
    PZPrefs::setUserLanguage("pt");
    // "pt" is not among the eight languages, and System Default isn't checked either, because that
    // row stands for no stored language at all.
    auto other = AppLanguage::appLanguageController();
    EXPECT_TRUE(checked(*other).empty());
}

TEST_F(DisplayPagesTest, HotlistGroupsAndWhatAChoiceStores) {
    useFields({1, 7});   // none of the four criteria fields
    PZPrefs::setHotlistOverride(1);
    openSettings(false);
    auto* page = openPage<Hotlist>("Hotlist Settings");
    ASSERT_NE(page, nullptr);
    // Override 1 means Different Settings, yet the criteria groups stay away because none of their
    // fields is in use. The table header explains this, and the group's own header is empty.
    EXPECT_EQ(shownTitles(*page), (Titles{{"Default Settings", "Different Settings"}}));
    EXPECT_EQ(page->groups()[0]->headerText(), "");
    EXPECT_EQ(page->tableHeaderText(),
              "The hotlist is disabled because you are not using duedate, priority, star or status.");

    useFields({5, 9, 11, 12});
    PZPrefs::setHotlistPriority(2);
    PZPrefs::setHotlistDueDate(10);   // no row stands for 10
    PZPrefs::setHotlistStar(1);
    PZPrefs::setHotlistStatus(0);
    platform::NotificationCenter::defaultCenter().post(NotificationSettingsChanged);
    EXPECT_EQ(shownTitles(*page).size(), 5u);
    EXPECT_EQ(page->groups()[0]->headerText(), "Use settings from:");
    EXPECT_EQ(page->tableHeaderText(), "");
    // Four checks for five groups: the due date group has none, as 10 matches no row. The others
    // follow from priority 2, star 1 and status 0.
    EXPECT_EQ(checked(*page),
              (std::vector<std::string>{"Different Settings", "High Priority or Higher", "Has a Star", "Ignore Status"}));

    // Below the screen's end: tapped by its address (the driver scrolls to it).
    auto path = page->tablePathForGroupRow(2, 8);
    ASSERT_TRUE(path);
    drawn();
    ASSERT_TRUE(platform::Driver::tapRow(*path).ok);
    EXPECT_EQ(PZPrefs::hotlistDueDate(), 14);
    drawn();
    ASSERT_TRUE(platform::Driver::tapRow(*page->tablePathForGroupRow(1, 0)).ok);
    EXPECT_EQ(PZPrefs::hotlistPriority(), 3);
    EXPECT_EQ(checked(*page), (std::vector<std::string>{"Different Settings", "Top Priority",
                                                        "Sooner than 14 days from now", "Has a Star", "Ignore Status"}));

    // Back to the account's settings: the criteria reset, a sync asked for when logged in.
    PZPrefs::setLoginUserid("12345");
    int* syncs = count(NotificationSyncNow);
    SyncBarController::sharedController().setSleeping(true);   // the request itself is not run here
    page->reloadHotList();
    drawn();
    auto tapped = platform::Driver::tapTitled("Your Plinkora account");
    ASSERT_TRUE(tapped.ok) << tapped.message;
    EXPECT_EQ(PZPrefs::hotlistOverride(), 0);
    EXPECT_EQ(PZPrefs::hotlistPriority(), 3);
    // The reset shows here, from 14 back to 7, and in the star, from 1 back to 0. With the
    // override at 0 the four criteria groups disappear as well.
    EXPECT_EQ(PZPrefs::hotlistDueDate(), 7);
    EXPECT_EQ(PZPrefs::hotlistStar(), 0);
    EXPECT_EQ(PZPrefs::hotlistStatus(), 0);
    EXPECT_EQ(*syncs, 1);
    EXPECT_EQ(shownTitles(*page).size(), 1u);
    EXPECT_EQ(checked(*page), std::vector<std::string>{"Your Plinkora account"});
}

// ---- passcode pages ----

TEST_F(DisplayPagesTest, WithoutAPasscodeOnlyTurningItOnIsOffered) {
    openSettings(false);
    auto* page = openPage<Passcode>("Passcode");
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(shownTitles(*page), (Titles{{"Turn Passcode On"}, {"Change Passcode"}, {"Require Passcode"}}));
    EXPECT_FALSE(page->groups()[0]->rows()[0]->isDisabled());
    // Both rows stay listed without a passcode and are merely disabled, so the titles alone would
    // not show the difference.
    EXPECT_TRUE(page->groups()[1]->rows()[0]->isDisabled());
    EXPECT_TRUE(page->groups()[2]->rows()[0]->isDisabled());

    // Turning it on: a new code twice, then the page follows.
    ASSERT_TRUE(tap("Turn Passcode On"));
    ASSERT_TRUE(platform::Driver::type("1379").ok);
    // The same code is entered again as confirmation. The run loop is then drained so that the
    // result has reached the page before its rows are read.
    ASSERT_TRUE(platform::Driver::type("1379").ok);
    runUntilIdle();
    EXPECT_TRUE(PZPrefs::isPasscodeSet());
    EXPECT_EQ(shownTitles(*page)[0][0], "Turn Passcode Off");
    EXPECT_FALSE(page->groups()[1]->rows()[0]->isDisabled());
}

TEST_F(DisplayPagesTest, TheTimeoutPageChecksTheStoredTimeoutAndUpdatesThePageBelow) {
    PZPrefs::setPasscode("2580");
    // Timeouts are stored in seconds, as After 1 minute storing 60 shows below. 120 lies between
    // that row and After 5 minutes, and no nearest row is checked in its place.
    PZPrefs::setPasscodeTimeout(120);   // none of the six
    PZLockManager::sharedLockManager().SetLastSuccessfulAuthenticationToNow();
    openSettings(false);
    auto* page = openPage<Passcode>("Passcode");
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(tap("Require Passcode"));
    auto* timeouts = dynamic_cast<PasscodeTimeout*>(top());
    ASSERT_NE(timeouts, nullptr);
    EXPECT_EQ(shownTitles(*timeouts), (Titles{{"Immediately", "After 1 minute", "After 5 minutes", "After 15 minutes",
                                              "After 1 hour", "After 4 hours"}}));
    EXPECT_TRUE(checked(*timeouts).empty());
    ASSERT_TRUE(tap("After 1 minute"));
    EXPECT_EQ(PZPrefs::passcodeTimeout(), 60);
    EXPECT_EQ(checked(*timeouts), std::vector<std::string>{"After 1 minute"});
    // The passcode page lies under the timeout page, so this pointer is still good. Its subtitle
    // must follow the choice without the page being reopened, in a shorter wording.
    EXPECT_EQ(page->groups()[2]->rows()[0]->subtitle(), "After 1 min.");
}

}  // namespace
