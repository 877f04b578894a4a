/*
 * Edits a repeat rule and writes it back as text to a task or to the default-repeat preference.
 * Both screens work on a PZRepeat: with a task it is a fresh copy of the task's rule, otherwise
 * the object the caller handed in, edited in place. Controls change that object in memory, and
 * storeRepeat writes it when the screen disappears. The list stores only after its segments were
 * touched; the kind screen stores whenever it goes. Both constructors register the interface
 * builders, which must exist before a view loads, since loading is what hands the screens their
 * controls.
 */
#include "screens/editing/TaskDetailRepeatController.hpp"

#include "app/PZPlinkoraSingleton.hpp"
#include "platform/Device.hpp"
#include "platform/NavigationController.hpp"
#include "platform/NotificationCenter.hpp"
#include "screens/editing/DateFieldDetailController.hpp"
#include "shell/PZLocalization.hpp"
#include "shell/PZPrefs.hpp"
#include "store/Tag.hpp"
#include "store/Task.hpp"
#include "screens/editing/EditorInterfaceFiles.hpp"
#include "ui/PZStyle.hpp"
#include "ui/PZTableViewCell.hpp"

namespace {

// Tells the kind and With Parent rows from None, whose type is 0; the row height calculation
// relies on it.
constexpr std::int32_t kRepeatKindType = 12;   // descriptor type of the kind and With Parent rows
constexpr const char* kRepeatBarFile = "RepeatBar";
constexpr const char* kPickerLabelFile = "PZPickerLabelView";

// "Repeat from" and the segments due date / completion date.
struct RepeatBar {
    // The view holds the other two as subviews; they are returned separately so that a builder can
    // hand them to its screen as outlets.
    std::shared_ptr<platform::View> view;
    std::shared_ptr<platform::Label> label;
    std::shared_ptr<platform::SegmentedControl> segments;
};

// The caller chooses y: 0 when the bar is a file of its own or tops the phone's kind screen, 44
// when it sits under the tablet's toolbar. Segment 0 means due date and segment 1 completion date,
// and the handlers and loaders of both screens depend on that order.
RepeatBar makeRepeatBar(double y) {
    RepeatBar bar;
    bar.view = std::make_shared<platform::View>(platform::Rect(0, y, 320, 44));
    bar.view->setAutoresizingMask(platform::AutoresizingFlexibleWidth);
    bar.label = std::make_shared<platform::Label>(platform::Rect(8, 12, 100, 20));
    bar.label->setText(localized("Repeat from"));
    bar.label->setFont(platform::Font::boldSystemFont(13));
    bar.view->addSubview(bar.label);
    bar.segments = std::make_shared<platform::SegmentedControl>(
        std::vector<std::string>{localized("Due Date"), localized("Completion Date")});
    bar.segments->setFrame(platform::Rect(110, 7, 202, 30));
    bar.view->addSubview(bar.segments);
    return bar;
}

// Can be called any number of times: a name that already exists keeps its first builder, so each
// constructor may call it without checking.
void registerRepeatFiles() {
    if (!platform::InterfaceFile::exists(kRepeatBarFile))
        platform::InterfaceFile::registerBuilder(kRepeatBarFile, [](platform::Object* owner) {
            RepeatBar bar = makeRepeatBar(0);
            // An owner of another class still gets the bar's view, but no outlets are connected.
            if (auto* list = dynamic_cast<TaskDetailRepeatController*>(owner)) {
                list->setAnchorDate(bar.segments);
                list->setRepeatFromLabel(bar.label);
            }
            return std::vector<std::shared_ptr<platform::Object>>{bar.view};
        });
    if (!platform::InterfaceFile::exists(kPickerLabelFile))
        platform::InterfaceFile::registerBuilder(kPickerLabelFile, [](platform::Object*) {
            auto label = std::make_shared<platform::Label>(platform::Rect(0, 0, 100, 30));
            label->setFont(platform::Font::boldSystemFont(20));
            label->setBackgroundColor(platform::Color::clear());
            return std::vector<std::shared_ptr<platform::Object>>{label};
        });
}

// Stores a rule into the task (saved) or the default repeat (announced).
void storeRepeat(const std::shared_ptr<Task>& task, const PZRepeat& repeat, const void* sender) {
    // A task is written and saved at once, and no settings notification is posted for it.
    if (task) {
        task->setRepeatA(repeat.storedRepeatString());
        task->save();
    } else {
        // The preference is written before the announcement, so an observer that reads it on being
        // notified finds the new rule.
        PZPrefs::setDefaultRepeatString(repeat.storedRepeatString());
        platform::NotificationCenter::defaultCenter().post(NotificationSettingsChanged, sender);
    }
}

}  // namespace

