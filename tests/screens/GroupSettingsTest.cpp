// The group settings pages (Folders, Contexts, Goals, Locations) reached from
// the settings root: their rows, the folder order choice and manual order,
// deleting, leaving, and the add/edit screen's answers played as the screen
// would give them.

#include <gtest/gtest.h>

#include "navigation/MostRecentlyUsedPrefs.hpp"
#include "navigation/PZUserHelpManager.hpp"
#include "platform/NotificationCenter.hpp"
#include "screens/editing/AddGroupController.hpp"
#include "screens/notebook_settings/settings/GroupSettings.hpp"
#include "screens/tasklists/TaskListNotifications.hpp"
#include "services/DefaultGroupReset.hpp"
#include "shell/PZPrefs.hpp"
#include "store/Context.hpp"
#include "store/Folder.hpp"
#include "store/Goal.hpp"
#include "store/QueuedDelete.hpp"
#include "sync/SyncBarController.hpp"
#include "tests/screens/SettingsFixture.hpp"
#include "platform/ScreenRenderer.hpp"
#include "tests/support/HeldWrite.hpp"

namespace {

using platform::IndexPath;
using Titles = std::vector<std::vector<std::string>>;

// Tests reach a page through the settings root with openSettings and open(), act on it through the
// platform driver, and read the result back from the page's groups, the stored records and the
// preferences. Helpers that look for a screen answer null when it is missing, so a test checks the
// pointer before it goes on.
class GroupSettingsTest : public SettingsFixture {
protected:
    // Taps a row of the settings root, scrolling down to it as a user would.
    bool tapBelow(const std::string& title) {
        // The first tap is tried without scrolling, since the row may be in view already. Only one
        // scroll follows, so a row further down than that makes the second tap fail and the helper
        // answer false.
        if (tap(title)) return true;
        platform::Driver::scroll("down");
        return tap(title);
    }
    void SetUp() override {
        SettingsFixture::SetUp();
        // Field 1 is the folder field and has to be among the displayed ones here: with it left
        // out, the Folders page puts a hint to enable folders above its order choice.
        PZPrefs::setFieldDisplayOrder({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15});
        PZPrefs::setFolderManualSorting(false);
    }
    void TearDown() override {
        // Only one test starts observing, but stopping here covers it even when a failed ASSERT
        // ends that test early.
        DefaultGroupReset::stopObserving();
        SettingsFixture::TearDown();
    }
    template <class R>
    static std::shared_ptr<R> saved(const std::string& name) {
        // R is one of the group records, such as Folder, Context or Goal. A save that answers
        // 0xFFFFFFFF is reported as a failure with the record's name, but the record is returned
        // all the same, so the test runs on.
        auto record = R::groupWithName(name);
        EXPECT_NE(record->save(), 0xFFFFFFFFu) << name;
        return record;
    }
    // The record is saved twice: saved() stores it under its name alone, and the second save
    // stores the level and the archived flag set after that.
    static std::shared_ptr<Goal> goal(const std::string& name, std::int32_t level, bool archived = false) {
        auto record = saved<Goal>(name);
        record->setLevel(level);
        record->setArchived(archived);
        record->save();
        return record;
    }
    // Opens a page from the root by its row's title (phone: pushed; tablet: the detail pane).
    GroupSettings* open(const std::string& row) {
        // These are EXPECT checks because a function with a return value cannot use ASSERT. A row
        // that is missing or opens another kind of screen gives null, which each caller has to
        // test before using the page.
        EXPECT_TRUE(tapBelow(row)) << row;
        auto* page = dynamic_cast<GroupSettings*>(masterSettings_ ? detail() : top());
        EXPECT_NE(page, nullptr) << row;
        return page;
    }
    // The add/edit screen the page opened, with the sheet that holds it presented.
    static AddGroupController* presentedAddScreen(GroupSettings& page) {
        // The local shared pointer ends with this function, so the raw pointer handed out is good
        // only while something else holds the screen. Tests therefore ask again after each tap
        // that opens the sheet, and don't use the old pointer once it has been dismissed.
        auto screen = page.addScreen();
        if (!screen || !screen->navigationController() || !screen->navigationController()->presentingViewController())
            return nullptr;
        return screen.get();
    }
    // Deletes the shown row by its own delete button, as a user does.
    static bool deleteRow(IndexPath path) {
        // "Edit" brings up the row's Delete button, which is tapped only if the first tap landed.
        // True means that both taps landed, not that the record is gone: with the database held by
        // another write this still answers true.
        return platform::Driver::tapInRow(path, "Edit").ok && platform::Driver::tapTitled("Delete").ok;
    }
    static std::vector<std::pair<std::string, std::int32_t>> foldersByOrder() {
        std::vector<std::pair<std::string, std::int32_t>> out;
        // The pairs keep the order in which findAllFolders answers them, so one comparison checks
        // both the sequence and the stored ord values.
        for (const auto& f : Folder::findAllFolders(false)) out.emplace_back(f->name().value_or(""), f->ord());
        return out;
    }
    static std::string savedName(GroupSettings& page) {
        auto item = static_cast<StateItemProtocol&>(page).controllerState();
        return item ? item->pageName().value_or("") : "<none>";
    }
};

TEST_F(GroupSettingsTest, AFoldersPageWithoutFoldersShowsTheOrderChoiceAndTheEmptyText) {
    openSettings(false);
    auto* page = open("Folders");
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->title(), "Folders");
    // The second group is there even without folders; it is just empty. The order choice is group
    // 0 and the folders are group 1, and the other folder tests index them that way.
    EXPECT_EQ(shownTitles(*page), (Titles{{"Sort folders alphabetically", "Sort folders manually"}, {}}));
    EXPECT_EQ(checked(*page), std::vector<std::string>{"Sort folders alphabetically"});
    EXPECT_EQ(page->tableHeaderText(), "There are no folders to display.\nTap + to add your first folder.");
    ASSERT_NE(page->navigationItem().rightBarButtonItem(), nullptr);
    // The button's tag is the field type of the page: 1 for folders here, 2 for contexts in the
    // tablet test.
    EXPECT_EQ(page->navigationItem().rightBarButtonItem()->tag(), 1);
    EXPECT_EQ(savedName(*page), "SettingsFolders");
}

