/*
 * Shows a sheet for editing the title of a task or the name of a notebook page. A static present
 * call builds the editor and hands it to the screen that fits the device and the kind of record;
 * viewWillAppear then fills in the text and its limit. Changes pass from the text view through the
 * snippet expander to this class, which enforces the limit. Cancel, Save, Return and the folder
 * button all end in close, and Cancel alone skips save.
 */
#include "screens/editing/PZTextFieldEditor.hpp"

#include "app/MasterViewController.hpp"
#include "app/PZPlinkoraSingleton.hpp"
#include "platform/Device.hpp"
#include "platform/NavigationController.hpp"
#include "platform/NotificationCenter.hpp"
#include "platform/Window.hpp"
#include "services/PZBadgeCountManager.hpp"
#include "shell/PZLocalization.hpp"
#include "ui/PZTitleBarView.hpp"
#include "shell/PZPrefs.hpp"
#include "snippets/SNPDelegateController.hpp"
#include "store/Notebook.hpp"
#include "store/Task.hpp"
#include "ui/PZTextLimit.hpp"

namespace {

// The interface files "TextFieldEditor" and "TextFieldEditor_iPad": the
// sheet's own title bar, the text view under it and, under that, the folder
// button (hidden until a page's sheet shows it).
std::vector<std::shared_ptr<platform::Object>> buildEditor(platform::Object* owner, double width, double height) {
    auto* editor = dynamic_cast<PZTextFieldEditor*>(owner);
    auto view = pztitlebar::screenViewWithTitleBar(width, height);
    auto textView = std::make_shared<platform::TextView>(platform::Rect(10, 54, width - 20, 120));
    textView->setAutoresizingMask(platform::AutoresizingFlexibleWidth);
    textView->setFont(platform::Font::withName("ArialMT", 17));
    view->addSubview(textView);
    auto button = std::make_shared<platform::Button>(platform::Rect(10, 184, width - 20, 37));
    button->setHidden(true);
    view->addSubview(button);
    // viewDidLoad relies on this handover for its text view and button. For an owner of another
    // class the views are built but not handed over.
    if (editor) {
        editor->setView(view);
        editor->setViews(textView, button);
    }
    return {view};
}

void registerEditorFiles() {
    if (!platform::InterfaceFile::exists("TextFieldEditor"))
        platform::InterfaceFile::registerBuilder("TextFieldEditor",
                                                 [](platform::Object* o) { return buildEditor(o, 320, 460); });
    if (!platform::InterfaceFile::exists("TextFieldEditor_iPad"))
        platform::InterfaceFile::registerBuilder("TextFieldEditor_iPad",
                                                 [](platform::Object* o) { return buildEditor(o, 540, 620); });
}

std::string editorFileName() { return platform::Device::isPad() ? "TextFieldEditor_iPad" : "TextFieldEditor"; }

// Presents the sheet from the stack's top screen (the stack itself when it has none).
void presentOver(const std::shared_ptr<platform::NavigationController>& stack,
                 const std::shared_ptr<platform::ViewController>& sheet) {
    // Without a stack nothing is presented, yet the present calls still return the editor; a null
    // result from them means a null record.
    if (!stack) return;
    platform::ViewController* presenter = stack->topViewController();
    if (!presenter) presenter = stack.get();
    presenter->presentModalViewController(sheet, true);
}

}  // namespace

PZTextFieldEditor::PZTextFieldEditor(std::shared_ptr<Task> task, std::int32_t field)
    : PZNavigationBarTitleCustomViewController(editorFileName()), task_(std::move(task)), field_(field) {
    registerEditorFiles();
}

PZTextFieldEditor::PZTextFieldEditor(std::shared_ptr<Notebook> page, PZTextFieldEditorDelegate* delegate)
    : PZNavigationBarTitleCustomViewController(editorFileName()), notebook_(std::move(page)), delegate_(delegate) {
    registerEditorFiles();
}