// --- the kinds list --------------------------------------------------------------------------------

TaskDetailRepeatController::TaskDetailRepeatController(std::string title, Groups groups)
    : PZTableViewController(nibNameForStyle(0, true), std::move(title), std::move(groups)) {
    // Registered here because viewDidLoad loads the bar by name and needs its builder by then.
    registerRepeatFiles();
}

// The position of the groups matters: None is group 0, the kinds are group 1 and With Parent is
// group 2. updateSubtitles addresses them by these indexes, so a new group must not be put in
// between.
PZTableViewController::Groups TaskDetailRepeatController::groupListForRepeat(bool withParent) {
    Groups groups;
    groups.push_back(PZTableDataGroup::groupWithRowsFromArray(
        {PZTableDataRow::tableDataRowWithTitle(localized("None"), 0, 0, nullptr, 0)}));
    PZTableDataGroup::Rows kinds;
    const char* titles[] = {"Every ...", "On the Xth ...", "Days of Week ..."};
    // The row id is the rule's repeat type, which lets the other methods compare the two directly.
    // Kind 2, for example, takes titles[1], "On the Xth ...".
    for (int kind = 1; kind <= 3; ++kind) {
        auto row = PZTableDataRow::tableDataRowWithTitle(localized(titles[kind - 1]), kind, kRepeatKindType, nullptr, 0);
        // The disclosure mark also steers selection: tableViewDidSelectRowAtIndexPath leaves the
        // rule alone for such rows, as the kind screen will set it.
        row->setDisclosureCell(true);
        row->setCellStyle(3);
        kinds.push_back(row);
    }
    groups.push_back(PZTableDataGroup::groupWithRowsFromArray(kinds));
    if (withParent)
        groups.push_back(PZTableDataGroup::groupWithRowsFromArray(
            {PZTableDataRow::tableDataRowWithTitle(localized("With Parent"), PZRepeat::TypeWithParent, kRepeatKindType,
                                                   nullptr, 0)}));
    return groups;
}

std::shared_ptr<TaskDetailRepeatController> TaskDetailRepeatController::taskDetailRepeatControllerWithTask(
    std::shared_ptr<Task> task) {
    // A parent id of 0 means no parent. This is read before the task pointer is moved into the
    // screen below.
    const bool parent = task && task->parentid() != 0;
    auto screen = std::make_shared<TaskDetailRepeatController>(localized("Edit Repeat"), groupListForRepeat(parent));
    screen->setIdentifier("Repeat");
    screen->task_ = std::move(task);
    return screen;
}

std::shared_ptr<TaskDetailRepeatController> TaskDetailRepeatController::defaultDetailRepeatControllerWithRepeat(
    std::shared_ptr<PZRepeat> repeatData) {
    auto screen = std::make_shared<TaskDetailRepeatController>(localized("Repeat Default"), groupListForRepeat(false));
    screen->setIdentifier("Repeat");
    // The caller's object is shared, not copied, so changes made here show in it straight away. A
    // null rule is replaced by a new one.
    screen->repeatData_ = repeatData ? std::move(repeatData) : std::make_shared<PZRepeat>();
    return screen;
}

