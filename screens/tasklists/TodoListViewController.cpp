/*
 * Drives a task list screen from one item descriptor: the list type and group id taken from it
 * become selection properties, which feed both the row tree and the count queries. The factory
 * finds or makes a screen and records the list as recently used. Views are built in loadView,
 * wired in viewDidLoad and brought up to date by updateView at each appearance. Because updateView
 * can also run before the views exist, the methods it calls test for them. User actions arrive as
 * callbacks from the text field, buttons, alert and tree, while changes made elsewhere arrive as
 * notifications observed between appearing and disappearing.
 */
#include "screens/tasklists/TodoListViewController.hpp"

#include "app/MasterViewController.hpp"
#include "navigation/MostRecentlyUsedPrefs.hpp"
#include "app/PZPlinkoraSingleton.hpp"
#include "lists/ListItemNotifications.hpp"
#include "lists/SavedSearch.hpp"
#include "lists/TaskListQuery.hpp"
#include "platform/Device.hpp"
#include "platform/NavigationController.hpp"
#include "platform/NotificationCenter.hpp"
#include "platform/Paths.hpp"
#include "platform/Window.hpp"
#include "screens/editing/AddTaskController.hpp"
#include "screens/editing/EditLocationController.hpp"
#include "screens/editing/TaskDetailsViewControllerS1.hpp"
#include "screens/tasklists/SortFieldSelection.hpp"
#include "screens/tasklists/TaskListNotifications.hpp"
#include "services/PZBadgeCountManager.hpp"
#include "services/PZLocationManager.hpp"
#include "shell/PZLocalization.hpp"
#include "shell/PZPrefs.hpp"
#include "store/Context.hpp"
#include "store/DBDatabase.hpp"
#include "store/Folder.hpp"
#include "store/Goal.hpp"
#include "store/Location.hpp"
#include "store/Tag.hpp"
#include "store/Task.hpp"
#include "store/TaskTexts.hpp"
#include "sync/SyncBarController.hpp"
#include "ui/ListScreenCache.hpp"
#include "ui/PZStyle.hpp"
#include "ui/QuickAddCover.hpp"
#include "ui/SaveFailureAlert.hpp"
#include "values/PZDate.hpp"
#include "values/PZPriority.hpp"
#include "values/PZStatus.hpp"
#include "values/PZValueText.hpp"

namespace {

using platform::Rect;

// The cache is allocated once and never deleted, so screens still held in it are not destroyed
// during program exit, when the singletons their destructor calls might already be gone. It has no
// lock of its own here, hence the main thread rule.
ListScreenCache<TodoListViewController>& todoScreens() {
    static auto* cache = new ListScreenCache<TodoListViewController>();   // main thread only
    return *cache;
}

// Under the location list type this group id stands for no stored location: the factory answers it
// with the location controller instead of a task list.
constexpr std::int32_t kNearbyLocations = -2;
// When the first sort field has this value, viewDidAppear starts watching for movement, because
// the order of the rows then depends on where the user is.
constexpr long kDistanceSortField = 16;
// Arrives in modelObjectAdded in place of a list type and means that the new task is synced
// without opening its details.
constexpr std::int32_t kAddedAndClosed = 999;

// A missing key reads the same as a stored 0, and syncDone relies on that: a notification with no
// info at all counts as 0 and 0 there.
std::int64_t infoInteger(const platform::Dictionary& info, const char* key) {
    auto it = info.find(key);
    return it == info.end() ? 0 : it->second.integerValue();
}

}  // namespace

// --- making the screen -------------------------------------------------------------------------

TodoListViewController::TodoListViewController(PZItemDescriptor listItem)
    : PZNavigationBarTitleCustomViewController(PZStyle::pzStyle().taskListNIBName()) {
    listItem_ = listItem.withoutOwners();
    displayListType_ = listItem_.displayListTypeRaw();
    // Both ids start equal. For a tag list updateView may later move groupID_ to the tag's current
    // id, while originalGroupID_ keeps the id the descriptor came with.
    groupID_ = originalGroupID_ = listItem_.groupID();
    setTitle(listItem_.title().value_or(""));
}

// Observers, covers, alerts, the web view and the tree all hold a plain pointer to this screen or
// a closure over it, and some of them can outlive it. Each is cut off here so that no late
// callback reaches a destroyed object.
TodoListViewController::~TodoListViewController() {
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    // On a tablet the covers may lie in the master screen's view, so they would not go away
    // together with this screen's own view.
    for (const auto& cover : viewArray_) cover->removeFromSuperview();
    // An open question no longer has anyone to answer to.
    platform::AlertView::forgetDelegate(this);
    if (defaultsWebView_) defaultsWebView_->setDelegate(nullptr);
    if (objectListTree_) objectListTree_->setDelegate(nullptr);
}

