/*
 * Runs one sheet that adds either a task or a notebook page. The interface builder hands over the
 * views first, viewDidLoad wires the title line and buttons to them, and viewWillAppear then makes
 * an unsaved record and fills in the title. The buttons and the return key lead to saveAndDismiss,
 * which puts the title into that record, saves it and reports to the presenter; Cancel reports no
 * record. closingDown_ is set when a save or cancel begins and blocks a further save until a
 * failed save or a new appearance clears it.
 */
#include "screens/editing/QuickAddController.hpp"

#include <algorithm>

#include "app/PZLockManager.hpp"
#include "app/PZPlinkoraSingleton.hpp"
#include "platform/Device.hpp"
#include "platform/NavigationController.hpp"
#include "platform/NotificationCenter.hpp"
#include "platform/Paths.hpp"
#include "platform/Window.hpp"
#include "screens/editing/QuickAddView.hpp"
#include "screens/notebook_settings/AddNotebookPageController.hpp"
#include "services/PZBadgeCountManager.hpp"
#include "shell/PZDevice.hpp"
#include "shell/PZLocalization.hpp"
#include "shell/PZPrefs.hpp"
#include "store/DBDatabase.hpp"
#include "store/Notebook.hpp"
#include "store/Task.hpp"
#include "store/TaskTexts.hpp"
#include "ui/SaveFailureAlert.hpp"
#include "values/PZValueText.hpp"

namespace {

// Stored in place of a quick-add title by the start page; counts as empty.
const char* const kStartupPageTitle = ">#### StartupPage ####<";

// The interface files of both sheets: the bar with the sheet's buttons, the
// title line under it and the defaults strip under that, with a line along
// the strip's top drawn by the background.
std::vector<std::shared_ptr<platform::Object>> buildSheet(platform::Object* owner) {
    // Null when the owner is not a quick-add sheet; the views are then built but handed to nobody.
    auto* sheet = dynamic_cast<QuickAddController*>(owner);
    const double width = platform::Device::isPad() ? 540 : 320;
    auto view = std::make_shared<QuickAddView>(platform::Rect(0, 0, width, 460));
    // 164 is the bar's 44 plus the title's 120, where the strip starts. keyboardWillShow later
    // moves the line, the title's end and the strip together.
    view->setLine(164);
    auto bar = std::make_shared<platform::NavigationBar>();
    bar->setFrame(platform::Rect(0, 0, width, 44));
    view->addSubview(bar);
    auto title = std::make_shared<platform::TextView>(platform::Rect(0, 44, width, 120));
    title->setFont(platform::Font::systemFont(17));
    auto container = std::make_shared<platform::View>(platform::Rect(0, 164, width, 60));
    auto web = std::make_shared<platform::WebView>(platform::Rect(0, 0, width, 60));
    container->addSubview(web);
    view->addSubview(title);
    view->addSubview(container);
    if (sheet) sheet->setViews(view, title, container, web);
    return {view};
}

// The cap applies to the text alone and the padding of 10 comes on top: with a cap of 95, a text
// 80 wide gives 90 and one 130 wide gives 105.
double buttonWidth(const std::string& title, double within) {
    if (title.empty()) return 10;
    double width = platform::TextMeasure::sizeWithFont(title, platform::Font::systemFont(15)).width;
    return std::min(width, within) + 10;
}

}  // namespace

QuickAddController::QuickAddController(std::string nibName, QuickAddDelegate* delegate, std::int32_t editType)
    : PZNavigationBarTitleCustomViewController(nibName), delegate_(delegate), editType_(editType) {
    // Both kinds of sheet share the one builder; an interface file already known under the name is
    // left in place.
    if (!platform::InterfaceFile::exists(nibName)) platform::InterfaceFile::registerBuilder(nibName, &buildSheet);
}

// The observer's callback captures this, so it must go before the sheet does. The text controller
// is shared and may outlive the sheet, hence its delegate is cleared too.
QuickAddController::~QuickAddController() {
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    if (titleTextController_) titleTextController_->setDelegate(nullptr);
}

