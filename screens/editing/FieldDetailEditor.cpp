/*
 * Edits one field of a task, the folder of a notebook page, or a field's default in the
 * preferences. A static maker builds the editor, detailEditorForFieldType makes the screen for the
 * field code and parks it in pending_, and displayEditor marks the current value and hands the
 * screen to a popover or a navigation stack; that order matters, because displayEditor consumes
 * pending_. From then on the screen is held weakly and drives the editor through its delegate
 * calls. Those calls store the choice in the task, page or preferences, and announceEdit then
 * saves the record and posts a notification. Tags take a path of their own, as one string that
 * rows add to or remove from.
 */
#include "screens/editing/FieldDetailEditor.hpp"

#include "navigation/AppState.hpp"
#include "app/PZPlinkoraSingleton.hpp"
#include "platform/AlertView.hpp"
#include "platform/Device.hpp"
#include "platform/NavigationController.hpp"
#include "platform/NotificationCenter.hpp"
#include "platform/RunLoop.hpp"
#include "platform/SystemSound.hpp"
#include "platform/TableViewCell.hpp"
#include "screens/editing/DateFieldDetailController.hpp"
#include "screens/editing/TaskDetailRepeatController.hpp"
#include "screens/editing/TaskDetailTimeController.hpp"
#include "screens/editing/TaskDetailTimerController.hpp"
#include "services/PZBadgeCountManager.hpp"
#include "shell/PZLocalization.hpp"
#include "shell/PZPrefs.hpp"
#include "store/Context.hpp"
#include "store/Folder.hpp"
#include "store/Goal.hpp"
#include "store/Group.hpp"
#include "store/Location.hpp"
#include "store/Notebook.hpp"
#include "store/Tag.hpp"
#include "store/TagText.hpp"
#include "store/Task.hpp"
#include "store/TextTools.hpp"
#include "ui/PZStyle.hpp"
#include "values/PZAlarm.hpp"
#include "values/PZDate.hpp"
#include "values/PZPriority.hpp"
#include "values/PZStatus.hpp"

namespace {

using Groups = PZTableViewController::Groups;

// Folder, context, goal and location: the lists that offer an Add button for making a new entry.
bool isGroupField(std::int32_t code) { return code == 1 || code == 2 || code == 3 || code == 15; }
// Start date and due date. Their rows are matched by day for a task and by a relative number for a
// default, never through currentGroupValue.
bool isDateField(std::int32_t code) { return code == 4 || code == 5; }
// Fields whose value is the chosen row's group id.
bool isGroupValueField(std::int32_t code) {
    // Adds priority, status, star and alarm to the group fields. Tags (10) stay out because they
    // hold several values in one string, dates because they are compared by day.
    return isGroupField(code) || code == 9 || code == 11 || code == 12 || code == 14;
}

// Group ids of the two fixed rows of the tag list. Code that handles a tapped row must test for
// both before it treats the row's title as a tag.
constexpr std::int32_t kTagNone = 0;
constexpr std::int32_t kTagEditManually = -1;

PZTableDataGroupRef groupOf(PZTableDataGroup::Rows rows) {
    return PZTableDataGroup::groupWithRowsFromArray(std::move(rows));
}

PZTableDataRowRef rowFor(const PZItemDescriptor& descriptor, const platform::ImageRef& icon) {
    auto row = PZTableDataRow::pzTableViewRowForItemDescripter(descriptor);
    row->setImage(icon);
    return row;
}

// A row without a descriptor counts as 0, the same id the "No ..." rows carry, so it reads as
// "nothing chosen".
std::int32_t groupIDOf(const PZTableDataRow& row) {
    return row.itemDescriptor() ? row.itemDescriptor()->groupID() : 0;
}

// A date row's value: its day at noon, 0 for "None" and an unset custom row.
std::uint32_t dateOf(const PZTableDataRow& row) {
    // The date is read from the descriptor's variant, so a row whose variant holds something other
    // than a PZDate yields 0, which is also how a task stores "no date".
    if (!row.itemDescriptor()) return 0;
    const auto* date = std::get_if<PZDate>(&row.itemDescriptor()->variant());
    return date ? date->unixGMTTime() : 0;
}

}  // namespace

// Neither the navigation controller nor the cell is retained. The first is held weakly and looked
// up on each use; the cell is a plain pointer that displayEditor and the custom date editor use as
// the popover's anchor, so it must still exist when they run.
FieldDetailEditor::FieldDetailEditor(std::int32_t editType, std::int32_t field, std::shared_ptr<Task> task,
                                     std::shared_ptr<Notebook> page, platform::NavigationController* navigation,
                                     platform::TableViewCell* cell)
    : task_(std::move(task)), notebookPage_(std::move(page)), type_(field), popoverCell_(cell), editType_(editType) {
    if (navigation) parentNavigationController_ = navigation->weak_from_this();
}

// The popover is closed only while this editor is still its delegate, so destroying an old editor
// leaves a popover opened by another one alone.
FieldDetailEditor::~FieldDetailEditor() {
    auto& coordinator = PZPlinkoraSingleton::sharedPZPlinkora();
    if (coordinator.popoverDelegateIs(this)) coordinator.dismissPopoverAnimated(false);
}

