#pragma once
// The task list screen: one list of tasks (a folder, context, goal,
// location, tag, priority, status, due-date bucket, the hotlist, all tasks,
// recent tasks, the starred tasks, a saved search or the subtasks of a task).
// It embeds a list tree controller of tasks and is its delegate; above the
// table it carries a quick-add field, a sort bar with three sort buttons, a
// filter button, a hidden-tasks badge and a small web view showing the
// defaults a quick-added task gets. It turns the user's row actions (open,
// complete, star, delete) into record operations and syncs.
//
// The factory answers the screen already made for a list while one is
// alive; the caller's descriptor carries it. The screen keeps a copy of the
// descriptor without its screen and cell, so nothing owns itself. Main thread.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "navigation/AppState.hpp"
#include "lists/PZItemDescriptor.hpp"
#include "platform/AlertView.hpp"
#include "platform/Control.hpp"
#include "platform/ImageView.hpp"
#include "platform/PopoverController.hpp"
#include "platform/TextField.hpp"
#include "platform/WebView.hpp"
#include "screens/editing/QuickAddTask.hpp"
#include "screens/tasklists/ObjectListTreeController.hpp"
#include "ui/PZCountBadge.hpp"
#include "ui/PZNavigationBarTitleCustomViewController.hpp"
#include "ui/PZSortButton.hpp"
#include "ui/PZTextController.hpp"

class Task;

class TodoListViewController : public PZNavigationBarTitleCustomViewController,
                               public ObjectListTreeDelegate,
                               public StateItemProtocol,
                               public PZTextControllerDelegate,
                               public QuickAddDelegate,
                               public QuickAddPresetDelegate,
                               public platform::PopoverControllerDelegate,
                               private platform::AlertViewDelegate,
                               private platform::WebViewDelegate {
public:
    explicit TodoListViewController(PZItemDescriptor listItem);
    ~TodoListViewController() override;

    // The screen of a descriptor: the one it carries, else the one alive for
    // its list, else a new one (which gives a descriptor with counts asked
    // for its counts); the nearby-places list (type 15, group -2) is the map
    // screen. Every opening records the list as recently used.
    static std::shared_ptr<platform::ViewController> todoListViewControllerWithItemDescripter(
        PZItemDescriptor& listItem);
    // Switches this screen to another list in place.
    void displayListForItemDescripter(const PZItemDescriptor& listItem);
    const PZItemDescriptor& itemDescriptor() const { return listItem_; }
    std::int32_t displayListType() const { return displayListType_; }
    std::int32_t groupID() const { return groupID_; }
    std::int32_t originalGroupID() const { return originalGroupID_; }

    // Forgets the screens made so far (tests, as a new process).
    static void forgetScreens();

    // The table engine, made on first use.
    const std::shared_ptr<ObjectListTreeController>& objectListTree();
    void setObjectListTree(std::shared_ptr<ObjectListTreeController> tree);
    std::uint32_t numTasks() const;
    std::uint32_t numDisplayedTasks() const;
    void reloadList();
    void updateView();
    void updateTitle();
    void setSortIcons();
    void updateQuickAddDefaults();
    std::optional<StateItem> controllerState() override;
    // A restored tag list whose tag is gone shows as the "No Tag" list but
    // keeps the tag's name in its saved state, so that the tag's list opens
    // again once the tag is back. Showing another list forgets it.
    void keepSavedTagTitle(std::string title) { savedTagTitle_ = std::move(title); }
    // The presets of a task quick-added to this list.
    PZItemDescriptor objectPresets() const override;
    bool shouldShowTabButton() const { return true; }
    // In a popover: the main table's fitting size within 407 by 800 and 60 more
    // in height for the quick-add band (0 by 60 before the list is made).
    platform::Size contentSizeForViewInPopover() const override;
    // Leaving the popover announces the data entry as finished (object: this screen).
    bool popoverControllerShouldDismissPopover(platform::PopoverController& pc) override;
    void saveSortAndFilters();
    bool sortOrFiltersChanged() const;
    void syncDone(const platform::Dictionary& info);
    void displayingTaskNotification(const platform::Notification& notification);
    void hideHeaderOnFirstLaunch();

    // Quick add: a task (a subtask in the subtask list) with the title, then
    // the field is emptied. A task that cannot be stored leaves the title in
    // the field, and an alert says why.
    void addTaskWithTitle(const std::string& title);
    // The quick-add band's add button (and its field's return): a task with the field's text.
    void addTaskAction();
    void cancelQuickAdd();
    void showQuickAddTaskController();
    void modelObjectAdded(const std::shared_ptr<DBModelObject>& object, std::int32_t listType) override;
    bool pzTextControllerShouldReturn(PZTextController& controller) override;
    bool pzTextControllerShouldBeginEditing(PZTextController& controller) override;
    void pzTextControllerDidBeginEditing(PZTextController& controller) override;
    // Four transparent covers around the quick-add field: a tap on any ends editing.
    void showResignFirstResponderCover();
    void resignQuickAddAsFirstResponder();
    const std::vector<std::shared_ptr<platform::View>>& coverViews() const { return viewArray_; }

    // The sort bar and filter button.
    void sortButtonAction(PZSortButton& button);
    void filterButtonAction();
    // The sort direction a button shows for a sort code and a stored direction.
    static int shownSortDirection(int sortCode, int storedDirection);

    // Location changes while sorted by distance.
    void locationDidChange(const platform::Notification& notification);
    bool waitingForLocationUpdate() const { return waitingForLocationUpdate_; }
    const std::shared_ptr<platform::AlertView>& resortQuestion() const { return alert_; }

    // The list controller's delegate.
    bool implementsDidSelectRow() const override { return true; }
    void objectListTreeDidSelectRowWithData(ObjectListTreeController& tree, const ListObject& object) override;
    bool objectListTreeShouldDeleteRowWithData(ObjectListTreeController& tree, const ListObject& object) override;
    int objectListTreeDidCheckDoneWithData(ObjectListTreeController& tree, const ListObject& object,
                                           bool& repeated) override;
    void objectListTreeDidChangeStarWithData(ObjectListTreeController& tree, const ListObject& object) override;

    // Parts of the screen.
    const std::shared_ptr<PZTextController>& quickAddController() const { return quickAddController_; }
    const std::shared_ptr<platform::TextField>& quickAddField() const { return quickAddField_; }
    const std::shared_ptr<PZHiddenBadge>& hiddenTasksBadgeController() const { return hiddenTasksBadge_; }
    const std::shared_ptr<platform::WebView>& defaultsWebView() const { return defaultsWebView_; }
    const std::shared_ptr<platform::View>& webViewContainer() const { return webViewContainer_; }
    PZSortButton& sortButton(int rank) const { return *sortButtons_[rank - 1]; }
    const std::shared_ptr<platform::Button>& showFilterButton() const { return showFilterButton_; }
    const std::shared_ptr<Task>& taskForDefaults() const { return taskForDefaults_; }
    bool notificationsActive() const { return notificationsActive_; }

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    bool shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation o) const override;
    // While the screen turns the list shows a still picture of itself.
    void willRotateToInterfaceOrientation(platform::InterfaceOrientation o, double duration) override;
    // After a rotation: covers still up are laid around the field again, and
    // multi-line rows are measured again; then the live list shows again.
    void didRotateFromInterfaceOrientation(platform::InterfaceOrientation from) override;
    // The tablet's background picture behind the list (null on a phone).
    const std::shared_ptr<platform::ImageView>& ipadBackgroundView() const { return ipadBackgroundView_; }

