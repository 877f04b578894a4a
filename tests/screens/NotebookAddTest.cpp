// Adding notebook pages outside the editor, on a seeded database: the shared
// add-page object's inline add (empty titles, folders, the page sync, a save
// that stores nothing), its quick-add sheet (presented from the tasks side,
// dismissed, the page synced and opened; cancel only dismisses), and the add
// note screen (Untitled, the typed title kept while a passcode is set, return
// and a pasted newline saving, a failed save keeping the screen with an alert,
// its own add notice).

#include <gtest/gtest.h>

#include "app/MasterViewController.hpp"
#include "app/PZPlinkoraSingleton.hpp"
#include "platform/AlertView.hpp"
#include "platform/Device.hpp"
#include "platform/NavigationController.hpp"
#include "platform/NotificationCenter.hpp"
#include "screens/notebook_settings/AddNotebookPageController.hpp"
#include "screens/notebook_settings/NotebookAdd.hpp"
#include "screens/notebook_settings/NotebookAddParent.hpp"
#include "screens/notebook_settings/NotebookControllerS1.hpp"
#include "screens/notebook_settings/NotebookPageDetailControllerS1.hpp"
#include "shell/PZPrefs.hpp"
#include "store/Notebook.hpp"
#include "sync/SyncBarController.hpp"
#include "tests/screens/ListScreenFixture.hpp"
#include "ui/PZTextController.hpp"

namespace {

// Keeps the rowids reported through noteAdded in call order. A test can see that a save told its
// parent once, and that a failed or cancelled one did not tell it at all.
class Parent : public NotebookAddParent {
public:
    void noteAdded(std::uint32_t rowid) override { added.push_back(rowid); }
    std::vector<std::uint32_t> added;
};

// Gives each test three folders, an empty notebook and two navigation stacks, one for tasks and
// one for notebook pages. Much of what it sets lives in process-wide objects (preferences, sync
// bar, current folder, device kind), so a setting added to SetUp usually needs its counterpart in
// TearDown.
class NotebookAddTest : public ListScreenFixture {
protected:
    void SetUp() override {
        ListScreenFixture::SetUp();
        // The keys are written out so that tests can name folders by number: a page stored with
        // folder 3 is in 'Garden'. The notebook starts empty, so pages() counts just what the test
        // itself added.
        prepare("DELETE FROM folders; DELETE FROM notebook;"
                "INSERT INTO folders (pk, name) VALUES (1, 'Work'), (2, 'Home'), (3, 'Garden');");
        PZPrefs::setLoginUserid("u1");
        PZPrefs::setSyncOnEditType(false);
        SyncBarController::sharedController().setSyncInProgress(true);   // requests wait in the queue
        AddNotebookPageController::setFolderID(0);
        platform::Device::setKind(platform::DeviceKind::Phone);
        showTasksStack();
        notebookRoot = std::make_shared<platform::ViewController>();
        notebookStack = std::make_shared<platform::NavigationController>(notebookRoot);
        PZPlinkoraSingleton::sharedPZPlinkora().setNoteBookNavigationController(notebookStack);
        auto& center = platform::NotificationCenter::defaultCenter();
        // The last argument is the key under which TearDown removes the observer. The lambda
        // writes into a member, so the registration must not outlive the fixture.
        center.addObserver(NotificationNotebookAdded, nullptr,
                           [this](const platform::Notification& n) { added.push_back(n); }, this);
    }
    void TearDown() override {
        // Comes first because it also removes what a test body registered under `this`. One such
        // lambda captures a local by reference, and that local is gone by now, so a notice posted
        // later in the teardown must not reach it.
        platform::NotificationCenter::defaultCenter().removeObserver(this);
        while (auto sheet = platform::ButtonSheet::frontmostSheet()) sheet->dismissWithClickedButtonIndex(0, false);
        // The coordinator outlives the test, so it lets go of the controllers before they are
        // reset below.
        PZPlinkoraSingleton::sharedPZPlinkora().setNoteBookNavigationController(nullptr);
        PZPlinkoraSingleton::sharedPZPlinkora().setMasterTaskViewController(nullptr);
        notebookStack.reset();
        notebookRoot.reset();
        dropTasksStack();
        master.reset();   // after the stack it holds
        SyncBarController::sharedController().setSyncInProgress(false);
        AddNotebookPageController::setFolderID(0);
        platform::Device::setKind(platform::DeviceKind::Phone);
        ListScreenFixture::TearDown();
    }
    // Gives -99 when there is no such row. Zero would not do, because it is the stored value for a
    // page without a folder, and a page that was not saved would then pass for an unfiled one.
    static std::int64_t folderOf(std::uint32_t rowid) {
        auto rows = PlinkoraDB::sharedDB().findBySQL("SELECT folder FROM notebook WHERE pk=" + std::to_string(rowid));
        return rows.empty() ? -99 : rows[0]["folder"].integerValue();
    }
    // COUNT(*) yields one row even for an empty table, so taking the first row needs no check.
    static std::int64_t pages() {
        return PlinkoraDB::sharedDB().findBySQL("SELECT COUNT(*) AS n FROM notebook")[0]["n"].integerValue();
    }
    static std::vector<std::int32_t> queuedNotes() { return SyncBarController::sharedController().notesToSync(); }
    // The add note screen presented over the stack in the window.
    std::shared_ptr<NotebookAdd> present(std::int32_t preset, std::shared_ptr<Parent> parent) {
        // The loop runs before the screen is returned, so that the presentation has finished when
        // a test types into the field. The parent is moved from a by-value copy; the caller's own
        // pointer stays usable for reading what was reported.
        auto screen = NotebookAdd::notebookAddControllerWithPreset(preset, std::move(parent));
        tasksStack->presentModalViewController(screen, false);
        runUntilIdle();
        return screen;
    }