bool TaskDetailRepeatController::hasParent() const { return task_ && task_->parentid() != 0; }

// Replaces the rule with a fresh copy from the task, which drops changes not yet stored; callers
// must therefore not use it while dirty_ is set after loading. Without a task the present rule
// stays. Afterwards repeatData_ is not null and the segment matches it.
void TaskDetailRepeatController::takeTaskRepeat() {
    if (task_) repeatData_ = std::make_shared<PZRepeat>(task_->pzRepeat());
    if (!repeatData_) repeatData_ = std::make_shared<PZRepeat>();
    if (anchorDate_) anchorDate_->setSelectedSegmentIndex(repeatData_->repeatFromCompletionDate() ? 1 : 0);
}

void TaskDetailRepeatController::viewDidLoad() {
    PZTableViewController::viewDidLoad();
    // Loading runs the registered builder with this screen as owner, which fills anchorDate_ and
    // repeatFromLabel_. The steps below need them, so the load comes first.
    auto objects = platform::InterfaceFile::load(kRepeatBarFile, this);
    if (!objects.empty()) {
        auxView_ = std::dynamic_pointer_cast<platform::View>(objects.front());
        setTopAuxiliaryView(auxView_);
    }
    if (anchorDate_)
        anchorDate_->addTarget(this, [this](platform::Control&) { anchorDateChanged(); },
                               platform::ControlEventValueChanged);
    if (repeatFromLabel_) repeatFromLabel_->setTextColor(PZStyle::pzStyle().navigationBarTitleTextColor());
    // The rule has to be in place before the subtitles, which are made from it.
    takeTaskRepeat();
    updateSubtitles();
}

void TaskDetailRepeatController::viewWillAppear(bool animated) {
    PZTableViewController::viewWillAppear(animated);
    if (anchorDate_) {
        anchorDate_->setTitle(localized("Due Date"), 0);
        anchorDate_->setTitle(localized("Completion Date"), 1);
    }
    // Back from a kind screen, which stored the task's new rule.
    if (task_ && !dirty_) takeTaskRepeat();
    // Runs for the default repeat too: its object is shared, so its content may have changed while
    // another screen was showing.
    updateSubtitles();
}

// Brings the rows in line with the rule. The row whose id equals the repeat type gets the rule's
// text and the other kinds are blanked: with type 2, "On the Xth ..." shows the text while rows 1
// and 3 show nothing.
void TaskDetailRepeatController::updateSubtitles() {
    if (!repeatData_) return;
    const int type = repeatData_->repeatType();
    auto kinds = groups().size() > 1 ? groups()[1] : nullptr;
    if (kinds)
        for (auto& row : kinds->rows()) {
            const std::int32_t kind = row->itemDescriptor() ? row->itemDescriptor()->groupID() : 0;
            row->setSubtitle(kind == type ? repeatData_->localizedRepeatString() : "");
        }
    // None and With Parent are shown by a check mark, the three kinds by their subtitle, so for
    // those all marks are removed. A With Parent rule without a parent also ends in the last
    // branch, which avoids addressing group 2 when the list was built without it.
    if (type == PZRepeat::TypeNone) selectRowWithGroupID(0, 0);
    else if (type == PZRepeat::TypeWithParent && hasParent()) selectRowWithGroupID(PZRepeat::TypeWithParent, 2);
    else setAllUnchecked();
    // The reload matters for more than the text, because row heights depend on which kind is
    // current.
    if (table()) table()->reloadData();
}

// Changes the rule in memory and marks it dirty; viewWillDisappear does the storing. The dirty
// mark also keeps viewWillAppear from replacing the change with the task's stored rule.
void TaskDetailRepeatController::anchorDateChanged() {
    if (!repeatData_ || !anchorDate_) return;
    dirty_ = true;
    repeatData_->setRepeatFromCompletionDate(anchorDate_->selectedSegmentIndex() == 1);
    updateSubtitles();
}

