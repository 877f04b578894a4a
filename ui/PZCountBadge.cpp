/*
 * Keeps a small text badge in step with the stored counts. Binding a list, appearing on screen or
 * a count notification leads to updateBadgeString, which reads the pair through currentCounts,
 * picks the text for the kind of badge and has setBadgeString size the view around it.
 * setAutomaticUpdates chooses the notifications from the badge type and the descriptor, so both
 * have to be set before it is called. The methods that change the text or the picture call view()
 * first, so that the image view and label exist.
 */
#include "ui/PZCountBadge.hpp"

#include <algorithm>
#include <cmath>

#include "platform/Font.hpp"
#include "platform/NotificationCenter.hpp"
#include "services/PZBadgeCountManager.hpp"
#include "shell/PZLocalization.hpp"
#include "shell/PZPrefs.hpp"
#include "store/Notebook.hpp"
#include "ui/PZStyle.hpp"
#include "values/PZValueText.hpp"

namespace {

constexpr double kMinimumWidth = 24;
constexpr double kMaximumWidth = 80;

// The English format is the lookup key and the arguments are applied to its translation, so a
// translation has to fit the same arguments.
std::string localizedFormat(const char* english, const std::vector<pzvalues::FormatArg>& args) {
    return pzvalues::format(PZLocalization::localizedString(english), args);
}

double widthForText(const std::string& text) {
    if (text.empty()) return kMinimumWidth;
    const double w = platform::TextMeasure::width(text, PZStyle::pzStyle().badgeTextFont()) + 10;
    // A text measuring 9 comes to 19 with the padding and is raised to 24; one measuring 75 comes
    // to 85 and is cut to 80.
    return std::clamp(w, kMinimumWidth, kMaximumWidth);
}

// The count notification of a task list type; null for a type without one.
const char* countNotificationForListType(std::int32_t listType) {
    switch (listType) {
        case PZListTypeFolder: return NotificationFolderTaskCountCompleted;
        case PZListTypeContext: return NotificationContextTaskCountCompleted;
        case PZListTypeGoal: return NotificationGoalTaskCountCompleted;
        case PZListTypeDueDate: return NotificationDueDateTaskCountCompleted;
        case PZListTypePriority: return NotificationPriorityTaskCountCompleted;
        case PZListTypeTag: return NotificationTagTaskCountCompleted;
        case PZListTypeStatus: return NotificationStatusTaskCountCompleted;
        case PZListTypeLocation: return NotificationLocationTaskCountCompleted;
        case PZListTypeRecent: return NotificationRecentTaskCountCompleted;
        case PZListTypeSavedSearch: return NotificationSavedSearchCountCompleted;
        default: return nullptr;
    }
}

// The count notification of a notebook list type (its counts are stored a
// moment after the page changes that a notebook badge also follows).
const char* notebookCountNotificationForListType(std::int32_t rawListType) {
    switch (rawListType) {
        case PZListTypeNotebookFolder: return NotificationNotebookFolderCountsCompleted;
        case PZListTypeRecentNotes: return NotificationNotebookRecentCountsCompleted;
        default: return nullptr;
    }
}

}  // namespace

PZCountBadge::PZCountBadge() : allocated_(true) {}

PZCountBadge::~PZCountBadge() {
    // The observer callbacks capture a plain this pointer, so they have to be gone before the
    // badge is.
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    allocated_ = false;
}

void PZCountBadge::loadView() {
    badge_ = std::make_shared<platform::ImageView>(platform::Rect(0, 0, 29, 20));
    countLabel_ = std::make_shared<platform::Label>(platform::Rect(0, 0, 29, 20));
    countLabel_->setTextAlignment(platform::TextAlignment::Center);
    countLabel_->setBackgroundColor(std::nullopt);
    countLabel_->setAutoresizingMask(platform::AutoresizingFlexibleWidth);
    badge_->addSubview(countLabel_);
    setView(badge_);
}

void PZCountBadge::viewDidLoad() {
    updateBadgeBackground();
    countLabel_->setTextColor(PZStyle::pzStyle().standardTextColor());
    // -1 marks counts that are not known, the same value currentCounts gives when it finds none.
    taskCount_ = -1;
    taskDisplayedCount_ = -1;
    dirty_ = true;
}

void PZCountBadge::viewWillAppear(bool) {
    // Turning updates off does not clear doAutomaticUpdates_, so a badge that stopped observing
    // when it disappeared starts again here. The update that follows picks up changes announced in
    // the meantime.
    if (doAutomaticUpdates_) setAutomaticUpdates(true);
    updateBadgeString();
}

