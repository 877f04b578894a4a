#include "screens/notebook_settings/NotebookPageDetailControllerS1.hpp"

#include "app/AppState.hpp"
#include "app/MasterViewController.hpp"
#include "app/PZPlinkoraSingleton.hpp"
#include "platform/Device.hpp"
#include "platform/NavigationController.hpp"
#include "store/Notebook.hpp"
#include "platform/NotificationCenter.hpp"

NotebookPageDetailControllerS1::NotebookPageDetailControllerS1(std::uint32_t pageID) : pageID_(pageID) {}

NotebookPageDetailControllerS1::~NotebookPageDetailControllerS1() {
    platform::NotificationCenter::defaultCenter().removeObserver(this);
}

void NotebookPageDetailControllerS1::viewDidLoad() {
    platform::NotificationCenter::defaultCenter().addObserver(
        NotificationSyncVisible, nullptr, [this](const platform::Notification&) { refreshScreenData(); }, this);
}

void NotebookPageDetailControllerS1::refreshScreenData() { ++refreshCount_; }

std::shared_ptr<NotebookPageDetailControllerS1> NotebookPageDetailControllerS1::showNotebookPageWithID(
    std::int32_t rowid, const std::shared_ptr<platform::NavigationController>& navigationController) {
    if (rowid <= 0 || !Notebook::findNotebookWithID(static_cast<std::uint32_t>(rowid))) return nullptr;
    auto screen = std::make_shared<NotebookPageDetailControllerS1>(static_cast<std::uint32_t>(rowid));
    if (platform::Device::isPad()) {
        if (auto container = PZPlinkoraSingleton::sharedPZPlinkora().masterNoteBookViewController())
            container->displayDetail(screen);
        return screen;
    }
    if (navigationController)
        navigationController->pushViewController(screen, AppState::sharedAppState().shouldAnimateControllerPushes());
    return screen;
}
