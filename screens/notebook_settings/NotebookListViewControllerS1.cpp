/*
 * Shows one list of notebook pages with a quick-add field and a sort bar above it. The list item
 * given to setDescripter fixes the type and group; tree() builds the list controller from it on
 * first use, and reloadList passes the item on again before refreshing. Notices of synced, changed
 * or added pages lead to reloadList while the screen is visible, and viewWillAppear reloads for
 * what happened while it was hidden. The sort field and direction live in the preferences, so they
 * are shared by these lists. New pages come from the field or from the sheet, by separate paths.
 */
#include "screens/notebook_settings/NotebookListViewControllerS1.hpp"

#include "app/MasterViewController.hpp"
#include "navigation/MostRecentlyUsedPrefs.hpp"
#include "app/PZPlinkoraSingleton.hpp"
#include "lists/ListItemNotifications.hpp"
#include "lists/ListSelectionProperties.hpp"
#include "platform/Device.hpp"
#include "platform/NavigationController.hpp"
#include "platform/NotificationCenter.hpp"
#include "platform/Window.hpp"
#include "screens/notebook_settings/AddNotebookPageController.hpp"
#include "screens/notebook_settings/NotebookPageDetailControllerS1.hpp"
#include "services/PZBadgeCountManager.hpp"
#include "shell/PZLocalization.hpp"
#include "shell/PZPrefs.hpp"
#include "store/DBDatabase.hpp"
#include "store/Folder.hpp"
#include "store/Notebook.hpp"
#include "store/Task.hpp"
#include "sync/SyncBarController.hpp"
#include "ui/ListScreenCache.hpp"
#include "ui/PZStyle.hpp"
#include "ui/QuickAddCover.hpp"
#include "ui/SaveFailureAlert.hpp"

namespace {

using platform::Rect;

// The cache is made on first use and never destroyed, so no kept screen is torn down during
// program exit. forgetScreens empties it.
ListScreenCache<NotebookListViewControllerS1>& screens() {
    static auto* cache = new ListScreenCache<NotebookListViewControllerS1>();   // main thread only
    return *cache;
}

constexpr std::int32_t kAddedAndClosed = 999;
// The two bands together put the top of the list at 44 + 28 = 72.
constexpr double kQuickAddBand = 44;
constexpr double kSortBarHeight = 28;

}  // namespace

// --- making and showing the screen ------------------------------------------------------------------

NotebookListViewControllerS1::NotebookListViewControllerS1(PZItemDescriptor listItem)
    : PZNavigationBarTitleCustomViewController(PZStyle::pzStyle().notebookListNIBName()) {
    // The list controller does not exist yet, so this only sets the type, group, title and
    // add-page folder; tree() later starts from the stored item.
    setDescripter(listItem);
}

// On a tablet the covers lie in the notebook master's view, not in this screen's, so they would
// stay there if they were not removed one by one. The list controller may be held elsewhere too
// and must not keep a delegate that is gone.
NotebookListViewControllerS1::~NotebookListViewControllerS1() {
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    for (const auto& cover : viewArray_) cover->removeFromSuperview();
    if (objectListTree_) objectListTree_->setDelegate(nullptr);
}

std::shared_ptr<NotebookListViewControllerS1> NotebookListViewControllerS1::notebookListViewControllerWithItemDescripter(
    PZItemDescriptor& listItem) {
    // The factory makes a screen for the cache to hand out when it has none for this item. A
    // reused screen counts as used again, because the recently-used record below is written either
    // way.
    auto screen =
        screens().screenFor(listItem, [&listItem] { return std::make_shared<NotebookListViewControllerS1>(listItem); });
    // Folders are one stack with the task side's; the other notebook lists keep none.
    MostRecentlyUsedPrefs::sharedObject().setUsedGroupOfType(listItem.displayListType(), listItem.groupID());
    return screen;
}

