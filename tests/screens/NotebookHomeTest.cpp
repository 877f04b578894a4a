// The notebook home screens on a seeded database: "All Notes" and the header
// picture, the Folder section (help row, recent folders with "Any Folder" and
// "No Folder", or "More...") and the Recent section, opening and closing
// sections and keeping them open, a deleted recent folder leaving, opening
// lists, the quick-add sheet closing after save and cancel on both devices,
// the saved notebook stack restored (and finished, so that the tasks home
// does not send the user back), and the table-framework home.

#include <gtest/gtest.h>

#include "navigation/AppState.hpp"
#include "app/MasterViewController.hpp"
#include "navigation/MostRecentlyUsedPrefs.hpp"
#include "app/PZPlinkoraSingleton.hpp"
#include "platform/Device.hpp"
#include "platform/NavigationController.hpp"
#include "platform/NotificationCenter.hpp"
#include "screens/notebook_settings/NotebookControllerS1.hpp"
#include "screens/notebook_settings/NotebookListViewControllerS1.hpp"
#include "screens/notebook_settings/NotebookPageDetailControllerS1.hpp"
#include "screens/notebook_settings/NotebookViewControllerS1.hpp"
#include "screens/notebook_settings/ObjectListNavigationBar.hpp"
#include "screens/tasklists/GroupListControllerS1.hpp"
#include "screens/tasklists/TaskListNotifications.hpp"
#include "shell/PZPrefs.hpp"
#include "store/Folder.hpp"
#include "store/Notebook.hpp"
#include "store/Tag.hpp"
#include "sync/SyncBarController.hpp"
#include "shell/UserObjects.hpp"
#include "tests/screens/ListScreenFixture.hpp"
#include "ui/GroupCellS1.hpp"

