#pragma once
// The table engine under every task list and notebook-page list. It shows a
// list tree (titled, collapsible sections of records) in a table with
// section dividers; the user collapses and expands sections, searches by
// title, selects, deletes, completes and stars rows; record notifications
// keep the table in step. It owns no query logic (the tree runs the list's
// query for the snapshot and descriptor its host gives it) and never edits a
// record: it reports the user's intentions to its host (the delegate).
//
// Main thread. The controller's lock (recursive) is held while cells are
// filled, header views made, rows counted and rows deleted; the host holds
// it while it handles a selection or a deletion. The queue of list edits
// waiting for the table has its own lock. Timers run on the main run loop.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "lists/ListSelectionProperties.hpp"
#include "lists/ObjectListTree.hpp"
#include "lists/PZItemDescriptor.hpp"
#include "lists/PZObjectPath.hpp"
#include "platform/DrawnCopyView.hpp"
#include "platform/Label.hpp"
#include "platform/NotificationCenter.hpp"
#include "platform/RunLoop.hpp"
#include "platform/SearchBar.hpp"
#include "platform/SearchDisplayController.hpp"
#include "platform/TableViewController.hpp"
#include "ui/TaskDetailCellS1.hpp"

class Notebook;
class ObjectListTreeController;

// What a list reports to its host. Every operation is optional; the
// `implements...` answers say which of the reporting ones the host provides.
class ObjectListTreeDelegate {
public:
    virtual ~ObjectListTreeDelegate() = default;
    virtual bool implementsDidSelectRow() const { return false; }
    virtual void objectListTreeDidSelectRowWithData(ObjectListTreeController& tree, const ListObject& object) {}
    virtual bool objectListTreeShouldDeleteRowWithData(ObjectListTreeController& tree, const ListObject& object) {
        return false;
    }
    // The host sets `repeated` when completion made a repeat.
    virtual int objectListTreeDidCheckDoneWithData(ObjectListTreeController& tree, const ListObject& object,
                                                   bool& repeated) {
        return 0;
    }
    virtual void objectListTreeDidChangeStarWithData(ObjectListTreeController& tree, const ListObject& object) {}
    // A record was inserted into a visible section; the host then owns the row insertion.
    virtual bool implementsAddedTaskAtIndexPath() const { return false; }
    virtual void objectListTreeAddedTaskAtIndexPath(ObjectListTreeController& tree, platform::IndexPath path) {}
    virtual bool implementsAddedNotebookPageAtIndexPath() const { return false; }
    virtual void objectListTreeAddedNotebookPageAtIndexPath(ObjectListTreeController& tree, platform::IndexPath path) {}
};

