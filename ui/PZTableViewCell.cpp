/*
 * Measures table rows and lays out the generic cell that shows them. heightForRowWithRowData works
 * from the row alone, so it needs no cell, and leaves its result in the row. layoutSubviews lets
 * the base class lay out first, then sizes the title, places the detail by cell style and centres
 * the icons and title last, since centring needs the final title height. The touch methods either
 * hand events to CellS1 or keep a highlight that touchesEnded turns into a row selection. One time
 * stamp shared by the cells drops a repeated touch end.
 */
#include "ui/PZTableViewCell.hpp"

#include <algorithm>
#include <cmath>

#include "platform/ViewController.hpp"
#include "ui/PZStyle.hpp"
#include "ui/PZTableDataRow.hpp"

namespace {

// The time stamp of the last touch-ended event any generic cell saw: one
// touch reaches only one cell.
std::optional<double>& lastEndedTouch() {
    // Empty until a first touch ends, so that touch can't be mistaken for a repeat.
    static std::optional<double> stamp;
    return stamp;
}

double wrappedHeight(const std::string& text, const platform::Font& font, double width) {
    return platform::TextMeasure::sizeWithFont(text, font, platform::Size{width, 1000}).height;
}

void setY(platform::View& view, double y) {
    platform::Rect f = view.frame();
    f.origin.y = y;
    view.setFrame(f);
}

void setWidth(platform::View& view, double width) {
    platform::Rect f = view.frame();
    f.size.width = width;
    view.setFrame(f);
}

}  // namespace

PZTableViewCell::PZTableViewCell(std::string reuseIdentifier)
    : CellS1(std::move(reuseIdentifier)),
      rightSubtitle_(std::make_shared<platform::Label>(platform::Rect(190, 12, 80, 20))),
      bottomSubtitle_(std::make_shared<platform::Label>(platform::Rect(38, 26, 233, 16))),
      detailTextLabel2_(std::make_shared<platform::Label>(platform::Rect(38, 26, 233, 16))) {
    const PZStyle& style = PZStyle::pzStyle();
    // The labels start hidden; layoutSubviews reveals the one that the cell style needs.
    for (auto* label : {rightSubtitle_.get(), bottomSubtitle_.get(), detailTextLabel2_.get()}) {
        label->setFont(style.pzTableViewCellFontForCellPart(3));
        label->setBackgroundColor(std::nullopt);
        label->setHidden(true);
    }
    rightSubtitle_->setTextAlignment(platform::TextAlignment::Right);
    contentView().addSubview(rightSubtitle_);
    contentView().addSubview(bottomSubtitle_);
    contentView().addSubview(detailTextLabel2_);
}

std::shared_ptr<PZTableViewCell> PZTableViewCell::pzTableViewCell() {
    return platform::InterfaceFile::loadFirst<PZTableViewCell>(PZStyle::pzStyle().pzTableViewCellNIBName(), nullptr);
}

float PZTableViewCell::heightForRowWithRowData(PZTableDataRow& row, float cellWidth) {
    const PZStyle& style = PZStyle::pzStyle();
    const platform::Font titleFont = style.pzTableViewCellFontForCellPart(1);
    const platform::Font subtitleFont = style.pzTableViewCellFontForCellPart(3);
    const bool tablet = PZStyle::isTablet();
    double left = tablet ? 32 : 38;
    double right = tablet ? 32 : 37;
    // Live-movable rows give up 43 more at the right, which narrows the text and may add lines.
    if (row.isLiveMovable()) right += 43;
    if (row.isDeleteable()) left = tablet ? 64 : 41;
    // Tested last, so a margin set on the row also wins over the deletable one.
    if (row.leftMargin() != 0) left = row.leftMargin();
    // On a phone, a plain row in a cell 320 wide leaves 320 - (37 + 38 + 12) = 233 for text, the
    // width the constructor gives the lower labels.
    const double textWidth = cellWidth - (right + left + 12);

    double height = 33;
    // Only a multi-line title can raise the base height: one measured at 40 gives 48, one at 20
    // stays at 33. Other titles are not measured at all.
    if (row.isMultilineTitle()) {
        const double title = row.title().empty() ? 0 : wrappedHeight(row.title(), titleFont, textWidth);
        height = std::max(33.0, title + 8);
    }
    const std::string& subtitle = row.subtitle();
    // The base already has room for one subtitle line, so just the lines beyond the first are
    // added, plus 1.
    if (!subtitle.empty())
        height += std::max(0.0, wrappedHeight(subtitle, subtitleFont, textWidth) - subtitleFont.lineHeight()) + 1;
    if (row.cellType() == 6) height += 62;
    // The padding is chosen by measuring again in a width 33 narrower, so a subtitle close to
    // wrapping already gets 10. A short one-line subtitle under a plain title gives 33 + 1 + 6 =
    // 40.
    if (!subtitle.empty()) height += wrappedHeight(subtitle, subtitleFont, textWidth - 33) > 16 ? 10 : 6;
    row.setCellHeight(static_cast<float>(height));
    return static_cast<float>(height);
}