void TaskDetailRepeatController::viewWillDisappear(bool animated) {
    PZTableViewController::viewWillDisappear(animated);
    // An untouched list writes nothing, so merely opening and leaving it neither saves the task
    // nor announces a settings change.
    if (!dirty_ || !repeatData_) return;
    // Stored once: a kind screen opened from here starts from this rule and
    // stores its own, which must not be overwritten when the list goes.
    dirty_ = false;
    storeRepeat(task_, *repeatData_, this);
}

// Only the current kind's row carries a subtitle, so it alone is measured, at a width of 320; the
// others take 33. With type 1, row 1 is measured and rows 2 and 3 are 33 high. The upper bound on
// the id leaves out With Parent, which shares the descriptor type but has no subtitle.
std::optional<double> TaskDetailRepeatController::tableViewHeightForRowAtIndexPath(platform::TableView& table,
                                                                                  platform::IndexPath path) {
    auto row = pzRowForIndexPath(path);
    if (!row) return PZTableViewController::tableViewHeightForRowAtIndexPath(table, path);
    const auto& descriptor = row->itemDescriptor();
    if (repeatData_ && descriptor && descriptor->type() == kRepeatKindType &&
        descriptor->groupID() == repeatData_->repeatType() && descriptor->groupID() <= PZRepeat::TypeWeekdays)
        return PZTableViewCell::heightForRowWithRowData(*row, 320);
    return 33;
}

void TaskDetailRepeatController::tableViewDidSelectRowAtIndexPath(platform::TableView& table,
                                                                   platform::IndexPath path) {
    // None and With Parent are stored by the delegate; the rule here follows,
    // so that a changed segment does not write the old rule over the choice.
    if (auto row = pzRowForIndexPath(path); row && !row->isDisclosureCell() && row->itemDescriptor() && repeatData_) {
        if (row->itemDescriptor()->groupID() == 0) {
            repeatData_->setRepeatType(PZRepeat::TypeNone);
            // Drops a pending segment change. Touching the segments later sets the mark again, and
            // the rule then stored already has the newly chosen type.
            dirty_ = false;
        } else if (row->itemDescriptor()->groupID() == PZRepeat::TypeWithParent) {
            repeatData_->setRepeatType(PZRepeat::TypeWithParent);
            dirty_ = false;
        }
    }
    // Comes last so that a delegate reading repeatData() during the selection finds the type just
    // chosen.
    PZTableViewController::tableViewDidSelectRowAtIndexPath(table, path);
}

// --- the kind screen -------------------------------------------------------------------------------

namespace {

// The kind screen's file: the repeat-from bar on top, the wheels under it,
// and the place of the weekday list; the tablet's file adds a toolbar with
// Clear and Done.
std::vector<std::shared_ptr<platform::Object>> buildRepeatSelector(platform::Object* owner, bool tablet) {
    // Null for an owner of another class; the view is then built without toolbar or outlets.
    auto* screen = dynamic_cast<TaskDetailRepeatSelectionController*>(owner);
    const double height = tablet ? 400 : 416;
    auto view = makeEditorRootView(height);
    double top = 0;
    if (tablet && screen) {
        // The buttons reach the screen through a plain pointer, so they must not be used after it
        // is gone.
        view->addSubview(makeEditorToolbar([screen] { screen->clearAction(); }, [screen] { screen->doneAction(); }).bar);
        top = 44;
    }
    RepeatBar repeatBar = makeRepeatBar(top);
    view->addSubview(repeatBar.view);
    top += 44;
    auto pickerView = std::make_shared<platform::View>(platform::Rect(0, top, 320, 216));
    auto picker = std::make_shared<platform::PickerView>(platform::Rect(0, 0, 320, 216));
    picker->setShowsSelectionIndicator(true);
    pickerView->addSubview(picker);
    view->addSubview(pickerView);
    // Covers the wheels' area and reaches to the bottom: 400 - 88 = 312 high on a tablet, 416 - 44
    // = 372 on a phone. It lies above the wheels, so viewDidLoad has to hide one of the two.
    auto placeholder = std::make_shared<platform::View>(platform::Rect(0, top, 320, height - top));
    placeholder->setBackgroundColor(platform::Color::clear());
    view->addSubview(placeholder);
    if (screen) {
        screen->setView(view);
        screen->setPicker(picker);
        screen->setCustomPickerView(pickerView);
        screen->setWeekdaysTablePlaceholder(placeholder);
        screen->setRepeatFromLabel(repeatBar.label);
        screen->setAnchorDate(repeatBar.segments);
    }
    return {view};
}

}  // namespace

