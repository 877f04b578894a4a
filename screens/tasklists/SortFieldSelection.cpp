/*
 * Lets the user pick the field or flip the direction of one sort rank, and presents the task
 * filter screen. The presenters build a chooser through make, with one row per offered sort code;
 * a tap writes straight to PZPrefs, so closing has nothing left to save or undo. The code travels
 * as the group ID of the row's descriptor: buildSortFieldsArray puts it there and sortCodeOf reads
 * it back when a row is measured or tapped. Listeners hear of the change when the screen closes.
 * TaskFilterSelection holds its screen and parent weakly, so whoever presents the screen must keep
 * it alive.
 */
#include "screens/tasklists/SortFieldSelection.hpp"

#include "app/PZPlinkoraSingleton.hpp"
#include "lists/FieldNames.hpp"
#include "platform/NavigationController.hpp"
#include "platform/NotificationCenter.hpp"
#include "screens/editing/DistanceSortCell.hpp"
#include "screens/tasklists/TaskListFilterViewController.hpp"
#include "screens/tasklists/TaskListNotifications.hpp"
#include "screens/tasklists/TodoListViewController.hpp"
#include "shell/PZLocalization.hpp"
#include "shell/PZPrefs.hpp"
#include "ui/PZStyle.hpp"
#include "ui/PZTableViewSortableCell.hpp"

namespace {

// Besides being a sort code, this value selects the taller row and the separate cell file.
constexpr std::int32_t kDistanceSort = 16;
constexpr float kDistanceRowHeight = 40;
constexpr float kRowHeight = 33;

// Allocated once and not freed, so no destructor runs for it at exit. The pointer is weak, so
// remembering the last chooser does not keep a closed one alive.
std::weak_ptr<SortFieldSelection>& last() {
    static auto* chooser = new std::weak_ptr<SortFieldSelection>();   // main thread only
    return *chooser;
}

// The sort codes offered, in order, each while its field is shown.
std::vector<std::int32_t> offeredSortCodes() {
    std::vector<std::int32_t> codes;
    auto offer = [&codes](std::int32_t code, bool shown) {
        if (shown) codes.push_back(code);
    };
    // Codes 11, 12, 14 and 13 do not depend on a setting, so the list has rows even when the
    // optional fields are hidden.
    offer(11, true);
    offer(2, PZPrefs::showContext());
    offer(12, true);
    offer(14, true);
    offer(13, true);
    offer(5, PZPrefs::showDueDate());
    offer(1, PZPrefs::showFolder());
    offer(3, PZPrefs::showGoal());
    // One shown field of the three is enough: with priority and due date hidden but the star
    // shown, code 0 is still offered.
    offer(0, PZPrefs::showPriority() || PZPrefs::showDueDate() || PZPrefs::showStar());
    offer(7, PZPrefs::showLength());
    offer(8, PZPrefs::showPriority());
    offer(4, PZPrefs::showStartDate());
    offer(19, PZPrefs::showStar());
    offer(10, PZPrefs::showStatus());
    offer(9, PZPrefs::showTag());
    offer(15, PZPrefs::showLocation());
    // The location setting decides for this code and for 15, so the two come and go together.
    offer(kDistanceSort, PZPrefs::showLocation());
    offer(20, PZPrefs::usingSubtasks());
    return codes;
}

// Gives -1 for a rank outside 0 to 2. The offered codes start at 0, so no offered row then counts
// as the chosen one.
long storedField(std::int32_t rank) {
    switch (rank) {
        case 0: return PZPrefs::sortFieldFirst();
        case 1: return PZPrefs::sortFieldSecond();
        case 2: return PZPrefs::sortFieldThird();
        default: return -1;
    }
}

long storedDirection(std::int32_t rank) {
    switch (rank) {
        case 0: return PZPrefs::sortFieldFirstDirection();
        case 1: return PZPrefs::sortFieldSecondDirection();
        case 2: return PZPrefs::sortFieldThirdDirection();
        default: return 0;
    }
}

// A rank outside 0 to 2 stores nothing, which matches the -1 that storedField gives for it.
void setStoredField(std::int32_t rank, long field) {
    switch (rank) {
        case 0: PZPrefs::setSortFieldFirst(field); break;
        case 1: PZPrefs::setSortFieldSecond(field); break;
        case 2: PZPrefs::setSortFieldThird(field); break;
        default: break;
    }
}

// The preference flips itself and returns nothing here, so a caller that needs the new value reads
// it through storedDirection afterwards.
void invertStoredDirection(std::int32_t rank) {
    switch (rank) {
        case 0: PZPrefs::sortFieldFirstInvertDirection(); break;
        case 1: PZPrefs::sortFieldSecondInvertDirection(); break;
        case 2: PZPrefs::sortFieldThirdInvertDirection(); break;
        default: break;
    }
}

// A row without a descriptor gives -1. That equals what storedField gives for an unknown rank, so
// check the rank before comparing the two, as the tap handler does.
std::int32_t sortCodeOf(const PZTableDataRow& row) {
    return row.itemDescriptor() ? row.itemDescriptor()->groupID() : -1;
}

// Carries no object and no data: a listener has to read the new sort from the preferences, which
// must therefore be written before this is called.
void postSortChanged() {
    platform::NotificationCenter::defaultCenter().post(NotificationTaskSortCriteriaChanged, nullptr, {});
}

}  // namespace

