#pragma once
// Task priority values: 3 top, 2 high, 1 medium, 0 low, -1 negative.

#include <optional>
#include <string>
#include <vector>

class PZItemDescriptor;

class PZPriority {
public:
    // The priority's name; none for a value outside -1 to 3.
    static std::optional<std::string> localizedDescriptionForPriority(int priority);
    // Chooser rows for 3, 2, 1, 0, -1 (list type 9).
    static std::vector<PZItemDescriptor> priorityDisplayItemsList();
};
