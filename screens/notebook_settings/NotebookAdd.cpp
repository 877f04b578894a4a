/*
 * Runs the add-note form from its first keystroke to its dismissal. Typing passes through the
 * snippet proxy to this screen, which may store a draft of the title in PZPrefs; Save and Return
 * both end in saveAction, which stores the page through save() and then dismisses. The
 * closingDown_ flag ties these paths together: it is raised before saving or cancelling, blocks a
 * second save and stops late edits from rewriting the draft. It drops again when a save fails or
 * the screen next appears.
 */
#include "screens/notebook_settings/NotebookAdd.hpp"


#include "app/PZLockManager.hpp"
#include "app/PZPlinkoraSingleton.hpp"
#include "platform/AlertView.hpp"
#include "platform/Device.hpp"
#include "platform/NavigationController.hpp"
#include "platform/NotificationCenter.hpp"
#include "platform/Window.hpp"
#include "screens/notebook_settings/NotebookAddParent.hpp"
#include "shell/PZLocalization.hpp"
#include "shell/PZPrefs.hpp"
#include "snippets/SNPDelegateController.hpp"
#include "store/Notebook.hpp"
#include "ui/PZTextLimit.hpp"

namespace {

// The interface file: the screen's own bar over the title field.
std::vector<std::shared_ptr<platform::Object>> buildScreen(platform::Object* owner) {
    // On a tablet the field is 520 wide (540 less 10 at each side), on a phone 300. Its y of 54
    // leaves 10 points below the 44-point bar.
    const double width = platform::Device::isPad() ? 540 : 320;
    auto view = std::make_shared<platform::View>(platform::Rect(0, 0, width, 460));
    auto bar = std::make_shared<platform::NavigationBar>();
    bar->setFrame(platform::Rect(0, 0, width, 44));
    view->addSubview(bar);
    auto field = std::make_shared<platform::TextField>(platform::Rect(10, 54, width - 20, 31));
    field->setBorderStyle(platform::TextBorderStyle::RoundedRect);
    field->setPlaceholder(localized("Note Title"));
    field->setAccessibilityLabel("Note Title");
    view->addSubview(field);
    // The owner is the screen being loaded. It receives the view and the field here, before
    // viewDidLoad needs them; for an owner of another type the view is only returned.
    if (auto* screen = dynamic_cast<NotebookAdd*>(owner)) {
        screen->setView(view);
        screen->setTextField(field);
    }
    return {view};
}

}  // namespace

std::shared_ptr<NotebookAdd> NotebookAdd::notebookAddControllerWithPreset(std::int32_t folderID,
                                                                          std::shared_ptr<NotebookAddParent> parent) {
    return std::make_shared<NotebookAdd>(std::move(parent), folderID);
}

NotebookAdd::NotebookAdd(std::shared_ptr<NotebookAddParent> parent, std::int32_t preset)
    : PZNavigationBarTitleCustomViewController(kInterfaceFile), parent_(std::move(parent)),
      presetFolder_(preset < 0 ? 0 : preset) {
    // Only the first screen registers the builder. An interface already known under this name is
    // left in place.
    if (!platform::InterfaceFile::exists(kInterfaceFile)) platform::InterfaceFile::registerBuilder(kInterfaceFile, &buildScreen);
    if (platform::Device::isPad()) {
        setModalPresentationStyle(platform::ModalPresentationStyle::PageSheet);
        popover_.reset();
    }
}

NotebookAdd::~NotebookAdd() {
    // The foreground observer's closure holds a plain `this`, so it must be gone before the screen
    // is.
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    // The field is shared and can outlive the screen, while its delegate is a plain pointer to the
    // expander this screen owns.
    if (textField_) textField_->setDelegate(nullptr);
}

void NotebookAdd::placeSnippetExpander() {
    snippetExpander_ = std::make_shared<SNPDelegateController>();
    // The snippet proxy goes between the field and this screen.
    snippetExpander_->setNextDelegate(this);
    // Edits go from the field to the expander and from there to this screen. The field must
    // therefore exist already, which is why this is called from viewDidLoad and not from the
    // constructor.
    if (textField_) textField_->setDelegate(snippetExpander_.get());
    platform::NotificationCenter::defaultCenter().addObserver(
        platform::kApplicationWillEnterForegroundNotification, nullptr,
        [this](const platform::Notification&) {
            if (snippetExpander_) snippetExpander_->willEnterForeground();
        },
        this);
}

void NotebookAdd::viewDidLoad() {
    PZNavigationBarTitleCustomViewController::viewDidLoad();
    if (view()) view()->setBackgroundColor(platform::Color::whiteColor());
    placeSnippetExpander();
    navigationItem().setLeftBarButtonItem(std::make_shared<platform::BarButtonItem>(
        localized("Cancel"), platform::BarButtonItemStyle::Bordered, [this](platform::BarButtonItem&) { cancelAction(); }));
    navigationItem().setRightBarButtonItem(std::make_shared<platform::BarButtonItem>(
        localized("Save"), platform::BarButtonItemStyle::Done, [this](platform::BarButtonItem&) { saveAction(); }));
    showNavigationItemInOwnBar();
    if (textField_) {
        textField_->setClearButtonMode(platform::TextFieldViewMode::WhileEditing);
        textField_->becomeFirstResponder();
    }
}