// Includes the shared files because the wheels load their row labels from one of them.
void TaskDetailRepeatSelectionController::registerInterfaceFiles() {
    registerRepeatFiles();
    registerEditorFiles("TaskDetailRepeatSelector", &buildRepeatSelector);
}

// The comma expression registers the files before the base class receives the interface name. A
// call in the constructor body would come only after the base was built.
TaskDetailRepeatSelectionController::TaskDetailRepeatSelectionController(std::int32_t repeatType)
    : PZNavigationBarTitleCustomViewController((registerInterfaceFiles(), PZStyle::pzStyle().pzRepeatSelectorNIBName())),
      repeatType_(repeatType) {}

// The wheels and the weekday list are held by shared pointers and may outlive the screen, while
// they know it by plain pointer. Clearing those pointers keeps them from calling a destroyed
// object.
TaskDetailRepeatSelectionController::~TaskDetailRepeatSelectionController() {
    if (picker_) {
        picker_->setDataSource(nullptr);
        picker_->setDelegate(nullptr);
    }
    if (daysTable_) daysTable_->setDelegate(static_cast<PZTableViewControllerDelegate*>(nullptr));
}

std::shared_ptr<TaskDetailRepeatSelectionController>
TaskDetailRepeatSelectionController::taskDetailRepeatSelectionControllerForRepeatType(std::int32_t repeatType,
                                                                                     std::shared_ptr<Task> task) {
    auto screen = std::make_shared<TaskDetailRepeatSelectionController>(repeatType);
    // Just the task is kept here; its rule is copied when the view loads.
    screen->task_ = std::move(task);
    return screen;
}

std::shared_ptr<TaskDetailRepeatSelectionController>
TaskDetailRepeatSelectionController::defaultDetailRepeatSelectionControllerForRepeatType(
    std::int32_t repeatType, std::shared_ptr<PZRepeat> repeatData) {
    auto screen = std::make_shared<TaskDetailRepeatSelectionController>(repeatType);
    // Shares the caller's rule, so the edits made on this screen land in that object.
    screen->repeatData_ = std::move(repeatData);
    return screen;
}

