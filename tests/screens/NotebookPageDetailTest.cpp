// The notebook page screen and its title and folder editor on a seeded
// database, the screen opened on the notebook stack of a phone's tab bar (or
// in the tablet's notebook detail pane) and driven with the driver's
// commands as a user would: the page opened in place of another, the top
// area tapped by the page's title, the title typed, returned and pasted past
// the limit, folders chosen and added, the actions, the leftover note backup
// question, deletion (also by a sync) closing the screen, and the sync of a
// changed page when the screen goes.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "navigation/AppState.hpp"
#include "app/MasterViewController.hpp"
#include "app/PZPlinkoraSingleton.hpp"
#include "platform/AlertView.hpp"
#include "platform/Device.hpp"
#include "platform/Driver.hpp"
#include "platform/NavigationController.hpp"
#include "platform/NotificationCenter.hpp"
#include "platform/Paths.hpp"
#include "platform/PopoverController.hpp"
#include "platform/ScreenRenderer.hpp"
#include "platform/SystemSound.hpp"
#include "platform/TabBarController.hpp"
#include "platform/Window.hpp"
#include "screens/editing/AddGroupController.hpp"
#include "screens/editing/FieldDetailEditor.hpp"
#include "screens/editing/Note.hpp"
#include "screens/editing/PZNoteBackup.hpp"
#include "screens/editing/PZNoteViewController.hpp"
#include "screens/notebook_settings/NotebookDetailEditorViewController.hpp"
#include "screens/notebook_settings/NotebookPageDetailControllerS1.hpp"
#include "shell/PZPrefs.hpp"
#include "store/Folder.hpp"
#include "store/Notebook.hpp"
#include "store/PlinkoraDB.hpp"
#include "store/QueuedDelete.hpp"
#include "tests/screens/ListScreenFixture.hpp"
#include "tests/support/HeldWrite.hpp"

namespace {

using platform::Driver;

// Fixture that seeds three notebook pages, builds the tabs and leaves the notebook stack in front.
// The sync bar is marked busy for the whole test, so a page handed to it stays in the queues that
// the tests read, instead of being sent.
class NotebookPageDetailTest : public ListScreenFixture {
protected:
    void SetUp() override {
        ListScreenFixture::SetUp();
        // 1 in folder Work; 2 without a folder; 3 synced (server id 77), clean.
        prepare("INSERT INTO folders (pk, name) VALUES (1, 'Work');"
                "INSERT INTO folders (pk, name) VALUES (2, 'Home');"
                "INSERT INTO notebook (pk, name, folder, note) VALUES (1, 'page one', 1, 'First note');"
                "INSERT INTO notebook (pk, name, folder) VALUES (2, 'page two', 0);"
                "INSERT INTO notebook (pk, name, folder, pzid, dirty) VALUES (3, 'synced page', 0, 77, 0);");
        showFolders(true);
        PZPrefs::setLoginUserid("u1");
        PZPrefs::setSyncOnEditType(false);
        SyncBarController::sharedController().setSyncInProgress(true);   // requests wait in the queues
        // Restore state and backup files belong to shared objects and outlive a test; both are
        // cleared so that a page opened here does not meet a leftover question or a restore that
        // is still marked as running.
        AppState::sharedAppState().clearRestore();
        PZNoteBackup::sharedObject().destroyBackupFile();
        std::filesystem::create_directories(platform::Paths::documents());
        platform::SystemSound::shared().reset();
        // Comes last, since the screens are built on the seeded rows, the preferences and the busy
        // sync bar set above.
        launch(false);
    }
    void TearDown() override {
        // Alerts, sheets and popover go while the controllers behind them still exist, then drop()
        // releases the controllers. The sync bar is marked idle only afterwards, so a screen that
        // hands over its page while going still finds it busy.
        platform::AlertView::reset();
        platform::ButtonSheet::resetAll();
        PZPlinkoraSingleton::sharedPZPlinkora().dismissPopoverAnimated(false);
        PZNoteBackup::sharedObject().destroyBackupFile();
        drop();
        SyncBarController::sharedController().setSyncInProgress(false);
        platform::Device::setKind(platform::DeviceKind::Phone);
        ListScreenFixture::TearDown();
    }

