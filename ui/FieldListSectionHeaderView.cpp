/*
 * Turns touches on a section header into two delegate calls. The gesture recognizer and
 * touchesEnded both lead to toggleSectionList, the button to disclosureAction; each passes the
 * header with its section number and does nothing without a delegate. The delegate is a plain
 * pointer, so it has to be cleared before its object goes away.
 */
#include "ui/FieldListSectionHeaderView.hpp"

FieldListSectionHeaderView::FieldListSectionHeaderView()
    : CellS1("NotebookSortByHeaderCellS1"),
      disclosureButton_(std::make_shared<platform::Button>(platform::Rect(270, 0, 44, 33))) {
    setFrame(platform::Rect(0, 0, 320, kHeight));
    disclosureButton_->setAutoresizingMask(platform::AutoresizingFlexibleLeftMargin);
    disclosureButton_->setImage(platform::Image::imageNamed("cell_disclosure.png"));
    disclosureButton_->setAccessibilityLabel("Show All");
    // The handler captures a plain pointer: a shared one would form a cycle, as the header owns
    // the button that keeps the handler.
    disclosureButton_->addTarget(this, [this](platform::Control&) { disclosureAction(); },
                                 platform::ControlEventTouchUpInside);
    contentView().addSubview(disclosureButton_);
    // A tap anywhere else on the header (the terminal's driver taps it so).
    addGestureRecognizer(std::make_shared<platform::GestureRecognizer>([this](platform::GestureRecognizer&) {
        // The highlight may be set from touchesBegan, so it is dropped before the delegate runs.
        setHighlighted(false, false);
        toggleSectionList();
    }));
}

std::shared_ptr<FieldListSectionHeaderView> FieldListSectionHeaderView::fieldListSectionHeaderViewWithTitle(
    const std::string& title, int section, FieldListSectionHeaderViewDelegate* delegate) {
    auto header = std::make_shared<FieldListSectionHeaderView>();
    header->setTitle(title);
    header->setDelegate(delegate);
    header->setSection(section);
    header->setAccessibilityLabel(title);
    return header;
}

void FieldListSectionHeaderView::toggleSectionList() {
    if (delegate_) delegate_->fieldListSectionHeaderViewSectionTapped(*this, section_);
}

void FieldListSectionHeaderView::disclosureAction() {
    if (delegate_) delegate_->fieldListSectionHeaderViewDisclosureButtonSelectedForSection(*this, section_);
}

void FieldListSectionHeaderView::touchesBegan(const platform::Touch&, const platform::Event&) {
    setHighlighted(true, false);
}

void FieldListSectionHeaderView::touchesEnded(const platform::Touch&, const platform::Event&) {
    setHighlighted(false, false);
    toggleSectionList();
}

void FieldListSectionHeaderView::touchesCancelled(const platform::Touch&, const platform::Event&) {
    // A cancelled touch only drops the highlight; the section is not toggled.
    setHighlighted(false, false);
}
