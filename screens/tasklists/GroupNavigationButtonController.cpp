/*
 * Builds the buttons of the group column and keeps them in step with their items. loadView creates
 * the parts both kinds share and passes the new view to addParts, where the large kind adds its
 * badge. setListItem loads the view, stores the item, tags the button and calls updateDisplay,
 * which starts with showItem and goes no further when the item is missing or disabled. The
 * controller's own press actions only recolour the title; opening a list is left to the action
 * given to setTarget.
 */
#include "screens/tasklists/GroupNavigationButtonController.hpp"

#include <algorithm>

#include "platform/Font.hpp"
#include "services/PZBadgeCountManager.hpp"
#include "shell/PZLocalization.hpp"
#include "ui/PZStyle.hpp"

using platform::Rect;

namespace {

constexpr double kTitleHeight = 14;
constexpr double kButtonBadgeWidth = 29;
constexpr double kButtonBadgeHeight = 20;

}  // namespace

// --- the view --------------------------------------------------------------------------------

void GroupNavigationButtonView::setSeparatorHidden(bool hidden) {
    // An unchanged value asks for no redraw.
    if (separatorHidden_ == hidden) return;
    separatorHidden_ = hidden;
    setNeedsDisplay();
}

void GroupNavigationButtonView::setSelected(bool selected) {
    if (selected_ == selected) return;
    selected_ = selected;
    setNeedsDisplay();
}

void GroupNavigationButtonView::drawRect(const Rect&) {
    if (separatorHidden_ || isHidden()) return;
    auto* context = platform::GraphicsContext::current();
    if (!context) return;
    const auto& color = PZStyle::pzStyle().iPadGroupNavigatorButtonSeparatorColor();
    context->setStrokeColor(color.value_or(platform::Color::clear()));
    // The line runs inside the bounds: a view 67 wide and 48 high gets it at y 47, from x 0 to x
    // 66.
    const double bottom = bounds().height() - 1;
    context->moveTo(0, bottom);
    context->lineTo(bounds().width() - 1, bottom);
    context->strokePath();
}

// Both parts are held weakly, so the view does not keep them alive; textPicture locks them at each
// use and leaves out one that is gone.
void GroupNavigationButtonView::setShownParts(std::weak_ptr<platform::Label> title, std::weak_ptr<PZCountBadge> badge) {
    title_ = std::move(title);
    badge_ = std::move(badge);
}

std::string GroupNavigationButtonView::textPicture() const {
    auto title = title_.lock();
    std::string text = title ? title->text() : std::string();
    // The badge counts only if it is loaded, shown and has text; isViewLoaded comes first so that
    // asking for the picture does not load the badge's view. A title "Hotlist" with a count of 5
    // gives "Hotlist", then " (5)" on the next line.
    if (auto badge = badge_.lock(); badge && badge->isViewLoaded() && !badge->view()->isHidden() && badge->countLabel() &&
                                    !badge->countLabel()->isHidden() && !badge->countLabel()->text().empty())
        text += "\n (" + badge->countLabel()->text() + ")";
    return text;
}

// --- the button ------------------------------------------------------------------------------

GroupNavigationButtonController::GroupNavigationButtonController() = default;

GroupNavigationButtonController::~GroupNavigationButtonController() {
    // The press actions capture this controller, and the button is shared, so it could outlive it.
    if (button_) button_->removeTarget(nullptr);
}

GroupNavigationButtonView* GroupNavigationButtonController::buttonView() {
    return dynamic_cast<GroupNavigationButtonView*>(view().get());
}

void GroupNavigationButtonController::loadView() {
    const double height = buttonHeight();
    auto view = std::make_shared<GroupNavigationButtonView>(Rect(0, 0, kWidth, height));
    view->setOpaque(false);
    button_ = std::make_shared<platform::Button>(Rect(0, 0, kWidth, height));
    button_->setAutoresizingMask(platform::AutoresizingFlexibleWidth | platform::AutoresizingFlexibleHeight);
    view->addSubview(button_);
    // The title ends 4 points above the bottom edge: at height 62 it covers y 44 to 58, at height
    // 48 y 30 to 44.
    buttonTitle_ = std::make_shared<platform::Label>(Rect(2, height - kTitleHeight - 4, kWidth - 4, kTitleHeight));
    buttonTitle_->setTextAlignment(platform::TextAlignment::Center);
    buttonTitle_->setFont(platform::Font::boldSystemFont(11));
    buttonTitle_->setTextColor(PZStyle::pzStyle().iPadGroupNavigatorTextColor());
    buttonTitle_->setBackgroundColor(std::nullopt);
    view->addSubview(buttonTitle_);
    // Called once buttonTitle_ exists, because the overrides hand it to setShownParts. The view is
    // not installed until setView below, so overrides work on their parameter and not on view().
    addParts(*view);
    // The title turns white while the button is held down.
    button_->addTarget(this, [this](platform::Control&) { buttonTouchDown(); },
                       platform::ControlEventTouchDown | platform::ControlEventTouchDragEnter);
    // Every way a press can leave the button is listed; one left out would keep the title white.
    button_->addTarget(this, [this](platform::Control&) { buttonTouchUp(); },
                       platform::ControlEventTouchUpInside | platform::ControlEventTouchUpOutside |
                           platform::ControlEventTouchDragExit | platform::ControlEventTouchCancel);
    setView(view);
}

void GroupNavigationButtonController::addParts(platform::View& view) {
    if (auto* shown = dynamic_cast<GroupNavigationButtonView*>(&view)) shown->setShownParts(buttonTitle_, {});
}

void GroupNavigationButtonController::setListItem(const PZItemDescriptor& item) {
    // button_ is null until loadView has run, so the view is loaded before the tag is set.
    view();
    listItem_ = item;
    button_->setTag(item.displayListType());
    updateDisplay();
}

