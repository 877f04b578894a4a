#include "ui/PZCountBadge.hpp"

#include "platform/ImageView.hpp"
#include "ui/PZStyle.hpp"

void PZCountBadge::loadView() {
    auto badge = std::make_shared<platform::ImageView>(PZStyle::pzStyle().badgeBackgroundImage());
    badge->setFrame(platform::Rect(0, 0, 29, 20));
    setView(badge);
}