// The screen is obtained before the device is checked, so the tablet path also records the group
// as used. On a phone without a notebook stack nothing is pushed.
void NotebookListViewControllerS1::showNotebookListViewControllerWithItemDescripter(PZItemDescriptor& listItem) {
    auto screen = notebookListViewControllerWithItemDescripter(listItem);
    if (platform::Device::isPad()) {
        // The notebook master shows the descriptor's screen in its list column.
        ListItemNotifications::post(DisplayNotebookPageList, listItem);
        return;
    }
    if (auto stack = PZPlinkoraSingleton::sharedPZPlinkora().noteBookNavigationController())
        stack->pushViewController(screen, AppState::sharedAppState().shouldAnimateControllerPushes());
}

// Unlike the method above, this makes a new screen each time and does not put it in the cache.
std::shared_ptr<NotebookListViewControllerS1> NotebookListViewControllerS1::showNotebookListControlerForFolder(
    std::int32_t folderID, const std::shared_ptr<platform::NavigationController>& navigationController) {
    PZItemDescriptor listItem =
        PZItemDescriptor::pzItemDescripterWithTypeGroupID(PZItemKindList, folderID, std::nullopt, PZListTypeNotebookFolder);
    auto screen = std::make_shared<NotebookListViewControllerS1>(listItem);
    if (platform::Device::isPad()) {
        // The notice carries only the descriptor, so the new screen travels inside it; the
        // observer gets the screen from there.
        listItem.setController(screen);
        ListItemNotifications::post(DisplayNotebookPageList, listItem);
    } else if (navigationController) {
        navigationController->pushViewController(screen, AppState::sharedAppState().NOTRestoring());
    }
    MostRecentlyUsedPrefs::sharedObject().setUsedGroupOfType(PZListTypeNotebookFolder, folderID);
    return screen;
}

// Points the screen at a list, either at construction or later. The type and group are copied out
// of the stored item, so the three must change together here.
void NotebookListViewControllerS1::setDescripter(const PZItemDescriptor& listItem) {
    listItem_ = listItem.withoutOwners();
    listType_ = listItem_.displayListTypeRaw();
    groupID_ = listItem_.groupID();
    // A recent list's group, 1 or 2, is not a folder, so -1 is passed instead; any other list
    // passes its group as it is.
    AddNotebookPageController::setFolderID(listType_ == PZListTypeRecentNotes ? -1 : groupID_);
    // The descriptor's title is set first as a fallback; updateTitle replaces it when it finds a
    // name for the type and group.
    setTitle(listItem_.title().value_or(""));
    updateTitle();
    // A list controller already made is pointed at the new group. One not yet made needs nothing,
    // as tree() will read the stored item.
    if (objectListTree_) {
        objectListTree_->setFolderID(groupID_);
        objectListTree_->setProperties(ListSelectionProperties::selectionProperties(0, groupID_, false));
    }
}

void NotebookListViewControllerS1::forgetScreens() { screens().clear(); }

// The navigation controller is known here by plain pointer, while the page screen is opened with a
// shared one. Null when this screen is on no stack.
std::shared_ptr<platform::NavigationController> NotebookListViewControllerS1::ownNavigationController() const {
    platform::NavigationController* stack = navigationController();
    return stack ? std::dynamic_pointer_cast<platform::NavigationController>(stack->sharedController()) : nullptr;
}

// --- the list ------------------------------------------------------------------------------------------

const std::shared_ptr<ObjectListTreeController>& NotebookListViewControllerS1::tree() {
    // Made on first use, and the delegate and item are in place before the first load. Code that
    // must not create the list, such as the destructor and the rotation handlers, tests
    // objectListTree_ directly instead of calling this.
    if (!objectListTree_) {
        objectListTree_ = ObjectListTreeController::objectListTreeForNotebookItem(listItem_);
        objectListTree_->setDelegate(this);
        objectListTree_->setListItem(listItem_);
        objectListTree_->reloadTableData();
    }
    return objectListTree_;
}

void NotebookListViewControllerS1::reloadList() {
    tree()->setListItem(listItem_);
    objectListTree_->refreshList();
}

void NotebookListViewControllerS1::reloadListCancelingSearch() {
    // The search is closed before the refresh, so the reloaded list is the whole one and not the
    // result of the old search.
    tree()->closeDownSearch();
    reloadList();
}

