// The note editor and its backup on a real database: a leftover backup wins,
// an empty one counts as absent, every change is backed up whole, cancelling
// asks only for changed text, saving keeps a note as typed, a save that stores
// nothing (a full disk) keeps the editor open with the text and the backup
// and says why, and a failing backup write leaves the last one.

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>

#include "platform/NotificationCenter.hpp"
#include "platform/Pasteboard.hpp"
#include "services/PZBadgeCountManager.hpp"
#include "snippets/SNPDelegateController.hpp"
#include "snippets/SNPSnippetsController.hpp"
#include "tests/screens/NoteFixture.hpp"
#include "tests/support/SQLiteTestVFS.hpp"

namespace {

class NoteEditorTest : public NoteFixture {};

TEST_F(NoteEditorTest, ALeftoverBackupWinsAndAnEmptyOneCountsAsAbsent) {
    auto& backup = PZNoteBackup::sharedObject();
    writeFile("Task1.txt", "");
    EXPECT_FALSE(backup.noteBackupExistsForTaskWithID(1));
    EXPECT_EQ(backup.filePath(), backupPath("Task1.txt"));
    EXPECT_FALSE(backup.readAllFromBackupFile());
    EXPECT_EQ(openEditor(Task::taskWithID(1))->noteTextView()->text(), "Buy milk");
    host->dismissModalViewControllerAnimated(false);

    writeFile("Task1.txt", "Buy milk and bread");
    auto editor = openEditor(Task::taskWithID(1));
    EXPECT_EQ(editor->noteTextView()->text(), "Buy milk and bread");
    EXPECT_TRUE(editor->noteTextView()->isEditing());
    EXPECT_EQ(editor->title(), "Edit Note");
    EXPECT_EQ(editor->noteTextView()->delegate(), static_cast<platform::TextViewDelegate*>(editor->snippetExpander().get()));
}

TEST_F(NoteEditorTest, EveryChangeIsBackedUpAndCancelAsksOnlyForChangedText) {
    auto editor = openEditor(Task::taskWithID(1));
    typeAtEnd(*editor, "!");
    EXPECT_EQ(readFile("Task1.txt"), "Buy milk!");

    editor->cancelButton()->press();
    auto alert = platform::AlertView::frontmostAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->title(), "Warning");
    EXPECT_EQ(alert->message(), "You have modified this note. Do you really want to cancel?");
    EXPECT_EQ(alert->buttonTitles(), (std::vector<std::string>{"Keep Editing", "Discard"}));
    alert->pressButtonAtIndex(0);   // Keep Editing
    EXPECT_EQ(editor->noteTextView()->text(), "Buy milk!");
    EXPECT_EQ(readFile("Task1.txt"), "Buy milk!");
    EXPECT_EQ(host->modalViewController(), editor.get());

    editor->cancelButton()->press();
    platform::AlertView::frontmostAlert()->pressButtonAtIndex(1);   // Discard
    EXPECT_EQ(readFile("Task1.txt"), "<none>");
    EXPECT_EQ(host->modalViewController(), nullptr);
    EXPECT_EQ(Task::taskWithID(1)->note(), "Buy milk");

    // Typing, then restoring the stored text: Cancel closes without asking and leaves no backup.
    editor = openEditor(Task::taskWithID(1));
    typeAtEnd(*editor, "x");
    editor->noteTextView()->deleteBackward();
    EXPECT_EQ(readFile("Task1.txt"), "Buy milk");
    editor->cancelButton()->press();
    EXPECT_EQ(platform::AlertView::frontmostAlert(), nullptr);
    EXPECT_EQ(readFile("Task1.txt"), "<none>");
    EXPECT_EQ(host->modalViewController(), nullptr);
}