void PZCountBadge::viewWillDisappear(bool) {
    if (doAutomaticUpdates_) setAutomaticUpdates(false);
}

void PZCountBadge::viewDidUnload() {
    badge_.reset();
    countLabel_.reset();
}

void PZCountBadge::setDescriptor(const PZItemDescriptor& descriptor) {
    // Kept without the screen and the cell, which may hold this badge.
    descriptor_ = descriptor.withoutOwners();
    dirty_ = true;
    // Has to come after the descriptor is stored, because the notifications are chosen from it.
    setAutomaticUpdates(true);
    updateBadgeString();
}

void PZCountBadge::clearDescriptor() {
    descriptor_.reset();
    dirty_ = true;
    // With the descriptor gone, an ordinary or group-total badge loses its observers, while a
    // hidden-tasks badge goes on following the main counts.
    setAutomaticUpdates(false);
    updateBadgeString();
}

void PZCountBadge::setShowSubtasks(bool show) {
    // A change only marks the badge dirty; the text stays until the next update.
    if (show != showSubtasks_) dirty_ = true;
    showSubtasks_ = show;
}

void PZCountBadge::setDimmed(bool dimmed) {
    dimmed_ = dimmed;
    // Loads the view if need be, since countLabel_ is null before that.
    view();
    countLabel_->setEnabled(!dimmed);
    updateBadgeBackground();
}

bool PZCountBadge::followsMainBadges() const {
    // Tested before the descriptor, because the hidden-tasks badge turns updates on in its
    // constructor, when no list is bound yet.
    if (badgeType_ == Hidden) return true;
    if (!descriptor_) return false;
    switch (descriptor_->displayListTypeRaw()) {
        case PZListTypeAllTasks:
        case PZListTypeAllNotes:
        case PZListTypeHotlist:
        case PZListTypeStarred:
            return true;
        default:
            return false;
    }
}

void PZCountBadge::observe(const char* name) {
    platform::NotificationCenter::defaultCenter().addObserver(
        name, nullptr, [this](const platform::Notification&) { updateBadgeString(); }, this);
}

// Drops all registrations of this badge, then makes those that suit its present list, so repeated
// calls do not pile up observers. Badges that follow the main counts return early: they stay
// registered even when on is false, and doAutomaticUpdates_ is left as it was. For the rest,
// turning on without a descriptor only records the wish.
void PZCountBadge::setAutomaticUpdates(bool on) {
    auto& center = platform::NotificationCenter::defaultCenter();
    if (followsMainBadges()) {
        // Observed until the badge goes; registered afresh, as the badge may
        // have been bound to another list before.
        center.removeObserver(this);
        observe(NotificationUpdateMainBadges);
        // All the pages are counted by the notebook's own recount.
        if (descriptor_ && descriptor_->displayListTypeRaw() == PZListTypeAllNotes)
            observe(NotificationNotebookCountsCompleted);
        return;
    }
    center.removeObserver(this);
    if (!on) return;
    doAutomaticUpdates_ = true;
    if (!descriptor_) return;
    // Scope 1 takes the three page notices plus, for some list types, a recount notice. Other
    // scopes take the one notification of their list type, or none if the type has none.
    if (descriptor_->scope() == 1) {
        for (const char* name : {NotificationNotebookAdded, NotificationNotebookDeleted, NotificationNotebookUpdated})
            observe(name);
        // The page notices come before the recount; without its notice the
        // badge would keep the counts of before the change.
        if (const char* name = notebookCountNotificationForListType(descriptor_->displayListTypeRaw())) observe(name);
    } else if (const char* name = countNotificationForListType(descriptor_->displayListType())) {
        observe(name);
    }
}

PZBadgeCounts PZCountBadge::currentCounts() const {
    if (!descriptor_) return PZBadgeCounts(-1, -1);
    const PZBadgeCountManager& manager = PZBadgeCountManager::sharedObject();
    std::optional<PZBadgeCounts> counts;
    const std::int32_t listType = descriptor_->displayListTypeRaw();
    // The hidden-tasks badge reads a pair stored under its own list type only for the all-tasks
    // list; elsewhere it uses the list's usual pair. Tags are looked up by title, the remaining
    // lists by type and group ID.
    if (badgeType_ == Hidden && listType == PZListTypeAllTasks)
        counts = manager.badgeCountsForListType(PZBadgeCountManager::kHiddenListType, 0);
    else if (listType == PZListTypeTag)
        counts = manager.badgeCountsForTag(descriptor_->title().value_or(""));
    else
        counts = manager.badgeCountsForListType(listType, descriptor_->groupID());
    return counts.value_or(PZBadgeCounts(-1, -1));
}

