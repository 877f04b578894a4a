#pragma once
// The base of the two home screens (tasks and notebook): one grouped table
// whose first section holds the home's top rows, followed by one collapsible
// section per section row of `bottomData()`. A section shows the entries of
// its row's group list while the row is expanded; its header opens and
// closes it (the open sections are saved by the home), its disclosure button
// opens the section row's own screen. A tapped entry opens its screen, kept
// in the entry and reused on the next tap; a page row opens its page, a help
// row nothing. The last header's background follows its section: placed at
// once when the section opens, kLastHeaderDelay after the rows have gone
// when it closes.
//
// Each home makes its own rows (top rows, section rows and their entries),
// its top section's cells and heights, and the screens its entries open.
// The headers are kept while shown so that each reports here. Main thread.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "lists/PZItemDescriptor.hpp"
#include "platform/RunLoop.hpp"
#include "platform/TableView.hpp"
#include "ui/FieldListSectionHeaderView.hpp"
#include "ui/PZNavigationBarTitleCustomViewController.hpp"
#include "ui/TableViewS1.hpp"

class HomeTableController : public PZNavigationBarTitleCustomViewController,
                            public FieldListSectionHeaderViewDelegate,
                            public platform::TableViewDataSource,
                            public platform::TableViewDelegate {
public:
    static constexpr double kTopRowHeight = 45;
    static constexpr double kRowHeight = 33;
    static constexpr double kHeaderHeight = 33;
    static constexpr double kLastHeaderDelay = 0.25;

    ~HomeTableController() override;

    // --- rows -------------------------------------------------------------------------
    std::vector<PZItemDescriptor>& topData() { return topData_; }
    std::vector<PZItemDescriptor>& bottomData() { return bottomData_; }
    const std::vector<std::int32_t>& bottomList() const { return bottomList_; }
    const std::shared_ptr<TableViewS1>& table() const { return table_; }
    std::shared_ptr<FieldListSectionHeaderView> lastHeader() const { return lastHeader_.lock(); }
    bool starting() const { return starting_; }

    // The row at a table path: a top row, or an entry of a section (null
    // for the top section's further rows and outside the table).
    PZItemDescriptor* dataForRowAtIndexPath(platform::IndexPath path);
    void performActionOnTable(PZItemDescriptor* row);
    // Opens the row's screen: kept in the row, made on the first tap.
    void showListForData(PZItemDescriptor* row);
    // The section's rows shown (or taken away) with the table's animation;
    // the open sections saved.
    void expandSection(int section);
    void collapseSection(int section);
    void setLastHeaderPosition(int position);
    // The drawn edge of each open section, as tall as its entries.
    void updateShadows();
    // The fresh entries of a section row.
    virtual std::vector<PZItemDescriptor> listItemsForRowData(PZItemDescriptor& sectionRow) = 0;
    // Stores which sections are open.
    virtual void saveExpandedFields() = 0;

    // --- section headers ------------------------------------------------------------------
    void fieldListSectionHeaderViewSectionTapped(FieldListSectionHeaderView& header, int section) override;
    void fieldListSectionHeaderViewDisclosureButtonSelectedForSection(FieldListSectionHeaderView& header,
                                                                      int section) override;

    // --- table ----------------------------------------------------------------------------
    int numberOfSectionsInTableView(platform::TableView&) override;
    int tableViewNumberOfRowsInSection(platform::TableView&, int section) override;
    // The top section's spacer below its rows shows nothing and opens nothing.
    bool tableViewRowIsBlankSeparator(platform::TableView&, platform::IndexPath path) override;
    platform::TableViewCellRef tableViewCellForRowAtIndexPath(platform::TableView&, platform::IndexPath path) override;
    std::optional<double> tableViewHeightForHeaderInSection(platform::TableView&, int section) override;
    std::shared_ptr<platform::View> tableViewViewForHeaderInSection(platform::TableView&, int section) override;
    std::optional<platform::IndexPath> tableViewWillSelectRowAtIndexPath(platform::TableView&,
                                                                       platform::IndexPath path) override;
    void tableViewDidSelectRowAtIndexPath(platform::TableView&, platform::IndexPath path) override;

    // --- view controller ------------------------------------------------------------------
    // A root view holding the grouped table, both following the root's size.
    void loadView() override;

protected:
    HomeTableController();

    // The rows of the top section: by default the top rows and one more.
    virtual int topSectionRows() const { return static_cast<int>(topData_.size()) + 1; }
    // The cell of a top section row; `row` is null past the top rows.
    virtual platform::TableViewCellRef topSectionCell(platform::TableView& table, platform::IndexPath path,
                                                      PZItemDescriptor* row) = 0;
    // The list type whose theme icon a section's help row shows (by default
    // the row's list type without its scope).
    virtual std::int32_t entryIconListType(const PZItemDescriptor& row) const { return row.displayListType(); }
    // The screen a row opens, made on its first tap.
    virtual std::shared_ptr<platform::ViewController> makeScreenForRow(PZItemDescriptor& row) = 0;
    // Pushes a row's screen on this screen's stack.
    virtual void pushScreen(const std::shared_ptr<platform::ViewController>& screen) = 0;
    // Opens the page a page row names.
    virtual void openPageNamed(const std::string& pageName) = 0;
    // The height of the drawn edge of a section opening with `count` entries
    // (by default as tall as the entries, less one row for the last section).
    virtual double openingShadow(int section, int count, bool last) const;

    // A top row's cell ("Top3Cell"), dequeued or made; the row keeps it.
    platform::TableViewCellRef topRowCell(platform::TableView& table, PZItemDescriptor& row);
    // The section row of a saved list type opens (a page row or a help row).
    void expandSavedSection(std::int32_t listType);
    // Each section row's entries brought to its fresh entries in place.
    void refreshSectionEntries();
    // The table reports here; an empty footer ends it.
    void attachTable();
    int rowsIn(int section) const;

    std::shared_ptr<TableViewS1> table_;
    std::vector<PZItemDescriptor> topData_;
    std::vector<std::int32_t> bottomList_;
    std::vector<PZItemDescriptor> bottomData_;
    bool starting_ = true;

private:
    std::weak_ptr<FieldListSectionHeaderView> lastHeader_;
    std::vector<std::shared_ptr<FieldListSectionHeaderView>> headers_;
    platform::TimerRef lastHeaderTimer_;
};
