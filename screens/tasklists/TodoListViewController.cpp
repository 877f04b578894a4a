#include "screens/tasklists/TodoListViewController.hpp"

#include "ui/ListScreenCache.hpp"

namespace {
ListScreenCache<TodoListViewController>& screens() {
    static auto* cache = new ListScreenCache<TodoListViewController>();   // main thread only
    return *cache;
}
}  // namespace

TodoListViewController::TodoListViewController(PZItemDescriptor listItem) { displayListForItemDescripter(listItem); }

std::shared_ptr<TodoListViewController> TodoListViewController::todoListViewControllerWithItemDescripter(
    PZItemDescriptor& listItem) {
    return screens().screenFor(listItem, [&listItem] { return std::make_shared<TodoListViewController>(listItem); });
}

void TodoListViewController::displayListForItemDescripter(const PZItemDescriptor& listItem) {
    listItem_ = listItem;
    listItem_.setController(nullptr);   // the screen does not hold itself
    setTitle(listItem.title().value_or(""));
}

void TodoListViewController::forgetScreens() { screens().clear(); }