TEST_F(GroupSettingsTest, EachKindHasItsTitleTextsAndNotification) {
    struct Case {
        std::int32_t type;
        const char* title;
        const char* notification;
        const char* pageName;
        const char* emptyText;
    } cases[] = {
        {1, "Folders", NotificationFolderSettingsChanged, "SettingsFolders",
         "There are no folders to display.\nTap + to add your first folder."},
        {2, "Contexts", NotificationContextSettingsChanged, "SettingsContexts",
         "There are no contexts to display.\nTap + to add your first context."},
        {3, "Goals", NotificationGoalSettingsChanged, "SettingsGoals",
         "There are no goals to display.\nTap + to add your first goal."},
        {15, "Locations", NotificationLocationSettingsChanged, "SettingsLocations",
         "There are no locations to display.\nTap + to add your first location."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        auto page = GroupSettings::groupControllerForFieldType(c.type);
        // The page is made directly, without the settings root, so view() is called to load it
        // before its title and header text are read.
        page->view();
        EXPECT_EQ(page->title(), c.title);
        EXPECT_EQ(page->identifier(), c.title);
        // The name comes back as a plain character pointer. Turning one side into a std::string
        // makes this compare the text and not the addresses.
        EXPECT_EQ(GroupSettings::changedNotificationName(c.type), std::string(c.notification));
        EXPECT_EQ(savedName(*page), c.pageName);
        EXPECT_EQ(GroupSettings::blankListText(c.type), c.emptyText);
        EXPECT_EQ(page->tableHeaderText(), c.emptyText);
    }
    // Type 7 is not one of the four group kinds. Its page still loads, with an empty title and an
    // empty saved name, while the notification name is null and there is no empty-list text, so
    // callers have to allow for both.
    auto other = GroupSettings::groupControllerForFieldType(7);
    other->view();
    EXPECT_EQ(other->title(), "");
    EXPECT_EQ(GroupSettings::changedNotificationName(7), nullptr);
    EXPECT_EQ(GroupSettings::blankListText(7), std::nullopt);
    EXPECT_EQ(savedName(*other), "");
}

TEST_F(GroupSettingsTest, TheFolderOrderChoiceStoresPostsOnlyOnAChangeAndMakesRowsMovable) {
    // One folder is needed so that group 1 has a row whose movability can be read, and so that the
    // empty text stays away.
    saved<Folder>("Work");
    openSettings(false);
    auto* page = open("Folders");
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->tableHeaderText().empty());
    // The counter goes on counting behind the pointer, so the same variable is read again after
    // each tap and holds the total so far, not the number since the last check.
    int* changes = count(NotificationFolderSettingsChanged);
    ASSERT_TRUE(tap("Sort folders alphabetically"));   // chosen already
    EXPECT_EQ(*changes, 0);
    EXPECT_FALSE(PZPrefs::folderManualSorting());
    EXPECT_FALSE(page->groups()[1]->rows()[0]->isLiveMovable());

    ASSERT_TRUE(tap("Sort folders manually"));
    EXPECT_TRUE(PZPrefs::folderManualSorting());
    EXPECT_EQ(*changes, 1);
    EXPECT_EQ(checked(*page), std::vector<std::string>{"Sort folders manually"});
    const auto& row = page->groups()[1]->rows()[0];
    EXPECT_TRUE(row->isLiveMovable());
    EXPECT_EQ(row->cellType(), 4);
    ASSERT_TRUE(tap("Sort folders manually"));
    EXPECT_EQ(*changes, 1);

    // With the folder field unused, the choice says so.
    PZPrefs::setFieldDisplayOrder({-1, 2, 3});
    // Manual order is stored at this point, so this tap is a real change of the choice. The header
    // text is read after it, on the page that was open when the field order changed.
    ASSERT_TRUE(tap("Sort folders alphabetically"));
    EXPECT_EQ(page->groups()[0]->headerText(), "You must first enable folders in 'Fields & Defaults'");
}

