#pragma once
// The count statements of the list counts, family by family: one statement
// (two for the group lists) yields every list of a family at once with
// conditional sums, and its row or rows become the family's pairs.
//
// Work is split in two so that no count thread ever reaches for the shared
// database or the records: `planForFamily` reads the preferences, the tag
// index and the saved searches and builds the statements (on the main thread,
// when a recount starts); `runPlan` runs them through the database it is
// handed and reads the rows (on the family's thread).
//
// The list's own condition (Q) and the user's filter (F) come from the task
// list queries; where a family leaves a term of the filter out, the rest keeps
// its own parentheses. User text (tag names) is in those texts only as quoted
// literals; numbers only through numeric conversion.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "services/PZBadgeCounts.hpp"

class DBDatabase;

enum class PZCountFamily {
    Main,             // all tasks, hotlist, starred, hidden
    Group,            // folders, contexts, goals or locations (by list type)
    Tag,
    DueDate,
    Priority,
    Status,
    Recent,
    SavedSearch,
    Notebook,
    NotebookFolder,
    NotebookRecent,
};

using PZCountsByGroup = std::map<std::int32_t, PZBadgeCounts>;
using PZCountsByTag = std::map<std::string, PZBadgeCounts>;

// The keys of the tag pairs that are not tags.
inline constexpr const char* kAnyTagKey = "any tag";
inline constexpr const char* kNoTagKey = "no tag";

// One family's statements and what reading their rows needs.
struct PZCountPlan {
    PZCountFamily family = PZCountFamily::Main;
    std::int32_t listType = 0;                  // the group family's list type (1, 2, 3, 15)
    std::vector<std::string> statements;        // run in order
    std::vector<std::int32_t> searchIDs;        // saved searches: the row id of each statement
    PZCountsByTag tags;                         // tag family: the tag index's tags, each (0, 0)
};

// A family's counts. `usable` is false when a statement that must give one
// row gave none (a failed statement) where the family then stores nothing.
struct PZCountResult {
    bool usable = false;
    PZBadgeCounts allTasks, hotlist, starred, hidden;   // main family
    PZBadgeCounts notebook;                             // notebook family
    PZCountsByGroup byGroup;                            // keyed families
    PZCountsByTag byTag;                                // tag family
};

class PZBadgeCountQueries {
public:
    PZBadgeCountQueries() = delete;

    // The statements of a family (listType only for the group family). Reads
    // preferences, the tag index and the saved searches: not on a count thread.
    static PZCountPlan planForFamily(PZCountFamily family, std::int32_t listType = 0);
    // Runs the statements through `db` and reads their rows (any thread).
    static PZCountResult runPlan(DBDatabase& db, const PZCountPlan& plan);
};