// Resolves in order: the screen the descriptor already carries, the location controller for nearby
// locations, then a cached or new list. The descriptor is changed on the way, since its counts may
// be refreshed. Whichever screen is found, the recently used entry is written before it is
// returned.
std::shared_ptr<platform::ViewController> TodoListViewController::todoListViewControllerWithItemDescripter(
    PZItemDescriptor& listItem) {
    // A descriptor that carries a screen gets it back unchanged.
    std::shared_ptr<platform::ViewController> screen = listItem.controller();
    if (!screen && listItem.displayListType() == PZListTypeLocation && listItem.groupID() == kNearbyLocations) {
        screen = EditLocationController::showLocationController();
    } else if (!screen) {
        // The closure borrows the descriptor by reference, which is sound only while screenFor
        // runs it before returning; the cache must not keep it for later.
        auto list = todoScreens().screenFor(listItem, [&listItem] { return std::make_shared<TodoListViewController>(listItem); });
        // A negative total leaves both counts as they are and saves the two queries. From 0
        // upwards they are counted again, so a list shown as 0 of 0 can pick up new tasks.
        if (listItem.totalCount() >= 0) {
            listItem.setDisplayedCount(static_cast<std::int32_t>(list->numDisplayedTasks()));
            listItem.setTotalCount(static_cast<std::int32_t>(list->numTasks()));
        }
        screen = list;
    }
    auto& recent = MostRecentlyUsedPrefs::sharedObject();
    // Tags are remembered by title because their ids can change, other lists by type and id. Tag
    // ids of 0 and -1, titled "No Tag" and "Any Tag" in updateTitle, name no single tag and are
    // not recorded.
    if (listItem.displayListType() != PZListTypeTag)
        recent.setUsedGroupOfType(listItem.displayListTypeRaw(), listItem.groupID());
    else if (listItem.groupID() > 0)
        recent.setUsedTag(listItem.title().value_or(""));
    return screen;
}

void TodoListViewController::forgetScreens() { todoScreens().clear(); }

// Built anew at each call from the current type, group id and subtask preference. The tree keeps
// the properties it was last given, so code that changes groupID_ or displayListType_ must hand it
// a fresh set.
ListSelectionProperties TodoListViewController::freshProperties() const {
    return ListSelectionProperties::selectionProperties(displayListType_, groupID_, PZPrefs::usingSubtasks());
}

// Points an existing screen at another list. The fields are replaced before freshProperties reads
// them, and updateView comes last because it reloads the rows and derives the title and defaults
// from the new values. If the tree has not been made yet, nothing is lost: it will be created from
// these same fields.
void TodoListViewController::displayListForItemDescripter(const PZItemDescriptor& listItem) {
    listItem_ = listItem.withoutOwners();
    // controllerState prefers this title over the descriptor's, so one left from the former list
    // would save the wrong tag.
    savedTagTitle_.reset();
    displayListType_ = listItem_.displayListTypeRaw();
    groupID_ = originalGroupID_ = listItem_.groupID();
    if (objectListTree_) {
        objectListTree_->setListItem(listItem_);
        objectListTree_->setProperties(freshProperties());
    }
    updateView();
}

// Creates the tree on first use, so calling this is never a mere test. Code that must not bring a
// tree into being, such as reloadList, looks at objectListTree_ directly.
const std::shared_ptr<ObjectListTreeController>& TodoListViewController::objectListTree() {
    if (!objectListTree_)
        setObjectListTree(ObjectListTreeController::objectListTreeWithSelectionProperties(
            freshProperties(), listItem_, ObjectListTreeTypeTasks));
    return objectListTree_;
}

// Accepts null, which simply leaves the screen without a tree until objectListTree makes another.
// The delegate is a plain pointer, and the destructor clears it again.
void TodoListViewController::setObjectListTree(std::shared_ptr<ObjectListTreeController> tree) {
    objectListTree_ = std::move(tree);
    if (!objectListTree_) return;
    objectListTree_->setDelegate(this);
    objectListTree_->setListItem(listItem_);
}

// Counts by query rather than by looking at the tree, so the factory can ask a screen whose rows
// and views have never been loaded.
std::uint32_t TodoListViewController::numTasks() const {
    return TaskListQuery::numberOfTasksWithSelectionProperties(freshProperties());
}

std::uint32_t TodoListViewController::numDisplayedTasks() const {
    return TaskListQuery::numberOfDisplayedTasksWithSelectionProperties(freshProperties());
}

void TodoListViewController::reloadList() {
    if (objectListTree_) objectListTree_->refreshList();
}

// The state to save names a tag by title, since its id may differ when the state is read back.
// Other lists are named by type and id.
std::optional<StateItem> TodoListViewController::controllerState() {
    if (listItem_.displayListType() == PZListTypeTag)
        return AppState::tagGroupWithTitle(savedTagTitle_ ? *savedTagTitle_ : listItem_.title().value_or(""));
    return AppState::groupListWithType(displayListType_, groupID_);
}

// Describes what a new entry in this list should start with. In a subtasks list the group id is
// the parent task, so it moves to the entry row id: group 42 becomes entry row 42 with group 0.
PZItemDescriptor TodoListViewController::objectPresets() const {
    PZItemDescriptor presets =
        PZItemDescriptor::pzItemDescripterWithTypeGroupID(PZItemKindList, groupID_, std::string(), displayListType_);
    // The name is looked up from groupID_, which updateView keeps current, and not taken from the
    // descriptor's title.
    if (listItem_.displayListType() == PZListTypeTag) presets.setTitle(Tag::findNameOfTagWithID(groupID_));
    if (displayListType_ == PZListTypeSubtasks) {
        presets.setEntryRowID(groupID_);
        presets.setGroupID(0);
    }
    return presets;
}

// --- the view ------------------------------------------------------------------------------------