// Works out the title from type and group: in a folder list -1 gives "Any Folder", 0 gives "No
// Folder", and 5 looks up the name of folder 5. When no name results, the present title stays.
void NotebookListViewControllerS1::updateTitle() {
    std::string name;
    if (listType_ == PZListTypeAllNotes && groupID_ == -1) {
        name = localized("All Notes");
    } else if (listType_ == PZListTypeNotebookFolder) {
        if (groupID_ == -1) name = localized("Any Folder");
        else if (groupID_ == 0) name = localized("No Folder");
        else name = Folder::findNameOfFolderWithID(static_cast<std::uint32_t>(groupID_));
    } else if (listType_ == PZListTypeRecentNotes) {
        if (groupID_ == 1) name = localized("Added Notes");
        else if (groupID_ == 2) name = localized("Modified Notes");
    }
    if (!name.empty()) setTitle(name);
}

// --- the view ----------------------------------------------------------------------------------------------

void NotebookListViewControllerS1::loadView() {
    // Positions follow from the width: at 320 the field runs from 8 to 268 and the add button from
    // 272 to 312.
    const Rect frame = platform::Screen::applicationFrame();
    auto view = std::make_shared<platform::View>(Rect(0, 0, frame.width(), frame.height()));
    const double w = frame.width();
    // The quick-add band, then the sort bar; the list below.
    quickAddField_ = std::make_shared<platform::TextField>(Rect(8, 6, w - 60, 31));
    quickAddField_->setAutoresizingMask(platform::AutoresizingFlexibleWidth);
    addButton_ = std::make_shared<platform::Button>(Rect(w - 48, 6, 40, 31));
    addButton_->setTitle(localized("Add"));
    addButton_->setEnabled(false);
    sortBar_ = std::make_shared<platform::View>(Rect(0, kQuickAddBand, w, kSortBarHeight));
    sortBar_->setAutoresizingMask(platform::AutoresizingFlexibleWidth);
    sortLabel_ = std::make_shared<platform::Label>(Rect(8, 4, 60, 20));
    sortLabel_->setText(localized("Sort by"));
    sortLabel_->setFont(platform::Font::withName("Arial-BoldMT", 12));
    sortBar_->addSubview(sortLabel_);
    // Slots are 40 points apart from 72 on, so slot 3 starts at 72 + 3 * 40 = 192.
    auto makeButton = [this](int slot) {
        auto button = std::make_shared<NotebookListSortButton>(Rect(72 + slot * 40, 6, 33, 15));
        // The action holds a plain pointer, because a shared one inside the button's own action
        // would make the button keep itself alive.
        NotebookListSortButton* raw = button.get();
        button->addTarget(this, [this, raw](platform::Control&) { sortButtonAction(*raw); },
                          platform::ControlEventTouchUpInside);
        sortBar_->addSubview(button);
        return button;
    };
    alphaButton_ = makeButton(0);
    folderButton_ = makeButton(1);
    addedButton_ = makeButton(2);
    modifiedButton_ = makeButton(3);
    const double top = kQuickAddBand + kSortBarHeight;
    if (platform::Device::isPad()) {
        // Behind the list: the tablet's background, sized before each appearance.
        ipadBackgroundView_ = std::make_shared<platform::ImageView>(Rect(0, top, w, frame.height() - top - 12));
        ipadBackgroundView_->setAutoresizingMask(platform::AutoresizingFlexibleWidth);
        // Added before the other views, since later subviews are drawn on top of earlier ones.
        view->addSubview(ipadBackgroundView_);
    }
    view->addSubview(quickAddField_);
    view->addSubview(addButton_);
    view->addSubview(sortBar_);
    auto table = tree()->view();
    table->setFrame(Rect(0, top, w, frame.height() - top));
    table->setAutoresizingMask(platform::AutoresizingFlexibleWidth | platform::AutoresizingFlexibleHeight);
    view->addSubview(table);
    // Goes in last so that the cover image can lie over the table while the screen rotates.
    tree()->addCoverImageViewTo(*view);
    setView(view);
}

