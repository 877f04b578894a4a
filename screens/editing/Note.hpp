#pragma once
// The full-screen editor of the note of a task or of a notebook page,
// presented modally by the note area. It fills itself from a leftover
// backup when one exists (the backup wins over the stored note), writes every
// change to the backup (PZNoteBackup), asks before dropping changed text and
// saves the note into the record. Typed abbreviations are expanded by the
// snippet proxy between the text view and the editor. The backup is removed
// when the note is saved, dropped or left unchanged; a save that stores
// nothing (a full disk, the database held by another copy of the
// application) keeps it and the editor open with the text, and an alert
// says why. Main thread only.

#include <memory>
#include <string>

#include "platform/AlertView.hpp"
#include "platform/TextView.hpp"
#include "ui/PZNavigationBarTitleCustomViewController.hpp"

class Notebook;
class SNPDelegateController;
class Task;

class Note : public PZNavigationBarTitleCustomViewController,
             public platform::TextViewDelegate,
             public platform::AlertViewDelegate {
public:
    // The interface file "Note" ("Note_iPad" on a tablet).
    static std::shared_ptr<Note> noteWithTask(std::shared_ptr<Task> task);
    static std::shared_ptr<Note> noteWithNotebook(std::shared_ptr<Notebook> notebook);

    Note(std::string nibName, std::shared_ptr<Task> task, std::shared_ptr<Notebook> notebook);
    Note(const Note&) = delete;
    Note& operator=(const Note&) = delete;
    ~Note() override;

    const std::shared_ptr<Task>& task() const { return task_; }
    const std::shared_ptr<Notebook>& notebook() const { return notebook_; }
    const std::shared_ptr<platform::TextView>& noteTextView() const { return noteTextView_; }
    void setNoteTextView(std::shared_ptr<platform::TextView> view) { noteTextView_ = std::move(view); }
    const platform::BarButtonItemRef& saveButton() const { return saveButton_; }
    const platform::BarButtonItemRef& cancelButton() const { return cancelButton_; }
    const std::shared_ptr<SNPDelegateController>& snippetExpander() const { return snippetExpander_; }
    // The alert open now asking whether to drop the changes (null when none).
    const std::shared_ptr<platform::AlertView>& cancelAlert() const { return cancelAlert_; }

    void viewDidLoad() override;
    // The text view shows the backup when one exists, else the stored note,
    // and takes the keyboard; the bar title reads "Edit Note".
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    // Cancel: closes at once when the text is the stored note (removing the
    // backup), else asks "Keep Editing" / "Discard".
    void leftButtonPressed();
    // Save: stores the note (a task's loses the characters XML does not
    // allow), announces it, closes and removes the backup. When it cannot be
    // stored, the record stays as the file holds it, the editor stays open
    // with the text and its backup, and an alert gives the reason.
    void rightButtonPressed();
    void alertViewClickedButtonAtIndex(platform::AlertView& alert, int buttonIndex) override;

    void textViewDidChange(platform::TextView& view) override;
    bool textViewShouldEndEditing(platform::TextView& view) override { return true; }
    void willEnterForeground();

private:
    std::string storedNote() const;
    void close();

    std::shared_ptr<Task> task_;
    std::shared_ptr<Notebook> notebook_;
    std::shared_ptr<platform::TextView> noteTextView_;
    std::shared_ptr<platform::View> dummyAccessoryView_;
    std::shared_ptr<SNPDelegateController> snippetExpander_;
    std::shared_ptr<platform::AlertView> cancelAlert_;
    platform::BarButtonItemRef saveButton_, cancelButton_;
};
