#pragma once
// The headless view tree. A view has a frame in its superview, bounds of its
// own (whose origin is the scroll offset of a scroll view), visibility,
// alpha, colour, tag, subviews, a layout pass and a recorded draw pass; it is
// a responder that can take touches and become first responder. Nothing is
// put on a screen: tests and the text renderer read the tree. Main thread only.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Color.hpp"
#include "platform/Geometry.hpp"
#include "platform/Value.hpp"

namespace platform {

class View;
class Window;
class ViewController;

// The base of everything an interface file makes or owns (views, controllers,
// bar items and the owners of interface files).
class Object : public std::enable_shared_from_this<Object> {
public:
    virtual ~Object() = default;
};

// One finger on the screen. Locations are in window coordinates.
struct Touch {
    Point locationInWindow;
    double timestamp = 0;
    int tapCount = 1;
    View* view = nullptr;  // the view the touch began in
    Point locationInView(const View* view) const;
};

struct Event {
    double timestamp = 0;
};

// Something that takes part in the responder chain.
class Responder : public Object {
public:
    ~Responder() override;

    virtual Responder* nextResponder() const { return nullptr; }
    virtual bool canBecomeFirstResponder() const { return false; }
    virtual bool canResignFirstResponder() const { return true; }
    // Becomes the first responder, resigning the current one first (which may refuse).
    virtual bool becomeFirstResponder();
    virtual bool resignFirstResponder();
    bool isFirstResponder() const { return current() == this; }
    static Responder* current();
    // True while the first responder is being handed from one responder to another.
    static bool isHandingOver();

    // Touch handling: by default passed on to the next responder.
    virtual void touchesBegan(const Touch& touch, const Event& event);
    virtual void touchesMoved(const Touch& touch, const Event& event);
    virtual void touchesEnded(const Touch& touch, const Event& event);
    virtual void touchesCancelled(const Touch& touch, const Event& event);

protected:
    // Sets or clears the first responder without asking anyone (for subclasses).
    static void setCurrent(Responder* r);
};

// A recorded drawing: what drawRect did, one readable line per operation.
class GraphicsContext {
public:
    static GraphicsContext* current();

    void setFillColor(const Color& c);
    void setStrokeColor(const Color& c);
    void fillRect(const Rect& r);
    void strokeRect(const Rect& r);
    void moveTo(double x, double y);
    void lineTo(double x, double y);
    void addArc(double cx, double cy, double radius, double startAngle, double endAngle, bool clockwise);
    void closePath();
    void fillPath();
    void strokePath();
    void setShadow(Size offset, double blur, const OptionalColor& color);
    void setBlendMode(const std::string& mode);
    void drawText(const std::string& text, const Rect& r);
    void drawImage(const std::string& name, const Rect& r);
    void note(const std::string& line) { ops_.push_back(line); }

    const std::vector<std::string>& operations() const { return ops_; }

private:
    friend class View;
    std::vector<std::string> ops_;
};

enum AutoresizingMask : unsigned {
    AutoresizingNone = 0,
    AutoresizingFlexibleLeftMargin = 1 << 0,
    AutoresizingFlexibleWidth = 1 << 1,
    AutoresizingFlexibleRightMargin = 1 << 2,
    AutoresizingFlexibleTopMargin = 1 << 3,
    AutoresizingFlexibleHeight = 1 << 4,
    AutoresizingFlexibleBottomMargin = 1 << 5,
};

enum class ContentMode { ScaleToFill, ScaleAspectFit, ScaleAspectFill, Redraw, Center, Top, Bottom, Left, Right };

class GestureRecognizer;

class View : public Responder {
public:
    View() = default;
    explicit View(const Rect& frame);
    ~View() override;

    template <class T = View, class... Args>
    static std::shared_ptr<T> make(Args&&... args) {
        return std::make_shared<T>(std::forward<Args>(args)...);
    }

    // What the renderer calls this kind of view ("View", "Label", "Button" ...).
    virtual std::string kindName() const { return "View"; }

