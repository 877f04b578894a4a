/*
 * Shows one filter row as a title, a segmented control, a reveal icon and a check mark, and passes
 * segment changes on. The row's descriptor is the state everything is drawn from: setItem stores
 * it and forces a layout, and layoutSubviews rebuilds title, segments and icons from it. A segment
 * change writes its index back into the stored row, tells the delegate and lays out again.
 */
#include "screens/tasklists/PZTaskListFilterCell.hpp"

using platform::Rect;

PZTaskListFilterCell::PZTaskListFilterCell(std::string reuseIdentifier)
    : CellS1(std::move(reuseIdentifier)),
      segmentedControl_(std::make_shared<PZSegmentButton>(Rect(160, 8, 130, 28))),
      revealIcon_(std::make_shared<platform::ImageView>(platform::Image::imageNamed("cell_disclosure.png"))) {
    revealIcon_->setFrame(Rect(296, 15, 10, 14));
    contentView().addSubview(segmentedControl_);
    contentView().addSubview(revealIcon_);
    segmentedControl_->addTarget(
        this,
        [this](platform::Control&) {
            const std::int32_t index = segmentedControl_->selectedSegmentIndex();
            // The new index is stored before the layout below, because layoutSubviews selects the
            // segment from the stored value; otherwise the old segment would come back.
            if (item_) item_->setValue(index);
            if (delegate_) delegate_->pzTaskListFilterCellDidChangeValue(*this, index);
            setNeedsLayout();
            layoutIfNeeded();
        },
        platform::ControlEventValueChanged);
}

void PZTaskListFilterCell::setItem(const PZItemDescriptor& item) {
    item_ = item.withoutOwners();
    setNeedsLayout();
    layoutIfNeeded();
}

void PZTaskListFilterCell::setSegmentTitles(const std::vector<std::string>& titles) {
    if (titles.empty()) {
        segmentedControl_->setSegmentButtons({});
        segmentedControl_->setHidden(true);
        return;
    }
    segmentedControl_->setSegmentTitles(titles);
    segmentedControl_->setHidden(false);
    segmentedControl_->udpateButtonSizesWithEqualWidths(titles.size() == 2);
    // The selection is set after the titles, from the row's value, so each layout restores it.
    if (item_) segmentedControl_->setSelectedSegmentIndex(item_->value());
    segmentedControl_->updateButtonStates();
}

void PZTaskListFilterCell::layoutSubviews() {
    CellS1::layoutSubviews();
    if (!item_) return;
    std::vector<std::string> names;
    if (item_->namesArray())
        for (const auto& v : *item_->namesArray()) names.push_back(v.stringValue());
    titleLabel()->setText(item_->title().value_or(""));
    Rect frame = titleLabel()->frame();
    // Rows of other kinds get a narrow title (66 points against 140) and show neither icon.
    if (item_->type() != PZItemKindList) {
        frame.origin.x = 1;
        frame.size.width = 66;
        titleLabel()->setFrame(frame);
        revealIcon_->setHidden(true);
        checkmarkIcon()->setHidden(true);
        setSegmentTitles(names);
        return;
    }
    frame.origin.x = 13;
    frame.size.width = 140;
    titleLabel()->setFrame(frame);
    // A list row without a count has nothing to choose, so its check mark shows "on"; with a
    // count, segments and reveal icon replace it.
    if (item_->totalCount() <= 0) {
        setSegmentTitles({});
        revealIcon_->setHidden(true);
        checkmarkIcon()->setHidden(!item_->on());
    } else {
        revealIcon_->setHidden(false);
        checkmarkIcon()->setHidden(true);
        setSegmentTitles(names);
    }
}
