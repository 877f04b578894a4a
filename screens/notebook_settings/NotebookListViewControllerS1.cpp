#include "screens/notebook_settings/NotebookListViewControllerS1.hpp"

#include "app/AppState.hpp"
#include "app/MasterViewController.hpp"
#include "app/PZPlinkoraSingleton.hpp"
#include "lists/ListItemNotifications.hpp"
#include "platform/Device.hpp"
#include "platform/NavigationController.hpp"
#include "ui/ListScreenCache.hpp"

namespace {
ListScreenCache<NotebookListViewControllerS1>& screens() {
    static auto* cache = new ListScreenCache<NotebookListViewControllerS1>();   // main thread only
    return *cache;
}
}  // namespace

NotebookListViewControllerS1::NotebookListViewControllerS1(PZItemDescriptor listItem) { setDescripter(listItem); }

std::shared_ptr<NotebookListViewControllerS1> NotebookListViewControllerS1::notebookListViewControllerWithItemDescripter(
    PZItemDescriptor& listItem) {
    return screens().screenFor(listItem, [&listItem] { return std::make_shared<NotebookListViewControllerS1>(listItem); });
}

void NotebookListViewControllerS1::showNotebookListViewControllerWithItemDescripter(PZItemDescriptor& listItem) {
    auto screen = notebookListViewControllerWithItemDescripter(listItem);
    if (platform::Device::isPad()) {
        ListItemNotifications::post(DisplayNotebookPageList, listItem);
        return;
    }
    if (auto stack = PZPlinkoraSingleton::sharedPZPlinkora().noteBookNavigationController())
        stack->pushViewController(screen, AppState::sharedAppState().shouldAnimateControllerPushes());
}

std::shared_ptr<NotebookListViewControllerS1> NotebookListViewControllerS1::showNotebookListControlerForFolder(
    std::int32_t folderID, const std::shared_ptr<platform::NavigationController>& navigationController) {
    auto screen = std::make_shared<NotebookListViewControllerS1>(
        PZItemDescriptor::pzItemDescripterWithTypeGroupID(PZItemKindList, folderID, std::nullopt, PZListTypeNotebookFolder));
    if (platform::Device::isPad()) {
        if (auto container = PZPlinkoraSingleton::sharedPZPlinkora().masterNoteBookViewController())
            container->displayDetail(screen);
    } else if (navigationController) {
        navigationController->pushViewController(screen, AppState::sharedAppState().NOTRestoring());
    }
    return screen;
}

void NotebookListViewControllerS1::setDescripter(const PZItemDescriptor& listItem) {
    listItem_ = listItem;
    listItem_.setController(nullptr);   // the screen does not hold itself
    setTitle(listItem.title().value_or(""));
}

void NotebookListViewControllerS1::forgetScreens() { screens().clear(); }
