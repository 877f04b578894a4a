/*
 * Builds the settings column and the detail pane as two children of one view and keeps them side
 * by side. The screen owns both controllers; calls about the detail side are passed straight to
 * the pane, which holds the shown screen and its bar buttons. The frames are all set in
 * layoutDualView, which runs after loading, before each appearance and at the three stages of a
 * turn, so a change to the geometry belongs there alone.
 */
#include "screens/notebook_settings/MasterSettingsViewController.hpp"

#include "app/DualSettingsViewController.hpp"
#include "shell/PZDevice.hpp"
#include "ui/PZStyle.hpp"

using platform::Rect;

// The stack must not be null, since the body calls it at once. The parameter has been moved from
// by then, so the body has to use the member.
MasterSettingsViewController::MasterSettingsViewController(
    std::shared_ptr<platform::NavigationController> settingsStack)
    : settingsStack_(std::move(settingsStack)), detailController_(std::make_shared<DualSettingsViewController>()) {
    settingsStack_->setParentViewController(this);
    detailController_->setParentViewController(this);
}

void MasterSettingsViewController::loadView() {
    setView(std::make_shared<platform::View>(platform::Screen::applicationFrame()));
}

void MasterSettingsViewController::viewDidLoad() {
    view()->setBackgroundColor(PZStyle::pzStyle().baseBackgroundColor());
    view()->addSubview(settingsStack_->view());
    view()->addSubview(detailController_->view());
    // Added after both columns, so the shadow draws over the pane's left edge instead of being
    // covered by it.
    rightShadow_ = std::make_shared<platform::ImageView>(platform::Image::imageNamed("ipad_settings_shadow_right.png"));
    view()->addSubview(rightShadow_);
    layoutDualView();
}

void MasterSettingsViewController::viewWillAppear(bool) { layoutDualView(); }

std::vector<platform::ViewController*> MasterSettingsViewController::visibleChildViewControllers() const {
    // Raw pointers, valid for as long as this screen lives, because it shares ownership of both
    // controllers.
    return {settingsStack_.get(), detailController_.get()};
}

namespace {
bool landscape(platform::InterfaceOrientation o) {
    return o == platform::InterfaceOrientation::LandscapeLeft || o == platform::InterfaceOrientation::LandscapeRight;
}
}  // namespace

void MasterSettingsViewController::willRotateToInterfaceOrientation(platform::InterfaceOrientation o,
                                                                    double duration) {
    // layoutDualView does not read this flag: it takes its width from PZDevice. The flag serves
    // isLandscape(), and is set first so that it already names the new orientation during the
    // calls below.
    isLandscape_ = landscape(o);
    platform::ViewController::willRotateToInterfaceOrientation(o, duration);
    layoutDualView();
}

void MasterSettingsViewController::willAnimateRotationToInterfaceOrientation(platform::InterfaceOrientation o,
                                                                             double duration) {
    isLandscape_ = landscape(o);
    platform::ViewController::willAnimateRotationToInterfaceOrientation(o, duration);
    layoutDualView();
}

void MasterSettingsViewController::didRotateFromInterfaceOrientation(platform::InterfaceOrientation from) {
    platform::ViewController::didRotateFromInterfaceOrientation(from);
    layoutDualView();
}

void MasterSettingsViewController::layoutDualView() {
    // A turn can arrive before the view is loaded; there is nothing to lay out then, and
    // viewDidLoad does the first layout itself.
    if (!isViewLoaded()) return;
    const Rect bounds = view()->bounds();
    const double width = PZDevice::orientationWidth();
    settingsStack_->view()->setFrame(Rect(0, bounds.y(), kSettingsWidth, bounds.height()));
    // The pane takes what the column leaves: an orientation width of 1024 gives it x 320 and width
    // 704.
    detailController_->view()->setFrame(Rect(kSettingsWidth, bounds.y(), width - kSettingsWidth, bounds.height()));
    // Has to follow the new frame, so that the pane fits its content to the size it has now.
    detailController_->adjustSubView();
    if (rightShadow_)
        rightShadow_->setFrame(
            Rect(kSettingsWidth, bounds.y(), rightShadow_->frame().size.width, bounds.height()));
}

platform::ViewController* MasterSettingsViewController::currentDetailViewController() const {
    // Null when the pane shows nothing; the caller gets no ownership.
    return detailController_->currentDetailView().get();
}

void MasterSettingsViewController::displayDetail(std::shared_ptr<platform::ViewController> screen) {
    detailController_->displayDetailView(std::move(screen));
}

void MasterSettingsViewController::dismissDetail() { detailController_->dismissDetailView(); }

void MasterSettingsViewController::setRightBarButton(platform::BarButtonItemRef button) {
    detailController_->setRightBarButton(std::move(button));
}

void MasterSettingsViewController::setLeftBarButton(platform::BarButtonItemRef button) {
    detailController_->setLeftBarButton(std::move(button));
}

void MasterSettingsViewController::setToolbarItemArray(std::vector<platform::BarButtonItemRef> items) {
    detailController_->setToolbarItemsArray(std::move(items));
}