// Must run before viewDidLoad, which passes titleView_ on to the text controller.
void QuickAddController::setViews(std::shared_ptr<platform::View> view, std::shared_ptr<platform::TextView> title,
                                  std::shared_ptr<platform::View> defaultsContainer,
                                  std::shared_ptr<platform::WebView> defaults) {
    setView(std::move(view));
    titleView_ = std::move(title);
    defaultsContainer_ = std::move(defaultsContainer);
    defaultsWebView_ = std::move(defaults);
}

// False without a list item, so callers may read listItem_ once this is true.
bool QuickAddController::subtaskList() const {
    return listItem_ && listItem_->displayListType() == PZListTypeSubtasks;
}

void QuickAddController::viewDidLoad() {
    PZNavigationBarTitleCustomViewController::viewDidLoad();
    // Registered with this as the observer, which is what the destructor removes it by.
    platform::NotificationCenter::defaultCenter().addObserver(
        platform::kKeyboardDidShowNotification, nullptr,
        [this](const platform::Notification& n) { keyboardWillShow(n); }, this);
    titleTextController_ = std::make_shared<PZTextController>();
    titleTextController_->setTextView(titleView_);
    titleTextController_->setDelegate(this);
    titleTextController_->setLimit(static_cast<std::int32_t>(
        editType_ == kEditTypeNotebookPage ? Notebook().titleLengthLimit() : Task::titleLengthLimit));
    titleTextController_->view();
    if (view()) view()->setBackgroundColor(platform::Color::whiteColor());

    // The captions stay empty here because they depend on the list item, which is known only when
    // the sheet appears.
    cancelButton_ = std::make_shared<platform::BarButtonItem>("", platform::BarButtonItemStyle::Bordered,
                                                              [this](platform::BarButtonItem&) { cancelButtonAction(); });
    editButton_ = std::make_shared<platform::BarButtonItem>("", platform::BarButtonItemStyle::Bordered,
                                                            [this](platform::BarButtonItem&) { editButtonAction(); });
    saveButton_ = std::make_shared<platform::BarButtonItem>("", platform::BarButtonItemStyle::Done,
                                                            [this](platform::BarButtonItem&) { saveButtonAction(); });
    // The title's caption beside the buttons: a touch on it goes to the title line.
    titleItem_ = std::make_shared<platform::BarButtonItem>(
        "", platform::BarButtonItemStyle::Plain, [this](platform::BarButtonItem&) { titleTextController_->beginEditing(); });
    navigationItem().setLeftBarButtonItems({cancelButton_, titleItem_});
    navigationItem().setRightBarButtonItems({editButton_, saveButton_});
    // The sheet is presented on its own: its bar is the one of its interface file.
    showNavigationItemInOwnBar();
}

void QuickAddController::viewWillAppear(bool animated) {
    PZNavigationBarTitleCustomViewController::viewWillAppear(animated);
    titleItem_->setTitle(PZLocalization::localizedString(editType_ == kEditTypeTask ? "Task Title" : "Note Title"));
    auto& coordinator = PZPlinkoraSingleton::sharedPZPlinkora();
    // An item given through setListItem wins. Otherwise the top screen of the matching stack is
    // asked, and if it offers no presets the record starts without any.
    if (!listItem_) {
        auto stack = editType_ == kEditTypeTask ? coordinator.taskNavigationController()
                                                : coordinator.noteBookNavigationController();
        if (stack)
            if (auto* presets = dynamic_cast<QuickAddPresetDelegate*>(stack->topViewController()))
                listItem_ = presets->objectPresets();
    }
    if (defaultsWebView_) defaultsWebView_->setBackgroundColor(platform::Color::clear());
    // Has to follow the presets lookup, since the save caption depends on subtaskList().
    updateButtons();
    // Lets a sheet that was closed once save again when it is shown anew.
    closingDown_ = false;
    titleTextController_->setText(coordinator.currentEditingText().value_or(""));
    if (editType_ == kEditTypeNotebookPage) {
        modelObjectToAdd_ = Notebook::emptyNotebook();
    } else {
        modelObjectToAdd_ = Task::taskWithPresets(listItem_ ? &*listItem_ : nullptr);
        updateQuickAddDefaults();
    }
    // With a passcode set, the title stored in the preferences replaces the coordinator's text,
    // even when that leaves the line empty.
    if (PZLockManager::sharedLockManager().passcodeIsSet()) {
        std::string stored = PZPrefs::quickAddTaskTitle().value_or("");
        titleTextController_->setText(stored == kStartupPageTitle ? "" : stored);
    }
    titleTextController_->beginEditing();
}