namespace {

// Builds first, then shows: displayEditor does nothing unless a built screen is waiting in
// pending_.
std::shared_ptr<FieldDetailEditor> open(std::shared_ptr<FieldDetailEditor> editor) {
    editor->detailEditorForFieldType(editor->fieldType());
    editor->displayEditor();
    return editor;
}

}  // namespace

// Returns null for a missing task or a code outside 1 to 16, so the code behind it can count on a
// task being there.
std::shared_ptr<FieldDetailEditor> FieldDetailEditor::taskFieldDetailEditorForField(
    std::int32_t field, std::shared_ptr<Task> task, platform::NavigationController* navigation,
    platform::TableViewCell* cell) {
    if (!task || field < 1 || field > 16) return nullptr;
    return open(std::make_shared<FieldDetailEditor>(kEditTypeTask, field, std::move(task), nullptr, navigation, cell));
}

// A page has a single editable field here, its folder, hence the fixed field code 1.
std::shared_ptr<FieldDetailEditor> FieldDetailEditor::notebookPageFieldDetailEditorForPage(
    std::shared_ptr<Notebook> page, platform::NavigationController* navigation, platform::TableViewCell* cell) {
    if (!page) return nullptr;
    return open(std::make_shared<FieldDetailEditor>(kEditTypePage, 1, nullptr, std::move(page), navigation, cell));
}

std::shared_ptr<FieldDetailEditor> FieldDetailEditor::taskFieldDetailEditorForDefaultField(
    std::int32_t field, platform::NavigationController* navigation, platform::TableViewCell* cell) {
    if (field < 1 || field > 16 || field == 16) return nullptr;   // a timer has no default
    return open(std::make_shared<FieldDetailEditor>(kEditTypeDefault, field, nullptr, nullptr, navigation, cell));
}

// Null once the navigation controller is gone or when none was given; callers test for that and
// then skip the push or pop.
platform::NavigationController* FieldDetailEditor::parentNavigationController() const {
    return dynamic_cast<platform::NavigationController*>(parentNavigationController_.lock().get());
}

// Building fills one of the three weak references according to the field, so the first that still
// locks is the screen. Null after the screen has been released.
std::shared_ptr<platform::ViewController> FieldDetailEditor::shownController() const {
    if (auto time = timeController_.lock()) return time;
    if (auto timer = timerController_.lock()) return timer;
    return table_.lock();
}

// --- building ---------------------------------------------------------------------------------

std::string FieldDetailEditor::listTitle() const {
    // Indexed by field code, with a blank at 0 because codes start at 1. The joined English text
    // is the key for the localization: code 5 gives "Edit Due Date" for a task and "Due Date
    // Default" for a default.
    static const char* const names[] = {"",         "Folder", "Context", "Goal",   "Start Date", "Due Date",
                                        "Due Time", "Repeat", "Length",  "Priority", "Tag",      "Status",
                                        "Star",     "Start Time", "Alarm", "Location", "Timer"};
    const std::string name = type_ >= 1 && type_ <= 16 ? names[type_] : "";
    return localized(editType_ == kEditTypeDefault ? name + " Default" : "Edit " + name);
}

// Explains above the alarm list why an alarm will not ring or what it is relative to. The tests
// run from the strongest reason to the weakest and the first match wins: a task with neither due
// date nor due time is told about the missing date only.
std::string FieldDetailEditor::alarmHeaderText() const {
    if (editType_ == kEditTypeTask && task_) {
        if (task_->duedate() == 0) return localized("This task does not have a due-date so this alarm will never happen.");
        if (task_->duetime() == 0)
            return localized("This task does not have a due-time, so the alarm will be relative to noon on the due-date.");
        return "";
    }
    // Past this point only defaults remain, so the preferences decide, not a task.
    if (editType_ != kEditTypeDefault) return "";
    if (!PZPrefs::showDueDate()) return localized("The due-date field is disabled, so alarms will not work.");
    if (PZPrefs::defaultDueDate() == 0)
        return localized("A default is not set for due-date, which will prevent this alarm from working.");
    if (!PZPrefs::showDueTime())
        return localized("The due-time field is disabled, so alarms will be relative to noon on the due-date.");
    return "";
}

