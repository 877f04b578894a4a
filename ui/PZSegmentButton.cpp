/*
 * Keeps a row of shared buttons in step with one selected index. A touch runs the callback
 * registered on the button, and buttonAction moves the index, refreshes the selected states and
 * then sends the event; setSelectedSegmentIndex takes the same path without the event. Lookups by
 * index go through buttonAt, whose null result ends the operation. A layout pass renews only the
 * images: frames change in setWidth and udpateButtonSizesWithEqualWidths, which layoutSubviews
 * does not call.
 */
#include "ui/PZSegmentButton.hpp"

#include <cmath>

#include "platform/Font.hpp"
#include "ui/PZStyle.hpp"

PZSegmentButton::~PZSegmentButton() {
    // The buttons are shared and may outlive the control. Their callbacks capture this, so they
    // must be gone before it is destroyed.
    for (const auto& button : segmentButtons_) button->removeTarget(this);
}

platform::Button* PZSegmentButton::buttonAt(std::int32_t index) const {
    if (index < 0 || static_cast<std::size_t>(index) >= segmentButtons_.size()) return nullptr;
    return segmentButtons_[static_cast<std::size_t>(index)].get();
}

void PZSegmentButton::setSegmentButtons(std::vector<std::shared_ptr<platform::Button>> buttons) {
    for (const auto& old : segmentButtons_) {
        // Old buttons are detached before the new list is stored, so a button present in both
        // lists ends up with one callback, not two. One that has since moved to another superview
        // stays there.
        old->removeTarget(this);
        if (old->superview() == this) old->removeFromSuperview();
    }
    segmentButtons_ = std::move(buttons);
    for (std::size_t i = 0; i < segmentButtons_.size(); ++i) {
        const auto& button = segmentButtons_[i];
        button->setTag(static_cast<int>(i));
        if (button->superview() != this) addSubview(button);
        // The callback holds a plain pointer: a shared one would let the button's own callback
        // keep the button alive.
        platform::Button* raw = button.get();
        button->addTarget(this, [this, raw](platform::Control&) { buttonAction(*raw); },
                          platform::ControlEventTouchUpInside);
    }
    setNeedsLayout();
}

void PZSegmentButton::setSelectedSegmentIndex(std::int32_t index) {
    // The cast covers negative values too: -1 becomes 4294967295, beyond any real number of
    // buttons.
    if (static_cast<std::uint32_t>(index) >= segmentButtons_.size() || index == segmentSelected_) return;
    segmentSelected_ = index;
    updateButtonStates();
}

void PZSegmentButton::setTitle(const std::string& title, std::int32_t index) {
    if (platform::Button* button = buttonAt(index)) button->setTitle(title, platform::ControlStateNormal);
}

std::optional<std::string> PZSegmentButton::titleForSegmentAtIndex(std::int32_t index) const {
    platform::Button* button = buttonAt(index);
    if (!button) return std::nullopt;
    return button->titleForState(platform::ControlStateNormal);
}

void PZSegmentButton::setEnabled(bool enabled, std::int32_t index) {
    if (platform::Button* button = buttonAt(index)) button->setEnabled(enabled);
}

bool PZSegmentButton::isEnabledForSegmentAtIndex(std::int32_t index) const {
    platform::Button* button = buttonAt(index);
    return button && button->isEnabled();
}

double PZSegmentButton::widthForSegmentAtIndex(std::int32_t index) const {
    platform::Button* button = buttonAt(index);
    return button ? button->frame().width() : 0;
}

void PZSegmentButton::setWidth(double width, std::int32_t index) {
    platform::Button* button = buttonAt(index);
    if (!button) return;
    platform::Rect frame = button->frame();
    // With two buttons 60 wide, a width of 80 gives a difference of 20: the next one starts 20
    // further right and is 40 wide.
    double difference = width - frame.width();
    frame.size.width = width;
    button->setFrame(frame);
    if (platform::Button* next = buttonAt(index + 1)) {
        platform::Rect nextFrame = next->frame();
        nextFrame.origin.x += difference;
        nextFrame.size.width -= difference;
        next->setFrame(nextFrame);
    }
}

