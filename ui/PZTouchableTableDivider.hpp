#pragma once
// The header of one section of a sectioned task or notebook list: a bar with
// the section's title, its row count and a disclosure triangle showing
// whether the section is expanded. A tap (or a long tap, after the divider
// has blinked while held) is reported to the action as a dictionary with
// "section" (integer) and "longtap" (boolean). The list tree keeps the count
// and section index up to date. Also the triangle, which turns a quarter
// turn between its two states, and the table view that lets a scroll cancel
// touches on controls inside it. Main thread only.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/Control.hpp"
#include "platform/ImageView.hpp"
#include "platform/Label.hpp"
#include "platform/RunLoop.hpp"
#include "platform/TableView.hpp"
#include "platform/Value.hpp"

class PZDisclosureTriangle : public platform::View {
public:
    static constexpr double kTurnSeconds = 0.25;
    // The quarter turn of an expanded triangle (-3 pi / 2).
    static constexpr double kExpandedAngle = -4.712389;

    PZDisclosureTriangle() = default;
    explicit PZDisclosureTriangle(const platform::Rect& frame) : platform::View(frame) {}

    // 0 collapsed, anything else expanded. A change is shown without animation.
    std::int32_t state() const { return state_; }
    void setState(std::int32_t state);
    void setState(std::int32_t state, bool animated);
    // The state the image shows.
    std::int32_t currentState() const { return currentState_; }
    // Turns the image to the state (in 0.25 s when animated) unless it shows it already.
    void animateStateChange(bool animated);

    std::shared_ptr<platform::ImageView> triangle() const { return triangle_.lock(); }
    void setTriangle(const std::shared_ptr<platform::ImageView>& triangle) { triangle_ = triangle; }

private:
    std::weak_ptr<platform::ImageView> triangle_;
    std::int32_t state_ = 0;
    std::int32_t currentState_ = 0;
};

class PZTouchableTableDivider : public platform::Control {
public:
    using TapAction = std::function<void(const platform::Dictionary& tap)>;
    // How long each blink step of a held divider lasts; 0 ends the table.
    static constexpr std::array<double, 6> kBlinkTiming{0.6, 0.08, 0.08, 0.08, 0, 0};

    PZTouchableTableDivider() = default;
    ~PZTouchableTableDivider() override;

    // A divider from the interface file "ListDivider", reporting taps to the
    // action, on the theme's divider background.
    static std::shared_ptr<PZTouchableTableDivider> dividerWithTarget(TapAction action);

    std::string kindName() const override { return "TouchableTableDivider"; }

    // A different title is shown in the title label, in the theme's divider colours.
    const std::optional<std::string>& title() const { return title_; }
    void setTitle(const std::string& title);
    // A different count is shown in the count label as a decimal number.
    std::int32_t count() const { return count_; }
    void setCount(std::int32_t count);
    // The section index reported with each tap.
    std::int32_t section() const { return section_; }
    void setSection(std::int32_t section) { section_ = section; }
    // Expanded or collapsed; the triangle follows (without animation unless asked).
    bool isExpanded() const { return expanded_; }
    void setExpanded(bool expanded);
    void setExpanded(bool expanded, bool animated);
    // A change shows the highlighted background and highlights the labels.
    void setHighlighted(bool highlighted) override;
    // The current touch has been held through the whole blink table.
    bool isLongTap() const { return longTap_; }
    std::int32_t blinkIndex() const { return blinkIndex_; }
    // When the current touch began (seconds since 1970).
    double trackingTime() const { return trackingTime_; }
    const TapAction& action() const { return action_; }
    void setAction(TapAction action) { action_ = std::move(action); }

    // The parts from the interface file (subviews of the divider).
    std::shared_ptr<platform::ImageView> background() const { return background_.lock(); }
    std::shared_ptr<platform::Label> titleLabel() const { return titleLabel_.lock(); }
    std::shared_ptr<platform::Label> countLabel() const { return countLabel_.lock(); }
    std::shared_ptr<PZDisclosureTriangle> directionIndicator() const { return directionIndicator_.lock(); }
    void setParts(const std::shared_ptr<platform::ImageView>& background,
                  const std::shared_ptr<platform::Label>& titleLabel,
                  const std::shared_ptr<platform::Label>& countLabel,
                  const std::shared_ptr<PZDisclosureTriangle>& directionIndicator);

    // Touch tracking: highlighted while down, blinking after 0.6 s, a long
    // tap once the blink table has run out; a release inside reports the tap.
    bool beginTrackingWithTouch(const platform::Touch& touch, const platform::Event& event) override;
    bool continueTrackingWithTouch(const platform::Touch& touch, const platform::Event& event) override;
    void endTrackingWithTouch(const platform::Touch& touch, const platform::Event& event) override;
    void cancelTrackingWithEvent(const platform::Event& event) override;
    // One blink step.
    void blinkingTimer();

private:
    // Sets the timer for the end of blink step `index`, counted from the touch.
    void scheduleBlink(std::int32_t index);
    void stopBlinking();

    std::weak_ptr<platform::ImageView> background_;
    std::weak_ptr<platform::Label> titleLabel_;
    std::weak_ptr<platform::Label> countLabel_;
    std::weak_ptr<PZDisclosureTriangle> directionIndicator_;
    std::int32_t section_ = 0;
    bool expanded_ = false;
    std::optional<std::string> title_;
    std::int32_t count_ = 0;
    platform::TimerRef blinkTimer_;
    std::int32_t blinkIndex_ = 0;
    std::array<double, 6> blinkTiming_ = kBlinkTiming;
    bool longTap_ = false;
    TapAction action_;
    double trackingTime_ = 0;
    // When the current touch began on the timers' clock.
    double trackingStart_ = 0;
};

// A table view in which a scroll cancels touches that began on any view
// inside it, controls included (the dividers of a sectioned list).
class PZTableViewScroll : public platform::TableView {
public:
    using platform::TableView::TableView;
    bool touchesShouldCancelInContentView(platform::View* view) const override { return true; }
};
