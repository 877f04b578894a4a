/*
 * Draws the rows of the task filter list: a segmented choice, a group header with a switch, and a
 * checkable entry with a count badge. Each cell keeps an item descriptor and redraws from it, the
 * first two also reading the current filter preferences. User actions on the segments, switch and
 * button are passed to the delegate; the cells do not write preferences themselves. A descriptor
 * has to be set before a display update, which otherwise returns without doing anything.
 */
#include "screens/tasklists/FilterCell.hpp"

#include <algorithm>
#include <cstdio>

#include "platform/Font.hpp"
#include "services/PZBadgeCountManager.hpp"
#include "shell/PZLocalization.hpp"
#include "shell/PZPrefs.hpp"
#include "ui/PZStyle.hpp"

using platform::Rect;

namespace {

// The segment titles of a filter row's list type (none for another type).
std::vector<std::string> segmentTitles(std::int32_t listType) {
    // The position of each title is the segment index that selectedSegmentForListType returns, so
    // the two switches must agree. "HIDE" is last in each list: index 2 for completed tasks and 1
    // for the others.
    switch (listType) {
        case PZListTypeCompletedFilter: return {localized("ALL"), localized("RECENT"), localized("HIDE")};
        case PZListTypePriority:
        case PZListTypeFutureFilter:
        case PZListTypeStatus: return {localized("SHOW"), localized("HIDE")};
        case PZListTypeSubtasks: return {localized("INLINE"), localized("HIDE")};
        default: return {};
    }
}

}  // namespace

// --- FilterCell -------------------------------------------------------------------------------

FilterCell::FilterCell(std::string reuseIdentifier)
    : platform::TableViewCell(platform::TableViewCellStyle::Default, std::move(reuseIdentifier)) {}

// What the cell keeps is the result of withoutOwners, not the descriptor passed in. Later display
// updates read this stored item, so a changed descriptor has to be set again to be seen.
void FilterCell::setItemDescriptor(const PZItemDescriptor& item) { item_ = item.withoutOwners(); }

// --- FilterSegmentedCell ----------------------------------------------------------------------

FilterSegmentedCell::FilterSegmentedCell()
    : FilterCell("FilterSegmentedCell"),
      titleLabel_(std::make_shared<platform::Label>(Rect(12, 6, 296, 20))),
      segmentedControl_(std::make_shared<PZSegmentButton>(Rect(12, 28, 296, 26))) {
    setSelectionStyle(platform::TableViewCellSelectionStyle::None);
    titleLabel_->setBackgroundColor(std::nullopt);
    contentView().addSubview(titleLabel_);
    contentView().addSubview(segmentedControl_);
    segmentedControl_->addTarget(
        this,
        [this](platform::Control&) {
            // The spoken label is refreshed before the delegate is told, so it already names the
            // new segment, whatever the delegate does next. The delegate is told even when no item
            // is set.
            const std::int32_t index = segmentedControl_->selectedSegmentIndex();
            if (item_)
                setAccessibilityLabel(item_->title().value_or("") + ":" +
                                      segmentedControl_->titleForSegmentAtIndex(index).value_or(""));
            if (delegate_) delegate_->filterCellSegmentedButtonDidChangeValue(*this, index);
        },
        platform::ControlEventValueChanged);
}

std::int32_t FilterSegmentedCell::selectedSegmentForListType(std::int32_t listType) {
    switch (listType) {
        // The completed filter's preference is itself the index, so a value of 1 selects "RECENT".
        // The other types have two segments, and a filter that is on maps to 1, "HIDE".
        case PZListTypeCompletedFilter: return static_cast<std::int32_t>(PZPrefs::shouldFilterCompleted());
        case PZListTypePriority: return PZPrefs::shouldFilterNegative() ? 1 : 0;
        case PZListTypeFutureFilter: return PZPrefs::shouldFilterFutureTasks() ? 1 : 0;
        case PZListTypeStatus: return PZPrefs::shouldFilterDeferred() ? 1 : 0;
        case PZListTypeSubtasks: return PZPrefs::shouldFilterSubtasks() ? 1 : 0;
        default: return 0;
    }
}