// Takes the delegate chain apart, since neither the shared text view nor the expander may keep a
// pointer to an object that is going away. The text view's delegate is left alone if it is no
// longer the expander.
PZTextFieldEditor::~PZTextFieldEditor() {
    if (textField_ && textField_->delegate() == snippetExpander_.get()) textField_->setDelegate(nullptr);
    if (snippetExpander_) snippetExpander_->setNextDelegate(nullptr);
    platform::NotificationCenter::defaultCenter().removeObserver(this);
}

std::shared_ptr<PZTextFieldEditor> PZTextFieldEditor::presentTextFieldEditorForTask(std::shared_ptr<Task> task,
                                                                                   std::int32_t field) {
    if (!task) return nullptr;
    auto editor = std::make_shared<PZTextFieldEditor>(std::move(task), field);
    auto& coordinator = PZPlinkoraSingleton::sharedPZPlinkora();
    if (platform::Device::isPad()) {
        editor->setModalPresentationStyle(platform::ModalPresentationStyle::FormSheet);
        if (auto container = coordinator.masterTaskViewController()) container->presentModalViewController(editor, true);
    } else {
        presentOver(coordinator.taskNavigationController(), editor);
    }
    return editor;
}

std::shared_ptr<PZTextFieldEditor> PZTextFieldEditor::presentTextFieldEditorForNotebookPage(
    std::shared_ptr<Notebook> page, PZTextFieldEditorDelegate* delegate) {
    if (!page) return nullptr;
    auto editor = std::make_shared<PZTextFieldEditor>(std::move(page), delegate);
    auto& coordinator = PZPlinkoraSingleton::sharedPZPlinkora();
    // A page is edited on the notebook side, where its opener stands.
    if (platform::Device::isPad()) {
        if (auto container = coordinator.masterNoteBookViewController())
            container->presentModalViewController(editor, true);
    } else {
        presentOver(coordinator.noteBookNavigationController(), editor);
    }
    return editor;
}

void PZTextFieldEditor::setViews(std::shared_ptr<platform::TextView> textField, std::shared_ptr<platform::Button> button) {
    textField_ = std::move(textField);
    button_ = std::move(button);
}

void PZTextFieldEditor::viewDidLoad() {
    // The expander stands between the text view and this object, so
    // textViewShouldChangeTextInRange is reached through it, as its next delegate.
    snippetExpander_ = std::make_shared<SNPDelegateController>();
    if (textField_) textField_->setDelegate(snippetExpander_.get());
    snippetExpander_->setNextDelegate(this);
    platform::NotificationCenter::defaultCenter().addObserver(
        platform::kApplicationWillEnterForegroundNotification, nullptr,
        [this](const platform::Notification&) { willEnterForeground(); }, this);
    PZNavigationBarTitleCustomViewController::viewDidLoad();
    cancelButton_ = std::make_shared<platform::BarButtonItem>(localized("Cancel"), platform::BarButtonItemStyle::Bordered,
                                                              [this](platform::BarButtonItem&) { cancelAction(); });
    saveButton_ = std::make_shared<platform::BarButtonItem>(localized("Save"), platform::BarButtonItemStyle::Done,
                                                            [this](platform::BarButtonItem&) { saveAction(); });
    navigationItem().setLeftBarButtonItem(cancelButton_);
    navigationItem().setRightBarButtonItem(saveButton_);
    // Presented on its own: the bar of the interface file shows Cancel and Save.
    showNavigationItemInOwnBar();
    if (button_) {
        button_->addTarget(this, [this](platform::Control&) { buttonAction(); }, platform::ControlEventTouchUpInside);
        // A page without a name keeps the button hidden, as buildEditor left it. Otherwise the
        // title is the folder's name, or the word for a folder when that name is empty;
        // viewWillAppear can still hide the button by preference.
        if (notebook_ && !notebook_->name().value_or("").empty()) {
            const std::string folder = notebook_->folderName();
            button_->setTitle(folder.empty() ? localized("Folder") : folder);
            button_->setHidden(false);
        }
    }
}