void TodoListViewController::loadView() {
    const Rect frame = platform::Screen::applicationFrame();
    auto view = std::make_shared<platform::View>(Rect(0, 0, frame.width(), frame.height()));
    // The bands are stacked by fixed offsets: quick add from 6 to 37, defaults from 40 to 70, sort
    // bar from 70 to 98, and the list from 98 down. Changing one height means moving everything
    // below it, including the tablet background, which also starts at 98.
    const double w = frame.width();
    // The quick-add band, the defaults strip, then the sort bar; the list below.
    quickAddField_ = std::make_shared<platform::TextField>(Rect(8, 6, w - 60, 31));
    addButton_ = std::make_shared<platform::Button>(Rect(w - 48, 6, 40, 31));
    addButton_->setTitle(localized("Add"));
    addButton_->addTarget(this, [this](platform::Control&) { addTaskAction(); },
                          platform::ControlEventTouchUpInside);
    webViewContainer_ = std::make_shared<platform::View>(Rect(0, 40, w, 30));
    defaultsWebView_ = std::make_shared<platform::WebView>(Rect(0, 0, w, 30));
    defaultsWebView_->setDelegate(this);
    webViewContainer_->addSubview(defaultsWebView_);
    sortBar_ = std::make_shared<platform::View>(Rect(0, 70, w, 28));
    // The three buttons start at x 60, 108 and 156, each 44 wide with a gap of 4. The rank is also
    // stored as the tag, from which sortButtonAction works out which sort field to change.
    for (int rank = 1; rank <= 3; ++rank) {
        auto button = std::make_shared<PZSortButton>(Rect(60 + (rank - 1) * 48, 0, 44, 28));
        button->setTag(rank);
        // The closure takes a plain pointer because the button itself holds the closure; capturing
        // the shared pointer would make the button own itself and never be freed.
        PZSortButton* raw = button.get();
        button->addTarget(this, [this, raw](platform::Control&) { sortButtonAction(*raw); },
                          platform::ControlEventTouchUpInside);
        sortBar_->addSubview(button);
        sortButtons_[rank - 1] = button;
    }
    showFilterButton_ = std::make_shared<platform::Button>(Rect(w - 90, 0, 56, 28));
    showFilterButton_->setTitle(localized("Filter"));
    showFilterButton_->addTarget(this, [this](platform::Control&) { filterButtonAction(); },
                                 platform::ControlEventTouchUpInside);
    sortBar_->addSubview(showFilterButton_);
    hiddenTasksBadge_ = std::make_shared<PZHiddenBadge>();
    auto badgeView = hiddenTasksBadge_->view();
    badgeView->setFrame(Rect(w - 32, 4, 29, 20));
    sortBar_->addSubview(badgeView);
    if (platform::Device::isPad()) {
        // Behind everything: the tablet's background, sized before each appearance.
        ipadBackgroundView_ = std::make_shared<platform::ImageView>(Rect(0, 98, w, frame.height() - 98 - 12));
        ipadBackgroundView_->setAutoresizingMask(platform::AutoresizingFlexibleWidth);
        // Added before the other subviews, since later ones are drawn on top of it.
        view->addSubview(ipadBackgroundView_);
    }
    // The screen is laid out for the whole application frame; in a narrower
    // place (a tablet's list pane beside the details) the bands keep to its
    // width, and the Add and Filter buttons and the badge to its right edge,
    // so that what is drawn there is where a touch finds it.
    using namespace platform;
    for (View* band : std::initializer_list<View*>{quickAddField_.get(), webViewContainer_.get(),
                                                    defaultsWebView_.get(), sortBar_.get()})
        band->setAutoresizingMask(AutoresizingFlexibleWidth);
    for (View* rightEdge : std::initializer_list<View*>{addButton_.get(), showFilterButton_.get(), badgeView.get()})
        rightEdge->setAutoresizingMask(AutoresizingFlexibleLeftMargin);
    view->addSubview(quickAddField_);
    view->addSubview(addButton_);
    view->addSubview(webViewContainer_);
    view->addSubview(sortBar_);
    // If no tree has been set, this call creates it, so the type and group id must already be in
    // place; the constructor sees to that.
    auto table = objectListTree()->view();
    table->setFrame(Rect(0, 98, w, frame.height() - 98));
    // The list alone stretches in height as well as width; the bands above it keep their heights,
    // which is what makes the fixed offset of 98 hold after a resize.
    table->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
    view->addSubview(table);
    objectListTree()->addCoverImageViewTo(*view);
    setView(view);
}

void TodoListViewController::viewDidLoad() {
    PZNavigationBarTitleCustomViewController::viewDidLoad();
    quickAddController_ = std::make_shared<PZTextController>();
    quickAddController_->setTextField(quickAddField_);
    quickAddController_->setAddButton(addButton_);
    quickAddController_->setDelegate(this);
    quickAddController_->setLimit(static_cast<std::int32_t>(Task::titleLengthLimit));
    quickAddController_->view();
    // The tree may have been made earlier than the view, so it is given properties again in case
    // the subtask preference has changed since.
    objectListTree()->setProperties(freshProperties());
    quickAddField_->setPlaceholder(localized(displayListType_ == PZListTypeSubtasks ? "Quick Add Subtask"
                                                                                    : "Quick Add Task"));
    const PZStyle& style = PZStyle::pzStyle();
    sortBar_->setBackgroundColor(style.sortBarBackgroundColor());
    navigationItem().setRightBarButtonItem(std::make_shared<platform::BarButtonItem>(
        localized("Add Task"), platform::BarButtonItemStyle::Bordered,
        [this](platform::BarButtonItem&) { showQuickAddTaskController(); }));
}

// Measures the table within 407 by 800 and adds 60 to the height: a table that fits in 320 by 500
// gives 320 by 560. Without a tree the answer is 0 by 60, and no tree is created just to measure
// it.
platform::Size TodoListViewController::contentSizeForViewInPopover() const {
    if (!objectListTree_) return platform::Size{0, 60};
    const platform::Size fit = objectListTree_->mainTable().sizeThatFits(platform::Size{407, 800});
    return platform::Size{fit.width, fit.height + 60};
}