float PZTableViewCell::shadow() const { return PZStyle::shadowForPosition(position()); }

void PZTableViewCell::layoutSubviews() {
    CellS1::layoutSubviews();
    const PZStyle& style = PZStyle::pzStyle();
    const platform::Rect cell = bounds();
    platform::Label& title = *titleLabel();

    // 1. The title label as tall as its wrapped text, at least one line.
    const platform::Font titleFont = style.pzTableViewCellFontForCellPart(1);
    const double titleHeight =
        std::max(titleFont.lineHeight(), wrappedHeight(this->title(), titleFont, title.frame().width()));
    if (title.frame().height() != titleHeight) {
        platform::Rect f = title.frame();
        f.size.height = titleHeight;
        title.setFrame(f);
    }

    // 2. The detail text by cell style.
    switch (cellStyle_) {
        case 0:
            rightSubtitle_->setHidden(true);
            bottomSubtitle_->setHidden(true);
            break;
        case 1:
            bottomSubtitle_->setHidden(true);
            if (!detailText_.empty()) {
                layoutRightSubtitle(title);
            } else {
                // With no detail the title takes the freed room: in a cell 320 wide it becomes 190
                // wide and the hidden label waits at x 230.
                rightSubtitle_->setHidden(true);
                platform::Rect f = rightSubtitle_->frame();
                f.origin.x = cell.width() - 90;
                rightSubtitle_->setFrame(f);
                setWidth(title, cell.width() - 130);
            }
            break;
        case 2:
            rightSubtitle_->setHidden(true);
            bottomSubtitle_->setHidden(true);
            detailTextLabel2_->setText(detailText_);
            detailTextLabel2_->setHidden(false);
            break;
        case 3:
            rightSubtitle_->setHidden(true);
            if (!detailText_.empty()) {
                platform::Label& bottom = *bottomSubtitle_;
                bottom.setFont(style.pzTableViewCellFontForCellPart(3));
                bottom.setText(detailText_);
                bottom.setHidden(false);
                // Zero lines means no limit, so the detail can wrap to the height computed below.
                bottom.setNumberOfLines(0);
                setY(title, 3);
                platform::Rect f = bottom.frame();
                // The detail starts right where the title ends: a title 20 high at y 3 puts it at
                // y 23.
                f.origin.y = titleHeight + 3;
                f.size.height =
                    std::max(bottom.font().lineHeight(), wrappedHeight(detailText_, bottom.font(), f.width()));
                bottom.setFrame(f);
            } else {
                setY(title, (cell.height() - title.frame().height()) / 2);
            }
            break;
        default:
            break;
    }

    // 3-5. Icons, and the title unless under its detail, centred above the shadow.
    const double shadowHeight = shadow();
    for (platform::ImageView* icon : {groupIcon().get(), disclosureIcon().get(), checkmarkIcon().get()}) {
        // In a cell 44 high with a shadow of 5, an icon 15 high lands at (44 - 5 - 15) / 2 = 12.
        if (icon) setY(*icon, (cell.height() - shadowHeight - icon->frame().height()) / 2);
    }
    if (dataRow_ && dataRow_->isLiveMovable() && disclosureIcon()) {
        platform::Rect f = disclosureIcon()->frame();
        f.origin.x = cell.width() - 66;
        disclosureIcon()->setFrame(f);
    }
    // Style 3 has already placed its title; centring it here would push it into the detail below.
    if (cellStyle_ != 3) setY(title, (cell.height() - shadowHeight - title.frame().height()) / 2);
}

