#pragma once
// The popover list of one grouping, opened from the tablet's group
// navigation column: the groups of the kind (folders, contexts, goals, ...,
// recent, saved searches; the notebook's folders and recent pages) with
// their counts, in sections. Picking a group posts DisplayTaskList (tasks) or
// DisplayNotebookPageList (notebook) with the group's descriptor, then asks
// the delegate to close the popover. The Searches notice shown when there is
// no saved search opens nothing; picking it only closes the popover.
//
// The rows own their cells (the descriptor's `cell`); a cell keeps its copy
// of the row without them. The contents are reloaded at every appearance and
// after every synchronisation. Main thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lists/PZItemDescriptor.hpp"
#include "platform/ImageView.hpp"
#include "platform/Label.hpp"
#include "platform/TableView.hpp"
#include "platform/TableViewCell.hpp"
#include "platform/ViewController.hpp"
#include "ui/PZCountBadge.hpp"

// Whoever shows the popover: asked to close it after a pick.
class GroupListPopoverDelegate {
public:
    virtual ~GroupListPopoverDelegate() = default;
    virtual void dismissPopover() = 0;
};

// The header of a popover section: a thin bar with an optional title.
class GroupListSectionHeaderView : public platform::View {
public:
    static constexpr double kHeight = 20;
    GroupListSectionHeaderView();
    std::string kindName() const override { return "GroupListSectionHeaderView"; }
    const std::shared_ptr<platform::Label>& title() const { return title_; }

private:
    std::shared_ptr<platform::Label> title_;
};

// A popover row: the list's icon, its title and a count badge; the
// Searches notice instead shows its text over several lines in a small font.
class GroupListPopoverTableCell : public platform::TableViewCell {
public:
    static constexpr const char* kReuseIdentifier = "GroupTableCell";
    static constexpr double kRowHeight = 33;
    static constexpr double kNarrowestWidth = 220;

    GroupListPopoverTableCell();
    ~GroupListPopoverTableCell() override;
    std::string kindName() const override { return "GroupListPopoverTableCell"; }

    // The row's height at a table width (taken as at least 220): 33, but for
    // the Searches notice its text's height in ArialMT 11 plus 4.
    static double cellHeightForItemDescriptor(const PZItemDescriptor& item, double width);
    // The Searches notice: a Searches row of group 0.
    static bool isSearchesHelpRow(const PZItemDescriptor& item);

    const std::shared_ptr<platform::ImageView>& icon() const { return icon_; }
    const std::shared_ptr<platform::Label>& title() const { return title_; }
    const std::shared_ptr<PZCountBadge>& countBadge() const { return countBadge_; }
    // The row shown (kept without its screen and cell); setting it fills the cell.
    const std::optional<PZItemDescriptor>& itemDescriptor() const { return item_; }
    void setItemDescriptor(const PZItemDescriptor& item);
    void populateFields();

private:
    std::shared_ptr<platform::ImageView> icon_;
    std::shared_ptr<platform::Label> title_;
    std::shared_ptr<platform::View> badgeHolder_;
    std::shared_ptr<PZCountBadge> countBadge_;
    std::optional<PZItemDescriptor> item_;
};

class GroupListPopoverController : public platform::ViewController,
                                   public platform::TableViewDataSource,
                                   public platform::TableViewDelegate {
public:
    static constexpr double kWidth = 220;

    GroupListPopoverController(std::int32_t typeOfList, std::int32_t scope);
    ~GroupListPopoverController() override;

    // A popover list for a raw list type and scope (0 tasks, 1 notebook); for
    // places, a fresh position is asked for at once.
    static std::shared_ptr<GroupListPopoverController> groupListPopoverControllerWithType(std::int32_t typeOfList,
                                                                                        std::int32_t scope);

    std::int32_t typeOfList() const { return typeOfList_; }
    std::int32_t scope() const { return scope_; }
    const std::shared_ptr<platform::TableView>& table() const { return table_; }
    void setTable(std::shared_ptr<platform::TableView> table);
    // The sections shown; none until first loaded.
    const std::optional<std::vector<std::vector<PZItemDescriptor>>>& listsToDisplay() const { return lists_; }
    std::int32_t listCount() const { return listCount_; }
    std::int32_t helpKey() const { return helpKey_; }
    GroupListPopoverDelegate* delegate() const { return delegate_; }
    void setDelegate(GroupListPopoverDelegate* delegate) { delegate_ = delegate; }

    // Loads the contents for the list type and scope (a type the scope has no
    // list for keeps what it has), then reloads the table.
    void reloadGroup();
    // Width 220, and the height of every header and row.
    platform::Size contentSizeForViewInPopover() const override;

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    bool shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation o) const override;

    // --- the table ----------------------------------------------------------------
    int numberOfSectionsInTableView(platform::TableView& table) override;
    int tableViewNumberOfRowsInSection(platform::TableView& table, int section) override;
    platform::TableViewCellRef tableViewCellForRowAtIndexPath(platform::TableView& table,
                                                              platform::IndexPath path) override;
    std::optional<double> tableViewHeightForRowAtIndexPath(platform::TableView& table,
                                                           platform::IndexPath path) override;
    std::optional<double> tableViewHeightForHeaderInSection(platform::TableView& table, int section) override;
    std::shared_ptr<platform::View> tableViewViewForHeaderInSection(platform::TableView& table, int section) override;
    void tableViewDidSelectRowAtIndexPath(platform::TableView& table, platform::IndexPath path) override;

private:
    // The sections, loaded first when missing.
    std::vector<std::vector<PZItemDescriptor>>& lists();
    const PZItemDescriptor* rowAt(platform::IndexPath path);
    bool usesHeaders();
    double headerHeight(int section);
    double tableWidth() const;

    std::int32_t typeOfList_;
    std::int32_t scope_;
    std::shared_ptr<platform::TableView> table_;
    std::optional<std::vector<std::vector<PZItemDescriptor>>> lists_;
    std::int32_t listCount_ = 0;
    std::int32_t helpKey_ = 0;
    GroupListPopoverDelegate* delegate_ = nullptr;
    bool observingSync_ = false;
};
