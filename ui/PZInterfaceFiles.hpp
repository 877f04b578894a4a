#pragma once
// The interface files of the toolkit's cells and backgrounds: named builder
// functions that make a file's objects and wire its outlets. The theme
// registers them when it is made, so that every name it hands out loads.

#include <string>

class PZInterfaceFiles {
public:
    // Registers (again) every builder, the cell files named with the style
    // postfix given; harmless to repeat. Asks nothing of the theme, which
    // calls it while it is being made.
    static void registerInterfaceFiles(const std::string& stylePostfix);
};
