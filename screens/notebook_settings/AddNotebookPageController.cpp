/*
 * Makes notebook pages and hands their row ids to the sync bar. A page comes either straight from
 * a title, with no screen involved, or through the quick add screen that the tab button presents.
 * That screen has the shared object as its delegate; modelObjectAdded then closes it, files the
 * page in the preset folder, syncs it and opens its detail screen.
 */
#include "screens/notebook_settings/AddNotebookPageController.hpp"

#include "app/MasterViewController.hpp"
#include "app/PZPlinkoraSingleton.hpp"
#include "platform/Device.hpp"
#include "platform/NavigationController.hpp"
#include "platform/NotificationCenter.hpp"
#include "screens/notebook_settings/NotebookPageDetailControllerS1.hpp"
#include "ui/PZTextController.hpp"
#include "store/Notebook.hpp"
#include "sync/SyncBarController.hpp"

AddNotebookPageController& AddNotebookPageController::sharedObject() {
    static auto* shared = new AddNotebookPageController();   // lives as long as the process
    return *shared;
}

// Returns null for an empty title or when the save wrote nothing. A groupID of 0 or less leaves
// the folder as emptyNotebook set it.
std::shared_ptr<Notebook> AddNotebookPageController::addNotebookPageWithTitle(const std::string& title,
                                                                             std::int32_t groupID) {
    if (title.empty()) return nullptr;
    auto page = Notebook::emptyNotebook();
    page->setName(title);
    page->setInsertAtTop(true);
    if (groupID > 0) page->setFolder(groupID);
    // A page that was not stored has nothing to send.
    if (SyncableObject::nothingWritten(page->save())) return nullptr;
    SyncBarController::sharedController().syncNote(static_cast<std::int32_t>(page->rowid()));
    return page;
}

void AddNotebookPageController::tabButtonAction() {
    platform::NotificationCenter::defaultCenter().post(NotificationQuickEntryCancel);
    // Built on the first tap and reused afterwards.
    if (!notebookAddController_)
        notebookAddController_ = QuickAddNotebookPage::quickAddNotebookPageControllerWithDelegate(this);
    auto& coordinator = PZPlinkoraSingleton::sharedPZPlinkora();
    std::shared_ptr<platform::ViewController> presenter;
    if (platform::Device::isPad()) {
        notebookAddController_->setModalPresentationStyle(platform::ModalPresentationStyle::FormSheet);
        presenter = coordinator.masterTaskViewController();
    } else {
        presenter = coordinator.taskNavigationController();
    }
    if (presenter) presenter->presentModalViewController(notebookAddController_, true);
}

void AddNotebookPageController::modelObjectAdded(const std::shared_ptr<DBModelObject>& object, std::int32_t) {
    // Dismissal precedes the type check, so the screen closes even when the object is no Notebook.
    if (notebookAddController_)
        if (auto* presenter = notebookAddController_->presentingViewController())
            presenter->dismissModalViewControllerAnimated(true);
    auto page = std::dynamic_pointer_cast<Notebook>(object);
    if (!page) return;
    // With folderID_ 7, a page in folder 3 is moved to 7 and saved; with 0 it stays put. The save
    // comes first because the sync and the detail screen get only the row id.
    if (folderID_ > 0 && page->folder() != folderID_) {
        page->setFolder(folderID_);
        page->save();
    }
    const auto rowid = static_cast<std::int32_t>(page->rowid());
    SyncBarController::sharedController().syncNote(rowid);
    NotebookPageDetailControllerS1::showNotebookPageWithID(
        rowid, PZPlinkoraSingleton::sharedPZPlinkora().noteBookNavigationController());
}
