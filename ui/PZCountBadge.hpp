#pragma once
// The count badges: small screens showing how many tasks a list holds, read
// from the count pairs the badge manager keeps and refreshed when it
// announces new counts. Three kinds: the ordinary badge (1), the group-total
// badge (2, always the total) and the hidden-tasks badge (3, the tasks the
// filters hide). The badged table cell holds one and centres the view that
// contains it. Main thread only.

#include <cstdint>
#include <optional>
#include <string>

#include "lists/ListSelectionProperties.hpp"
#include "lists/PZItemDescriptor.hpp"
#include "platform/ImageView.hpp"
#include "platform/Label.hpp"
#include "platform/ViewController.hpp"
#include "services/PZBadgeCounts.hpp"

class PZCountBadge : public platform::ViewController {
public:
    enum BadgeType : int { Ordinary = 1, GroupTotal = 2, Hidden = 3 };

    PZCountBadge();
    ~PZCountBadge() override;

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidUnload() override;

    int badgeType() const { return badgeType_; }
    const std::shared_ptr<platform::ImageView>& badge() const { return badge_; }
    const std::shared_ptr<platform::Label>& countLabel() const { return countLabel_; }
    bool showing() const { return showing_; }
    bool dirty() const { return dirty_; }
    bool allocated() const { return allocated_; }

    // The list counted (kept without its screen and cell): marks the badge
    // dirty, turns automatic updates on and updates the text.
    const std::optional<PZItemDescriptor>& descriptor() const { return descriptor_; }
    void setDescriptor(const PZItemDescriptor& descriptor);
    // Counts no list any more: the badge hides (counts -1 and -1).
    void clearDescriptor();
    bool showSubtasks() const { return showSubtasks_; }
    void setShowSubtasks(bool show);
    std::int32_t taskCount() const { return taskCount_; }
    std::int32_t taskDisplayedCount() const { return taskDisplayedCount_; }
    // 1 centred, 2 right-aligned, others left-aligned, within the badge view's frame.
    int alignment() const { return alignment_; }
    void setAlignment(int alignment) { alignment_ = alignment; }
    const std::optional<ListSelectionProperties>& selectionProperties() const { return selectionProperties_; }
    void setSelectionProperties(std::optional<ListSelectionProperties> p) { selectionProperties_ = std::move(p); }
    bool dimmed() const { return dimmed_; }
    void setDimmed(bool dimmed);
    bool doAutomaticUpdates() const { return doAutomaticUpdates_; }
    // Observes the count notifications of the badge's list (see the .cpp).
    void setAutomaticUpdates(bool on);
    // The spoken label of the badge.
    const std::string& badgeAccessibilityLabel() const { return accessibilityLabel_; }

    void updateBadgeString();
    void setBadgeString(const std::string& text);
    void updateBadgeBackground();

    // The width a badge needs for a count pair: 0 for a total of 0 or less,
    // else the text's width + 10, between 24 and 80.
    static double widthForBadgeCount(const PZBadgeCounts& counts);
    int count() const { return 0; }
    double width();

protected:
    void setBadgeType(int type) { badgeType_ = type; }

private:
    PZBadgeCounts currentCounts() const;
    void observe(const char* name);
    // The lists whose badge follows the main counts for as long as it lives.
    bool followsMainBadges() const;

    int badgeType_ = Ordinary;
    std::shared_ptr<platform::ImageView> badge_;
    std::shared_ptr<platform::Label> countLabel_;
    bool showing_ = false;
    bool dirty_ = false;
    std::optional<PZItemDescriptor> descriptor_;
    bool showSubtasks_ = false;
    std::int32_t taskCount_ = -1;
    std::int32_t taskDisplayedCount_ = -1;
    int alignment_ = 2;
    std::optional<ListSelectionProperties> selectionProperties_;
    bool dimmed_ = false;
    bool doAutomaticUpdates_ = false;
    bool allocated_ = false;
    std::string accessibilityLabel_;
};

// Always shows the list's total.
class PZGroupTotalBadge : public PZCountBadge {
public:
    PZGroupTotalBadge() { setBadgeType(GroupTotal); }
};

// Shows how many of the list's tasks the filters hide.
class PZHiddenBadge : public PZCountBadge {
public:
    PZHiddenBadge() {
        setBadgeType(Hidden);
        setAutomaticUpdates(true);
    }
};
