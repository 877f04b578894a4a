#pragma once
// The snapshot of everything that selects and orders one list: the list's
// type and group, and the user's filters, sort fields and directions, hotlist
// rules and field visibility, copied from the preferences when the list is
// queried. A plain value: each query or list tree holds its own, so a query
// never reads the preferences in the middle of its work, and snapshots are
// made on any thread at once (no shared state, no lock).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class Location;

// A text that sorts after every other (U+FFFD): a sort group or column given
// it for "none" puts those rows last; a section header shows no such mark.
inline constexpr const char* kSortLastMark = "\xEF\xBF\xBD";

// Sort codes of the three sort fields.
enum PZSortCode : std::int32_t {
    PZSortImportance = 0,
    PZSortFolder = 1,
    PZSortContext = 2,
    PZSortGoal = 3,
    PZSortStartDate = 4,
    PZSortDueDate = 5,
    PZSortRepeat = 6,
    PZSortLength = 7,
    PZSortPriority = 8,
    PZSortTag = 9,
    PZSortStatus = 10,
    PZSortTitle = 11,
    PZSortDateAdded = 12,
    PZSortDateModified = 13,
    PZSortDateCompleted = 14,
    PZSortLocation = 15,
    PZSortDistance = 16,
    PZSortStar = 19,
    PZSortSubtasks = 20,
    PZSortManual = 21,
};

// Directions: comparison results.
enum PZSortDirection : std::int32_t {
    PZSortAscending = -1,
    PZSortNone = 0,
    PZSortDescending = 1,
};

class ListSelectionProperties {
public:
    using Names = std::optional<std::vector<std::string>>;

    ListSelectionProperties() = default;

    // A new snapshot of the preferences for a list (the list type as given,
    // notebook bit included).
    static ListSelectionProperties selectionProperties(std::int32_t displayListType, std::int32_t groupID,
                                                       bool showSubtasks);

    // Fills every preference-derived field. `update` does the same for a kept
    // snapshot; list type, group id and show-subtasks stay.
    void setFromPreferences();
    void update() { setFromPreferences(); }

    // The copy of the preference-derived fields only (list type, group id and
    // show-subtasks start at their defaults); filter lists and the manual
    // location are shared.
    ListSelectionProperties copyPreferences() const;

    bool isEqual(const ListSelectionProperties& other) const;
    bool operator==(const ListSelectionProperties& other) const { return isEqual(other); }
    std::uint32_t hash() const;

    std::uint32_t scope() const { return static_cast<std::uint32_t>(displayListType_) >> 12; }

    std::int32_t badgeField() const { return badgeField_; }
    const Names& contextNamesToFilter() const { return contextNamesToFilter_; }
    std::int32_t hideMonths() const { return hideMonths_; }
    std::int32_t hotlistDueDate() const { return hotlistDueDate_; }
    std::int32_t hotlistPriority() const { return hotlistPriority_; }
    std::int32_t hotlistStar() const { return hotlistStar_; }
    std::int32_t hotlistStatus() const { return hotlistStatus_; }
    const std::shared_ptr<Location>& manualLocation() const { return manualLocation_; }
    std::int32_t shouldFilterCompleted() const { return shouldFilterCompleted_; }
    bool shouldFilterDeferred() const { return shouldFilterDeferred_; }
    bool shouldFilterFutureTasks() const { return shouldFilterFutureTasks_; }
    bool shouldFilterNegative() const { return shouldFilterNegative_; }
    bool shouldFilterSubtasks() const { return shouldFilterSubtasks_; }
    bool showContext() const { return showContext_; }
    bool showDueDate() const { return showDueDate_; }
    bool showPriority() const { return showPriority_; }
    bool showStartDate() const { return showStartDate_; }
    bool showStatus() const { return showStatus_; }
    bool showTag() const { return showTag_; }
    std::int32_t sortFieldFirstDirection() const { return sortFieldFirstDirection_; }
    std::int32_t sortFieldFirst() const { return sortFieldFirst_; }
    std::int32_t sortFieldSecondDirection() const { return sortFieldSecondDirection_; }
    std::int32_t sortFieldSecond() const { return sortFieldSecond_; }
    std::int32_t sortFieldThirdDirection() const { return sortFieldThirdDirection_; }
    std::int32_t sortFieldThird() const { return sortFieldThird_; }
    std::int32_t sortFieldManualDirection() const { return sortFieldManualDirection_; }
    const Names& tagNamesToFilter() const { return tagNamesToFilter_; }
    bool useLocationManager() const { return useLocationManager_; }
    bool usingSubtasks() const { return usingSubtasks_; }
    bool sortFoldersManually() const { return sortFoldersManually_; }
    bool sortSubtasksManually() const { return sortSubtasksManually_; }
    std::int32_t displayListType() const { return displayListType_; }
    std::int32_t groupID() const { return groupID_; }
    bool showSubtasks() const { return showSubtasks_; }

    void setSortFieldFirst(std::int32_t v) { sortFieldFirst_ = v; }
    void setSortFieldFirstDirection(std::int32_t v) { sortFieldFirstDirection_ = v; }
    void setDisplayListType(std::int32_t v) { displayListType_ = v; }
    void setGroupID(std::int32_t v) { groupID_ = v; }
    void setShowSubtasks(bool v) { showSubtasks_ = v; }

private:
    std::int32_t badgeField_ = 0;
    Names contextNamesToFilter_;
    std::int32_t hideMonths_ = 0;
    std::int32_t hotlistDueDate_ = 0;
    std::int32_t hotlistPriority_ = 0;
    std::int32_t hotlistStar_ = 0;
    std::int32_t hotlistStatus_ = 0;
    std::shared_ptr<Location> manualLocation_;
    std::int32_t shouldFilterCompleted_ = 0;
    bool shouldFilterDeferred_ = false;
    bool shouldFilterFutureTasks_ = false;
    bool shouldFilterNegative_ = false;
    bool shouldFilterSubtasks_ = false;
    bool showContext_ = false;
    bool showDueDate_ = false;
    bool showPriority_ = false;
    bool showStartDate_ = false;
    bool showStatus_ = false;
    bool showTag_ = false;
    std::int32_t sortFieldFirstDirection_ = 0;
    std::int32_t sortFieldFirst_ = 0;
    std::int32_t sortFieldSecondDirection_ = 0;
    std::int32_t sortFieldSecond_ = 0;
    std::int32_t sortFieldThirdDirection_ = 0;
    std::int32_t sortFieldThird_ = 0;
    std::int32_t sortFieldManualDirection_ = 0;
    Names tagNamesToFilter_;
    bool useLocationManager_ = false;
    bool usingSubtasks_ = false;
    bool sortFoldersManually_ = false;
    bool sortSubtasksManually_ = false;
    std::int32_t displayListType_ = 0;
    std::int32_t groupID_ = 0;
    bool showSubtasks_ = false;
};