    // Geometry.
    const Rect& frame() const { return frame_; }
    virtual void setFrame(const Rect& frame);
    const Rect& bounds() const { return bounds_; }
    virtual void setBounds(const Rect& bounds);
    Point center() const { return {frame_.midX(), frame_.midY()}; }
    void setCenter(Point c);
    const AffineTransform& transform() const { return transform_; }
    void setTransform(const AffineTransform& t) { transform_ = t; }
    unsigned autoresizingMask() const { return autoresizingMask_; }
    void setAutoresizingMask(unsigned m) { autoresizingMask_ = m; }
    bool autoresizesSubviews() const { return autoresizesSubviews_; }
    void setAutoresizesSubviews(bool b) { autoresizesSubviews_ = b; }
    ContentMode contentMode() const { return contentMode_; }
    void setContentMode(ContentMode m) { contentMode_ = m; }

    // Appearance.
    bool isHidden() const { return hidden_; }
    virtual void setHidden(bool h) { hidden_ = h; }
    double alpha() const { return alpha_; }
    void setAlpha(double a) { alpha_ = a; }
    const OptionalColor& backgroundColor() const { return backgroundColor_; }
    virtual void setBackgroundColor(OptionalColor c) { backgroundColor_ = std::move(c); }
    bool isOpaque() const { return opaque_; }
    void setOpaque(bool o) { opaque_ = o; }
    bool clipsToBounds() const { return clipsToBounds_; }
    void setClipsToBounds(bool c) { clipsToBounds_ = c; }
    int tag() const { return tag_; }
    void setTag(int t) { tag_ = t; }
    bool isUserInteractionEnabled() const { return userInteractionEnabled_; }
    void setUserInteractionEnabled(bool e) { userInteractionEnabled_ = e; }
    bool isExclusiveTouch() const { return exclusiveTouch_; }
    void setExclusiveTouch(bool e) { exclusiveTouch_ = e; }
    // What the terminal draws for a view that is only a picture (an arrow, a
    // check mark, a disclosure sign): one short text; empty for every other view.
    virtual std::string textPicture() const { return {}; }
    const std::string& accessibilityLabel() const { return accessibilityLabel_; }
    void setAccessibilityLabel(std::string l) { accessibilityLabel_ = std::move(l); }
    // Visible on screen: neither it nor an ancestor hidden or transparent, and in a window.
    bool isVisibleInWindow() const;

    // The tree.
    View* superview() const { return superview_; }
    const std::vector<std::shared_ptr<View>>& subviews() const { return subviews_; }
    void addSubview(std::shared_ptr<View> view);
    void insertSubview(std::shared_ptr<View> view, size_t index);
    void insertSubviewBelow(std::shared_ptr<View> view, const View* sibling);
    void insertSubviewAbove(std::shared_ptr<View> view, const View* sibling);
    void removeFromSuperview();
    void bringSubviewToFront(const View* view);
    void sendSubviewToBack(const View* view);
    bool isDescendantOfView(const View* view) const;
    // The first view in this tree (itself included, depth first) with the tag.
    View* viewWithTag(int tag);
    Window* window() const;
    // The controller whose view this is (set by the controller).
    ViewController* viewController() const { return controller_; }
    void setViewController(ViewController* c, Responder* asResponder) {
        controller_ = c;
        controllerResponder_ = asResponder;
    }
    std::shared_ptr<View> sharedView() { return std::static_pointer_cast<View>(shared_from_this()); }

    // Tree events for subclasses.
    virtual void didAddSubview(View* view) {}
    virtual void willRemoveSubview(View* view) {}
    virtual void willMoveToSuperview(View* newSuperview) {}
    virtual void didMoveToSuperview() {}
    // Sent to a view that moved into or out of a window, and to every view inside it.
    virtual void didMoveToWindow() {}

    // Coordinates.
    Point convertPointToWindow(Point p) const;
    Point convertPointFromWindow(Point p) const;
    Point convertPoint(Point p, const View* toView) const;
    Point convertPointFrom(Point p, const View* fromView) const;
    Rect convertRect(const Rect& r, const View* toView) const;
    Rect convertRectFrom(const Rect& r, const View* fromView) const;

    // Hit testing (points in this view's coordinates).
    virtual bool pointInside(Point p) const;
    virtual View* hitTest(Point p);

    // Layout.
    void setNeedsLayout() { needsLayout_ = true; }
    bool needsLayout() const { return needsLayout_; }
    void layoutIfNeeded();
    virtual void layoutSubviews() {}
    virtual Size sizeThatFits(Size size) const { return bounds_.size; }
    void sizeToFit();

