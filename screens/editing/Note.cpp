/*
 * Edits one note, belonging to a task or a notebook page, as plain text in a modal screen. The
 * text view reports to the snippet expander, which has the editor as its next delegate, and each
 * reported change goes to the shared backup. On appearing the editor takes its text from the
 * backup or the record. Cancel and Save both end in close(), and the backup is given up only once
 * the text is stored, discarded or equal to the stored note.
 */
#include "screens/editing/Note.hpp"

#include "platform/NavigationController.hpp"

#include "platform/Color.hpp"
#include "platform/Device.hpp"
#include "platform/NotificationCenter.hpp"
#include "platform/Window.hpp"
#include "screens/editing/PZNoteBackup.hpp"
#include "services/PZBadgeCountManager.hpp"
#include "shell/PZLocalization.hpp"
#include "ui/PZTitleBarView.hpp"
#include "snippets/SNPDelegateController.hpp"
#include "store/DBDatabase.hpp"
#include "store/Notebook.hpp"
#include "store/Task.hpp"
#include "ui/SaveFailureAlert.hpp"

namespace {

// The interface files "Note" and "Note_iPad": the text view under the
// 44-point bar, filling the rest.
std::vector<std::shared_ptr<platform::Object>> buildNote(platform::Object* owner, double width, double height) {
    // An owner that is not a Note gives null here; the view is still built and returned, just not
    // wired to an editor. For the 320 by 460 file the text view is 416 points high.
    auto* editor = dynamic_cast<Note*>(owner);
    auto view = pztitlebar::screenViewWithTitleBar(width, height);
    auto textView = std::make_shared<platform::TextView>(platform::Rect(0, 44, width, height - 44));
    textView->setAutoresizingMask(platform::AutoresizingFlexibleWidth | platform::AutoresizingFlexibleHeight);
    textView->setFont(platform::Font::withName("ArialMT", 15));
    view->addSubview(textView);
    if (editor) {
        editor->setView(view);
        editor->setNoteTextView(textView);
    }
    return {view};
}

// Builders are looked up by name, so the check lets each new editor call this without registering
// them again.
void registerNoteFiles() {
    if (!platform::InterfaceFile::exists("Note"))
        platform::InterfaceFile::registerBuilder("Note", [](platform::Object* o) { return buildNote(o, 320, 460); });
    if (!platform::InterfaceFile::exists("Note_iPad"))
        platform::InterfaceFile::registerBuilder("Note_iPad",
                                                 [](platform::Object* o) { return buildNote(o, 768, 1004); });
}

std::string noteFileName() { return platform::Device::isPad() ? "Note_iPad" : "Note"; }

// Gives the record the note and saves it; whether the note is stored (or
// was already). A save that stored nothing leaves the record as the file
// holds it (the marks of its changes dropped, its columns read again on
// next use), so no screen shows the unsaved note as the record's.
template <class Record>
bool storeNote(Record& record, const std::string& note) {
    // Both values must be taken before setNote, which changes what they describe. A record without
    // a note counts as equal to an empty text.
    const bool unchanged = record.note().value_or("") == note;
    const std::set<std::string> marksBefore = record.modifiedProperties();
    record.setNote(note);
    const std::uint32_t result = record.save();
    // Writing nothing is still a success when the text was already the stored one, unless the save
    // was refused. Changed text that was not written falls through to the rollback.
    if (!Record::nothingWritten(result) || (unchanged && result != Record::kSaveRefused)) return true;
    record.clearModified();
    // Only the marks that stood before this call come back, so changes made elsewhere to the same
    // record still wait for their own save.
    for (const auto& column : marksBefore) record.setModifiedForKey(column);
    record.clearIsDetailHydrated();
    return false;
}

}  // namespace

// A task wins over a notebook when both are given, so at most one of the two is set. The choice
// reads task_, not the moved-from parameter, and so relies on task_ being declared before
// notebook_.
Note::Note(std::string nibName, std::shared_ptr<Task> task, std::shared_ptr<Notebook> notebook)
    : PZNavigationBarTitleCustomViewController(std::move(nibName)), task_(std::move(task)),
      notebook_(task_ ? nullptr : std::move(notebook)) {
    registerNoteFiles();
}