void TaskDetailRepeatSelectionController::viewDidLoad() {
    PZNavigationBarTitleCustomViewController::viewDidLoad();
    if (task_) repeatData_ = std::make_shared<PZRepeat>(task_->pzRepeat());
    if (!repeatData_) repeatData_ = std::make_shared<PZRepeat>();
    PZRepeat& repeat = *repeatData_;
    // A rule of another kind cannot fill these controls, so it is emptied except for its anchor.
    // Opening the weekday list on "every 2 weeks from completion" drops the interval and unit but
    // keeps completion. The flag is read before clear() and set again after it.
    if (repeat.repeatType() != repeatType_) {
        const bool fromCompletion = repeat.repeatFromCompletionDate();
        repeat.clear();
        repeat.setRepeatFromCompletionDate(fromCompletion);
    }
    // A tablet has Clear in the toolbar made by the builder, so the bar button is added on other
    // devices.
    if (!platform::Device::isPad())
        navigationItem().setRightBarButtonItem(std::make_shared<platform::BarButtonItem>(
            localized("Clear"), platform::BarButtonItemStyle::Bordered,
            [this](platform::BarButtonItem&) { clearAction(); }));
    // The wheels are connected after repeatData_ is set, because the row titles are taken from the
    // rule.
    if (picker_) {
        picker_->setDataSource(this);
        picker_->setDelegate(this);
    }
    const bool wheels = repeatType_ != PZRepeat::TypeWeekdays;
    if (customPickerView_) customPickerView_->setHidden(!wheels);
    if (weekdaysTablePlaceholder_) weekdaysTablePlaceholder_->setHidden(wheels);
    switch (repeatType_) {
        case PZRepeat::TypeEvery:
            setTitle(localized("Every ..."));
            // An empty rule starts as every 1 day, which is also what the wheels then show.
            if (repeat.isEmpty()) {
                repeat.setRepeatUnit(PZRepeat::UnitDay);
                repeat.setRepeatType(PZRepeat::TypeEvery);
                repeat.setRepeatInterval(1);
            }
            break;
        case PZRepeat::TypeNthWeekdayOfMonth:
            setTitle(localized("On the Xth"));
            // For this kind the unit field holds the weekday's index and the interval field the
            // index of the Nth, so 0 and 0 stand for the first row of each wheel.
            if (repeat.isEmpty()) {
                repeat.setRepeatUnit(0);
                repeat.setRepeatType(PZRepeat::TypeNthWeekdayOfMonth);
                repeat.setRepeatInterval(0);
            }
            break;
        case PZRepeat::TypeWeekdays: {
            setTitle(localized("Days of the Week"));
            PZTableDataGroup::Rows rows;
            for (const auto& day : PZRepeat::repeatWeekdayDisplayList()) {
                auto row = PZTableDataRow::pzTableViewRowForItemDescripter(day);
                // The descriptor's id is the day number the rule uses; the selection handler
                // passes the same id back to setWeekday.
                row->setChecked(repeat.weekdayIsSelected(day.groupID()));
                rows.push_back(row);
            }
            daysTable_ = PZTableViewController::pzTableViewControllerNoNavbarWithTitle(
                localized("Edit Repeat"), PZTableDataGroup::groupWithRowsFromArray(rows));
            daysTable_->setIdentifier("RepeatDays");
            daysTable_->setDelegate(static_cast<PZTableViewControllerDelegate*>(this));
            daysTable_->setAllowsMultipleSelections(true);
            daysTable_->setParentViewController(this);
            if (weekdaysTablePlaceholder_) {
                const platform::Rect frame = weekdaysTablePlaceholder_->frame();
                // The list becomes a subview of the placeholder, so its origin is 0, 0 rather than
                // the placeholder's own position.
                daysTable_->view()->setFrame(platform::Rect(0, 0, frame.size.width, frame.size.height));
                weekdaysTablePlaceholder_->addSubview(daysTable_->view());
            }
            break;
        }
        default: break;
    }
    if (anchorDate_) {
        // Set before the target is added, so the initial value cannot be reported as a change by
        // the user.
        anchorDate_->setSelectedSegmentIndex(repeat.repeatFromCompletionDate() ? 1 : 0);
        anchorDate_->addTarget(this, [this](platform::Control&) { anchorDateChanged(); },
                               platform::ControlEventValueChanged);
    }
}

void TaskDetailRepeatSelectionController::viewWillAppear(bool animated) {
    PZNavigationBarTitleCustomViewController::viewWillAppear(animated);
    if (repeatFromLabel_) repeatFromLabel_->setTextColor(PZStyle::pzStyle().navigationBarTitleTextColor());
    // The list is embedded by hand, so its appearance calls are passed on here; viewWillDisappear
    // makes the matching call with false.
    if (daysTable_) daysTable_->beginAppearance(true, animated);
    if (!picker_ || !repeatData_) return;
    const PZRepeat& repeat = *repeatData_;
    if (repeatType_ == PZRepeat::TypeEvery) {
        // Row 0 stands for interval 1, hence the shift: interval 3 selects row 2, and
        // viewWillDisappear adds the 1 back.
        picker_->selectRow(repeat.repeatInterval() - 1, 0, animated);
        picker_->selectRow(repeat.repeatUnit(), 1, animated);
    } else if (repeatType_ == PZRepeat::TypeNthWeekdayOfMonth) {
        // No shift for this kind, as the interval is already a row index.
        picker_->selectRow(repeat.repeatInterval(), 0, animated);
        picker_->selectRow(repeat.repeatUnit(), 1, animated);
    }
    // The unit titles depend on the row selected in the first wheel, so they are reloaded after
    // the selection; otherwise they could still read as singular for an interval of 2 or more.
    if (repeat.repeatInterval() != 1) picker_->reloadComponent(1);
}