TEST_F(NoteEditorTest, SaveKeepsATaskNoteAndAPageNoteAsTypedAndAnnouncesEach) {
    std::vector<std::string> heard;
    const void* current = nullptr;   // the editor open now: only its announcements count
    auto& center = platform::NotificationCenter::defaultCenter();
    center.addObserver(NotificationUpdatedDataEntry, nullptr, [&](const platform::Notification& n) {
        if (n.object == current) heard.push_back("task " + n.userInfo.at(TaskID).stringValue());
    }, this);
    center.addObserver(NotificationNotebookUpdated, nullptr, [&](const platform::Notification& n) {
        if (n.object == current) heard.push_back("page " + n.userInfo.at(NotebookID).stringValue());
    }, this);

    auto editor = openEditor(Task::taskWithID(1));
    current = editor.get();
    typeAtEnd(*editor, "\x01 now");
    editor->saveButton()->press();
    // Kept as typed, as a title and a page's text keep it (the screen draws it as its mark).
    EXPECT_EQ(Task::taskWithID(1)->note(), "Buy milk\x01 now");
    EXPECT_EQ(column("note", 1), "Buy milk\x01 now");
    EXPECT_EQ(readFile("Task1.txt"), "<none>");
    EXPECT_EQ(host->modalViewController(), nullptr);

    // A page's editor makes the page's file current, even after a task's file was checked.
    PZNoteBackup::sharedObject().noteBackupExistsForTaskWithID(1);
    editor = openEditor(nullptr, Notebook::findNotebookWithID(1));
    current = editor.get();
    EXPECT_EQ(PZNoteBackup::sharedObject().filePath(), backupPath("Note1.txt"));
    typeAtEnd(*editor, "\x01!");
    EXPECT_EQ(readFile("Note1.txt"), "Page text\x01!");
    EXPECT_EQ(readFile("Task1.txt"), "<none>");
    editor->saveButton()->press();
    EXPECT_EQ(column("note", 1, "notebook"), "Page text\x01!");
    EXPECT_EQ(readFile("Note1.txt"), "<none>");
    EXPECT_EQ(heard, (std::vector<std::string>{"task 1", "page 1"}));
    center.removeObserver(this);
}

// The expansion of a typed abbreviation, its undo and redo are changes of
// the text like typed ones: the backup holds each.
TEST_F(NoteEditorTest, AnExpansionIsBackedUpLikeTypedText) {
    auto& snippets = SNPSnippetsController::snippetsController();
    snippets.reset();
    platform::Value settings(platform::Dictionary{
        {"groupsTE2", platform::Array{platform::Dictionary{{"uuidString", "G"},
                                                           {"name", "Mine"},
                                                           {"snippetUUIDs", platform::Array{"S"}}}}},
        {"snippetsTE2", platform::Array{platform::Dictionary{
                            {"uuidString", "S"}, {"abbreviation", "xo"}, {"plainText", "fine text"}}}}});
    platform::Pasteboard::withName(SNPSnippetsController::kSettingsPasteboard)->setString(settings.toXMLPropertyList());

    auto editor = openEditor(Task::taskWithID(1));
    typeAtEnd(*editor, " hello xo");
    EXPECT_EQ(editor->noteTextView()->text(), "Buy milk hello fine text");
    EXPECT_EQ(readFile("Task1.txt"), "Buy milk hello fine text");
    editor->noteTextView()->undoManager().undo();
    EXPECT_EQ(editor->noteTextView()->text(), "Buy milk hello xo");
    EXPECT_EQ(readFile("Task1.txt"), "Buy milk hello xo");
    editor->noteTextView()->undoManager().redo();
    EXPECT_EQ(readFile("Task1.txt"), "Buy milk hello fine text");

    // What a relaunch restores after a kill before Save.
    host->dismissModalViewControllerAnimated(false);
    EXPECT_EQ(openEditor(Task::taskWithID(1))->noteTextView()->text(), "Buy milk hello fine text");
    platform::Pasteboard::remove(SNPSnippetsController::kSettingsPasteboard);
    snippets.reset();
}

TEST_F(NoteEditorTest, AFailedSaveKeepsTheBackupForTheNextOpening) {
    auto task = Task::taskWithID(1);
    auto editor = openEditor(task);
    typeAtEnd(*editor, " and eggs");
    db_->executeSQL("PRAGMA query_only = 1");   // the database refuses every write
    editor->saveButton()->press();
    db_->executeSQL("PRAGMA query_only = 0");
    EXPECT_EQ(column("note", 1), "Buy milk");
    EXPECT_EQ(readFile("Task1.txt"), "Buy milk and eggs");
    EXPECT_TRUE(PZNoteBackup::sharedObject().noteBackupExistsForTaskWithID(1));
    EXPECT_EQ(host->modalViewController(), editor.get());
    ASSERT_NE(platform::AlertView::frontmostAlert(), nullptr);
    EXPECT_EQ(platform::AlertView::frontmostAlert()->title(), "Not Saved");
}