void NotebookListViewControllerS1::viewDidLoad() {
    PZNavigationBarTitleCustomViewController::viewDidLoad();
    quickAddController_ = std::make_shared<PZTextController>();
    quickAddController_->setTextField(quickAddField_);
    quickAddController_->setAddButton(addButton_);
    quickAddController_->setDelegate(this);
    // No page exists yet while a title is being typed, so the limit is asked of an empty one.
    quickAddController_->setLimit(static_cast<std::int32_t>(Notebook::emptyNotebook()->titleLengthLimit()));
    quickAddController_->view();
    quickAddField_->setPlaceholder(localized("Quick Add Note"));
    tree()->setProperties(ListSelectionProperties::selectionProperties(0, groupID_, false));
    // These codes tie each button to a sort field: the button's tag is set from its code, and
    // sortButtonAction and updateSortedByButtons compare it with currentSort_. Each differs from
    // the initial 0, so setting it also draws the icon for the first time.
    alphaButton_->setSortTypeOfButton(kSortAlphabetical);
    folderButton_->setSortTypeOfButton(kSortFolder);
    addedButton_->setSortTypeOfButton(kSortAdded);
    modifiedButton_->setSortTypeOfButton(kSortModified);
    const PZStyle& style = PZStyle::pzStyle();
    sortBar_->setBackgroundColor(style.sortBarBackgroundColor());
    sortLabel_->setTextColor(style.sortBarTextColor());
    navigationItem().setRightBarButtonItem(std::make_shared<platform::BarButtonItem>(
        localized("Add Note"), platform::BarButtonItemStyle::Bordered,
        [this](platform::BarButtonItem&) { showQuickAddNoteController(); }));
}

void NotebookListViewControllerS1::viewWillAppear(bool animated) {
    PZNavigationBarTitleCustomViewController::viewWillAppear(animated);
    tree()->viewWillAppear(animated);
    // The flag allows one set of observers per appearance; a second set would reload the list
    // twice for each notice. viewWillDisappear removes them and clears the flag.
    if (!observing_) {
        auto& center = platform::NotificationCenter::defaultCenter();
        for (const char* name : {NotificationSyncDone, NotificationNotebookUpdated, NotificationNotebookAdded})
            center.addObserver(name, nullptr, [this](const platform::Notification&) { reloadList(); }, this);
        // This notice also ends a search in progress, which the three above leave open.
        center.addObserver(NotificaitonObjectListRefresh, nullptr,
                           [this](const platform::Notification&) { reloadListCancelingSearch(); }, this);
        center.addObserver(platform::kKeyboardWillHideNotification, nullptr,
                           [this](const platform::Notification&) { resignQuickAddAsFirstResponder(); }, this);
        observing_ = true;
    }
    // The shared add-page object follows the list shown (a kept screen
    // appears again after another list set it).
    AddNotebookPageController::setFolderID(listType_ == PZListTypeRecentNotes ? -1 : groupID_);
    // Read again each time, because another list may have changed the shared sort preference. It
    // has to come before updateSortedByButtons, which marks the button whose code equals it.
    currentSort_ = static_cast<int>(PZPrefs::noteSortPreference());
    reloadList();
    updateSortedByButtons();
    // The view has its real size by now, so the background is fitted again, ending 12 points above
    // the bottom: in a view 748 high, from 72 on, it gets 748 - 72 - 12 = 664.
    if (ipadBackgroundView_) {
        const Rect r = ipadBackgroundView_->frame();
        ipadBackgroundView_->setFrame(Rect(r.x(), r.y(), view()->bounds().width(), view()->bounds().height() - r.y() - 12));
    }
}

void NotebookListViewControllerS1::viewDidAppear(bool animated) {
    PZNavigationBarTitleCustomViewController::viewDidAppear(animated);
    // A folder's name is looked up again, so one renamed since the descriptor was set shows its
    // new name.
    updateTitle();
    if (AppState::sharedAppState().restoring()) restoreState();
}

