/*
 * Names the task statuses by number and builds the chooser rows from those names.
 */
#include "values/PZStatus.hpp"

#include "lists/PZItemDescriptor.hpp"
#include "values/PZValueText.hpp"

using pzvalues::localized;

std::string PZStatus::localizedDescriptionForStatus(int status) {
    static const char* names[] = {"No Status", "Next Action", "Active", "Planning", "Delegated", "Waiting",
                                  "Hold", "Postponed", "Someday", "Canceled", "Reference"};
    // Handled before the range check, which would turn -1 into an empty string.
    if (status == -1) return localized("Any Status");
    if (status < 0 || status > 10) return std::string();
    return localized(names[status]);
}

std::vector<PZItemDescriptor> PZStatus::statusDisplayItemsList() {
    std::vector<PZItemDescriptor> rows;
    // Starts at 1, so "No Status" (0) and "Any Status" (-1) have names but no row.
    for (int s = 1; s <= 10; ++s)
        rows.push_back(PZItemDescriptor::pzItemDescripterWithTypeGroupID(
            PZItemKindList, s, localizedDescriptionForStatus(s), PZListTypeStatus));
    return rows;
}

