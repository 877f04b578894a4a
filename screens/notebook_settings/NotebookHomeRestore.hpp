#pragma once
// What both notebook home screens do when a saved stack is being restored
// and they appear: the saved stack starts with the notebook screens' own
// item, which they take off, and the item above it is opened (a page, a
// folder or recent list, a list page). Main thread only.

#include <cstdint>
#include <string>

class NotebookHomeRestore {
public:
    virtual ~NotebookHomeRestore() = default;

    virtual void showPageDetailForPageID(std::int32_t pageID) = 0;
    virtual void showPageForGroupID(std::int32_t groupID) = 0;
    // A saved recent list (Added 1, Modified 2); by default opened as a folder's.
    virtual void showRecentListForGroupID(std::int32_t groupID) { showPageForGroupID(groupID); }
    // A saved list page by its page name; by default nothing.
    virtual void showSavedPageNamed(const std::string& pageName) {}

    // Nothing unless the start page is "Wherever I Was Last Time" and the
    // next saved item is the notebook screens' own; an item of another tab
    // stays for that tab.
    void restoreState();
};
