/*
 * Lays out a cell with two stacked labels and slides the title as the subtitle comes and goes. The
 * factory registers a builder on first use and loads a fresh cell through it. setSubtitle keeps
 * the wanted text apart from the label's text, because a label being hidden holds its old words
 * until the animation ends.
 */
#include "screens/editing/ManualLocationCell.hpp"

#include "platform/ViewController.hpp"
#include "ui/PZInterfaceFiles.hpp"

ManualLocationCell::ManualLocationCell(std::string reuseIdentifier)
    : platform::TableViewCell(platform::TableViewCellStyle::Default, std::move(reuseIdentifier)),
      titleLabel_(std::make_shared<platform::Label>(platform::Rect(10, 11, 260, 22))),
      subtitleLabel_(std::make_shared<platform::Label>(platform::Rect(10, 26, 260, 15))) {
    titleLabel_->setFont(platform::Font::boldSystemFont(17));
    subtitleLabel_->setFont(platform::Font::systemFont(13));
    subtitleLabel_->setHidden(true);
    titleLabel_->setAutoresizingMask(platform::AutoresizingFlexibleWidth);
    subtitleLabel_->setAutoresizingMask(platform::AutoresizingFlexibleWidth);
    contentView().addSubview(titleLabel_);
    contentView().addSubview(subtitleLabel_);
}

void ManualLocationCell::registerInterfaceFile() {
    platform::InterfaceFile::registerBuilder(kInterfaceFile, [](platform::Object* owner) {
        auto cell = std::make_shared<ManualLocationCell>();
        // The factory below loads with a null owner, so the cast gives null and the cell travels
        // back through the returned list alone.
        if (auto* outletOwner = dynamic_cast<PZCellOutletOwner*>(owner)) outletOwner->setTableViewCell(cell);
        return std::vector<std::shared_ptr<platform::Object>>{cell};
    });
}

std::shared_ptr<ManualLocationCell> ManualLocationCell::manualLocationCell() {
    if (!platform::InterfaceFile::exists(kInterfaceFile)) registerInterfaceFile();
    return platform::InterfaceFile::loadFirst<ManualLocationCell>(kInterfaceFile, nullptr);
}

void ManualLocationCell::setSubtitle(const std::string& text) {
    subtitleString_ = text;
    auto frame = titleLabel_->frame();
    if (!text.empty()) {
        subtitleLabel_->setText(text);
        platform::ViewAnimation::animate(kAnimationDuration, [this, frame] {
            titleLabel_->setFrame(platform::Rect(frame.x(), kTitleTopWithSubtitle, frame.width(), frame.height()));
            subtitleLabel_->setHidden(false);
        });
        return;
    }
    // For a 44-point cell and the 22-point title this gives (44 - 22) / 2 = 11, the top set in the
    // constructor.
    const double middle = (bounds().height() - frame.height()) / 2;
    // Weak, so the completion does not keep the cell alive. It reads subtitleString_ instead of
    // this call's empty text, so a subtitle set during the 0.3 seconds is not wiped.
    std::weak_ptr<platform::Object> weak = weak_from_this();
    platform::ViewAnimation::animate(
        kAnimationDuration,
        [this, frame, middle] {
            titleLabel_->setFrame(platform::Rect(frame.x(), middle, frame.width(), frame.height()));
            subtitleLabel_->setHidden(true);
        },
        [weak](bool) {
            // The text kept by the latest call, when the cell is still there.
            if (auto self = std::static_pointer_cast<ManualLocationCell>(weak.lock()))
                self->subtitleLabel_->setText(self->subtitleString_);
        });
}
