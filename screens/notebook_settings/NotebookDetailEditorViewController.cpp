/*
 * Builds and runs the editor for a page's title and folder. presentNotebookPageDetailEditor picks
 * an interface file by device and folder preference, makes the editor its own table delegate and
 * shows it; the file's builder hands the view, table and title field back to the editor. Folder
 * choices go through storeFolder and are saved at once, while the title stays in its field until
 * saveTitle writes it as the screen goes. Keyboard notices are observed between viewWillAppear and
 * viewWillDisappear and resize the table.
 */
#include "screens/notebook_settings/NotebookDetailEditorViewController.hpp"

#include <algorithm>

#include "navigation/AppState.hpp"
#include "app/PZPlinkoraSingleton.hpp"
#include "platform/Device.hpp"
#include "platform/NavigationController.hpp"
#include "platform/NotificationCenter.hpp"
#include "platform/Window.hpp"
#include "shell/PZLocalization.hpp"
#include "shell/PZPrefs.hpp"
#include "store/Folder.hpp"
#include "store/Notebook.hpp"
#include "sync/SyncBarController.hpp"
#include "ui/PZStyle.hpp"
#include "ui/PZTextLimit.hpp"

using platform::Rect;
using Groups = PZTableViewController::Groups;

namespace {

// The height of the title field above the folders.
constexpr double kTitleFieldHeight = 80;

// The editor's interface files: the title field at the top (under the
// file's own title bar on a tablet), the folders' table under it; the title
// editor's files have the field alone.
std::vector<std::shared_ptr<platform::Object>> buildEditor(platform::Object* owner, bool tablet, bool folders) {
    // An owner of another class gives null here; the views are still built and returned, but
    // nothing is connected to them.
    auto* editor = dynamic_cast<NotebookDetailEditorViewController*>(owner);
    const double height = folders ? 416 : NotebookDetailEditorViewController::kTitleOnlyHeight;
    auto root = std::make_shared<platform::View>(Rect(0, 0, 320, height));
    root->setAutoresizingMask(platform::AutoresizingFlexibleWidth | platform::AutoresizingFlexibleHeight);
    double top = 0;
    std::shared_ptr<platform::NavigationItem> item;
    if (tablet) {
        auto bar = std::make_shared<platform::NavigationBar>();
        bar->setFrame(Rect(0, 0, 320, 44));
        bar->setAutoresizingMask(platform::AutoresizingFlexibleWidth);
        item = std::make_shared<platform::NavigationItem>();
        bar->setItems({item});
        root->addSubview(bar);
        top = 44;
    }
    // Alone, the field fills the height less the bar and 16 points of margin: 140 - 0 - 16 = 124
    // on a phone, 140 - 44 - 16 = 80 under the tablet's bar.
    const double fieldHeight = folders ? kTitleFieldHeight : height - top - 16;
    auto field = std::make_shared<platform::TextView>(Rect(10, top + 8, 300, fieldHeight));
    field->setAutoresizingMask(platform::AutoresizingFlexibleWidth);
    field->setFont(PZStyle::pzStyle().noteTitleFont());
    root->addSubview(field);
    // With folders the table starts at 0 + 80 + 16 = 96 on a phone, leaving 320 of the 416, and at
    // 140 on a tablet, leaving 276. Title only, it starts at 140 and has no height; it is made all
    // the same and hidden, so the editor has a table either way.
    const double tableTop = top + fieldHeight + 16;
    auto table = std::make_shared<TableViewS1>(Rect(0, tableTop, 320, std::max(0.0, height - tableTop)));
    table->setAutoresizingMask(platform::AutoresizingFlexibleWidth | platform::AutoresizingFlexibleHeight);
    table->setHidden(!folders);
    root->addSubview(table);
    if (editor) {
        editor->setView(root);
        editor->setTable(table);
        editor->setTitleTextView(field);
        // One item carries both the popover bar's title and its add button, which is where
        // addButton() looks first.
        if (item) {
            editor->setNavTitleItem(item);
            editor->setRightNavigationItem(item);
        }
    }
    return {root};
}

// Runs for each editor made, so a name that is already registered is skipped and keeps its
// builder.
void registerEditorFiles() {
    const struct {
        const char* name;
        bool tablet, folders;
    } files[] = {{"NotebookDetailEditorS1", false, true},
                 {"NotebookDetailEditoriPadS1", true, true},
                 {"NotebookTitleEditorS1", false, false},
                 {"NotebookTitleEditoriPadS1", true, false}};
    // The two flags are copied into each builder, because this local array is gone when the
    // function returns while the builders stay registered.
    for (const auto& file : files)
        if (!platform::InterfaceFile::exists(file.name))
            platform::InterfaceFile::registerBuilder(
                file.name, [tablet = file.tablet, folders = file.folders](platform::Object* owner) {
                    return buildEditor(owner, tablet, folders);
                });
}

}  // namespace