// Builds the rows afresh, without check marks for the current value. Other methods rely on the
// layout: the "none" choice is row 0 of group 0 for tags and dates, while the tags and the default
// days sit in group 1. Moving groups here means changing the indexes in displayEditor,
// checkCurrentTags and the selection handler too.
Groups FieldDetailEditor::groupsForField() const {
    const platform::ImageRef icon = PZStyle::pzStyle().displayListIconForType(type_, 3);
    // These rows carry group id 0, so picking one stores 0 through the same path as any other row
    // and clears the field.
    auto noneRow = [&](const char* title, std::int32_t listType) {
        return PZTableDataRow::tableDataRowWithTitle(localized(title), 0, 0, icon, listType);
    };
    // A cellStyle of 0 leaves the style the row was made with; just the alarm list passes another
    // one.
    auto rowsOf = [&](const std::vector<PZItemDescriptor>& items, bool multiline = false, int cellStyle = 0) {
        PZTableDataGroup::Rows rows;
        for (const auto& item : items) {
            auto row = rowFor(item, icon);
            row->setMultilineTitle(multiline);
            if (cellStyle) row->setCellStyle(cellStyle);
            rows.push_back(std::move(row));
        }
        return rows;
    };
    // Leaves the second group out when there are no entries, so a user without folders sees the
    // "No Folder" row and no empty section below it.
    auto withOptionalSecond = [&](PZTableDataRowRef none, PZTableDataGroup::Rows rows) {
        Groups groups{groupOf({std::move(none)})};
        if (!rows.empty()) groups.push_back(groupOf(std::move(rows)));
        return groups;
    };
    switch (type_) {
        case 1: return withOptionalSecond(noneRow("No Folder", PZListTypeFolder),
                                          rowsOf(Folder::folderDisplayItemsList(false), true));
        case 2: return withOptionalSecond(noneRow("No Context", PZListTypeContext),
                                          rowsOf(Context::contextDisplayItemsList()));
        case 3: return withOptionalSecond(noneRow("No Goal", PZListTypeGoal), rowsOf(Goal::goalDisplayItemsList(-1)));
        case 15: return withOptionalSecond(noneRow("No Location", PZListTypeLocation),
                                           rowsOf(Location::locationDisplayItemsList()));
        case 9: return {groupOf(rowsOf(PZPriority::priorityDisplayItemsList()))};
        case 11: return withOptionalSecond(noneRow("None", PZListTypeStatus), rowsOf(PZStatus::statusDisplayItemsList()));
        case 12:
            // The ids 0 and 1 match what currentGroupValue returns for a task's star and what
            // storeGroupValue turns back into a bool.
            return {groupOf({PZTableDataRow::tableDataRowWithTitle(localized("NoStar"), 0, 0, icon, PZListTypeStarred),
                             PZTableDataRow::tableDataRowWithTitle(localized("Starred"), 1, 0, icon, PZListTypeStarred)})};
        case 14: {
            // Stays empty for a default and for a task without a due date, as there is no moment
            // the alarms could be counted from.
            std::optional<PZDate> at;
            if (editType_ == kEditTypeTask && task_ && task_->duedate() != 0) at = task_->pzDueDateTimeDefaultToNoon();
            auto rows = rowsOf(PZAlarm::alarmDisplayItemsListForDate(at), false, 1);
            // Alarms can't be picked without a due date. The "No Alarm" row is added after this
            // loop and stays selectable, so an existing alarm can still be removed.
            if (editType_ == kEditTypeTask && task_ && task_->duedate() == 0) {
                for (auto& row : rows) {
                    row->setDisabled(true);
                    row->setHighlightingDisabled(true);
                }
            }
            return withOptionalSecond(noneRow("No Alarm", PZListTypeAlarm), std::move(rows));
        }
        case 10: {
            auto none = PZTableDataRow::tableDataRowWithTitle(localized("None"), kTagNone, 0, icon, PZListTypeTag);
            // The tag list as a whole stays open after a tap (ActionStay), so this row needs its
            // own flag to close it.
            none->setSelectionDismissesTableView(true);
            auto manual =
                PZTableDataRow::tableDataRowWithTitle(localized("Edit Manually"), kTagEditManually, 0, icon, PZListTypeTag);
            manual->setDisclosureCell(true);
            Groups groups{groupOf({none, manual})};
            auto tags = rowsOf(Tag::tagDisplayItemsList());
            if (!tags.empty()) {
                auto group = groupOf(std::move(tags));
                // A task can carry several tags, so checking one must not uncheck the others in
                // this group.
                group->setAllowsMultipleSelections(true);
                groups.push_back(std::move(group));
            }
            return groups;
        }
        case 4:
        case 5: {
            // A default is kept as a relative number, not as a calendar day: ids 1 to 5 in group
            // 1, and 0 for "No Default" in group 0. The id is what the selection handler writes to
            // the preferences.
            if (editType_ == kEditTypeDefault) {
                PZTableDataGroup::Rows days;
                for (std::int32_t n = 1; n <= 5; ++n)
                    days.push_back(PZTableDataRow::tableDataRowWithTitle(PZDate::localizedDescriptionForRelativeDate(n),
                                                                         n, PZItemKindList, icon, type_));
                return {groupOf({PZTableDataRow::tableDataRowWithTitle(localized("No Default"), 0,
                                                                       PZItemKindSettingsRow, icon, type_)}),
                        groupOf(std::move(days))};
            }
            // The first two items form the top group and all later ones the second. With fewer
            // than two items the custom row is absent, which the size test below allows for.
            auto items = PZDate::pzDateDisplayItemsList();
            PZTableDataGroup::Rows first, rest;
            for (std::size_t i = 0; i < items.size(); ++i) {
                if (i < 2) {
                    first.push_back(rowFor(items[i], icon));
                } else {
                    auto row = rowFor(items[i], icon);
                    row->setCellStyle(1);
                    rest.push_back(std::move(row));
                }
            }
            if (first.size() == 2) {
                // The custom row opens the date editor; it shows a custom date of the task.
                auto& custom = first[1];
                custom->setDisclosureCell(true);
                custom->setCellStyle(1);
                // The task is used without a null test. An editor from the makers gets here only
                // with a task: defaults returned above, and page editors always use field 1.
                const PZDate date(type_ == 4 ? task_->startdate() : task_->duedate());
                if (date.unixGMTTime() != 0 && date.isCustomDate()) {
                    custom->setSubtitle(date.localizedDateWithFormat("MMM d"));
                    // The variant is what dateOf reads. Setting it to noon lets displayEditor find
                    // and check this row when it looks for the task's day.
                    custom->itemDescriptor()->setDate(date.pzDateAtNoon());
                    custom->itemDescriptor()->setVariant(date.pzDateAtNoon());
                }
            }
            return {groupOf(std::move(first)), groupOf(std::move(rest))};
        }
        default: return {};
    }
}

