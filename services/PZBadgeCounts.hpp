#pragma once
// The pair of counts of one list: `displayed`, the tasks that pass the list's
// filters (the number the user sees; -1 for lists without a filtered count,
// the notebook lists), and `total`, all open tasks of the list, filters
// ignored; with the group id inside the list type the pair belongs to (-1
// "any", 0 "none"). A plain value: the count manager hands out copies, so a
// pair once handed out never changes under its reader.

#include <cstdint>

class PZBadgeCounts {
public:
    // Unknown: displayed and total -1.
    PZBadgeCounts() = default;
    PZBadgeCounts(std::int32_t displayed, std::int32_t total) : displayed_(displayed), total_(total) {}

    // Unknown: displayed and total -1.
    static PZBadgeCounts taskCounts() { return PZBadgeCounts(); }
    // The two counts, group id 0.
    static PZBadgeCounts taskCountsWithDisplayedCount(std::int32_t displayed, std::int32_t total) {
        return PZBadgeCounts(displayed, total);
    }

    std::int32_t displayed() const { return displayed_; }
    std::int32_t total() const { return total_; }
    std::int32_t groupID() const { return groupID_; }
    void setDisplayed(std::int32_t v) { displayed_ = v; }
    void setTotal(std::int32_t v) { total_ = v; }
    void setGroupID(std::int32_t v) { groupID_ = v; }

    bool operator==(const PZBadgeCounts&) const = default;

private:
    std::int32_t displayed_ = -1;
    std::int32_t total_ = -1;
    std::int32_t groupID_ = 0;
};
