/*
 * Keeps a tree of views and carries layout, drawing, touches and first-responder changes through
 * it. Parents own their subviews by shared pointer, while the links back up are raw pointers that
 * must be cleared whenever a view leaves or its parent dies. Drawing is recorded as lines of text
 * in a context that is current just while a view draws. Animations apply their changes at once and
 * leave a record, with completions posted to the main run loop. The current responder, the current
 * context and the animation state are shared by the whole process.
 */
#include "platform/View.hpp"

#include <algorithm>
#include <cstdio>

#include "platform/RunLoop.hpp"
#include "platform/Window.hpp"

namespace platform {

namespace {

// Returns a reference to the pointer so that callers can assign through it. The pointer does not
// own the responder; the Responder destructor clears it.
Responder*& currentResponder() {
    static Responder* r = nullptr;
    return r;
}

// True just while becomeFirstResponder() asks the old responder to resign, so that responder can
// tell a handover from a plain resignation.
bool& handingOver() {
    static bool h = false;
    return h;
}

// A view moved into or out of a window: it and every view inside it hear so.
// The views inside are those it held before it heard (what it adds then is
// told by its own move).
void tellMovedToWindow(View& v) {
    // Copied before the callback, so a handler that adds or removes subviews does not disturb the
    // loop below.
    auto inside = v.subviews();
    v.didMoveToWindow();
    for (auto& s : inside) tellMovedToWindow(*s);
}

// Null unless displayIfNeeded() is inside a drawRect() call.
GraphicsContext*& currentContext() {
    static GraphicsContext* c = nullptr;
    return c;
}

std::string num(double v) {
    char buf[32];
    return std::string(buf, writeNumber(buf, buf + sizeof buf, v));
}

}  // namespace

// ---- Touch -------------------------------------------------------------------

Point Touch::locationInView(const View* v) const {
    return v ? v->convertPointFromWindow(locationInWindow) : locationInWindow;
}

// ---- Responder ----------------------------------------------------------------

Responder::~Responder() {
    // Without this the shared pointer would dangle once the first responder is destroyed.
    if (currentResponder() == this) currentResponder() = nullptr;
}

Responder* Responder::current() { return currentResponder(); }
bool Responder::isHandingOver() { return handingOver(); }
void Responder::setCurrent(Responder* r) { currentResponder() = r; }

// The old responder must agree to resign first. If it refuses, it stays current and this returns
// false. Asking again for a responder that is already current succeeds without any callback.
bool Responder::becomeFirstResponder() {
    if (!canBecomeFirstResponder()) return false;
    Responder* old = currentResponder();
    if (old == this) return true;
    if (old) {
        handingOver() = true;
        bool resigned = old->resignFirstResponder();
        handingOver() = false;
        if (!resigned) return false;
    }
    currentResponder() = this;
    return true;
}

// Not being first responder counts as success, so callers need not check beforehand. False means
// that this responder is current and declined.
bool Responder::resignFirstResponder() {
    if (currentResponder() != this) return true;
    if (!canResignFirstResponder()) return false;
    currentResponder() = nullptr;
    return true;
}

// By default a touch climbs the responder chain until a class overrides the method; at the end of
// the chain it is dropped. The other three phases work alike.
void Responder::touchesBegan(const Touch& t, const Event& e) {
    if (auto* n = nextResponder()) n->touchesBegan(t, e);
}
void Responder::touchesMoved(const Touch& t, const Event& e) {
    if (auto* n = nextResponder()) n->touchesMoved(t, e);
}
void Responder::touchesEnded(const Touch& t, const Event& e) {
    if (auto* n = nextResponder()) n->touchesEnded(t, e);
}
void Responder::touchesCancelled(const Touch& t, const Event& e) {
    if (auto* n = nextResponder()) n->touchesCancelled(t, e);
}

// ---- GraphicsContext ----------------------------------------------------------

GraphicsContext* GraphicsContext::current() { return currentContext(); }

// Each drawing call appends one line of text, in call order, and paints nothing. displayIfNeeded()
// later moves the lines into the view.
void GraphicsContext::setFillColor(const Color& c) { ops_.push_back("fill color " + c.description()); }
void GraphicsContext::setStrokeColor(const Color& c) { ops_.push_back("stroke color " + c.description()); }
void GraphicsContext::fillRect(const Rect& r) { ops_.push_back("fill rect " + r.description()); }
void GraphicsContext::strokeRect(const Rect& r) { ops_.push_back("stroke rect " + r.description()); }
void GraphicsContext::moveTo(double x, double y) { ops_.push_back("move " + num(x) + " " + num(y)); }
void GraphicsContext::lineTo(double x, double y) { ops_.push_back("line " + num(x) + " " + num(y)); }
void GraphicsContext::addArc(double cx, double cy, double r, double a0, double a1, bool cw) {
    ops_.push_back("arc " + num(cx) + " " + num(cy) + " r " + num(r) + " from " + num(a0) + " to " + num(a1) +
                   (cw ? " clockwise" : ""));
}
void GraphicsContext::closePath() { ops_.push_back("close"); }
void GraphicsContext::fillPath() { ops_.push_back("fill path"); }
void GraphicsContext::strokePath() { ops_.push_back("stroke path"); }
void GraphicsContext::setShadow(Size offset, double blur, const OptionalColor& color) {
    ops_.push_back("shadow " + num(offset.width) + " " + num(offset.height) + " blur " + num(blur) + " " +
                   (color ? color->description() : "none"));
}
void GraphicsContext::setBlendMode(const std::string& mode) { ops_.push_back("blend " + mode); }
void GraphicsContext::drawText(const std::string& text, const Rect& r) {
    ops_.push_back("text \"" + text + "\" in " + r.description());
}
void GraphicsContext::drawImage(const std::string& name, const Rect& r) {
    ops_.push_back("image " + name + " in " + r.description());
}

// ---- View ---------------------------------------------------------------------

View::View(const Rect& frame) : frame_(frame), bounds_(0, 0, frame.width(), frame.height()) {}

// Subviews and recognizers may have other owners and outlive this view, so their raw links back to
// it are cleared.
View::~View() {
    for (auto& s : subviews_) s->superview_ = nullptr;
    for (auto& g : recognizers_) g->view_ = nullptr;
}

// Only a change of size reaches the bounds, whose origin stays as it was, and marks layout and
// drawing. Moving the frame alone does neither.
void View::setFrame(const Rect& frame) {
    Size old = frame_.size;
    frame_ = frame;
    if (old != frame.size) {
        bounds_.size = frame.size;
        needsLayout_ = true;
        needsDisplay_ = true;
        // Must follow the update of the bounds, because resizeSubviews() takes the new size from
        // there and the old one from its argument.
        resizeSubviews(old);
    }
}

// A new size keeps the centre of the frame in place. With frame (10, 10, 100, 50) and a new bounds
// size of 60 by 50, the centre stays at (60, 35) and the frame becomes (30, 10, 60, 50). A change
// of origin alone shifts the content and leaves the frame untouched.
void View::setBounds(const Rect& bounds) {
    Size old = bounds_.size;
    bounds_ = bounds;
    if (old != bounds.size) {
        double cx = frame_.midX(), cy = frame_.midY();
        frame_ = Rect(cx - bounds.width() / 2, cy - bounds.height() / 2, bounds.width(), bounds.height());
        needsLayout_ = true;
        needsDisplay_ = true;
        resizeSubviews(old);
    }
}

void View::setCenter(Point c) {
    frame_.origin = {c.x - frame_.width() / 2, c.y - frame_.height() / 2};
}

// Springs and struts: a change of this view's size is shared among each
// subview's flexible margins and size, in proportion to their current lengths.
void View::resizeSubviews(Size oldSize) {
    if (!autoresizesSubviews_) return;
    double dw = bounds_.width() - oldSize.width, dh = bounds_.height() - oldSize.height;
    if (dw == 0 && dh == 0) return;
    // Splits one axis among three lengths: leading margin, size and trailing margin. Say the
    // parent widens from 100 to 200 and a subview has left 20, width 60 and right 20, with width
    // and right margin flexible. The total is 80, so the width gains 100 * 60 / 80 = 75. The right
    // margin's 25 is not returned, since it follows from the other two.
    auto share = [](double delta, bool flexA, double a, bool flexB, double b, bool flexC, double c, double& outA,
                    double& outB) {
        double total = (flexA ? a : 0) + (flexB ? b : 0) + (flexC ? c : 0);
        int count = int(flexA) + int(flexB) + int(flexC);
        outA = outB = 0;
        if (count == 0) return;
        // When the flexible lengths do not add up to more than zero, proportions would divide by
        // zero or flip sign, so the change is split evenly.
        if (total > 0) {
            outA = flexA ? delta * a / total : 0;
            outB = flexB ? delta * b / total : 0;
        } else {
            outA = flexA ? delta / count : 0;
            outB = flexB ? delta / count : 0;
        }
    };
    for (auto& s : subviews_) {
        unsigned m = s->autoresizingMask_;
        if (m == AutoresizingNone) continue;
        Rect f = s->frame_;
        // The trailing margins are measured against the old size, because the subview's frame
        // still belongs to it.
        double left = f.x(), right = oldSize.width - f.maxX(), top = f.y(), bottom = oldSize.height - f.maxY();
        double dx = 0, dWidth = 0, dy = 0, dHeight = 0;
        share(dw, m & AutoresizingFlexibleLeftMargin, left, m & AutoresizingFlexibleWidth, f.width(),
              m & AutoresizingFlexibleRightMargin, right, dx, dWidth);
        share(dh, m & AutoresizingFlexibleTopMargin, top, m & AutoresizingFlexibleHeight, f.height(),
              m & AutoresizingFlexibleBottomMargin, bottom, dy, dHeight);
        // Going through setFrame() passes the change on to the subview's own subviews.
        s->setFrame(Rect(f.x() + dx, f.y() + dy, f.width() + dWidth, f.height() + dHeight));
    }
}

bool View::isVisibleInWindow() const {
    if (!window()) return false;
    // Every ancestor is tested on its own and the alphas are not multiplied, so 0.05 inside 0.05
    // still counts as visible. The limit of 0.01 is the one hitTest() uses.
    for (const View* v = this; v; v = v->superview_)
        if (v->hidden_ || v->alpha_ <= 0.01) return false;
    return true;
}

void View::addSubview(std::shared_ptr<View> view) { insertSubview(std::move(view), subviews_.size()); }

// Index 0 is the back of the stack, and an index past the end means the front. A null view, or the
// view itself, is ignored.
void View::insertSubview(std::shared_ptr<View> view, size_t index) {
    if (!view || view.get() == this) return;
    auto keep = view;
    Window* oldWindow = view->window();
    // Reordering within the same parent changes neither superview nor window, so no callbacks are
    // sent.
    if (view->superview_ == this) {
        auto it = std::find(subviews_.begin(), subviews_.end(), view);
        size_t at = static_cast<size_t>(it - subviews_.begin());
        subviews_.erase(it);
        // The index was counted with the view still in the list. Moving A to index 2 in A, B, C
        // first removes A, so the target becomes 1 and the result is B, A, C.
        if (index > at) --index;
        subviews_.insert(subviews_.begin() + static_cast<long>(std::min(index, subviews_.size())), view);
        return;
    }
    view->willMoveToSuperview(this);
    // Leaving the old parent runs that view's full set of removal callbacks, after the
    // willMoveToSuperview() call above and before the view joins this one.
    if (view->superview_) view->removeFromSuperview();
    // Clamped at the moment of insertion, since the callbacks above may have changed the number of
    // subviews.
    subviews_.insert(subviews_.begin() + static_cast<long>(std::min(index, subviews_.size())), view);
    view->superview_ = this;
    view->didMoveToSuperview();
    didAddSubview(view.get());
    // Both windows may be null, so building a tree outside any window sends no window callbacks.
    if (view->window() != oldWindow) tellMovedToWindow(*view);
    setNeedsLayout();
}

// If the sibling is not found, the search ends at the list's size and the view goes to the front.
void View::insertSubviewBelow(std::shared_ptr<View> view, const View* sibling) {
    auto it = std::find_if(subviews_.begin(), subviews_.end(), [&](auto& s) { return s.get() == sibling; });
    insertSubview(std::move(view), static_cast<size_t>(it - subviews_.begin()));
}

void View::insertSubviewAbove(std::shared_ptr<View> view, const View* sibling) {
    auto it = std::find_if(subviews_.begin(), subviews_.end(), [&](auto& s) { return s.get() == sibling; });
    // One past the sibling. The missing case is handled apart, as adding one to the end position
    // would pass the list's size.
    size_t at = it == subviews_.end() ? subviews_.size() : static_cast<size_t>(it - subviews_.begin()) + 1;
    insertSubview(std::move(view), at);
}

void View::removeFromSuperview() {
    View* parent = superview_;
    if (!parent) return;
    // Read before the links are cut; afterwards the walk up from this view no longer reaches the
    // window.
    Window* oldWindow = window();
    // A first responder leaving the window stops being one.
    if (View* fr = findFirstResponder()) fr->resignFirstResponder();
    willMoveToSuperview(nullptr);
    parent->willRemoveSubview(this);
    // Searched after the callbacks, which may have changed the list and would have invalidated an
    // earlier iterator.
    auto it = std::find_if(parent->subviews_.begin(), parent->subviews_.end(),
                           [&](auto& s) { return s.get() == this; });
    // The parent's entry may be the last owner. This copy keeps the view alive through the
    // callbacks below, but a caller without its own reference must not use the view after the
    // return.
    std::shared_ptr<View> keep;
    if (it != parent->subviews_.end()) {
        keep = *it;
        parent->subviews_.erase(it);
    }
    superview_ = nullptr;
    didMoveToSuperview();
    if (oldWindow) tellMovedToWindow(*this);
    parent->setNeedsLayout();
}

// The end of the list is the front, which hitTest() tries first. An unknown view is ignored.
void View::bringSubviewToFront(const View* view) {
    auto it = std::find_if(subviews_.begin(), subviews_.end(), [&](auto& s) { return s.get() == view; });
    if (it == subviews_.end()) return;
    auto v = *it;
    subviews_.erase(it);
    subviews_.push_back(v);
}

void View::sendSubviewToBack(const View* view) {
    auto it = std::find_if(subviews_.begin(), subviews_.end(), [&](auto& s) { return s.get() == view; });
    if (it == subviews_.end()) return;
    auto v = *it;
    subviews_.erase(it);
    subviews_.insert(subviews_.begin(), v);
}

// A view counts as its own descendant, and a null argument gives false.
bool View::isDescendantOfView(const View* view) const {
    for (const View* v = this; v; v = v->superview_)
        if (v == view) return true;
    return false;
}

// Searches depth first, starting with this view, so among duplicate tags a parent wins over its
// children and an earlier branch over a later one.
View* View::viewWithTag(int tag) {
    if (tag_ == tag) return this;
    for (auto& s : subviews_)
        if (View* v = s->viewWithTag(tag)) return v;
    return nullptr;
}

// The window is the root of the tree. If the root is some other kind of view, the cast gives null.
Window* View::window() const {
    const View* v = this;
    while (v->superview_) v = v->superview_;
    return dynamic_cast<Window*>(const_cast<View*>(v));
}

// Up the tree: a point in a view is (point - bounds origin + frame origin) in its superview.
Point View::convertPointToWindow(Point p) const {
    // Stops before the root, whose own frame is not added, so the result is in the root's
    // coordinates. With a frame origin of (10, 20) and a bounds origin of (0, 5), the point (1, 1)
    // becomes (11, 16).
    for (const View* v = this; v->superview_; v = v->superview_) {
        p.x += v->frame_.x() - v->bounds_.x();
        p.y += v->frame_.y() - v->bounds_.y();
    }
    return p;
}

Point View::convertPointFromWindow(Point p) const {
    // Conversion is a pure shift, so the place where this view's (0, 0) lands is all that is
    // needed to undo it.
    Point zero = convertPointToWindow({0, 0});
    return {p.x - zero.x, p.y - zero.y};
}

// Goes through the root's coordinates as common ground, so both views must be in the same tree. A
// null target means window coordinates.
Point View::convertPoint(Point p, const View* toView) const {
    Point w = convertPointToWindow(p);
    return toView ? toView->convertPointFromWindow(w) : w;
}

Point View::convertPointFrom(Point p, const View* fromView) const {
    Point w = fromView ? fromView->convertPointToWindow(p) : p;
    return convertPointFromWindow(w);
}

// There is no scaling or rotation, so the size carries over and only the origin is converted.
Rect View::convertRect(const Rect& r, const View* toView) const { return {convertPoint(r.origin, toView), r.size}; }

Rect View::convertRectFrom(const Rect& r, const View* fromView) const {
    return {convertPointFrom(r.origin, fromView), r.size};
}

bool View::pointInside(Point p) const { return bounds_.contains(p); }

// The point is in this view's own coordinates. A point that this view rejects is not offered to
// its subviews, so parts of a subview lying outside its parent take no touches.
View* View::hitTest(Point p) {
    if (hidden_ || !userInteractionEnabled_ || alpha_ <= 0.01) return nullptr;
    if (!pointInside(p)) return nullptr;
    // Runs from the back of the list so that the front-most of overlapping subviews wins.
    for (auto it = subviews_.rbegin(); it != subviews_.rend(); ++it) {
        View* s = it->get();
        // Undoes one step of convertPointToWindow(): with frame origin (10, 20) and bounds origin
        // (0, 5), (11, 16) becomes (1, 1).
        Point q{p.x - s->frame_.x() + s->bounds_.x(), p.y - s->frame_.y() + s->bounds_.y()};
        if (View* hit = s->hitTest(q)) return hit;
    }
    return this;
}

void View::layoutIfNeeded() {
    if (needsLayout_) {
        // Cleared before the call, so a resize of this view during layoutSubviews() marks it again
        // for the next pass instead of being lost.
        needsLayout_ = false;
        layoutSubviews();
    }
    // Subviews may be replaced while laid out: walk a copy.
    auto subs = subviews_;
    for (auto& s : subs) s->layoutIfNeeded();
}

void View::sizeToFit() {
    Size s = sizeThatFits(bounds_.size);
    setFrame(Rect(frame_.origin, s));
}

void View::displayIfNeeded() {
    if (needsDisplay_) {
        // Cleared first for the same reason as in layoutIfNeeded(): a resize while drawing must
        // leave the mark set.
        needsDisplay_ = false;
        GraphicsContext ctx;
        // Saved and put back so that a view displayed from within another's drawRect() does not
        // end the outer drawing. It also keeps the shared pointer from outliving the local
        // context.
        GraphicsContext* saved = currentContext();
        currentContext() = &ctx;
        drawRect(bounds_);
        currentContext() = saved;
        ++drawCount_;
        // Replaces the previous drawing, so this holds the operations of the latest drawRect()
        // alone.
        lastDrawing_ = std::move(ctx.ops_);
    }
    auto subs = subviews_;
    for (auto& s : subs) s->displayIfNeeded();
}

// A controller, when set, comes before the superview, so events of its view reach it first. A root
// without one ends the chain.
Responder* View::nextResponder() const {
    if (controllerResponder_) return controllerResponder_;
    return superview_;
}

View* View::findFirstResponder() {
    if (isFirstResponder()) return this;
    for (auto& s : subviews_)
        if (View* v = s->findFirstResponder()) return v;
    return nullptr;
}

// Looks only inside this view's subtree; a first responder elsewhere is left alone and the answer
// is true. With force, a refusal is overridden by clearing the current responder directly.
bool View::endEditing(bool force) {
    View* fr = findFirstResponder();
    if (!fr) return true;
    if (fr->resignFirstResponder()) return true;
    if (force) {
        setCurrent(nullptr);
        return true;
    }
    return false;
}

void View::addGestureRecognizer(std::shared_ptr<GestureRecognizer> g) {
    if (!g) return;
    // A raw link back, cleared by removeGestureRecognizer() and by the view's destructor.
    g->view_ = this;
    recognizers_.push_back(std::move(g));
}

void View::removeGestureRecognizer(const GestureRecognizer* g) {
    auto it = std::find_if(recognizers_.begin(), recognizers_.end(), [&](auto& r) { return r.get() == g; });
    if (it == recognizers_.end()) return;
    (*it)->view_ = nullptr;
    recognizers_.erase(it);
}

// ---- GestureRecognizer --------------------------------------------------------

Point GestureRecognizer::locationInView(const View* v) const {
    return v ? v->convertPointFromWindow(location_) : location_;
}

// Does nothing when disabled or not attached to a view. The location is stored before the action
// runs, so the action can ask for it through locationInView().
void GestureRecognizer::recognize(Point locationInWindow) {
    if (!enabled_ || !view_) return;
    location_ = locationInWindow;
    // The action may remove this recognizer from its view and drop the last owner; this reference
    // keeps it alive until the action returns. The recognizer must therefore already be owned by a
    // shared_ptr.
    auto keep = shared_from_this();
    if (action_) action_(*this);
}

// ---- Animations ---------------------------------------------------------------

namespace {

struct PendingAnimation {
    std::string name;
    Value context;
    double duration = 0.2;
    double delay = 0;
    ViewAnimation::DidStopHandler didStop;
};

// Both nestings are stacks with the innermost level at the back. The transaction depth equals the
// number of stored completions, as begin, commit and reset change the two together.
struct AnimationState {
    std::vector<PendingAnimation> open;  // begin/commit nesting
    std::vector<AnimationRecord> records;
    bool enabled = true;
    int transactionDepth = 0;
    std::vector<std::function<void()>> transactionCompletions;
};

AnimationState& anim() {
    // Created on first use and not deleted, so it can still be used while other static objects are
    // being destroyed.
    static auto* s = new AnimationState();
    return *s;
}

void record(const std::string& name, double duration, double delay) {
    auto& r = anim().records;
    r.push_back({name, duration, delay});
    // Bounds the growth: the 1001st record drops the oldest 500 and leaves 501.
    if (r.size() > 1000) r.erase(r.begin(), r.begin() + 500);
}

}  // namespace

// The changes run before this returns, so the views hold their final values at once. Duration and
// delay are just recorded, and the completion does not wait for them. As the record is made first,
// an outer animation precedes those nested in its block.
void ViewAnimation::animate(double duration, const std::function<void()>& animations,
                            std::function<void(bool)> completion, double delay) {
    record("", duration, delay);
    if (animations) animations();
    if (completion) RunLoop::main().post([completion = std::move(completion)] { completion(true); });
}

void ViewAnimation::beginAnimations(const std::string& name, Value context) {
    anim().open.push_back(PendingAnimation{name, std::move(context), 0.2, 0, {}});
}

// Applies to the innermost open animation and does nothing when none is open, as do the two
// setters that follow.
void ViewAnimation::setAnimationDuration(double seconds) {
    if (!anim().open.empty()) anim().open.back().duration = seconds;
}

void ViewAnimation::setAnimationDelay(double seconds) {
    if (!anim().open.empty()) anim().open.back().delay = seconds;
}

void ViewAnimation::setAnimationDidStopHandler(DidStopHandler handler) {
    if (!anim().open.empty()) anim().open.back().didStop = std::move(handler);
}

// Closes the innermost animation. Records are made at commit, so nested ones come before the outer
// one, the reverse of animate(). An unmatched commit is ignored.
void ViewAnimation::commitAnimations() {
    auto& open = anim().open;
    if (open.empty()) return;
    PendingAnimation a = std::move(open.back());
    open.pop_back();
    record(a.name, a.duration, a.delay);
    // The handler runs later, when the entry is long off the stack, so the posted function takes
    // the name and context with it.
    if (a.didStop)
        RunLoop::main().post([a = std::move(a)] { a.didStop(a.name, true, a.context); });
}

bool ViewAnimation::areAnimationsEnabled() { return anim().enabled; }
void ViewAnimation::setAnimationsEnabled(bool enabled) { anim().enabled = enabled; }
std::vector<AnimationRecord> ViewAnimation::recorded() { return anim().records; }
void ViewAnimation::clearRecorded() { anim().records.clear(); }

// Drops open animations and transactions without running their handlers. Completions already
// posted to the run loop are not withdrawn.
void ViewAnimation::reset() {
    auto& s = anim();
    s.open.clear();
    s.records.clear();
    s.enabled = true;
    s.transactionDepth = 0;
    s.transactionCompletions.clear();
}

void AnimationTransaction::begin() {
    auto& s = anim();
    ++s.transactionDepth;
    // An empty entry is pushed so that each level has its own slot, even if no completion is ever
    // set.
    s.transactionCompletions.emplace_back();
}

void AnimationTransaction::setCompletionBlock(std::function<void()> completion) {
    auto& s = anim();
    // Replaces an earlier block of the same level. Outside a transaction the block is dropped
    // without being called.
    if (!s.transactionCompletions.empty()) s.transactionCompletions.back() = std::move(completion);
}

void AnimationTransaction::commit() {
    auto& s = anim();
    if (s.transactionDepth == 0 || s.transactionCompletions.empty()) return;
    --s.transactionDepth;
    auto completion = std::move(s.transactionCompletions.back());
    s.transactionCompletions.pop_back();
    // Posted rather than called, so the block runs after the committing code has returned to the
    // run loop. Inner transactions post before outer ones.
    if (completion) RunLoop::main().post(std::move(completion));
}

}  // namespace platform