void FilterSegmentedCell::setItemDescriptor(const PZItemDescriptor& item) {
    FilterCell::setItemDescriptor(item);
    titleLabel_->setText(item.title().value_or(""));
    segmentedControl_->setEnabled(item.enabled());
    titleLabel_->setEnabled(item.enabled());
    // The titles go in before the sizes, images and selection, because showSelection looks up the
    // title of the selected segment for the accessibility label. Equal widths are requested for
    // all types except the completed filter, the one with three segments.
    segmentedControl_->setSegmentTitles(segmentTitles(item.displayListType()));
    segmentedControl_->udpateButtonSizesWithEqualWidths(item.displayListType() != PZListTypeCompletedFilter);
    segmentedControl_->updateButtonImages();
    showSelection();
}

void FilterSegmentedCell::showSelection() {
    if (!item_) return;
    // The selection comes from the preferences, not from the descriptor, so this also brings the
    // control back in line after a preference changed elsewhere.
    segmentedControl_->setSelectedSegmentIndex(selectedSegmentForListType(item_->displayListType()));
    segmentedControl_->updateButtonStates();
    const std::string segment =
        segmentedControl_->titleForSegmentAtIndex(segmentedControl_->selectedSegmentIndex()).value_or("");
    // The title and segment are joined with a colon: "Priority" with its second segment selected
    // reads "Priority:HIDE" when the texts are untranslated.
    setAccessibilityLabel(item_->title().value_or("") + ":" + segment);
}

// Refreshes the enabled state, title and selection but keeps the segment titles. A change of list
// type therefore has to go through setItemDescriptor. The animation flag is ignored.
void FilterSegmentedCell::updateDisplayAnimated(bool) {
    if (!item_) return;
    segmentedControl_->setEnabled(item_->enabled());
    titleLabel_->setEnabled(item_->enabled());
    titleLabel_->setText(item_->title().value_or(""));
    showSelection();
}

// --- FilterGroupCell --------------------------------------------------------------------------

FilterGroupCell::FilterGroupCell(std::string reuseIdentifier)
    : FilterCell(std::move(reuseIdentifier)),
      directionIndicator_(std::make_shared<PZDisclosureTriangle>(Rect(10, 15, 13, 13))),
      title_(std::make_shared<platform::Label>(Rect(30, 11, 150, 21))),
      disableSwitch_(std::make_shared<platform::Switch>(Rect(45, 8, 79, 27))),
      filterCount_(std::make_shared<platform::Label>(Rect(0, 11, 40, 21))),
      uncheckAllButton_(std::make_shared<platform::Button>(Rect(210, 8, 100, 27))),
      group_(std::make_shared<platform::View>(Rect(186, 0, 124, 43))),
      topLine_(std::make_shared<platform::View>(Rect(0, 0, 320, 1))),
      bottomLine_(std::make_shared<platform::View>(Rect(0, 42, 320, 1))) {
    title_->setBackgroundColor(std::nullopt);
    filterCount_->setBackgroundColor(std::nullopt);
    // The count and switch share one container so that updateDisplayAnimated can fade them
    // together. The container spans 186 to 310 and the button 210 to 310, so they overlap and only
    // one of them should be visible at a time.
    group_->addSubview(filterCount_);
    group_->addSubview(disableSwitch_);
    for (const auto& [name, state] : {std::pair{"uncheck_all_button.png", unsigned(platform::ControlStateNormal)},
                                      std::pair{"uncheck_all_button_highlighted.png",
                                                unsigned(platform::ControlStateHighlighted)}}) {
        // A missing image leaves that state without a background; the button still works and keeps
        // its title.
        if (auto image = platform::Image::imageNamed(name))
            uncheckAllButton_->setBackgroundImage(
                image->stretchableImageWithLeftCapWidth(5, static_cast<int>(image->size().height)), state);
    }
    uncheckAllButton_->setTitle(localized("Uncheck All"));
    // Starts invisible; updateDisplayAnimated reveals it when the group has subgroups and its
    // filter is active.
    uncheckAllButton_->setAlpha(0);
    contentView().addSubview(topLine_);
    contentView().addSubview(directionIndicator_);
    contentView().addSubview(title_);
    contentView().addSubview(group_);
    contentView().addSubview(uncheckAllButton_);
    contentView().addSubview(bottomLine_);
    disableSwitch_->addTarget(
        this,
        [this](platform::Control&) {
            // The switch has already changed when this runs, so the delegate receives the new
            // value.
            if (delegate_) delegate_->filterCellSwitchDidChangeValue(*this, disableSwitch_->isOn());
        },
        platform::ControlEventValueChanged);
    uncheckAllButton_->addTarget(
        this,
        [this](platform::Control&) {
            if (delegate_) delegate_->filterCellButtonPushed(*this);
        },
        platform::ControlEventTouchUpInside);
}