NotebookDetailEditorViewController::NotebookDetailEditorViewController(std::string nibName, std::string title,
                                                                       Groups groups, std::shared_ptr<Notebook> page)
    : PZTableViewController(std::move(nibName), std::move(title), std::move(groups)), notebook_(std::move(page)) {
    registerEditorFiles();
}

// The notification centre, the text view and the coordinator can outlive the editor, so each link
// back to it is cut here. The text view's delegate is cleared only while it is still this editor,
// and the popover is closed only when this editor is its delegate.
NotebookDetailEditorViewController::~NotebookDetailEditorViewController() {
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    if (titleTextView_ && titleTextView_->delegate() == this) titleTextView_->setDelegate(nullptr);
    auto& coordinator = PZPlinkoraSingleton::sharedPZPlinkora();
    if (coordinator.popoverDelegateIs(this)) coordinator.dismissPopoverAnimated(false);
}

// Static and independent of any page, because it supplies the first groups and also serves as the
// table's data source. Each call reads the folders again, so a reload after a folder was added can
// pick up its row.
Groups NotebookDetailEditorViewController::groupsList() {
    const platform::ImageRef icon = PZStyle::pzStyle().displayListIconForType(1, 3);
    Groups groups{PZTableDataGroup::groupWithRowsFromArray(
        {PZTableDataRow::tableDataRowWithTitle(localized("No Folder"), 0, 0, icon, PZListTypeFolder)})};
    PZTableDataGroup::Rows rows;
    for (const auto& folder : Folder::folderDisplayItemsList(false)) {
        auto row = PZTableDataRow::pzTableViewRowForItemDescripter(folder);
        row->setImage(icon);
        row->setMultilineTitle(PZPrefs::multiline());
        rows.push_back(std::move(row));
    }
    // Without folders the second group is left out rather than added empty.
    if (!rows.empty()) groups.push_back(PZTableDataGroup::groupWithRowsFromArray(std::move(rows)));
    return groups;
}

// The editor is returned even when the coordinator had no popover or no notebook stack to show it
// in, so a result that is not null does not prove that it is on screen.
std::shared_ptr<NotebookDetailEditorViewController> NotebookDetailEditorViewController::presentNotebookPageDetailEditor(
    std::shared_ptr<Notebook> page, platform::View* view) {
    if (!page) return nullptr;
    const bool tablet = platform::Device::isPad();
    const bool folders = PZPrefs::showFolder();
    const char* nib = folders ? (tablet ? "NotebookDetailEditoriPadS1" : "NotebookDetailEditorS1")
                              : (tablet ? "NotebookTitleEditoriPadS1" : "NotebookTitleEditorS1");
    auto editor = std::make_shared<NotebookDetailEditorViewController>(
        nib, localized(folders ? "Edit" : "Edit Title"), groupsList(), page);
    // The cast picks the table delegate among the editor's several delegate bases. From here on
    // the editor answers its own table's events in the pzTableViewController methods below.
    editor->setDelegate(static_cast<PZTableViewControllerDelegate*>(editor.get()));
    editor->setAllowsMultipleSelections(false);
    editor->setTableDataSource(&NotebookDetailEditorViewController::groupsList);
    editor->presentationView_ = view;
    editor->selectRowWithGroupID(page->folder(), -1);
    auto& coordinator = PZPlinkoraSingleton::sharedPZPlinkora();
    if (tablet) {
        // The size is set before the popover is presented, so that it opens at the size the folder
        // preference calls for.
        if (coordinator.popoverWithContentViewController(editor, editor.get())) {
            coordinator.popover()->setPopoverContentSize(editor->contentSizeForViewInPopover());
            coordinator.presentPopoverFromRect(view ? view->frame() : Rect(), view ? view->superview() : nullptr,
                                               platform::PopoverArrowDirectionRight, true);
        }
    } else if (auto stack = coordinator.noteBookNavigationController()) {
        stack->pushViewController(editor, AppState::sharedAppState().shouldAnimateControllerPushes());
    }
    return editor;
}

