#pragma once
// The Distance row of the sort field chooser: for now a plain sort cell,
// made from its own interface file "DistanceSortCell".

#include <string>

#include "ui/PZTableViewSortableCell.hpp"

class DistanceSortCell : public PZTableViewSortableCell {
public:
    static constexpr const char* kInterfaceFile = "DistanceSortCell";
    explicit DistanceSortCell(std::string reuseIdentifier = "DistanceSortCell")
        : PZTableViewSortableCell(std::move(reuseIdentifier)) {}
    // Registers the interface file (harmless to repeat).
    static void registerInterfaceFile();
};