void NotebookAdd::viewWillAppear(bool animated) {
    PZNavigationBarTitleCustomViewController::viewWillAppear(animated);
    setTitle(localized("Add Note"));
    navigationItem().setTitle(localized("Add Note"));
    // The same screen can be shown again after a save or a cancel; without this reset saveAction
    // would return at once.
    closingDown_ = false;
    if (!textField_) return;
    // Each appearance starts with an empty field unless a passcode is set; then the kept draft is
    // put back, or an empty text when there is none.
    textField_->setText("");
    if (PZLockManager::sharedLockManager().passcodeIsSet())
        textField_->setText(PZPrefs::quickAddNotebookTitle().value_or(""));
    textField_->becomeFirstResponder();
}

void NotebookAdd::viewWillDisappear(bool animated) {
    if (textField_) textField_->resignFirstResponder();
    PZNavigationBarTitleCustomViewController::viewWillDisappear(animated);
}

bool NotebookAdd::shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation o) const {
    // With rotation locked only upright portrait is accepted; otherwise every orientation is.
    return !PZPrefs::lockRotation() || o == platform::InterfaceOrientation::Portrait;
}

// ---- actions ----------------------------------------------------------------------------------------

void NotebookAdd::cancelAction() {
    // The draft in PZPrefs is not cleared here, so with a passcode set a cancelled title comes
    // back at the next appearance.
    closingDown_ = true;
    dismissOurView();
}

void NotebookAdd::saveAction() {
    if (closingDown_) return;
    // Saving tells the parent and dismissing can drop the presenter's reference; this one keeps
    // the screen alive until the method returns.
    auto keep = sharedController();
    // Raised before save(), whose notification and parent call run other code: a saveAction
    // arriving during them returns at once instead of adding a second page.
    closingDown_ = true;
    if (save() == 0) {
        closingDown_ = false;   // the screen stays, with the title as typed
        return;
    }
    dismissOurView();
}

std::uint32_t NotebookAdd::save() {
    std::string title = textField_ ? textField_->text() : std::string();
    // Only a truly empty title is replaced; one made of spaces is stored as typed.
    if (title.empty()) title = localized("Untitled");
    auto page = Notebook::emptyNotebook();
    page->setName(title);
    // A preset of 0 means no folder was chosen, so the new page keeps the folder value it was
    // created with.
    if (presetFolder_ > 0) page->setFolder(presetFolder_);
    platform::Error error;
    const std::uint32_t result = page->save(&error);
    if (SyncableObject::nothingWritten(result)) {
        // Nothing was stored: say why; nothing is announced and the parent is not told.
        const std::string reason =
            error ? error.localizedDescription() : localized("The note could not be saved.");
        platform::AlertView::create(localized("Add Note"), reason, nullptr, localized("OK"))->show();
        return 0;
    }
    // Read only after a successful save. The order from here on is notification, draft, parent, so
    // observers have heard of the page before the parent acts on its id.
    const auto rowid = page->rowid();
    platform::NotificationCenter::defaultCenter().post(
        NotificationNotebookAdded, nullptr, {{kNoteIDKey, platform::Value(static_cast<std::int64_t>(rowid))}});
    // Cleared only once the page is stored; after a failed save the draft is still there.
    if (PZLockManager::sharedLockManager().passcodeIsSet()) PZPrefs::setQuickAddNotebookTitle("");
    if (parent_) parent_->noteAdded(rowid);
    return rowid;
}

void NotebookAdd::dismissOurView() {
    // Dismissal may release the last outside reference to this screen, so it holds itself until
    // the end of the method.
    auto keep = sharedController();
    // On a tablet a popover showing it is simply dismissed; otherwise the
    // screen that presented it dismisses it.
    if (platform::Device::isPad() && PZPlinkoraSingleton::sharedPZPlinkora().dismissPopoverAnimated(true)) return;
    dismissModalViewControllerAnimated(true);
}

// ---- the field --------------------------------------------------------------------------------------

bool NotebookAdd::textFieldShouldChangeCharactersInRange(platform::TextField& field, platform::Range range,
                                                         const std::string& replacement) {
    // A newline at the front of the replacement counts as Return. The refusal below keeps it out
    // of the title.
    if (!replacement.empty() && replacement.front() == '\n') {
        saveAction();
        return false;
    }
    if (!closingDown_ && PZLockManager::sharedLockManager().passcodeIsSet()) {
        // The field still holds the old text at this point, so the draft is worked out from the
        // pending change: "Mil" with "k" added at its end is kept as "Milk". When no resulting
        // text comes back, the earlier draft stays.
        if (auto text = PZTextLimit::textAfterChange(field.text(), range, replacement))
            PZPrefs::setQuickAddNotebookTitle(*text);
    }
    return true;
}

bool NotebookAdd::textFieldShouldReturn(platform::TextField&) {
    // Return may also arrive as a newline in the method above; once one of the two has saved,
    // closingDown_ makes the other do nothing.
    saveAction();
    return false;
}