void PZSegmentButton::removeSegmentAtIndex(std::int32_t index, bool) {
    if (!buttonAt(index)) return;
    // A copy of the pointer, so the button stays alive while it is detached and erased.
    auto button = segmentButtons_[static_cast<std::size_t>(index)];
    button->removeTarget(this);
    button->removeFromSuperview();
    segmentButtons_.erase(segmentButtons_.begin() + index);
    // The buttons after it move down one place: their tags follow.
    for (std::size_t i = static_cast<std::size_t>(index); i < segmentButtons_.size(); ++i)
        segmentButtons_[i]->setTag(static_cast<int>(i));
    // Places can change with a removal: a middle button may now be the first or the last.
    updateButtonImages();
}

void PZSegmentButton::setEnabled(bool enabled) {
    platform::Control::setEnabled(enabled);
    if (enabled)
        if (platform::Button* selected = buttonAt(segmentSelected_)) selected->setSelected(true);
    for (const auto& button : segmentButtons_) button->setEnabled(enabled);
}

void PZSegmentButton::udpateButtonSizesWithEqualWidths(bool equalWidths) {
    if (segmentButtons_.empty()) return;
    const double width = bounds().width();
    const double n = static_cast<double>(segmentButtons_.size());
    std::vector<double> titleWidths;
    double total = 0;
    for (const auto& button : segmentButtons_) {
        double w = platform::TextMeasure::sizeWithFont(button->titleForState(platform::ControlStateNormal),
                                                       button->titleLabel()->font())
                       .width;
        titleWidths.push_back(w);
        total += w;
    }
    double x = 0;
    for (std::size_t i = 0; i < segmentButtons_.size(); ++i) {
        const auto& button = segmentButtons_[i];
        // Titles 30, 50 and 60 wide in a control of 200 leave 60 over, 20 each: the buttons become
        // 50, 70 and 80 wide.
        double share = equalWidths ? width / n : titleWidths[i] + (width - total) / n;
        // Shares are rounded down to whole points and the last button takes what is left: 100 over
        // three gives 33, 33 and 34.
        double w = i + 1 == segmentButtons_.size() ? width - x : std::floor(share);
        button->setFrame(platform::Rect(x, 0, w, button->frame().height()));
        x += w;
    }
}

void PZSegmentButton::layoutSubviews() { updateButtonImages(); }

void PZSegmentButton::updateButtonImages() {
    const std::size_t count = segmentButtons_.size();
    for (std::size_t i = 0; i < count; ++i) {
        // A lone button counts as the first, not the last.
        int position = i == 0 ? 0 : i + 1 == count ? 2 : 1;
        for (unsigned state : {unsigned(platform::ControlStateNormal), unsigned(platform::ControlStateHighlighted),
                               unsigned(platform::ControlStateSelected), unsigned(platform::ControlStateDisabled)})
            segmentButtons_[i]->setBackgroundImage(PZStyle::pzStyle().segmentedButtonForPosition(position, state), state);
    }
}

void PZSegmentButton::buttonAction(platform::Button& sender) {
    if (sender.tag() == segmentSelected_) return;
    // The index and the button states change before the event goes out, so a listener reads the
    // new selection.
    segmentSelected_ = sender.tag();
    updateButtonStates();
    sendActionsForControlEvents(platform::ControlEventValueChanged);
}

void PZSegmentButton::updateButtonStates() {
    for (std::size_t i = 0; i < segmentButtons_.size(); ++i) {
        const auto& button = segmentButtons_[i];
        // A disabled button keeps the selected flag it had.
        if (button->isEnabled()) button->setSelected(static_cast<std::int32_t>(i) == segmentSelected_);
    }
}

std::vector<platform::View*> PZSegmentButton::segmentViews() const {
    std::vector<platform::View*> views;
    for (const auto& button : segmentButtons_) views.push_back(button.get());
    return views;
}

void PZSegmentButton::setSegmentTitles(const std::vector<std::string>& titles) {
    std::vector<std::shared_ptr<platform::Button>> buttons;
    for (const auto& title : titles) {
        // A provisional frame: all start at x 0 and stay there until the buttons are sized.
        auto button = std::make_shared<platform::Button>(platform::Rect(0, 0, 60, frame().height()));
        button->setTitle(title);
        buttons.push_back(std::move(button));
    }
    setSegmentButtons(std::move(buttons));
}