namespace {

using platform::IndexPath;

// Section 0 holds "All Notes" and the picture. These numbers hold while folders are shown; with
// folders hidden, Recent moves up to section 1 and the tests use the number directly.
constexpr std::int32_t kFolderSection = 1, kRecentSection = 2;

// Builds a notebook home in a real window and drives it through its table, headers and appearance
// calls. Screens, restore state and preferences are kept outside the home object, so they are
// reset around each test.
class NotebookHomeTest : public ListScreenFixture {
protected:
    void SetUp() override {
        ListScreenFixture::SetUp();
        // Both pages are in no folder and there are no folders at all, so the Folder section
        // starts with its help row until a test calls addFolders.
        prepare("DELETE FROM folders; DELETE FROM notebook;"
                "INSERT INTO notebook (pk, name, folder) VALUES (1, 'Plans', 0), (2, 'Recipes', 0);");
        // Opened list screens are kept for reuse beyond the home that opened them. A test that
        // began with a kept screen could find another test's list at the top of its stack.
        forgetScreens();
        MostRecentlyUsedPrefs::sharedObject().clearAll();
        PZPrefs::setSyncOnEditType(false);
        // The sign of an entry tells whether the field is shown. Here 1 is positive and the Folder
        // section appears; the tests that put -1 in its place see it disappear.
        PZPrefs::setFieldDisplayOrder({1, 2, 5, 9, 12, -3, -4, -6, -7, -8, -10, -11, -13, -14, -15, -16});
        platform::Device::setKind(platform::DeviceKind::Phone);
        // The home looks for a saved stack when it appears. One left behind would push a screen
        // during show() and upset the counts of controllers.
        AppState::sharedAppState().clearRestore();
    }
    void TearDown() override {
        auto& coordinator = PZPlinkoraSingleton::sharedPZPlinkora();
        coordinator.setNoteBookNavigationController(nullptr);
        coordinator.setTaskNavigationController(nullptr);
        coordinator.setMasterTaskViewController(nullptr);
        // Navigation is null in a test that never calls show(), hence the first check. A sheet
        // still presented is dismissed while its presenter is alive.
        if (navigation && navigation->modalViewController()) navigation->dismissModalViewControllerAnimated(false);
        coordinator.setMasterNoteBookViewController(nullptr);
        // Released from the outside in: the window holds the container, the container the stack,
        // and the stack the home.
        window.reset();
        master.reset();
        navigation.reset();
        home.reset();
        AppState::sharedAppState().clearRestore();
        platform::Device::setKind(platform::DeviceKind::Phone);
        forgetScreens();
        ListScreenFixture::TearDown();
    }
    static void forgetScreens() {
        NotebookListViewControllerS1::forgetScreens();
        GroupListControllerS1::forgetScreens();
    }
    // A new home at the root of the notebook stack, shown in a window (on a
    // tablet in the notebook container), loaded and appeared.
    void show() {
        // The device kind must be set before this call, because it decides whether the stack or a
        // tablet container around it becomes the window's root. The coordinator learns of the
        // stack before the window shows it.
        home = std::make_shared<NotebookViewControllerS1>();
        navigation = std::make_shared<platform::NavigationController>(home);
        PZPlinkoraSingleton::sharedPZPlinkora().setNoteBookNavigationController(navigation);
        window = std::make_shared<platform::Window>(platform::Screen::bounds());
        if (platform::Device::isPad()) {
            master = std::make_shared<MasterNotebookPageViewController>(navigation);
            PZPlinkoraSingleton::sharedPZPlinkora().setMasterNoteBookViewController(master);
            window->setRootViewController(master);
        } else {
            window->setRootViewController(navigation);
        }
        window->makeKeyAndVisible();
        runUntilIdle();
        appear();
    }
    // Stands for a return to the home: it runs the appearance step by hand, which rebuilds the
    // sections. The layout afterwards makes cells and header views available to the checks.
    void appear() {
        home->view();
        home->viewWillAppear(false);
        home->table()->layoutIfNeeded();
    }
    // Reads the section's data, so it gives the titles of a closed section too. Table sections
    // count from 1 below the top one, and bottomData from 0, hence the subtraction. Compare
    // shownRows, which is 0 for a closed section.
    std::vector<std::string> entries(int section) {
        std::vector<std::string> titles;
        const auto& item = home->bottomData()[static_cast<std::size_t>(section - 1)];
        for (const auto& row : *item.groupList()) titles.push_back(row.title().value_or(""));
        return titles;
    }
    int shownRows(int section) { return home->table()->numberOfRowsInSection(section); }
    // The table may have no view for a header at the moment, in which case one is made through the
    // delegate call; `made` keeps it alive until the toggle is done. A failed ASSERT in a helper
    // leaves just the helper, and the test goes on.
    void tapHeader(int section) {
        auto* header = dynamic_cast<FieldListSectionHeaderView*>(home->table()->headerViewForSection(section));
        std::shared_ptr<platform::View> made;
        if (!header) {
            made = home->tableViewViewForHeaderInSection(*home->table(), section);
            header = dynamic_cast<FieldListSectionHeaderView*>(made.get());
        }
        ASSERT_NE(header, nullptr);
        header->toggleSectionList();
    }
    // Folders named so, in this order (the recently used list is topped up from them).
    static void addFolders(std::initializer_list<const char*> names) {
        for (const char* name : names) {
            auto folder = Folder::emptyFolder();
            folder->setName(std::string(name));
            folder->save();
        }
    }
    // These are list types, not section numbers, so they keep their meaning when a hidden section
    // shifts the others. The result is empty when nothing has been stored yet.
    std::vector<std::int64_t> storedOpenSections() {
        std::vector<std::int64_t> types;
        if (auto stored = PZPrefs::notebookExpandedFields())
            for (const auto& v : *stored) types.push_back(v.integerValue());
        return types;
    }
    // A saved notebook stack: the notebook screens, then `above`; restoring.
    static void saveStack(std::optional<StateItem> above) {
        // The notebook's own item is at the bottom of each saved stack, and `above` is the screen
        // that was open over it. With nullopt the user had been on the home itself.
        auto own = AppState::stateItemWithType(StateItem::Notebook);
        AppState::sharedAppState().clearRestore();
        PZPrefs::setStartPageName("WhereverIWas");
        UserObjects::setObjectArray(std::vector<StateItem>{own}, AppState::kRestoreStateKey);
        // Overwrites the one-item array just stored under the same key.
        if (above) UserObjects::setObjectArray(std::vector<StateItem>{own, *above}, AppState::kRestoreStateKey);
        // Must come after the array is stored: this is what turns the saved items into a restore
        // that the home's next appearance picks up.
        AppState::sharedAppState().resetRestore();
    }
    // The raw pointer is good for as long as the controller stays on the stack, so it should be
    // fetched again after a pop.
    platform::ViewController* top() { return navigation->viewControllers().back().get(); }

