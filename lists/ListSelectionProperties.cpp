/*
 * Fills, compares and hashes the snapshot of settings that a list query works from. A snapshot is
 * first loaded from the preferences and then given the list's own type, group and subtask flag,
 * which a later refresh leaves alone. The master filter switch is applied while loading, so
 * readers of a snapshot see filters that are already neutral and need not ask about the switch.
 * Equality and hash are written out by hand over the same fields, so a new field has to be added
 * to the loading, to the equality and, where it helps, to the hash.
 */
#include "lists/ListSelectionProperties.hpp"

#include "lists/PZByteHash.hpp"
#include "shell/PZPrefs.hpp"

#include "store/Location.hpp"

namespace {

std::int32_t int32(long v) { return static_cast<std::int32_t>(v); }

// Compares locations by content, not by pointer, so two snapshots that loaded equal locations
// separately still match. Two missing locations are equal; a missing one differs from a present
// one, and neither case reaches isEqual.
bool sameLocation(const std::shared_ptr<Location>& a, const std::shared_ptr<Location>& b) {
    if (!a || !b) return !a && !b;
    return a->isEqual(*b);
}

std::uint32_t locationHash(const std::shared_ptr<Location>& location) {
    if (!location) return 0;
    return static_cast<std::uint32_t>(location->hash());
}

// No filter list hashes as 0. Equality is stricter than this hash needs to be: an unset list and
// an empty list are different values there.
std::uint32_t namesHash(const ListSelectionProperties::Names& names) {
    return names ? pzTextListHash(*names) : 0u;
}

}  // namespace

ListSelectionProperties ListSelectionProperties::selectionProperties(std::int32_t displayListType,
                                                                     std::int32_t groupID, bool showSubtasks) {
    ListSelectionProperties p;
    // The preferences go in first, then the three values that belong to the list itself.
    // setFromPreferences does not write those three, which is why update() can refresh a kept
    // snapshot without losing which list it is for.
    p.setFromPreferences();
    p.setDisplayListType(displayListType);
    p.setGroupID(groupID);
    p.setShowSubtasks(showSubtasks);
    return p;
}

void ListSelectionProperties::setFromPreferences() {
    // Read once, so one load cannot apply the switch to some filters and not to others. With it
    // on, the name lists become unset, the completed filter 0 and the other filter flags false,
    // while sorting, hotlist and visibility settings load as usual.
    const bool filtersOff = PZPrefs::shouldDisableFilters();
    badgeField_ = int32(PZPrefs::badgeField());
    // The context filter also has a switch of its own; either switch leaves the list unset. The
    // old value must be cleared here because update() runs on a snapshot that may still hold
    // names.
    if (filtersOff || PZPrefs::shouldDisableContextFilter())
        contextNamesToFilter_.reset();
    else
        contextNamesToFilter_ = PZPrefs::contextNamesToFilter();
    hideMonths_ = int32(PZPrefs::hideMonths());
    hotlistDueDate_ = int32(PZPrefs::hotlistDueDate());
    hotlistPriority_ = int32(PZPrefs::hotlistPriority());
    hotlistStar_ = int32(PZPrefs::hotlistStar());
    hotlistStatus_ = int32(PZPrefs::hotlistStatus());
    manualLocation_ = PZPrefs::manualLocation();
    shouldFilterCompleted_ = filtersOff ? 0 : int32(PZPrefs::shouldFilterCompleted());
    shouldFilterDeferred_ = !filtersOff && PZPrefs::shouldFilterDeferred();
    shouldFilterFutureTasks_ = !filtersOff && PZPrefs::shouldFilterFutureTasks();
    shouldFilterNegative_ = !filtersOff && PZPrefs::shouldFilterNegative();
    shouldFilterSubtasks_ = !filtersOff && PZPrefs::shouldFilterSubtasks();
    showContext_ = PZPrefs::showContext();
    showDueDate_ = PZPrefs::showDueDate();
    showPriority_ = PZPrefs::showPriority();
    showStartDate_ = PZPrefs::showStartDate();
    showStatus_ = PZPrefs::showStatus();
    showTag_ = PZPrefs::showTag();
    sortFieldFirstDirection_ = int32(PZPrefs::sortFieldFirstDirection());
    sortFieldFirst_ = int32(PZPrefs::sortFieldFirst());
    sortFieldSecondDirection_ = int32(PZPrefs::sortFieldSecondDirection());
    sortFieldSecond_ = int32(PZPrefs::sortFieldSecond());
    sortFieldThirdDirection_ = int32(PZPrefs::sortFieldThirdDirection());
    sortFieldThird_ = int32(PZPrefs::sortFieldThird());
    sortFieldManualDirection_ = int32(PZPrefs::sortFieldManualDirection());
    if (filtersOff || PZPrefs::shouldDisableTagsFilter())
        tagNamesToFilter_.reset();
    else
        tagNamesToFilter_ = PZPrefs::tagNamesToFilter();
    useLocationManager_ = PZPrefs::useLocationManager();
    usingSubtasks_ = PZPrefs::usingSubtasks();
    sortFoldersManually_ = PZPrefs::folderManualSorting();
    sortSubtasksManually_ = PZPrefs::manualSorting();
}

