#pragma once
// The process-wide helper that adds notebook pages outside the page editor:
// it knows the folder of the notebook list the user is in (set by the page
// list when it is made; only values above 0 are applied to new pages), adds
// a page from a title typed into a list's inline field, and presents the
// quick-add sheet for a page itself (the add tab button), deciding what
// follows its save. Main thread only.

#include <cstdint>
#include <memory>
#include <string>

#include "screens/editing/QuickAddNotebookPage.hpp"

class Notebook;

class AddNotebookPageController : public QuickAddDelegate {
public:
    AddNotebookPageController(const AddNotebookPageController&) = delete;
    AddNotebookPageController& operator=(const AddNotebookPageController&) = delete;

    // The one instance, made on first use.
    static AddNotebookPageController& sharedObject();

    // Shortcuts to the shared instance's folder.
    static std::int32_t folderID() { return sharedObject().folderID_; }
    static void setFolderID(std::int32_t folderID) { sharedObject().folderID_ = folderID; }

    // Adds a page with the title (nothing for an empty title), in the folder
    // when `groupID` is above 0, and hands it to the page sync. `groupID` is
    // a folder's row id: a list that is not a folder's passes 0. The saved
    // page, or null when nothing was added (then nothing is synced).
    std::shared_ptr<Notebook> addNotebookPageWithTitle(const std::string& title, std::int32_t groupID);

    // The sheet it presents: made once and reused (null before the first).
    const std::shared_ptr<QuickAddNotebookPage>& notebookAddController() const { return notebookAddController_; }
    // The add tab button: cancels any inline quick add and presents the sheet,
    // on a tablet as a form sheet over the tasks container, on a phone over the tasks stack.
    void tabButtonAction();
    // The sheet's report: it is dismissed; a page added lands in the folder,
    // is handed to the page sync and opens on the notebook stack.
    void modelObjectAdded(const std::shared_ptr<DBModelObject>& object, std::int32_t listType) override;

private:
    AddNotebookPageController() = default;
    std::int32_t folderID_ = 0;
    std::shared_ptr<QuickAddNotebookPage> notebookAddController_;
};