// The title and the rows are arguments of the base constructor, so they come from static
// functions. No member of this class is initialised at that point, and rank_ must not be read
// there.
SortFieldSelection::SortFieldSelection(std::int32_t rank, bool subtasks)
    : PZTableViewController("PZTableViewWithNavbarS1", titleForRank(rank), Groups{buildSortFieldsArray()}),
      rank_(rank),
      subtasks_(subtasks) {
    setUserData(PZRowData(rank));
    setAction(ActionStay);
    setDelegate(static_cast<PZTableViewControllerDelegate*>(this));
    setIdentifier(identifierForRank(rank));
    setModalPresentationStyle(platform::ModalPresentationStyle::CurrentContext);
}

std::string SortFieldSelection::identifierForRank(std::int32_t rank) {
    switch (rank) {
        case 0: return "Sort1st";
        case 1: return "Sort2nd";
        case 2: return "Sort3rd";
        default: return "";
    }
}

std::string SortFieldSelection::titleForRank(std::int32_t rank) {
    switch (rank) {
        case 0: return PZLocalization::localizedString("1st Sort");
        case 1: return PZLocalization::localizedString("2nd Sort");
        case 2: return PZLocalization::localizedString("3rd Sort");
        default: return "";
    }
}

PZTableDataGroupRef SortFieldSelection::buildSortFieldsArray() {
    // The cell file has to be registered before a row names it; the check keeps later choosers
    // from registering it again.
    if (!platform::InterfaceFile::exists(DistanceSortCell::kInterfaceFile)) DistanceSortCell::registerInterfaceFile();
    PZTableDataGroup::Rows rows;
    const PZStyle& style = PZStyle::pzStyle();
    for (std::int32_t code : offeredSortCodes()) {
        // A code without a name still gets its row, with an empty title.
        std::string name = FieldNames::nameForSortType(code).value_or("");
        auto row = PZTableDataRow::pzTableViewRowWithTitle(name, PZItemDescriptor::pzListItemWithGroupID(code, name));
        row->setImage(style.displayListIconForType(code, 2));
        row->setCellType(8);
        if (code == kDistanceSort) row->setCellNIBName(DistanceSortCell::kInterfaceFile);
        rows.push_back(std::move(row));
    }
    return PZTableDataGroup::groupWithRowsFromArray(std::move(rows));
}

// Both presenters come through here before they know whether the chooser can be shown, so
// lastPresented can also return one that was not, for as long as somebody holds it.
std::shared_ptr<SortFieldSelection> SortFieldSelection::make(std::int32_t rank, bool subtasks) {
    auto chooser = std::make_shared<SortFieldSelection>(rank, subtasks);
    last() = chooser;
    return chooser;
}