// Needs no dirty mark, unlike the list, since this screen stores its rule on leaving in any case.
void TaskDetailRepeatSelectionController::anchorDateChanged() {
    if (repeatData_ && anchorDate_) repeatData_->setRepeatFromCompletionDate(anchorDate_->selectedSegmentIndex() == 1);
}

// Gathers the final rule from the controls and stores it. Weekdays and the anchor are already in
// the rule through their handlers, whereas the wheels are read only now.
void TaskDetailRepeatSelectionController::viewWillDisappear(bool animated) {
    PZNavigationBarTitleCustomViewController::viewWillDisappear(animated);
    if (daysTable_) daysTable_->beginAppearance(false, animated);
    if (!repeatData_) return;
    PZRepeat& repeat = *repeatData_;
    // After Clear the type is None, so neither branch below applies and the rule is stored as no
    // repeat.
    repeat.setRepeatType(repeatType_);
    // A weekday rule without a day would have no date to fall on, so it becomes no repeat.
    if (repeatType_ == PZRepeat::TypeWeekdays && !repeat.anyWeekdaySelected()) {
        repeat.setRepeatType(PZRepeat::TypeNone);
    } else if ((repeatType_ == PZRepeat::TypeEvery || repeatType_ == PZRepeat::TypeNthWeekdayOfMonth) && picker_) {
        const int interval = picker_->selectedRowInComponent(0);
        const int unit = picker_->selectedRowInComponent(1);
        // Row 4 gives interval 5 for "Every ..." but 4 for "On the Xth". A negative row means
        // nothing is selected, and the rule keeps its value.
        if (interval >= 0) repeat.setRepeatInterval(interval + (repeatType_ == PZRepeat::TypeEvery ? 1 : 0));
        if (unit >= 0) repeat.setRepeatUnit(unit);
    }
    storeRepeat(task_, repeat, this);
}

void TaskDetailRepeatSelectionController::willRotateToInterfaceOrientation(platform::InterfaceOrientation o,
                                                                           double duration) {
    PZNavigationBarTitleCustomViewController::willRotateToInterfaceOrientation(o, duration);
    if (dueDateToolbar_) dueDateToolbar_->setHidden(o != platform::InterfaceOrientation::Portrait);
}

// Stores nothing itself; the rule is written by viewWillDisappear.
void TaskDetailRepeatSelectionController::doneAction() {
    platform::NotificationCenter::defaultCenter().post(NotificationDismissPopover);
}

void TaskDetailRepeatSelectionController::clearAction() {
    // Must be set before the screen closes, because viewWillDisappear copies this type into the
    // rule. With the old type it would store the wheels' values again.
    repeatType_ = PZRepeat::TypeNone;
    if (!task_) PZPrefs::setDefaultRepeatString("");
    closeScreen();
}

// A tablet's popover belongs to another object, so its closing is requested by notification. On a
// phone without a navigation controller nothing happens.
void TaskDetailRepeatSelectionController::closeScreen() {
    if (platform::Device::isPad()) {
        platform::NotificationCenter::defaultCenter().post(NotificationDismissPopover);
    } else if (auto* navigation = navigationController()) {
        navigation->popViewControllerAnimated(true);
    }
}

