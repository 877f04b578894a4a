#pragma once
// The detail pane of a tablet container: it slides a new screen in from the
// left over 0.25 s while the old one slides out, then posts
// NotificationDetailViewDidFinishAnimating. The new screen is the current one
// from the moment it is sent, so sending it again, even while it slides in,
// does nothing; each slide's end removes only the view that slide moved out.
// Main thread only.

#include <functional>
#include <memory>

#include "platform/ViewController.hpp"
#include "ui/PZNavigationBarTitleCustomViewController.hpp"

// Posted (no object) when a detail slide has ended.
inline constexpr const char* NotificationDetailViewDidFinishAnimating = "NotificationDetailViewDidFinishAnimating";

// One slide of a detail pane: `in` (when given) becomes the pane's child and
// its view slides from `off` to `on` while appearing, `out`'s view slides to
// `off` while disappearing, over 0.25 s, together with `alongside`. At the end
// `out`'s view leaves the pane unless `isCurrent` says its screen was sent
// again meanwhile; then `finished` runs. Appearance events are sent while
// the pane itself is shown.
class DetailSlide {
public:
    static constexpr double kDuration = 0.25;
    static void run(platform::ViewController& pane, const std::shared_ptr<platform::ViewController>& in,
                    const std::shared_ptr<platform::ViewController>& out, const platform::Rect& off,
                    const platform::Rect& on, const std::function<void()>& alongside,
                    std::function<bool(const platform::ViewController*)> isCurrent, std::function<void()> finished);
};

class DualViewController : public PZNavigationBarTitleCustomViewController {
public:
    const std::shared_ptr<platform::ViewController>& currentDetailView() const { return current_; }
    // Slides `screen` in (nothing when it is the current one already); null slides the current one out.
    void displayDetailView(std::shared_ptr<platform::ViewController> screen);
    // The current screen's view fills the pane: 0, 0, width, height.
    void adjustSubView(double width, double height);
    const platform::Rect& offScreenRect() const { return offScreenRect_; }
    const platform::Rect& onScreenRect() const { return onScreenRect_; }

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    std::vector<platform::ViewController*> visibleChildViewControllers() const override;
    bool shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation) const override { return true; }

private:
    std::shared_ptr<platform::ViewController> current_;
    platform::Rect offScreenRect_, onScreenRect_;
};