void NotebookListViewControllerS1::viewWillDisappear(bool animated) {
    PZNavigationBarTitleCustomViewController::viewWillDisappear(animated);
    tree()->viewWillDisappear(animated);
    // Nothing is reloaded while the screen is hidden; the reload in viewWillAppear makes up for
    // it.
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    observing_ = false;
    // On a tablet, leaving drops an open search and any half-typed title. A phone keeps both for
    // the screen's return.
    if (platform::Device::isPad()) {
        tree()->closeDownSearch();
        cancelQuickAdd();
    }
}

bool NotebookListViewControllerS1::shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation o) const {
    // The rotation lock applies to phones only; with it on, portrait is the one orientation left.
    if (platform::Device::isPad() || !PZPrefs::lockRotation()) return true;
    return o == platform::InterfaceOrientation::Portrait;
}

void NotebookListViewControllerS1::willRotateToInterfaceOrientation(platform::InterfaceOrientation o,
                                                                   double duration) {
    PZNavigationBarTitleCustomViewController::willRotateToInterfaceOrientation(o, duration);
    // Covers the table for the length of the turn; didRotateFromInterfaceOrientation takes the
    // cover off. Both leave a list that was never built alone.
    if (objectListTree_ && isViewLoaded()) objectListTree_->coverTable();
}

void NotebookListViewControllerS1::didRotateFromInterfaceOrientation(platform::InterfaceOrientation from) {
    PZNavigationBarTitleCustomViewController::didRotateFromInterfaceOrientation(from);
    // Covers already showing were laid out for the old bounds, so they are asked for again after
    // the turn.
    if (!viewArray_.empty()) showResignFirstResponderCover();
    if (objectListTree_) objectListTree_->uncoverTable();
}

// --- sorting ----------------------------------------------------------------------------------------------------

void NotebookListViewControllerS1::sortButtonAction(NotebookListSortButton& button) {
    // Tapping the field already in use turns the direction round; tapping another switches to it.
    // With 12 current, a tap on 12 inverts and a tap on 13 sorts by 13. The preference is changed
    // before the buttons and the list are updated, since the buttons read the direction back from
    // it.
    if (button.tag() == currentSort_) {
        PZPrefs::sortNotebookInvertDirection();
    } else {
        currentSort_ = button.tag();
        PZPrefs::setNoteSortPreference(currentSort_);
    }
    updateSortedByButtons();
    reloadList();
}

void NotebookListViewControllerS1::updateSortedByButtons() {
    // The buttons are made together in loadView, so one test covers all four.
    if (!alphaButton_) return;
    for (NotebookListSortButton* button : {alphaButton_.get(), folderButton_.get(), addedButton_.get(), modifiedButton_.get()}) {
        const bool current = button->sortTypeOfButton() == currentSort_;
        // Only the current button takes the stored direction; the others keep the one they last
        // showed.
        if (current) button->setSortOrder(static_cast<int>(PZPrefs::notebookSortDirection()));
        button->setSelected(current);
    }
}

// --- inline quick add ----------------------------------------------------------------------------------------------

std::int32_t NotebookListViewControllerS1::folderForNewPages() const {
    // Only a folder list's group is a folder; the recent lists' 1 and 2 are not.
    return listType_ == PZListTypeNotebookFolder ? groupID_ : 0;
}

bool NotebookListViewControllerS1::pzTextControllerShouldReturn(PZTextController&) {
    addQuickNote();
    return true;
}

// Typing has begun, so the covers go up; touching one ends the editing through
// resignQuickAddAsFirstResponder.
void NotebookListViewControllerS1::pzTextControllerDidBeginEditing(PZTextController&) {
    tree()->showHeaderPortion(2, true);
    showResignFirstResponderCover();
}

void NotebookListViewControllerS1::addQuickNote() {
    addNotebookPageWithTitle(quickAddField_ ? quickAddField_->text() : std::string());
}