// Makes one of four kinds of screen: time, timer, repeat list or plain pick list. The members for
// these screens are weak, so pending_ is what keeps the new screen alive until displayEditor hands
// it on.
void FieldDetailEditor::detailEditorForFieldType(std::int32_t field) {
    type_ = field;
    auto self = shared_from_this();
    switch (field) {
        // Due time, length and start time share one controller, which gets either the task or only
        // the field code of the default.
        case 6:
        case 8:
        case 13: {
            auto time = editType_ == kEditTypeDefault
                            ? TaskDetailTimeController::taskDetailTimeControllerForDefaultField(field)
                            : TaskDetailTimeController::taskDetailTimeControllerForField(field, task_);
            timeController_ = time;
            pending_ = time;
            return;
        }
        case 16: {
            auto timer = TaskDetailTimerController::taskDetailTimerController();
            timer->setTask(task_);
            timerController_ = timer;
            pending_ = timer;
            return;
        }
        case 7: {
            // Repeat rows open further pickers, and on a tablet those are pushed onto the list's
            // own navigation controller, so the popover has to contain one.
            needsNavigationController_ = true;
            std::shared_ptr<PZTableViewController> list;
            if (editType_ == kEditTypeDefault) {
                // One working copy, shared by pointer between this list and the picker opened from
                // it, so both see the same repeat while a default is edited.
                repeatData_ = std::make_shared<PZRepeat>(PZPrefs::defaultPZRepeat());
                list = TaskDetailRepeatController::defaultDetailRepeatControllerWithRepeat(repeatData_);
            } else {
                list = TaskDetailRepeatController::taskDetailRepeatControllerWithTask(task_);
            }
            list->setNumericIdentifier(7);
            list->setDelegate(std::shared_ptr<PZTableViewControllerDelegate>(self));
            table_ = list;
            pending_ = list;
            return;
        }
        default: break;
    }
    // Dates and tags have rows that push another editor (the custom date and "Edit Manually"), so
    // they need a navigation stack inside the popover as well.
    needsNavigationController_ = isDateField(field) || field == 10;
    const bool addsGroups = isGroupField(field);
    const std::string title = listTitle();
    std::string identifier;
    // The title without its spaces: "Edit Due Date" becomes "EditDueDate". The title is already
    // localized, so the identifier changes with the language.
    for (char c : title)
        if (c != ' ') identifier += c;
    auto list = PZTableViewController::pzTableViewControllerWithTitle(title, groupsForField());
    list->setIdentifier(identifier);
    list->setCellStyle(0);
    if (field == 14) list->setTableHeaderText(alarmHeaderText());
    list->setDelegate(std::shared_ptr<PZTableViewControllerDelegate>(self));
    list->setNumericIdentifier(field);
    // Tags stay open so that several can be toggled in one visit; the other lists close after a
    // choice.
    list->setAction(field == 10 ? PZTableViewController::ActionStay : PZTableViewController::ActionClose);
    list->setAllowsCellTitleResizing(true);
    // The toolbar works on a task, so a default gets none. It receives its task later, in
    // displayEditor.
    if (field == 5 && editType_ == kEditTypeTask) {
        dueDateEditorTopToolbar_ = std::make_shared<TaskDetailDueDateToolbar>();
        list->setTopAuxiliaryView(dueDateEditorTopToolbar_);
    }
    if (addsGroups) {
        // The editor owns the button and the button owns this closure; capturing a shared pointer
        // would keep both alive forever.
        std::weak_ptr<FieldDetailEditor> weak = self;
        addButton_ = std::make_shared<platform::BarButtonItem>(platform::BarButtonSystemItem::Add,
                                                               [weak](platform::BarButtonItem&) {
                                                                   if (auto editor = weak.lock()) editor->addItemButtonAction();
                                                               });
    }
    table_ = list;
    pending_ = list;
}

// --- the current value ----------------------------------------------------------------------------

std::int32_t FieldDetailEditor::currentGroupValue() const {
    // Reads the value as a group id, 0 meaning none. A page answers with its folder whatever the
    // field code is. storeGroupValue is the counterpart, so a field added to one switch belongs in
    // the other.
    if (editType_ == kEditTypePage) return notebookPage_ ? notebookPage_->folder() : 0;
    if (editType_ == kEditTypeDefault) {
        switch (type_) {
            case 1: return static_cast<std::int32_t>(PZPrefs::defaultFolder());
            case 2: return static_cast<std::int32_t>(PZPrefs::defaultContext());
            case 3: return static_cast<std::int32_t>(PZPrefs::defaultGoal());
            case 9: return static_cast<std::int32_t>(PZPrefs::defaultPriority());
            case 11: return static_cast<std::int32_t>(PZPrefs::defaultStatus());
            case 12: return static_cast<std::int32_t>(PZPrefs::defaultStar());
            case 14: return static_cast<std::int32_t>(PZPrefs::defaultAlarm());
            case 15: return static_cast<std::int32_t>(PZPrefs::defaultLocation());
            default: return 0;
        }
    }
    if (!task_) return 0;
    switch (type_) {
        case 1: return task_->folder();
        case 2: return task_->context();
        case 3: return task_->goal();
        case 9: return task_->priority();
        case 11: return task_->status();
        case 12: return task_->starred() ? 1 : 0;
        case 14: return task_->reminder();
        case 15: return task_->location();
        default: return 0;
    }
}

