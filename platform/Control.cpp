/*
 * Turns touches into control events and builds the widgets on top of that. A touch enters through
 * Control's touches methods, which update highlight and tracking, call the tracking hooks that
 * Switch and SegmentedControl override, and run the actions registered for the resulting events.
 * Button reacts to state instead, copying what the new state selects into its label and image
 * view. Setters called by code change values silently, while the paths for user input send
 * ControlEventValueChanged.
 */
#include "platform/Control.hpp"

#include <algorithm>
#include <cmath>

namespace platform {

// ---- Control ------------------------------------------------------------------

void Control::setEnabled(bool e) {
    enabled_ = e;
    setNeedsDisplay();
}

void Control::setSelected(bool s) {
    selected_ = s;
    setNeedsDisplay();
}

void Control::setHighlighted(bool h) {
    highlighted_ = h;
    setNeedsDisplay();
}

// The flags combine, so a control can be highlighted and selected at once; Button looks its
// titles, colours and images up by this value.
unsigned Control::state() const {
    unsigned s = ControlStateNormal;
    if (highlighted_) s |= ControlStateHighlighted;
    if (!enabled_) s |= ControlStateDisabled;
    if (selected_) s |= ControlStateSelected;
    return s;
}

// Entries are not merged: adding the same target twice for one event runs both actions. The
// pointer serves as an identity for removeTarget and allTargets and is not dereferenced here.
void Control::addTarget(const void* target, ControlAction action, unsigned events) {
    targets_.push_back({target, std::move(action), events});
}

// Clears the given event bits from matching entries, a null target matching every entry. An entry
// registered for two events and removed for one stays with the other; it is erased once no bits
// are left.
void Control::removeTarget(const void* target, unsigned events) {
    for (auto& t : targets_)
        if (!target || t.target == target) t.events &= ~events;
    targets_.erase(std::remove_if(targets_.begin(), targets_.end(), [](const Target& t) { return t.events == 0; }),
                   targets_.end());
}

// Lists each target once, in the order of first registration.
std::vector<const void*> Control::allTargets() const {
    std::vector<const void*> out;
    for (auto& t : targets_)
        if (std::find(out.begin(), out.end(), t.target) == out.end()) out.push_back(t.target);
    return out;
}

bool Control::hasActionsForEvents(unsigned events) const {
    return std::any_of(targets_.begin(), targets_.end(), [&](const Target& t) { return (t.events & events) != 0; });
}

void Control::sendActionsForControlEvents(unsigned events) {
    auto keep = weak_from_this().lock();  // an action may release the control
    // The actions are copied out before any runs, because an action may add or remove targets and
    // so invalidate the loop over targets_. One removed during the round therefore still runs. An
    // entry matching several of the bits runs once.
    std::vector<ControlAction> actions;
    for (auto& t : targets_)
        if (t.events & events) actions.push_back(t.action);
    for (auto& a : actions)
        if (a) a(*this);
}

void Control::touchesBegan(const Touch& touch, const Event& event) {
    if (!enabled_) return;
    // The hook's answer decides whether later moves and the end of this touch reach the other
    // tracking hooks; the touch events are sent either way.
    tracking_ = beginTrackingWithTouch(touch, event);
    touchInside_ = true;
    setHighlighted(true);
    // Both bits go out in one call, so an action registered for both runs once on a repeated tap.
    sendActionsForControlEvents(touch.tapCount > 1 ? (ControlEventTouchDown | ControlEventTouchDownRepeat)
                                                   : ControlEventTouchDown);
}

void Control::touchesMoved(const Touch& touch, const Event& event) {
    if (!enabled_) return;
    // The touch area reaches 70 points beyond the bounds on each side, so a finger that slips
    // slightly off still counts as inside: at x = -60 it is inside, at x = -80 outside.
    bool inside = bounds().insetBy(-70, -70).contains(touch.locationInView(this));
    bool was = touchInside_;
    touchInside_ = inside;
    // Once the hook answers false it is not called again for this touch, but the drag events below
    // continue.
    if (tracking_) tracking_ = continueTrackingWithTouch(touch, event);
    setHighlighted(inside);
    unsigned ev = inside ? ControlEventTouchDragInside : ControlEventTouchDragOutside;
    // Crossing the edge adds enter or exit to the plain drag event: moving out sends DragOutside
    // and DragExit together.
    if (inside != was) ev |= inside ? ControlEventTouchDragEnter : ControlEventTouchDragExit;
    sendActionsForControlEvents(ev);
}

void Control::touchesEnded(const Touch& touch, const Event& event) {
    if (!enabled_) return;
    // The tracking hook may send actions, as Switch does, and one of them may release the control
    // while the lines below still use it.
    auto keep = weak_from_this().lock();
    bool inside = bounds().insetBy(-70, -70).contains(touch.locationInView(this));
    touchInside_ = inside;
    // Runs before the touch-up event, so a Switch reports its new value ahead of
    // ControlEventTouchUpInside.
    if (tracking_) endTrackingWithTouch(touch, event);
    tracking_ = false;
    setHighlighted(false);
    sendActionsForControlEvents(inside ? ControlEventTouchUpInside : ControlEventTouchUpOutside);
}

// Unlike the other touch methods this does not check enabled_, so a control disabled in the middle
// of a touch still loses its tracking and highlight.
void Control::touchesCancelled(const Touch& touch, const Event& event) {
    if (tracking_) cancelTrackingWithEvent(event);
    tracking_ = false;
    setHighlighted(false);
    sendActionsForControlEvents(ControlEventTouchCancel);
}

// ---- Button -------------------------------------------------------------------

Button::Button(ButtonType type) : Button(Rect(), type) {}

Button::Button(const Rect& frame, ButtonType type)
    : Control(frame), type_(type), titleLabel_(std::make_shared<Label>()), imageView_(std::make_shared<ImageView>()) {
    titleLabel_->setFont(Font::boldSystemFont(15));
    titleLabel_->setTextAlignment(TextAlignment::Center);
    // The label is added after the image view, and layoutSubviews places the two side by side.
    addSubview(imageView_);
    addSubview(titleLabel_);
    if (type == ButtonType::RoundedRect) titleColors_[ControlStateNormal] = Color::rgba(0.22, 0.33, 0.53);
    if (type == ButtonType::Custom) titleColors_[ControlStateNormal] = Color::whiteColor();
    // These types have a fixed size: just the origin of the given frame is kept.
    if (type == ButtonType::DetailDisclosure || type == ButtonType::InfoLight || type == ButtonType::InfoDark ||
        type == ButtonType::ContactAdd)
        setFrame(Rect(frame.origin, Size{29, 31}));
}

// Looks for the exact state first, then selected, highlighted, disabled and finally normal. Empty
// values are passed over, except that the normal entry is returned as it is. For highlighted and
// selected together, with entries for highlighted and normal, the highlighted one is chosen.
template <class T>
T Button::pick(const std::map<unsigned, T>& m, unsigned state, T none) {
    if (auto it = m.find(state); it != m.end() && it->second) return it->second;
    // Highlighted-and-selected falls back to selected, then highlighted.
    if (state & ControlStateSelected)
        if (auto it = m.find(ControlStateSelected); it != m.end() && it->second) return it->second;
    if (state & ControlStateHighlighted)
        if (auto it = m.find(ControlStateHighlighted); it != m.end() && it->second) return it->second;
    if (state & ControlStateDisabled)
        if (auto it = m.find(ControlStateDisabled); it != m.end() && it->second) return it->second;
    if (auto it = m.find(ControlStateNormal); it != m.end()) return it->second;
    return none;
}

void Button::setTitle(const std::string& title, unsigned state) {
    titles_[state] = title;
    refresh();
}

// Follows the same order as pick, but tests for empty strings, which do not convert to bool.
// Setting an empty title for a state thus makes it fall back.
std::string Button::titleForState(unsigned state) const {
    if (auto it = titles_.find(state); it != titles_.end() && !it->second.empty()) return it->second;
    for (unsigned fallback : {unsigned(ControlStateSelected), unsigned(ControlStateHighlighted),
                              unsigned(ControlStateDisabled)})
        if (state & fallback)
            if (auto it = titles_.find(fallback); it != titles_.end() && !it->second.empty()) return it->second;
    auto it = titles_.find(ControlStateNormal);
    return it == titles_.end() ? "" : it->second;
}

void Button::setTitleColor(const Color& c, unsigned state) {
    titleColors_[state] = c;
    refresh();
}

OptionalColor Button::titleColorForState(unsigned state) const {
    return pick<OptionalColor>(titleColors_, state, std::nullopt);
}

void Button::setImage(ImageRef image, unsigned state) {
    images_[state] = std::move(image);
    refresh();
}

ImageRef Button::imageForState(unsigned state) const { return pick<ImageRef>(images_, state, nullptr); }

void Button::setBackgroundImage(ImageRef image, unsigned state) {
    backgrounds_[state] = std::move(image);
    refresh();
}

ImageRef Button::backgroundImageForState(unsigned state) const { return pick<ImageRef>(backgrounds_, state, nullptr); }

// The base call must come first, since refresh reads the new state; setSelected and setHighlighted
// follow the same order.
void Button::setEnabled(bool e) {
    Control::setEnabled(e);
    refresh();
}

void Button::setSelected(bool s) {
    Control::setSelected(s);
    refresh();
}

void Button::setHighlighted(bool h) {
    Control::setHighlighted(h);
    refresh();
}

// The single place where the subviews take over the values of the current state, so a setter that
// changes a title, colour or image has to end here.
void Button::refresh() {
    titleLabel_->setText(currentTitle());
    titleLabel_->setTextColor(titleColorForState(state()));
    imageView_->setImage(currentImage());
    setNeedsLayout();
    setNeedsDisplay();
}

// Title and image stand side by side, with the background behind both. A 50x18 title, a 20x20
// image and a 60x30 background need 70x30. The proposed size is ignored.
Size Button::sizeThatFits(Size) const {
    Size t = TextMeasure::sizeWithFont(currentTitle(), titleLabel_->font());
    Size i = currentImage() ? currentImage()->size() : Size{};
    Size b = currentBackgroundImage() ? currentBackgroundImage()->size() : Size{};
    return {std::max(t.width + i.width, b.width), std::max({t.height, i.height, b.height})};
}

void Button::layoutSubviews() {
    Size t = TextMeasure::sizeWithFont(currentTitle(), titleLabel_->font());
    Size i = currentImage() ? currentImage()->size() : Size{};
    // Centres image and title as one group. In a width of 100, an image of 20 and a title of 50
    // start at x = 15, the title at 35. In a width of 60 the title shrinks to 40 and the image
    // keeps its 20.
    double total = std::min(t.width + i.width, bounds().width());
    double x = std::floor((bounds().width() - total) / 2);
    imageView_->setFrame(Rect(x, std::floor((bounds().height() - i.height) / 2), i.width, i.height));
    double tw = std::max(0.0, total - i.width);
    titleLabel_->setFrame(Rect(x + i.width, std::floor((bounds().height() - t.height) / 2), tw, t.height));
}

// ---- Switch -------------------------------------------------------------------

void Switch::setOn(bool on, bool) {
    on_ = on;
    setNeedsDisplay();
}

// Toggles only when the finger is released within the same 70 point margin that Control uses. The
// value changes before the event goes out, so actions read the new one.
void Switch::endTrackingWithTouch(const Touch& touch, const Event&) {
    if (!bounds().insetBy(-70, -70).contains(touch.locationInView(this))) return;
    on_ = !on_;
    setNeedsDisplay();
    sendActionsForControlEvents(ControlEventValueChanged);
}

// ---- SegmentedControl ---------------------------------------------------------

SegmentedControl::SegmentedControl(std::vector<std::string> titles) {
    // A stored width of 0 means that the segment shares the space left over by those with a fixed
    // width.
    for (auto& t : titles) segments_.push_back(Segment{std::move(t), nullptr, true, 0});
    // Allows 60 points per segment, and room for one when there are none.
    setFrame(Rect(0, 0, 60.0 * std::max<size_t>(segments_.size(), 1), 30));
}

void SegmentedControl::insertSegmentWithTitle(const std::string& title, int index, bool) {
    index = std::clamp(index, 0, numberOfSegments());
    segments_.insert(segments_.begin() + index, Segment{title, nullptr, true, 0});
    // Keeps the selection on the same segment: with segment 1 selected, inserting at 0 makes it 2.
    if (selected_ >= index) ++selected_;
    setNeedsDisplay();
}

void SegmentedControl::insertSegmentWithImage(ImageRef image, int index, bool) {
    index = std::clamp(index, 0, numberOfSegments());
    segments_.insert(segments_.begin() + index, Segment{"", std::move(image), true, 0});
    if (selected_ >= index) ++selected_;
    setNeedsDisplay();
}

void SegmentedControl::removeSegmentAtIndex(int index, bool) {
    if (index < 0 || index >= numberOfSegments()) return;
    segments_.erase(segments_.begin() + index);
    // Removing the selected segment clears the selection; removing an earlier one moves the index
    // down with its segment. No event is sent.
    if (selected_ == index) selected_ = kNoSegment;
    else if (selected_ > index) --selected_;
    setNeedsDisplay();
}

void SegmentedControl::removeAllSegments() {
    segments_.clear();
    selected_ = kNoSegment;
}

std::string SegmentedControl::titleForSegmentAtIndex(int index) const {
    if (index < 0 || index >= numberOfSegments()) return "";
    return segments_[static_cast<size_t>(index)].title;
}

void SegmentedControl::setTitle(const std::string& title, int index) {
    if (index < 0 || index >= numberOfSegments()) return;
    segments_[static_cast<size_t>(index)].title = title;
    // A new title drops the image, whereas setImage leaves the stored title in place.
    segments_[static_cast<size_t>(index)].image = nullptr;
    setNeedsDisplay();
}

ImageRef SegmentedControl::imageForSegmentAtIndex(int index) const {
    if (index < 0 || index >= numberOfSegments()) return nullptr;
    return segments_[static_cast<size_t>(index)].image;
}

void SegmentedControl::setImage(ImageRef image, int index) {
    if (index < 0 || index >= numberOfSegments()) return;
    segments_[static_cast<size_t>(index)].image = std::move(image);
    setNeedsDisplay();
}

bool SegmentedControl::isEnabledForSegmentAtIndex(int index) const {
    if (index < 0 || index >= numberOfSegments()) return false;
    return segments_[static_cast<size_t>(index)].enabled;
}

void SegmentedControl::setEnabled(bool enabled, int index) {
    if (index < 0 || index >= numberOfSegments()) return;
    segments_[static_cast<size_t>(index)].enabled = enabled;
}

double SegmentedControl::widthForSegmentAtIndex(int index) const {
    if (index < 0 || index >= numberOfSegments()) return 0;
    return segments_[static_cast<size_t>(index)].width;
}

void SegmentedControl::setWidth(double width, int index) {
    // A width of 0 is accepted and returns the segment to automatic sizing; negative widths are
    // ignored.
    if (index < 0 || index >= numberOfSegments() || width < 0) return;
    segments_[static_cast<size_t>(index)].width = width;
}

void SegmentedControl::setSelectedSegmentIndex(int index) {
    // kNoSegment itself passes the check and clears the selection.
    if (index < kNoSegment || index >= numberOfSegments()) return;
    selected_ = index;
    setNeedsDisplay();
}

// Answers -1 for a point outside the bounds. With a width of 300 and segment widths 100, 0 and 0,
// the two flexible segments get 100 each, so x = 150 hits segment 1.
int SegmentedControl::segmentAtPoint(Point p) const {
    if (segments_.empty() || !bounds().contains(p)) return -1;
    double fixed = 0;
    int flexible = 0;
    for (auto& s : segments_) {
        fixed += s.width;
        if (s.width == 0) ++flexible;
    }
    double share = flexible ? std::max(0.0, bounds().width() - fixed) / flexible : 0;
    double x = 0;
    for (int i = 0; i < numberOfSegments(); ++i) {
        double w = segments_[static_cast<size_t>(i)].width > 0 ? segments_[static_cast<size_t>(i)].width : share;
        if (p.x >= x && p.x < x + w) return i;
        x += w;
    }
    // Fixed widths may add up to less than the bounds; a point in the space to their right counts
    // as the last segment.
    return numberOfSegments() - 1;
}

// True means the tap was accepted, not that something changed: tapping the selected segment again
// answers true without an event. In momentary mode each accepted tap sends the event and the
// selection stays untouched.
bool SegmentedControl::tapSegment(int index) {
    if (!isEnabled() || !isEnabledForSegmentAtIndex(index)) return false;
    // Compared before selected_ is overwritten below.
    bool changed = momentary_ || index != selected_;
    if (!momentary_) selected_ = index;
    setNeedsDisplay();
    if (changed) sendActionsForControlEvents(ControlEventValueChanged);
    return true;
}

void SegmentedControl::endTrackingWithTouch(const Touch& touch, const Event&) {
    // segmentAtPoint tests the exact bounds, so a release within the 70 point margin outside them
    // selects nothing.
    int i = segmentAtPoint(touch.locationInView(this));
    if (i >= 0) tapSegment(i);
}

// ---- Slider -------------------------------------------------------------------

void Slider::setValue(double v, bool) {
    // std::clamp requires that the upper limit is not below the lower one, which the inner max
    // ensures.
    value_ = std::clamp(v, min_, std::max(min_, max_));
    setNeedsDisplay();
}

void Slider::setMinimumValue(double v) {
    min_ = v;
    // The limits push each other so that the range never inverts: a minimum of 5 with a maximum of
    // 3 gives 5 to 5. The value is then clamped again.
    if (max_ < min_) max_ = min_;
    setValue(value_);
}

void Slider::setMaximumValue(double v) {
    max_ = v;
    if (min_ > max_) min_ = max_;
    setValue(value_);
}

void Slider::slideTo(double v) {
    if (!isEnabled()) return;
    double old = value_;
    setValue(v);
    // Compared after clamping: sliding to 2 when the value already sits at a maximum of 1 sends
    // nothing.
    if (value_ != old) sendActionsForControlEvents(ControlEventValueChanged);
}

// ---- ProgressView -------------------------------------------------------------

void ProgressView::setProgress(double p, bool) {
    progress_ = std::clamp(p, 0.0, 1.0);
    setNeedsDisplay();
}

}  // namespace platform
