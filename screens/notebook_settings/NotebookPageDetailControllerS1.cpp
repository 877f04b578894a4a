#include "screens/notebook_settings/NotebookPageDetailControllerS1.hpp"

#include "app/PZPlinkoraSingleton.hpp"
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
