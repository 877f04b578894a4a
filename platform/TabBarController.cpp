/*
 * Shows one of several child controllers above a 49-point bar and switches between them. User taps
 * come in through tapTab, which consults the delegate, while code uses the setters; both end in
 * select, which swaps the views, sends the appearance events and updates selected_. The bar stores
 * no items: it reads them from its owner's controllers, so its owner pointer must be cleared
 * before the controller goes.
 */
#include "platform/TabBarController.hpp"

#include "platform/NavigationController.hpp"

namespace platform {

std::vector<TabBarItem*> TabBar::items() const {
    std::vector<TabBarItem*> out;
    if (owner_)
        for (auto& c : owner_->viewControllers()) out.push_back(&c->tabBarItem());
    return out;
}

TabBarController::TabBarController() : tabBar_(std::make_shared<TabBar>()) { tabBar_->setOwner(this); }

// The bar and the children are shared and may outlive this controller, so their plain pointers
// back to it are cleared. A child that has since been given another parent is left alone.
TabBarController::~TabBarController() {
    tabBar_->setOwner(nullptr);
    for (auto& c : tabs_)
        if (c->parentViewController() == this) c->setParentViewController(nullptr);
}

void TabBarController::loadView() {
    auto v = std::make_shared<View>(Screen::applicationFrame());
    setView(v);
    v->addSubview(tabBar_);
    layoutContent();
}

void TabBarController::layoutForFrame(const Rect& frame) {
    view()->setFrame(frame);
    layoutContent();
}

void TabBarController::layoutContent() {
    if (!isViewLoaded()) return;
    Rect b = view()->bounds();
    // In a 320 by 460 view the bar sits at y 411 and the content gets the 411 points above it.
    tabBar_->setFrame(Rect(0, b.height() - 49, b.width(), 49));
    if (auto* s = selectedViewController()) {
        s->layoutForFrame(Rect(0, 0, b.width(), b.height() - 49));
        // Index 0 puts the content behind the bar.
        if (s->view()->superview() != view().get()) view()->insertSubview(s->view(), 0);
    }
}

void TabBarController::setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers, bool) {
    for (auto& c : tabs_)
        if (c->parentViewController() == this) c->setParentViewController(nullptr);
    tabs_ = std::move(controllers);
    for (auto& c : tabs_) c->setParentViewController(this);
    // The old index is kept while it still fits, otherwise the first tab is taken: with tab 2
    // selected, a new list of two tabs gives 0. An empty list gives -1.
    int index = tabs_.empty() ? -1 : (selected_ >= 0 && selected_ < int(tabs_.size()) ? selected_ : 0);
    // select returns early on an unchanged index, so selected_ is cleared first to make it show
    // the new controller at the same position.
    selected_ = -1;
    select(index);
}

ViewController* TabBarController::selectedViewController() const {
    if (selected_ < 0 || selected_ >= static_cast<int>(tabs_.size())) return nullptr;
    return tabs_[static_cast<size_t>(selected_)].get();
}

void TabBarController::setSelectedIndex(int index) {
    if (index < 0 || index >= static_cast<int>(tabs_.size())) return;
    select(index);
}

void TabBarController::setSelectedViewController(const ViewController* vc) {
    for (size_t i = 0; i < tabs_.size(); ++i)
        if (tabs_[i].get() == vc) select(static_cast<int>(i));
}

void TabBarController::select(int index) {
    if (index == selected_) return;
    auto keep = sharedController();
    ViewController* old = selectedViewController();
    ViewController* next = index >= 0 && index < static_cast<int>(tabs_.size()) ? tabs_[static_cast<size_t>(index)].get()
                                                                                : nullptr;
    bool onScreen = isAppearing();
    if (onScreen && old) old->beginAppearance(false, false);
    if (old && old->isViewLoaded() && isViewLoaded() && old->view()->superview() == view().get())
        old->view()->removeFromSuperview();
    // Must change before layoutContent, which places the controller selected_ names.
    selected_ = index;
    if (next) next->view();
    if (onScreen && next) next->beginAppearance(true, false);
    layoutContent();
    if (onScreen && old) old->endAppearance(false);
    if (onScreen && next) next->endAppearance(false);
}

bool TabBarController::tapTab(int index) {
    if (index < 0 || index >= static_cast<int>(tabs_.size())) return false;
    auto keep = sharedController();
    auto vc = tabs_[static_cast<size_t>(index)];
    // Both refusals come before select, so a refused tap switches nothing.
    if (!vc->tabBarItem().isEnabled()) return false;
    if (delegate_ && !delegate_->tabBarControllerShouldSelectViewController(*this, *vc)) return false;
    if (index == selected_) {
        if (auto* nav = dynamic_cast<NavigationController*>(vc.get())) nav->popToRootViewControllerAnimated(true);
    } else {
        select(index);
    }
    if (delegate_) delegate_->tabBarControllerDidSelectViewController(*this, *vc);
    return true;
}

std::vector<ViewController*> TabBarController::visibleChildViewControllers() const {
    if (auto* s = selectedViewController()) return {s};
    return {};
}

bool TabBarController::shouldAutorotateToInterfaceOrientation(InterfaceOrientation o) const {
    if (auto* s = selectedViewController()) return s->shouldAutorotateToInterfaceOrientation(o);
    return ViewController::shouldAutorotateToInterfaceOrientation(o);
}

}  // namespace platform
