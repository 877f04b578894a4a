#pragma once
// The interface files of the toolkit's cells and backgrounds: named builder
// functions that make a file's objects and wire its outlets. The theme
// registers them when it is made, so that every name it hands out loads.

class PZInterfaceFiles {
public:
    // Registers (again) every builder; harmless to repeat.
    static void registerInterfaceFiles();
};
