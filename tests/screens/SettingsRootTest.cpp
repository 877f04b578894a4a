// The settings root on a real database file: its page table (sections,
// images, the field pages and "Reminders Syncing" shown by the settings and
// the system), which pages a tablet shows beside the column and which it
// pushes, the row of the open page, the passcode check before the passcode
// page, and the "Sync" button against the local test service.

#include <gtest/gtest.h>

#include "app/PZPasscodeEntry.hpp"
#include "platform/Image.hpp"
#include "platform/NotificationCenter.hpp"
#include "platform/Window.hpp"
#include "screens/notebook_settings/settings/Passcode.hpp"
#include "shell/PZPrefs.hpp"
#include "store/Tag.hpp"
#include "tests/screens/SettingsFixture.hpp"

namespace {

class SettingsRootTest : public SettingsFixture {
protected:
    // The field order with the folder, context, goal and location fields shown or not.
    static void showGroupFields(bool folder, bool context, bool goal, bool location) {
        PZPrefs::setFieldDisplayOrder({9, 5, folder ? 1 : -1, context ? 2 : -2, goal ? 3 : -3, location ? 15 : -15});
        platform::NotificationCenter::defaultCenter().post(NotificationSettingsChanged);
    }
    std::string imageOfRow(std::int32_t pageID) {
        auto row = root_->pzRowForGroupID(pageID);
        return row && row->image() ? row->image()->name() : "";
    }
};

TEST_F(SettingsRootTest, ThePageTableInItsSections) {
    showGroupFields(true, false, false, false);
    openSettings(false);
    EXPECT_EQ(root_->identifier(), "Settings");
    EXPECT_EQ(root_->title(), "Settings");
    using Titles = std::vector<std::vector<std::string>>;
    EXPECT_EQ(shownTitles(*root_),
              (Titles{{"Preferences", "Synchronization", "Application Badge", "Start Page", "Passcode", "Language"},
                      {"Fields & Defaults", "Hotlist Settings", "Date Alarms", "Reminders Syncing", "Folders"},
                      {"Documentation / Help", "Announcements", "About"},
                      {"Purge Data"}}));
    std::vector<std::string> headers;
    for (const auto& group : root_->groups()) headers.push_back(group->headerText());
    EXPECT_EQ(headers, (std::vector<std::string>{"General", "Tasks", "Info", ""}));
    for (const auto& group : root_->groups())
        for (const auto& row : group->rows()) {
            ASSERT_TRUE(row->itemDescriptor());
            EXPECT_EQ(row->itemDescriptor()->type(), PZItemKindSettingsRow);
            EXPECT_TRUE(row->isDisclosureCell()) << row->title();
        }
    EXPECT_EQ(imageOfRow(SettingsControllerS1::kPagePreferences), "wand.png");
    EXPECT_EQ(imageOfRow(SettingsControllerS1::kPageFolders), "folder.png");
    EXPECT_EQ(imageOfRow(SettingsControllerS1::kPagePasscode), "lock_open.png");

    // The lock follows the stored passcode.
    PZPrefs::setPasscode("2580");
    platform::NotificationCenter::defaultCenter().post(NotificationPasscodeChanged);
    EXPECT_EQ(imageOfRow(SettingsControllerS1::kPagePasscode), "lock.png");

    // The field pages follow the settings at once, in one batch.
    showGroupFields(false, true, true, true);
    EXPECT_EQ(shownTitles(*root_)[1],
              (std::vector<std::string>{"Fields & Defaults", "Hotlist Settings", "Date Alarms", "Reminders Syncing",
                                        "Location Alarms", "Contexts", "Goals", "Locations"}));
    EXPECT_EQ(root_->table()->numberOfRowsInSection(1), 1 + 8);   // the section's header row, then its rows
    showGroupFields(true, false, false, false);
    EXPECT_EQ(shownTitles(*root_)[1].back(), "Folders");
}

TEST_F(SettingsRootTest, BeforeSystemSixNoRemindersRow) {
    platform::Device::setSystemVersion("5.1");
    openSettings(false);
    const auto tasks = shownTitles(*root_)[1];
    EXPECT_EQ(std::count(tasks.begin(), tasks.end(), "Reminders Syncing"), 0);
}

TEST_F(SettingsRootTest, OnAPhoneEveryPageIsPushedAndItsScreenKept) {
    openSettings(false);
    ASSERT_TRUE(tap("Application Badge"));
    auto* first = top();
    ASSERT_NE(first, root_.get());
    EXPECT_EQ(first->title(), "Application Badge");
    ASSERT_TRUE(platform::Driver::back().ok);
    EXPECT_EQ(top(), root_.get());
    ASSERT_TRUE(tap("Application Badge"));
    EXPECT_EQ(top(), first);   // the row keeps its screen
}

TEST_F(SettingsRootTest, OnATabletSomePagesReplaceTheDetailPaneAndOthersArePushed) {
    showGroupFields(true, true, true, true);
    openSettings(true);
    struct Case {
        const char* row;
        const char* title;
        bool beside;
    };
    const Case cases[] = {
        {"Preferences", "General", true},
        {"Synchronization", "Synchronization", false},
        {"Application Badge", "Application Badge", true},
        {"Start Page", "Start Page", true},
        {"Language", "Language", true},
        {"Fields & Defaults", "Fields & Defaults", true},
        {"Hotlist Settings", "Hotlist", true},
        {"Date Alarms", "Alarms", true},
        {"Reminders Syncing", "Reminders Syncing", true},
        {"Location Alarms", "Location Alarms", false},
        {"Folders", "Folders", true},
        {"Contexts", "Contexts", true},
        {"Goals", "Goals", true},
        {"Locations", "Locations", true},
        {"Documentation / Help", "Documentation", false},
        {"Announcements", "Announcements", true},
        {"About", "About", true},
        {"Purge Data", "Purge Data", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        // A group settings page that goes asks for a sync, which without an
        // account ends in the "not set up" alert, sooner or later: answered
        // before the next row is tapped.
        waitForSyncEnd();
        if (!alertText().empty()) {
            ASSERT_TRUE(answer("OK"));
        }
        ASSERT_TRUE(tap(c.row));
        if (c.beside) {
            ASSERT_NE(detail(), nullptr);
            EXPECT_EQ(detail()->title(), c.title);
            EXPECT_EQ(top(), root_.get());
        } else {
            EXPECT_EQ(detail(), nullptr);   // cleared before the push
            ASSERT_NE(top(), root_.get());
            EXPECT_EQ(top()->title(), c.title);
            ASSERT_TRUE(platform::Driver::back().ok);
        }
    }
}

TEST_F(SettingsRootTest, TheOpenPagesRowDoesNothingUntilTheRootAppearsAgain) {
    openSettings(true);
    ASSERT_TRUE(tap("Application Badge"));
    auto* page = detail();
    ASSERT_NE(page, nullptr);
    masterSettings_->displayDetail(nullptr);
    runUntilIdle();
    ASSERT_TRUE(tap("Application Badge"));
    EXPECT_EQ(detail(), nullptr);
    EXPECT_EQ(root_->currentSettingsPage(), SettingsControllerS1::kPageBadge);
    // Another page, then the first again.
    ASSERT_TRUE(tap("Start Page"));
    ASSERT_TRUE(tap("Application Badge"));
    EXPECT_EQ(detail(), page);
    // The root's appearance forgets the page.
    root_->viewDidAppear(false);
    EXPECT_EQ(root_->currentSettingsPage(), 0);
}

TEST_F(SettingsRootTest, ThePasscodePageOpensOnlyAfterTheCheck) {
    openSettings(false);
    // Not locked: the check answers at once.
    ASSERT_TRUE(tap("Passcode"));
    EXPECT_NE(dynamic_cast<Passcode*>(top()), nullptr);
    ASSERT_TRUE(platform::Driver::back().ok);

    // Locked: the entry screen asks; cancelled, nothing opens.
    PZPrefs::setPasscode("2580");
    PZLockManager::sharedLockManager().setAppIsLocked(true);
    root_->viewDidAppear(false);
    ASSERT_TRUE(tap("Passcode"));
    auto entry = PZLockManager::sharedLockManager().entryScreen();
    ASSERT_NE(entry, nullptr);
    entry->userCanceled();
    runUntilIdle();
    EXPECT_EQ(top(), root_.get());

    // A right code opens the page.
    root_->viewDidAppear(false);
    ASSERT_TRUE(tap("Passcode"));
    ASSERT_TRUE(platform::Driver::type("2580").ok);
    runUntilIdle();
    EXPECT_NE(dynamic_cast<Passcode*>(top()), nullptr);
}

TEST_F(SettingsRootTest, SyncWaitsForTheEndOfTheSyncOrComesBackAtOnceWhenNoneStarted) {
    auto& service = startServiceLoggedIn();
    openSettings(false);
    auto sync = root_->syncButton();
    ASSERT_NE(sync, nullptr);
    EXPECT_EQ(sync->title(), "Sync");

    ASSERT_TRUE(tap("Sync"));
    EXPECT_EQ(sync->title(), "Syncing");
    EXPECT_FALSE(sync->isEnabled());
    root_->syncButtonTapped();   // a second tap while "Syncing"
    advance(3);
    waitForSyncEnd();
    advance(1);   // the sync bar's last step posts the end
    EXPECT_EQ(service.callCount("getToken"), 1);
    EXPECT_EQ(sync->title(), "Syncing") << "the sync is over: the button keeps its title for its wait";
    EXPECT_FALSE(sync->isEnabled());
    advance(59);
    EXPECT_EQ(sync->title(), "Syncing");
    EXPECT_FALSE(sync->isEnabled());
    advance(1);
    EXPECT_EQ(sync->title(), "Sync");
    EXPECT_TRUE(sync->isEnabled());

    // No background time: no sync starts, "Sync" comes back with the request.
    platform::Application::setBackgroundTasksRefused(true);
    int started = 0;
    platform::NotificationCenter::defaultCenter().addObserver(
        NotificationSyncStarted, nullptr, [&](const platform::Notification&) { ++started; });
    ASSERT_TRUE(tap("Sync"));
    advance(3);
    EXPECT_EQ(started, 0);
    EXPECT_EQ(sync->title(), "Sync");
    EXPECT_TRUE(sync->isEnabled());
}

// Before any login a tapped Sync starts nothing: the alert says that
// synchronization is not set up, no sync's start or end is announced, nothing
// is sent, and "Sync" comes back as the request is refused (3 s after the
// tap), as for any request that starts nothing. Once a login is stored, the
// same tap runs a sync.
TEST_F(SettingsRootTest, BeforeAnyLoginSyncStartsNothingAndComesBackAtOnce) {
    auto& service = startService();
    openSettings(false);
    int* started = count(NotificationSyncStarted);
    int* done = count(NotificationSyncDone);
    auto sync = root_->syncButton();
    ASSERT_TRUE(tap("Sync"));
    EXPECT_EQ(sync->title(), "Syncing");
    advance(2.9);
    EXPECT_EQ(sync->title(), "Syncing") << "the request is made 3 s after the tap";
    advance(0.1);
    runUntilIdle();
    EXPECT_EQ(alertText(),
              "Synchronization: You have not setup synchronization yet.  Please go into the Synchronization Settings "
              "section and enter your Plinkora account information.");
    EXPECT_EQ(sync->title(), "Sync");
    EXPECT_TRUE(sync->isEnabled());
    EXPECT_FALSE(SyncBarController::sharedController().syncInProgress());
    EXPECT_EQ(platform::WorkerThread::runningCount(), 0);
    advance(2);
    EXPECT_EQ(*started, 0);
    EXPECT_EQ(*done, 0);
    EXPECT_TRUE(service.calls().empty());
    ASSERT_TRUE(answer("OK"));

    service.addAccount("ann@example.com", "secret1", "12345");
    PZPrefs::setLoginEmail("ann@example.com");
    PZPrefs::setLoginPassword("secret1");
    PZPrefs::setLoginUserid("12345");
    ASSERT_TRUE(tap("Sync"));
    advance(3);
    waitForSyncEnd();
    advance(1);
    EXPECT_EQ(*started, 1);
    EXPECT_EQ(*done, 1);
    EXPECT_EQ(service.callCount("getToken"), 1);
    EXPECT_EQ(sync->title(), "Syncing") << "the wait after a sync";
}

}  // namespace