// Announces the updated entry before the popover goes, and never refuses the dismissal.
bool TodoListViewController::popoverControllerShouldDismissPopover(platform::PopoverController&) {
    platform::NotificationCenter::defaultCenter().post(NotificationUpdatedDataEntry, this);
    return true;
}

void TodoListViewController::viewWillAppear(bool animated) {
    // Appearing twice without a disappearance in between must not register these observers again,
    // or each notification would be handled twice. viewWillDisappear clears the flag.
    if (!notificationsActive_) {
        if (platform::Device::isPad()) objectListTree()->viewWillAppear(animated);
        auto& center = platform::NotificationCenter::defaultCenter();
        center.addObserver(NotificationSyncDone, nullptr,
                           [this](const platform::Notification& n) { syncDone(n.userInfo); }, this);
        // A subtasks list does not follow the selection made in other lists. It posts this same
        // notification itself when one of its rows is tapped.
        if (displayListType_ != PZListTypeSubtasks) {
            center.addObserver(NotificationSelectTaskInList, nullptr,
                               [this](const platform::Notification& n) { displayingTaskNotification(n); }, this);
        }
        center.addObserver(NotificationSettingsChanged, nullptr, [this](const platform::Notification&) { reloadList(); },
                           this);
        center.addObserver(NotificaitonObjectListRefresh, nullptr,
                           [this](const platform::Notification&) { reloadList(); }, this);
        center.addObserver(NotificationTaskSortCriteriaChanged, nullptr,
                           [this](const platform::Notification&) { setSortIcons(); }, this);
        center.addObserver(platform::kKeyboardWillHideNotification, nullptr,
                           [this](const platform::Notification&) { resignQuickAddAsFirstResponder(); }, this);
        notificationsActive_ = true;
    }
    // The refresh observers are dropped while the screen is away, so changes made in that time
    // reach it through this full update.
    updateView();
    PZNavigationBarTitleCustomViewController::viewWillAppear(animated);
    hiddenTasksBadge_->viewWillAppear(animated);
    // On the very first visit the header starts at its first portion without animation; the timer
    // set in viewDidAppear moves it on a second later. The preference must still be unset here,
    // which is why it is written there and not in this method.
    if (!PZPrefs::seenTaskList()) objectListTree()->showHeaderPortion(1, false);
    if (ipadBackgroundView_) {
        // The height is taken from the view as it is now, not from the application frame used in
        // loadView. With the background at 98 and a view 600 high, it becomes 600 - 98 - 12 = 490.
        Rect r = ipadBackgroundView_->frame();
        ipadBackgroundView_->setFrame(Rect(r.x(), r.y(), r.width(), view()->bounds().height() - r.y() - 12));
    }
    defaultsWebView_->setOpaque(false);
    defaultsWebView_->setBackgroundColor(platform::Color::clear());
    objectListTree()->viewWillAppear(animated);
}

// The user-chosen task shows selected in this list.
void TodoListViewController::displayingTaskNotification(const platform::Notification& notification) {
    if (auto task = Task::taskFromNotification(notification)) objectListTree()->selectRowWithData(task);
}

// A second after the first visit of a task list: the header shows its third portion.
void TodoListViewController::hideHeaderOnFirstLaunch() { objectListTree()->showHeaderPortion(3, true); }

void TodoListViewController::viewDidAppear(bool animated) {
    PZNavigationBarTitleCustomViewController::viewDidAppear(animated);
    // Movement is watched only while distance is the first sort field. With the filter showing,
    // the observers were left in place by viewWillDisappear, so nothing needs starting again.
    if (PZPrefs::sortFieldFirst() == kDistanceSortField && !filterShowing_) {
        auto& center = platform::NotificationCenter::defaultCenter();
        // Removing first keeps a single registration per notification however often the screen
        // appears. Both outcomes go to locationDidChange, which tells them apart by name.
        center.removeObserver(this, PZLocationManagerDidUpdateNotification);
        center.removeObserver(this, PZLocationManagerUserDeniedAccessNotification);
        center.addObserver(PZLocationManagerDidUpdateNotification, nullptr,
                           [this](const platform::Notification& n) { locationDidChange(n); }, this);
        center.addObserver(PZLocationManagerUserDeniedAccessNotification, nullptr,
                           [this](const platform::Notification& n) { locationDidChange(n); }, this);
        waitingForLocationUpdate_ = PZLocationManager::sharedLocation().startMonitoringMovement();
    }
    if (AppState::sharedAppState().restoring()) restoreState();
    if (!PZPrefs::seenTaskList()) {
        // The timer holds a weak reference, so it neither keeps the screen alive for that second
        // nor calls it after it is gone.
        std::weak_ptr<platform::Object> self = weak_from_this();
        platform::RunLoop::main().scheduleTimer(1.0, false, [self](platform::Timer&) {
            if (auto me = std::dynamic_pointer_cast<TodoListViewController>(self.lock())) me->hideHeaderOnFirstLaunch();
        });
        PZPrefs::setSeenTaskList(true);
    }
    if (displayListType_ == PZListTypeHotlist && !PZPrefs::seenHotlist()) {
        // Marked as seen before the message is shown, so it comes up once. The alert has no
        // delegate because its single button needs no answer.
        PZPrefs::setSeenHotlist(true);
        platform::AlertView::create(localized("Hotlist"),
                                    localized("The hotlist is a special section that lists tasks that Plinkora "
                                              "thinks are the most important. You can control what makes it into "
                                              "your hotlist by going to the Settings section."),
                                    nullptr, localized("OK"))
            ->show();
    }
}