// Another copy holds a write of the database: the folder's deletion waits
// the busy time, fails and says why, as a failed save does; the row stays,
// also when the page is shown again. Once the write has ended it goes.
TEST_F(GroupSettingsTest, AFolderThatCouldNotBeDeletedSaysWhyAndStaysShown) {
    saved<Folder>("Work");
    openSettings(false);
    auto* page = open("Folders");
    ASSERT_NE(page, nullptr);
    const Titles shown = shownTitles(*page);
    ASSERT_EQ(shown[1], std::vector<std::string>{"Work"});
    {
        // The other write lasts as long as this object, so the inner braces decide when the
        // database is free again. The checks on the kept row come after the braces, when a
        // deletion could succeed.
        HeldWrite held;
        ASSERT_TRUE(held.held());
        // Row 1 of section 1 is the first folder, because row 0 there is the header cell.
        ASSERT_TRUE(deleteRow(IndexPath::indexPathForRow(1, 1)));
        HeldWrite::expectNotDeletedAlert("The item could not be deleted.");
    }
    EXPECT_EQ(shownTitles(*page), shown);
    EXPECT_EQ(Folder::findAllFolders(false).size(), 1u);
    // The contexts test shows that the empty text follows a last deletion after a tenth of a
    // second. Running well past that would bring out a reload that the failed deletion had
    // scheduled anyway.
    platform::RunLoop::main().runFor(1);   // the page's reload after its last row went would come now
    EXPECT_EQ(shownTitles(*page), shown);

    // Its delete button still shows: tapped again, the deletion goes.
    ASSERT_TRUE(platform::Driver::tapTitled("Delete").ok) << platform::ScreenRenderer::renderKeyWindow();
    EXPECT_EQ(platform::AlertView::frontmostAlert(), nullptr);
    EXPECT_TRUE(Folder::findAllFolders(false).empty());
}

