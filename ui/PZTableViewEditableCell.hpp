#pragma once
// The editable cell (cell type 2): a cell whose title is a text field. Its row
// is the field's delegate, so the row decides how long the title may grow and
// tells its screen when editing begins and ends.

#include <memory>
#include <string>

#include "platform/TextField.hpp"
#include "ui/PZTableViewCell.hpp"

class PZTableViewEditableCell : public PZTableViewCell {
public:
    explicit PZTableViewEditableCell(std::string reuseIdentifier = "PZTableViewEditableCell");

    const std::shared_ptr<platform::TextField>& titleTextField() const { return titleTextField_; }
    // The row the cell shows.
    const std::shared_ptr<PZTableDataRow>& rowData() const { return dataRow(); }
    void setRowData(std::shared_ptr<PZTableDataRow> row) { setDataRow(std::move(row)); }
    // The field's text.
    std::string title() const { return titleTextField_->text(); }
    void setTitle(std::string title) override;

private:
    std::shared_ptr<platform::TextField> titleTextField_;
};
