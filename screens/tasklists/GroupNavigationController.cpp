/*
 * Runs the column of group buttons for the tasks (scope 0) or the notebook (scope 1). Each
 * appearance rebuilds the descriptors in updateButtonList, then layoutButtons stacks the buttons
 * and gives each its descriptor, so the order of the two matters. A tap comes back to buttonAction
 * as the button's tag, which leads to the button and the item it keeps. showListForData then posts
 * a notification for a top list, or presents a popover for a grouping. The popover's list stays
 * cached in the button's item and reports a pick through dismissPopover.
 */
#include "screens/tasklists/GroupNavigationController.hpp"

#include <array>

#include "lists/FieldNames.hpp"
#include "lists/ListItemNotifications.hpp"
#include "screens/notebook_settings/ObjectListNavigationBar.hpp"
#include "shell/PZPrefs.hpp"

namespace {

// The constructor gives this name to the base class and registerInterfaceFile files the builder
// under it; the two must agree for the view to be found.
constexpr const char* kInterfaceFile = "GroupNavigationView";
// The column's size before its buttons are laid out: the width left of the
// list column, below the status bar.
constexpr double kWidth = 83;
constexpr double kHeight = 700;

PZItemDescriptor columnItem(std::int32_t listType, bool enabled) {
    PZItemDescriptor item = PZItemDescriptor::pzItemDescripterWithType(PZItemKindPageRow, listType);
    item.setEnabled(enabled);
    return item;
}

}  // namespace

GroupNavigationController::GroupNavigationController(std::weak_ptr<platform::NavigationController> target, int scope)
    : platform::ViewController(kInterfaceFile), target_(std::move(target)), scope_(scope) {}

GroupNavigationController::~GroupNavigationController() {
    // Nothing the column leaves behind may call it back.
    if (popover_) {
        // The delegate goes first, so that the dismissal cannot call into a column being
        // destroyed.
        popover_->setDelegate(nullptr);
        popover_->dismissPopoverAnimated(false);
    }
    // Goes through all thirteen outlets whatever the scope; they are null if the column was never
    // loaded.
    for (auto* button : std::initializer_list<GroupNavigationButtonController*>{
             allItems_.get(), hotlist_.get(), starred_.get(), folders_.get(), contexts_.get(), goals_.get(),
             locations_.get(), dueDates_.get(), priorities_.get(), tags_.get(), status_.get(), recent_.get(),
             savedSearch_.get()}) {
        if (!button) continue;
        // A button whose view was never loaded has no platform button yet, and button() would be
        // null.
        if (button->isViewLoaded()) button->button()->removeTarget(this);
        // A cached list is shared and may outlive the column, while its delegate is a plain
        // pointer that would then dangle.
        if (auto& item = button->mutableListItem())
            if (auto list = std::dynamic_pointer_cast<GroupListPopoverController>(item->controller()))
                list->setDelegate(nullptr);
    }
}

std::shared_ptr<GroupNavigationController> GroupNavigationController::groupNavigationControllerForTarget(
    const std::shared_ptr<platform::NavigationController>& target, int scope) {
    return std::make_shared<GroupNavigationController>(target, scope);
}

// The column's file: its view and its thirteen buttons, each wired to its outlet.
void GroupNavigationController::registerInterfaceFile() {
    // One registration serves every column: the builder captures nothing and gets the column to
    // fill as its owner.
    if (platform::InterfaceFile::exists(kInterfaceFile)) return;
    platform::InterfaceFile::registerBuilder(kInterfaceFile, [](platform::Object* owner) {
        auto view = std::make_shared<GroupNavigationView>(platform::Rect(0, 0, kWidth, kHeight));
        std::vector<std::shared_ptr<platform::Object>> objects{view};
        // Null when the owner is of another class; the objects are then built and returned without
        // being wired to outlets.
        auto* column = dynamic_cast<GroupNavigationController*>(owner);
        std::array<std::shared_ptr<GroupNavigationButtonLarge>, 3> large;
        std::array<std::shared_ptr<GroupNavigationButtonSmall>, 10> small;
        for (auto& button : large) objects.push_back(button = std::make_shared<GroupNavigationButtonLarge>());
        for (auto& button : small) objects.push_back(button = std::make_shared<GroupNavigationButtonSmall>());
        if (column) {
            column->allItems_ = large[0];
            column->hotlist_ = large[1];
            column->starred_ = large[2];
            // The list must hold as many outlets as there are small buttons, ten, since the loop
            // below indexes it by their count. Which button goes to which outlet is free: they are
            // alike until an item is set.
            std::shared_ptr<GroupNavigationButtonSmall>* outlets[] = {
                &column->folders_,    &column->contexts_, &column->goals_, &column->locations_,
                &column->dueDates_,   &column->priorities_, &column->tags_, &column->status_,
                &column->recent_,     &column->savedSearch_};
            for (std::size_t i = 0; i < small.size(); ++i) *outlets[i] = small[i];
        }
        if (column) column->setView(view);
        return objects;
    });
}