TEST_F(GroupSettingsTest, ManualOrderSavesOrd123AndRefusesADropOntoTheOrderChoice) {
    // The preference is set before the page opens, so the page has to come up in editing mode by
    // itself, without a tap on the order choice.
    PZPrefs::setFolderManualSorting(true);
    for (const char* name : {"A", "B", "C"}) saved<Folder>(name);
    openSettings(false);
    auto* page = open("Folders");
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(page->table()->isEditing());
    ASSERT_EQ(shownTitles(*page)[1], (std::vector<std::string>{"A", "B", "C"}));
    int* changes = count(NotificationFolderSettingsChanged);

    // Section 1 starts with its header-cell row: the folders are rows 1 to 3.
    ASSERT_TRUE(platform::Driver::moveRow(IndexPath::indexPathForRow(1, 1), IndexPath::indexPathForRow(3, 1)).ok);
    EXPECT_EQ(shownTitles(*page)[1], (std::vector<std::string>{"B", "C", "A"}));
    EXPECT_EQ(foldersByOrder(), (std::vector<std::pair<std::string, std::int32_t>>{{"B", 1}, {"C", 2}, {"A", 3}}));
    EXPECT_EQ(*changes, 1);
    // B is not the row that was dragged, but its place changed as well, so its record has to be
    // dirty too.
    EXPECT_TRUE(Folder::findGroupWithName("B")->dirty() != 0);

    // Onto the order choice: refused, nothing changes.
    platform::Driver::moveRow(IndexPath::indexPathForRow(1, 1), IndexPath::indexPathForRow(0, 0));
    EXPECT_EQ(shownTitles(*page), (Titles{{"Sort folders alphabetically", "Sort folders manually"}, {"B", "C", "A"}}));
    EXPECT_EQ(*changes, 1);

    // A deletion renumbers the rest.
    ASSERT_TRUE(deleteRow(IndexPath::indexPathForRow(1, 1)));
    EXPECT_EQ(foldersByOrder(), (std::vector<std::pair<std::string, std::int32_t>>{{"C", 1}, {"A", 2}}));
}

TEST_F(GroupSettingsTest, DeletingTheLastContextShowsTheEmptyTextAfterATenthOfASecond) {
    auto home = saved<Context>("Home");
    // The context has a pzid when it is deleted, and the deletion then has to leave exactly one
    // QueuedDelete behind.
    home->setPzid(77);
    home->save();
    openSettings(false);
    auto* page = open("Contexts");
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(shownTitles(*page), (Titles{{"Home"}}));
    int* changes = count(NotificationContextSettingsChanged);
    // The contexts page has no order choice and no header cell, so its first record is row 0 of
    // section 0, unlike on the Folders page.
    ASSERT_TRUE(deleteRow(IndexPath::indexPathForRow(0, 0)));
    EXPECT_EQ(Context::findAllContexts().size(), 0u);
    EXPECT_EQ(QueuedDelete::findAll().size(), 1u);   // the service is told
    EXPECT_EQ(shownTitles(*page), (Titles{{}}));
    EXPECT_TRUE(page->tableHeaderText().empty());
    // The two steps lie on either side of the delay: 0.05 seconds after the deletion the text must
    // still be missing, and at 0.11 seconds it must be there.
    advance(0.05);
    EXPECT_TRUE(page->tableHeaderText().empty());
    advance(0.06);
    EXPECT_EQ(page->tableHeaderText(), "There are no contexts to display.\nTap + to add your first context.");
    EXPECT_EQ(*changes, 0);   // a deletion is announced when the page is left
}

TEST_F(GroupSettingsTest, GoalsAreGroupedByLevelUnderTheirHeadersWithoutArchivedOnes) {
    // Levels 0, 1 and 2 become the lifelong, long-term and short-term groups. The two goals of
    // level 2 are saved with "Paint the shed" first, yet "Call Sam" is shown above it, so the
    // order within a group is not the order of saving.
    goal("Be kind", 0);
    goal("Learn Dutch", 1);
    goal("Old plan", 1, true);
    goal("Paint the shed", 2);
    goal("Call Sam", 2);
    openSettings(false);
    auto* page = open("Goals");
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(shownTitles(*page), (Titles{{"Be kind"}, {"Learn Dutch"}, {"Call Sam", "Paint the shed"}}));
    std::vector<std::string> headers;
    for (const auto& g : page->groups()) headers.push_back(g->headerText());
    EXPECT_EQ(headers, (std::vector<std::string>{"Lifelong Goals", "Long-term Goals", "Short-term Goals"}));
    EXPECT_TRUE(page->tableHeaderText().empty());

    // No goals: one group, no header, the empty text.
    EXPECT_EQ(GroupSettings::groupListForType(15).size(), 1u);
    EXPECT_TRUE(GroupSettings::groupListForType(15)[0]->headerText().empty());
}

