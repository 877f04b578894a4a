#include "screens/tasklists/GroupNavigationController.hpp"

namespace {
// The column's size: the width left of the list column, below the status bar.
constexpr double kWidth = 83;
constexpr double kHeight = 700;
}  // namespace

GroupNavigationController::GroupNavigationController(std::weak_ptr<platform::NavigationController> target, int scope)
    : platform::ViewController("GroupNavigationView"), target_(std::move(target)), scope_(scope) {}

std::shared_ptr<GroupNavigationController> GroupNavigationController::groupNavigationControllerForTarget(
    const std::shared_ptr<platform::NavigationController>& target, int scope) {
    return std::make_shared<GroupNavigationController>(target, scope);
}

void GroupNavigationController::loadView() {
    if (platform::InterfaceFile::exists(nibName())) {
        platform::ViewController::loadView();
        return;
    }
    setView(std::make_shared<platform::View>(platform::Rect(0, 0, kWidth, kHeight)));
}