// Only sets the value on the task or page; nothing is saved until announceEdit runs, so callers
// must follow up with it. Defaults go straight to the preferences.
void FieldDetailEditor::storeGroupValue(std::int32_t value) {
    if (editType_ == kEditTypePage) {
        if (notebookPage_ && type_ == 1) notebookPage_->setFolder(value);
        return;
    }
    if (editType_ == kEditTypeDefault) {
        switch (type_) {
            case 1: PZPrefs::setDefaultFolder(value); break;
            case 2: PZPrefs::setDefaultContext(value); break;
            case 3: PZPrefs::setDefaultGoal(value); break;
            case 9: PZPrefs::setDefaultPriority(value); break;
            case 11: PZPrefs::setDefaultStatus(value); break;
            case 12: PZPrefs::setDefaultStar(value); break;
            case 14: PZPrefs::setDefaultAlarm(value); break;
            case 15: PZPrefs::setDefaultLocation(value); break;
            default: break;
        }
        return;
    }
    if (!task_) return;
    switch (type_) {
        case 1: task_->setFolder(value); break;
        case 2: task_->setContext(value); break;
        case 3: task_->setGoal(value); break;
        case 9: task_->setPriority(value); break;
        case 11: task_->setStatus(value); break;
        case 12: task_->setStarred(value != 0); break;
        case 14: task_->setReminder(value); break;
        case 15: task_->setLocation(value); break;
        default: break;
    }
}

// A default that was never set reads as an empty string, the same as a task without tags.
std::string FieldDetailEditor::currentTags() const {
    if (editType_ == kEditTypeDefault) return PZPrefs::defaultTag().value_or("");
    return task_ ? task_->tag() : "";
}

// Saves the task at once, unlike storeGroupValue, because tags typed by hand arrive through
// saveButtonPressedWithText, which doesn't call announceEdit.
void FieldDetailEditor::storeTags(const std::string& tags) {
    if (editType_ == kEditTypeDefault) {
        PZPrefs::setDefaultTag(tags);
    } else if (task_) {
        task_->setTag(tags);
        task_->save();
    }
}

bool FieldDetailEditor::tagLimitApplies() const {
    // Every task: the store keeps no more of its tags than the limit, so a
    // tag past it would show chosen here and never be kept.
    return editType_ == kEditTypeDefault || task_ != nullptr;
}

// The stored string is normalized before it is split, and titles are compared without regard to
// case, so a stored "Home" also checks a row titled "home". Without tags the "None" row in group 0
// is marked instead; the tag rows are in group 1.
void FieldDetailEditor::checkCurrentTags(PZTableViewController& table) const {
    const auto tags = tagsOfTagString(tagStringByNormalizingAndRemovingDuplicateTags(currentTags()));
    if (tags.empty()) {
        table.selectRowWithGroupID(kTagNone, 0);
        return;
    }
    table.setRowsWithCaseInsensitiveTitlesChecked(tags, 1);
}

// Takes the screen out of pending_, so a second call does nothing. The local pointer keeps the
// screen alive until a popover or navigation stack holds it; if neither takes it, it is released
// when this method returns.
void FieldDetailEditor::displayEditor() {
    auto shown = pending_;
    pending_.reset();
    if (!shown) return;
    auto list = table_.lock();
    // Time and timer screens leave table_ empty and skip this block. The repeat list is skipped by
    // its field code, as groupsForField builds no rows for it.
    if (list && list == shown && type_ != 7) {
        if (isGroupValueField(type_)) {
            list->selectRowWithGroupID(currentGroupValue(), -1);
        } else if (type_ == 10) {
            checkCurrentTags(*list);
        } else if (isDateField(type_) && editType_ == kEditTypeDefault) {
            // A stored 3 checks the row with id 3 in group 1. A value outside 1 to 5, such as 0,
            // falls back to "No Default" in group 0.
            const long days = type_ == 4 ? PZPrefs::defaultStartDate() : PZPrefs::defaultDueDate();
            if (days >= 1 && days <= 5) list->selectRowWithGroupID(static_cast<std::int32_t>(days), 1);
            else if (!list->groups().empty()) list->groups()[0]->setCheckedForRowAtIndex(0, true, true);
        } else if (isDateField(type_) && task_) {
            const std::uint32_t date = type_ == 4 ? task_->startdate() : task_->duedate();
            bool found = false;
            if (date != 0) {
                // The rows hold their days at noon, so the stored date is moved to noon before
                // comparing; a date stored with another time of day would otherwise match no row.
                const std::uint32_t noon = PZDate(date).pzDateAtNoon().unixGMTTime();
                for (auto& group : list->groups()) {
                    // At most one group ends up with a check mark. Once a group has matched, the
                    // test on found skips the search and the remaining groups are cleared, so a
                    // day listed twice, say as the custom date and as a relative day, is marked in
                    // the first group only.
                    if (!found && group->setCheckedUsingBlock([&](const PZTableDataRow& row) {
                            return dateOf(row) == noon;
                        }))
                        found = true;
                    else
                        group->uncheckAll();
                }
            }
            // Only a missing date marks the first row. A date that is set but matches no row
            // leaves the whole list unchecked, so the list doesn't claim the task has no date.
            if (!found && date == 0 && !list->groups().empty()) list->groups()[0]->setCheckedForRowAtIndex(0, true, true);
            if (dueDateEditorTopToolbar_) dueDateEditorTopToolbar_->setTask(task_);
        }
    }
    if (list && list == shown && addButton_) list->navigationItem().setRightBarButtonItem(addButton_);
    auto self = shared_from_this();
    if (platform::Device::isPad()) {
        auto& coordinator = PZPlinkoraSingleton::sharedPZPlinkora();
        std::shared_ptr<platform::ViewController> content = shown;
        // Rows that open another editor push it onto this inner stack, so it appears within the
        // popover.
        if (needsNavigationController_) {
            auto stack = std::make_shared<platform::NavigationController>(shown);
            stack->setNavigationBarHidden(!addButton_);
            privateNavigationController_ = stack;
            content = stack;
        }
        // When the coordinator returns false no popover is presented, and sizing or anchoring one
        // would be pointless.
        if (!coordinator.popoverWithContentViewController(content, this)) return;
        if (list && list == shown && coordinator.popover())
            coordinator.popover()->setPopoverContentSize({320, list->popoverHeight()});
        platform::View* from = popoverCell_;
        coordinator.presentPopoverFromRect(from ? from->frame() : platform::Rect(), from ? from->superview() : nullptr,
                                           platform::PopoverArrowDirectionRight, true);
    } else if (auto* navigation = parentNavigationController()) {
        // On a phone the screen goes onto the opener's stack, and without a live navigation
        // controller nothing is shown.
        navigation->pushViewController(shown, AppState::sharedAppState().shouldAnimateControllerPushes());
    }
}