// Without an account there is nothing to sync: leaving asks no sync, so no
// "You have not setup synchronization yet" comes up.
TEST_F(GroupSettingsTest, LeavingPostsTheSettingsChangeAndAsksASyncOnlyWithSyncOnEditAndAnAccount) {
    struct Case {
        bool syncOnEdit, account;
        int syncs;
    } cases[] = {{false, true, 0}, {true, true, 1}, {true, false, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.syncOnEdit) + " " + std::to_string(c.account));
        if (c.account) {
            startServiceLoggedIn();
        } else {
            // The round before this one logged in, so the login has to be taken away again for the
            // case without an account.
            PZPrefs::loginUseridRemove();
        }
        // The flag is stored the other way round: a case with syncOnEdit true stores false here.
        PZPrefs::setSyncOnEditType(!c.syncOnEdit);   // the stored flag is "sync on edit off"
        openSettings(false);
        ASSERT_NE(open("Contexts"), nullptr);
        // The counters start only after the page is open, so that what opening it posts is not
        // counted with what leaving it posts.
        int* changes = count(NotificationContextSettingsChanged);
        int* syncs = count(NotificationSyncNow);
        int* others = count(NotificationFolderSettingsChanged);
        ASSERT_TRUE(platform::Driver::back().ok);
        // A sync that was asked for runs on after the page is left. It has to end before the
        // counts are read and before the next round sets up its own account state.
        waitForSyncEnd();
        EXPECT_EQ(*changes, 1);
        EXPECT_EQ(*syncs, c.syncs);
        EXPECT_EQ(*others, 0);
        if (!c.account) {
            EXPECT_TRUE(platform::AlertView::visibleAlerts().empty());
        }
        // The rounds share one process, so alerts and notification state are cleared here;
        // otherwise they could reach the counts of the next case.
        platform::AlertView::reset();
        platform::NotificationCenter::defaultCenter().reset();
    }
}

TEST_F(GroupSettingsTest, AddingAndEditingGoThroughTheAddScreen) {
    openSettings(false);
    auto* page = open("Folders");
    ASSERT_NE(page, nullptr);
    int* changes = count(NotificationFolderSettingsChanged);
    // The help count is kept by a shared manager, so the test compares with its value at the start
    // and not with zero.
    const long hints = PZUserHelpManager::sharedUserHelpManager().helpCountForKey(0);

    // + opens the add screen for folders; Cancel answers no group: nothing posted.
    ASSERT_TRUE(tap("+"));
    auto* screen = presentedAddScreen(*page);
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->groupType(), 1);
    ASSERT_NE(screen->groupItem(), nullptr) << "a new, unsaved folder";
    EXPECT_EQ(screen->groupItem()->rowid(), 0u);
    EXPECT_EQ(PZUserHelpManager::sharedUserHelpManager().helpCountForKey(0), hints + 1);
    // Cancelling is run through to idle so that the dismissal is over before the checks. From here
    // on the screen pointer is stale, and it is fetched again after the next tap.
    screen->cancelAction();
    runUntilIdle();
    EXPECT_EQ(page->addScreen(), nullptr);
    EXPECT_EQ(page->presentedViewController(), nullptr);
    EXPECT_EQ(page->navigationController()->presentedViewController(), nullptr);
    EXPECT_EQ(*changes, 0);
    EXPECT_EQ(page->tableHeaderText(), "There are no folders to display.\nTap + to add your first folder.");

    // Done answers the saved folder: shown, recently used, announced.
    ASSERT_TRUE(tap("+"));
    screen = presentedAddScreen(*page);
    ASSERT_NE(screen, nullptr);
    // The test saves the folder itself and then calls the page's delegate method, in place of
    // typing into the add screen and pressing Done.
    auto work = saved<Folder>("Work");
    page->addGroupViewControllerDidFinishWithNewGroupItem(*screen, work);
    runUntilIdle();
    EXPECT_EQ(page->navigationController()->presentedViewController(), nullptr);
    EXPECT_EQ(shownTitles(*page)[1], std::vector<std::string>{"Work"});
    EXPECT_TRUE(page->tableHeaderText().empty());
    EXPECT_EQ(*changes, 1);
    auto used = MostRecentlyUsedPrefs::sharedObject().mostRecentlyUsedGroupsOfType(1);
    ASSERT_TRUE(used && !used->empty());
    EXPECT_EQ((*used)[0].integerValue(), work->rowid());

    // The disclosure edits the row's folder; the renamed folder shows.
    ASSERT_TRUE(tap("Work"));
    screen = presentedAddScreen(*page);
    ASSERT_NE(screen, nullptr);
    // This compares pointers: the screen edits the very record saved above, so the rename made
    // below is a change to the object the page was given.
    EXPECT_EQ(screen->groupItem(), work);
    EXPECT_EQ(PZUserHelpManager::sharedUserHelpManager().helpCountForKey(0), hints + 2);
    work->setName("Office");
    work->save();
    // Adding and editing answer through the same method. For a record that is listed already the
    // row count must stay at one, with the new name in place of the old.
    page->addGroupViewControllerDidFinishWithNewGroupItem(*screen, work);
    runUntilIdle();
    EXPECT_EQ(shownTitles(*page)[1], std::vector<std::string>{"Office"});
    EXPECT_EQ(*changes, 2);
}