    std::shared_ptr<platform::ViewController> notebookRoot;
    std::shared_ptr<platform::NavigationController> notebookStack;
    // Every NotificationNotebookAdded notice in posting order. One save from the add note screen
    // leaves two entries: first the store's, then the screen's own.
    std::vector<platform::Notification> added;
    // Set in the tablet test; elsewhere it stays null and the tasks stack itself is what the sheet
    // is presented on.
    std::shared_ptr<MasterViewController> master;
};

// Goes through the inline add without any sheet: first a refused title, then three kinds of group
// id, then an insert that the database refuses.
TEST_F(NotebookAddTest, AnInlineTitleAddsAPageInAFolderOnlyForAFolderIDAndSyncsIt) {
    auto& adder = AddNotebookPageController::sharedObject();
    // Folder 1 exists, so the null result can come from the empty title alone.
    EXPECT_EQ(adder.addNotebookPageWithTitle("", 1), nullptr);
    EXPECT_EQ(pages(), 0);
    EXPECT_TRUE(queuedNotes().empty());
    struct Case {
        std::int32_t groupID;
        std::int64_t folder;
    };
    // A group id is stored as the folder just when it is positive: -1 and 0 both give folder 0,
    // while 2 gives folder 2.
    for (const Case& c : {Case{-1, 0}, Case{0, 0}, Case{2, 2}}) {
        auto page = adder.addNotebookPageWithTitle("page in " + std::to_string(c.groupID), c.groupID);
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(folderOf(page->rowid()), c.folder) << c.groupID;
        EXPECT_TRUE(page->insertAtTop());
        // The queue still holds the pages of the earlier rounds, so the check counts this rowid
        // instead of looking at the size. A count of 1 also rules out a page queued twice.
        const auto queued = queuedNotes();
        EXPECT_EQ(std::count(queued.begin(), queued.end(), static_cast<std::int32_t>(page->rowid())), 1);
    }
    // A save that stores nothing hands nothing to the page sync.
    PlinkoraDB::sharedDB().executeSQL(
        "CREATE TRIGGER refuse BEFORE INSERT ON notebook BEGIN SELECT RAISE(ABORT, 'refused'); END");
    // The trigger makes SQLite abort each insert into the notebook. The whole queue is compared,
    // because it already holds the three pages from the loop and is not empty.
    const auto before = queuedNotes();
    EXPECT_EQ(adder.addNotebookPageWithTitle("never stored", 0), nullptr);
    EXPECT_EQ(queuedNotes(), before);
    // The trigger belongs to the table and would go on refusing inserts for as long as it stays.
    PlinkoraDB::sharedDB().executeSQL("DROP TRIGGER refuse");
}

// Walks the same sheet through a cancel and then a save. The sheet is presented on the tasks
// stack, but the saved page opens on the notebook stack, so both stacks are checked.
TEST_F(NotebookAddTest, TheAddButtonsSheetComesFromTheTasksSideAndOpensTheAddedPage) {
    auto& adder = AddNotebookPageController::sharedObject();
    bool cancelledInline = false;
    // Registered under the fixture's key, so TearDown removes it. The tab button is expected to
    // post this notice, which lets an inline entry in progress end before the sheet takes over.
    platform::NotificationCenter::defaultCenter().addObserver(
        NotificationQuickEntryCancel, nullptr, [&](const platform::Notification&) { cancelledInline = true; }, this);
    // Cancelled: only dismissed.
    adder.tabButtonAction();
    runUntilIdle();
    EXPECT_TRUE(cancelledInline);
    auto sheet = adder.notebookAddController();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(tasksStack->modalViewController(), sheet.get());
    sheet->cancelButton()->press();
    runUntilIdle();
    EXPECT_EQ(tasksStack->modalViewController(), nullptr);
    EXPECT_EQ(pages(), 0);
    // Size 1 is the root alone: cancelling opened no page.
    EXPECT_EQ(notebookStack->viewControllers().size(), 1u);

    // Saved in the current folder: synced and opened on the notebook stack.
    AddNotebookPageController::setFolderID(3);
    // The folder is chosen before the button is pressed and the sheet gets no folder from the test
    // directly. The page's folder 3 therefore shows that the shared setting reached the save.
    adder.tabButtonAction();
    runUntilIdle();
    // The second press brings back the same sheet object, so a change to the sheet must cope with
    // being shown again after a cancel.
    EXPECT_EQ(adder.notebookAddController(), sheet);
    sheet->titleTextController()->textView()->typeText("from the tab button");
    sheet->saveButton()->press();
    runUntilIdle();
    EXPECT_EQ(tasksStack->modalViewController(), nullptr);
    ASSERT_EQ(pages(), 1);
    // The cast gives null if the top is still the plain root controller, so the assertion below
    // proves that the page was opened. The page's id is then read from the detail screen.
    auto* detail = dynamic_cast<NotebookPageDetailControllerS1*>(notebookStack->viewControllers().back().get());
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(folderOf(detail->pageID()), 3);
    const auto queued = queuedNotes();
    EXPECT_EQ(std::count(queued.begin(), queued.end(), static_cast<std::int32_t>(detail->pageID())), 1);
}

// On a tablet the presenter is the container around the tasks stack. The kind is set before the
// container is built and the button pressed.
TEST_F(NotebookAddTest, OnATabletTheSheetIsAFormSheetOverTheTasksContainer) {
    platform::Device::setKind(platform::DeviceKind::Tablet);
    master = std::make_shared<MasterViewController>(tasksStack);
    PZPlinkoraSingleton::sharedPZPlinkora().setMasterTaskViewController(master);
    tasksWindow->setRootViewController(master);
    runUntilIdle();
    auto& adder = AddNotebookPageController::sharedObject();
    adder.tabButtonAction();
    runUntilIdle();
    auto sheet = adder.notebookAddController();
    EXPECT_EQ(sheet->modalPresentationStyle(), platform::ModalPresentationStyle::FormSheet);
    EXPECT_EQ(master->modalViewController(), sheet.get());
    // A null page is what a cancelled sheet reports. Calling it directly checks that the dismissal
    // goes to the container, which is the presenter here.
    adder.modelObjectAdded(nullptr, 0);
    runUntilIdle();
    EXPECT_EQ(master->modalViewController(), nullptr);
}

// Saves with nothing typed. The name "Untitled" comes in at the save: the field itself is still
// empty just before the button is pressed.
TEST_F(NotebookAddTest, AnEmptyFieldSavesUntitledTellsTheParentAndAnnouncesThePage) {
    auto parent = std::make_shared<Parent>();
    auto screen = present(-4, parent);   // a negative preset is no folder
    EXPECT_EQ(screen->presetFolder(), 0);
    EXPECT_EQ(screen->title(), "Add Note");
    EXPECT_NE(screen->snippetExpander(), nullptr);
    EXPECT_TRUE(screen->textField()->isEditing());
    EXPECT_EQ(screen->textField()->text(), "");
    screen->navigationItem().rightBarButtonItem()->press();
    runUntilIdle();
    ASSERT_EQ(parent->added.size(), 1u);
    auto page = Notebook::findNotebookWithID(parent->added[0]);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->name(), "Untitled");
    EXPECT_EQ(page->folder(), 0);
    EXPECT_EQ(tasksStack->modalViewController(), nullptr);
    // The store's notice with the page, then the screen's own with only the id.
    ASSERT_EQ(added.size(), 2u);
    EXPECT_EQ(Notebook::pageFromNotification(added[0]), page);
    // The screen's notice carries no page object. An observer that needs the page has to take the
    // id from userInfo, here the same rowid that the parent was given.
    EXPECT_EQ(added[1].object, nullptr);
    EXPECT_EQ(added[1].userInfo.at(NotebookAdd::kNoteIDKey).integerValue(), parent->added[0]);
}