Note::~Note() {
    // The alert, the text view, the expander and the notification center hold plain pointers to
    // this editor or its expander, and shared ownership may let the first three outlive it. Each
    // link is cut here so that none calls into a destroyed object. The text view's delegate is
    // cleared only while it is still our expander.
    platform::AlertView::forgetDelegate(this);
    if (noteTextView_ && noteTextView_->delegate() == snippetExpander_.get()) noteTextView_->setDelegate(nullptr);
    if (snippetExpander_) snippetExpander_->setNextDelegate(nullptr);
    platform::NotificationCenter::defaultCenter().removeObserver(this);
}

std::shared_ptr<Note> Note::noteWithTask(std::shared_ptr<Task> task) {
    return std::make_shared<Note>(noteFileName(), std::move(task), nullptr);
}

std::shared_ptr<Note> Note::noteWithNotebook(std::shared_ptr<Notebook> notebook) {
    return std::make_shared<Note>(noteFileName(), nullptr, std::move(notebook));
}

std::string Note::storedNote() const {
    if (task_) return task_->note().value_or("");
    if (notebook_) return notebook_->note().value_or("");
    return "";
}

void Note::viewDidLoad() {
    // The text view gets only a raw pointer, so the member is what keeps the expander alive.
    snippetExpander_ = std::make_shared<SNPDelegateController>();
    if (noteTextView_) noteTextView_->setDelegate(snippetExpander_.get());
    snippetExpander_->setNextDelegate(this);
    // The callback captures this; passing this as the observer too is what lets the destructor
    // remove it.
    platform::NotificationCenter::defaultCenter().addObserver(
        platform::kApplicationWillEnterForegroundNotification, nullptr,
        [this](const platform::Notification&) { willEnterForeground(); }, this);
    PZNavigationBarTitleCustomViewController::viewDidLoad();
    if (view()) view()->setBackgroundColor(platform::Color::rgba(0.914, 0.910, 0.902, 1));
    cancelButton_ = std::make_shared<platform::BarButtonItem>(
        PZLocalization::localizedString("Cancel"), platform::BarButtonItemStyle::Bordered,
        [this](platform::BarButtonItem&) { leftButtonPressed(); });
    saveButton_ = std::make_shared<platform::BarButtonItem>(
        PZLocalization::localizedString("Save"), platform::BarButtonItemStyle::Done,
        [this](platform::BarButtonItem&) { rightButtonPressed(); });
    navigationItem().setLeftBarButtonItem(cancelButton_);
    navigationItem().setRightBarButtonItem(saveButton_);
    // Presented on its own: the bar of the interface file shows Cancel and Save.
    showNavigationItemInOwnBar();
    // Clear, one point high and deaf to touches, so the accessory adds nothing visible above the
    // keyboard.
    dummyAccessoryView_ = std::make_shared<platform::View>(platform::Rect(0, 0, 10, 1));
    dummyAccessoryView_->setUserInteractionEnabled(false);
    dummyAccessoryView_->setOpaque(false);
    dummyAccessoryView_->setBackgroundColor(platform::Color::clear());
    if (noteTextView_) noteTextView_->setInputAccessoryView(dummyAccessoryView_);
}

// Refills the text on each appearance, not just the first. The row id is narrowed to 32 bits for
// the backup lookup, and an editor without a record never asks for a backup.
void Note::viewWillAppear(bool animated) {
    PZNavigationBarTitleCustomViewController::viewWillAppear(animated);
    auto& backup = PZNoteBackup::sharedObject();
    bool exists = task_ ? backup.noteBackupExistsForTaskWithID(static_cast<std::int32_t>(task_->rowid()))
                  : notebook_ ? backup.noteBackupExistsForNotebookPageWithID(static_cast<std::int32_t>(notebook_->rowid()))
                              : false;
    // The stored note is the fallback: it stays when there is no backup or when the backup cannot
    // be read.
    std::string text = storedNote();
    if (exists)
        if (auto saved = backup.readAllFromBackupFile()) text = *saved;
    setTitle(PZLocalization::localizedString("Edit Note"));
    if (!noteTextView_) return;
    noteTextView_->setEditable(true);
    noteTextView_->setText(text);
    noteTextView_->becomeFirstResponder();
}