void NotebookListViewControllerS1::addNotebookPageWithTitle(const std::string& title) {
    // An empty title stores nothing but is no failure: the field, the button and the kept text are
    // still reset below.
    if (!title.empty()) {
        // Set up before the page is added, so that it is watching when the store fails and can
        // supply the error for the alert.
        DBDatabase::FailureWatch failure;
        if (!AddNotebookPageController::sharedObject().addNotebookPageWithTitle(title, folderForNewPages())) {
            // Nothing was stored: the field keeps the title, and the alert says why.
            SaveFailureAlert::show("The note could not be saved.", failure.error());
            return;
        }
    }
    // Reached after a successful save or an empty title. Clearing the coordinator's text as well
    // keeps the title just used from being taken up again.
    if (quickAddField_) quickAddField_->setText("");
    if (addButton_) addButton_->setEnabled(false);
    PZPlinkoraSingleton::sharedPZPlinkora().setCurrentEditingText(std::nullopt);
}

void NotebookListViewControllerS1::showResignFirstResponderCover() {
    // On a tablet the covers go over the whole notebook master, so a touch beside this column ends
    // editing too. Without a master, and on a phone, this screen's view is used.
    std::shared_ptr<platform::View> container = view();
    if (platform::Device::isPad())
        if (auto master = PZPlinkoraSingleton::sharedPZPlinkora().masterNoteBookViewController())
            container = master->view();
    QuickAddCover::cover(viewArray_, *quickAddField_, *container, [this] { resignQuickAddAsFirstResponder(); });
}

// Ends editing but leaves the typed text alone, unlike cancelQuickAdd. It runs when a cover is
// touched and when the keyboard is about to hide.
void NotebookListViewControllerS1::resignQuickAddAsFirstResponder() {
    QuickAddCover::uncover(viewArray_);
    if (quickAddController_) quickAddController_->endEditing();
}

// Gives up the title being typed: the edit is cancelled, the button disabled and the coordinator's
// text dropped. Before the view has loaded there is no text controller and nothing to cancel.
void NotebookListViewControllerS1::cancelQuickAdd() {
    if (!quickAddController_) return;
    QuickAddCover::uncover(viewArray_);
    quickAddController_->cancelEditing();
    if (addButton_) addButton_->setEnabled(false);
    PZPlinkoraSingleton::sharedPZPlinkora().setCurrentEditingText(std::nullopt);
}

// --- the quick-add sheet -------------------------------------------------------------------------------------------

void NotebookListViewControllerS1::showQuickAddNoteController() {
    // The sheet is made once and used again for later pages, with this screen as its delegate.
    if (!quickAddNoteController_)
        quickAddNoteController_ = QuickAddNotebookPage::quickAddNotebookPageControllerWithDelegate(this);
    auto& coordinator = PZPlinkoraSingleton::sharedPZPlinkora();
    std::shared_ptr<platform::ViewController> presenter;
    if (platform::Device::isPad()) {
        quickAddNoteController_->setModalPresentationStyle(platform::ModalPresentationStyle::FormSheet);
        presenter = coordinator.masterTaskViewController();
    } else {
        presenter = coordinator.taskNavigationController();
    }
    // Whoever the coordinator names presents the sheet, and this screen does so only when there is
    // nobody. modelObjectAdded therefore asks the sheet for its presenter instead of assuming one.
    if (presenter)
        presenter->presentModalViewController(quickAddNoteController_, true);
    else
        presentModalViewController(quickAddNoteController_, true);
}

void NotebookListViewControllerS1::modelObjectAdded(const std::shared_ptr<DBModelObject>& object, std::int32_t listType) {
    // Showing the page and dismissing the sheet may release this screen, so a reference is held to
    // the end.
    auto keep = weak_from_this().lock();
    // An object that is not a page is neither synced nor opened, yet the sheet is still dismissed
    // below.
    if (auto page = std::dynamic_pointer_cast<Notebook>(object)) {
        const auto rowid = static_cast<std::int32_t>(page->rowid());
        // The sheet reports a page with list type 0 whichever button added
        // it: the page is synced here, once.
        SyncBarController::sharedController().syncNote(rowid);
        NotebookPageDetailControllerS1::showNotebookPageWithID(
            rowid, PZPlinkoraSingleton::sharedPZPlinkora().noteBookNavigationController());
    }
    // Dismissed by whichever screen presented it.
    if (quickAddNoteController_ && quickAddNoteController_->presentingViewController())
        quickAddNoteController_->presentingViewController()->dismissModalViewControllerAnimated(true);
}