// A null result means that the coordinator refused the popover or that the tasks stack has no top
// screen. On a tablet without inView the popover gets its content but is not opened here, and the
// chooser is still returned.
std::shared_ptr<SortFieldSelection> SortFieldSelection::presentSortFieldSelectorForSortRank(std::int32_t rank,
                                                                                          platform::View* inView) {
    auto chooser = make(rank, false);
    auto& coordinator = PZPlinkoraSingleton::sharedPZPlinkora();
    if (PZStyle::isTablet()) {
        if (!coordinator.popoverWithContentViewController(chooser, nullptr)) return nullptr;
        if (inView)
            coordinator.presentPopoverFromRect(inView->frame(), inView->superview(), platform::PopoverArrowDirectionUp,
                                               true);
        return chooser;
    }
    auto navigation = coordinator.taskNavigationController();
    platform::ViewController* parent = navigation ? navigation->topViewController() : nullptr;
    if (!parent) return nullptr;
    // Kept for the Done button, which asks this screen to dismiss the chooser. The popover path
    // leaves it empty, because there the coordinator does the closing.
    chooser->parentController_ = parent->sharedController();
    parent->presentModalViewController(chooser, true);
    return chooser;
}

std::shared_ptr<SortFieldSelection> SortFieldSelection::presentSubtaskSortFieldSelectorForSortRank(
    std::int32_t rank, platform::ViewController* parent) {
    auto chooser = make(rank, true);
    // Without a parent the chooser comes back unpresented, and the caller has to hold it to keep
    // it.
    if (!parent) return chooser;
    chooser->parentController_ = parent->sharedController();
    parent->presentModalViewController(chooser, true);
    return chooser;
}

std::shared_ptr<SortFieldSelection> SortFieldSelection::lastPresented() { return last().lock(); }

long SortFieldSelection::rankField() const { return storedField(rank_); }

// Reads the preferences at each call, so the result is right directly after a flip or a change of
// field.
int SortFieldSelection::shownDirection() const {
    return TodoListViewController::shownSortDirection(static_cast<int>(storedField(rank_)),
                                                      static_cast<int>(storedDirection(rank_)));
}

// --- its own delegate ------------------------------------------------------------------------

bool SortFieldSelection::respondsTo(Operation operation) const {
    // A delegate method added to this class needs its operation listed here as well, or the screen
    // denies handling it.
    switch (operation) {
        case DidLoad: case ConfigureCell: case HeightForRow: case DidSelectRow: case RightButtonAction:
        case WillDisappear:
            return true;
        default:
            return false;
    }
}

void SortFieldSelection::pzTableViewControllerDidLoad(PZTableViewController&) {
    setRightNavbarButtonSystemItem(platform::BarButtonSystemItem::Done);
}

void SortFieldSelection::pzTableViewControllerConfigureCell(PZTableViewController&, PZTableDataRow& row,
                                                            PZTableViewCell* cell) {
    auto& descriptor = row.itemDescriptor();
    if (!descriptor) return;
    auto* sortCell = dynamic_cast<PZTableViewSortableCell*>(cell);
    // The row whose code is stored for this rank shows the direction; other rows are cleared,
    // since the chosen field can move with each tap. With 5 stored, the row of code 5 gets the
    // direction and the row of code 8 gets 0.
    if (descriptor->groupID() == rankField()) {
        const int shown = shownDirection();
        if (sortCell) {
            sortCell->setSortAccessoryType(shown);
            if (sortCell->direction()) sortCell->direction()->setSortAccessoryType(shown, descriptor->dirty());
        }
    } else {
        if (sortCell) {
            sortCell->setSortAccessoryType(0);
            if (sortCell->direction()) sortCell->direction()->setSortAccessoryType(0, false);
        }
        descriptor->setSortOrder(0);
    }
    // Cleared after use, so a change marked on the descriptor is passed to the direction view
    // once.
    descriptor->setDirty(false);
}

float SortFieldSelection::pzTableViewControllerHeightForRowAtIndexPath(PZTableViewController&,
                                                                       platform::IndexPath path) {
    auto row = dataForRowAtIndexPath(path);
    // A path without a row gets the ordinary height.
    return row && sortCodeOf(*row) == kDistanceSort ? kDistanceRowHeight : kRowHeight;
}

