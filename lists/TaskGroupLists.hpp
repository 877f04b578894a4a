#pragma once
// The group lists: for one kind of grouping (folders, contexts, goals,
// places, due dates, priorities, statuses, stars, tags, recent changes),
// every group as a list entry with two counts of open tasks, all of them
// (`totalCount`) and those that pass the user's filters (`displayedCount`).
// A list is an array of sections, a section an array of entries; groups are
// counted with one grouped statement per list, the filter text of the task
// lists standing as the "displayed" condition. Entries no count reaches keep
// -1 (not counted).
//
// No state: every call runs on the calling thread (the main thread for the
// group list screens); statements are serialised by the database lock.

#include <cstdint>
#include <string>
#include <vector>

#include "lists/ListSelectionProperties.hpp"
#include "lists/PZItemDescriptor.hpp"

using PZGroupSection = std::vector<PZItemDescriptor>;
using PZGroupList = std::vector<PZGroupSection>;

class TaskGroupLists {
public:
    TaskGroupLists() = delete;

    // The distance of a place whose distance is not known, in kilometres.
    static constexpr double kUnknownDistance = 99999999999.0;

    // The counted group list of the snapshot's list type (an empty list for a
    // type without groups, the notebook folders among them). The recent list
    // leaves the snapshot's group id at 3.
    static PZGroupList groupListWithSelectionProperties(ListSelectionProperties& p);
    // The uncounted sections of the group and bucket lists.
    static PZGroupList buildEmptyListWithSelectionProperties(const ListSelectionProperties& p);
    // "Any" (group -1) and "No" (group 0) of a list type.
    static PZGroupSection anyNoneArrayForType(std::int32_t listType);
    // The task column a group list type groups by: "folder", "context",
    // "goal", "location"; null for any other type.
    static const char* groupColumnForListType(std::int32_t listType);

    // The counted list of one kind; `filters` is the displayed condition.
    static PZGroupList buildGroupResults(const ListSelectionProperties& p, const std::string& filters);
    static PZGroupList buildDueDateResults(const ListSelectionProperties& p, const std::string& filters);
    static PZGroupList buildPriorityResults(const ListSelectionProperties& p, const std::string& filters);
    static PZGroupList buildTagResults(const ListSelectionProperties& p, const std::string& filters);
    static PZGroupList buildStatusResults(const ListSelectionProperties& p, const std::string& filters);
    static PZGroupList buildStarResults(const ListSelectionProperties& p, const std::string& filters);
    // Counts with the snapshot's own filter for the recently completed list
    // (sets its group id to 3); `filters` is not used.
    static PZGroupList buildRecentResults(ListSelectionProperties& p, const std::string& filters);

    // Orders the first section (places) by distance from the current
    // position, or by name when the position is unknown, setting each
    // entry's distance; with `nearby` a "Nearby" entry goes on top.
    static PZGroupList& sortLocationsByDistance(PZGroupList& list, bool nearby);
    // Some task (completed ones too) is filed at a place with a position.
    static bool activeLocationsExist();
};
