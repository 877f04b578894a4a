#pragma once
// The pair of counts of one list: tasks shown after filters, and all tasks.
// -1 means "not counted".

#include <cstdint>

class PZBadgeCounts {
public:
    PZBadgeCounts() = default;
    PZBadgeCounts(std::int32_t displayed, std::int32_t total) : displayedCount_(displayed), totalCount_(total) {}

    static PZBadgeCounts taskCountsWithDisplayedCount(std::int32_t displayed, std::int32_t total) {
        return PZBadgeCounts(displayed, total);
    }

    std::int32_t displayedCount() const { return displayedCount_; }
    std::int32_t totalCount() const { return totalCount_; }
    void setDisplayedCount(std::int32_t v) { displayedCount_ = v; }
    void setTotalCount(std::int32_t v) { totalCount_ = v; }

    bool operator==(const PZBadgeCounts&) const = default;

private:
    std::int32_t displayedCount_ = 0;
    std::int32_t totalCount_ = 0;
};