// The database on a disk with little room left.
class NoteEditorOnAFullDiskTest : public NoteFixture {
protected:
    void SetUp() override {
        vfs = std::make_unique<SQLiteTestVFS>();   // before the database opens
        NoteFixture::SetUp();
    }
    void TearDown() override {
        NoteFixture::TearDown();
        vfs.reset();
    }
    std::unique_ptr<SQLiteTestVFS> vfs;
};

TEST_F(NoteEditorOnAFullDiskTest, ANoteThatCannotBeStoredStaysInTheEditorAndItsBackupAndTheAlertSaysWhy) {
    const std::string typed(200000, 'n');
    for (const bool page : {false, true}) {
        SCOPED_TRACE(page ? "page" : "task");
        const std::string stored = page ? "Page text" : "Buy milk";
        const std::string backupName = page ? "Note1.txt" : "Task1.txt";
        const char* table = page ? "notebook" : "tasks";
        auto recordNote = [&] {
            return page ? Notebook::findNotebookWithID(1)->note() : Task::taskWithID(1)->note();
        };
        auto editor = page ? openEditor(nullptr, Notebook::findNotebookWithID(1)) : openEditor(Task::taskWithID(1));
        editor->noteTextView()->paste(typed);
        vfs->fillDiskLeaving(db_->sqliteDB(), 16 * 1024);
        editor->saveButton()->press();

        auto alert = platform::AlertView::frontmostAlert();
        ASSERT_NE(alert, nullptr);
        EXPECT_EQ(alert->title(), "Not Saved");
        EXPECT_NE(alert->message().find("The note could not be saved."), std::string::npos) << alert->message();
        EXPECT_NE(alert->message().find("database or disk is full"), std::string::npos) << alert->message();
        alert->pressButtonAtIndex(0);
        EXPECT_EQ(host->modalViewController(), editor.get());
        EXPECT_EQ(editor->noteTextView()->text(), stored + typed);
        EXPECT_EQ(readFile(backupName), stored + typed);
        // Nothing shows the note as stored: not the record, not the file; so
        // Cancel asks before it drops the text.
        EXPECT_EQ(recordNote(), stored);
        EXPECT_EQ(column("note", 1, table), stored);
        editor->cancelButton()->press();
        ASSERT_NE(platform::AlertView::frontmostAlert(), nullptr);
        EXPECT_EQ(platform::AlertView::frontmostAlert()->title(), "Warning");
        platform::AlertView::frontmostAlert()->pressButtonAtIndex(0);   // Keep Editing

        // With room again the same Save stores it, closes and drops the backup.
        vfs->setFreeBytes(std::nullopt);
        editor->saveButton()->press();
        EXPECT_EQ(platform::AlertView::frontmostAlert(), nullptr);
        EXPECT_EQ(host->modalViewController(), nullptr);
        EXPECT_EQ(column("note", 1, table), stored + typed);
        EXPECT_EQ(recordNote(), stored + typed);
        EXPECT_EQ(readFile(backupName), "<none>");
    }
}

TEST_F(NoteEditorTest, AFailingBackupWriteLeavesThePreviousBackupWhole) {
    auto& backup = PZNoteBackup::sharedObject();
    backup.noteBackupExistsForTaskWithID(1);
    ASSERT_TRUE(backup.writeToBackupFile("short"));
    // Files may grow no further than 16 bytes: the longer text cannot be written.
    auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    small.rlim_cur = 16;
    ::setrlimit(RLIMIT_FSIZE, &small);
    bool written = backup.writeToBackupFile(std::string(200, 'x'));
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    EXPECT_FALSE(written);
    EXPECT_EQ(readFile("Task1.txt"), "short");
    EXPECT_EQ(backup.readAllFromBackupFile(), "short");
    backup.destroyBackupFile();
    EXPECT_EQ(backup.filePath(), "");
    EXPECT_FALSE(backup.writeToBackupFile("nowhere"));
}

}  // namespace