    // The tab bar of three stacks (on a tablet in their containers), the notebook tab selected.
    void launch(bool tablet) {
        // SetUp has already launched a phone, so a test that launches again must first release
        // that window and its stacks.
        drop();
        platform::Device::setKind(tablet ? platform::DeviceKind::Tablet : platform::DeviceKind::Phone);
        auto& coordinator = PZPlinkoraSingleton::sharedPZPlinkora();
        tasks = std::make_shared<platform::NavigationController>(std::make_shared<platform::ViewController>());
        notebook = std::make_shared<platform::NavigationController>(std::make_shared<platform::ViewController>());
        settings = std::make_shared<platform::NavigationController>(std::make_shared<platform::ViewController>());
        tabs = std::make_shared<platform::TabBarController>();
        // A tablet wraps the tasks and notebook stacks in master controllers, while settings goes
        // in bare. The order is the same on both devices, so index 1 below is the notebook tab
        // either way.
        if (tablet) {
            masterTasks = std::make_shared<MasterViewController>(tasks);
            masterNotebook = std::make_shared<MasterNotebookPageViewController>(notebook);
            tabs->setViewControllers({masterTasks, masterNotebook, settings});
            coordinator.setMasterTaskViewController(masterTasks);
            coordinator.setMasterNoteBookViewController(masterNotebook);
        } else {
            tabs->setViewControllers({tasks, notebook, settings});
        }
        coordinator.setTabBarController(tabs);
        coordinator.setTaskNavigationController(tasks);
        coordinator.setNoteBookNavigationController(notebook);
        window = std::make_shared<platform::Window>(platform::Screen::bounds());
        window->setRootViewController(tabs);
        window->makeKeyAndVisible();
        platform::Application::registerWindow(window);
        tabs->setSelectedIndex(1);
        // masterNotebook is null on a phone, because drop() has reset it and only the tablet
        // branch fills it.
        if (masterNotebook) masterNotebook->view();
        runUntilIdle();
    }
    void drop() {
        auto& coordinator = PZPlinkoraSingleton::sharedPZPlinkora();
        // notebook is null when SetUp's launch calls this the first time. A sheet still presented
        // is dismissed without animation before its presenter is released.
        if (notebook && notebook->modalViewController()) notebook->dismissModalViewControllerAnimated(false);
        coordinator.setMasterTaskViewController(nullptr);
        coordinator.setMasterNoteBookViewController(nullptr);
        coordinator.setTabBarController(nullptr);
        coordinator.setTaskNavigationController(nullptr);
        coordinator.setNoteBookNavigationController(nullptr);
        window.reset();
        tabs.reset();
        masterTasks.reset();
        // open() tells a tablet from a phone by this pointer; left set, it would send a later
        // phone launch to a detail pane that is no longer on screen.
        masterNotebook.reset();
        tasks.reset();
        notebook.reset();
        settings.reset();
    }