void GroupNavigationController::loadView() {
    // The builder has to be registered before the base class looks the file up.
    registerInterfaceFile();
    platform::ViewController::loadView();
}

std::vector<GroupNavigationButtonController*> GroupNavigationController::addedButtons() const {
    if (scope_ == 0)
        return {allItems_.get(),  hotlist_.get(),    starred_.get(),    folders_.get(),   contexts_.get(),
                goals_.get(),     locations_.get(),  dueDates_.get(),   priorities_.get(), tags_.get(),
                status_.get(),    recent_.get(),     savedSearch_.get()};
    // The saved search button is among the notebook's views, but buttonListForScope makes no item
    // for it there, so layoutButtons leaves it hidden.
    return {allItems_.get(), folders_.get(), recent_.get(), savedSearch_.get()};
}

void GroupNavigationController::viewDidLoad() {
    for (auto* button : addedButtons())
        if (button) view()->addSubview(button->view());
}

void GroupNavigationController::viewWillAppear(bool) {
    updateButtonList();
    layoutButtons();
    // The buttons are told next, as the column's visible children.
}

std::vector<platform::ViewController*> GroupNavigationController::visibleChildViewControllers() const {
    std::vector<platform::ViewController*> children;
    // Before the view is loaded there are no children to tell. Afterwards the hidden buttons are
    // listed too, as nothing here looks at their state.
    if (!isViewLoaded()) return children;
    for (auto* button : addedButtons())
        if (button) children.push_back(button);
    return children;
}

bool GroupNavigationController::shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation o) const {
    return o == platform::InterfaceOrientation::Portrait;
}

// --- the items and the layout ------------------------------------------------------------------

std::vector<PZItemDescriptor> GroupNavigationController::buttonListForScope(int scope) {
    // The order of this list is the order down the column. Items switched off in the preferences
    // stay in it, disabled, and take no room in the layout. A scope other than 0 or 1 gives an
    // empty list.
    std::vector<PZItemDescriptor> items;
    if (scope == 0) {
        items.push_back(columnItem(PZListTypeAllTasks, true));
        items.push_back(columnItem(PZListTypeHotlist, PZPrefs::showHotlist()));
        items.push_back(columnItem(PZListTypeStarred, PZPrefs::showStar()));
        for (PZItemDescriptor& item : FieldNames::sharedFieldNames().orderedFilteredFieldListItemsForHome()) {
            item.setEnabled(true);
            items.push_back(std::move(item));
        }
    } else if (scope == 1) {
        PZItemDescriptor all = columnItem(PZListTypeAllNotes, true);
        all.setGroupID(-1);
        items.push_back(std::move(all));
        PZItemDescriptor folders = FieldNames::listItemForNotebookPageType(PZListTypeNotebookFolder, true);
        folders.setEnabled(PZPrefs::showFolder());
        items.push_back(std::move(folders));
        PZItemDescriptor recent = FieldNames::listItemForNotebookPageType(PZListTypeRecentNotes, true);
        recent.setEnabled(true);
        items.push_back(std::move(recent));
    }
    return items;
}

void GroupNavigationController::updateButtonList() { buttonData_ = buttonListForScope(scope_); }

GroupNavigationButtonController* GroupNavigationController::buttonForListType(std::int32_t listType) const {
    // Accepts raw types, as layoutButtons passes them, and the button tags cut to 12 bits that
    // buttonAction passes; hence the notebook's types stand beside the task ones. An unknown type
    // gives null, which callers must check.
    switch (listType) {
        case PZListTypeFolder: case PZListTypeNotebookFolder: return folders_.get();
        case PZListTypeContext: return contexts_.get();
        case PZListTypeGoal: return goals_.get();
        case PZListTypeDueDate: return dueDates_.get();
        case PZListTypePriority: return priorities_.get();
        case PZListTypeTag: return tags_.get();
        case PZListTypeStatus: return status_.get();
        case PZListTypeStarred: return starred_.get();
        case PZListTypeLocation: return locations_.get();
        case PZListTypeAllTasks: case PZListTypeAllNotes: return allItems_.get();
        case PZListTypeHotlist: return hotlist_.get();
        case PZListTypeRecent: case PZListTypeRecentNotes: return recent_.get();
        case PZListTypeSavedSearch: return savedSearch_.get();
        default: return nullptr;
    }
}