// Looks in the popover's own title bar first, then in the screen's navigation item. The result may
// be null, so callers test it before use.
platform::BarButtonItemRef NotebookDetailEditorViewController::addButton() const {
    const auto& carrier = rightNavigationItem();
    if (carrier) return carrier->rightBarButtonItem();
    return const_cast<NotebookDetailEditorViewController*>(this)->navigationItem().rightBarButtonItem();
}

// --- the title ----------------------------------------------------------------------------------

void NotebookDetailEditorViewController::dismissKeyboard() {
    if (titleTextView_) titleTextView_->resignFirstResponder();
}

// Called with false from the delegate's WillDisappear and with true from viewWillDisappear.
// Comparing with the stored name first keeps the later call from writing the same title again; a
// page without a name counts as having an empty title.
void NotebookDetailEditorViewController::saveTitle(bool handToSync) {
    if (!notebook_ || !titleTextView_) return;
    if (titleTextView_->text() != notebook_->name().value_or("")) {
        notebook_->setName(titleTextView_->text());
        notebook_->save();
    }
    // The test is whether the page is dirty, not whether this call saved it, so a title stored by
    // an earlier call or a folder chosen in the list can be handed over here too.
    if (handToSync && notebook_->dirty())
        SyncBarController::sharedController().syncNote(static_cast<std::int32_t>(notebook_->rowid()));
}

void NotebookDetailEditorViewController::close() {
    // Dismissing or popping may release the last other reference to the editor; this one keeps it
    // alive until the method returns.
    auto keep = weak_from_this().lock();
    auto& coordinator = PZPlinkoraSingleton::sharedPZPlinkora();
    if (platform::Device::isPad()) {
        coordinator.dismissPopoverAnimated(true);
    } else if (auto stack = coordinator.noteBookNavigationController()) {
        // Pops only while the editor is the top screen; otherwise the pop would take away a
        // different one.
        if (stack->topViewController() == this) stack->popViewControllerAnimated(true);
    }
}

bool NotebookDetailEditorViewController::textViewShouldChangeTextInRange(platform::TextView& view,
                                                                        platform::Range range,
                                                                        const std::string& replacement) {
    // Only a replacement that is exactly one line break closes the editor. Pasted text with a
    // break somewhere inside goes on to the length check.
    if (replacement == "\n") {
        close();
        return false;
    }
    // The limit applies to the text as it would be after the change. With a limit of 255 and 250
    // characters present, replacing 3 of them by 8 gives 255 and passes; replacing 3 by 9 gives
    // 256 and is cut.
    std::optional<std::string> next = PZTextLimit::textAfterChange(view.text(), range, replacement);
    if (!next) return true;   // a range outside the text: the change goes as it is
    auto& coordinator = PZPlinkoraSingleton::sharedPZPlinkora();
    coordinator.setCurrentEditingText(*next);
    if (PZTextLimit::length(*next) <= characterLimit_) return true;
    // The cut text is put in directly, so false has to follow: with true the view would apply the
    // same change again on top of it.
    view.setText(PZTextLimit::cut(*next, characterLimit_));
    PZTextLimit::vibrateOnce(exceededFieldLength_);
    return false;
}

// Shortens the table so that it ends where the keyboard begins; its top stays put. A notice
// without a frame, or one that comes before the view and table exist, changes nothing.
void NotebookDetailEditorViewController::keyboardDidShow(const platform::Notification& notification) {
    auto end = notification.userInfo.find(platform::kKeyboardFrameEndUserInfoKey);
    if (end == notification.userInfo.end() || !table() || !isViewLoaded()) return;
    const Rect keyboard = platform::rectFromValue(end->second);
    // The keyboard's top in this view's coordinates (its frame is the key window's).
    const platform::Point origin = view()->convertPointToWindow({0, 0});
    // Taking off the view's origin turns window coordinates into the view's own. A keyboard at 264
    // over a view starting at 64 has its top at 200, so a table at 96 becomes 104 high. A keyboard
    // reaching above the table gives 0, not a negative height.
    const double keyboardTop = keyboard.y() - origin.y;
    Rect f = table()->frame();
    f.size.height = std::max(0.0, keyboardTop - f.y());
    table()->setFrame(f);
}

