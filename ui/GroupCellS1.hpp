#pragma once
// The list-row cell of the home screens: the home cell with a count badge
// bound to its row (a group-list row, kind 10, has no badge). Its factories
// make the top-row, sub-group and help-row cells of the theme.

#include <memory>
#include <optional>
#include <string>

#include "ui/PZCountBadge.hpp"
#include "ui/PZTableViewCell.hpp"

class PZTableDataRow;

class GroupCellS1 : public PZTableViewCell {
public:
    explicit GroupCellS1(std::string reuseIdentifier);
    ~GroupCellS1() override;
    std::string kindName() const override { return "GroupCellS1"; }

    // The home-top cell (also the group cell), the home sub-group cell (also
    // the notebook home cell) and the help cell.
    static std::shared_ptr<GroupCellS1> homeTopCell(const std::string& reuseIdentifier);
    static std::shared_ptr<GroupCellS1> groupCell(const std::string& reuseIdentifier);
    static std::shared_ptr<GroupCellS1> homeSubGroupCell(const std::string& reuseIdentifier);
    static std::shared_ptr<GroupCellS1> notebookHomeCell(const std::string& reuseIdentifier);
    static std::shared_ptr<GroupCellS1> homeSubGroupHelpCell(const std::string& reuseIdentifier);

    // The height of a declared table row in this cell: 33, or for a
    // multi-line title its measured height (kept in the row) plus 8, at least 33.
    static float heightForRowWithRowData(PZTableDataRow& row, float cellWidth);

    const std::shared_ptr<PZCountBadge>& countBadge() const { return countBadge_; }
    // Binds the badge to the row (a group-list row detaches it) and recounts.
    void setItemDescriptor(std::optional<PZItemDescriptor> d) override;
    // "title, badge label".
    void updateAccessibilityLabel();
    void layoutSubviews() override;

private:
    std::shared_ptr<PZCountBadge> countBadge_;
};
