#include "screens/tasklists/GroupListControllerS1.hpp"

#include "ui/ListScreenCache.hpp"

namespace {
ListScreenCache<GroupListControllerS1>& screens() {
    static auto* cache = new ListScreenCache<GroupListControllerS1>();   // main thread only
    return *cache;
}
}  // namespace

GroupListControllerS1::GroupListControllerS1(PZItemDescriptor listItem) : listItem_(std::move(listItem)) {
    listItem_.setController(nullptr);   // the screen does not hold itself
    setTitle(listItem_.title().value_or(""));
}

std::shared_ptr<GroupListControllerS1> GroupListControllerS1::groupListControllerWithItemDescriptor(
    PZItemDescriptor& listItem) {
    return screens().screenFor(listItem, [&listItem] { return std::make_shared<GroupListControllerS1>(listItem); });
}

void GroupListControllerS1::forgetScreens() { screens().clear(); }