    std::shared_ptr<NotebookViewControllerS1> home;
    std::shared_ptr<platform::NavigationController> navigation;
    std::shared_ptr<platform::Window> window;
    std::shared_ptr<MasterNotebookPageViewController> master;
};

// Looks at a fresh home with both sections closed, then opens the Folder section to reach its help
// row.
TEST_F(NotebookHomeTest, AllNotesThePictureAndTheFolderAndRecentSections) {
    show();
    auto& table = *home->table();
    ASSERT_EQ(home->topData().size(), 1u);
    EXPECT_EQ(home->topData()[0].pageName(), "NotebookAll");
    // Group -1 means all pages. It differs from 0, which is the group of pages without a folder.
    EXPECT_EQ(home->topData()[0].groupID(), -1);
    EXPECT_EQ(table.numberOfSections(), 3);
    // Two rows for one entry in topData: the second row is the picture, which has no entry of its
    // own.
    EXPECT_EQ(shownRows(0), 2);
    EXPECT_EQ(table.heightOfRow(IndexPath::indexPathForRow(0, 0)), 45);
    EXPECT_EQ(table.heightOfRow(IndexPath::indexPathForRow(1, 0)), 26);
    auto* top = dynamic_cast<GroupCellS1*>(table.cellForRowAtIndexPath(IndexPath::indexPathForRow(0, 0)));
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->title(), "All Notes");
    EXPECT_EQ(home->navigationItem().rightBarButtonItem()->title(), "Add Note");

    // The picture row never highlights nor opens anything.
    const IndexPath picture = IndexPath::indexPathForRow(1, 0);
    EXPECT_EQ(home->tableViewWillSelectRowAtIndexPath(table, picture), std::nullopt);
    EXPECT_EQ(table.cellForRowAtIndexPath(picture)->selectionStyle(), platform::TableViewCellSelectionStyle::None);
    // Taps the row although the delegate has refused its selection, to see that the refusal is
    // honoured and nothing is pushed.
    table.tapRow(picture);
    runUntilIdle();
    EXPECT_EQ(navigation->viewControllers().size(), 1u);

    // Both closed; no folder used yet: only the help row, which cannot be selected.
    EXPECT_EQ(home->bottomData()[0].title(), "Folder");
    EXPECT_EQ(home->bottomData()[1].title(), "Recent");
    EXPECT_EQ(shownRows(kFolderSection), 0);
    // The help text is already in the data while the closed section shows no rows; opening it
    // below makes that one row visible.
    EXPECT_EQ(entries(kFolderSection),
              std::vector<std::string>{"You have no folders.\nTo add one, go into the Settings section"});
    EXPECT_EQ(entries(kRecentSection), (std::vector<std::string>{"Added", "Modified"}));
    tapHeader(kFolderSection);
    EXPECT_EQ(shownRows(kFolderSection), 1);
    const IndexPath help = IndexPath::indexPathForRow(0, kFolderSection);
    EXPECT_EQ(home->tableViewWillSelectRowAtIndexPath(table, help), std::nullopt);
    table.tapRow(help);
    runUntilIdle();
    EXPECT_EQ(navigation->viewControllers().size(), 1u);
}