class ObjectListTreeController : public platform::TableViewController,
                                 public platform::SearchBarDelegate,
                                 public platform::SearchDisplayDelegate,
                                 public TaskListTaskDetailCellDelegate {
public:
    explicit ObjectListTreeController(std::shared_ptr<ObjectListTree> tree);
    ~ObjectListTreeController() override;

    // A controller whose tree runs the list's query (type 1 tasks, 2 pages).
    static std::shared_ptr<ObjectListTreeController> objectListTreeWithSelectionProperties(
        const ListSelectionProperties& properties, const PZItemDescriptor& listItem, std::int32_t type);
    // A controller over a tree built at once from a sorted array of list objects.
    static std::shared_ptr<ObjectListTreeController> objectListTreeWithTaskArray(const ListObjectArray& listObjects,
                                                                                std::int32_t type);
    // A controller over the pages of a notebook list (the store's tree), with
    // the list's group id as its folder id.
    static std::shared_ptr<ObjectListTreeController> objectListTreeForNotebookItem(const PZItemDescriptor& item);
    // An empty tree of the type.
    static std::shared_ptr<ObjectListTreeController> objectListTreeWithType(std::int32_t type);
    // A plain new controller of the same type whose tree has no groups.
    std::shared_ptr<ObjectListTreeController> copy() const;

    const std::shared_ptr<ObjectListTree>& tree() const { return tree_; }
    ObjectListTreeDelegate* delegate() const { return delegate_; }
    void setDelegate(ObjectListTreeDelegate* d) { delegate_ = d; }
    std::recursive_mutex& lock() const { return lock_; }

    // The folder of a notebook-page list, set by its host.
    std::int32_t folderID() const { return folderID_; }
    void setFolderID(std::int32_t folderID) { folderID_ = folderID; }

    // Forwarded to the tree. Setting the snapshot is ignored while there is no tree.
    std::optional<ListSelectionProperties> properties() const;
    void setProperties(const ListSelectionProperties& properties);
    std::optional<PZItemDescriptor> listItem() const;
    // Kept without its screen and cell.
    void setListItem(const PZItemDescriptor& listItem);
    void setListGroups(std::optional<ObjectListTreeGroupArray> groups);
    ListObjectArray listOfAllTasks() const;
    void rebuildMatchingTasksList();
    std::vector<std::string> sectionTitlesMatchingSearchPattern();
    void buildTreeWithArray(const ListObjectArray& listObjects);
    std::optional<std::string> searchPattern() const;
    void setSearchPattern(const std::string& pattern);

    // --- header bands and flags ----------------------------------------------------------
    double searchBarHeight() const { return searchBarHeight_; }
    double quickAddHeight() const { return quickAddHeight_; }
    double sortBarHeight() const { return sortBarHeight_; }
    double searchBarAreaHeight() const { return searchBarAreaHeight_; }
    double quickAddAreaHeight() const { return quickAddAreaHeight_; }
    double sortBarAreaHeight() const { return sortBarAreaHeight_; }
    const std::vector<std::int32_t>& metadataFields() const { return metadataFields_; }
    bool isSearching() const { return searching_; }
    bool goneDeeper() const { return goneDeeper_; }
    void setGoneDeeper(bool v) { goneDeeper_ = v; }
    void goingDeeper() { goneDeeper_ = true; }
    bool everySectionWasHidden() const { return everySectionWasHidden_; }
    bool observersRegistered() const { return observersRegistered_; }
    bool viewAppeared() const { return viewAppeared_; }
    bool processingAccordionAction() const { return processingAccordionAction_; }
    double lastScrollContentOffset() const { return lastScrollContentOffset_; }
    const std::shared_ptr<platform::Label>& emptyListLabel() const { return emptyListLabel_; }
    const std::shared_ptr<platform::SearchBar>& searchBar() const { return searchBar_; }
    const std::shared_ptr<platform::SearchDisplayController>& searchDisplay() const { return searchDisplay_; }
    platform::TableView& mainTable() { return tableView(); }
    // The search-results table while results show, else the main table.
    platform::TableView& currentTable();
    const platform::TimerRef& delayedPendingActionsTimer() const { return delayedPendingActionsTimer_; }

    // --- operations of the host -------------------------------------------------------
    // The tree reruns its query, the table reloads and the footer is resized.
    void refreshList();
    // The filters or the sort changed (their notifications): the list is refreshed.
    void filterSettingsChanged();
    void reloadTableData();
    // Selects (animated, no scrolling) the row of the record with that row id.
    void selectRowWithData(const ListObject& object);
    void closeDownSearch();
    void startSearch();
    void endSearch();
    void processPendingActions();
    // Processing 1.0 s after the last request.
    void processPendingActionsDelayed();
    // Queues an edit (newest first). A move of the same record as the newest
    // queued move replaces it.
    void addPendingAction(std::int32_t action, ListObject object, std::optional<PZObjectPath> fromObjectPath,
                          std::optional<PZObjectPath> toObjectPath);
    void addPendingAction(std::shared_ptr<PendingAction> action);
    std::vector<std::shared_ptr<PendingAction>> pendingActions() const;
    void updateListFooterHeight();
    double footerHeight();
    double heightForRowWithTask(const Task& task) override;
    static double heightForTitleForTask(const Task& task, double cellWidth);
    void showHeaderPortion(int portion, bool animated) {}
    void scrollToTop();
    bool isHeaderOpen();
    void finishResize();
    platform::Size contentSizeForViewInPopoverView();
    // The host's image view laid over the list, hidden until the list is covered.
    const std::shared_ptr<platform::DrawnCopyView>& headerRepositioningCoverImageView() const { return coverImageView_; }
    void setHeaderRepositioningCoverImageView(std::shared_ptr<platform::DrawnCopyView> view) {
        coverImageView_ = std::move(view);
    }
    // Lays a hidden cover image view over the list's view in the host's view
    // (which holds the list's view), in front, and takes it as the cover.
    void addCoverImageViewTo(platform::View& hostView);
    // Draws the list (without its scroll indicator) into an image as tall as
    // the list's view plus 100 points, at the screen's scale, and shows it in
    // the cover image view: until uncovered the screen shows that still
    // picture, not the live rows. Nothing without a cover image view.
    void coverTable();
    // Hides the cover image view: the live rows show again.
    void uncoverTable();
    void reloadRowWithIndexPath(platform::IndexPath path);
    std::int32_t numberOfTasksInSection(std::int32_t section);

    // --- the accordion --------------------------------------------------------------------
    // A divider tap: {"section": n, "longtap": b}.
    void headerTouched(const platform::Dictionary& tap);
    void expandOrCollapseSections(const ObjectListTreeGroupArray& groups, bool moveCellIntoView);
    void unHideSection(std::int32_t section);

    // --- table edits by object path ------------------------------------------------------
    PZObjectPath insertObject(const ListObject& object, const PZObjectPath& path);
    void moveObjectAtObjectPath(const PZObjectPath& from, const PZObjectPath& to);
    void removeObject(const ListObject& object);
    void processOneAction(const PendingAction& action);
    void setNeedsDisplayForCellAtObjectPath(const PZObjectPath& path);
    void addNewSections();
    void removeDeletedSections();

    // --- consistency ----------------------------------------------------------------------------
    // One line per section: "name;count;id,id,...".
    static std::string treeDescription(const ObjectListTree& tree);
    std::string treeDescription() const { return tree_ ? treeDescription(*tree_) : std::string(); }
    // "" when this tree's description equals `shouldBe`; else the first difference.
    std::string compare(const std::string& shouldBe) const;

    // --- lifecycle ---------------------------------------------------------------------------------
    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void registerObservers();

    // --- table data source and delegate -------------------------------------------------------
    int numberOfSectionsInTableView(platform::TableView& table) override;
    int tableViewNumberOfRowsInSection(platform::TableView& table, int section) override;
    platform::TableViewCellRef tableViewCellForRowAtIndexPath(platform::TableView& table,
                                                             platform::IndexPath path) override;
    std::optional<std::string> tableViewTitleForHeaderInSection(platform::TableView& table, int section) override;
    std::shared_ptr<platform::View> tableViewViewForHeaderInSection(platform::TableView& table, int section) override;
    std::optional<double> tableViewHeightForHeaderInSection(platform::TableView& table, int section) override;
    std::optional<double> tableViewHeightForRowAtIndexPath(platform::TableView& table, platform::IndexPath path) override;
    bool tableViewCanEditRowAtIndexPath(platform::TableView&, platform::IndexPath) override { return true; }
    bool respondsToCommitEditingStyle() const override { return true; }
    void tableViewCommitEditingStyle(platform::TableView& table, platform::TableViewCellEditingStyle style,
                                     platform::IndexPath path) override;
    std::optional<std::string> tableViewTitleForDeleteConfirmationButtonForRowAtIndexPath(
        platform::TableView& table, platform::IndexPath path) override;
    void tableViewDidSelectRowAtIndexPath(platform::TableView& table, platform::IndexPath path) override;
    void scrollViewWillBeginDragging(platform::ScrollView& scrollView) override;

    // --- search -------------------------------------------------------------------------------------
    void searchBarTextDidChange(platform::SearchBar& bar, const std::string& text) override;
    void searchBarTextDidBeginEditing(platform::SearchBar& bar) override;
    void searchBarTextDidEndEditing(platform::SearchBar& bar) override;
    void searchBarCancelButtonClicked(platform::SearchBar& bar) override;
    void searchBarSearchButtonClicked(platform::SearchBar& bar) override;
    void searchDisplayControllerWillBeginSearch(platform::SearchDisplayController& controller) override;
    void searchDisplayControllerDidShowSearchResultsTableView(platform::SearchDisplayController& controller,
                                                              platform::TableView& table) override;
    void searchDisplayControllerDidHideSearchResultsTableView(platform::SearchDisplayController& controller,
                                                              platform::TableView& table) override;

    // --- row cells ------------------------------------------------------------------------------------
    void taskListTaskDetailCellDidChangeStar(TaskListTaskDetailCell& cell, bool changed) override;
    int taskListTaskDetailCellDidCheckDone(TaskListTaskDetailCell& cell, bool checked) override;
    void taskListTaskDetailCellShouldDeleteCell(TaskListTaskDetailCell& cell) override;

private:
    void initialize();
    bool searchActive() const;
    bool placeholderRowShown() const;
    ListObject objectForCell(TaskListTaskDetailCell& cell);
    ListObject listObjectWithRowID(std::uint32_t rowid) const;
    void updateTaskNow(const platform::Notification& notification);
    void taskAddedNotification(const platform::Notification& notification);
    void taskModifiedNotification(const platform::Notification& notification);
    void taskDeletedNotification(const platform::Notification& notification);
    void notebookDeletedNotification(const platform::Notification& notification);
    void removeDeletedPage(const std::shared_ptr<Notebook>& page, std::uint32_t rowid);
    void expandOrCollapseGroup(const ObjectListTreeGroupRef& group, bool first, bool moveCellIntoView);

    std::shared_ptr<ObjectListTree> tree_;
    ObjectListTreeDelegate* delegate_ = nullptr;
    std::int32_t folderID_ = 0;
    mutable std::recursive_mutex lock_;

    std::shared_ptr<platform::SearchBar> searchBar_;
    std::shared_ptr<platform::SearchDisplayController> searchDisplay_;
    platform::TableView* searchTable_ = nullptr;
    std::shared_ptr<platform::Label> emptyListLabel_;
    std::shared_ptr<platform::View> footerView_;
    std::shared_ptr<platform::DrawnCopyView> coverImageView_;
    ListObject selectedObject_;

    bool searching_ = false;
    bool goneDeeper_ = false;
    bool everySectionWasHidden_ = false;
    bool observersRegistered_ = false;
    bool viewAppeared_ = false;
    bool processingAccordionAction_ = false;
    std::int32_t sectionBeingProcessed_ = -1;
    std::int32_t numberOfRowsInSectionBeingProcessed_ = 0;
    double lastScrollContentOffset_ = 0;
    std::uint64_t shownGeneration_ = 0;   // the tree's generation the main table last took its counts from
    double searchBarHeight_ = 0, quickAddHeight_ = 0, sortBarHeight_ = 0;
    double searchBarAreaHeight_ = 0, quickAddAreaHeight_ = 0, sortBarAreaHeight_ = 0;
    std::vector<std::int32_t> metadataFields_;

    mutable std::mutex pendingActionsLock_;
    std::vector<std::shared_ptr<PendingAction>> pendingActions_;
    platform::TimerRef delayedPendingActionsTimer_;
};