    // Opens the page through the screen's own entry point, lets the run loop settle and then looks
    // where the device shows pages: the notebook's detail pane on a tablet, the top of the stack
    // on a phone. The pointer is not owning, so it is good only while that screen lives; it is
    // null when something else is shown there.
    NotebookPageDetailControllerS1* open(std::int32_t rowid) {
        NotebookPageDetailControllerS1::showNotebookPageWithID(rowid, notebook);
        runUntilIdle();
        if (masterNotebook)
            return dynamic_cast<NotebookPageDetailControllerS1*>(masterNotebook->currentDetailViewController());
        return dynamic_cast<NotebookPageDetailControllerS1*>(notebook->topViewController());
    }
    NotebookDetailEditorViewController* editorOnTop() const {
        return dynamic_cast<NotebookDetailEditorViewController*>(notebook->topViewController());
    }
    static std::string screen() { return platform::ScreenRenderer::renderKeyWindow(); }
    // ASSERT_TRUE leaves just this helper, not the test that called it: a refused command is
    // recorded as a failure with the screen's text, and the calling test goes on to its next line.
    static void run(const std::string& command) {
        auto result = Driver::run(command);
        ASSERT_TRUE(result.ok) << command << ": " << result.message << "\n" << screen();
    }
    // Reads the row from the database instead of asking a model object, so a test sees what was
    // really saved. Values come back as text, folder 2 as "2", and a missing row gives a marker
    // that the deletion tests compare with. The column goes into the SQL as it stands, so pass
    // plain column names.
    static std::string stored(const std::string& column, int pk) {
        auto rows = PlinkoraDB::sharedDB().findBySQL("SELECT " + column + " AS v FROM notebook WHERE pk = " +
                                                     std::to_string(pk));
        return rows.empty() ? "<none>" : rows[0]["v"].stringValue();
    }
    // Must be the name under which the screen looks for a leftover backup, Note1.txt for page 1;
    // with another name the backup question would not appear.
    static std::string backupPath(int page) {
        return platform::Paths::documents() + "/Note" + std::to_string(page) + ".txt";
    }

    std::shared_ptr<platform::Window> window;
    std::shared_ptr<platform::TabBarController> tabs;
    std::shared_ptr<MasterViewController> masterTasks, masterNotebook;
    std::shared_ptr<platform::NavigationController> tasks, notebook, settings;
};

TEST_F(NotebookPageDetailTest, APageOpensInPlaceOfThePageOnTopAndShowsItsTitleFolderAndNote) {
    EXPECT_EQ(NotebookPageDetailControllerS1::showNotebookPageWithID(0, notebook), nullptr);
    EXPECT_EQ(NotebookPageDetailControllerS1::showNotebookPageWithID(-3, notebook), nullptr);
    EXPECT_EQ(NotebookPageDetailControllerS1::showNotebookPageWithID(99, notebook), nullptr);
    EXPECT_EQ(notebook->viewControllers().size(), 1u);

    auto* first = open(1);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->title(), "Note Details");
    EXPECT_EQ(first->noteView()->title()->text(), "page one");
    EXPECT_EQ(first->noteView()->folderName()->text(), "Work");
    EXPECT_FALSE(first->noteView()->folderIcon()->isHidden());
    EXPECT_NE(first->noteController()->webView()->plainText().find("First note"), std::string::npos);
    const std::string shown = screen();
    EXPECT_NE(shown.find("page one"), std::string::npos) << shown;
    EXPECT_NE(shown.find("Work"), std::string::npos) << shown;
    EXPECT_NE(shown.find("~ First note"), std::string::npos) << "the note under the top area\n" << shown;

    auto* second = open(2);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    // Page 2 was opened while page 1 was on top. Two controllers remain, the root and page 2; had
    // the page been pushed over the other, there would be three.
    ASSERT_EQ(notebook->viewControllers().size(), 2u) << "the page on top made way";
    EXPECT_EQ(second->noteView()->folderName()->text(), "No Folder");
    // With the folder field hidden the top area shows no folder.
    showFolders(false);
    // The page is already open, so the changed preference reaches it by this notification. The
    // label then turns from "No Folder" to empty, which tells a hidden field from a page without a
    // folder.
    platform::NotificationCenter::defaultCenter().post(NotificationSettingsChanged, nullptr);
    runUntilIdle();
    EXPECT_EQ(second->noteView()->folderName()->text(), "");
    EXPECT_TRUE(second->noteView()->folderIcon()->isHidden());
    run("back");
    EXPECT_EQ(notebook->viewControllers().size(), 1u);
}