private:
    void alertViewDidDismissWithButtonIndex(platform::AlertView& alert, int buttonIndex) override;
    bool webViewShouldStartLoadWithRequest(platform::WebView& view, const std::string& url,
                                           platform::WebViewNavigationType type) override;
    ListSelectionProperties freshProperties() const;
    void restoreState();

    PZItemDescriptor listItem_;
    std::optional<std::string> savedTagTitle_;
    std::int32_t displayListType_ = 0;
    std::int32_t groupID_ = 0;
    std::int32_t originalGroupID_ = 0;
    std::shared_ptr<ObjectListTreeController> objectListTree_;
    std::shared_ptr<platform::AlertView> alert_;
    bool filterShowing_ = false;
    bool waitingForLocationUpdate_ = false;
    bool notificationsActive_ = false;
    bool defaultsLoading_ = false;

    struct SortAndFilters {
        long sortValue = 0, sortDirection = 0, filterCompleted = 0;
        bool filterNegative = false, filterDeferred = false, filterSubtasks = false, filterFutureTasks = false;
        std::vector<std::string> filterContext, filterTags;
        bool operator==(const SortAndFilters&) const = default;
    };
    static SortAndFilters currentSortAndFilters();
    SortAndFilters old_;

    std::shared_ptr<PZTextController> quickAddController_;
    std::shared_ptr<platform::TextField> quickAddField_;
    std::shared_ptr<platform::Button> addButton_;
    std::shared_ptr<PZHiddenBadge> hiddenTasksBadge_;
    std::shared_ptr<platform::View> sortBar_;
    std::shared_ptr<PZSortButton> sortButtons_[3];
    std::shared_ptr<platform::Button> showFilterButton_;
    std::shared_ptr<platform::View> webViewContainer_;
    std::shared_ptr<platform::WebView> defaultsWebView_;
    std::shared_ptr<Task> taskForDefaults_;
    std::shared_ptr<QuickAddTask> quickAddTaskController_;
    std::vector<std::shared_ptr<platform::View>> viewArray_;
    std::shared_ptr<platform::ImageView> ipadBackgroundView_;
};
