#pragma once
// The tablet containers of the tasks and notebook tabs: a group navigation
// column, the tab's navigation stack as the list column, and a detail pane
// side by side. The container shows the list a DisplayTaskList (tasks) or
// DisplayNotebookPageList (notebook) notification names, as the only screen
// of its list column; the detail pane slides a new screen in.
//
// Layout, in points, for the current orientation (portrait on the 768-point
// side, landscape on the 1024-point side):
//
//                          list column   detail pane
//     portrait, tasks          406           279
//     portrait, notebook       320           365
//     landscape, tasks         560           381
//     landscape, notebook      320           621
//
// both starting at x 83 (the list column) and 83 + its width (the detail
// pane), as high as the screen's side less 69. Main thread only.

#include <memory>

#include "platform/ImageView.hpp"
#include "platform/NavigationController.hpp"
#include "platform/NotificationCenter.hpp"
#include "platform/ViewController.hpp"
#include "ui/PZNavigationBarTitleCustomViewController.hpp"

class DualViewController;
class GroupNavigationController;

// Posted when a tablet container starts and ends turning; user info
// { "Scope": 0 tasks or 1 notebook }.
inline constexpr const char* NotificationDeviceWillStartRotating = "NotificationDeviceWillStartRotating";

// What the coordinator asks of every tablet container.
class TabletContainer {
public:
    virtual ~TabletContainer() = default;
    // Places the columns for the current orientation.
    virtual void layoutDualView() = 0;
    // The screen shown in the detail pane, or null.
    virtual platform::ViewController* currentDetailViewController() const = 0;
};

class MasterViewController : public PZNavigationBarTitleCustomViewController,
                             public platform::NavigationControllerDelegate,
                             public TabletContainer {
public:
    // The container of a tab's navigation stack (the notebook's when `notebook`).
    explicit MasterViewController(std::shared_ptr<platform::NavigationController> listStack, bool notebook = false);
    ~MasterViewController() override;

    const std::shared_ptr<DualViewController>& detailController() const { return detailController_; }
    const std::shared_ptr<GroupNavigationController>& groupNavigationController() const { return groupColumn_; }
    const std::shared_ptr<platform::NavigationController>& myNavigationController() const { return listStack_; }
    // The list screen shown in the list column.
    const std::shared_ptr<platform::ViewController>& currentViewController() const { return currentViewController_; }
    const std::shared_ptr<platform::ImageView>& leftShadow() const { return leftShadow_; }
    const std::shared_ptr<platform::ImageView>& rightShadow() const { return rightShadow_; }
    const std::shared_ptr<platform::ImageView>& rightDetailShadow() const { return rightDetailShadow_; }
    const std::shared_ptr<platform::View>& navigationBarRightLine() const { return navigationBarRightLine_; }
    const std::shared_ptr<platform::ImageView>& logo() const { return logo_; }
    bool notebook() const { return notebook_; }
    // 1 for the notebook container, else 0.
    int scope() const { return notebook_ ? 1 : 0; }

    void layoutDualView() override;
    // Shows the list the notification's descriptor names; the list already
    // shown is asked to refresh itself (NotificaitonObjectListRefresh).
    void displayMaster(const platform::Notification& notification);
    // The detail pane's displayDetailView.
    void displayDetail(std::shared_ptr<platform::ViewController> controller);
    platform::ViewController* currentDetailViewController() const override;
    // A height other than 0 gives the right detail shadow that height plus 44;
    // the shadow is hidden in any case.
    void setDetailHeight(float height);

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    std::vector<platform::ViewController*> visibleChildViewControllers() const override;
    bool shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation) const override { return true; }
    void willRotateToInterfaceOrientation(platform::InterfaceOrientation o, double duration) override;
    void willAnimateRotationToInterfaceOrientation(platform::InterfaceOrientation o, double duration) override;
    void didRotateFromInterfaceOrientation(platform::InterfaceOrientation from) override;

private:
    void postRotation(const char* name);

    std::shared_ptr<platform::NavigationController> listStack_;
    bool notebook_;
    std::shared_ptr<DualViewController> detailController_;
    std::shared_ptr<GroupNavigationController> groupColumn_;
    std::shared_ptr<platform::ViewController> currentViewController_;
    std::shared_ptr<platform::ImageView> leftShadow_, rightShadow_, rightDetailShadow_, logo_;
    std::shared_ptr<platform::View> navigationBarRightLine_;
};

// The notebook tab's container.
class MasterNotebookPageViewController : public MasterViewController {
public:
    explicit MasterNotebookPageViewController(std::shared_ptr<platform::NavigationController> listStack)
        : MasterViewController(std::move(listStack), true) {}
};