void PZCountBadge::updateBadgeString() {
    // The destructor sets allocated_ to false, after which an update must not load or touch the
    // views.
    if (!allocated_) return;
    view();
    const PZBadgeCounts counts = currentCounts();
    taskCount_ = counts.total();
    taskDisplayedCount_ = counts.displayed();
    dirty_ = false;
    if (badgeType_ == Hidden) {
        // With 12 tasks of which 9 are displayed the badge reads 3. Unknown counts give -1 - (-1)
        // = 0, so this kind shows 0 where the others hide, and it returns without changing
        // showing_.
        const std::int64_t hidden = std::int64_t{counts.total()} - counts.displayed();
        setBadgeString(pzvalues::format("%d", {hidden}));
        accessibilityLabel_ = localizedFormat("%d hidden", {hidden});
        badge_->setAccessibilityLabel(accessibilityLabel_);
        return;
    }
    // Only a negative total hides the badge; an empty list still shows 0.
    if (counts.total() < 0) {
        badge_->setHidden(true);
        countLabel_->setHidden(true);
        accessibilityLabel_.clear();
        badge_->setAccessibilityLabel("");
        showing_ = false;
        return;
    }
    badge_->setHidden(false);
    countLabel_->setHidden(false);
    showing_ = true;
    // The pair needs a known displayed count and is not used for group totals or the all-notes
    // list. With 9 of 12 displayed, the text is 9/12, while the spoken label names the total
    // first.
    const bool dual = PZPrefs::dualBadges() && counts.displayed() >= 0 && badgeType_ != GroupTotal &&
                      (!descriptor_ || descriptor_->displayListTypeRaw() != PZListTypeAllNotes);
    const std::int64_t total = counts.total(), displayed = counts.displayed();
    if (dual) {
        setBadgeString(pzvalues::format("%d/%d", {displayed, total}));
        accessibilityLabel_ = localizedFormat("%d total,%d shown", {total, displayed});
    } else {
        setBadgeString(pzvalues::format("%d", {total}));
        accessibilityLabel_ = localizedFormat("%d total", {total});
    }
    badge_->setAccessibilityLabel(accessibilityLabel_);
}

void PZCountBadge::setBadgeString(const std::string& text) {
    view();
    countLabel_->setFont(PZStyle::pzStyle().badgeTextFont());
    // Replaces the style's text colour that viewDidLoad set.
    countLabel_->setTextColor(platform::Color::black());
    countLabel_->setText(text);
    const double w = widthForText(text);
    platform::Rect frame = badge_->frame();
    const double oldWidth = frame.width();
    // The old frame is the reference for the new one. With x 100 and a width going from 29 to 41,
    // a centred badge moves to floor(100 + 14.5 - 20.5) = 94, a right-aligned one to 129 - 41 =
    // 88, and a left-aligned one stays at 100.
    if (alignment_ == 1)
        frame.origin.x = std::floor(frame.x() + oldWidth / 2 - w / 2);
    else if (alignment_ == 2)
        frame.origin.x = frame.x() + oldWidth - w;
    frame.size.width = w;
    badge_->setFrame(frame);
    countLabel_->setFrame(platform::Rect(0, 0, w, frame.height()));
}

void PZCountBadge::updateBadgeBackground() {
    view();
    const PZStyle& style = PZStyle::pzStyle();
    platform::ImageRef image;
    if (badgeType_ == Ordinary)
        image = dimmed_ ? style.badgeBackgroundImageDimmed() : style.badgeBackgroundImage();
    else if (badgeType_ == Hidden)
        image = style.badgeHiddenBackgroundImage();
    else
        image = badge_->image();
    // A group-total badge takes no picture from the style: it reuses the one its view already has,
    // and without one nothing is set.
    if (image) badge_->setImage(image->stretchableImageWithLeftCapWidth(10, 0));
}

// Works from the counts alone, without a badge's kind or list, so it allows for the pair whenever
// dual badges are on and the displayed count is known. Unlike the text update, it treats a total
// of 0 as needing no room.
double PZCountBadge::widthForBadgeCount(const PZBadgeCounts& counts) {
    if (counts.total() <= 0) return 0;
    const std::string text = PZPrefs::dualBadges() && counts.displayed() >= 0
                                 ? pzvalues::format("%d/%d", {std::int64_t{counts.displayed()}, std::int64_t{counts.total()}})
                                 : pzvalues::format("%d", {std::int64_t{counts.total()}});
    return widthForText(text);
}

double PZCountBadge::width() {
    // Loads the badge if needed, so a width can be asked for before the first update.
    view();
    return badge_->frame().width();
}