void Note::viewDidAppear(bool animated) {
    PZNavigationBarTitleCustomViewController::viewDidAppear(animated);
    // An empty range placed at the end of the text scrolls a long note to its last line.
    if (noteTextView_) noteTextView_->scrollRangeToVisible(platform::Range{static_cast<long>(noteTextView_->text().size()), 0});
}

void Note::viewWillDisappear(bool animated) {
    PZNavigationBarTitleCustomViewController::viewWillDisappear(animated);
    if (noteTextView_) noteTextView_->resignFirstResponder();
}

void Note::willEnterForeground() {
    if (snippetExpander_) snippetExpander_->willEnterForeground();
}

void Note::textViewDidChange(platform::TextView& view) { PZNoteBackup::sharedObject().writeToBackupFile(view.text()); }

void Note::close() {
    if (noteTextView_) noteTextView_->resignFirstResponder();
    // Dismissing may release the last outside reference, so this one keeps the object alive until
    // the method returns.
    auto keep = weak_from_this().lock();   // the presenter lets go of the editor
    dismissModalViewControllerAnimated(true);
}

void Note::leftButtonPressed() {
    if (!task_ && !notebook_) {
        close();
        return;
    }
    std::string text = noteTextView_ ? noteTextView_->text() : "";
    // The comparison is with the record, not with what the editor first showed. A restored backup
    // that differs from the record therefore brings up the question even if nothing was typed,
    // while text changed and then changed back closes at once.
    if (text == storedNote()) {
        PZNoteBackup::sharedObject().destroyBackupFile();
        close();
        return;
    }
    cancelAlert_ = platform::AlertView::create(
        PZLocalization::localizedString("Warning"),
        PZLocalization::localizedString("You have modified this note. Do you really want to cancel?"), this,
        PZLocalization::localizedString("Keep Editing"), {PZLocalization::localizedString("Discard")});
    cancelAlert_->show();
}

void Note::alertViewClickedButtonAtIndex(platform::AlertView& alert, int buttonIndex) {
    // Answers from an alert other than the one now open are ignored.
    if (&alert != cancelAlert_.get()) return;
    auto keep = weak_from_this().lock();
    // This may destroy the alert, so the parameter must not be used after it.
    cancelAlert_.reset();
    // Index 1 is Discard, which follows the Keep Editing button; any other index leaves the text
    // and the backup as they are.
    if (buttonIndex != 1) return;
    PZNoteBackup::sharedObject().destroyBackupFile();
    close();
}

void Note::rightButtonPressed() {
    // Editing ends before the text is read, so a change made while the keyboard goes away is still
    // saved.
    if (noteTextView_) noteTextView_->resignFirstResponder();
    std::string text = noteTextView_ ? noteTextView_->text() : "";
    bool stored = false;
    // Must exist before the save below, since the alert takes its reason from what the watch saw.
    DBDatabase::FailureWatch failure;
    if (task_) {
        stored = storeNote(*task_, text);
        if (stored)
            platform::NotificationCenter::defaultCenter().post(
                NotificationUpdatedDataEntry, this,
                {{TaskID, platform::Value(static_cast<std::int64_t>(task_->rowid()))}});
    } else if (notebook_) {
        stored = storeNote(*notebook_, text);
        if (stored)
            platform::NotificationCenter::defaultCenter().post(
                NotificationNotebookUpdated, this,
                {{NotebookID, platform::Value(static_cast<std::int64_t>(notebook_->rowid()))}});
    }
    // With neither a task nor a notebook, stored stays false without being a failure: the editor
    // just closes and the backup is not touched.
    if (!stored && (task_ || notebook_)) {
        // The editor stays open with the text, the backup stays, and the alert says why.
        SaveFailureAlert::show("The note could not be saved.", failure.error());
        return;
    }
    // The method goes on after close(), which may drop the presenter's reference.
    auto keep = weak_from_this().lock();
    close();
    if (stored) PZNoteBackup::sharedObject().destroyBackupFile();
}
