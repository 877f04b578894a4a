/*
 * Builds the divider bar in code, registers it as an interface file and runs its touch handling.
 * Touch-down highlights the bar and starts a chain of one-shot timers: each step flips the
 * highlight and schedules the next, until a 0 in the timing table marks the long tap. A long tap
 * is therefore only recorded while the finger is down; the action hears of it on release, if the
 * position test passes. Release and cancel both stop the chain first. The parts are held weakly,
 * so code that uses one locks it and skips it when it is gone.
 */
#include "ui/PZTouchableTableDivider.hpp"

#include <cmath>
#include <cstdio>

#include "platform/Clock.hpp"
#include "platform/Image.hpp"
#include "platform/ViewController.hpp"
#include "ui/PZStyle.hpp"

namespace {

const char* const kListDividerFile = "ListDivider";

const platform::OptionalColor& dividerBackground(bool highlighted) {
    const PZStyle& style = PZStyle::pzStyle();
    return highlighted ? style.tableDividerBackgroundHighlightedColor() : style.tableDividerBackgroundColor();
}

// The interface file "ListDivider": a 320 x 26 bar with the triangle at the
// left, the title beside it and the count at the right.
std::vector<std::shared_ptr<platform::Object>> buildListDivider(platform::Object*) {
    using platform::Rect;
    auto divider = std::make_shared<PZTouchableTableDivider>();
    divider->setFrame(Rect(0, 0, 320, 26));
    divider->setAutoresizingMask(platform::AutoresizingFlexibleWidth);

    auto background = std::make_shared<platform::ImageView>(Rect(0, 0, 320, 26));
    background->setAutoresizingMask(platform::AutoresizingFlexibleWidth | platform::AutoresizingFlexibleHeight);
    auto triangle = std::make_shared<PZDisclosureTriangle>(Rect(8, 6, 14, 14));
    // With interaction off, a touch on the triangle goes to the divider, which does the tracking.
    triangle->setUserInteractionEnabled(false);
    auto triangleImage = std::make_shared<platform::ImageView>(platform::Image::imageNamed("disclosure_triangle.png"));
    triangleImage->setFrame(Rect(0, 0, 14, 14));
    triangle->addSubview(triangleImage);
    triangle->setTriangle(triangleImage);
    auto title = std::make_shared<platform::Label>(Rect(28, 2, 230, 22));
    title->setFont(platform::Font::withName("Arial-BoldMT", 14));
    title->setBackgroundColor(platform::Color::clear());
    title->setAutoresizingMask(platform::AutoresizingFlexibleWidth);
    auto count = std::make_shared<platform::Label>(Rect(262, 2, 50, 22));
    count->setFont(platform::Font::withName("ArialMT", 14));
    count->setTextAlignment(platform::TextAlignment::Right);
    count->setBackgroundColor(platform::Color::clear());
    // At 320 points the title ends at 258 and the count spans 262 to 312. Extra width goes to the
    // title while the count only shifts: at 400 the title is 310 wide and the count starts at 342.
    count->setAutoresizingMask(platform::AutoresizingFlexibleLeftMargin);

    // The background goes in first so that it lies beneath the other parts.
    for (const std::shared_ptr<platform::View>& v :
         std::initializer_list<std::shared_ptr<platform::View>>{background, triangle, title, count})
        divider->addSubview(v);
    // setParts keeps weak references; the subviews added above are what keep the parts alive once
    // this function returns.
    divider->setParts(background, title, count, triangle);
    return {divider};
}

}  // namespace

// --- PZDisclosureTriangle -------------------------------------------------------------------

void PZDisclosureTriangle::setState(std::int32_t state) { setState(state, false); }

// The new state is stored before the turn because animateStateChange compares it with the state
// last shown.
void PZDisclosureTriangle::setState(std::int32_t state, bool animated) {
    if (state == state_) return;
    state_ = state;
    animateStateChange(animated);
}

void PZDisclosureTriangle::animateStateChange(bool animated) {
    if (currentState_ == state_) return;
    // -4.712389 radians is -270 degrees, which ends in the same position as a quarter turn of +90
    // degrees. Going from state 1 to 2 passes both checks but sets the same rotation again.
    platform::AffineTransform turn = state_ != 0 ? platform::AffineTransform::rotation(kExpandedAngle)
                                                 : platform::AffineTransform::identity();
    if (auto image = triangle_.lock()) {
        if (animated) {
            platform::ViewAnimation::animate(kTurnSeconds, [&] { image->setTransform(turn); });
        } else {
            image->setTransform(turn);
        }
    }
    currentState_ = state_;
}

// --- PZTouchableTableDivider ----------------------------------------------------------------

PZTouchableTableDivider::~PZTouchableTableDivider() { stopBlinking(); }

std::shared_ptr<PZTouchableTableDivider> PZTouchableTableDivider::dividerWithTarget(TapAction action) {
    // The builder is registered on first use; later calls find the name already known.
    if (!platform::InterfaceFile::exists(kListDividerFile))
        platform::InterfaceFile::registerBuilder(kListDividerFile, &buildListDivider);
    auto divider = platform::InterfaceFile::loadFirst<PZTouchableTableDivider>(kListDividerFile, nullptr);
    if (!divider) return nullptr;
    divider->setAction(std::move(action));
    // setHighlighted acts on changes only, so a new divider needs its resting colour set here.
    divider->setBackgroundColor(dividerBackground(false));
    return divider;
}

void PZTouchableTableDivider::setParts(const std::shared_ptr<platform::ImageView>& background,
                                       const std::shared_ptr<platform::Label>& titleLabel,
                                       const std::shared_ptr<platform::Label>& countLabel,
                                       const std::shared_ptr<PZDisclosureTriangle>& directionIndicator) {
    background_ = background;
    titleLabel_ = titleLabel;
    countLabel_ = countLabel;
    directionIndicator_ = directionIndicator;
}