TEST_F(NotebookPageDetailTest, TheTopAreaOpensTheEditorWhoseReturnSavesTheTitleWithoutTheLineBreak) {
    auto* page = open(1);
    ASSERT_NE(page, nullptr);
    run("tap page one");
    auto* editor = editorOnTop();
    ASSERT_NE(editor, nullptr) << screen();
    EXPECT_EQ(editor->title(), "Edit");
    EXPECT_EQ(editor->titleTextView()->text(), "page one");
    EXPECT_TRUE(editor->titleTextView()->isFirstResponder());
    EXPECT_EQ(editor->characterLimit(), 255u);
    // The current folder is checked.
    EXPECT_EQ(editor->rowIDsOfSelectedRows().size(), 1u);
    EXPECT_NE(screen().find("Work"), std::string::npos);
    run("type !");
    run("return");
    EXPECT_EQ(notebook->topViewController(), page) << "return closes the editor";
    EXPECT_EQ(stored("name", 1), "page one!");
    EXPECT_EQ(page->noteView()->title()->text(), "page one!");
    EXPECT_EQ(SyncBarController::sharedController().notesToSync(), (std::vector<std::int32_t>{1}));
    EXPECT_EQ(PZPlinkoraSingleton::sharedPZPlinkora().currentEditingText(), std::nullopt)
        << "the stored title is not kept for quick add";
}

TEST_F(NotebookPageDetailTest, APastedTitleKeepsTheLimitAndVibratesOncePerEditor) {
    open(2);
    run("tap page two");
    auto* editor = editorOnTop();
    ASSERT_NE(editor, nullptr);
    // Emptied first so that the paste alone fills the field: of 300 characters 255 stay. The
    // second paste finds no room and changes nothing. Both pastes exceed the limit, yet one
    // vibration is counted.
    editor->titleTextView()->setText("");
    run("paste " + std::string(300, 'x'));
    EXPECT_EQ(editor->titleTextView()->text(), std::string(255, 'x'));
    run("paste yy");
    EXPECT_EQ(editor->titleTextView()->text(), std::string(255, 'x'));
    EXPECT_EQ(platform::SystemSound::shared().vibrations(), 1);
    // A cut never splits a character of two UTF-16 units.
    editor->titleTextView()->setText(std::string(254, 'x'));
    // Room is left for one more UTF-16 unit. The pasted character needs two, 254 + 2 = 256 against
    // a limit of 255, so it is dropped whole and the text stays at 254.
    run("paste \xF0\x9F\x98\x80");   // U+1F600
    EXPECT_EQ(editor->titleTextView()->text(), std::string(254, 'x'));
    run("back");
    EXPECT_EQ(stored("name", 2), std::string(254, 'x'));
}