// Does nothing for a page, as the cast to Task fails.
void QuickAddController::updateQuickAddDefaults() {
    auto task = std::dynamic_pointer_cast<Task>(modelObjectToAdd_);
    if (!task || !defaultsWebView_) return;
    // The bundle folder is the base address, so relative references in the HTML resolve to files
    // shipped with the app.
    defaultsWebView_->loadHTMLString(TaskTexts::defaultsHTML(*task), "file://" + platform::Paths::bundle() + "/");
    if (defaultsContainer_)
        defaultsContainer_->setAccessibilityLabel(
            pzvalues::format(PZLocalization::localizedString("Task Defaults: %@"), {TaskTexts::defaultsString(*task)}));
}

void QuickAddController::updateButtons() {
    // A page's sheet adds a note, not a task.
    const char* save = editType_ == 2 ? "Add Note" : subtaskList() ? "Add Subtask" : "Add Task";
    saveButton_->setTitle(PZLocalization::localizedString(save));
    editButton_->setTitle(PZLocalization::localizedString("Edit Details..."));
    cancelButton_->setTitle(PZLocalization::localizedString("Cancel"));
    // Widths are measured from the captions, so they must be set after them. Cancel has the
    // tighter cap and ends at 70 at most, the other two at 105.
    saveButton_->setWidth(buttonWidth(saveButton_->title(), 95));
    editButton_->setWidth(buttonWidth(editButton_->title(), 95));
    cancelButton_->setWidth(buttonWidth(cancelButton_->title(), 60));
}

// Places the strip directly above the keyboard and gives the title the room between the bar and
// the strip. A notification without a frame, or a sheet without a view, changes nothing.
void QuickAddController::keyboardWillShow(const platform::Notification& notification) {
    auto frame = notification.userInfo.find(platform::kKeyboardFrameEndUserInfoKey);
    if (frame == notification.userInfo.end() || !view()) return;
    platform::Rect keyboard = platform::rectFromValue(frame->second);
    double y = view()->convertPointToWindow(view()->bounds().origin).y;
    double strip = defaultsContainer_ ? defaultsContainer_->frame().size.height : 0;
    int orientation = PZDevice::orientation();
    double left;
    if (orientation == 1 || orientation == 2) {
        // With a long side of 480, a keyboard 216 high, the view at y 20 and a strip of 60, the
        // strip's top is 184 and the title gets 140. Orientation 2 takes off 20 more, giving 164
        // and 120.
        left = PZDevice::screenLongSideDimension() - keyboard.size.height - y - strip;
        if (orientation == 2) left -= 20;
    } else {
        // Here the keyboard's width is what it takes from the short side, and a fixed 20 stands in
        // for y: 320 - 162 - 20 - 60 puts the strip at 78.
        left = PZDevice::screenShortSideDimension() - keyboard.size.width - 20 - strip;
    }
    // The title's height is held at 0 or more, because a tall keyboard can push the strip's top
    // above the bar's lower edge at 44.
    platform::Rect bounds = view()->bounds();
    // The title ends where the strip begins, so no part of it lies under the strip.
    if (titleView_)
        titleView_->setFrame(platform::Rect(bounds.origin.x, 44, bounds.size.width, std::max(0.0, left - 44)));
    if (defaultsContainer_) {
        platform::Rect strip = defaultsContainer_->frame();
        strip.origin.y = left;
        defaultsContainer_->setFrame(strip);
    }
    // The background's line stays along the strip's top.
    if (auto* background = dynamic_cast<QuickAddView*>(view().get())) background->setLine(left);
}

bool QuickAddController::pzTextControllerShouldReturn(PZTextController&) {
    saveAndDismiss(true);
    return true;
}