// Stretches the table from its top to the bottom of the view again. The height comes from the
// current bounds, so none has to be remembered from before the keyboard.
void NotebookDetailEditorViewController::keyboardWillHide() {
    if (!table() || !isViewLoaded()) return;
    Rect f = table()->frame();
    f.size.height = std::max(0.0, view()->bounds().height() - f.y());
    table()->setFrame(f);
}

// --- the screen ----------------------------------------------------------------------------------

void NotebookDetailEditorViewController::viewWillAppear(bool animated) {
    PZTableViewController::viewWillAppear(animated);
    // The page's stored name replaces whatever the field held. On a later appearance that is the
    // title viewWillDisappear saved.
    if (titleTextView_ && notebook_) titleTextView_->setText(notebook_->name().value_or(""));
    // Before the first appearance the limit is 0. Without a page 255 is used.
    characterLimit_ = notebook_ ? static_cast<std::uint32_t>(notebook_->titleLengthLimit()) : 255;
    auto& center = platform::NotificationCenter::defaultCenter();
    // Removing first keeps two appearances in a row from registering the handlers twice, which
    // would run each of them twice per notice.
    center.removeObserver(this, platform::kKeyboardDidShowNotification);
    center.removeObserver(this, platform::kKeyboardWillHideNotification);
    center.addObserver(platform::kKeyboardDidShowNotification, nullptr,
                       [this](const platform::Notification& n) { keyboardDidShow(n); }, this);
    center.addObserver(platform::kKeyboardWillHideNotification, nullptr,
                       [this](const platform::Notification&) { keyboardWillHide(); }, this);
}

void NotebookDetailEditorViewController::viewDidAppear(bool animated) {
    PZTableViewController::viewDidAppear(animated);
    if (!titleTextView_) return;
    std::string text = titleTextView_->text();
    // At most one line break is dropped from the end. The field then differs from the stored name,
    // so saveTitle writes the shortened title when the editor goes.
    if (!text.empty() && text.back() == '\n') {
        text.pop_back();
        titleTextView_->setText(text);
    }
    titleTextView_->becomeFirstResponder();
}

void NotebookDetailEditorViewController::viewWillDisappear(bool animated) {
    PZTableViewController::viewWillDisappear(animated);
    auto& center = platform::NotificationCenter::defaultCenter();
    center.removeObserver(this, platform::kKeyboardDidShowNotification);
    center.removeObserver(this, platform::kKeyboardWillHideNotification);
    saveTitle(true);
    // The title is stored: the text typed is no longer kept (quick add would take it up).
    PZPlinkoraSingleton::sharedPZPlinkora().setCurrentEditingText(std::nullopt);
}

platform::Size NotebookDetailEditorViewController::contentSizeForViewInPopover() const {
    // Follows the same preference that chose the interface file, so the popover's size and the
    // file's layout agree.
    if (PZPrefs::showFolder()) return PZTableViewController::contentSizeForViewInPopover();
    return platform::Size{320, kTitleOnlyHeight};
}

bool NotebookDetailEditorViewController::shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation o) const {
    return o == platform::InterfaceOrientation::Portrait;
}

// --- its own delegate --------------------------------------------------------------------------------

bool NotebookDetailEditorViewController::respondsTo(Operation operation) const {
    // Names exactly the table operations handled below; a handler added there needs its case here
    // as well.
    switch (operation) {
        case DidLoad:
        case DidAppear:
        case DidSelectRow:
        case RightButtonAction:
        case WillDisappear: return true;
        default: return false;
    }
}

void NotebookDetailEditorViewController::pzTableViewControllerDidLoad(PZTableViewController&) {
    if (titleTextView_) titleTextView_->setDelegate(this);
    auto tap = std::make_shared<platform::GestureRecognizer>([this](platform::GestureRecognizer&) { dismissKeyboard(); });
    // Touches still reach the views underneath, so a tap on a folder row ends title editing and
    // also chooses the row.
    tap->setCancelsTouchesInView(false);
    view()->addGestureRecognizer(tap);
    // The add button: in the screen's bar on a phone, in the popover's own title bar on a tablet.
    if (PZPrefs::showFolder()) setRightNavbarButtonSystemItem(platform::BarButtonSystemItem::Add);
}