// Only the switch is set here. Unlike the other two cells, this one leaves its title, count and
// arrow until updateDisplayAnimated is called.
void FilterGroupCell::setItemDescriptor(const PZItemDescriptor& item) {
    FilterCell::setItemDescriptor(item);
    disableSwitch_->setOn(item.on());
}

void FilterGroupCell::updateDisplayAnimated(bool) {
    if (!item_) return;
    const std::int32_t type = item_->displayListType();
    // Whether the filter is active comes from the disable preferences, negated, and not from the
    // descriptor. A type other than tag or context keeps its old title and counts as inactive.
    bool active = false;
    if (type == PZListTypeTag) {
        title_->setText(localized("Tags"));
        active = !PZPrefs::shouldDisableTagsFilter();
    } else if (type == PZListTypeContext) {
        title_->setText(localized("Context"));
        active = !PZPrefs::shouldDisableContextFilter();
    }
    // The longest result is "(-2147483648)", 13 characters plus the terminator, so 24 bytes are
    // enough for a 32-bit count.
    char countText[24];
    std::snprintf(countText, sizeof countText, "(%d)", item_->filterCount());
    const bool enabled = item_->enabled();
    // The title's state stands for the switch too, which works because the two are changed
    // together here. Code that enables just one of them would break this test.
    if (enabled != title_->isEnabled()) {
        title_->setEnabled(enabled);
        disableSwitch_->setEnabled(enabled);
    }
    // The count and button need an enabled row as well as an active filter, whereas the title and
    // switch above follow the row alone.
    filterCount_->setEnabled(enabled && active);
    uncheckAllButton_->setEnabled(enabled && active);
    // For this type the enabled states are already updated, but the arrow, fading, switch position
    // and count text stay as they were.
    if (type == 109) return;
    // (The change is animated over 0.3 s on a device; here it shows at once.)
    if (item_->subgroupCount() > 0) {
        // With subgroups showing, an active filter swaps the count and switch for the "Uncheck
        // All" button. The hidden switch also stops taking touches, since the button lies over the
        // same area. An inactive filter keeps the switch visible and usable, so it can be turned
        // on.
        directionIndicator_->setState(1);
        uncheckAllButton_->setAlpha(active ? 1 : 0);
        group_->setAlpha(active ? 0 : 1);
        disableSwitch_->setUserInteractionEnabled(!active);
    } else {
        directionIndicator_->setState(0);
        uncheckAllButton_->setAlpha(0);
        group_->setAlpha(1);
        disableSwitch_->setUserInteractionEnabled(true);
        // Sets the switch only when it disagrees with the preference, so a switch the user has
        // just moved is not set a second time.
        if (disableSwitch_->isOn() != active) disableSwitch_->setOn(active);
        filterCount_->setText(countText);
    }
}

// --- FilterGroupSubcell -----------------------------------------------------------------------

