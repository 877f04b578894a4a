#pragma once
// The process-wide helper that adds notebook pages outside the page editor:
// it knows the folder of the notebook list the user is in (set by the page
// list when it is made; only values above 0 are applied to new pages) and
// adds a page from a title typed into a list's inline field. Main thread only.

#include <cstdint>
#include <string>

class AddNotebookPageController {
public:
    AddNotebookPageController(const AddNotebookPageController&) = delete;
    AddNotebookPageController& operator=(const AddNotebookPageController&) = delete;

    // The one instance, made on first use.
    static AddNotebookPageController& sharedObject();

    // Shortcuts to the shared instance's folder.
    static std::int32_t folderID() { return sharedObject().folderID_; }
    static void setFolderID(std::int32_t folderID) { sharedObject().folderID_ = folderID; }

    // Adds a page with the title (nothing for an empty title), in the folder
    // when its id is above 0, and hands it to the page sync.
    void addNotebookPageWithTitle(const std::string& title, std::int32_t groupID);

private:
    AddNotebookPageController() = default;
    std::int32_t folderID_ = 0;
};
