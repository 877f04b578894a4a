#pragma once
// Master and detail side by side (tablet): the master 320 points wide at the
// left, the detail filling the rest. Both hear the appearance events.

#include <memory>
#include <vector>

#include "platform/ViewController.hpp"

namespace platform {

class SplitViewController : public ViewController {
public:
    SplitViewController() = default;
    ~SplitViewController() override;
    static constexpr double kMasterWidth = 320;

    const std::vector<std::shared_ptr<ViewController>>& viewControllers() const { return panes_; }
    // [master, detail]; a new detail appears in place of the old one.
    void setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers);
    ViewController* masterViewController() const { return panes_.empty() ? nullptr : panes_[0].get(); }
    ViewController* detailViewController() const { return panes_.size() < 2 ? nullptr : panes_[1].get(); }

    std::vector<ViewController*> visibleChildViewControllers() const override;
    bool shouldAutorotateToInterfaceOrientation(InterfaceOrientation o) const override { return true; }
    void loadView() override;
    void layoutForFrame(const Rect& frame) override;

private:
    void layoutContent();
    std::vector<std::shared_ptr<ViewController>> panes_;
};

}  // namespace platform