void PZTableViewCell::layoutRightSubtitle(platform::Label& title) {
    platform::Label& subtitle = *rightSubtitle_;
    subtitle.setText(detailText_);
    subtitle.setHidden(false);
    const auto shown = [](const std::shared_ptr<platform::ImageView>& icon) { return icon && !icon->isHidden(); };
    if (shown(checkmarkIcon()) || shown(disclosureIcon())) {
        platform::Rect f = subtitle.frame();
        f.origin.x = disclosureIcon()->frame().x() - f.width() - 12;
        subtitle.setFrame(f);
        setWidth(title, f.x() - title.frame().x() - 10);
    }
    // Measured only now, because the icon branch above may have changed both frames.
    const platform::Size titleFit = title.sizeThatFits(title.frame().size);
    const platform::Size subtitleFit = subtitle.sizeThatFits(subtitle.frame().size);
    const double overflow = subtitleFit.width - subtitle.frame().width();
    const double subtitleX = subtitle.frame().x();
    // A title at x 38 that needs 160 would end at 198, past a detail at x 190, so it is cut to 190
    // - 38 - 4 = 148.
    if (title.frame().x() + titleFit.width > subtitleX) {
        // The title is cut before the detail.
        setWidth(title, subtitleX - title.frame().x() - 4);
        return;
    }
    setWidth(title, titleFit.width + 4);
    if (overflow <= 0) return;
    // The detail grows to the left, never over the title.
    const double titleRight = title.frame().maxX();
    double move = overflow;
    // A detail at x 190 that lacks 30 would start at 160; if the title ends at 170, it moves by
    // just 20.
    if (subtitleX - overflow < titleRight) move = subtitleX - titleRight;
    // The 4 added to the title's width can carry its edge past the detail's start, which makes the
    // move negative.
    if (move <= 0) return;
    platform::Rect f = subtitle.frame();
    f.origin.x -= move;
    f.size.width = subtitleFit.width + 4;
    subtitle.setFrame(f);
}

// Without a table, only the row's own flags count, so a plain row leaves its touches to the base
// class.
bool PZTableViewCell::handlesTouches() const {
    if (dataRow_ && (dataRow_->isDeleteable() || dataRow_->isLiveMovable())) return true;
    return table() && table()->isEditing();
}

void PZTableViewCell::touchesBegan(const platform::Touch& touch, const platform::Event& event) {
    if (!handlesTouches()) {
        CellS1::touchesBegan(touch, event);
        return;
    }
    // This highlight also serves as the record, read in touchesEnded, that the touch began here
    // and was not cancelled.
    setHighlighted(true, false);
}

void PZTableViewCell::touchesCancelled(const platform::Touch& touch, const platform::Event& event) {
    if (!handlesTouches()) {
        CellS1::touchesCancelled(touch, event);
        return;
    }
    setHighlighted(false, false);
}

void PZTableViewCell::touchesEnded(const platform::Touch& touch, const platform::Event& event) {
    std::optional<double>& last = lastEndedTouch();
    // The check comes before the choice of handler, so a repeated event reaches neither the base
    // class nor the delegate. The stamp is recorded even when the base class handles the touch.
    if (last && *last == event.timestamp) return;
    last = event.timestamp;
    if (!handlesTouches()) {
        CellS1::touchesEnded(touch, event);
        return;
    }
    // Read before the next line clears it, as the selection test below depends on it.
    const bool wasHighlighted = isHighlighted();
    setHighlighted(false, false);
    platform::TableView* table = this->table();
    if (!table || !table->delegate()) return;
    // A cell the table no longer shows selects nothing.
    const std::optional<platform::IndexPath> path = table->indexPathForCell(this);
    if (!path) return;
    // A cell that lost its highlight still selects its row, unless its accessory type is the
    // disclosure indicator; a highlighted cell selects with any accessory.
    if (wasHighlighted || platform::TableViewCell::accessoryType() != platform::TableViewCellAccessoryType::DisclosureIndicator)
        table->delegate()->tableViewDidSelectRowAtIndexPath(*table, *path);
}