// The cases build on each other, as folders pile up: 1 folder and two fixed rows make 3, 4 folders
// make 6. With 5 folders a single "More..." replaces the two fixed rows, which is 6 again, and a
// sixth folder changes nothing.
TEST_F(NotebookHomeTest, RecentFoldersEndWithAnyAndNoFolderOrWithMoreAtFive) {
    show();
    struct Case {
        std::initializer_list<const char*> added;
        std::size_t rows;
        std::vector<std::string> tail;
    };
    const Case cases[] = {
        {{"Work"}, 3, {"Any Folder", "No Folder"}},
        {{"Home", "Garden", "Car"}, 6, {"Any Folder", "No Folder"}},
        {{"Books"}, 6, {"More..."}},
        {{"Music"}, 6, {"More..."}},   // still five at most
    };
    for (const Case& c : cases) {
        addFolders(c.added);
        // Saving a folder does not go through the home, so the section is rebuilt here as on a
        // return to the screen.
        appear();
        const auto titles = entries(kFolderSection);
        ASSERT_EQ(titles.size(), c.rows);
        // Compares just the end of the list, where the fixed rows are. The folders before them are
        // covered by the count alone.
        EXPECT_EQ(std::vector<std::string>(titles.end() - static_cast<std::ptrdiff_t>(c.tail.size()), titles.end()), c.tail);
        EXPECT_EQ(home->bottomData()[0].subgroupCount(), static_cast<std::int32_t>(c.rows));
    }
    // "More..." opens the group list of all folders.
    tapHeader(kFolderSection);
    // Row 5 is the sixth row, right after the five folders.
    home->table()->tapRow(IndexPath::indexPathForRow(5, kFolderSection));
    runUntilIdle();
    auto* groups = dynamic_cast<GroupListControllerS1*>(top());
    ASSERT_NE(groups, nullptr);
    EXPECT_EQ(groups->itemDescriptor().displayListTypeRaw(), PZListTypeNotebookFolder);
}

// The folder is destroyed while its own list is on top of the home. The section has to notice on
// the way back, since no tap on the home follows.
TEST_F(NotebookHomeTest, ADeletedRecentFolderLeavesTheSectionOnReturn) {
    addFolders({"Work", "Home"});
    auto first = Folder::findGroupWithName("Home");
    ASSERT_NE(first, nullptr);
    // Marks "Home" as used, which puts it before "Work" although it was added later. Row 0 below
    // is therefore the folder that gets destroyed.
    MostRecentlyUsedPrefs::sharedObject().setUsedGroupOfType(PZListTypeNotebookFolder,
                                                             static_cast<std::int32_t>(first->rowid()));
    show();
    tapHeader(kFolderSection);
    // Two folders followed by "Any Folder" and "No Folder".
    EXPECT_EQ(shownRows(kFolderSection), 4);
    home->table()->tapRow(IndexPath::indexPathForRow(0, kFolderSection));
    runUntilIdle();
    ASSERT_EQ(navigation->viewControllers().size(), 2u);
    first->destroyAndDontQueueForRemoteDelete();
    // No appear() here: the pop itself has to bring the home's update about. It leaves "Work" and
    // the two fixed rows, so 3 rows in place of 4.
    navigation->popViewControllerAnimated(false);
    runUntilIdle();
    EXPECT_EQ(entries(kFolderSection), (std::vector<std::string>{"Work", "Any Folder", "No Folder"}));
    EXPECT_EQ(shownRows(kFolderSection), 3);
}

// Follows the stored list of open sections through three taps, then checks that a newly built home
// reads it back.
TEST_F(NotebookHomeTest, AHeaderTappedTwiceReturnsAndStoresTheOpenSectionsEachTime) {
    show();
    tapHeader(kRecentSection);
    EXPECT_EQ(shownRows(kRecentSection), 2);
    EXPECT_EQ(storedOpenSections(), std::vector<std::int64_t>{PZListTypeRecentNotes});
    // An open last header has position 2. After closing it takes 3, but only once the closing
    // animation is over, so the check further down moves the clock first.
    EXPECT_EQ(home->lastHeader()->position(), 2);
    tapHeader(kFolderSection);
    // The list is stored in section order and not in the order of the taps: Recent was opened
    // first, yet Folder comes before it.
    EXPECT_EQ(storedOpenSections(), (std::vector<std::int64_t>{PZListTypeNotebookFolder, PZListTypeRecentNotes}));
    tapHeader(kRecentSection);
    EXPECT_EQ(shownRows(kRecentSection), 0);
    EXPECT_EQ(storedOpenSections(), std::vector<std::int64_t>{PZListTypeNotebookFolder});
    // The last header has its closed look once the 0.25 s have passed.
    advance(0.3);
    EXPECT_EQ(home->lastHeader()->position(), 3);

    // A new process opens the folder section again.
    navigation.reset();
    // With the old home and its stack gone, the stored preference is the one thing that can tell
    // the next home which section to open.
    home.reset();
    show();
    // One row, the help row, since this test adds no folders.
    EXPECT_EQ(shownRows(kFolderSection), 1);
    EXPECT_EQ(shownRows(kRecentSection), 0);
}

