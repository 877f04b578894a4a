// The title editor sheet on a seeded database, presented over a phone's
// tasks stack (or the tablet's tasks container) and driven as a user does:
// the limit on typed and pasted text with one vibration per sheet, the
// return key saving, an unchanged title storing and announcing nothing, an
// empty title stored as "Untitled", Cancel, and a page's sheet with its
// folder button handing over to the opener.

#include <gtest/gtest.h>

#include "app/MasterViewController.hpp"
#include "app/PZPlinkoraSingleton.hpp"
#include "platform/Device.hpp"
#include "platform/NotificationCenter.hpp"
#include "platform/SystemSound.hpp"
#include "screens/editing/PZTextFieldEditor.hpp"
#include "services/PZBadgeCountManager.hpp"
#include "shell/PZPrefs.hpp"
#include "snippets/SNPDelegateController.hpp"
#include "store/Notebook.hpp"
#include "store/Task.hpp"
#include "tests/screens/EditorScreenFixture.hpp"

namespace {

// Opens the title sheet for tasks and notebook pages, types or pastes into it, and checks the
// field, the stored title, the announced task ids and the sheet's closing. SetUp adds a folder and
// two pages to the seeded tasks and starts recording the data updates that name a task; TearDown
// undoes the recording and the device kind. Text passes through the snippet expander on its way to
// the editor, which applies the limit of 255, and a save compares with the old title before it
// stores or announces. On a phone the tasks stack or notebook stack presents the sheet, on a
// tablet the master controller held by the singleton.
class TitleEditorTest : public EditorScreenFixture {
protected:
    void SetUp() override {
        EditorScreenFixture::SetUp();
        insert("INSERT INTO folders (pk, name) VALUES (1, 'Work')");
        insert("INSERT INTO notebook (pk, name, folder) VALUES (1, 'page', 1)");
        insert("INSERT INTO notebook (pk, name, folder) VALUES (2, 'loose', 0)");
        // The vibration count lives in a shared object, so it has to start from 0 for the exact
        // counts below.
        platform::SystemSound::shared().reset();
        platform::NotificationCenter::defaultCenter().addObserver(
            NotificationUpdatedDataEntry, nullptr, [this](const platform::Notification& n) {
                // Updates without a task id are passed over, so `announced` holds one entry for
                // each update that names a task, in order of arrival.
                if (n.userInfo.count(TaskID)) announced.push_back(n.userInfo.at(TaskID).integerValue());
            }, this);
    }
    void TearDown() override {
        // The observer was registered with this fixture as its token and its block writes to
        // `announced`, so it must go before the fixture does.
        platform::NotificationCenter::defaultCenter().removeObserver(this);
        platform::Device::setKind(platform::DeviceKind::Phone);
        EditorScreenFixture::TearDown();
    }
    PZTextFieldEditor* openTask(std::uint32_t rowid) {
        // The shared pointer ends with this function, so the raw pointer returned relies on the
        // presenting stack to hold the sheet. Don't use it once the sheet has closed.
        auto editor = PZTextFieldEditor::presentTextFieldEditorForTask(Task::taskWithID(rowid), 0);
        runUntilIdle();
        EXPECT_EQ(tasksStack->modalViewController(), editor.get());
        return editor.get();
    }
    std::vector<std::int64_t> announced;
};

// Counts how often a page's sheet asks its opener to edit the folder.
struct FolderOpener : PZTextFieldEditorDelegate {
    void shouldEditFolder() override { ++asked; }
    int asked = 0;
};

TEST_F(TitleEditorTest, TheSheetShowsTheTitleUnderItsOwnBarWithTheSnippetProxyBetween) {
    auto* editor = openTask(1);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->title(), "Edit Title");
    EXPECT_EQ(editor->textField()->text(), "plain");
    EXPECT_TRUE(editor->textField()->isFirstResponder());
    EXPECT_EQ(editor->characterLimit(), 255u);
    // The field talks to the expander and the expander passes on to the editor. Setting the editor
    // as the field's delegate directly would cut snippets out of the chain.
    EXPECT_EQ(editor->textField()->delegate(), editor->snippetExpander().get());
    EXPECT_EQ(editor->snippetExpander()->nextDelegate(), editor);
    EXPECT_TRUE(editor->button()->isHidden()) << "a task's sheet has no folder button";
    EXPECT_TRUE(shows("Edit Title"));
    EXPECT_TRUE(shows("> plain|")) << screen();
    run("type !");
    // The singleton mirrors the text while it is being edited and must be empty again after the
    // sheet closes, by Cancel too.
    EXPECT_EQ(PZPlinkoraSingleton::sharedPZPlinkora().currentEditingText(), std::optional<std::string>("plain!"));
    run("tap Cancel");
    EXPECT_EQ(tasksStack->modalViewController(), nullptr);
    EXPECT_EQ(stored("title"), "plain");
    EXPECT_EQ(PZPlinkoraSingleton::sharedPZPlinkora().currentEditingText(), std::nullopt);
    EXPECT_TRUE(announced.empty());
}