void TodoListViewController::viewWillDisappear(bool animated) {
    auto& center = platform::NotificationCenter::defaultCenter();
    // While the filter is showing, the disappearance is temporary: the location and selection
    // observers stay, and movement is still monitored.
    if (!filterShowing_) {
        center.removeObserver(this, PZLocationManagerDidUpdateNotification);
        center.removeObserver(this, PZLocationManagerUserDeniedAccessNotification);
        center.removeObserver(this, NotificationSelectTaskInList);
        if (PZPrefs::showLocation()) PZLocationManager::sharedLocation().stopMonitoringMovement();
    }
    if (platform::Device::isPad()) {
        // On a tablet an open search or a half-typed quick add would otherwise remain active while
        // other panes are still in use.
        objectListTree()->closeDownSearch();
        cancelQuickAdd();
    }
    center.removeObserver(this, NotificationSettingsChanged);
    center.removeObserver(this, NotificaitonObjectListRefresh);
    center.removeObserver(this, platform::kKeyboardWillHideNotification);
    notificationsActive_ = false;
    objectListTree()->viewWillDisappear(animated);
}

// The sync observer outlasts those dropped in viewWillDisappear, so a sync that ends during the
// transition still reloads the list.
void TodoListViewController::viewDidDisappear(bool) {
    platform::NotificationCenter::defaultCenter().removeObserver(this, NotificationSyncDone);
}

// The rotation lock applies to phones alone; a tablet may turn to any orientation whatever the
// preference says.
bool TodoListViewController::shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation o) const {
    if (platform::Device::isPad() || !PZPrefs::lockRotation()) return true;
    return o == platform::InterfaceOrientation::Portrait;
}

// The table is covered for the length of the turn and uncovered in
// didRotateFromInterfaceOrientation, so the two must stay paired.
void TodoListViewController::willRotateToInterfaceOrientation(platform::InterfaceOrientation o, double duration) {
    PZNavigationBarTitleCustomViewController::willRotateToInterfaceOrientation(o, duration);
    if (objectListTree_ && isViewLoaded()) objectListTree_->coverTable();
}

void TodoListViewController::didRotateFromInterfaceOrientation(platform::InterfaceOrientation from) {
    PZNavigationBarTitleCustomViewController::didRotateFromInterfaceOrientation(from);
    // A non-empty array means the quick-add field is being edited. The covers were laid out for
    // the old orientation and are placed anew.
    if (!viewArray_.empty()) showResignFirstResponderCover();
    // Rows of several lines can wrap differently at the new width, so they are laid out again, and
    // this happens before the table is uncovered.
    if (PZPrefs::multiline() && objectListTree_) objectListTree_->mainTable().reloadData();
    if (objectListTree_) objectListTree_->uncoverTable();
}

void TodoListViewController::restoreState() {
    auto& state = AppState::sharedAppState();
    // The saved step is taken off the state even when the start page preference then rejects it,
    // so a later screen does not receive it.
    auto item = state.popNextRestoreState();
    if (PZPrefs::startPageIsWhereIWas() && item) {
        // Type 2 is a list, shown in this same screen if its page name gives a descriptor. Other
        // types are treated as a task, whose details open by row id.
        if (item->type() == 2) {
            if (auto list = PZItemDescriptor::pzItemDescripterWithDisplayListType(
                    AppState::listTypeForPageName(item->pageName().value_or("")), item->rowid(), std::nullopt))
                displayListForItemDescripter(*list);
        } else {
            TaskDetailsViewControllerS1::showTaskWithID(item->rowid(), 0, this);
        }
    }
    // Reported in every case, also when nothing was restored, so that restoring does not wait on
    // this screen.
    state.finishedRestoringView();
}

// --- what the screen shows --------------------------------------------------------------------------

void TodoListViewController::updateView() {
    // The original id is tested, not groupID_, so the tag is looked up again each time even if an
    // earlier lookup gave no positive id. If tag 7 has become 9, groupID_ changes to 9 and the
    // tree gets new properties before the reload. The "any" and "no tag" lists keep their fixed
    // ids.
    if (listItem_.displayListType() == PZListTypeTag && originalGroupID_ > 0) {
        // Tag ids change with the index: the list follows the tag's title.
        const std::int32_t current = Tag::findIDOfTagWithTitle(listItem_.title().value_or(""));
        if (current != groupID_) {
            groupID_ = current;
            if (objectListTree_) objectListTree_->setProperties(freshProperties());
        }
    }
    reloadList();
    if (hiddenTasksBadge_) hiddenTasksBadge_->setDescriptor(listItem_);
    PZBadgeCountManager::sharedObject().recalculateBadgeCounts();
    taskForDefaults_ = Task::taskWithPresets(&listItem_);
    updateQuickAddDefaults();
    setSortIcons();
    updateTitle();
}

void TodoListViewController::updateQuickAddDefaults() {
    if (!defaultsWebView_ || !taskForDefaults_) return;
    // The flag is up only during the load call, and webViewShouldStartLoadWithRequest answers with
    // it. This depends on the web view asking its delegate before loadHTMLString returns; a
    // request that comes later, such as a tapped link, is refused.
    defaultsLoading_ = true;
    // The bundle folder is the base address, so relative references in the page resolve to files
    // shipped with the app.
    defaultsWebView_->loadHTMLString(TaskTexts::defaultsHTML(*taskForDefaults_), "file://" + platform::Paths::bundle() + "/");
    defaultsLoading_ = false;
    webViewContainer_->setAccessibilityLabel(
        pzvalues::format(localized("Quick Add Defaults: %@"), {TaskTexts::defaultsString(*taskForDefaults_)}));
}

bool TodoListViewController::webViewShouldStartLoadWithRequest(platform::WebView&, const std::string&,
                                                                platform::WebViewNavigationType) {
    // The strip shows the defaults page and nothing else: links in it go nowhere.
    return defaultsLoading_;
}