// Hiding folders removes the section instead of leaving it empty, and Recent becomes the first
// section below the top.
TEST_F(NotebookHomeTest, WithFoldersHiddenOnlyRecentRemainsAndARestoreOpensItsList) {
    PZPrefs::setFieldDisplayOrder({-1, 2, 5, 9, 12});
    // The stored value names a section that will not exist. It must neither open Recent in its
    // place nor upset the table.
    PZPrefs::setNotebookExpandedFields({platform::Value(std::int64_t{PZListTypeNotebookFolder})});
    show();
    ASSERT_EQ(home->bottomData().size(), 1u);
    EXPECT_EQ(home->bottomData()[0].displayListTypeRaw(), PZListTypeRecentNotes);
    EXPECT_EQ(shownRows(1), 0);   // the stored folder section is not there
    auto header = home->tableViewViewForHeaderInSection(*home->table(), 1);
    // A section that is both first and last has a header position of its own, 7, apart from the 2
    // and 3 of a last header below another.
    EXPECT_EQ(std::static_pointer_cast<FieldListSectionHeaderView>(header)->position(), 7);

    // A saved list page other than all notes and the folder lists opens the Recent section's list.
    for (const char* page : {"NotebookRecentList", "NotebookSomethingElse"}) {
        // The first name belongs to the recent list; the second is made up and shows that an
        // unknown page name ends in the same place.
        StateItem saved = AppState::stateItemWithType(StateItem::Page);
        saved.setPageName(std::string(page));
        saveStack(saved);
        // The home is already on screen, so its appearance is called by hand; this is the step
        // that takes up the saved stack.
        home->viewDidAppear(false);
        runUntilIdle();
        auto* groups = dynamic_cast<GroupListControllerS1*>(top());
        ASSERT_NE(groups, nullptr) << page;
        EXPECT_EQ(groups->itemDescriptor().displayListTypeRaw(), PZListTypeRecentNotes);
        // An empty restore stack means that the restore has ended. Were it left over, another home
        // would take it for work still to be done.
        EXPECT_TRUE(AppState::sharedAppState().restoreStack().empty());
        navigation->popToRootViewControllerAnimated(false);
        runUntilIdle();
    }
}