bool SortFieldSelection::pzTableViewControllerDidSelectRowWithData(PZTableViewController&, PZTableDataRow& row,
                                                                   bool) {
    if (rank_ >= 0 && rank_ <= 2) {
        const std::int32_t code = sortCodeOf(row);
        // Picking the stored field flips its direction, picking another replaces the field. With 5
        // stored, a tap on 5 inverts the direction and a tap on 8 stores 8, leaving the direction
        // to the preferences.
        if (code == rankField()) {
            invertStoredDirection(rank_);
            if (row.itemDescriptor()) row.itemDescriptor()->setSortOrder(static_cast<std::int32_t>(storedDirection(rank_)));
        } else if (code >= 0) {
            setStoredField(rank_, code);
        }
    }
    modified_ = true;
    return true;
}

void SortFieldSelection::pzTableViewControllerRightButtonAction(PZTableViewController&) {
    // Closing has to mirror opening: the popover belongs to the coordinator, while a modal chooser
    // is dismissed by its recorded parent or, if that is gone, by whoever presents it.
    if (PZStyle::isTablet() && !subtasks_) {
        PZPlinkoraSingleton::sharedPZPlinkora().dismissPopoverAnimated(true);
    } else if (auto parent = parentController_.lock()) {
        parent->dismissModalViewControllerAnimated(true);
    } else if (auto* presenting = presentingViewController()) {
        presenting->dismissModalViewControllerAnimated(true);
    }
    if (modified_) {
        postSortChanged();
        // Reset so that a second press of Done does not post again for the same choices.
        modified_ = false;
    }
}

// Posts whatever modified_ says, which covers a chooser closed without the Done button.
void SortFieldSelection::pzTableViewControllerWillDisappear(PZTableViewController&, bool) { postSortChanged(); }

// --- the filter screen's presenter ---------------------------------------------------------------

TaskFilterSelection& TaskFilterSelection::sharedObject() {
    static auto* shared = new TaskFilterSelection();
    return *shared;
}

void TaskFilterSelection::showTaskFilterSelectionViewWithParent(platform::ViewController* parent,
                                                                const platform::Rect& rect) {
    show(parent, rect, false);
}

void TaskFilterSelection::showSubtaskFilterSelectionViewWithParent(platform::ViewController* parent,
                                                                   const platform::Rect& rect) {
    show(parent, rect, true);
}

void TaskFilterSelection::show(platform::ViewController* parent, const platform::Rect& rect, bool subtasks) {
    // The request is recorded before the parent is checked, so lastShown and lastRect describe it
    // even when nothing could be presented.
    lastShown_ = subtasks ? 2 : 1;
    lastRect_ = rect;
    displayingSubtasks_ = subtasks;
    parent_ = parent ? parent->sharedController() : nullptr;
    auto screen = std::make_shared<TaskListFilterViewController>();
    screen->setModalPresentationStyle(platform::ModalPresentationStyle::CurrentContext);
    // This reference is weak. The popover or the presenting screen has to own the filter screen;
    // without a parent nothing here keeps it past the return.
    controller_ = screen;
    if (!parent) return;
    if (PZStyle::isTablet() && !subtasks) {
        auto& coordinator = PZPlinkoraSingleton::sharedPZPlinkora();
        if (coordinator.popoverWithContentViewController(screen, nullptr))
            coordinator.presentPopoverFromRect(rect, parent->view().get(), platform::PopoverArrowDirectionUp, true);
        return;
    }
    parent->presentModalViewController(screen, true);
}

void TaskFilterSelection::resizePopover() {
    auto screen = controller_.lock();
    const auto& popover = PZPlinkoraSingleton::sharedPZPlinkora().popover();
    // Needs both a living filter screen and an open popover, so a call after closing or on a modal
    // screen without a popover does nothing.
    if (screen && popover) popover->setPopoverContentSize(screen->contentSizeForViewInPopover(), true);
}

void TaskFilterSelection::dismissTaskListFilterView() {
    // Uses the flag left by the last show, so the screen is closed the same way it was opened.
    if (PZStyle::isTablet() && !displayingSubtasks_) {
        PZPlinkoraSingleton::sharedPZPlinkora().dismissPopoverAnimated(true);
        return;
    }
    auto screen = controller_.lock();
    if (!screen) return;
    if (auto* presenting = screen->presentingViewController())
        presenting->dismissModalViewControllerAnimated(true);
    else if (auto parent = parent_.lock())
        parent->dismissModalViewControllerAnimated(true);
}