FilterGroupSubcell::FilterGroupSubcell()
    : FilterCell("GroupSubcell"),
      checkmark_(std::make_shared<platform::ImageView>(platform::Image::imageNamed("filter_checkmark.png"))),
      checkmarkDisabled_(
          std::make_shared<platform::ImageView>(platform::Image::imageNamed("filter_checkmark_disabled.png"))),
      title_(std::make_shared<platform::Label>(Rect(62, 6, 180, 21))),
      groupIcon_(std::make_shared<platform::ImageView>(Rect(36, 6, 20, 20))),
      countBadge_(std::make_shared<PZCountBadge>()),
      line_(std::make_shared<platform::View>(Rect(10, 32, 300, 1))) {
    // Both marks occupy the same frame, so at most one may be visible; updateDisplayAnimated picks
    // it from the checked and enabled states.
    checkmark_->setFrame(Rect(12, 9, 14, 14));
    checkmarkDisabled_->setFrame(Rect(12, 9, 14, 14));
    checkmark_->setHidden(true);
    checkmarkDisabled_->setHidden(true);
    // As drawn in the terminal: the grey mark of a disabled row in brackets.
    checkmark_->setTextPicture("✓");
    checkmarkDisabled_->setTextPicture("(✓)");
    title_->setBackgroundColor(std::nullopt);
    // The flexible left margin keeps the badge at a fixed distance from the right edge when the
    // cell is wider than the layout given here.
    auto holder = std::make_shared<platform::View>(Rect(250, 6, 50, 20));
    holder->setAutoresizingMask(platform::AutoresizingFlexibleLeftMargin);
    holder->addSubview(countBadge_->view());
    contentView().addSubview(checkmark_);
    contentView().addSubview(checkmarkDisabled_);
    contentView().addSubview(groupIcon_);
    contentView().addSubview(title_);
    contentView().addSubview(holder);
    contentView().addSubview(line_);
}

// Ends the badge's automatic updates together with the cell. The badge is held by shared pointer
// and could otherwise live on and keep updating.
FilterGroupSubcell::~FilterGroupSubcell() { countBadge_->setAutomaticUpdates(false); }

double FilterGroupSubcell::heightForRowWithItemDescripter(const PZItemDescriptor& item, double cellWidth) {
    constexpr double kMinimum = 33;
    if (!PZPrefs::multiline()) return kMinimum;
    const double margin = PZStyle::isTablet() ? 32 : 10;
    // The text width is the cell width less both margins and 12 more. A 320-point cell leaves 288
    // on a phone and 244 on a tablet. The height limit of 100000 is in effect no limit, so the
    // title wraps as often as it needs.
    const double width = cellWidth - 2 * margin - 12;
    const double height = platform::TextMeasure::sizeWithFont(item.title().value_or(""),
                                                              platform::Font::boldSystemFont(17),
                                                              platform::Size{width, 100000})
                              .height;
    // Adds 8 points of padding but never goes below 33. A text 21 high gives 29 and so 33, while
    // one 42 high gives 50. With the multiline preference off, the early return above skips the
    // measuring.
    return std::max(kMinimum, height + 8);
}

void FilterGroupSubcell::setItemDescriptor(const PZItemDescriptor& item) {
    FilterCell::setItemDescriptor(item);
    // The order matters: the badge gets its descriptor first, then the shared manager recalculates
    // the counts, and only then is the row drawn, because drawing reads the badge's accessibility
    // label.
    countBadge_->setDescriptor(*item_);
    PZBadgeCountManager::sharedObject().recalculateBadgeCounts();
    updateDisplayAnimated(false);
}

void FilterGroupSubcell::updateDisplayAnimated(bool) {
    if (!item_) return;
    const bool enabled = item_->enabled();
    title_->setText(item_->title().value_or(""));
    // Copies the descriptor's state into the cell, so the marks below follow the descriptor and
    // not an earlier display.
    checked_ = item_->on();
    const PZStyle& style = PZStyle::pzStyle();
    const std::int32_t type = item_->displayListType();
    groupIcon_->setImage(enabled ? style.displayListIconForType(type, 0) : style.displayListIconDimmedForType(type, 0));
    // (Marks and icon change over 0.25 s on a device; here at once.)
    checkmark_->setHidden(!(checked_ && enabled));
    // A checked row shows the normal mark when enabled and the grey one when disabled; an
    // unchecked row shows neither.
    checkmarkDisabled_->setHidden(!(checked_ && !enabled));
    checkmark_->setUserInteractionEnabled(enabled);
    title_->setEnabled(enabled);
    countBadge_->setDimmed(!enabled);
    setAccessibilityLabel(item_->title().value_or("") + ", " + countBadge_->badgeAccessibilityLabel() + ", " +
                          localized(checkmark_->isHidden() ? "Unchecked" : "Checked"));
}
