#pragma once
// The address of a table row: its section and its row within the section.

#include <compare>
#include <cstdint>

namespace platform {

struct IndexPath {
    std::int32_t section = 0;
    std::int32_t row = 0;

    static IndexPath indexPathForRow(std::int32_t row, std::int32_t section) { return IndexPath{section, row}; }

    // Ordered by section, then row.
    auto operator<=>(const IndexPath&) const = default;
};

}  // namespace platform
