#pragma once
// What the two home screens (tasks and notebook) share about their
// collapsible sections: where a section header's background sits, bringing a
// section's entry list to new entries in place, and the entries' index paths.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "lists/PZItemDescriptor.hpp"
#include "platform/TableView.hpp"

class CellS1;
class FieldListSectionHeaderView;
class FieldListSectionHeaderViewDelegate;

namespace HomeSections {

// The background position of section s's header (1-based, of `sections`):
// 7 when there is only one section, 0 for the first, 3 for the last while
// it is closed, else 2.
int headerPosition(int section, int sections, bool expanded);

// Brings `rows` to `fresh` in place: entries at positions present in both
// are replaced (one naming the same list keeps the screen it opened), further
// new entries are appended, surplus old ones removed.
void replaceRowsInPlace(std::vector<PZItemDescriptor>& rows, std::vector<PZItemDescriptor> fresh);

// The index paths of rows 0 to count-1 of a section.
std::vector<platform::IndexPath> rowPaths(int section, int count);

// The cell of a section entry, dequeued or made by its kind: a help row
// ("SubgroupHelpIdentifier", no badge, the theme's list icon of `iconListType`,
// wrapped text), a page row ("GroupHeaderIdentifier", shown open while it has
// entries), any other ("SubgroupIdentifier"). The row keeps the cell; the
// cell's background is the last row's (3) or a middle one's (1).
std::shared_ptr<CellS1> entryCell(platform::TableView& table, PZItemDescriptor& row, std::int32_t iconListType,
                                  bool lastRow);

// The header of section s (1-based, of `sections`): its title upper-cased
// (spoken as given), reporting to the delegate, its background placed.
std::shared_ptr<FieldListSectionHeaderView> sectionHeader(const std::string& title, int section, int sections,
                                                          bool expanded, FieldListSectionHeaderViewDelegate* delegate);

}  // namespace HomeSections
