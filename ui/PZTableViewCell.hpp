#pragma once
// The generic cell of the declared table screens: a title, a detail text in
// one of four cell styles, a group icon at the left and a disclosure or
// check-mark icon at the right, on the grouped background of its position.
// It measures the height a row needs before any cell exists, and handles
// touches itself for deletable or live-movable rows and while its table edits.
//
// Cell styles: 0 title only, 1 detail at the right, 2 detail in the second
// label, 3 detail under the title.

#include <memory>
#include <optional>
#include <string>

#include "platform/Label.hpp"
#include "platform/TableView.hpp"
#include "ui/CellS1.hpp"

class PZTableDataRow;

class PZTableViewCell : public CellS1 {
public:
    explicit PZTableViewCell(std::string reuseIdentifier = "PZTableViewCell");

    // A new generic cell from the theme's interface file (PZTableViewCellS1).
    static std::shared_ptr<PZTableViewCell> pzTableViewCell();
    // The height the row needs in a cell of the width given; stored in the row.
    static float heightForRowWithRowData(PZTableDataRow& row, float cellWidth);

    const std::shared_ptr<platform::Label>& rightSubtitle() const { return rightSubtitle_; }
    const std::shared_ptr<platform::Label>& bottomSubtitle() const { return bottomSubtitle_; }
    const std::shared_ptr<platform::Label>& detailTextLabel2() const { return detailTextLabel2_; }

    const std::string& detailText() const { return detailText_; }
    void setDetailText(std::string text) {
        detailText_ = std::move(text);
        setNeedsLayout();
    }
    int cellStyle() const { return cellStyle_; }
    void setCellStyle(int style) {
        cellStyle_ = style;
        setNeedsLayout();
    }
    const std::shared_ptr<PZTableDataRow>& dataRow() const { return dataRow_; }
    void setDataRow(std::shared_ptr<PZTableDataRow> row) { dataRow_ = std::move(row); }
    // The table the cell is in (not owned).
    platform::TableView* table() const { return tableView(); }
    void setTable(platform::TableView* table) { setTableView(table); }
    bool isExpandable() const { return expandable_; }
    virtual void setExpandable(bool expandable) { expandable_ = expandable; }

    // The drop shadow at the bottom of the backgrounds of positions 4 and 6.
    float shadowHeight() const { return 5; }
    // The shadow of this cell's position: shadowHeight for 4 and 6, else 0.
    float shadow() const;

    void layoutSubviews() override;
    void touchesBegan(const platform::Touch& touch, const platform::Event& event) override;
    void touchesEnded(const platform::Touch& touch, const platform::Event& event) override;
    void touchesCancelled(const platform::Touch& touch, const platform::Event& event) override;

protected:
    // The row is deletable or live-movable, or the table is editing.
    bool handlesTouches() const;

private:
    void layoutRightSubtitle(platform::Label& title);

    std::shared_ptr<platform::Label> rightSubtitle_;
    std::shared_ptr<platform::Label> bottomSubtitle_;
    std::shared_ptr<platform::Label> detailTextLabel2_;
    std::string detailText_;
    int cellStyle_ = 0;
    std::shared_ptr<PZTableDataRow> dataRow_;
    bool expandable_ = false;
};