    // Drawing: setNeedsDisplay marks the view; displayIfNeeded (run by the
    // display pass over the whole tree) calls drawRect with a recording context.
    void setNeedsDisplay() { needsDisplay_ = true; }
    bool needsDisplay() const { return needsDisplay_; }
    void displayIfNeeded();
    virtual void drawRect(const Rect& rect) {}
    int drawCount() const { return drawCount_; }
    const std::vector<std::string>& lastDrawing() const { return lastDrawing_; }

    // Responder chain: the controller of this view, else the superview.
    Responder* nextResponder() const override;
    // Ends editing of any first responder inside this tree; true when none is left.
    bool endEditing(bool force);
    // The first responder inside this tree, depth first, or null.
    View* findFirstResponder();

    // Gesture recognizers attached to this view.
    void addGestureRecognizer(std::shared_ptr<GestureRecognizer> g);
    void removeGestureRecognizer(const GestureRecognizer* g);
    const std::vector<std::shared_ptr<GestureRecognizer>>& gestureRecognizers() const { return recognizers_; }

private:
    void resizeSubviews(Size oldSize);

    Rect frame_;
    Rect bounds_;
    AffineTransform transform_;
    unsigned autoresizingMask_ = AutoresizingNone;
    bool autoresizesSubviews_ = true;
    ContentMode contentMode_ = ContentMode::ScaleToFill;
    bool hidden_ = false;
    double alpha_ = 1;
    OptionalColor backgroundColor_;
    bool opaque_ = true;
    bool clipsToBounds_ = false;
    int tag_ = 0;
    bool userInteractionEnabled_ = true;
    bool exclusiveTouch_ = false;
    std::string accessibilityLabel_;
    View* superview_ = nullptr;
    std::vector<std::shared_ptr<View>> subviews_;
    ViewController* controller_ = nullptr;
    Responder* controllerResponder_ = nullptr;
    bool needsLayout_ = true;
    bool needsDisplay_ = true;
    int drawCount_ = 0;
    std::vector<std::string> lastDrawing_;
    std::vector<std::shared_ptr<GestureRecognizer>> recognizers_;
};

using ViewRef = std::shared_ptr<View>;

// A tap recognizer: the driver's taps on its view (or inside it) call the action.
class GestureRecognizer : public Object {
public:
    explicit GestureRecognizer(std::function<void(GestureRecognizer&)> action) : action_(std::move(action)) {}
    View* view() const { return view_; }
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool e) { enabled_ = e; }
    bool cancelsTouchesInView() const { return cancelsTouches_; }
    void setCancelsTouchesInView(bool c) { cancelsTouches_ = c; }
    int numberOfTapsRequired() const { return taps_; }
    void setNumberOfTapsRequired(int n) { taps_ = n; }
    Point locationInView(const View* v) const;
    // Recognizes a tap at a window location (the driver calls it).
    void recognize(Point locationInWindow);

private:
    friend class View;
    std::function<void(GestureRecognizer&)> action_;
    View* view_ = nullptr;
    bool enabled_ = true;
    bool cancelsTouches_ = true;
    int taps_ = 1;
    Point location_;
};

// Animations complete at once: property changes made in an animation take
// effect immediately, and completions (blocks and did-stop handlers) run on
// the next pass of the main run loop. Every animation is recorded for tests.
struct AnimationRecord {
    std::string name;  // the begin/commit name, "" for block animations
    double duration = 0;
    double delay = 0;
};

class ViewAnimation {
public:
    static void animate(double duration, const std::function<void()>& animations,
                        std::function<void(bool finished)> completion = {}, double delay = 0);

    using DidStopHandler = std::function<void(const std::string& name, bool finished, const Value& context)>;
    static void beginAnimations(const std::string& name, Value context = {});
    static void setAnimationDuration(double seconds);
    static void setAnimationDelay(double seconds);
    static void setAnimationDidStopHandler(DidStopHandler handler);
    static void commitAnimations();

    static bool areAnimationsEnabled();
    static void setAnimationsEnabled(bool enabled);

    static std::vector<AnimationRecord> recorded();
    static void clearRecorded();
    static void reset();
};

// A group of animations with one completion (the layer transaction).
class AnimationTransaction {
public:
    static void begin();
    static void setCompletionBlock(std::function<void()> completion);
    static void commit();
};

}  // namespace platform
