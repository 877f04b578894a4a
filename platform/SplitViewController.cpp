/*
 * Places the first controller in a left column and the second in the remaining width, and swaps
 * controllers with paired appearance calls. layoutContent does the placing; it runs when the view
 * is created, when the frame changes and when the panes are replaced. Until the view is loaded it
 * does nothing, so panes can be set early.
 */
#include "platform/SplitViewController.hpp"

#include <algorithm>

namespace platform {

SplitViewController::~SplitViewController() {
    // A pane that has since moved to another parent keeps that parent.
    for (auto& c : panes_)
        if (c->parentViewController() == this) c->setParentViewController(nullptr);
}

void SplitViewController::loadView() {
    setView(std::make_shared<View>(Screen::applicationFrame()));
    layoutContent();
}

void SplitViewController::layoutForFrame(const Rect& frame) {
    view()->setFrame(frame);
    layoutContent();
}

void SplitViewController::layoutContent() {
    if (!isViewLoaded()) return;
    Rect b = view()->bounds();
    double masterWidth = std::min(kMasterWidth, b.width());
    for (size_t i = 0; i < panes_.size() && i < 2; ++i) {
        auto& c = panes_[i];
        // At 1024 points wide the detail starts at 321 and is 703 wide, leaving one point between
        // the panes.
        Rect f = i == 0 ? Rect(0, 0, masterWidth, b.height()) : Rect(masterWidth + 1, 0, b.width() - masterWidth - 1, b.height());
        c->layoutForFrame(f);
        if (c->view()->superview() != view().get()) view()->addSubview(c->view());
    }
}

void SplitViewController::setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers) {
    auto keep = sharedController();
    // Read once, so the begin and end calls below stay paired.
    bool onScreen = isAppearing();
    std::vector<std::shared_ptr<ViewController>> leaving, coming;
    for (auto& c : panes_)
        if (std::find(controllers.begin(), controllers.end(), c) == controllers.end()) leaving.push_back(c);
    for (auto& c : controllers)
        if (std::find(panes_.begin(), panes_.end(), c) == panes_.end()) coming.push_back(c);
    // Leaving panes hear the beginning before their views go, and the end after the new layout.
    for (auto& c : leaving) {
        if (onScreen) c->beginAppearance(false, false);
        if (c->isViewLoaded()) c->view()->removeFromSuperview();
    }
    panes_ = std::move(controllers);
    for (auto& c : panes_) c->setParentViewController(this);
    for (auto& c : coming)
        if (onScreen) c->beginAppearance(true, false);
    layoutContent();
    for (auto& c : leaving) {
        if (onScreen) c->endAppearance(false);
        if (c->parentViewController() == this) c->setParentViewController(nullptr);
    }
    for (auto& c : coming)
        if (onScreen) c->endAppearance(false);
}

std::vector<ViewController*> SplitViewController::visibleChildViewControllers() const {
    std::vector<ViewController*> out;
    for (auto& c : panes_) out.push_back(c.get());
    return out;
}

}  // namespace platform
