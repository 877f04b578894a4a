/*
 * Restyles the bar once, on its first draw, by finding the platform's own parts among the direct
 * subviews by type. The constructors only turn opacity off; drawRect runs restyle and the
 * initialised_ flag records that it has.
 */
#include "ui/PZSearchBar.hpp"

#include "platform/Image.hpp"
#include "platform/ImageView.hpp"

PZSearchBar::PZSearchBar() { setOpaque(false); }

PZSearchBar::PZSearchBar(const platform::Rect& frame) : platform::SearchBar(frame) { setOpaque(false); }

void PZSearchBar::drawRect(const platform::Rect& rect) {
    platform::SearchBar::drawRect(rect);
    // Without this return each draw would insert one more image view into the field.
    if (initialised_) return;
    restyle();
    initialised_ = true;
}

void PZSearchBar::restyle() {
    setBackgroundColor(platform::Color::clear());
    // The walk may insert into a field: iterate over a copy of the list.
    const std::vector<std::shared_ptr<platform::View>> subviews = this->subviews();
    for (const auto& subview : subviews) {
        if (dynamic_cast<platform::SearchBarBackground*>(subview.get())) subview->setAlpha(0);
        auto* field = dynamic_cast<platform::TextField*>(subview.get());
        // A field without subviews has no background whose frame could be taken, and front() on an
        // empty list is undefined.
        if (!field || field->subviews().empty()) continue;
        const std::shared_ptr<platform::View> fieldBackground = field->subviews().front();
        auto image = platform::Image::imageNamed("task_list_text_field.png");
        auto styled = std::make_shared<platform::ImageView>(image ? image->stretchableImageWithLeftCapWidth(5, 5)
                                                                  : nullptr);
        styled->setFrame(fieldBackground->frame());
        styled->setAutoresizingMask(platform::AutoresizingFlexibleLeftMargin | platform::AutoresizingFlexibleWidth |
                                    platform::AutoresizingFlexibleRightMargin | platform::AutoresizingFlexibleTopMargin |
                                    platform::AutoresizingFlexibleHeight | platform::AutoresizingFlexibleBottomMargin);
        // Index 1 lies just above the old background at 0 and below the field's other subviews.
        field->insertSubview(styled, 1);
        fieldBackground->setAlpha(0);
        break;
    }
}