ListSelectionProperties ListSelectionProperties::copyPreferences() const {
    // Copies the whole value and then clears the list's own three fields, so a preference field
    // added later is carried along without a change here. The location object is shared through
    // its pointer, not cloned.
    ListSelectionProperties c = *this;
    c.displayListType_ = 0;
    c.groupID_ = 0;
    c.showSubtasks_ = false;
    return c;
}

bool ListSelectionProperties::isEqual(const ListSelectionProperties& b) const {
    // Name lists are compared element by element, so the same names in another order make the
    // snapshots unequal. A tree uses this result to decide whether to keep its present properties.
    const ListSelectionProperties& a = *this;
    return a.badgeField_ == b.badgeField_ && a.contextNamesToFilter_ == b.contextNamesToFilter_ &&
           a.hideMonths_ == b.hideMonths_ && a.hotlistDueDate_ == b.hotlistDueDate_ &&
           a.hotlistPriority_ == b.hotlistPriority_ && a.hotlistStar_ == b.hotlistStar_ &&
           a.hotlistStatus_ == b.hotlistStatus_ && sameLocation(a.manualLocation_, b.manualLocation_) &&
           a.shouldFilterCompleted_ == b.shouldFilterCompleted_ && a.shouldFilterDeferred_ == b.shouldFilterDeferred_ &&
           a.shouldFilterFutureTasks_ == b.shouldFilterFutureTasks_ &&
           a.shouldFilterNegative_ == b.shouldFilterNegative_ && a.shouldFilterSubtasks_ == b.shouldFilterSubtasks_ &&
           a.showContext_ == b.showContext_ && a.showDueDate_ == b.showDueDate_ &&
           a.showPriority_ == b.showPriority_ && a.showStartDate_ == b.showStartDate_ &&
           a.showStatus_ == b.showStatus_ && a.showTag_ == b.showTag_ &&
           a.sortFieldFirstDirection_ == b.sortFieldFirstDirection_ && a.sortFieldFirst_ == b.sortFieldFirst_ &&
           a.sortFieldSecondDirection_ == b.sortFieldSecondDirection_ && a.sortFieldSecond_ == b.sortFieldSecond_ &&
           a.sortFieldThirdDirection_ == b.sortFieldThirdDirection_ && a.sortFieldThird_ == b.sortFieldThird_ &&
           a.sortFieldManualDirection_ == b.sortFieldManualDirection_ &&
           a.tagNamesToFilter_ == b.tagNamesToFilter_ && a.useLocationManager_ == b.useLocationManager_ &&
           a.usingSubtasks_ == b.usingSubtasks_ && a.sortFoldersManually_ == b.sortFoldersManually_ &&
           a.sortSubtasksManually_ == b.sortSubtasksManually_ && a.displayListType_ == b.displayListType_ &&
           a.groupID_ == b.groupID_ && a.showSubtasks_ == b.showSubtasks_;
}

std::uint32_t ListSelectionProperties::hash() const {
    PZHashRecord<56> r;
    r.integer(badgeField_);
    r.word(namesHash(contextNamesToFilter_));
    r.integer(hideMonths_);
    r.integer(hotlistDueDate_);
    r.integer(hotlistPriority_);
    r.integer(hotlistStar_);
    r.integer(hotlistStatus_);
    r.word(locationHash(manualLocation_));
    r.integer(shouldFilterCompleted_);
    r.word(0);
    r.word(namesHash(tagNamesToFilter_));
    const bool flags[] = {shouldFilterDeferred_, shouldFilterFutureTasks_, shouldFilterNegative_,
                          shouldFilterSubtasks_, showContext_,            showDueDate_,
                          showPriority_,         showStartDate_,          showStatus_,
                          showTag_,              useLocationManager_,     usingSubtasks_,
                          sortFoldersManually_,  sortSubtasksManually_,   showSubtasks_};
    // Packs the flags by position: flag i sets bit i. With only shouldFilterDeferred_ (bit 0) and
    // shouldFilterNegative_ (bit 2) on, bits is 1 + 4 = 5. The 15 flags leave room for just one
    // more in 16 bits.
    std::uint16_t bits = 0;
    for (std::size_t i = 0; i < std::size(flags); ++i)
        if (flags[i]) bits = static_cast<std::uint16_t>(bits | (1u << i));
    r.half(bits);
    // Only the low byte of each value enters the hash: a direction of -1 gives 255, and group ids
    // 44 and 300 both give 44. Such snapshots may share a hash, so isEqual has to tell them apart.
    for (std::int32_t v : {sortFieldFirstDirection_, sortFieldFirst_, sortFieldSecondDirection_, sortFieldSecond_,
                           sortFieldThirdDirection_, sortFieldThird_, sortFieldManualDirection_, displayListType_,
                           groupID_})
        r.byte(static_cast<std::uint8_t>(v));
    return r.hash();
}
