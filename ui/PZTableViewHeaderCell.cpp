/*
 * Builds a section's header cell: the row count and the current style's postfix choose an
 * interface file, and the loaded cell gets its text.
 */
#include "ui/PZTableViewHeaderCell.hpp"

#include "platform/ViewController.hpp"
#include "ui/PZStyle.hpp"

std::string PZTableViewHeaderCell::nibNameForSectionRowCount(int rows) {
    return nibNameForSectionRowCount(rows, PZStyle::pzStyle().stylePostfix());
}

std::string PZTableViewHeaderCell::nibNameForSectionRowCount(int rows, const std::string& stylePostfix) {
    // Only a count of exactly one drops the shadow; zero gets the same file as two or more.
    return (rows == 1 ? "PZTableViewHeaderCellNoShadow" : "PZTableViewHeaderCell") + stylePostfix;
}

std::shared_ptr<PZTableViewHeaderCell> PZTableViewHeaderCell::headerCellForSection(int rows,
                                                                                   const std::string& headerText) {
    auto cell = platform::InterfaceFile::loadFirst<PZTableViewHeaderCell>(nibNameForSectionRowCount(rows), nullptr);
    // Callers must expect null when the file yields no such cell.
    if (!cell) return nullptr;
    cell->setSelectionStyle(platform::TableViewCellSelectionStyle::None);
    if (cell->label()) {
        cell->label()->setText(headerText);
        cell->label()->setHidden(headerText.empty());
    }
    return cell;
}
