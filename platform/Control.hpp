#pragma once
// Controls: views that track touches and send actions to their targets per
// event. Button, Switch, SegmentedControl, Slider, and the ProgressView that
// shows a fraction. Main thread only.

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/Font.hpp"
#include "platform/Image.hpp"
#include "platform/ImageView.hpp"
#include "platform/Label.hpp"
#include "platform/View.hpp"

namespace platform {

enum ControlEvent : unsigned {
    ControlEventTouchDown = 1 << 0,
    ControlEventTouchDownRepeat = 1 << 1,
    ControlEventTouchDragInside = 1 << 2,
    ControlEventTouchDragOutside = 1 << 3,
    ControlEventTouchDragEnter = 1 << 4,
    ControlEventTouchDragExit = 1 << 5,
    ControlEventTouchUpInside = 1 << 6,
    ControlEventTouchUpOutside = 1 << 7,
    ControlEventTouchCancel = 1 << 8,
    ControlEventValueChanged = 1 << 12,
    ControlEventEditingDidBegin = 1 << 16,
    ControlEventEditingChanged = 1 << 17,
    ControlEventEditingDidEnd = 1 << 18,
    ControlEventEditingDidEndOnExit = 1 << 19,
    ControlEventAllTouchEvents = 0x00000FFF,
    ControlEventAllEvents = 0xFFFFFFFF,
};

// Control states (bits); Normal is 0.
enum ControlState : unsigned {
    ControlStateNormal = 0,
    ControlStateHighlighted = 1 << 0,
    ControlStateDisabled = 1 << 1,
    ControlStateSelected = 1 << 2,
};

class Control;
using ControlAction = std::function<void(Control& sender)>;

class Control : public View {
public:
    Control() = default;
    explicit Control(const Rect& frame) : View(frame) {}
    std::string kindName() const override { return "Control"; }

    bool isEnabled() const { return enabled_; }
    virtual void setEnabled(bool e);
    bool isSelected() const { return selected_; }
    virtual void setSelected(bool s);
    bool isHighlighted() const { return highlighted_; }
    virtual void setHighlighted(bool h);
    bool isTracking() const { return tracking_; }
    bool isTouchInside() const { return touchInside_; }
    unsigned state() const;
    // A control that stands for a check box answers whether it is ticked
    // (the terminal draws it as "[x]" or "[ ]"); others answer nothing.
    virtual std::optional<bool> checkMark() const { return std::nullopt; }
    // A control built of segment views of its own (not a SegmentedControl)
    // answers them in segment order and the selected index, so that the
    // terminal draws it as segments and the driver touches one; others none.
    virtual std::vector<View*> segmentViews() const { return {}; }
    virtual int selectedSegmentView() const { return -1; }

    // Targets: `target` identifies the receiver (for removal and look-up), the
    // action runs for any of `events`.
    void addTarget(const void* target, ControlAction action, unsigned events);
    // Removes the target's actions for `events` (a null target: every target).
    void removeTarget(const void* target, unsigned events = ControlEventAllEvents);
    std::vector<const void*> allTargets() const;
    bool hasActionsForEvents(unsigned events) const;
    // Runs the actions registered for any of the events, in the order added.
    void sendActionsForControlEvents(unsigned events);

    // Touch tracking, as subclasses refine it.
    virtual bool beginTrackingWithTouch(const Touch& touch, const Event& event) { return true; }
    virtual bool continueTrackingWithTouch(const Touch& touch, const Event& event) { return true; }
    virtual void endTrackingWithTouch(const Touch& touch, const Event& event) {}
    virtual void cancelTrackingWithEvent(const Event& event) {}

    void touchesBegan(const Touch& touch, const Event& event) override;
    void touchesMoved(const Touch& touch, const Event& event) override;
    void touchesEnded(const Touch& touch, const Event& event) override;
    void touchesCancelled(const Touch& touch, const Event& event) override;

private:
    struct Target {
        const void* target;
        ControlAction action;
        unsigned events;
    };
    std::vector<Target> targets_;
    bool enabled_ = true;
    bool selected_ = false;
    bool highlighted_ = false;
    bool tracking_ = false;
    bool touchInside_ = false;
};

enum class ButtonType { Custom, RoundedRect, DetailDisclosure, InfoLight, InfoDark, ContactAdd };

class Button : public Control {
public:
    explicit Button(ButtonType type = ButtonType::Custom);
    explicit Button(const Rect& frame, ButtonType type = ButtonType::Custom);
    static std::shared_ptr<Button> buttonWithType(ButtonType type) { return std::make_shared<Button>(type); }
    std::string kindName() const override { return "Button"; }

    ButtonType buttonType() const { return type_; }
    // Per-state values fall back to the normal state's.
    void setTitle(const std::string& title, unsigned state = ControlStateNormal);
    std::string titleForState(unsigned state) const;
    void setTitleColor(const Color& c, unsigned state = ControlStateNormal);
    OptionalColor titleColorForState(unsigned state) const;
    void setImage(ImageRef image, unsigned state = ControlStateNormal);
    ImageRef imageForState(unsigned state) const;
    void setBackgroundImage(ImageRef image, unsigned state = ControlStateNormal);
    ImageRef backgroundImageForState(unsigned state) const;
    std::string currentTitle() const { return titleForState(state()); }
    ImageRef currentImage() const { return imageForState(state()); }
    ImageRef currentBackgroundImage() const { return backgroundImageForState(state()); }