void GroupNavigationController::layoutButtons() {
    // Loading the view fills the outlets, which addedButtons reads next.
    view();
    for (auto* button : addedButtons()) {
        if (!button) continue;
        // All buttons start hidden, so one that gets no item below stays out of sight.
        button->view()->setHidden(true);
        // A button no item names keeps nothing of an earlier layout.
        button->clearListItem();
    }
    // y is the top of the next button. Three large and two small enabled buttons start at 0, 62,
    // 124, 186 and 234 past the margin; they end at 282, and the column's height becomes 282 plus
    // two margins.
    double y = kMargin;
    for (PZItemDescriptor& item : buttonData_) {
        GroupNavigationButtonController* button = buttonForListType(item.displayListTypeRaw());
        if (!button) continue;
        button->setTarget(this, [this](platform::Control& sender) { buttonAction(sender.tag()); });
        platform::View& shown = *button->view();
        // A disabled item does not advance y, so the next button closes the gap.
        if (item.enabled()) {
            const platform::Rect frame = shown.frame();
            // The rectangle must be set before setListItem below, as the button keeps its own item
            // and showListForData reads the popover's anchor from that one.
            item.setRect({0, static_cast<float>(y), static_cast<float>(kItemWidth), static_cast<float>(frame.height())});
            shown.setFrame(platform::Rect(0, y, frame.width(), frame.height()));
            y += frame.height();
        }
        button->setListItem(item);
        shown.setHidden(!item.enabled());
    }
    const platform::Rect frame = view()->frame();
    view()->setFrame(platform::Rect(frame.x(), frame.y(), frame.width(), y + kMargin));
    view()->setNeedsDisplay();
}

// --- opening lists -------------------------------------------------------------------------------

void GroupNavigationController::buttonAction(int tag) {
    // Tags hold only the low 12 bits of a type, so the notebook's buttons match these task types
    // as well; any other tag is ignored.
    switch (tag) {
        case PZListTypeFolder: case PZListTypeContext: case PZListTypeGoal: case PZListTypeDueDate:
        case PZListTypePriority: case PZListTypeTag: case PZListTypeStatus: case PZListTypeStarred:
        case PZListTypeLocation: case PZListTypeAllTasks: case PZListTypeHotlist: case PZListTypeRecent:
        case PZListTypeSavedSearch: break;
        default: return;
    }
    GroupNavigationButtonController* button = buttonForListType(tag);
    if (!button) return;
    // A reference to the button's own item, not a copy, so that the list stored by showListForData
    // is still there at the next tap. Without an item a null is passed on, which opens nothing.
    auto& item = button->mutableListItem();
    showListForData(item ? &*item : nullptr);
}

void GroupNavigationController::showListForData(PZItemDescriptor* item) {
    if (!item) return;
    // All Notes arrives here as All Tasks, and the scope picks the notification. Top lists return
    // without touching the popover.
    switch (item->displayListType()) {
        case PZListTypeAllTasks: case PZListTypeHotlist: case PZListTypeStarred:
            if (scope_ == 0) ListItemNotifications::post(DisplayTaskList, *item);
            else if (scope_ == 1) ListItemNotifications::post(DisplayNotebookPageList, *item);
            return;
        default: break;
    }
    // Null both when no controller is stored and when it is of another class; either way a new
    // list is made and stored. It gets the raw type, which keeps the notebook's folders apart from
    // the task folders.
    auto list = std::dynamic_pointer_cast<GroupListPopoverController>(item->controller());
    if (!list) {
        list = GroupListPopoverController::groupListPopoverControllerWithType(item->displayListTypeRaw(), scope_);
        item->setController(list);
    }
    list->setDelegate(this);
    // One popover at a time: the one shown goes first.
    if (popover_) {
        // With the delegate still set, a report of this dismissal could reset popover_ in the
        // middle of the call.
        popover_->setDelegate(nullptr);
        popover_->dismissPopoverAnimated(false);
    }
    popover_ = std::make_shared<platform::PopoverController>(list);
    popover_->setDelegate(this);
    // The rectangle is in the column view's coordinates, the view passed along with it. The left
    // arrow puts the popover to the right of the button.
    const PZItemDescriptor::Rect r = item->rect();
    popover_->presentPopoverFromRect(platform::Rect(r.x, r.y, r.width, r.height), view().get(),
                                     platform::PopoverArrowDirectionLeft, false);
}

void GroupNavigationController::dismissPopover() {
    if (!popover_) return;
    // popover_ is emptied before the animated dismissal, so a second call meanwhile does nothing;
    // the local pointer keeps the popover alive through the call.
    auto shown = std::move(popover_);
    shown->setDelegate(nullptr);
    shown->dismissPopoverAnimated(true);
}

void GroupNavigationController::popoverControllerDidDismissPopover(platform::PopoverController& pc) {
    // A report from a popover that is no longer the current one is ignored. The reset below may
    // destroy pc, so it must not be used after that.
    if (popover_.get() != &pc) return;
    popover_->setDelegate(nullptr);
    popover_.reset();
}
