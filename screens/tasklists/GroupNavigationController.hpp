#pragma once
// The tablet's group navigation column beside a container's list column: it
// opens the lists of the tasks (scope 0) or the notebook (scope 1) in the
// list stack it targets. (Its rows come with the task list screens.)

#include <memory>

#include "platform/NavigationController.hpp"
#include "platform/ViewController.hpp"

class GroupNavigationController : public platform::ViewController {
public:
    GroupNavigationController(std::weak_ptr<platform::NavigationController> target, int scope);
    static std::shared_ptr<GroupNavigationController> groupNavigationControllerForTarget(
        const std::shared_ptr<platform::NavigationController>& target, int scope);

    std::shared_ptr<platform::NavigationController> target() const { return target_.lock(); }
    int scope() const { return scope_; }
    void loadView() override;

private:
    std::weak_ptr<platform::NavigationController> target_;
    int scope_;
};
