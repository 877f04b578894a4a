#pragma once
// What the add-note screen tells the screen that opened it: the row id of the
// page it made (0 when the save failed).

#include <cstdint>

class NotebookAddParent {
public:
    virtual ~NotebookAddParent() = default;
    virtual void noteAdded(std::uint32_t rowid) = 0;
};