PZItemDescriptor NotebookListViewControllerS1::objectPresets() const {
    return PZItemDescriptor::pzItemDescripterWithTypeGroupID(PZItemKindList, groupID_, std::string(),
                                                             PZListTypeNotebookFolder);
}

void NotebookListViewControllerS1::noteAdded(std::uint32_t rowid) {
    NotebookPageDetailControllerS1::showNotebookPageWithID(static_cast<std::int32_t>(rowid), ownNavigationController());
    // Keeps the new page's row id as the saved page, alongside opening it.
    PZPrefs::setSavedStateNoteDetails(static_cast<long>(rowid));
    reloadList();
}

// --- the list's row actions ------------------------------------------------------------------------------------------

void NotebookListViewControllerS1::objectListTreeDidSelectRowWithData(ObjectListTreeController& tree,
                                                                     const ListObject& object) {
    // The list's lock is held while the row is handled. In this method and the next, tree is the
    // parameter and hides the tree() method.
    std::lock_guard<std::recursive_mutex> guard(tree.lock());
    // Comes before the null test, so touching a row drops a half-typed title even when there is no
    // object to open.
    cancelQuickAdd();
    if (!object) return;
    NotebookPageDetailControllerS1::showNotebookPageWithID(static_cast<std::int32_t>(object->rowid()),
                                                           ownNavigationController());
}

bool NotebookListViewControllerS1::objectListTreeShouldDeleteRowWithData(ObjectListTreeController& tree,
                                                                        const ListObject& object) {
    std::lock_guard<std::recursive_mutex> guard(tree.lock());
    auto page = std::dynamic_pointer_cast<Notebook>(object);
    if (!page) return false;
    // Both ids are read before the deletion, since they are needed afterwards: the row id for the
    // notice, pzid for the sync.
    const auto rowid = static_cast<std::int64_t>(page->rowid());
    const auto pzid = static_cast<std::int32_t>(page->pzid());
    // Its deletion notice removes the row; not deleted (the store said why), the row stays.
    if (!SaveFailureAlert::deleteOrShowFailure(*page, "The note could not be deleted.")) return false;
    // A synced page's queued deletion goes by its own request, never as a row
    // id (which could name another page); a page never synced has nothing to send.
    if (pzid != 0) SyncBarController::sharedController().syncNoteDeletion(pzid);
    // Posted only after the deletion succeeded; the early return above leaves before it.
    platform::NotificationCenter::defaultCenter().post(NotificationDeletedDataEntry, this,
                                                       {{TaskID, platform::Value(rowid)}, {"deleted", platform::Value(1)}});
    return true;
}

// --- saved place -----------------------------------------------------------------------------------------------------

std::optional<StateItem> NotebookListViewControllerS1::controllerState() {
    // Folder and recent lists need their group to be found again, while "All Notes" is saved by
    // type alone. Any other type saves no place.
    if (listType_ == PZListTypeNotebookFolder || listType_ == PZListTypeRecentNotes)
        return AppState::groupListWithType(listType_, groupID_);
    if (listType_ == PZListTypeAllNotes) return AppState::pageForListType(listType_);
    return std::nullopt;
}

void NotebookListViewControllerS1::restoreState() {
    auto& state = AppState::sharedAppState();
    // The item is taken off even when the start-page preference then keeps it from being opened.
    // finishedRestoringView is called on both paths, so restoring moves on either way.
    auto item = state.popNextRestoreState();
    if (PZPrefs::startPageIsWhereIWas() && item)
        NotebookPageDetailControllerS1::showNotebookPageWithID(item->rowid(), ownNavigationController());
    state.finishedRestoringView();
}