void NotebookDetailEditorViewController::pzTableViewControllerDidAppear(PZTableViewController&) {
    // Opening the add-folder screen disables the button; appearing again makes it usable, whether
    // or not a folder was added.
    if (auto add = addButton()) add->setEnabled(true);
}

void NotebookDetailEditorViewController::storeFolder(std::int32_t folder) {
    if (!notebook_) return;
    notebook_->setFolder(folder);
    notebook_->save();
    // The notice carries the page's row id. The notebook list observes it and reloads, so it must
    // come after the save.
    platform::NotificationCenter::defaultCenter().post(
        NotificationNotebookUpdated, this, {{"noteID", platform::Value(static_cast<std::int64_t>(notebook_->rowid()))}});
}

bool NotebookDetailEditorViewController::pzTableViewControllerDidSelectRowWithData(PZTableViewController&,
                                                                                  PZTableDataRow& row, bool) {
    // A row without an item descriptor stands for folder 0, the number the notebook list titles
    // "No Folder".
    const std::int32_t folder = row.itemDescriptor() ? row.itemDescriptor()->groupID() : 0;
    storeFolder(folder);
    // The selection is taken from the page after storing, so the list shows the folder the page
    // really holds.
    selectRowWithGroupID(notebook_ ? notebook_->folder() : folder, -1);
    return true;
}

void NotebookDetailEditorViewController::pzTableViewControllerRightButtonAction(PZTableViewController&) {
    // Stays disabled until the add-folder screen has finished or this screen appears again, so a
    // second tap cannot open another one.
    if (auto add = addButton()) add->setEnabled(false);
    dismissKeyboard();
    auto screen = AddGroupController::addGroupControllerForType(1);
    screen->setDelegate(std::dynamic_pointer_cast<AddGroupDelegate>(sharedController()));
    auto sheet = std::make_shared<platform::NavigationController>(screen);
    const bool animated = AppState::sharedAppState().shouldAnimateControllerPushes();
    if (platform::Device::isPad()) {
        sheet->setModalPresentationStyle(platform::ModalPresentationStyle::FormSheet);
        presentModalViewController(sheet, animated);
    } else if (auto* stack = navigationController()) {
        navigationItem().setBackBarButtonItem(std::make_shared<platform::BarButtonItem>(
            localized("Cancel"), platform::BarButtonItemStyle::Plain, nullptr));
        stack->presentModalViewController(sheet, animated);
    }
}

void NotebookDetailEditorViewController::addGroupViewControllerDidFinishWithNewGroupItem(AddGroupController& screen,
                                                                                       std::shared_ptr<Group> group) {
    auto keep = weak_from_this().lock();
    // No group, or one with row id 0, means that nothing was added: the page keeps its folder, and
    // only the closing steps below run.
    if (group && group->rowid() != 0) {
        const auto folder = static_cast<std::int32_t>(group->rowid());
        // The reload comes first, because the new folder has no row to select until the groups
        // have been read again.
        reloadGroupsFromDataDelegate();
        selectRowWithGroupID(folder, -1);
        storeFolder(folder);
    }
    // The add screen was presented inside a navigation controller, so that wrapper's presenter
    // must dismiss it. The add screen itself is asked only when it has no wrapper.
    platform::ViewController* shown = screen.navigationController()
                                          ? static_cast<platform::ViewController*>(screen.navigationController())
                                          : &screen;
    if (auto* presenter = shown->presentingViewController()) presenter->dismissModalViewControllerAnimated(true);
    if (platform::Device::isPad()) scrollToFirstCheckedRow();
    if (auto add = addButton()) add->setEnabled(true);
    auto& coordinator = PZPlinkoraSingleton::sharedPZPlinkora();
    // The list may have grown by a row, so an open popover is given its height again.
    if (coordinator.popover()) coordinator.popover()->setPopoverContentSize(platform::Size{320, popoverHeight()}, false);
}

void NotebookDetailEditorViewController::pzTableViewControllerWillDisappear(PZTableViewController&, bool) {
    saveTitle(false);
}