// Each case saves a stack, lets the home appear and counts the controllers: 1 when nothing was
// open above the home, otherwise 2. After the loop comes a stack that does not belong to the
// notebook.
TEST_F(NotebookHomeTest, ARestoredNotebookStackOpensItsScreenAndEndsTheRestore) {
    show();
    struct Case {
        const char* name;
        std::optional<StateItem> above;
        std::size_t screens;
    };
    StateItem page = AppState::notebookPageWithID(1);
    // There is no folder with id 1 in this database. The list opens all the same, so restoring a
    // folder list does not depend on its folder still being there.
    StateItem folder = AppState::notebookFolderListWithID(1);
    StateItem recent = AppState::groupListWithType(PZListTypeRecentNotes, 2);
    StateItem all = AppState::pageForListType(PZListTypeAllNotes);
    const Case cases[] = {{"home only", std::nullopt, 1}, {"page", page, 2},
                          {"folder list", folder, 2}, {"recent list", recent, 2}, {"all notes", all, 2}};
    for (const Case& c : cases) {
        saveStack(c.above);
        home->viewDidAppear(false);
        runUntilIdle();
        EXPECT_EQ(navigation->viewControllers().size(), c.screens) << c.name;
        EXPECT_TRUE(AppState::sharedAppState().restoreStack().empty()) << c.name;
        if (c.screens > 1) {
            // A single page is saved with the same type as the notebook home, so the type
            // separates the detail screen from the lists, not the page from the home.
            if (c.above->type() == StateItem::Notebook) {
                auto* detail = dynamic_cast<NotebookPageDetailControllerS1*>(top());
                ASSERT_NE(detail, nullptr);
                EXPECT_EQ(detail->pageID(), 1u);
            } else {
                auto* list = dynamic_cast<NotebookListViewControllerS1*>(top());
                ASSERT_NE(list, nullptr) << c.name;
                if (c.above == recent) {
                    // Group 2 of the recent notes is "Modified", the second row of the section, so
                    // the restore has to carry the group along with the list type.
                    EXPECT_EQ(list->descripter().groupID(), 2) << c.name;
                }
                if (c.above == recent) {
                    EXPECT_EQ(list->descripter().displayListTypeRaw(), PZListTypeRecentNotes);
                }
                if (c.above == folder) {
                    EXPECT_EQ(list->descripter().displayListTypeRaw(), PZListTypeNotebookFolder);
                }
            }
        }
        // Back to the home alone, so that the next case's count does not include this one's
        // screen.
        navigation->popToRootViewControllerAnimated(false);
        runUntilIdle();
    }
    // A saved stack of the tasks tab is left for the tasks home.
    AppState::sharedAppState().clearRestore();
    // The bottom item is the tasks home and there is no notebook item. The notebook home must
    // leave it untouched: still restoring, with its one item in place.
    UserObjects::setObjectArray(std::vector<StateItem>{AppState::stateItemWithType(StateItem::TasksHome)},
                                AppState::kRestoreStateKey);
    AppState::sharedAppState().resetRestore();
    home->viewDidAppear(false);
    EXPECT_TRUE(AppState::sharedAppState().restoring());
    EXPECT_EQ(AppState::sharedAppState().restoreStack().size(), 1u);
}

TEST_F(NotebookHomeTest, ARowOpensItsPageListAndKeepsTheScreen) {
    show();
    tapHeader(kRecentSection);
    auto& table = *home->table();
    // Row 1 is "Modified" and opens group 2: the recent groups count from 1, the rows from 0.
    table.tapRow(IndexPath::indexPathForRow(1, kRecentSection));
    runUntilIdle();
    ASSERT_EQ(navigation->viewControllers().size(), 2u);
    // Held as a shared pointer so that the screen stays alive after the pop. With a raw pointer, a
    // new screen at the same address could pass for the old one.
    auto opened = navigation->viewControllers().back();
    auto* list = dynamic_cast<NotebookListViewControllerS1*>(opened.get());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->descripter().displayListTypeRaw(), PZListTypeRecentNotes);
    EXPECT_EQ(list->descripter().groupID(), 2);
    navigation->popViewControllerAnimated(false);
    runUntilIdle();
    table.tapRow(IndexPath::indexPathForRow(1, kRecentSection));
    runUntilIdle();
    // The second tap shows the same object and does not build another, so a kept list must be able
    // to appear more than once.
    EXPECT_EQ(navigation->viewControllers().back(), opened);
    navigation->popViewControllerAnimated(false);
    runUntilIdle();

    // A header's disclosure button opens the section's group list.
    auto* header = dynamic_cast<FieldListSectionHeaderView*>(table.headerViewForSection(kRecentSection));
    ASSERT_NE(header, nullptr);
    // The same header has two actions: toggling opens the section in place, while the disclosure
    // button pushes the list of its groups.
    header->disclosureAction();
    runUntilIdle();
    EXPECT_NE(dynamic_cast<GroupListControllerS1*>(top()), nullptr);
}

