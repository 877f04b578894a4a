/*
 * Hosts a NotebookDetail across the content area and passes it the page. The detail sets its own
 * height from the title, so the cell only ever corrects its width.
 */
#include "screens/notebook_settings/NotebookCell.hpp"

#include "store/Notebook.hpp"
#include "ui/DetailListCellBackground.hpp"

NotebookCell::NotebookCell() : platform::TableViewCell(platform::TableViewCellStyle::Default, "TodoTableCell") {
    detail_ = std::make_shared<NotebookDetail>(platform::Rect(0, 0, frame().width(), 44));
    detail_->setAutoresizingMask(platform::AutoresizingFlexibleWidth);
    contentView().addSubview(detail_);
    setBackgroundView(std::make_shared<DetailListCellBackground>(bounds()));
    setSelectedBackgroundView(std::make_shared<DetailListCellBackgroundHighlighted>(bounds()));
}

std::shared_ptr<NotebookCell> NotebookCell::notebookCell() { return std::make_shared<NotebookCell>(); }

void NotebookCell::setNotebook(bool notebook) {
    // Only the highlighted background has this look; with another selected background the call
    // does nothing.
    if (auto* selected = dynamic_cast<DetailListCellBackgroundHighlighted*>(selectedBackgroundView().get()))
        selected->setNotebook(notebook);
}

void NotebookCell::setNote(std::shared_ptr<Notebook> note) {
    detail_->setNote(std::move(note));
    // Read back from the detail because `note` has been moved from.
    if (const auto& page = detail_->note()) setAccessibilityLabel(page->accessibilityLabel());
}

void NotebookCell::layoutSubviews() {
    platform::TableViewCell::layoutSubviews();
    // The detail fills the content's width; its height follows its title.
    const platform::Rect content = contentView().bounds();
    const platform::Rect d = detail_->frame();
    // A new width can change where the title wraps, so the detail is laid out again at once and
    // corrects the height passed here. An unchanged width skips that work.
    if (d.width() != content.width()) {
        detail_->setFrame(platform::Rect(0, 0, content.width(), d.height()));
        detail_->layoutSubviews();
    }
    // Refreshed at each layout as well, since a page can be renamed in place.
    if (const auto& page = detail_->note()) setAccessibilityLabel(page->accessibilityLabel());
}