    // The label showing the current title (its text follows the state).
    const std::shared_ptr<Label>& titleLabel() const { return titleLabel_; }
    const std::shared_ptr<ImageView>& imageView() const { return imageView_; }
    bool showsTouchWhenHighlighted() const { return showsTouch_; }
    void setShowsTouchWhenHighlighted(bool s) { showsTouch_ = s; }

    void setEnabled(bool e) override;
    void setSelected(bool s) override;
    void setHighlighted(bool h) override;
    Size sizeThatFits(Size size) const override;
    void layoutSubviews() override;

private:
    void refresh();
    template <class T>
    static T pick(const std::map<unsigned, T>& m, unsigned state, T none);

    ButtonType type_;
    std::map<unsigned, std::string> titles_;
    std::map<unsigned, OptionalColor> titleColors_;
    std::map<unsigned, ImageRef> images_;
    std::map<unsigned, ImageRef> backgrounds_;
    std::shared_ptr<Label> titleLabel_;
    std::shared_ptr<ImageView> imageView_;
    bool showsTouch_ = false;
};

// An on/off switch. A tap flips it and sends value-changed.
class Switch : public Control {
public:
    Switch() : Control(Rect(0, 0, 79, 27)) {}
    explicit Switch(const Rect& frame) : Control(Rect(frame.origin, Size{79, 27})) {}
    std::string kindName() const override { return "Switch"; }

    bool isOn() const { return on_; }
    void setOn(bool on, bool animated = false);
    const OptionalColor& onTintColor() const { return onTint_; }
    void setOnTintColor(OptionalColor c) { onTint_ = std::move(c); }
    void endTrackingWithTouch(const Touch& touch, const Event& event) override;

private:
    bool on_ = false;
    OptionalColor onTint_;
};

// A row of segments, each a title or an image. A tap on a segment selects it
// and sends value-changed (unless it was already selected); setting the
// index in code sends nothing.
class SegmentedControl : public Control {
public:
    static constexpr int kNoSegment = -1;
    SegmentedControl() = default;
    explicit SegmentedControl(std::vector<std::string> titles);
    std::string kindName() const override { return "SegmentedControl"; }

    int numberOfSegments() const { return static_cast<int>(segments_.size()); }
    void insertSegmentWithTitle(const std::string& title, int index, bool animated = false);
    void insertSegmentWithImage(ImageRef image, int index, bool animated = false);
    void removeSegmentAtIndex(int index, bool animated = false);
    void removeAllSegments();
    std::string titleForSegmentAtIndex(int index) const;
    void setTitle(const std::string& title, int index);
    ImageRef imageForSegmentAtIndex(int index) const;
    void setImage(ImageRef image, int index);
    bool isEnabledForSegmentAtIndex(int index) const;
    void setEnabled(bool enabled, int index);
    using Control::setEnabled;
    double widthForSegmentAtIndex(int index) const;
    void setWidth(double width, int index);
    int selectedSegmentIndex() const { return selected_; }
    void setSelectedSegmentIndex(int index);
    bool isMomentary() const { return momentary_; }
    void setMomentary(bool m) { momentary_ = m; }
    const OptionalColor& tintColor() const { return tint_; }
    void setTintColor(OptionalColor c) { tint_ = std::move(c); }

    // The segment under a point in this control's coordinates, or -1.
    int segmentAtPoint(Point p) const;
    // Selects a segment as a tap does (value-changed when it changes); false when disabled or out of range.
    bool tapSegment(int index);
    void endTrackingWithTouch(const Touch& touch, const Event& event) override;

private:
    struct Segment {
        std::string title;
        ImageRef image;
        bool enabled = true;
        double width = 0;  // 0: an equal share
    };
    std::vector<Segment> segments_;
    int selected_ = kNoSegment;
    bool momentary_ = false;
    OptionalColor tint_;
};

// A slider: a value between a minimum and a maximum.
class Slider : public Control {
public:
    Slider() : Control(Rect(0, 0, 118, 23)) {}
    explicit Slider(const Rect& frame) : Control(frame) {}
    std::string kindName() const override { return "Slider"; }

    double value() const { return value_; }
    // Set in code: kept within the limits, no event.
    void setValue(double v, bool animated = false);
    double minimumValue() const { return min_; }
    void setMinimumValue(double v);
    double maximumValue() const { return max_; }
    void setMaximumValue(double v);
    bool isContinuous() const { return continuous_; }
    void setContinuous(bool c) { continuous_ = c; }
    // Moves the slider as a drag does: the value changes and value-changed is sent.
    void slideTo(double v);

private:
    double value_ = 0, min_ = 0, max_ = 1;
    bool continuous_ = true;
};

// A bar showing progress from 0 to 1.
class ProgressView : public View {
public:
    ProgressView() : View(Rect(0, 0, 150, 9)) {}
    explicit ProgressView(const Rect& frame) : View(frame) {}
    std::string kindName() const override { return "ProgressView"; }
    double progress() const { return progress_; }
    void setProgress(double p, bool animated = false);

private:
    double progress_ = 0;
};

}  // namespace platform