// Works out the title from the type and current group id. A name that comes out empty leaves the
// former title standing: status 12, for instance, matches no branch, so the title given by the
// descriptor stays.
void TodoListViewController::updateTitle() {
    const std::int32_t g = groupID_;
    const auto id = static_cast<std::uint32_t>(g);
    std::string name;
    switch (listItem_.displayListType()) {
        case PZListTypeFolder: name = Folder::findNameOfFolderWithID(id); break;
        case PZListTypeContext: name = Context::findNameOfContextWithID(id); break;
        case PZListTypeGoal: name = Goal::findNameOfGoalWithID(id); break;
        case PZListTypeDueDate: name = PZDate::localizedDescriptionForDueDateSelector(g); break;
        case PZListTypePriority: name = PZPriority::localizedDescriptionForPriority(g).value_or(""); break;
        case PZListTypeTag:
            // The descriptor's title is used for a real tag because updateView finds the id from
            // that title, not the other way round.
            name = g == -1 ? localized("Any Tag") : g == 0 ? localized("No Tag") : listItem_.title().value_or("");
            break;
        case PZListTypeStatus:
            if (g == 0) name = localized("No Status");
            else if (g == -1) name = localized("Any Status");
            else if (g >= 1 && g <= 10) name = PZStatus::localizedDescriptionForStatus(g);
            break;
        case PZListTypeStarred: name = localized("Starred"); break;
        case PZListTypeLocation: name = Location::findNameOfLocationWithID(id); break;
        case PZListTypeAllTasks: name = localized("All Tasks"); break;
        case PZListTypeHotlist: name = localized("Hotlist"); break;
        case PZListTypeRecent:
            if (g == 1) name = localized("Recently Added");
            else if (g == 2) name = localized("Recently Modified");
            else if (g == 3) name = localized("Recently Completed");
            break;
        case PZListTypeSavedSearch: name = SavedSearch::findNameOfSavedSearchWithID(id); break;
        case PZListTypeSubtasks: name = localized("Subtasks"); break;
        default: break;
    }
    if (!name.empty()) setTitle(name);
}

// For the listed sort codes the arrow shows the opposite of the stored direction: with code 8, a
// stored -1 shows as 1 and a stored 1 as -1. With code 5 the stored value is shown as it is. Only
// the display is turned; the preference is not touched.
int TodoListViewController::shownSortDirection(int sortCode, int stored) {
    switch (sortCode) {
        case 0: case 8: case 12: case 13: case 19: case 20:
            return stored == -1 ? 1 : -1;
        default:
            return stored;
    }
}

void TodoListViewController::setSortIcons() {
    // The buttons are created together in loadView, so testing the first is enough to know whether
    // there is anything to update.
    if (!sortButtons_[0]) return;
    const long fields[3] = {PZPrefs::sortFieldFirst(), PZPrefs::sortFieldSecond(), PZPrefs::sortFieldThird()};
    const long directions[3] = {PZPrefs::sortFieldFirstDirection(), PZPrefs::sortFieldSecondDirection(),
                                PZPrefs::sortFieldThirdDirection()};
    for (int i = 0; i < 3; ++i) {
        sortButtons_[i]->setType(static_cast<int>(fields[i]));
        sortButtons_[i]->setDirection(shownSortDirection(static_cast<int>(fields[i]), static_cast<int>(directions[i])));
    }
}

// Reads the preferences afresh at each call into a plain value, so a snapshot kept in old_ does
// not change along with them.
TodoListViewController::SortAndFilters TodoListViewController::currentSortAndFilters() {
    SortAndFilters s;
    s.sortValue = PZPrefs::sortFieldFirst();
    s.sortDirection = PZPrefs::sortFieldFirstDirection();
    s.filterCompleted = PZPrefs::shouldFilterCompleted();
    s.filterNegative = PZPrefs::shouldFilterNegative();
    s.filterDeferred = PZPrefs::shouldFilterDeferred();
    s.filterSubtasks = PZPrefs::shouldFilterSubtasks();
    s.filterFutureTasks = PZPrefs::shouldFilterFutureTasks();
    s.filterContext = PZPrefs::contextNamesToFilter();
    s.filterTags = PZPrefs::tagNamesToFilter();
    return s;
}

// Must be called before the preferences are edited, because sortOrFiltersChanged compares their
// state at that later time with this snapshot.
void TodoListViewController::saveSortAndFilters() { old_ = currentSortAndFilters(); }

// The lists compare by value: a filter list read again equal is no change.
bool TodoListViewController::sortOrFiltersChanged() const { return !(currentSortAndFilters() == old_); }

// Reloads after a general sync, which is recognised by both values being 0 or absent. A lastRepeat
// of 0 with a lastComplete of 1 is a single-task sync and returns early, as does a lastRepeat of
// -1 or of 1 and above.
void TodoListViewController::syncDone(const platform::Dictionary& info) {
    const auto lastComplete = infoInteger(info, "lastComplete");
    const auto lastRepeat = infoInteger(info, "lastRepeat");
    // A single-task sync: the list follows the record notifications, also
    // after a sync that made repeats (2 or more).
    if (lastRepeat == -1 || lastRepeat == 1 || lastRepeat >= 2 || (lastRepeat == 0 && lastComplete != 0)) return;
    reloadList();
}

// --- quick add --------------------------------------------------------------------------------------

bool TodoListViewController::pzTextControllerShouldReturn(PZTextController&) {
    addTaskAction();
    return true;
}

