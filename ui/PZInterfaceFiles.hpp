#pragma once
// The interface files of the toolkit's cells and backgrounds: named builder
// functions that make a file's objects and wire its outlets. The theme
// registers them when it is made, so that every name it hands out loads.

#include <memory>
#include <string>

#include "platform/TableViewCell.hpp"

// An owner with a cell outlet (the table screen): a cell file loaded with it
// as owner leaves its cell there as well as among the file's objects.
class PZCellOutletOwner {
public:
    virtual ~PZCellOutletOwner() = default;
    virtual void setTableViewCell(std::shared_ptr<platform::TableViewCell> cell) = 0;
};

class PZInterfaceFiles {
public:
    // Registers (again) every builder, the cell files named with the style
    // postfix given; harmless to repeat. Asks nothing of the theme, which
    // calls it while it is being made.
    static void registerInterfaceFiles(const std::string& stylePostfix);
};