TEST_F(NotebookPageDetailTest, AFolderChosenOrAddedIsStoredAndACancelledAddKeepsTheFolder) {
    auto* page = open(2);
    run("tap page two");
    auto* editor = editorOnTop();
    ASSERT_NE(editor, nullptr);
    // Counts the updates that name a note. The observer is registered under the fixture's address,
    // the key by which the last line removes it; its lambda refers to this local counter.
    int announced = 0;
    platform::NotificationCenter::defaultCenter().addObserver(
        NotificationNotebookUpdated, nullptr, [&](const platform::Notification& n) {
            if (n.userInfo.count("noteID")) ++announced;
        }, this);
    // The choice is stored at once, with the editor still open, and is announced one time. One
    // selected row afterwards shows that the folder choices exclude one another.
    run("tap Home");
    EXPECT_EQ(stored("folder", 2), "2");
    EXPECT_EQ(announced, 1);
    EXPECT_EQ(editor->rowIDsOfSelectedRows().size(), 1u);

    // Add, then cancel: the folder stays.
    ASSERT_NE(editor->addButton(), nullptr);
    run("tap +");
    auto* sheet = dynamic_cast<platform::NavigationController*>(notebook->modalViewController());
    ASSERT_NE(sheet, nullptr);
    auto* add = dynamic_cast<AddGroupController*>(sheet->topViewController());
    ASSERT_NE(add, nullptr);
    EXPECT_FALSE(editor->addButton()->isEnabled());
    run("tap Cancel");
    EXPECT_EQ(notebook->modalViewController(), nullptr);
    EXPECT_EQ(stored("folder", 2), "2");
    EXPECT_TRUE(editor->addButton()->isEnabled());

    // A folder made by the add screen becomes the page's.
    run("tap +");
    auto* adding = dynamic_cast<AddGroupController*>(
        dynamic_cast<platform::NavigationController*>(notebook->modalViewController())->topViewController());
    ASSERT_NE(adding, nullptr);
    // The test makes the folder itself and calls the editor's callback as the add screen would
    // when done. save() must come first: the page stores the folder's row id, which a folder gets
    // by being saved.
    auto folder = Folder::groupWithName(std::string("Garden"));
    folder->save();
    editor->addGroupViewControllerDidFinishWithNewGroupItem(*adding, folder);
    runUntilIdle();
    EXPECT_EQ(notebook->modalViewController(), nullptr);
    EXPECT_EQ(stored("folder", 2), std::to_string(folder->rowid()));
    EXPECT_NE(screen().find("Garden"), std::string::npos) << screen();
    run("back");
    EXPECT_EQ(page->noteView()->folderName()->text(), "Garden");
    platform::NotificationCenter::defaultCenter().removeObserver(this);
}

TEST_F(NotebookPageDetailTest, WithFoldersHiddenTheTabletEditorIsTheTitleAloneInA320By140Popover) {
    launch(true);
    showFolders(false);
    auto* page = open(1);
    ASSERT_NE(page, nullptr);
    run("tap page one");
    auto& coordinator = PZPlinkoraSingleton::sharedPZPlinkora();
    ASSERT_NE(coordinator.popover(), nullptr);
    auto* editor = dynamic_cast<NotebookDetailEditorViewController*>(coordinator.popover()->contentViewController().get());
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->navTitleItem()->title(), "Edit Title");
    EXPECT_EQ(coordinator.popover()->popoverContentSize(), (platform::Size{320, 140}));
    EXPECT_EQ(editor->addButton(), nullptr);
    run("type !");
    // The popover is gone after return, so the editor pointer is not used past this line; the
    // second half of the test fetches a new one.
    run("return");
    EXPECT_EQ(coordinator.popover(), nullptr);
    EXPECT_EQ(stored("name", 1), "page one!");

    // With folders shown the tablet's editor carries its add button in its own bar.
    showFolders(true);
    run("tap page one!");
    auto* withFolders =
        dynamic_cast<NotebookDetailEditorViewController*>(coordinator.popover()->contentViewController().get());
    ASSERT_NE(withFolders, nullptr);
    EXPECT_EQ(withFolders->navTitleItem()->title(), "Edit");
    EXPECT_NE(withFolders->addButton(), nullptr);
}

