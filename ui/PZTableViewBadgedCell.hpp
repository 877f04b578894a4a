#pragma once
// The badged cell: title, disclosure indicator and a count badge, whose view
// is centred vertically above the shadow.

#include <memory>

#include "ui/PZCountBadge.hpp"
#include "ui/PZTableViewCell.hpp"

class PZTableViewBadgedCell : public PZTableViewCell {
public:
    explicit PZTableViewBadgedCell(std::string reuseIdentifier = "PZTableViewBadgedCell")
        : PZTableViewCell(std::move(reuseIdentifier)) {}

    const std::shared_ptr<PZCountBadge>& countBadge() const { return countBadge_; }
    void setCountBadge(std::shared_ptr<PZCountBadge> badge) { countBadge_ = std::move(badge); }
    // The view holding the badge.
    const std::shared_ptr<platform::View>& badgeView() const { return badgeView_; }
    void setBadgeView(std::shared_ptr<platform::View> view) { badgeView_ = std::move(view); }

    void layoutSubviews() override;

private:
    std::shared_ptr<PZCountBadge> countBadge_;
    std::shared_ptr<platform::View> badgeView_;
};
