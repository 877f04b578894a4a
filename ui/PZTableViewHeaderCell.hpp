#pragma once
// The header-cell row of a declared table section: the group's header text in
// a label, on a background with a shadow, or without one for a section of a
// single row. Not selectable.

#include <memory>
#include <string>

#include "platform/Label.hpp"
#include "platform/TableViewCell.hpp"

class PZTableViewHeaderCell : public platform::TableViewCell {
public:
    explicit PZTableViewHeaderCell(std::string reuseIdentifier = "PZTableViewHeaderCell")
        : TableViewCell(platform::TableViewCellStyle::Default, std::move(reuseIdentifier)) {}

    const std::shared_ptr<platform::Label>& label() const { return label_; }
    void setLabel(std::shared_ptr<platform::Label> l) { label_ = std::move(l); }

    // The interface file for a section of `rows` rows: the one without shadow
    // for a single row (PZTableViewHeaderCellNoShadowS1), else PZTableViewHeaderCellS1.
    static std::string nibNameForSectionRowCount(int rows);
    static std::string nibNameForSectionRowCount(int rows, const std::string& stylePostfix);
    // A header cell from that file, not selectable, showing `headerText`, or
    // with its label hidden when the text is empty.
    static std::shared_ptr<PZTableViewHeaderCell> headerCellForSection(int rows, const std::string& headerText);

private:
    std::shared_ptr<platform::Label> label_;
};