// Runs cancel and then save on each device with everything rebuilt in between. The sheet's
// presenting controller is checked, not a particular presenter, as that differs between the
// devices.
TEST_F(NotebookHomeTest, TheQuickAddSheetClosesAfterSaveAndCancelOnBothDevices) {
    PZPrefs::setLoginUserid("u1");
    auto& bar = SyncBarController::sharedController();
    bar.setSyncInProgress(true);   // requests wait in the queue
    for (auto kind : {platform::DeviceKind::Phone, platform::DeviceKind::Tablet}) {
        platform::Device::setKind(kind);
        show();
        // Cancel: only dismissed.
        home->showQuickAddNoteController();
        runUntilIdle();
        auto sheet = home->quickAddNoteController();
        ASSERT_NE(sheet, nullptr);
        ASSERT_NE(sheet->presentingViewController(), nullptr);
        sheet->cancelButton()->press();
        runUntilIdle();
        EXPECT_EQ(sheet->presentingViewController(), nullptr);
        // Save: the page opens, the sheet is dismissed (kept for the next time).
        home->showQuickAddNoteController();
        runUntilIdle();
        // The sheet object survives both the cancel and a new presentation, so the test can go on
        // using the pointer it took earlier.
        EXPECT_EQ(home->quickAddNoteController(), sheet);
        sheet->titleTextController()->textView()->typeText("from the home");
        sheet->saveButton()->press();
        runUntilIdle();
        EXPECT_EQ(sheet->presentingViewController(), nullptr);
        // The page is looked up by name, and the row is deleted at the end of the round. Otherwise
        // the tablet round would find two pages of that name.
        auto pages = PlinkoraDB::sharedDB().findBySQL("SELECT pk FROM notebook WHERE name='from the home'");
        ASSERT_EQ(pages.size(), 1u);
        const auto rowid = static_cast<std::uint32_t>(pages[0]["pk"].integerValue());
        if (kind == platform::DeviceKind::Phone) {
            auto* detail = dynamic_cast<NotebookPageDetailControllerS1*>(top());
            ASSERT_NE(detail, nullptr);
            EXPECT_EQ(detail->pageID(), rowid);
        }
        PlinkoraDB::sharedDB().executeSQL("DELETE FROM notebook WHERE pk=" + std::to_string(rowid));
        // The container is taken from the coordinator before it is released, and the loop then
        // runs once more so that pending work ends before the next device is set up.
        PZPlinkoraSingleton::sharedPZPlinkora().setMasterNoteBookViewController(nullptr);
        window.reset();
        master.reset();
        navigation.reset();
        home.reset();
        runUntilIdle();
    }
    // The sync bar is shared and this fixture's TearDown does not touch it, so the flag is put
    // back here.
    bar.setSyncInProgress(false);
}

// Calls the home's callback directly, in place of the sheet, to try a repeated page, an unusual
// list type and a null page.
TEST_F(NotebookHomeTest, EveryPageTheSheetReportsIsSyncedOnceAndOpened) {
    PZPrefs::setLoginUserid("u1");
    auto& bar = SyncBarController::sharedController();
    bar.setSyncInProgress(true);
    show();
    auto page = Notebook::findNotebookWithID(2);
    // The sheet reports a page with list type 0, from either of its buttons.
    home->modelObjectAdded(page, 0);
    runUntilIdle();
    auto queued = bar.notesToSync();
    EXPECT_EQ(std::count(queued.begin(), queued.end(), 2), 1);
    // Task and note requests wait in separate queues; a page must not end up among the tasks.
    EXPECT_EQ(bar.toSync(), std::vector<std::int32_t>{}) << "no task sync";
    EXPECT_NE(dynamic_cast<NotebookPageDetailControllerS1*>(top()), nullptr);
    // The same page comes again with a list type that fits no list. The page is still accepted,
    // and its entry in the queue stays a single one.
    home->modelObjectAdded(page, 999);
    runUntilIdle();
    queued = bar.notesToSync();
    EXPECT_EQ(std::count(queued.begin(), queued.end(), 2), 1) << "queued once";
    // A cancelled sheet reports nothing to sync or open.
    const auto before = navigation->viewControllers().size();
    home->modelObjectAdded(nullptr, 0);
    runUntilIdle();
    // Compared with the count taken just before, because the pages opened above are still on the
    // stack.
    EXPECT_EQ(navigation->viewControllers().size(), before);
    bar.setSyncInProgress(false);
}