TEST_F(GroupSettingsTest, OnATabletTheAddButtonSitsOnTheDetailBarAndTheAddScreenIsAFormSheet) {
    openSettings(true);
    auto* page = open("Contexts");
    ASSERT_NE(page, nullptr);
    ASSERT_NE(page->addGroupButton(), nullptr);
    EXPECT_EQ(page->navigationItem().rightBarButtonItem(), nullptr);
    EXPECT_EQ(page->addGroupButton()->tag(), 2);
    ASSERT_TRUE(tap("+"));
    auto* screen = presentedAddScreen(*page);
    ASSERT_NE(screen, nullptr);
    // On a tablet the sheet is presented by the master settings screen and not by the page, so
    // that is where its presence and its dismissal are checked.
    EXPECT_EQ(masterSettings_->presentedViewController(), screen->navigationController());
    EXPECT_EQ(screen->navigationController()->modalPresentationStyle(), platform::ModalPresentationStyle::FormSheet);
    auto errands = saved<Context>("Errands");
    page->addGroupViewControllerDidFinishWithNewGroupItem(*screen, errands);
    runUntilIdle();
    EXPECT_EQ(masterSettings_->presentedViewController(), nullptr);
    EXPECT_EQ(shownTitles(*page), (Titles{{"Errands"}}));
}

TEST_F(GroupSettingsTest, DeletingTheDefaultGroupLeavesNoDefault) {
    // Observing has to start before the deletions, because the default is reset in answer to them.
    DefaultGroupReset::startObserving();
    auto work = saved<Folder>("Work");
    auto home = saved<Folder>("Home");
    PZPrefs::setDefaultFolder(work->rowid());
    openSettings(false);
    ASSERT_NE(open("Folders"), nullptr);
    // Home is listed above Work, so it is row 1 first. Once it has gone Work moves up to row 1,
    // which is why both deletions use the same path.
    ASSERT_TRUE(deleteRow(IndexPath::indexPathForRow(1, 1)));   // Home: not the default
    EXPECT_EQ(PZPrefs::defaultFolder(), static_cast<long>(work->rowid()));
    ASSERT_TRUE(deleteRow(IndexPath::indexPathForRow(1, 1)));   // Work
    EXPECT_EQ(PZPrefs::defaultFolder(), 0);
    // A new task takes its folder from the default, so this shows that the reset reaches new tasks
    // and not just the stored preference.
    EXPECT_EQ(Task::taskWithPresets(nullptr)->folder(), 0);
}

}  // namespace
