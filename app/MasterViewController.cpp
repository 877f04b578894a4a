/*
 * Arranges a group column, a list stack and a detail pane side by side and routes new content into
 * the last two. Posted notifications reach displayMaster, which finds or builds a list screen and
 * makes it the sole content of the stack; displayDetail forwards a screen to the detail pane. The
 * subviews are made in viewDidLoad, and layoutDualView recomputes their frames there, on
 * appearance and in each rotation stage.
 */
#include "app/MasterViewController.hpp"

#include "app/DualViewController.hpp"
#include "app/PZPlinkoraSingleton.hpp"
#include "lists/ListItemNotifications.hpp"
#include "screens/notebook_settings/NotebookListViewControllerS1.hpp"
#include "screens/tasklists/GroupNavigationController.hpp"
#include "screens/tasklists/TodoListViewController.hpp"
#include "shell/PZDevice.hpp"

using platform::Rect;

namespace {

constexpr double kListX = 83;            // where the list column starts
constexpr double kBelowTheBars = 69;     // the status bar, the tab bar and the sync bar's room
constexpr double kGroupColumnY = 22;
constexpr double kShadowWidth = 8;
constexpr double kBarHeight = 44;

struct Widths {
    double list, detail;
};

// With the 83 points to the left of the list, each pair fills the screen width: 83 + 406 + 279 =
// 768 in portrait and 83 + 320 + 621 = 1024 in landscape. Changing one width means changing its
// partner.
Widths widthsFor(bool portrait, bool notebook) {
    if (portrait) return notebook ? Widths{320, 365} : Widths{406, 279};
    return notebook ? Widths{320, 621} : Widths{560, 381};
}

}  // namespace

MasterViewController::MasterViewController(std::shared_ptr<platform::NavigationController> listStack, bool notebook)
    : listStack_(std::move(listStack)), notebook_(notebook) {
    listStack_->setParentViewController(this);
}

// The observer's lambda holds a plain this pointer, so it must be removed before the object goes
// away.
MasterViewController::~MasterViewController() { platform::NotificationCenter::defaultCenter().removeObserver(this); }

void MasterViewController::loadView() {
    setView(std::make_shared<platform::View>(platform::Screen::applicationFrame()));
}

void MasterViewController::viewDidLoad() {
    PZNavigationBarTitleCustomViewController::viewDidLoad();   // the theme's base background
    platform::View& container = *view();
    detailController_ = std::make_shared<DualViewController>();
    detailController_->setParentViewController(this);
    container.addSubview(detailController_->view());
    groupColumn_ = GroupNavigationController::groupNavigationControllerForTarget(listStack_, scope());
    groupColumn_->setParentViewController(this);
    container.addSubview(groupColumn_->view());
    container.addSubview(listStack_->view());

    // The side shadows start with height 0 and get their real height from layoutDualView below.
    leftShadow_ = std::make_shared<platform::ImageView>(Rect(0, 0, kShadowWidth, 0));
    rightShadow_ = std::make_shared<platform::ImageView>(Rect(0, 0, kShadowWidth, 0));
    rightDetailShadow_ = std::make_shared<platform::ImageView>(Rect(0, 0, kShadowWidth, kBarHeight));
    logo_ = std::make_shared<platform::ImageView>(Rect(0, 0, kListX, kBarHeight));
    for (const auto& front : {leftShadow_, rightShadow_, rightDetailShadow_, logo_}) {
        container.addSubview(front);
        container.bringSubviewToFront(front.get());
    }
    navigationBarRightLine_ = std::make_shared<platform::View>(Rect(0, 0, 1, kBarHeight));
    listStack_->view()->addSubview(navigationBarRightLine_);
    rightDetailShadow_->setHidden(true);
    // Must follow the creation of the columns, shadows and line, since the layout dereferences
    // them all.
    layoutDualView();

    // Each container listens only for its own kind of list. The last argument registers this as
    // the observer, which is what the destructor removes.
    platform::NotificationCenter::defaultCenter().addObserver(
        notebook_ ? DisplayNotebookPageList : DisplayTaskList, nullptr,
        [this](const platform::Notification& n) { displayMaster(n); }, this);
}

void MasterViewController::layoutDualView() {
    // Before loading there are no subviews to place; viewDidLoad does the layout later.
    if (!isViewLoaded()) return;
    // The orientation comes from PZDevice and not from the rotation callbacks' argument, so each
    // stage lays out for what the device reports at that moment.
    const bool portrait = PZDevice::orientationIsPortrait();
    const Widths w = widthsFor(portrait, notebook_);
    // The screen side that is vertical now, less the bars: 1024 - 69 = 955 in portrait, 768 - 69 =
    // 699 in landscape.
    const double height =
        (portrait ? PZDevice::screenLongSideDimension() : PZDevice::screenShortSideDimension()) - kBelowTheBars;
    const Rect bounds = view()->bounds();
    const double y0 = bounds.y();

    listStack_->view()->setFrame(Rect(kListX, y0, w.list, height));
    detailController_->view()->setFrame(Rect(kListX + w.list, y0, w.detail, height));
    detailController_->adjustSubView(w.detail, height);
    const Rect group = groupColumn_->view()->frame();
    groupColumn_->view()->setFrame(Rect(group.x(), kGroupColumnY, group.width(), group.height()));
    // The left shadow ends where the list begins, at x 83 - 8 = 75; the right one starts at the
    // list's far edge, 83 + 406 = 489 for tasks in portrait.
    leftShadow_->setFrame(Rect(kListX - leftShadow_->frame().width(), y0, leftShadow_->frame().width(), bounds.height()));
    rightShadow_->setFrame(Rect(kListX + w.list, y0, rightShadow_->frame().width(), bounds.height()));
    const Rect line = navigationBarRightLine_->frame();
    // This line is a subview of the list stack, so its x is relative to the list: 405 for a width
    // of 406.
    navigationBarRightLine_->setFrame(Rect(w.list - 1, 0, line.width(), line.height()));
    const Rect shadow = rightDetailShadow_->frame();
    rightDetailShadow_->setFrame(Rect(kListX + w.list, 0, shadow.width(), shadow.height()));
    listStack_->view()->bringSubviewToFront(navigationBarRightLine_.get());
}

