/*
 * Builds a list row from four fixed subviews and fills them from an item descriptor. Setting a
 * descriptor stores a detached copy, passes its title through the virtual setTitle, then picks the
 * theme's icons. Accessory types are shown by two icon views of the cell itself, while a custom
 * accessory view is placed separately and leaves those icons alone.
 */
#include "ui/CellS1.hpp"

#include <unicode/unistr.h>

#include "ui/PZStyle.hpp"

CellS1::CellS1(std::string reuseIdentifier)
    : CellBaseS1(platform::TableViewCellStyle::Default, std::move(reuseIdentifier)),
      groupIcon_(std::make_shared<platform::ImageView>(platform::Rect(10, 12, 20, 20))),
      titleLabel_(std::make_shared<platform::Label>(platform::Rect(38, 11, 233, 21))),
      disclosureIcon_(std::make_shared<platform::ImageView>(platform::Image::imageNamed("cell_disclosure.png"))),
      checkmarkIcon_(std::make_shared<platform::ImageView>(platform::Image::imageNamed("cell_checkmark.png"))) {
    titleLabel_->setFont(PZStyle::pzStyle().pzTableViewCellFontForCellPart(1));
    titleLabel_->setBackgroundColor(std::nullopt);
    // The two icons overlap (x 283 to 293 and 280 to 294), so showing one has to hide the other.
    disclosureIcon_->setFrame(platform::Rect(283, 15, 10, 14));
    checkmarkIcon_->setFrame(platform::Rect(280, 15, 14, 14));
    disclosureIcon_->setHidden(true);
    checkmarkIcon_->setHidden(true);
    disclosureIcon_->setTextPicture(">");
    checkmarkIcon_->setTextPicture("✓");
    contentView().addSubview(groupIcon_);
    contentView().addSubview(titleLabel_);
    contentView().addSubview(disclosureIcon_);
    contentView().addSubview(checkmarkIcon_);
}

void CellS1::setTitle(std::string title) {
    title_ = std::move(title);
    titleLabel_->setText(title_);
    setAccessibilityLabel(title_);
}

void CellS1::setItemDescriptor(std::optional<PZItemDescriptor> d) {
    if (!d) {
        itemDescriptor_.reset();
        return;
    }
    itemDescriptor_ = d->withoutOwners();
    // A row without a title blanks the label, so a reused cell does not keep the text of its
    // earlier row.
    setTitle(itemDescriptor_->title().value_or(""));
    if (itemDescriptor_->type() == PZItemKindMore) {
        groupIcon_->setImage(nullptr);
        groupIcon_->setHighlightedImage(nullptr);
        return;
    }
    const PZStyle& style = PZStyle::pzStyle();
    groupIcon_->setImage(style.displayListIconForType(itemDescriptor_->displayListTypeRaw(), 0));
    groupIcon_->setHighlightedImage(style.displayListIconHighlightedForType(itemDescriptor_->displayListTypeRaw(), 0));
}

void CellS1::setAccView(std::shared_ptr<platform::View> v) {
    if (accView_) accView_->removeFromSuperview();
    accView_ = std::move(v);
    if (accView_) {
        platform::Rect frame = accView_->frame();
        // Ten points from the right edge and centred vertically: a 20 by 20 view in a 320 by 44
        // content view lands at x 290, y 12.
        frame.origin.x = contentView().bounds().width() - frame.width() - 10;
        frame.origin.y = (contentView().bounds().height() - frame.height()) / 2;
        accView_->setFrame(frame);
        accView_->setAutoresizingMask(platform::AutoresizingFlexibleLeftMargin);
        contentView().addSubview(accView_);
    }
}

void CellS1::setAccessoryType(int type) {
    // Done before the switch, so types that leave the icons alone still clear the platform's
    // accessory.
    platform::TableViewCell::setAccessoryType(platform::TableViewCellAccessoryType::None);
    switch (type) {
        case 0:
            disclosureIcon_->setHidden(true);
            checkmarkIcon_->setHidden(true);
            break;
        case 1:
            disclosureIcon_->setHidden(false);
            checkmarkIcon_->setHidden(true);
            break;
        case 3:
            checkmarkIcon_->setHidden(false);
            disclosureIcon_->setHidden(true);
            break;
        default:
            break;
    }
}

std::string CellS1::upperCased(const std::string& text) {
    std::string out;
    // Case mapping can change the length ("ß" becomes "SS"), so offsets into the input do not hold
    // for the result.
    icu::UnicodeString::fromUTF8(text).toUpper().toUTF8String(out);
    return out;
}