int TaskDetailRepeatSelectionController::numberOfComponentsInPickerView(platform::PickerView&) { return 2; }

// "Every ..." offers the numbers 1 to 51 and 4 units; "On the Xth" offers 6 positions and 7
// weekdays. Other types, including None after Clear, have no rows.
int TaskDetailRepeatSelectionController::pickerViewNumberOfRowsInComponent(platform::PickerView&, int component) {
    if (repeatType_ == PZRepeat::TypeEvery) return component == 0 ? 51 : 4;
    if (repeatType_ == PZRepeat::TypeNthWeekdayOfMonth) return component == 0 ? 6 : 7;
    return 0;
}

std::string TaskDetailRepeatSelectionController::rowTitle(int row, int component) const {
    if (!repeatData_) return "";
    if (repeatType_ == PZRepeat::TypeEvery) {
        if (component == 0) return std::to_string(row + 1);
        // Row 0 is the number 1, so any later row calls for the plural names.
        const bool plural = picker_ && picker_->selectedRowInComponent(0) > 0;
        auto names = plural ? repeatData_->localizedPluralUnitNames() : repeatData_->localizedSingularUnitNames();
        // A row beyond the list of names gets an empty title instead of reading past its end.
        return row >= 0 && row < static_cast<int>(names.size()) ? names[static_cast<size_t>(row)] : "";
    }
    auto names = component == 0 ? repeatData_->localizedNthNames() : repeatData_->localizedWeekdayShortNames();
    return row >= 0 && row < static_cast<int>(names.size()) ? names[static_cast<size_t>(row)] : "";
}

std::shared_ptr<platform::View> TaskDetailRepeatSelectionController::pickerViewViewForRow(
    platform::PickerView& picker, int row, int component, std::shared_ptr<platform::View> reusing) {
    // Tries the view handed back by the wheel, then the label file, then a plain label, so a
    // missing file costs the styling but not the row.
    auto label = std::dynamic_pointer_cast<platform::Label>(reusing);
    if (!label) label = platform::InterfaceFile::loadFirst<platform::Label>(kPickerLabelFile, this);
    if (!label) label = std::make_shared<platform::Label>();
    const double width = pickerViewWidthForComponent(picker, component).value_or(100);
    label->setFrame(platform::Rect(0, 0, width, 30));
    // The number is aligned right and the unit left, so the two texts meet between the wheels.
    label->setTextAlignment(component == 0 ? platform::TextAlignment::Right : platform::TextAlignment::Left);
    label->setText(rowTitle(row, component));
    return label;
}

std::optional<double> TaskDetailRepeatSelectionController::pickerViewWidthForComponent(platform::PickerView&,
                                                                                      int component) {
    return component == 0 ? 130.0 : 100.0;
}

std::optional<double> TaskDetailRepeatSelectionController::pickerViewRowHeightForComponent(platform::PickerView&, int) {
    // Matches the height of the label frame set in pickerViewViewForRow; change both together.
    return 30.0;
}

void TaskDetailRepeatSelectionController::pickerViewDidSelectRow(platform::PickerView& picker, int, int) {
    // The number may have moved between 1 and more, which switches the unit names between singular
    // and plural. The names of "On the Xth" do not depend on the other wheel.
    if (repeatType_ == PZRepeat::TypeEvery) picker.reloadComponent(1);
}

// Toggles the day in the rule and then sets the row's mark from it, so the rule decides and the
// mark follows. Returning false keeps the screen open for further days; storing waits until the
// screen is left.
bool TaskDetailRepeatSelectionController::pzTableViewControllerDidSelectRowWithData(PZTableViewController&,
                                                                                   PZTableDataRow& row, bool) {
    if (!repeatData_ || !row.itemDescriptor()) return false;
    const int day = row.itemDescriptor()->groupID();
    const bool on = !repeatData_->weekdayIsSelected(day);
    repeatData_->setWeekday(day, on);
    row.setChecked(on);
    return false;
}