// Replaces all rows, which drops their check marks. Tags are checked again here; for other fields
// the caller must select the current row afterwards, as the handler for a new group does. The
// repeat list is left out because groupsForField returns no groups for code 7 and would empty it.
void FieldDetailEditor::reloadList() {
    auto list = table_.lock();
    if (!list || type_ == 7) return;
    list->setGroupsAndReload(groupsForField());
    if (type_ == 10) checkCurrentTags(*list);
}

// --- announcing -------------------------------------------------------------------------------

void FieldDetailEditor::announceEdit() {
    auto& center = platform::NotificationCenter::defaultCenter();
    if (editType_ == kEditTypeDefault) {
        center.post(NotificationSettingsChanged, this, {{"FieldType", platform::Value(type_)}});
    } else if (editType_ == kEditTypeTask && task_) {
        task_->save();
        center.post(NotificationUpdatedDataEntry, this, {{TaskID, platform::Value(std::int64_t(task_->rowid()))}});
    } else if (editType_ == kEditTypePage && notebookPage_) {
        notebookPage_->save();
        center.post(NotificationNotebookUpdated, this,
                    {{"noteID", platform::Value(std::int64_t(notebookPage_->rowid()))}});
    }
}

// --- the pick list --------------------------------------------------------------------------------

bool FieldDetailEditor::respondsTo(Operation operation) const {
    switch (operation) {
        case WillSelectRow:
        case DidSelectRow:
        case DidSelectDisclosureRow:
        case DidAppear:
        case WillDisappear:
        case Dismiss: return true;
        default: return false;
    }
}

// Refuses a tag that would push the string past the limit. Only adding is tested: checked rows are
// about to be removed, which shortens the string, and "None" and "Edit Manually" append no tag.
bool FieldDetailEditor::pzTableViewControllerWillSelectRowWithData(PZTableViewController&, PZTableDataRow& row) {
    if (type_ != 10 || row.isDisclosureCell() || row.isChecked()) return true;
    const std::int32_t id = groupIDOf(row);
    if (id == kTagNone || id == kTagEditManually || !tagLimitApplies()) return true;
    const std::string next = tagStringByAppendingTag(currentTags(), row.title());
    // Measured in UTF-16 units on the complete joined string, so separators count as well and an
    // emoji outside the basic plane takes two.
    if (texttools::utf16Length(next) <= kTagLimit) return true;
    // The alert appears once for each editor; further attempts only vibrate, so a user tapping
    // through several tags isn't stopped by a dialog every time.
    if (!exceededFieldLength_) {
        exceededFieldLength_ = true;
        platform::AlertView::create(localized("Tag Limit"),
                                    localized("The maximum length of the tag field has been reached."), nullptr,
                                    localized("OK"))
            ->show();
    } else {
        platform::SystemSound::shared().playSystemSound(platform::kSystemSoundVibrate);
    }
    return false;
}

