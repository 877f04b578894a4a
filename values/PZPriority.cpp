/*
 * Maps priority numbers to names and builds the chooser rows from the same mapping, so both show
 * the same name.
 */
#include "values/PZPriority.hpp"

#include "lists/PZItemDescriptor.hpp"
#include "values/PZValueText.hpp"

using pzvalues::localized;

std::optional<std::string> PZPriority::localizedDescriptionForPriority(int priority) {
    switch (priority) {
        case 3: return localized("Top Priority");
        case 2: return localized("High Priority");
        case 1: return localized("Medium Priority");
        case 0: return localized("Low Priority");
        case -1: return localized("Negative Priority");
        default: return std::nullopt;
    }
}

std::vector<PZItemDescriptor> PZPriority::priorityDisplayItemsList() {
    std::vector<PZItemDescriptor> rows;
    // This order is the row order, highest first. A new priority needs an entry here and a case
    // above.
    for (int p : {3, 2, 1, 0, -1})
        rows.push_back(PZItemDescriptor::pzItemDescripterWithTypeGroupID(
            PZItemKindList, p, localizedDescriptionForPriority(p), PZListTypePriority));
    return rows;
}

