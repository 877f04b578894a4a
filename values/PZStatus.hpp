#pragma once
// Task status values: 0 none, 1 to 10 the named states, -1 any.

#include <string>
#include <vector>

class PZItemDescriptor;

class PZStatus {
public:
    // The status name; the empty text for a value outside -1 to 10.
    static std::string localizedDescriptionForStatus(int status);
    // Chooser rows for the statuses 1 to 10 (list type 11).
    static std::vector<PZItemDescriptor> statusDisplayItemsList();
};
