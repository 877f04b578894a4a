#pragma once
// The rows of the list filter screen: one base, FilterCell, and three cells.
// FilterSegmentedCell shows one show/hide filter as segments;
// FilterGroupCell is the header of the context or tag list (title, count of
// choices, a switch that turns that filter on, and an uncheck-all button
// while the list is open); FilterGroupSubcell is one context or tag, with a
// check mark, its icon and a count badge.
//
// A cell keeps its own copy of its row, without the row's cell and screen;
// the screen hands the row again (setItemDescriptor) when it changes it.
// The cells report the user's actions to their delegate, the screen.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "lists/PZItemDescriptor.hpp"
#include "platform/Control.hpp"
#include "platform/ImageView.hpp"
#include "platform/Label.hpp"
#include "platform/TableViewCell.hpp"
#include "ui/PZCountBadge.hpp"
#include "ui/PZSegmentButton.hpp"
#include "ui/PZTouchableTableDivider.hpp"

class FilterCell;

// What a filter cell reports; every operation is optional (the default does nothing).
class FilterCellProtocol {
public:
    virtual ~FilterCellProtocol() = default;
    virtual void filterCellSegmentedButtonDidChangeValue(FilterCell& cell, std::int32_t value) {}
    virtual void filterCellSwitchDidChangeValue(FilterCell& cell, bool on) {}
    virtual void filterCellButtonPushed(FilterCell& cell) {}
};

class FilterCell : public platform::TableViewCell {
public:
    explicit FilterCell(std::string reuseIdentifier);
    std::string kindName() const override { return "FilterCell"; }

    const std::optional<PZItemDescriptor>& item() const { return item_; }
    // Not retained: the screen outlives its cells' reports.
    FilterCellProtocol* delegate() const { return delegate_; }
    void setDelegate(FilterCellProtocol* d) { delegate_ = d; }

    // Takes a copy of the row (without its cell and screen); each cell shows it.
    virtual void setItemDescriptor(const PZItemDescriptor& item);
    virtual void updateDisplayAnimated(bool animated) {}

protected:
    std::optional<PZItemDescriptor> item_;
    FilterCellProtocol* delegate_ = nullptr;
};

// One show/hide filter: its title and its segments.
class FilterSegmentedCell : public FilterCell {
public:
    static constexpr double kRowHeight = 60;
    FilterSegmentedCell();
    std::string kindName() const override { return "FilterSegmentedCell"; }

    const std::shared_ptr<PZSegmentButton>& segmentedControl() const { return segmentedControl_; }
    const std::shared_ptr<platform::Label>& titleLabel() const { return titleLabel_; }

    // The segment the preferences choose for a filter row's list type.
    static std::int32_t selectedSegmentForListType(std::int32_t listType);

    void setItemDescriptor(const PZItemDescriptor& item) override;
    void updateDisplayAnimated(bool animated) override;

private:
    void showSelection();
    std::shared_ptr<platform::Label> titleLabel_;
    std::shared_ptr<PZSegmentButton> segmentedControl_;
};

// The header of the context or tag list.
class FilterGroupCell : public FilterCell {
public:
    static constexpr double kRowHeight = 43;
    explicit FilterGroupCell(std::string reuseIdentifier = "GroupCellContext");
    std::string kindName() const override { return "FilterGroupCell"; }

    const std::shared_ptr<PZDisclosureTriangle>& directionIndicator() const { return directionIndicator_; }
    const std::shared_ptr<platform::Label>& title() const { return title_; }
    const std::shared_ptr<platform::Switch>& disableSwitch() const { return disableSwitch_; }
    const std::shared_ptr<platform::Label>& filterCount() const { return filterCount_; }
    const std::shared_ptr<platform::Button>& uncheckAllButton() const { return uncheckAllButton_; }
    const std::shared_ptr<platform::View>& group() const { return group_; }
    const std::shared_ptr<platform::View>& topLine() const { return topLine_; }
    const std::shared_ptr<platform::View>& bottomLine() const { return bottomLine_; }

    void setItemDescriptor(const PZItemDescriptor& item) override;
    void updateDisplayAnimated(bool animated) override;
    // Drawing shows the row as it stands.
    void layoutSubviews() override { updateDisplayAnimated(false); }

private:
    std::shared_ptr<PZDisclosureTriangle> directionIndicator_;
    std::shared_ptr<platform::Label> title_;
    std::shared_ptr<platform::Switch> disableSwitch_;
    std::shared_ptr<platform::Label> filterCount_;
    std::shared_ptr<platform::Button> uncheckAllButton_;
    std::shared_ptr<platform::View> group_;
    std::shared_ptr<platform::View> topLine_;
    std::shared_ptr<platform::View> bottomLine_;
};

// One context or tag of a list.
class FilterGroupSubcell : public FilterCell {
public:
    FilterGroupSubcell();
    ~FilterGroupSubcell() override;
    std::string kindName() const override { return "FilterGroupSubcell"; }

    // 33; with multi-line titles on, the bold 17 pt title's height within
    // the cell width less the margins, plus 8, at least 33.
    static double heightForRowWithItemDescripter(const PZItemDescriptor& item, double cellWidth);

    const std::shared_ptr<platform::ImageView>& checkmark() const { return checkmark_; }
    const std::shared_ptr<platform::ImageView>& checkmarkDisabled() const { return checkmarkDisabled_; }
    const std::shared_ptr<platform::Label>& title() const { return title_; }
    const std::shared_ptr<platform::ImageView>& groupIcon() const { return groupIcon_; }
    const std::shared_ptr<PZCountBadge>& countBadge() const { return countBadge_; }
    const std::shared_ptr<platform::View>& line() const { return line_; }
    bool checked() const { return checked_; }

    void setItemDescriptor(const PZItemDescriptor& item) override;
    void updateDisplayAnimated(bool animated) override;
    void layoutSubviews() override { updateDisplayAnimated(false); }

private:
    std::shared_ptr<platform::ImageView> checkmark_;
    std::shared_ptr<platform::ImageView> checkmarkDisabled_;
    std::shared_ptr<platform::Label> title_;
    std::shared_ptr<platform::ImageView> groupIcon_;
    std::shared_ptr<PZCountBadge> countBadge_;
    std::shared_ptr<platform::View> line_;
    bool checked_ = false;
};