TEST_F(TitleEditorTest, APastePastTheLimitKeeps255AndVibratesOncePerSheet) {
    auto* editor = openTask(1);
    editor->textField()->setText("");
    // The part that fits is kept, 255 of the 300 characters. The two inputs after it meet a full
    // field, change nothing and must not vibrate again.
    run("paste " + std::string(300, 'a'));
    EXPECT_EQ(editor->textField()->text(), std::string(255, 'a'));
    run("paste bb");
    run("type c");
    EXPECT_EQ(editor->textField()->text(), std::string(255, 'a'));
    EXPECT_EQ(platform::SystemSound::shared().vibrations(), 1);
    // Counted in UTF-16 units: a character of two units never gets cut in half.
    editor->textField()->setText(std::string(254, 'a'));
    // The character takes two UTF-16 units, and 254 + 2 = 256 is over the limit. One unit would
    // still fit, but the character is refused whole.
    run("paste \xF0\x9F\x8D\x8E");   // U+1F34E
    EXPECT_EQ(editor->textField()->text(), std::string(254, 'a'));
    run("tap Save");
    EXPECT_EQ(stored("title"), std::string(254, 'a'));
    // A new sheet vibrates again.
    editor = openTask(2);
    // The count is now 2 because the mark for having vibrated belongs to the sheet, not to the
    // app.
    run("paste " + std::string(300, 'z'));
    EXPECT_EQ(platform::SystemSound::shared().vibrations(), 2);
    run("tap Cancel");
}

TEST_F(TitleEditorTest, ReturnSavesWithoutTheLineBreakAndAnUnchangedTitleStoresNothing) {
    openTask(1);
    run("type !");
    // Return acts as Save, and its line break must not reach the stored title.
    run("return");
    EXPECT_EQ(tasksStack->modalViewController(), nullptr) << "return closes the sheet";
    EXPECT_EQ(stored("title"), "plain!");
    EXPECT_EQ(announced, (std::vector<std::int64_t>{1}));

    const std::string modified = stored("modified");
    // The first save left the row marked dirty. Clearing the mark in the table lets a needless
    // second save show up as a 1.
    PlinkoraDB::sharedDB().executeSQL("UPDATE tasks SET dirty = 0 WHERE pk = 1");
    openTask(1);
    run("tap Save");
    EXPECT_EQ(stored("title"), "plain!");
    EXPECT_EQ(stored("dirty"), "0") << "an unchanged title is not saved";
    EXPECT_EQ(announced.size(), 1u) << "nor announced";

    // The backspaces have to empty the field, since one character left over would be stored as the
    // title instead of "Untitled".
    openTask(2);
    run("backspace");
    run("backspace");
    run("backspace");
    run("backspace");
    run("backspace");
    run("tap Save");
    EXPECT_EQ(stored("title", 2), "Untitled");
}