// Stores the tapped row's value by field kind, brings the check marks in line with it, and then
// announces the edit once for all branches.
bool FieldDetailEditor::pzTableViewControllerDidSelectRowWithData(PZTableViewController& table, PZTableDataRow& row,
                                                                  bool) {
    const std::int32_t value = groupIDOf(row);
    if (type_ == 10) {
        std::string tags = currentTags();
        if (value == kTagNone) {
            tags.clear();
        } else if (value != kTagEditManually) {
            // A tap toggles the tag. The row's check mark is changed together with the string,
            // because the next tap decides from the mark whether to add or remove.
            if (row.isChecked()) {
                tags = tagStringByRemovingTag(tags, row.title());
                row.setChecked(false);
            } else {
                tags = tagStringByAppendingTag(tags, row.title());
                row.setChecked(true);
            }
        }
        // Keeps "None" and the tags exclusive: removing the last tag checks "None" again, and any
        // remaining tag clears group 0, where "None" sits.
        if (tags.empty()) {
            table.setAllUnchecked();
            table.selectRowWithGroupID(kTagNone, 0);
        } else if (auto none = table.pzDataGroupAtIndex(0)) {
            none->uncheckAll();
        }
        storeTags(tags);
    } else if (type_ == 7) {
        // Only the kinds that need no further picker are settled here: 0 clears the repeat and 4
        // makes a task repeat with its parent.
        if (value == 0) {
            if (editType_ == kEditTypeDefault) {
                PZPrefs::setDefaultRepeatString("");
                // Resets the object in place instead of replacing the pointer, since the repeat
                // list was given the same object.
                if (repeatData_) *repeatData_ = PZRepeat();
            } else if (task_) {
                task_->setRepeatA("");
            }
        } else if (value == 4 && editType_ == kEditTypeTask && task_) {
            // Starts from the task's repeat, or from the list's working copy when there is one,
            // and changes only the type, so its other settings are carried over.
            PZRepeat repeat = task_->pzRepeat();
            if (auto* kinds = dynamic_cast<TaskDetailRepeatController*>(&table); kinds && kinds->repeatData())
                repeat = *kinds->repeatData();
            repeat.setRepeatType(PZRepeat::TypeWithParent);
            task_->setRepeatA(repeat.storedRepeatString());
        }
    } else if (isDateField(type_)) {
        if (editType_ == kEditTypeDefault) {
            if (type_ == 4) PZPrefs::setDefaultStartDate(value);
            else PZPrefs::setDefaultDueDate(value);
        } else if (task_) {
            // The row's day at noon, or 0 for the "None" row, which removes the date from the
            // task.
            const std::uint32_t date = dateOf(row);
            if (type_ == 4) {
                task_->setStartdate(date);
            } else {
                task_->setDuedate(date);
                // Runs after setDuedate because DueDateTime() is asked again once the new date is
                // in place. A due time of 0 means none and is left at 0.
                if (task_->duetime() != 0) task_->setDuetime(task_->DueDateTime());
            }
        }
        table.setAllUnchecked();
        row.setChecked(true);
    } else {
        storeGroupValue(value);
        table.selectRowWithGroupID(value, -1);
    }
    announceEdit();
    return true;
}

// On a tablet the editor is pushed on top of the list inside the popover. On a phone it takes the
// list's place: the list is popped without animation first, so going back leads to the screen the
// list was opened from.
void FieldDetailEditor::pushEditor(const std::shared_ptr<platform::ViewController>& editor,
                                   PZTableViewController& table) {
    if (platform::Device::isPad()) {
        if (auto* stack = table.navigationController()) stack->pushViewController(editor, true);
        return;
    }
    auto* navigation = parentNavigationController();
    if (!navigation) return;
    if (navigation->topViewController() == &table) {
        // The list is still reporting the tap: keep it until the next pass.
        auto list = navigation->popViewControllerAnimated(false);
        platform::RunLoop::main().post([list] {});
    }
    navigation->pushViewController(editor, true);
}

void FieldDetailEditor::pzTableViewControllerDidSelectDisclosureRowWithData(PZTableViewController& table,
                                                                            PZTableDataRow& row) {
    auto keep = shared_from_this();   // popping the list lets go of its delegate
    // Decides by the list's own identifier, which detailEditorForFieldType set to the field code.
    const std::int32_t identifier = table.numericIdentifier();
    if (isDateField(identifier) && editType_ == kEditTypeTask) {
        pushEditor(DateFieldDetailController::dateFieldDetailController(identifier, task_, popoverCell_), table);
    } else if (identifier == 7) {
        // The row's group id is the repeat type, which tells the picker what to offer.
        const std::int32_t kind = groupIDOf(row);
        auto picker = editType_ == kEditTypeDefault
                          ? TaskDetailRepeatSelectionController::defaultDetailRepeatSelectionControllerForRepeatType(
                                kind, repeatData_)
                          : TaskDetailRepeatSelectionController::taskDetailRepeatSelectionControllerForRepeatType(
                                kind, task_);
        pushEditor(picker, table);
    } else if (identifier == 10) {
        std::string tags = currentTags();
        // Two units are reserved for the ", " appended below. Close to the limit the string is
        // normalized first, which can shorten it by dropping duplicates.
        if (editType_ == kEditTypeTask && tagLimitApplies() && texttools::utf16Length(tags) >= kTagLimit - 2)
            tags = tagStringByNormalizingAndRemovingDuplicateTags(tags);
        auto editor = PZTextViewEditorController::textViewEditorControllerWithTitle(localized("Edit Tag"));
        editor->setCharacterLimit(kTagLimit);
        editor->setDelegate(this);
        // The trailing separator lets the user type the next tag right away: "home, work" opens as
        // "home, work, ". An empty field gets no separator.
        editor->setText(tags.empty() ? tags : tags + ", ");
        pushEditor(editor, table);
    }
}

