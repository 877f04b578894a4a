#pragma once
// A stack of screens under a navigation bar (and an optional toolbar). Pushes
// and pops send the appearance events in the platform's order: the new top's
// view loads, the delegate hears "will show", the old top will disappear, the
// new one will appear; then (at once, or on the next run-loop pass when
// animated) the old one did disappear, the new one did appear and the
// delegate hears "did show".

#include <memory>
#include <vector>

#include "platform/ViewController.hpp"

namespace platform {

class NavigationController;

class NavigationControllerDelegate {
public:
    virtual ~NavigationControllerDelegate() = default;
    virtual void navigationControllerWillShowViewController(NavigationController& nc, ViewController& vc, bool animated) {}
    virtual void navigationControllerDidShowViewController(NavigationController& nc, ViewController& vc, bool animated) {}
};

// The bar: the stack's navigation items, the top one shown with a back button
// titled after the one below it.
class NavigationBar : public View {
public:
    NavigationBar() : View(Rect(0, 0, 320, 44)) {}
    std::string kindName() const override { return "NavigationBar"; }
    const std::vector<std::shared_ptr<NavigationItem>>& items() const { return items_; }
    void setItems(std::vector<std::shared_ptr<NavigationItem>> items) { items_ = std::move(items); }
    NavigationItem* topItem() const { return items_.empty() ? nullptr : items_.back().get(); }
    NavigationItem* backItem() const { return items_.size() < 2 ? nullptr : items_[items_.size() - 2].get(); }
    // The back button's title ("" when there is none): the item below's back
    // button title, else its title, else "Back".
    std::string backButtonTitle() const;
    const OptionalColor& tintColor() const { return tint_; }
    void setTintColor(OptionalColor c) { tint_ = std::move(c); }
    // The back button, as the user taps it (pops the stack); false without one.
    bool pressBackButton();
    void setOwner(NavigationController* nc) { owner_ = nc; }

private:
    std::vector<std::shared_ptr<NavigationItem>> items_;
    OptionalColor tint_;
    NavigationController* owner_ = nullptr;
};

class Toolbar : public View {
public:
    Toolbar() : View(Rect(0, 0, 320, 44)) {}
    std::string kindName() const override { return "Toolbar"; }
    const std::vector<BarButtonItemRef>& items() const { return items_; }
    void setItems(std::vector<BarButtonItemRef> items, bool animated = false) { items_ = std::move(items); }
    const OptionalColor& tintColor() const { return tint_; }
    void setTintColor(OptionalColor c) { tint_ = std::move(c); }

private:
    std::vector<BarButtonItemRef> items_;
    OptionalColor tint_;
};

class NavigationController : public ViewController {
public:
    // `bar`: a bar of the application's own class (as an interface file names one); a plain bar without.
    explicit NavigationController(std::shared_ptr<ViewController> root = nullptr,
                                  std::shared_ptr<NavigationBar> bar = nullptr);
    ~NavigationController() override;

    const std::vector<std::shared_ptr<ViewController>>& viewControllers() const { return stack_; }
    void setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers, bool animated = false);
    virtual void pushViewController(std::shared_ptr<ViewController> controller, bool animated);
    // The popped screen, or null at the root.
    virtual std::shared_ptr<ViewController> popViewControllerAnimated(bool animated);
    std::vector<std::shared_ptr<ViewController>> popToRootViewControllerAnimated(bool animated);
    std::vector<std::shared_ptr<ViewController>> popToViewController(const ViewController* controller, bool animated);
    ViewController* topViewController() const { return stack_.empty() ? nullptr : stack_.back().get(); }
    // The top screen, or what is presented over it.
    ViewController* visibleViewController() const;

    NavigationControllerDelegate* delegate() const { return delegate_; }
    void setDelegate(NavigationControllerDelegate* d) { delegate_ = d; }
    NavigationBar& navigationBar() { return *bar_; }
    const std::shared_ptr<NavigationBar>& navigationBarRef() const { return bar_; }
    bool isNavigationBarHidden() const { return barHidden_; }
    void setNavigationBarHidden(bool hidden, bool animated = false);
    Toolbar& toolbar() { return *toolbar_; }
    bool isToolbarHidden() const { return toolbarHidden_; }
    void setToolbarHidden(bool hidden, bool animated = false);

    std::vector<ViewController*> visibleChildViewControllers() const override;
    bool shouldAutorotateToInterfaceOrientation(InterfaceOrientation o) const override;
    void loadView() override;
    void layoutForFrame(const Rect& frame) override;
    Size contentSizeForViewInPopover() const override;

private:
    void transition(std::shared_ptr<ViewController> from, std::shared_ptr<ViewController> to, bool animated,
                    std::vector<std::shared_ptr<ViewController>> removed);
    void layoutContent();
    void syncBar();

    std::vector<std::shared_ptr<ViewController>> stack_;
    NavigationControllerDelegate* delegate_ = nullptr;
    std::shared_ptr<NavigationBar> bar_;
    std::shared_ptr<Toolbar> toolbar_;
    bool barHidden_ = false;
    bool toolbarHidden_ = true;
};

}  // namespace platform
