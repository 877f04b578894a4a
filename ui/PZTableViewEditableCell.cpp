/*
 * Puts a text field into the cell's content view and makes the cell's title that field's text.
 */
#include "ui/PZTableViewEditableCell.hpp"

PZTableViewEditableCell::PZTableViewEditableCell(std::string reuseIdentifier)
    : PZTableViewCell(std::move(reuseIdentifier)), titleTextField_(std::make_shared<platform::TextField>()) {
    contentView().addSubview(titleTextField_);
}

void PZTableViewEditableCell::setTitle(std::string title) { titleTextField_->setText(std::move(title)); }
