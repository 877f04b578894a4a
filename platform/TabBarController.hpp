#pragma once
// Tabs of screens over a tab bar (items with titles and badges). A tap on a
// tab asks the delegate, switches (appearance events at once) and tells the
// delegate; a tap on the selected tab pops its navigation stack to the root.
// Selecting in code asks and tells nobody.

#include <memory>
#include <vector>

#include "platform/ViewController.hpp"

namespace platform {

class TabBarController;

class TabBarControllerDelegate {
public:
    virtual ~TabBarControllerDelegate() = default;
    virtual bool tabBarControllerShouldSelectViewController(TabBarController& tbc, ViewController& vc) { return true; }
    virtual void tabBarControllerDidSelectViewController(TabBarController& tbc, ViewController& vc) {}
};

class TabBar : public View {
public:
    TabBar() : View(Rect(0, 0, 320, 49)) {}
    std::string kindName() const override { return "TabBar"; }
    std::vector<TabBarItem*> items() const;
    void setOwner(TabBarController* t) { owner_ = t; }
    const OptionalColor& tintColor() const { return tint_; }
    void setTintColor(OptionalColor c) { tint_ = std::move(c); }

private:
    TabBarController* owner_ = nullptr;
    OptionalColor tint_;
};

class TabBarController : public ViewController {
public:
    TabBarController();
    ~TabBarController() override;

    const std::vector<std::shared_ptr<ViewController>>& viewControllers() const { return tabs_; }
    void setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers, bool animated = false);
    int selectedIndex() const { return selected_; }
    void setSelectedIndex(int index);
    ViewController* selectedViewController() const;
    void setSelectedViewController(const ViewController* vc);
    TabBarControllerDelegate* delegate() const { return delegate_; }
    void setDelegate(TabBarControllerDelegate* d) { delegate_ = d; }
    TabBar& tabBar() { return *tabBar_; }

    // A user's tap on tab `index`; false when refused or out of range.
    bool tapTab(int index);

    std::vector<ViewController*> visibleChildViewControllers() const override;
    bool shouldAutorotateToInterfaceOrientation(InterfaceOrientation o) const override;
    void loadView() override;
    void layoutForFrame(const Rect& frame) override;

private:
    void select(int index);
    void layoutContent();

    std::vector<std::shared_ptr<ViewController>> tabs_;
    int selected_ = -1;
    TabBarControllerDelegate* delegate_ = nullptr;
    std::shared_ptr<TabBar> tabBar_;
};

}  // namespace platform