void GroupNavigationButtonController::setTarget(const void* target, platform::ControlAction action) {
    view();
    // The column calls this at every layout; without the check a tap would run the action once per
    // layout. A second action for the same target is dropped, and the first stays.
    const auto targets = button_->allTargets();
    if (std::find(targets.begin(), targets.end(), target) != targets.end()) return;
    button_->addTarget(target, std::move(action), platform::ControlEventTouchUpInside);
}

void GroupNavigationButtonController::buttonTouchDown() {
    if (buttonTitle_) buttonTitle_->setTextColor(platform::Color::whiteColor());
}

void GroupNavigationButtonController::buttonTouchUp() {
    if (buttonTitle_) buttonTitle_->setTextColor(PZStyle::pzStyle().iPadGroupNavigatorTextColor());
}

void GroupNavigationButtonController::viewWillAppear(bool) {
    updateDisplay();
    view()->setNeedsDisplay();
}

bool GroupNavigationButtonController::shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation o) const {
    return o == platform::InterfaceOrientation::Portrait;
}

bool GroupNavigationButtonController::showItem() {
    // With no item the view's hidden state stays as it was. Callers must leave on false, since
    // they read the item next.
    if (!listItem_) return false;
    view()->setHidden(!listItem_->enabled());
    return listItem_->enabled();
}

void GroupNavigationButtonController::setIcons(std::int32_t listType) {
    const PZStyle& style = PZStyle::pzStyle();
    button_->setImage(style.displayListIconForType(listType, 0), platform::ControlStateNormal);
    button_->setImage(style.displayListIconHighlightedForType(listType, 0), platform::ControlStateHighlighted);
}

// --- the large button ------------------------------------------------------------------------

GroupNavigationButtonLarge::GroupNavigationButtonLarge() : countBadge_(std::make_shared<PZCountBadge>()) {}

// Ends the updates switched on in viewWillAppear, as the shared badge may outlive the button.
GroupNavigationButtonLarge::~GroupNavigationButtonLarge() { countBadge_->setAutomaticUpdates(false); }

void GroupNavigationButtonLarge::addParts(platform::View& view) {
    auto holder = std::make_shared<platform::View>(Rect(kWidth - kButtonBadgeWidth - 2, 2, kButtonBadgeWidth, kButtonBadgeHeight));
    // The holder lies over the button's top right corner, x 36 to 65; without this it would take
    // the taps meant for the button.
    holder->setUserInteractionEnabled(false);
    holder->addSubview(countBadge_->view());
    view.addSubview(holder);
    if (auto* shown = dynamic_cast<GroupNavigationButtonView*>(&view)) shown->setShownParts(buttonTitle(), countBadge_);
}

void GroupNavigationButtonLarge::updateDisplay() {
    if (!showItem()) return;
    const PZItemDescriptor& item = *listItem();
    const std::int32_t type = item.displayListType();
    setIcons(type);
    switch (type) {
        case PZListTypeStarred: buttonTitle()->setText(localized("Starred")); break;
        case PZListTypeHotlist: buttonTitle()->setText(localized("Hotlist")); break;
        // The type here is the low 12 bits, so All Notes lands in this case too and the scope
        // tells them apart. The notebook then replaces the icons set above with those of its raw
        // type.
        case PZListTypeAllTasks:
            if (item.scope() == 0) {
                buttonTitle()->setText(localized("All Tasks"));
            } else if (item.scope() == 1) {
                buttonTitle()->setText(localized("All Notes"));
                setIcons(item.displayListTypeRaw());
            }
            break;
        default: break;
    }
    countBadge_->setAlignment(1);
    // The descriptor goes in before the recount, and the badge's label is read after both, so that
    // it speaks of this item.
    countBadge_->setDescriptor(item);
    PZBadgeCountManager::sharedObject().recalculateBadgeCounts();
    view()->setAccessibilityLabel(buttonTitle()->text() + "," + countBadge_->badgeAccessibilityLabel());
    button()->setAccessibilityLabel(buttonTitle()->text());
}

void GroupNavigationButtonLarge::viewWillAppear(bool animated) {
    // Updates are on before the base class refreshes the display. The badge is a controller of its
    // own, so its appearance call is passed on by hand, after its view is loaded.
    countBadge_->setAutomaticUpdates(true);
    GroupNavigationButtonController::viewWillAppear(animated);
    countBadge_->view();
    countBadge_->viewWillAppear(animated);
}

// --- the small button ------------------------------------------------------------------------

std::string GroupNavigationButtonSmall::nameForListType(std::int32_t listType) {
    // Only the low 12 bits count: 0x1004 would be looked up as 0x004.
    switch (listType & 0xFFF) {
        case PZListTypeFolder: return localized("Folder");
        case PZListTypeContext: return localized("Context");
        case PZListTypeGoal: return localized("Goal");
        case PZListTypeDueDate: return localized("Due Date");
        case PZListTypePriority: return localized("Priority");
        case PZListTypeTag: return localized("Tag");
        case PZListTypeStatus: return localized("Status");
        case PZListTypeLocation: return localized("Location");
        case PZListTypeRecent: return localized("Recent");
        case PZListTypeSavedSearch: return localized("Searches");
        default: return {};
    }
}

void GroupNavigationButtonSmall::updateDisplay() {
    if (!showItem()) return;
    const std::int32_t type = listItem()->displayListType();
    // The type is already cut to its low 12 bits, so a notebook grouping takes the icons and the
    // name of its task counterpart.
    setIcons(type);
    const std::string name = nameForListType(type);
    buttonTitle()->setText(name);
    view()->setAccessibilityLabel(name);
    button()->setAccessibilityLabel(name);
}