void MasterViewController::displayMaster(const platform::Notification& notification) {
    const PZItemDescriptor* posted = ListItemNotifications::listItem(notification);
    if (!posted) return;
    // A working copy, because the posted descriptor is const while the calls below take one they
    // may change.
    PZItemDescriptor listItem = *posted;
    if (listItem.scope() == 1) {
        // A notebook screen that already exists is given the new descriptor; with no controller,
        // or one of another type, the factory is called. A task screen that exists is used as it
        // is.
        if (auto shown = std::dynamic_pointer_cast<NotebookListViewControllerS1>(listItem.controller()))
            shown->setDescripter(listItem);
        else
            NotebookListViewControllerS1::notebookListViewControllerWithItemDescripter(listItem);
    } else if (!listItem.controller()) {
        TodoListViewController::todoListViewControllerWithItemDescripter(listItem);
    }
    // Read only now, so that a controller attached by the calls above is seen. If there is still
    // none, the column keeps its present screen.
    std::shared_ptr<platform::ViewController> screen = listItem.controller();
    // Putting the same screen into the stack again would change nothing, so it is told to refresh
    // instead.
    if (screen && screen == currentViewController_) {
        platform::NotificationCenter::defaultCenter().post(NotificaitonObjectListRefresh);
        return;
    }
    if (screen) {
        currentViewController_ = screen;
        // The list column holds exactly this screen; the stack sends the
        // appearance events of the change.
        listStack_->setViewControllers({screen}, false);
    }
    // The stack's views may have changed, so the line is raised again to stay visible above them.
    listStack_->view()->bringSubviewToFront(navigationBarRightLine_.get());
}

void MasterViewController::displayDetail(std::shared_ptr<platform::ViewController> controller) {
    // Loads the view if needed, because detailController_ is created in viewDidLoad.
    view();
    detailController_->displayDetailView(std::move(controller));
}

platform::ViewController* MasterViewController::currentDetailViewController() const {
    // Null both before the view is loaded and while the pane is empty.
    return detailController_ ? detailController_->currentDetailView().get() : nullptr;
}

void MasterViewController::setDetailHeight(float height) {
    view();
    // A height of 0 leaves the shadow's frame alone; 100 would make it 144 high.
    if (height != 0) {
        Rect f = rightDetailShadow_->frame();
        rightDetailShadow_->setFrame(Rect(f.x(), f.y(), f.width(), height + kBarHeight));
    }
    rightDetailShadow_->setHidden(true);
}

// Lays out again at each appearance, so the columns match the orientation at that time.
void MasterViewController::viewWillAppear(bool) { layoutDualView(); }

std::vector<platform::ViewController*> MasterViewController::visibleChildViewControllers() const {
    std::vector<platform::ViewController*> children{listStack_.get()};
    // The list stack exists from construction, but these two are null until viewDidLoad.
    if (detailController_) children.push_back(detailController_.get());
    if (groupColumn_) children.push_back(groupColumn_.get());
    return children;
}

void MasterViewController::postRotation(const char* name) {
    // The scope lets an observer tell which container is turning, as both post the same names.
    platform::NotificationCenter::defaultCenter().post(name, nullptr, {{"Scope", platform::Value(scope())}});
}

void MasterViewController::willRotateToInterfaceOrientation(platform::InterfaceOrientation o, double duration) {
    // Posted before the stack, the columns or the detail pane are touched, so observers still find
    // the old arrangement.
    postRotation(NotificationDeviceWillStartRotating);
    listStack_->willRotateToInterfaceOrientation(o, duration);
    layoutDualView();
    if (detailController_) detailController_->willRotateToInterfaceOrientation(o, duration);
}

void MasterViewController::willAnimateRotationToInterfaceOrientation(platform::InterfaceOrientation o,
                                                                     double duration) {
    listStack_->willAnimateRotationToInterfaceOrientation(o, duration);
    layoutDualView();
    if (detailController_) detailController_->willAnimateRotationToInterfaceOrientation(o, duration);
}

void MasterViewController::didRotateFromInterfaceOrientation(platform::InterfaceOrientation from) {
    listStack_->didRotateFromInterfaceOrientation(from);
    layoutDualView();
    // Posted after the layout, so observers find the columns in place; the detail pane gets its
    // own call only afterwards.
    postRotation(NotificationDeviceDidFinishRotating);
    if (detailController_) detailController_->didRotateFromInterfaceOrientation(from);
}
