#pragma once
// A control whose whole content highlights together: on touch down the
// control and every view in it that has a highlighted state are highlighted
// and redrawn, while the touch moves they follow the control's own state,
// and on touch up or cancel they are unhighlighted. It shows its selected
// background while highlighted, its background otherwise. The base of the
// top cells of the task and page detail screens. Main thread only.

#include <memory>

#include "platform/Control.hpp"
#include "platform/ImageView.hpp"

class PZCustomButtonView : public platform::Control {
public:
    PZCustomButtonView() = default;
    explicit PZCustomButtonView(const platform::Rect& frame) : platform::Control(frame) {}

    const std::shared_ptr<platform::ImageView>& backgroundView() const { return backgroundView_; }
    void setBackgroundView(std::shared_ptr<platform::ImageView> view) { backgroundView_ = std::move(view); }
    const std::shared_ptr<platform::ImageView>& selectedBackgroundView() const { return selectedBackgroundView_; }
    void setSelectedBackgroundView(std::shared_ptr<platform::ImageView> view) {
        selectedBackgroundView_ = std::move(view);
    }

    // Gives the view the highlighted state when it takes one (controls,
    // labels, image views), then each of its subviews, depth first.
    static void setControl(platform::View& view, bool highlighted);

    bool beginTrackingWithTouch(const platform::Touch& touch, const platform::Event& event) override;
    void touchesMoved(const platform::Touch& touch, const platform::Event& event) override;
    void endTrackingWithTouch(const platform::Touch& touch, const platform::Event& event) override;
    void cancelTrackingWithEvent(const platform::Event& event) override;

    // Shows the selected background while highlighted, else the background,
    // at the back and of the drawn rectangle's size.
    void drawRect(const platform::Rect& rect) override;

private:
    // Highlights or unhighlights everything and asks for a redraw.
    void highlightAll(bool highlighted);

    std::shared_ptr<platform::ImageView> backgroundView_;
    std::shared_ptr<platform::ImageView> selectedBackgroundView_;
};
