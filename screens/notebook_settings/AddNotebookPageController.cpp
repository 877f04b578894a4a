#include "screens/notebook_settings/AddNotebookPageController.hpp"

#include <memory>

#include "app/PZPlinkoraSingleton.hpp"
#include "store/Notebook.hpp"

AddNotebookPageController& AddNotebookPageController::sharedObject() {
    static auto* shared = new AddNotebookPageController();   // lives as long as the process
    return *shared;
}

void AddNotebookPageController::addNotebookPageWithTitle(const std::string& title, std::int32_t groupID) {
    if (title.empty()) return;
    auto page = Notebook::emptyNotebook();
    page->setName(title);
    page->setInsertAtTop(true);
    if (groupID > 0) page->setFolder(groupID);
    page->save();
}