void PZTextFieldEditor::viewWillAppear(bool animated) {
    PZNavigationBarTitleCustomViewController::viewWillAppear(animated);
    std::string text;
    // Text and limit are read from the record each time the sheet appears, replacing what the text
    // view held. For a task with a field other than 0 the text stays empty, and save leaves such a
    // task alone.
    if (task_ && field_ == 0) {
        text = task_->title().value_or("");
        characterLimit_ = static_cast<std::uint32_t>(Task::titleLengthLimit);
    } else if (notebook_) {
        text = notebook_->name().value_or("");
        characterLimit_ = static_cast<std::uint32_t>(notebook_->titleLengthLimit());
        if (button_ && !PZPrefs::showFolder()) button_->setHidden(true);
    }
    setTitle(localized("Edit Title"));
    if (!textField_) return;
    textField_->setText(text);
    textField_->becomeFirstResponder();
}

void PZTextFieldEditor::willEnterForeground() {
    if (snippetExpander_) snippetExpander_->willEnterForeground();
}

bool PZTextFieldEditor::textViewShouldChangeTextInRange(platform::TextView& view, platform::Range range,
                                                       const std::string& replacement) {
    // Matches a change that is a lone line break, as from the Return key; pasted text with a break
    // among other characters goes on to the limit check. False keeps the break out of the text.
    if (replacement == "\n") {
        saveAction();
        return false;
    }
    std::optional<std::string> next = PZTextLimit::textAfterChange(view.text(), range, replacement);
    if (!next) return true;
    // The text as typed, before any cut.
    PZPlinkoraSingleton::sharedPZPlinkora().setCurrentEditingText(*next);
    // A limit of 0 means none, and a text of exactly the limit passes. Past it the cut text is set
    // here and the answer is false, as letting the change through too would apply it to text that
    // already contains it.
    if (characterLimit_ == 0 || PZTextLimit::length(*next) <= characterLimit_) return true;
    view.setText(PZTextLimit::cut(*next, characterLimit_));
    PZTextLimit::vibrateOnce(exceededFieldLength_);
    return false;
}

// An empty text is replaced by the word for Untitled. A page is written even when its name is the
// same; a task with an unchanged title gets no save and no notification. The notification follows
// the save, so observers that read the task find the new title.
void PZTextFieldEditor::save() {
    const std::string typed = textField_ ? textField_->text() : "";
    const std::string text = typed.empty() ? localized("Untitled") : typed;
    if (notebook_) {
        notebook_->setName(text);
        notebook_->save();
        return;
    }
    if (!task_ || field_ != 0 || task_->title().value_or("") == text) return;
    task_->setTitle(text);
    task_->save();
    platform::NotificationCenter::defaultCenter().post(
        NotificationUpdatedDataEntry, this, {{TaskID, platform::Value(static_cast<std::int64_t>(task_->rowid()))}});
}

void PZTextFieldEditor::close() {
    auto keep = weak_from_this().lock();   // the presenter lets go of the sheet
    if (textField_) textField_->resignFirstResponder();
    dismissModalViewControllerAnimated(true);
    // Cleared on cancel as well as on save, so the text of a closed sheet does not linger as the
    // one being edited.
    PZPlinkoraSingleton::sharedPZPlinkora().setCurrentEditingText(std::nullopt);
}

void PZTextFieldEditor::saveAction() {
    auto keep = weak_from_this().lock();
    // Focus goes before save reads the text, so a change that comes with the end of editing is
    // saved too.
    if (textField_) textField_->resignFirstResponder();
    save();
    close();
}

void PZTextFieldEditor::cancelAction() { close(); }

void PZTextFieldEditor::buttonAction() {
    // Without a delegate the tap does nothing, not even save. Otherwise the name is saved and the
    // sheet dismissed before the delegate is called, so the folder edit starts with the typed name
    // already handed to the record.
    if (!delegate_) return;
    auto keep = weak_from_this().lock();
    PZTextFieldEditorDelegate* delegate = delegate_;
    save();
    close();
    delegate->shouldEditFolder();
}

bool PZTextFieldEditor::shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation o) const {
    // A pad turns freely; elsewhere the lock preference leaves portrait alone.
    if (platform::Device::isPad() || !PZPrefs::lockRotation()) return true;
    return o == platform::InterfaceOrientation::Portrait;
}
