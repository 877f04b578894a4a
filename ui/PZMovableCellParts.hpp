#pragma once
// The parts of the theme's movable cell, for a page's own movable cell
// class: 320 by 44, the edit and delete buttons, the divider line.

class PZTableViewMovableCell;

namespace PZMovableCellParts {
void addTo(PZTableViewMovableCell& cell);
}  // namespace PZMovableCellParts
