#pragma once
// The editor of one field: a field of a task (from a row of the task details
// screen), the folder of a notebook page, or the default value new tasks
// receive. Most fields get a pick list (one row checked, several for tags);
// due time, start time, length, timer and repeat hand over to their own
// editors. A choice is written back at once (the record saved, or the
// default stored) and announced.
//
// The editor is a plain object, the delegate of what it shows. Its pick
// list retains it, and its opener keeps it too (the details screen as its
// last opened editor); it holds the screens it shows only weakly, so no
// cycle forms. Main thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/PopoverController.hpp"
#include "platform/ViewController.hpp"
#include "screens/editing/AddGroupController.hpp"
#include "ui/PZTableViewController.hpp"
#include "ui/PZTextViewEditorController.hpp"
#include "values/PZRepeat.hpp"

namespace platform {
class NavigationController;
class TableViewCell;
}  // namespace platform
class Task;
class Notebook;
class TaskDetailDueDateToolbar;
class TaskDetailTimeController;
class TaskDetailTimerController;

class FieldDetailEditor : public std::enable_shared_from_this<FieldDetailEditor>,
                          public PZTableViewControllerDelegate,
                          public PZTextViewEditorDelegate,
                          public platform::PopoverControllerDelegate,
                          public AddGroupDelegate {
public:
    // Edit types.
    static constexpr std::int32_t kEditTypeTask = 0;
    static constexpr std::int32_t kEditTypePage = 1;
    static constexpr std::int32_t kEditTypeDefault = 2;
    // The longest tag text of a synced task or a default (UTF-16 units).
    static constexpr std::uint32_t kTagLimit = 64;

    FieldDetailEditor(std::int32_t editType, std::int32_t field, std::shared_ptr<Task> task,
                      std::shared_ptr<Notebook> page, platform::NavigationController* navigation,
                      platform::TableViewCell* cell);
    ~FieldDetailEditor() override;

    // The editor of the task's field, shown at once; null for no task or a
    // field without an editor (outside 1-16).
    static std::shared_ptr<FieldDetailEditor> taskFieldDetailEditorForField(std::int32_t field,
                                                                           std::shared_ptr<Task> task,
                                                                           platform::NavigationController* navigation,
                                                                           platform::TableViewCell* cell);
    // The folder of a notebook page; null for no page.
    static std::shared_ptr<FieldDetailEditor> notebookPageFieldDetailEditorForPage(
        std::shared_ptr<Notebook> page, platform::NavigationController* navigation, platform::TableViewCell* cell);
    // The default value of a field for new tasks.
    static std::shared_ptr<FieldDetailEditor> taskFieldDetailEditorForDefaultField(
        std::int32_t field, platform::NavigationController* navigation, platform::TableViewCell* cell);

    std::int32_t fieldType() const { return type_; }
    std::int32_t editType() const { return editType_; }
    const std::shared_ptr<Task>& task() const { return task_; }
    const std::shared_ptr<Notebook>& notebookPage() const { return notebookPage_; }
    // The pick list (or the repeat list) while it exists.
    std::shared_ptr<PZTableViewController> table() const { return table_.lock(); }
    const platform::BarButtonItemRef& addButton() const { return addButton_; }
    bool needsNavigationController() const { return needsNavigationController_; }
    bool exceededFieldLength() const { return exceededFieldLength_; }
    const std::shared_ptr<TaskDetailDueDateToolbar>& dueDateEditorTopToolbar() const {
        return dueDateEditorTopToolbar_;
    }
    std::shared_ptr<TaskDetailTimeController> timeController() const { return timeController_.lock(); }
    std::shared_ptr<TaskDetailTimerController> timerController() const { return timerController_.lock(); }
    const std::shared_ptr<PZRepeat>& repeatData() const { return repeatData_; }
    // The controller shown: the time editor, else the timer editor, else the list.
    std::shared_ptr<platform::ViewController> shownController() const;

    // Builds the editor of the field (no list for 6, 8, 13, 16; 7 the repeat list).
    void detailEditorForFieldType(std::int32_t field);
    // Marks the current value and shows the editor.
    void displayEditor();
    // Rebuilds the groups of the current list and marks the current tags again.
    void reloadList();
    // The add button: opens the add-group screen for the field.
    void addItemButtonAction();

    // Pick list.
    bool respondsTo(Operation operation) const override;
    bool pzTableViewControllerWillSelectRowWithData(PZTableViewController& table, PZTableDataRow& row) override;
    bool pzTableViewControllerDidSelectRowWithData(PZTableViewController& table, PZTableDataRow& row,
                                                   bool willDismiss) override;
    void pzTableViewControllerDidSelectDisclosureRowWithData(PZTableViewController& table,
                                                             PZTableDataRow& row) override;
    void pzTableViewControllerDidAppear(PZTableViewController& table) override;
    void pzTableViewControllerWillDisappear(PZTableViewController& table, bool exiting) override;
    void pzTableViewControllerDismiss(PZTableViewController& table) override;

    // Tags typed by hand.
    bool saveButtonPressedWithText(const std::string& text) override;
    void textViewWillDisappearWithText(const std::string& text) override;

    // The tablet popover: it may always close; closing announces the edit.
    bool respondsToShouldDismissPopover() const override { return true; }
    bool popoverControllerShouldDismissPopover(platform::PopoverController& pc) override;

    // The add-group screen finished: a new group becomes the value; none (cancelled) changes nothing.
    void addGroupViewControllerDidFinishWithNewGroupItem(AddGroupController& screen,
                                                         std::shared_ptr<Group> group) override;

private:
    PZTableViewController::Groups groupsForField() const;
    std::string listTitle() const;
    std::string alarmHeaderText() const;
    // The current value of a field chosen by group id.
    std::int32_t currentGroupValue() const;
    // Stores a group id as the field's value (rows and new groups alike).
    void storeGroupValue(std::int32_t value);
    std::string currentTags() const;
    void storeTags(const std::string& tags);
    // Whether the tag limit applies (a default or any task).
    bool tagLimitApplies() const;
    void checkCurrentTags(PZTableViewController& table) const;
    // Saves and announces the edit: settings changed (default), the page or the task.
    void announceEdit();
    void pushEditor(const std::shared_ptr<platform::ViewController>& editor, PZTableViewController& table);
    platform::NavigationController* parentNavigationController() const;

    std::weak_ptr<platform::Object> parentNavigationController_;
    std::weak_ptr<PZTableViewController> table_;
    std::shared_ptr<Task> task_;
    std::shared_ptr<Notebook> notebookPage_;
    std::int32_t type_;
    platform::BarButtonItemRef addButton_;
    std::weak_ptr<platform::ViewController> privateNavigationController_;
    platform::TableViewCell* popoverCell_;
    std::optional<std::int32_t> scrollToRowData_;
    bool exceededFieldLength_ = false;
    bool needsNavigationController_ = false;
    std::int32_t editType_;
    std::shared_ptr<TaskDetailDueDateToolbar> dueDateEditorTopToolbar_;
    std::weak_ptr<TaskDetailTimeController> timeController_;
    std::weak_ptr<TaskDetailTimerController> timerController_;
    std::shared_ptr<PZRepeat> repeatData_;
    // Made by detailEditorForFieldType until displayEditor hands it on.
    std::shared_ptr<platform::ViewController> pending_;
};
