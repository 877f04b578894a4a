/*
 * Keeps a stack of view controllers and makes the view, both bars and the parent links follow it.
 * Push, pop and replace change stack_ first and then hand the old and new top to transition, which
 * reads the changed stack to refill the bars, lay out the new top and send the appearance and
 * delegate calls. A tap on the back button arrives through the bar's raw owner pointer and ends in
 * the same pop. Layout does nothing until the view is loaded, so loadView runs it once itself.
 */
#include "platform/NavigationController.hpp"

#include <algorithm>

#include "platform/RunLoop.hpp"

namespace platform {

// The top item decides whether the button shows, the item below supplies its text. With "Inbox"
// below "Message" the result is "Inbox"; with an untitled item below it is "Back". That last
// fallback must not be empty, since pressBackButton takes an empty title as no button.
std::string NavigationBar::backButtonTitle() const {
    NavigationItem* back = backItem();
    NavigationItem* top = topItem();
    if (!back || (top && top->hidesBackButton())) return "";
    if (back->backBarButtonItem() && !back->backBarButtonItem()->displayTitle().empty())
        return back->backBarButtonItem()->displayTitle();
    return back->title().empty() ? "Back" : back->title();
}

bool NavigationBar::pressBackButton() {
    if (backButtonTitle().empty() || !owner_) return false;
    // The pop is virtual, so a subclass that overrides it also handles taps on the button.
    owner_->popViewControllerAnimated(true);
    return true;
}

NavigationController::NavigationController(std::shared_ptr<ViewController> root, std::shared_ptr<NavigationBar> bar)
    : bar_(bar ? std::move(bar) : std::make_shared<NavigationBar>()), toolbar_(std::make_shared<Toolbar>()) {
    bar_->setOwner(this);
    // The root is put in place without transition, so it causes no delegate or appearance calls;
    // weak_from_this, which transition uses, is still empty during construction.
    if (root) {
        root->setParentViewController(this);
        stack_.push_back(std::move(root));
        syncBar();
    }
}

NavigationController::~NavigationController() {
    // The bar is shared and may outlive this controller, so its raw pointer is cleared here. A
    // screen's parent is cleared only while it is still this controller, as another may have taken
    // it over.
    bar_->setOwner(nullptr);
    for (auto& c : stack_)
        if (c->parentViewController() == this) c->setParentViewController(nullptr);
}

void NavigationController::loadView() {
    auto v = std::make_shared<View>(Screen::applicationFrame());
    v->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
    // Must come before layoutContent, which returns at once while no view is loaded.
    setView(v);
    v->addSubview(bar_);
    toolbar_->setHidden(toolbarHidden_);
    v->addSubview(toolbar_);
    layoutContent();
}

void NavigationController::layoutForFrame(const Rect& frame) {
    view()->setFrame(frame);
    layoutContent();
}

void NavigationController::layoutContent() {
    if (!isViewLoaded()) return;
    Rect b = view()->bounds();
    // In bounds 320 by 460 with the bar shown and the toolbar hidden, the top screen gets y 44 and
    // height 416; with both shown, 372. The height is held at zero when the bars need more than
    // there is.
    double top = barHidden_ ? 0 : 44;
    double bottom = toolbarHidden_ ? 0 : 44;
    bar_->setHidden(barHidden_);
    bar_->setFrame(Rect(0, 0, b.width(), 44));
    toolbar_->setHidden(toolbarHidden_);
    toolbar_->setFrame(Rect(0, b.height() - 44, b.width(), 44));
    if (auto* t = topViewController()) {
        t->layoutForFrame(Rect(0, top, b.width(), std::max(0.0, b.height() - top - bottom)));
        // Index 0 puts the screen beneath both bars.
        if (t->view()->superview() != view().get()) view()->insertSubview(t->view(), 0);
    }
}

void NavigationController::syncBar() {
    std::vector<std::shared_ptr<NavigationItem>> items;
    for (auto& c : stack_) items.push_back(c->navigationItemRef());
    bar_->setItems(std::move(items));
    // The list is copied, so a later change to the screen's toolbar items needs another sync.
    if (auto* t = topViewController()) toolbar_->setItems(t->toolbarItems());
}

void NavigationController::setNavigationBarHidden(bool hidden, bool) {
    barHidden_ = hidden;
    layoutContent();
}

void NavigationController::setToolbarHidden(bool hidden, bool) {
    toolbarHidden_ = hidden;
    layoutContent();
}

ViewController* NavigationController::visibleViewController() const {
    if (ViewController* m = modalViewController()) return m;
    return topViewController();
}

std::vector<ViewController*> NavigationController::visibleChildViewControllers() const {
    if (auto* t = topViewController()) return {t};
    return {};
}

bool NavigationController::shouldAutorotateToInterfaceOrientation(InterfaceOrientation o) const {
    if (auto* t = topViewController()) return t->shouldAutorotateToInterfaceOrientation(o);
    return ViewController::shouldAutorotateToInterfaceOrientation(o);
}

Size NavigationController::contentSizeForViewInPopover() const {
    if (auto* t = topViewController()) {
        Size s = t->contentSizeForViewInPopover();
        return {s.width, s.height + (barHidden_ ? 0 : 44)};
    }
    return ViewController::contentSizeForViewInPopover();
}

void NavigationController::transition(std::shared_ptr<ViewController> from, std::shared_ptr<ViewController> to,
                                      bool animated, std::vector<std::shared_ptr<ViewController>> removed) {
    auto keep = sharedController();
    if (to) to->view();  // loads the new top first
    syncBar();
    if (to && delegate_) delegate_->navigationControllerWillShowViewController(*this, *to, animated);
    bool onScreen = isAppearing();
    // A replaced stack can keep its top; that screen must not be told to disappear or lose its
    // view.
    if (from == to) from = nullptr;
    if (onScreen && from) from->beginAppearance(false, animated);
    if (onScreen && to) to->beginAppearance(true, animated);
    if (from && from->isViewLoaded() && from->view()->superview() == (isViewLoaded() ? view().get() : nullptr))
        from->view()->removeFromSuperview();
    layoutContent();
    // The closure may wait on the run loop, so it holds the screens strongly but this controller
    // weakly. If the controller is gone by then, the screens still get their endAppearance calls.
    // onScreen is captured so that these match the begin calls.
    std::weak_ptr<Object> weak = weak_from_this();
    auto done = [weak, from, to, animated, onScreen, removed = std::move(removed)] {
        auto self = std::static_pointer_cast<NavigationController>(weak.lock());
        if (onScreen && from) from->endAppearance(animated);
        if (onScreen && to) to->endAppearance(animated);
        // A screen pushed again before an animated pop finishes is back in stack_ and keeps its
        // parent.
        for (auto& r : removed)
            if (self && r->parentViewController() == self.get() &&
                std::find(self->stack_.begin(), self->stack_.end(), r) == self->stack_.end())
                r->setParentViewController(nullptr);
        if (self && to && self->delegate_) self->delegate_->navigationControllerDidShowViewController(*self, *to, animated);
    };
    if (animated)
        RunLoop::main().post(std::move(done));
    else
        done();
}

void NavigationController::pushViewController(std::shared_ptr<ViewController> controller, bool animated) {
    if (!controller || std::find(stack_.begin(), stack_.end(), controller) != stack_.end()) return;
    auto from = stack_.empty() ? nullptr : stack_.back();
    controller->setParentViewController(this);
    stack_.push_back(controller);
    transition(from, controller, animated, {});
}

std::shared_ptr<ViewController> NavigationController::popViewControllerAnimated(bool animated) {
    if (stack_.size() < 2) return nullptr;
    auto popped = stack_.back();
    stack_.pop_back();
    transition(popped, stack_.back(), animated, {popped});
    return popped;
}

std::vector<std::shared_ptr<ViewController>> NavigationController::popToViewController(const ViewController* target,
                                                                                       bool animated) {
    auto it = std::find_if(stack_.begin(), stack_.end(), [&](auto& c) { return c.get() == target; });
    // A target that is absent or already on top pops nothing and starts no transition.
    if (it == stack_.end() || it + 1 == stack_.end()) return {};
    // With A, B, C, D and target B this copies C and D, lowest first, before the erase drops them.
    // Only D and B get appearance calls.
    std::vector<std::shared_ptr<ViewController>> popped(it + 1, stack_.end());
    auto from = stack_.back();
    stack_.erase(it + 1, stack_.end());
    transition(from, stack_.back(), animated, popped);
    return popped;
}

std::vector<std::shared_ptr<ViewController>> NavigationController::popToRootViewControllerAnimated(bool animated) {
    if (stack_.empty()) return {};
    return popToViewController(stack_.front().get(), animated);
}

void NavigationController::setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers, bool animated) {
    auto from = stack_.empty() ? nullptr : stack_.back();
    std::vector<std::shared_ptr<ViewController>> removed;
    // Compared before stack_ is overwritten; transition releases these parents once it completes.
    for (auto& c : stack_)
        if (std::find(controllers.begin(), controllers.end(), c) == controllers.end()) removed.push_back(c);
    stack_ = std::move(controllers);
    for (auto& c : stack_) c->setParentViewController(this);
    transition(from, stack_.empty() ? nullptr : stack_.back(), animated, std::move(removed));
}

}  // namespace platform