void PZTouchableTableDivider::setTitle(const std::string& title) {
    // title_ starts without a value, so even an empty first title counts as different and gets
    // past this test to colour the labels.
    if (title_ == title) return;
    title_ = title;
    setBackgroundColor(dividerBackground(false));
    auto titleLabel = titleLabel_.lock();
    if (titleLabel) titleLabel->setText(title);
    // The count label takes its colours here too, as setCount sets text only.
    for (const auto& label : {titleLabel, countLabel_.lock()}) {
        if (!label) continue;
        label->setTextColor(PZStyle::pzStyle().tableDividerTextColor());
        label->setHighlightedTextColor(PZStyle::pzStyle().tableDividerTextHighlightedColor());
    }
}

void PZTouchableTableDivider::setCount(std::int32_t count) {
    if (count == count_) return;
    count_ = count;
    if (auto label = countLabel_.lock()) {
        // The longest value, -2147483648, needs 11 characters and the terminator, so 16 is enough.
        char text[16];
        std::snprintf(text, sizeof text, "%d", static_cast<int>(count));
        label->setText(text);
    }
}

void PZTouchableTableDivider::setExpanded(bool expanded) { setExpanded(expanded, false); }

void PZTouchableTableDivider::setExpanded(bool expanded, bool animated) {
    // No test for a repeat is needed: the triangle ignores a state it already has.
    expanded_ = expanded;
    if (auto triangle = directionIndicator_.lock()) triangle->setState(expanded ? 1 : 0, animated);
}

void PZTouchableTableDivider::setHighlighted(bool highlighted) {
    // This must run before the base call, which changes the state it compares with.
    if (highlighted == isHighlighted()) return;
    platform::Control::setHighlighted(highlighted);
    setBackgroundColor(dividerBackground(highlighted));
    for (const auto& label : {titleLabel_.lock(), countLabel_.lock()})
        if (label) label->setHighlighted(highlighted);
}

// --- touches and blinking -------------------------------------------------------------------

bool PZTouchableTableDivider::beginTrackingWithTouch(const platform::Touch&, const platform::Event&) {
    trackingTime_ = platform::Clock::shared().now();
    // Two clocks are read: the wall time is only kept for trackingTime(), while the blink steps
    // count from the monotonic one, so setting the device's clock does not disturb them.
    trackingStart_ = platform::Clock::shared().monotonic();
    setHighlighted(true);
    setNeedsDisplay();
    // Step 0 is the first hold of 0.6 s, with the highlight already on.
    blinkIndex_ = 0;
    longTap_ = false;
    scheduleBlink(0);
    return true;
}

bool PZTouchableTableDivider::continueTrackingWithTouch(const platform::Touch&, const platform::Event&) { return true; }

void PZTouchableTableDivider::endTrackingWithTouch(const platform::Touch& touch, const platform::Event&) {
    // Stopped before anything else, so that no later step can turn the highlight back on or change
    // longTap_ before it is reported.
    stopBlinking();
    setHighlighted(false);
    platform::Point p = touch.locationInView(this);
    if (p.x < bounds().width() && p.y < bounds().height() && action_) {
        auto keep = weak_from_this().lock();  // the action may let go of the divider
        // The call runs on a copy, so the action may replace action_ without destroying the
        // function being executed.
        TapAction action = action_;
        action(platform::Dictionary{{"section", platform::Value(static_cast<std::int64_t>(section_))},
                                    {"longtap", platform::Value(longTap_)}});
    }
}

void PZTouchableTableDivider::cancelTrackingWithEvent(const platform::Event&) {
    stopBlinking();
    setHighlighted(false);
}

// With the present table the highlight goes off at 0.6 s, on at 0.68, off at 0.76 and on at 0.84.
// That last step, index 4, holds a 0, so it sets longTap_ and schedules nothing; the bar then
// stays highlighted until the touch ends.
void PZTouchableTableDivider::blinkingTimer() {
    blinkTimer_.reset();
    // Keeps the index inside the table even if no 0 ended the chain earlier.
    if (blinkIndex_ + 1 >= static_cast<std::int32_t>(blinkTiming_.size())) return;
    ++blinkIndex_;
    setHighlighted(blinkIndex_ % 2 == 0);
    if (blinkTiming_[static_cast<std::size_t>(blinkIndex_)] == 0)
        longTap_ = true;
    else
        scheduleBlink(blinkIndex_);
}

void PZTouchableTableDivider::scheduleBlink(std::int32_t index) {
    // Drops a pending timer, so at most one step is waiting.
    stopBlinking();
    // Each step ends at the table's running total after the touch began (to
    // the microsecond), so that the steps do not drift by rounding.
    double total = 0;
    for (std::int32_t i = 0; i <= index; ++i) total += blinkTiming_[static_cast<std::size_t>(i)];
    total = std::round(total * 1e6) / 1e6;
    // The delay is what remains until the step's due time. If step 0 ends late, at 0.63 s, step 1
    // is still due at 0.68 and waits only 0.05 s.
    double seconds = trackingStart_ + total - platform::Clock::shared().monotonic();
    // The timer holds the divider weakly, so a pending step does not keep it alive.
    std::weak_ptr<platform::Object> weak = weak_from_this();
    blinkTimer_ = platform::RunLoop::main().scheduleTimer(seconds, false, [weak](platform::Timer&) {
        if (auto self = weak.lock()) static_cast<PZTouchableTableDivider&>(*self).blinkingTimer();
    });
}

void PZTouchableTableDivider::stopBlinking() {
    if (blinkTimer_) blinkTimer_->invalidate();
    blinkTimer_.reset();
}