void QuickAddController::saveAndDismiss(bool edit) {
    // Ignores a second tap or return key while a save is under way, and a call made before the
    // first appearance has created a record.
    if (closingDown_ || !modelObjectToAdd_) return;
    auto keep = weak_from_this().lock();   // the delegate may let go of the sheet
    closingDown_ = true;
    std::string title = titleTextController_->text();
    // Only the local copy changes, so the line itself stays empty if the save fails.
    if (title.empty()) title = PZLocalization::localizedString("Untitled");
    titleTextController_->endEditing();

    std::int32_t listType = 0;
    if (auto task = std::dynamic_pointer_cast<Task>(modelObjectToAdd_)) {
        task->setTitle(title);
        // The parent must be set before the list type is chosen, which reads parentid(). Under
        // parent 12, "Edit Details..." reports 200 and Add reports 999; a task without a parent
        // reports 0 for "Edit Details...". A page reports 0 either way.
        if (subtaskList()) task->setParentid(listItem_->entryRowID());
        task->setInsertAtTop(true);
        if (edit) listType = task->parentid() > 0 ? kAddedSubtaskForDetails : 0;
        else listType = kAddedAndStayed;
    } else if (auto page = std::dynamic_pointer_cast<Notebook>(modelObjectToAdd_)) {
        page->setName(title);
        // Without a positive folder id the page keeps the folder it was created with.
        if (AddNotebookPageController::folderID() > 0) page->setFolder(AddNotebookPageController::folderID());
    }
    // Created before save() because the alert below takes its error from it.
    DBDatabase::FailureWatch failure;
    std::uint32_t result = modelObjectToAdd_->save();
    // A separate reference keeps the saved record at hand even if an observer or the delegate
    // makes the sheet replace modelObjectToAdd_.
    auto added = modelObjectToAdd_;
    if (SyncableObject::nothingWritten(result)) {
        // Nothing was stored: the sheet stays with the title as typed (also
        // the one kept for the next sheet), and the alert says why.
        closingDown_ = false;
        SaveFailureAlert::show(editType_ == kEditTypeNotebookPage ? "The note could not be saved."
                                                                  : "The task could not be saved.",
                               failure.error());
        return;
    }
    // Both kept titles are cleared only after a successful save, so the next sheet starts empty.
    PZPrefs::setQuickAddTaskTitle("");
    PZPlinkoraSingleton::sharedPZPlinkora().setCurrentEditingText(std::nullopt);
    // The row id is read after save(), and the TaskID key carries it for a page as well. Observers
    // hear of the record before the presenter does.
    platform::NotificationCenter::defaultCenter().post(
        NotificationAddedDataEntry, this, {{TaskID, platform::Value(static_cast<std::int64_t>(added->rowid()))}});
    tellDelegate(added, listType);
}

// The record was never saved, so there is nothing to delete. The sheet is kept alive as in
// saveAndDismiss, since the presenter may release it.
void QuickAddController::cancelButtonAction() {
    auto keep = weak_from_this().lock();
    titleTextController_->cancelEditing();
    platform::NotificationCenter::defaultCenter().post(NotificationUpdatedDataEntry, this);
    closingDown_ = true;
    PZPrefs::setQuickAddTaskTitle("");
    tellDelegate(nullptr, 0);
}

// A null object means that nothing was added.
void QuickAddController::tellDelegate(const std::shared_ptr<DBModelObject>& object, std::int32_t listType) {
    if (auto delegate = delegate_.lock()) {
        delegate->modelObjectAdded(object, listType);
        return;
    }
    // The screen that presented the sheet has gone (a link replaced it while
    // the sheet stayed up): the record stays as saved and the sheet takes
    // itself away, showing what is under it now.
    if (auto* presenter = presentingViewController()) presenter->dismissModalViewControllerAnimated(true);
}

// On a phone the rotation lock leaves only portrait.
bool QuickAddController::shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation o) const {
    if (platform::Device::isPad()) return true;
    return !PZPrefs::lockRotation() || o == platform::InterfaceOrientation::Portrait;
}