TEST_F(TitleEditorTest, OnATabletTheSheetIsAFormSheetOverTheTasksContainer) {
    platform::Device::setKind(platform::DeviceKind::Tablet);
    auto stack = std::make_shared<platform::NavigationController>(std::make_shared<platform::ViewController>());
    auto master = std::make_shared<MasterViewController>(stack);
    auto window = std::make_shared<platform::Window>(platform::Screen::bounds());
    window->setRootViewController(master);
    window->makeKeyAndVisible();
    platform::Application::registerWindow(window);
    // The tablet's presenter is taken from the singleton, so the master must be set there before
    // the sheet is presented.
    PZPlinkoraSingleton::sharedPZPlinkora().setMasterTaskViewController(master);
    auto editor = PZTextFieldEditor::presentTextFieldEditorForTask(Task::taskWithID(1), 0);
    runUntilIdle();
    EXPECT_EQ(master->modalViewController(), editor.get());
    EXPECT_EQ(editor->modalPresentationStyle(), platform::ModalPresentationStyle::FormSheet);
    editor->saveAction();
    runUntilIdle();
    EXPECT_EQ(master->modalViewController(), nullptr);
    // The singleton outlives the test, so the master is taken out of it again, and the fixture's
    // window becomes the key window once more.
    PZPlinkoraSingleton::sharedPZPlinkora().setMasterTaskViewController(nullptr);
    tasksWindow->makeKeyAndVisible();
}

TEST_F(TitleEditorTest, APagesSheetShowsItsFolderButtonWhichSavesAndHandsOverToTheOpener) {
    auto notebookStack = std::make_shared<platform::NavigationController>(std::make_shared<platform::ViewController>());
    PZPlinkoraSingleton::sharedPZPlinkora().setNoteBookNavigationController(notebookStack);
    FolderOpener opener;
    struct Case {
        std::uint32_t page;
        bool showFolder;
        bool buttonShown;
        const char* buttonTitle;
    };
    // Page 1 lies in the folder Work, so the button bears that name; page 2 has folder 0 and gets
    // the plain word. The third case shows that a page with a folder still has no button when the
    // folder field is hidden.
    for (const Case& c : {Case{1, true, true, "Work"}, Case{2, true, true, "Folder"}, Case{1, false, false, ""}}) {
        SCOPED_TRACE(c.page);
        showFolders(c.showFolder);
        auto editor = PZTextFieldEditor::presentTextFieldEditorForNotebookPage(Notebook::findNotebookWithID(c.page), &opener);
        ASSERT_NE(editor, nullptr);
        // The button is set up as the view loads and appears. The main loop is not run here, so
        // both steps are called by hand.
        editor->view();
        editor->viewWillAppear(false);
        EXPECT_EQ(!editor->button()->isHidden(), c.buttonShown);
        if (c.buttonShown) {
            EXPECT_EQ(editor->button()->currentTitle(), c.buttonTitle);
        }
        EXPECT_EQ(editor->characterLimit(), 255u);
        editor->dismissModalViewControllerAnimated(false);
    }
    showFolders(true);
    auto editor = PZTextFieldEditor::presentTextFieldEditorForNotebookPage(Notebook::findNotebookWithID(1), &opener);
    runUntilIdle();
    EXPECT_EQ(notebookStack->modalViewController(), editor.get()) << "over the notebook stack";
    // An emptied field makes the save visible: the page's name must become "Untitled" although the
    // sheet was left by the folder button and not by Save.
    editor->textField()->setText("");
    editor->buttonAction();
    runUntilIdle();
    EXPECT_EQ(notebookStack->modalViewController(), nullptr);
    // The opener is asked exactly once, with the sheet already gone, so it can present its own
    // folder screen on the same stack.
    EXPECT_EQ(opener.asked, 1);
    EXPECT_EQ(Notebook::findNotebookWithID(1)->name(), std::optional<std::string>("Untitled"));
    PZPlinkoraSingleton::sharedPZPlinkora().setNoteBookNavigationController(nullptr);
}

}  // namespace