TEST_F(NotebookPageDetailTest, TheBackupQuestionComesOnAppearanceNotAfterTheOwnEditorsNorWhileRestoring) {
    std::ofstream(backupPath(1), std::ios::binary) << "saved before the crash";
    // While restoring: no question.
    {
        auto probe = std::make_shared<NotebookPageDetailControllerS1>(1);
        // Saving a state and resetting the restore is what makes restoring() true. The assertion
        // below guards it, since without a running restore the check for no alert would prove
        // nothing.
        AppState::sharedAppState().saveState({probe, probe}, nullptr);
        AppState::sharedAppState().resetRestore();
        ASSERT_TRUE(AppState::sharedAppState().restoring());
        open(1);
        EXPECT_EQ(platform::AlertView::frontmostAlert(), nullptr);
        AppState::sharedAppState().clearRestore();
        // Page 1 is taken off the stack so that the open below is a fresh appearance, now outside
        // a restore. The backup file is still there, and this time the question comes.
        notebook->popToRootViewControllerAnimated(false);
        runUntilIdle();
    }
    auto* page = open(1);
    auto alert = platform::AlertView::frontmostAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->title(), "Note");
    run("answer Yes");
    auto* editor = dynamic_cast<Note*>(notebook->modalViewController());
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->noteTextView()->text(), "saved before the crash");
    run("tap Cancel");
    run("answer Keep Editing");
    run("tap Save");
    EXPECT_EQ(notebook->modalViewController(), nullptr);
    EXPECT_EQ(platform::AlertView::frontmostAlert(), nullptr) << "not after the page's own editor";
    EXPECT_EQ(stored("note", 1), "saved before the crash");
    EXPECT_FALSE(std::filesystem::exists(backupPath(1)));

    // Back from the title editor: no question either; "No" removes the backup.
    std::ofstream(backupPath(1), std::ios::binary) << "again";
    // Coming back from the title editor is an appearance as well, but of a page whose own editor
    // was on top, so the new file raises no question. The open(1) that follows shows the page
    // anew, and then it asks.
    run("tap page one");
    run("back");
    EXPECT_EQ(notebook->topViewController(), page);
    EXPECT_EQ(platform::AlertView::frontmostAlert(), nullptr);
    open(1);
    run("answer No");
    EXPECT_FALSE(std::filesystem::exists(backupPath(1)));
}

TEST_F(NotebookPageDetailTest, DeletingHandsOnlyASyncedPagesServerIdToTheDeletionSyncAndCloneCopies) {
    auto& bar = SyncBarController::sharedController();
    open(2);
    run("tap Action");
    auto sheet = platform::ActionSheet::visibleActionSheets();
    ASSERT_EQ(sheet.size(), 1u);
    EXPECT_EQ(sheet[0]->title(), "Actions");
    EXPECT_EQ(sheet[0]->buttonTitles(), (std::vector<std::string>{"Delete Note", "Clone Note", "Cancel"}));
    EXPECT_EQ(sheet[0]->destructiveButtonIndex(), 0);
    EXPECT_EQ(sheet[0]->cancelButtonIndex(), 2);
    run("answer Clone Note");
    auto clones = PlinkoraDB::sharedDB().findBySQL("SELECT pk FROM notebook WHERE name = 'page two' AND pk != 2");
    ASSERT_EQ(clones.size(), 1u);
    const auto clone = static_cast<std::int32_t>(clones[0]["pk"].integerValue());
    EXPECT_EQ(bar.notesToSync(), (std::vector<std::int32_t>{clone}));

    run("tap Action");
    run("answer Delete Note");
    EXPECT_EQ(stored("name", 2), "<none>");
    EXPECT_EQ(notebook->viewControllers().size(), 1u) << "the screen went";
    EXPECT_TRUE(bar.noteDeletionsToSync().empty()) << "a page never synced is not handed over";
    EXPECT_EQ(bar.notesToSync(), (std::vector<std::int32_t>{clone}));

    open(3);
    run("tap Action");
    run("answer Delete Note");
    EXPECT_EQ(stored("name", 3), "<none>");
    EXPECT_EQ(notebook->viewControllers().size(), 1u);
    // Deletions are queued by server id, 77, not by row id 3, because the row is gone by then. The
    // same id is also recorded among the store's queued deletes.
    EXPECT_EQ(bar.noteDeletionsToSync(), (std::vector<std::int32_t>{77}));
    EXPECT_EQ(bar.notesToSync(), (std::vector<std::int32_t>{clone})) << "the server id is never read as a row id";
    EXPECT_TRUE(QueuedDelete::serverIDsQueuedWithType(QueuedDelete::kNotebook).count(77));
}