// The home built on the table framework has its own rows and its own way of restoring, and differs
// from the other home in how it treats a saved recent list.
TEST_F(NotebookHomeTest, TheTableHomeListsAllNotesTheFoldersAndNoFolderAndRestores) {
    addFolders({"Work", "Home"});
    auto table = std::make_shared<NotebookControllerS1>();
    // Kept in the fixture's member, so that TearDown releases this stack too, although show() is
    // not used here.
    navigation = std::make_shared<platform::NavigationController>(table);
    PZPlinkoraSingleton::sharedPZPlinkora().setNoteBookNavigationController(navigation);
    table->view();
    auto groups = NotebookControllerS1::groupList();
    // One group each for all notes, the folders and the pages without a folder.
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_EQ(groups[0]->rows()[0]->title(), "All Notes");
    EXPECT_EQ(groups[0]->rows()[0]->itemDescriptor()->displayListTypeRaw(), PZListTypeAllNotes);
    EXPECT_EQ(groups[1]->headerText(), "Folders");
    EXPECT_EQ(groups[1]->rows().size(), 2u);
    EXPECT_EQ(groups[1]->rows()[0]->title(), "Home");   // in the folders' order
    EXPECT_EQ(groups[2]->rows()[0]->title(), "No Folder");
    EXPECT_EQ(groups[2]->rows()[0]->itemDescriptor()->groupID(), 0);
    for (const auto& group : groups)
        for (const auto& row : group->rows()) EXPECT_TRUE(row->isDisclosureCell());
    EXPECT_EQ(table->controllerState()->type(), StateItem::Notebook);

    // A row's disclosure opens its page list on the notebook stack.
    table->pzTableViewControllerDidSelectDisclosureRowWithData(*table, *groups[1]->rows()[1]);
    // Row 1 of the folder group is "Work": it was added first but is listed after "Home".
    runUntilIdle();
    ASSERT_EQ(navigation->viewControllers().size(), 2u);
    auto* list = dynamic_cast<NotebookListViewControllerS1*>(navigation->viewControllers().back().get());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->descripter().groupID(), groups[1]->rows()[1]->itemDescriptor()->groupID());
    EXPECT_EQ(list->title(), "Work");
    navigation->popViewControllerAnimated(false);

    // A saved recent list opens as the folder list of its row id here.
    saveStack(AppState::groupListWithType(PZListTypeRecentNotes, 3));
    table->viewDidAppear(false);
    runUntilIdle();
    ASSERT_EQ(navigation->viewControllers().size(), 2u);
    list = dynamic_cast<NotebookListViewControllerS1*>(navigation->viewControllers().back().get());
    ASSERT_NE(list, nullptr);
    // The group id 3 is carried over unchanged but is now read as a folder id. The other home
    // opens a recent list for the same kind of item.
    EXPECT_EQ(list->descripter().displayListTypeRaw(), PZListTypeNotebookFolder);
    EXPECT_EQ(list->descripter().groupID(), 3);
    EXPECT_TRUE(AppState::sharedAppState().restoreStack().empty());

    // Folders hidden: All Notes alone.
    PZPrefs::setFieldDisplayOrder({-1, 2, 5});
    // The groups are built anew from the preferences on each call, so the change shows without
    // reloading the controller. "No Folder" goes along with the folders.
    EXPECT_EQ(NotebookControllerS1::groupList().size(), 1u);
}

// Covers two small views by themselves, with no home or window around them.
TEST_F(NotebookHomeTest, TheListBarTakesTouchesOnlyInsideAndTheGroupViewIsNeverOpaque) {
    auto bar = std::make_shared<ObjectListNavigationBar>();
    bar->setFrame(platform::Rect(0, 0, 320, 44));
    // The bar is 44 high and the point is at y 80, so it lies below. The call is made for its side
    // effect: it switches the bar's interaction off.
    bar->hitTest(platform::Point{10, 80});
    EXPECT_FALSE(bar->isUserInteractionEnabled());
    // The bar was switched off by the touch before, yet a touch inside has to find it and switch
    // it on again. If the test gave up on a disabled bar, one touch outside would leave it dead.
    EXPECT_EQ(bar->hitTest(platform::Point{10, 10}), bar.get());
    EXPECT_TRUE(bar->isUserInteractionEnabled());
    GroupNavigationView view(platform::Rect(0, 0, 100, 100));
    EXPECT_FALSE(view.isOpaque());
    // The setter is accepted but has no effect, so code that sets this flag on views in general
    // cannot make the view opaque.
    view.setOpaque(true);
    EXPECT_FALSE(view.isOpaque());
}

}  // namespace
