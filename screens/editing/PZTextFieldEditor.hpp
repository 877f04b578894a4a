#pragma once
// The sheet in which the title of a task (field 0, opened by a tap on the
// title of the task details screen) or the name of a notebook page is
// edited: a text view under the sheet's own title bar ("Edit Title", Cancel
// and Save). The length is limited (UTF-16 units; text past the limit, typed
// or pasted, is cut to it without splitting a character, and the device
// vibrates once per sheet), the return key saves, typed abbreviations are
// expanded by the snippet proxy between the text view and the sheet, an
// empty title is stored as "Untitled", and the coordinator is told the text
// being typed. A page's sheet also shows a folder button that hands over to
// the opener's folder editor. Presented modally (a form sheet over the tasks
// container on a tablet); left by Save, Cancel, the return key or the
// folder button. Main thread only.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/Control.hpp"
#include "platform/TextView.hpp"
#include "ui/PZNavigationBarTitleCustomViewController.hpp"

class Notebook;
class SNPDelegateController;
class Task;

// The opener of a page's title sheet: asked to open the page's folder
// editor when the sheet's folder button is tapped.
class PZTextFieldEditorDelegate {
public:
    virtual ~PZTextFieldEditorDelegate() = default;
    virtual void shouldEditFolder() = 0;
};

class PZTextFieldEditor : public PZNavigationBarTitleCustomViewController, public platform::TextViewDelegate {
public:
    // From the interface file "TextFieldEditor" ("TextFieldEditor_iPad" on a tablet).
    PZTextFieldEditor(std::shared_ptr<Task> task, std::int32_t field);
    PZTextFieldEditor(std::shared_ptr<Notebook> page, PZTextFieldEditorDelegate* delegate);
    PZTextFieldEditor(const PZTextFieldEditor&) = delete;
    PZTextFieldEditor& operator=(const PZTextFieldEditor&) = delete;
    ~PZTextFieldEditor() override;

    // Presents the sheet for the task's field (a form sheet over the tasks
    // container on a tablet, over the tasks stack's top screen on a phone);
    // the sheet (null for no task).
    static std::shared_ptr<PZTextFieldEditor> presentTextFieldEditorForTask(std::shared_ptr<Task> task,
                                                                           std::int32_t field);
    // The same for a page's name, over the notebook side; null for no page.
    static std::shared_ptr<PZTextFieldEditor> presentTextFieldEditorForNotebookPage(std::shared_ptr<Notebook> page,
                                                                                   PZTextFieldEditorDelegate* delegate);

    const std::shared_ptr<Task>& task() const { return task_; }
    const std::shared_ptr<Notebook>& notebook() const { return notebook_; }
    std::int32_t field() const { return field_; }
    std::uint32_t characterLimit() const { return characterLimit_; }
    bool exceededFieldLength() const { return exceededFieldLength_; }
    const std::shared_ptr<platform::TextView>& textField() const { return textField_; }
    const std::shared_ptr<platform::Button>& button() const { return button_; }
    const platform::BarButtonItemRef& saveButton() const { return saveButton_; }
    const platform::BarButtonItemRef& cancelButton() const { return cancelButton_; }
    const std::shared_ptr<SNPDelegateController>& snippetExpander() const { return snippetExpander_; }
    PZTextFieldEditorDelegate* delegate() const { return delegate_; }
    // The interface file's builder hands over its views.
    void setViews(std::shared_ptr<platform::TextView> textField, std::shared_ptr<platform::Button> button);

    // Stores the text (a page's name; a task's title when it changed,
    // announced with NotificationUpdatedDataEntry); "Untitled" for none.
    void save();
    void saveAction();
    void cancelAction();
    // The folder button: only with a delegate; saves, closes, then asks it for the folder editor.
    void buttonAction();
    void willEnterForeground();

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    bool shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation o) const override;

    bool textViewShouldChangeTextInRange(platform::TextView& view, platform::Range range,
                                         const std::string& replacement) override;

private:
    // Keyboard away, the sheet dismissed, the kept editing text cleared.
    void close();

    std::shared_ptr<Task> task_;
    std::shared_ptr<Notebook> notebook_;
    std::int32_t field_ = 0;
    PZTextFieldEditorDelegate* delegate_ = nullptr;
    std::uint32_t characterLimit_ = 0;
    bool exceededFieldLength_ = false;
    std::shared_ptr<platform::TextView> textField_;
    std::shared_ptr<platform::Button> button_;
    std::shared_ptr<SNPDelegateController> snippetExpander_;
    platform::BarButtonItemRef saveButton_, cancelButton_;
};