bool TodoListViewController::pzTextControllerShouldBeginEditing(PZTextController&) {
    objectListTree()->showHeaderPortion(2, true);
    return true;
}

void TodoListViewController::pzTextControllerDidBeginEditing(PZTextController&) { showResignFirstResponderCover(); }

void TodoListViewController::showResignFirstResponderCover() {
    auto& coordinator = PZPlinkoraSingleton::sharedPZPlinkora();
    // On a tablet the covers go over the whole master view when there is one, so a touch outside
    // this list also ends the editing. Elsewhere this screen's own view is enough.
    std::shared_ptr<platform::View> container = view();
    if (platform::Device::isPad())
        if (auto master = coordinator.masterTaskViewController()) container = master->view();
    QuickAddCover::cover(viewArray_, *quickAddField_, *container, [this] { resignQuickAddAsFirstResponder(); });
}

// Reached from a touch on a cover and from the keyboard hiding, so it has to cope with being
// called when editing has already ended or before the field exists.
void TodoListViewController::resignQuickAddAsFirstResponder() {
    QuickAddCover::uncover(viewArray_);
    if (quickAddField_) quickAddField_->resignFirstResponder();
}

void TodoListViewController::addTaskAction() { addTaskWithTitle(quickAddField_->text()); }

// An empty title is ignored without a message. The field is cleared only once the task is stored,
// so a failed save costs the user no typing.
void TodoListViewController::addTaskWithTitle(const std::string& title) {
    if (title.empty()) return;
    auto& adder = AddTaskController::sharedObject();
    // Set up before the attempt so that it is in place when the store fails; its error is read
    // only if nothing was added.
    DBDatabase::FailureWatch failure;
    // In a subtasks list the descriptor's group id is the parent task, and the new entry is stored
    // beneath it.
    const auto added = displayListType_ == PZListTypeSubtasks ? adder.addSubtaskWithTitle(title, listItem_.groupID())
                                                              : adder.addTaskWithTitle(title, this);
    if (!added) {
        // Nothing was stored: the field keeps the title, and the alert says why.
        SaveFailureAlert::show("The task could not be saved.", failure.error());
        return;
    }
    quickAddField_->setText("");
    // Setting the text in code leaves the field empty, so the button is switched off to match, and
    // the coordinator is told that no text is being edited.
    addButton_->setEnabled(false);
    PZPlinkoraSingleton::sharedPZPlinkora().setCurrentEditingText(std::nullopt);
}

// Ends the editing without adding anything. The check on the field allows a call before the view
// is loaded, when the button does not exist either.
void TodoListViewController::cancelQuickAdd() {
    if (!quickAddField_) return;
    quickAddField_->resignFirstResponder();
    addButton_->setEnabled(false);
    PZPlinkoraSingleton::sharedPZPlinkora().setCurrentEditingText(std::nullopt);
}

void TodoListViewController::showQuickAddTaskController() {
    // The controller is made at the first use and kept, so later taps present the same one again.
    if (!quickAddTaskController_) quickAddTaskController_ = QuickAddTask::quickAddTaskControllerWithDelegate(this);
    auto& coordinator = PZPlinkoraSingleton::sharedPZPlinkora();
    if (platform::Device::isPad()) {
        quickAddTaskController_->setModalPresentationStyle(platform::ModalPresentationStyle::FormSheet);
        presentModalViewController(quickAddTaskController_, true);
    } else if (auto stack = coordinator.taskNavigationController()) {
        stack->presentModalViewController(quickAddTaskController_, true);
    } else {
        presentModalViewController(quickAddTaskController_, true);
    }
}

// Called when the add form has stored an object. Either the task is synced quietly or its details
// are opened, and then the form is dismissed in both cases, even if the object is not a task.
void TodoListViewController::modelObjectAdded(const std::shared_ptr<DBModelObject>& object, std::int32_t listType) {
    auto task = std::dynamic_pointer_cast<Task>(object);
    if (listType == kAddedAndClosed) {
        if (task) SyncBarController::sharedController().syncTask(static_cast<std::int32_t>(task->rowid()));
    } else if (task) {
        TaskDetailsViewControllerS1::showTaskWithID(static_cast<std::int32_t>(task->rowid()), listType, this);
        // The details were opened just above, so the notification carries ShouldDisplay as false
        // and serves to mark the row in the lists.
        platform::NotificationCenter::defaultCenter().post(NotificationSelectTaskInList, task.get(),
                                                           {{ShouldDisplay, platform::Value(false)}});
    }
    if (quickAddTaskController_ && quickAddTaskController_->presentingViewController())
        quickAddTaskController_->presentingViewController()->dismissModalViewControllerAnimated(true);
}

// --- sort and filter ---------------------------------------------------------------------------------

void TodoListViewController::sortButtonAction(PZSortButton& button) {
    const std::int32_t rank = SortFieldSelection::sortRankForButtonTag(button.tag());
    if (displayListType_ == PZListTypeSubtasks)
        SortFieldSelection::presentSubtaskSortFieldSelectorForSortRank(rank, this);
    else
        SortFieldSelection::presentSortFieldSelectorForSortRank(rank, &button);
}

void TodoListViewController::filterButtonAction() {
    // The selector is placed in this screen's coordinates, not the sort bar's. In a view 320 wide
    // the button lies at 230, 0 in the bar, which starts at 70, so the result is 230, 70 with a
    // size of 56 by 28.
    const Rect rect = showFilterButton_->convertRect(showFilterButton_->bounds(), view().get());
    auto& filters = TaskFilterSelection::sharedObject();
    if (displayListType_ == PZListTypeSubtasks)
        filters.showSubtaskFilterSelectionViewWithParent(this, rect);
    else
        filters.showTaskFilterSelectionViewWithParent(this, rect);
}