// "Delete Note" while another copy holds a write of the database: the
// deletion fails and says why, and the page's screen stays.
TEST_F(NotebookPageDetailTest, APageThatCouldNotBeDeletedSaysWhyAndItsScreenStays) {
    open(3);
    const auto shown = notebook->viewControllers().size();
    {
        // The write lock lasts to the end of this block, so the deletion has to be tried inside
        // it. held() is asserted because without the lock the deletion would simply succeed.
        HeldWrite held;
        ASSERT_TRUE(held.held());
        run("tap Action");
        run("answer Delete Note");
        HeldWrite::expectNotDeletedAlert("The note could not be deleted.");
    }
    EXPECT_NE(stored("name", 3), "<none>");
    EXPECT_EQ(notebook->viewControllers().size(), shown);
    // Page 3 is the synced one, so a deletion that went through would have put 77 here. The empty
    // queue shows that a failed deletion is not passed on to the service.
    EXPECT_TRUE(SyncBarController::sharedController().noteDeletionsToSync().empty());
}

TEST_F(NotebookPageDetailTest, APageDeletedOrRemovedByASyncClosesItsScreenOnPhoneAndTablet) {
    for (bool tablet : {false, true}) {
        SCOPED_TRACE(tablet);
        launch(tablet);
        auto* page = open(1);
        ASSERT_NE(page, nullptr);
        // The page is destroyed through the store, not through the screen's own action, so the
        // screen has to notice by itself.
        Notebook::findNotebookWithID(1)->destroy();
        runUntilIdle();
        if (tablet) {
            EXPECT_EQ(masterNotebook->currentDetailViewController(), nullptr);
        }
        else EXPECT_EQ(notebook->viewControllers().size(), 1u);

        // A sync removes a page on its worker thread: the screen still goes, on the main thread.
        page = open(2);
        ASSERT_NE(page, nullptr);
        auto removed = Notebook::findNotebookWithID(2);
        // The join ends the deletion before the notification is posted, so the order of the two
        // steps is fixed; the run loop then does the closing on the main thread.
        std::thread([removed] { removed->destroyAndDontQueueForRemoteDelete(); }).join();
        platform::NotificationCenter::defaultCenter().post(NotificationSyncDone, nullptr);
        runUntilIdle();
        if (tablet) {
            EXPECT_EQ(masterNotebook->currentDetailViewController(), nullptr);
        }
        else EXPECT_EQ(notebook->viewControllers().size(), 1u);
        // Both rows are put back under their old keys for the tablet round, which opens pages 1
        // and 2 again.
        insert("INSERT INTO notebook (pk, name) VALUES (1, 'page one')");
        insert("INSERT INTO notebook (pk, name) VALUES (2, 'page two')");
    }
}

TEST_F(NotebookPageDetailTest, AChangedPageGoesToTheSyncWhenTheScreenGoesAndOnATabChange) {
    auto& bar = SyncBarController::sharedController();
    // Page 3 is seeded with dirty set to 0, so leaving it untouched gives the sync nothing to do.
    open(3);
    run("back");
    EXPECT_TRUE(bar.notesToSync().empty()) << "a clean page is not sent";
    auto* page = open(3);
    ASSERT_NE(page, nullptr);
    auto stored3 = Notebook::findNotebookWithID(3);
    stored3->setNote(std::string("changed"));
    stored3->save();
    // Tab 1 is the notebook tab that is already selected; going to it still refreshes the open
    // page one time and hands the changed page over, before its screen goes.
    PZPlinkoraSingleton::sharedPZPlinkora().goToTab(1);
    EXPECT_EQ(page->refreshCount(), 1);
    EXPECT_EQ(bar.notesToSync(), (std::vector<std::int32_t>{3}));
    run("back");
    EXPECT_EQ(bar.notesToSync(), (std::vector<std::int32_t>{3}));
}

}  // namespace