// Two more ways to save besides the bar button. Both go through the text field, and neither leaves
// a newline in the stored name.
TEST_F(NotebookAddTest, ReturnAndAPastedNewlineSaveTheTypedTitleInThePresetFolder) {
    auto parent = std::make_shared<Parent>();
    auto screen = present(2, parent);
    screen->textField()->typeText("Shopping");
    screen->textField()->pressReturn();
    runUntilIdle();
    ASSERT_EQ(parent->added.size(), 1u);
    EXPECT_EQ(Notebook::findNotebookWithID(parent->added[0])->name(), "Shopping");
    EXPECT_EQ(folderOf(parent->added[0]), 2);
    EXPECT_EQ(tasksStack->modalViewController(), nullptr);

    screen = present(0, parent);
    screen->textField()->typeText("Trip");
    // The newline ends the title and triggers the save. "Trip" is stored, and the pasted "more"
    // after the newline is dropped.
    screen->textField()->paste("\nmore");
    runUntilIdle();
    ASSERT_EQ(parent->added.size(), 2u);
    EXPECT_EQ(Notebook::findNotebookWithID(parent->added[1])->name(), "Trip");
}

// The typed title is kept in the preferences while a passcode is set, since locking can take the
// screen away in mid-sentence. Without a passcode the preference is neither read nor written.
TEST_F(NotebookAddTest, WithAPasscodeTheTypedTitleSurvivesAnInterruptionElseTheFieldStartsEmpty) {
    PZPrefs::setPasscode("2580");
    auto parent = std::make_shared<Parent>();
    auto screen = present(0, parent);
    screen->textField()->typeText("half a tho");
    EXPECT_EQ(PZPrefs::quickAddNotebookTitle(), "half a tho");
    // The lock comes: the screen goes, and shows again later.
    tasksStack->dismissModalViewControllerAnimated(false);
    runUntilIdle();
    // This is a second screen object, so the text can only have come from the preference. Typing
    // continues after it: "half a tho" and "ught" make "half a thought".
    screen = present(0, parent);
    EXPECT_EQ(screen->textField()->text(), "half a tho");
    screen->textField()->typeText("ught");
    screen->saveAction();
    runUntilIdle();
    EXPECT_EQ(Notebook::findNotebookWithID(parent->added.back())->name(), "half a thought");
    EXPECT_EQ(PZPrefs::quickAddNotebookTitle().value_or(""), "");   // saved: nothing kept for the next page

    PZPrefs::setPasscode("");
    // The leftover value is a probe for both directions: the field must start empty, and typing
    // "x" must leave the stored text as it was.
    PZPrefs::setQuickAddNotebookTitle("left over");
    screen = present(0, parent);
    EXPECT_EQ(screen->textField()->text(), "");
    screen->textField()->typeText("x");
    EXPECT_EQ(PZPrefs::quickAddNotebookTitle(), "left over");
}