// Scrolls to a newly added group once the list is back on screen. The remembered id is cleared
// after use, so later appearances leave the scroll position alone.
void FieldDetailEditor::pzTableViewControllerDidAppear(PZTableViewController& table) {
    if (scrollToRowData_) {
        table.scrollToRowWithData(PZRowData(*scrollToRowData_), -1);
        scrollToRowData_.reset();
    }
    if (addButton_) addButton_->setEnabled(true);
}

// The toolbar above the due-date list works on the same task, so the task is saved when the list
// is left for good, even if no row was tapped.
void FieldDetailEditor::pzTableViewControllerWillDisappear(PZTableViewController& table, bool exiting) {
    if (exiting && table.numericIdentifier() == 5 && editType_ == kEditTypeTask && task_) task_->save();
}

// Tries the popover first and returns if it was dismissed, otherwise pops the phone's stack. The
// local reference keeps the editor alive while the list that refers to it goes away.
void FieldDetailEditor::pzTableViewControllerDismiss(PZTableViewController&) {
    auto keep = shared_from_this();
    auto& coordinator = PZPlinkoraSingleton::sharedPZPlinkora();
    if (coordinator.popover() && coordinator.dismissPopoverAnimated(true)) return;
    if (auto* navigation = parentNavigationController()) navigation->popViewControllerAnimated(true);
}

// --- tags typed by hand ---------------------------------------------------------------------------------

bool FieldDetailEditor::saveButtonPressedWithText(const std::string& text) {
    auto list = table_.lock();
    if (list) list->setAllUnchecked();
    const std::string tags = tagStringByNormalizingAndRemovingDuplicateTags(text);
    storeTags(tags);
    if (!tags.empty()) reloadList();
    else if (list) list->selectRowWithGroupID(kTagNone, 0);
    return true;
}

// On a tablet leaving the text editor keeps what was typed, even without the save button, and this
// is where the change gets announced. On a phone the method returns at once, so only the save
// button stores the text.
void FieldDetailEditor::textViewWillDisappearWithText(const std::string& text) {
    if (!platform::Device::isPad()) return;
    saveButtonPressedWithText(text);
    auto& center = platform::NotificationCenter::defaultCenter();
    if (editType_ == kEditTypeDefault)
        center.post(NotificationSettingsChanged, this, {{"FieldType", platform::Value(type_)}});
    else if (task_)
        center.post(NotificationUpdatedDataEntry, this, {{TaskID, platform::Value(std::int64_t(task_->rowid()))}});
}

// --- the popover ------------------------------------------------------------------------------------------

bool FieldDetailEditor::popoverControllerShouldDismissPopover(platform::PopoverController&) {
    auto& center = platform::NotificationCenter::defaultCenter();
    if (editType_ == kEditTypeDefault) {
        if (type_ != 7) center.post(NotificationSettingsChanged, this, {{"FieldType", platform::Value(type_)}});
    } else {
        center.post(NotificationUpdatedDataEntry, this, {{"FieldType", platform::Value(type_)}});
    }
    return true;
}

// --- adding a group ---------------------------------------------------------------------------------------

void FieldDetailEditor::addItemButtonAction() {
    auto list = table_.lock();
    if (!list) return;
    if (addButton_) addButton_->setEnabled(false);
    auto screen = AddGroupController::addGroupControllerForType(type_);
    screen->setDelegate(std::shared_ptr<AddGroupDelegate>(shared_from_this()));
    auto sheet = std::make_shared<platform::NavigationController>(screen);
    // A tablet presents from the list itself as a form sheet, a phone from the navigation
    // controller around the list.
    if (platform::Device::isPad()) {
        sheet->setModalPresentationStyle(platform::ModalPresentationStyle::FormSheet);
        list->presentModalViewController(sheet, true);
    } else if (auto* navigation = list->navigationController()) {
        navigation->presentModalViewController(sheet, true);
    }
}

// A null group or a row id of 0 means none was created; then the sheet is only dismissed and the
// field keeps its value. Otherwise the new group is chosen at once, as if its row had been tapped.
void FieldDetailEditor::addGroupViewControllerDidFinishWithNewGroupItem(AddGroupController& screen,
                                                                        std::shared_ptr<Group> group) {
    auto keep = shared_from_this();
    auto list = table_.lock();
    if (group && group->rowid() != 0) {
        const auto rowid = static_cast<std::int32_t>(group->rowid());
        // The order counts: the row for the new group exists only after the reload, so it can't be
        // selected earlier, and the reload would clear a mark set before it.
        scrollToRowData_ = rowid;
        reloadList();
        if (list) list->selectRowWithGroupID(rowid, -1);
        storeGroupValue(rowid);
        auto& center = platform::NotificationCenter::defaultCenter();
        if (editType_ == kEditTypeDefault) center.post(NotificationSettingsChanged, this);
        else announceEdit();
    }
    // The screen was wrapped in a navigation controller when presented, so that wrapper is the one
    // with a presenter; the screen itself is the fallback.
    platform::ViewController* shown = screen.navigationController() ? static_cast<platform::ViewController*>(
                                                                          screen.navigationController())
                                                                    : &screen;
    if (auto* presenter = shown->presentingViewController()) presenter->dismissModalViewControllerAnimated(true);
    // A form sheet leaves the list visible behind it, so its appearance callback can't be relied
    // on here; scrolling and enabling the button are done directly.
    if (group && list && platform::Device::isPad()) list->scrollToFirstCheckedRow();
    if (addButton_) addButton_->setEnabled(true);
}