// --- the distance re-sort ------------------------------------------------------------------------------

void TodoListViewController::locationDidChange(const platform::Notification& notification) {
    waitingForLocationUpdate_ = false;
    // Denied access ends the waiting and leaves the order as it was; there is no new position to
    // sort by.
    if (notification.name == PZLocationManagerUserDeniedAccessNotification) return;
    auto it = notification.userInfo.find(PZLocationManagerSignificantChangeKey);
    // Asks only about a significant change, and not while an earlier question is still open:
    // alert_ is set for as long as the question is on screen, so repeated updates do not stack up
    // alerts.
    if (it == notification.userInfo.end() || !it->second.boolValue() || alert_) return;
    alert_ = platform::AlertView::create(localized("Resort List"),
                                         localized("Updated location information is available. Would you like the "
                                                   "list resorted?"),
                                         this, localized("No"), {localized("Yes")});
    alert_->show();
}

// Answers from other alerts are ignored by comparing the pointer. Button 0 is "No" and 1 is "Yes".
// The pointer is cleared with either answer, so the next significant change can ask again.
void TodoListViewController::alertViewDidDismissWithButtonIndex(platform::AlertView& alert, int buttonIndex) {
    if (alert_.get() != &alert) return;
    alert_.reset();
    if (buttonIndex == 1) reloadList();
}

// --- the list's row actions --------------------------------------------------------------------------------

void TodoListViewController::objectListTreeDidSelectRowWithData(ObjectListTreeController& tree, const ListObject& object) {
    // The tree's lock is held so that its rows do not change under the handler. It is recursive,
    // so a thread that already holds it can enter again.
    std::lock_guard<std::recursive_mutex> guard(tree.lock());
    cancelQuickAdd();
    auto screen = TaskDetailsViewControllerS1::showTaskWithID(static_cast<std::int32_t>(object->rowid()),
                                                              displayListType_, this);
    auto& coordinator = PZPlinkoraSingleton::sharedPZPlinkora();
    // The coordinator is told which details screen was opened last, before any popover holding
    // this list is dismissed.
    coordinator.setLastTaskControllerPushed(screen);
    // The row tapped here is a subtask, so the other lists are asked to select it, without opening
    // the details a second time.
    if (displayListType_ == PZListTypeSubtasks)
        platform::NotificationCenter::defaultCenter().post(NotificationSelectTaskInList, object.get(),
                                                           {{ShouldDisplay, platform::Value(false)}});
    if (platform::Device::isPad()) coordinator.dismissPopoverAnimated(false);
}

// Returns the task's completed value after the change and sets repeated if completing it produced
// a copy. For an object that is not a task it returns 0 and leaves repeated as the caller set it.
int TodoListViewController::objectListTreeDidCheckDoneWithData(ObjectListTreeController&, const ListObject& object,
                                                               bool& repeated) {
    auto task = std::dynamic_pointer_cast<Task>(object);
    if (!task) return 0;
    auto& center = platform::NotificationCenter::defaultCenter();
    // Opens a group of list updates that is closed by the matching end notification below. A
    // return added between the two would leave the lists waiting for the end.
    center.postOnMainThread(NotificationObjectListBeginUpdates);
    std::shared_ptr<Task> copy = task->completeTask();
    repeated = copy != nullptr;
    if (platform::Device::isPad()) {
        // With no copy the object is null and the info empty, so observers on a tablet hear of
        // every completion and must accept a null object.
        center.post(NotificationTaskRepeated, copy.get());
        center.post(NotificationSelectTaskInList, copy.get(),
                    copy ? platform::Dictionary{{ShouldDisplay, platform::Value(false)}} : platform::Dictionary{});
    }
    center.postOnMainThread(NotificationObjectListEndUpdates);
    return static_cast<int>(task->completed());
}

void TodoListViewController::objectListTreeDidChangeStarWithData(ObjectListTreeController&, const ListObject& object) {
    auto task = std::dynamic_pointer_cast<Task>(object);
    if (!task) return;
    task->setStarred(!task->starred());
    // Saved before the sync is requested, because the sync is handed just the row id and not the
    // changed object.
    task->save(nullptr);
    SyncBarController::sharedController().syncTask(static_cast<std::int32_t>(task->rowid()));
    platform::NotificationCenter::defaultCenter().postOnMainThread(NotificationObjectListUpdateDelayed);
}

// Returns true only after the store has deleted the task; false keeps the row in place. The later
// steps run in that case alone, so neither the server nor the observers hear of a deletion that
// failed.
bool TodoListViewController::objectListTreeShouldDeleteRowWithData(ObjectListTreeController& tree,
                                                                   const ListObject& object) {
    std::lock_guard<std::recursive_mutex> guard(tree.lock());
    auto task = std::dynamic_pointer_cast<Task>(object);
    if (!task) return false;
    // Both ids are copied out first, since they are needed after the task has been deleted.
    const auto rowid = static_cast<std::int64_t>(task->rowid());
    const auto pzid = static_cast<std::int32_t>(task->pzid());
    // Its deletion notification removes the row; not deleted (the store said why), the row stays.
    if (!SaveFailureAlert::deleteOrShowFailure(*task, "The task could not be deleted.")) return false;
    // A synced task's queued deletion goes by its own request, never as a row id.
    if (pzid != 0) SyncBarController::sharedController().syncTaskDeletion(pzid);
    platform::NotificationCenter::defaultCenter().post(NotificationDeletedDataEntry, this,
                                                       {{TaskID, platform::Value(rowid)}, {"deleted", platform::Value(1)}});
    return true;
}
