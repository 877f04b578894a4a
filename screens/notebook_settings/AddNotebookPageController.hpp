#pragma once
// The add-notebook-page screen's shared value: the folder that new pages go
// into (0: none), set by the notebook screens and read by quick add.
// Main thread only.

#include <cstdint>

class AddNotebookPageController {
public:
    AddNotebookPageController() = delete;
    static std::int32_t folderID() { return folderID_; }
    static void setFolderID(std::int32_t folderID) { folderID_ = folderID; }

private:
    static inline std::int32_t folderID_ = 0;
};