// The folder exists when the screen is presented and is gone when it saves, so the failure arises
// in the save itself. The typed text stays in the field, and the user can still copy it or try
// again.
TEST_F(NotebookAddTest, AFailedSaveShowsTheReasonPostsNothingAndKeepsTheScreen) {
    auto parent = std::make_shared<Parent>();
    auto screen = present(3, parent);
    // The preset folder is deleted meanwhile.
    PlinkoraDB::sharedDB().executeSQL("DELETE FROM folders WHERE pk=3");
    screen->textField()->typeText("lost?");
    screen->saveAction();
    runUntilIdle();
    EXPECT_TRUE(parent->added.empty());
    EXPECT_TRUE(added.empty());
    EXPECT_EQ(pages(), 0);
    EXPECT_EQ(tasksStack->modalViewController(), screen.get());
    EXPECT_EQ(screen->textField()->text(), "lost?");
    // Alerts and button sheets share one list of shown sheets. The cast tells an alert from an
    // ordinary sheet, and gives null if nothing is shown.
    auto alert = std::dynamic_pointer_cast<platform::AlertView>(platform::ButtonSheet::frontmostSheet());
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->message(), "Folder not found");
    alert->pressButtonAtIndex(0);
    // Cancel then only closes.
    screen->cancelAction();
    runUntilIdle();
    EXPECT_EQ(tasksStack->modalViewController(), nullptr);
    EXPECT_TRUE(parent->added.empty());
}

// The notebook home is loaded before the save, so that it exists when both notices are posted. The
// second has a null object, and an observer that used it unchecked would fail here.
TEST_F(NotebookAddTest, TheScreensOwnNoticeWithoutAPageIsAcceptedByItsObservers) {
    auto home = std::make_shared<NotebookControllerS1>();
    home->view();
    auto parent = std::make_shared<Parent>();
    auto screen = present(0, parent);
    screen->textField()->typeText("observed");
    screen->saveAction();
    runUntilIdle();
    ASSERT_EQ(added.size(), 2u);
    EXPECT_EQ(parent->added.size(), 1u);
}

}  // namespace
