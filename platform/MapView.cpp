/*
 * Models a map without drawing one: a region, annotations with their views, overlays and the
 * user's position, plus calls that act out taps and drags. Annotations may be added at any time,
 * but their views are normally made once the map is in a window, by asking the delegate or falling
 * back to a pin. Region changes run a layout pass that moves the views to their new points. Device
 * fixes arrive through a listener that passes them to the main run loop, and an alive flag shared
 * with queued jobs stops them from touching a destroyed map. Removed views with a reuse identifier
 * wait in a pool for the delegate.
 */
#include "platform/MapView.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "platform/RunLoop.hpp"

namespace platform {

namespace {
// These two switches apply to every map in the process, and MapView::reset turns both back on.
std::atomic<bool> gDraggingSupported{true};
std::atomic<bool> gOverlaysSupported{true};

bool finite(double d) { return std::isfinite(d); }
}  // namespace

// The limits are inclusive, so latitude 90 and longitude -180 pass, while 90.1, NaN and infinities
// are refused.
bool coordinateIsValid(Coordinate2D c) {
    return finite(c.latitude) && finite(c.longitude) && std::fabs(c.latitude) <= 90 && std::fabs(c.longitude) <= 180;
}

// A zero span is accepted, which is why convertCoordinateToPoint checks the span before dividing
// by it.
bool regionIsValid(const CoordinateRegion& r) {
    return coordinateIsValid(r.center) && finite(r.span.latitudeDelta) && finite(r.span.longitudeDelta) &&
           r.span.latitudeDelta >= 0 && r.span.longitudeDelta >= 0 && r.span.latitudeDelta <= 180 &&
           r.span.longitudeDelta <= 360;
}

std::string mapTypeName(MapType t) {
    switch (t) {
        case MapType::Satellite: return "satellite";
        case MapType::Hybrid: return "hybrid";
        default: return "standard";
    }
}

std::string pinColorName(PinAnnotationColor c) {
    switch (c) {
        case PinAnnotationColor::Green: return "green";
        case PinAnnotationColor::Purple: return "purple";
        default: return "red";
    }
}

// --- the user's position ---

Coordinate2D MapUserLocation::coordinate() const {
    // Before the first fix this returns a default coordinate, which cannot be told from a real
    // position by its value; isUserLocationVisible therefore checks location_ itself.
    if (!location_) return {};
    return {location_->latitude, location_->longitude};
}

// --- annotation views ---

MapAnnotationView::MapAnnotationView(MapAnnotationRef annotation, std::string reuseIdentifier)
    : View(Rect(0, 0, 32, 39)), annotation_(std::move(annotation)), reuseIdentifier_(std::move(reuseIdentifier)) {}

bool MapAnnotationView::draggingSupported() { return gDraggingSupported; }
void MapAnnotationView::setDraggingSupported(bool supported) { gDraggingSupported = supported; }

// Worked out on each call rather than stored, so clearing the title or the annotation hides the
// callout even while the view stays selected.
bool MapAnnotationView::isCalloutShown() const {
    return selected_ && canShowCallout_ && annotation_ && !annotation_->title().empty();
}

std::string MapAnnotationView::calloutAccessoryDescription() const {
    // The first match wins: a disclosure button, a button's title, an accessibility label, then
    // the kind of view. A button without a title falls through to the last two.
    auto describe = [](const ViewRef& v) -> std::string {
        if (!v) return {};
        if (auto* b = dynamic_cast<Button*>(v.get())) {
            if (b->buttonType() == ButtonType::DetailDisclosure) return "detail";
            if (!b->currentTitle().empty()) return b->currentTitle();
        }
        if (!v->accessibilityLabel().empty()) return v->accessibilityLabel();
        return v->kindName();
    };
    // The left accessory is named first: a left button titled "Go" with a right disclosure button
    // gives "Go, detail". With one side empty no comma is added.
    std::string right = describe(rightAccessory_), left = describe(leftAccessory_);
    if (!left.empty() && !right.empty()) return left + ", " + right;
    return left.empty() ? right : left;
}

std::string MapAnnotationView::pinDescription() const {
    if (image_ && !image_->name().empty()) return "image " + image_->name();
    return "pin";
}

// A named image takes precedence over the colour; without one, a green pin reads "green pin".
std::string PinAnnotationView::pinDescription() const {
    if (image() && !image()->name().empty()) return MapAnnotationView::pinDescription();
    return pinColorName(pinColor_) + " pin";
}

// --- the map ---

// Hears the device's fixes for a map that shows the user's position and
// hands them to the map on the main thread (the map may be gone by then).
class MapView::LocationListener : public LocationManagerDelegate {
public:
    // The delegate is set before updating starts, so a fix that comes right after the start is not
    // missed.
    LocationListener(MapView* map, std::weak_ptr<bool> alive) : map_(map), alive_(std::move(alive)) {
        manager_ = LocationManager::create();
        manager_->setDistanceFilter(LocationManager::kDistanceFilterNone);
        manager_->setDelegate(this);
        manager_->startUpdatingLocation();
    }
    // The manager does not retain its delegate, so the pointer must be cleared before this object
    // goes away.
    ~LocationListener() override {
        manager_->stopUpdatingLocation();
        manager_->setDelegate(nullptr);
    }
    void locationManagerDidUpdateToLocation(LocationManager&, const LocationFix& fix,
                                            const std::optional<LocationFix>&) override {
        // The job copies the map pointer, the flag and the fix instead of capturing this, because
        // the listener may be destroyed before the job runs.
        MapView* map = map_;
        std::weak_ptr<bool> alive = alive_;
        RunLoop::main().performOnMain(
            [map, alive, fix] {
                // The map pointer is used only after the flag proves the map is still there: lock
                // fails once the map's flag is freed, and a false value marks a map being
                // destroyed.
                if (auto a = alive.lock(); a && *a) map->heardFix(fix);
            },
            false);
    }

private:
    MapView* map_;
    std::weak_ptr<bool> alive_;
    std::shared_ptr<LocationManager> manager_;
};

MapView::MapView() : MapView(Rect(0, 0, 320, 416)) {}

// The map holds the owning reference to alive_; listeners and queued jobs hold weak ones, so they
// never prolong it beyond a brief lock.
MapView::MapView(const Rect& frame)
    : View(frame), userLocation_(std::make_shared<MapUserLocation>()), alive_(std::make_shared<bool>(true)) {}

MapView::~MapView() {
    *alive_ = false;
    // Dropped after the flag is cleared, so a fix arriving while the listener shuts down can no
    // longer reach the map.
    listener_.reset();
}

bool MapView::overlaysSupported() { return gOverlaysSupported; }
void MapView::setOverlaysSupported(bool supported) { gOverlaysSupported = supported; }

void MapView::reset() {
    gOverlaysSupported = true;
    gDraggingSupported = true;
}

bool MapView::setRegion(const CoordinateRegion& region, bool animated) {
    if (!regionIsValid(region)) {
        // A refused region leaves the current one in place and is only counted; regionChanges_
        // counts the accepted ones, including a region equal to the current one.
        ++refusedRegions_;
        return false;
    }
    region_ = region;
    lastAnimated_ = animated;
    ++regionChanges_;
    setNeedsLayout();
    // Laying out at once puts the annotation views at their new points before the caller
    // continues.
    layoutIfNeeded();
    return true;
}

bool MapView::setCenterCoordinate(Coordinate2D c, bool animated) {
    // Keeps the current span and goes through setRegion, so an invalid centre is refused and
    // counted there too.
    return setRegion({c, region_.span}, animated);
}

Coordinate2D MapView::convertPointToCoordinate(Point p, const View* fromView) const {
    Point local = fromView && fromView != this ? convertPointFrom(p, fromView) : p;
    const Rect& b = bounds();
    // A map without area has no scale to divide by, so every point stands for the centre.
    if (b.width() <= 0 || b.height() <= 0) return region_.center;
    // Offsets are fractions of the map measured from its middle. On a 320 by 416 map centred at
    // latitude 10, longitude 20 with spans 8 and 4, the point (240, 104) gives fx 0.25 and fy
    // -0.25, hence latitude 12 and longitude 21. Latitude subtracts because y grows downwards.
    double fx = (local.x - b.x()) / b.width() - 0.5;
    double fy = (local.y - b.y()) / b.height() - 0.5;
    Coordinate2D c{region_.center.latitude - fy * region_.span.latitudeDelta,
                   region_.center.longitude + fx * region_.span.longitudeDelta};
    c.latitude = std::clamp(c.latitude, -90.0, 90.0);
    // Wraps across the 180th meridian: 181 becomes -179.
    if (c.longitude > 180) c.longitude -= 360;
    if (c.longitude < -180) c.longitude += 360;
    return c;
}

// Inverse of convertPointToCoordinate: with that same map, latitude 12 and longitude 21 come back
// as (240, 104). An axis with a zero span keeps the middle of the bounds.
Point MapView::convertCoordinateToPoint(Coordinate2D c, const View* toView) const {
    const Rect& b = bounds();
    Point local{b.midX(), b.midY()};
    if (region_.span.longitudeDelta > 0)
        local.x = b.x() + (0.5 + (c.longitude - region_.center.longitude) / region_.span.longitudeDelta) * b.width();
    if (region_.span.latitudeDelta > 0)
        local.y = b.y() + (0.5 - (c.latitude - region_.center.latitude) / region_.span.latitudeDelta) * b.height();
    return toView && toView != this ? convertPoint(local, toView) : local;
}

// Matches by object identity, not by title or place. The pointer leads into entries_, so it must
// be looked up again after anything that may add or remove annotations.
MapView::Entry* MapView::entryFor(const MapAnnotation* a) {
    for (auto& e : entries_)
        if (e.annotation.get() == a) return &e;
    return nullptr;
}

const MapView::Entry* MapView::entryFor(const MapAnnotation* a) const {
    for (auto& e : entries_)
        if (e.annotation.get() == a) return &e;
    return nullptr;
}

std::vector<MapAnnotationRef> MapView::annotations() const {
    std::vector<MapAnnotationRef> out;
    out.reserve(entries_.size());
    for (auto& e : entries_) out.push_back(e.annotation);
    return out;
}

void MapView::makeViewFor(Entry& e) {
    // An annotation keeps the view it has, so didMoveToWindow can run over all entries each time
    // the map enters a window.
    if (e.view) return;
    MapAnnotationViewRef v;
    if (delegate_) v = delegate_->mapViewViewForAnnotation(*this, e.annotation);
    if (!v) {
        auto pin = std::make_shared<PinAnnotationView>(e.annotation, "");
        pin->setCanShowCallout(true);
        v = pin;
    }
    // Needed for views taken from the reuse pool, whose annotation was cleared by
    // removeAnnotation.
    v->setAnnotation(e.annotation);
    e.view = v;
    addSubview(v);
    placeView(e);
}

void MapView::placeView(Entry& e) {
    if (!e.view) return;
    e.view->setCenter(convertCoordinateToPoint(e.annotation->coordinate(), nullptr));
}

void MapView::addAnnotation(const MapAnnotationRef& a) {
    // Null and already present annotations are ignored, which keeps one entry per annotation.
    if (!a || containsAnnotation(a.get())) return;
    entries_.push_back({a, nullptr});
    // Outside a window the entry waits without a view until didMoveToWindow makes it.
    if (window()) makeViewFor(entries_.back());
}

void MapView::addAnnotations(const std::vector<MapAnnotationRef>& list) {
    for (auto& a : list) addAnnotation(a);
}

void MapView::removeAnnotation(const MapAnnotation* a) {
    auto it = std::find_if(entries_.begin(), entries_.end(), [a](const Entry& e) { return e.annotation.get() == a; });
    if (it == entries_.end()) return;
    // Moving the entry out keeps the annotation and its view alive during the clean-up below, even
    // if the map held the last references.
    Entry e = std::move(*it);
    entries_.erase(it);
    if (e.view) {
        // Selection, drag state and annotation are cleared so that a pooled view carries nothing
        // over to its next annotation.
        e.view->setSelected(false);
        e.view->setDragState(AnnotationViewDragState::None);
        e.view->removeFromSuperview();
        e.view->setAnnotation(nullptr);
        // Views with an empty identifier, such as the fallback pins, are not pooled, so the
        // delegate cannot get them back.
        if (!e.view->reuseIdentifier().empty()) reusable_.push_back(e.view);
    }
}

void MapView::removeAnnotations(const std::vector<MapAnnotationRef>& list) {
    for (auto& a : list) removeAnnotation(a.get());
}

// Passes a copy of the list, because removing entries while walking entries_ itself would break
// the loop.
void MapView::removeAllAnnotations() { removeAnnotations(annotations()); }

bool MapView::containsAnnotation(const MapAnnotation* a) const { return entryFor(a) != nullptr; }

MapAnnotationView* MapView::viewForAnnotation(const MapAnnotation* a) const {
    const Entry* e = entryFor(a);
    return e ? e->view.get() : nullptr;
}

MapAnnotationViewRef MapView::dequeueReusableAnnotationViewWithIdentifier(const std::string& identifier) {
    auto it = std::find_if(reusable_.begin(), reusable_.end(),
                           [&](const MapAnnotationViewRef& v) { return v->reuseIdentifier() == identifier; });
    if (it == reusable_.end()) return nullptr;
    // Copied before the erase, which would otherwise drop the pool's reference; the view then
    // belongs to the caller until an annotation takes it.
    MapAnnotationViewRef v = *it;
    reusable_.erase(it);
    v->prepareForReuse();
    return v;
}

std::vector<MapAnnotationRef> MapView::selectedAnnotations() const {
    std::vector<MapAnnotationRef> out;
    for (auto& e : entries_)
        if (e.view && e.view->isSelected()) out.push_back(e.annotation);
    return out;
}

void MapView::selectAnnotation(const MapAnnotation* a, bool animated) {
    Entry* target = entryFor(a);
    if (!target) return;
    if (!target->view && window()) makeViewFor(*target);
    if (!target->view) return;
    // The others are deselected first, so at most one annotation is left selected by this call.
    for (auto& e : entries_)
        if (e.view && &e != target) e.view->setSelected(false, animated);
    target->view->setSelected(true, animated);
}

void MapView::deselectAnnotation(const MapAnnotation* a, bool animated) {
    if (Entry* e = entryFor(a); e && e->view) e->view->setSelected(false, animated);
}

// Titles need not be unique; the annotation added earliest wins, and null means none matched.
MapAnnotationRef MapView::annotationTitled(const std::string& title) const {
    for (auto& e : entries_)
        if (e.annotation->title() == title) return e.annotation;
    return nullptr;
}

void MapView::setShowsUserLocation(bool shows) {
    // Repeating the current value must not replace the listener, which would restart its location
    // manager.
    if (shows == showsUserLocation_) return;
    showsUserLocation_ = shows;
    userLocation_->updating_ = shows;
    if (shows)
        listener_ = std::make_shared<LocationListener>(this, alive_);
    else
        listener_.reset();
}

void MapView::heardFix(const LocationFix& fix) {
    // A fix queued before the position was switched off may still arrive here, and it must not
    // change the position or reach the delegate.
    if (!showsUserLocation_) return;
    userLocation_->location_ = fix;
    if (delegate_) delegate_->mapViewDidUpdateUserLocation(*this, *userLocation_);
}

bool MapView::isUserLocationVisible() const {
    if (!showsUserLocation_ || !userLocation_->location_) return false;
    Coordinate2D c = userLocation_->coordinate();
    // Half a span on either side of the centre counts, edges included: centre latitude 10 with
    // span 8 covers 6 to 14.
    return std::fabs(c.latitude - region_.center.latitude) <= region_.span.latitudeDelta / 2 &&
           std::fabs(c.longitude - region_.center.longitude) <= region_.span.longitudeDelta / 2;
}

void MapView::addOverlay(const MapOverlayRef& o) {
    if (!o || !overlaysSupported()) return;
    for (auto& e : overlays_entries_)
        if (e.overlay == o) return;
    MapOverlayViewRef v = delegate_ ? delegate_->mapViewViewForOverlay(*this, o) : nullptr;
    // The two lists must change together: one pairs an overlay with its view, which may be null,
    // and the other holds the overlays alone. removeOverlay erases from both.
    overlays_entries_.push_back({o, v});
    overlays_.push_back(o);
}

void MapView::removeOverlay(const MapOverlay* o) {
    std::erase_if(overlays_entries_, [o](const OverlayEntry& e) { return e.overlay.get() == o; });
    std::erase_if(overlays_, [o](const MapOverlayRef& r) { return r.get() == o; });
}

MapOverlayView* MapView::viewForOverlay(const MapOverlay* o) const {
    for (auto& e : overlays_entries_)
        if (e.overlay.get() == o) return e.view.get();
    return nullptr;
}

bool MapView::tapAnnotation(const MapAnnotation* a) {
    Entry* e = entryFor(a);
    if (!e) return false;
    if (!e->view && window()) makeViewFor(*e);
    // A missing or disabled view refuses the tap, so the selection stays as it was and the caller
    // gets false.
    if (!e->view || !e->view->isEnabled()) return false;
    selectAnnotation(a, true);
    return true;
}

bool MapView::tapCalloutAccessory(const MapAnnotation* a, bool right) {
    Entry* e = entryFor(a);
    if (!e || !e->view || !e->view->isCalloutShown()) return false;
    MapAnnotationViewRef view = e->view;  // the delegate may remove the annotation
    ViewRef accessory = right ? view->rightCalloutAccessoryView() : view->leftCalloutAccessoryView();
    auto* control = dynamic_cast<Control*>(accessory.get());
    if (!control || !control->isEnabled()) return false;
    // The control's own touch actions take precedence, and the delegate hears the tap only when
    // there are none. The result is true for an enabled control even if nobody was listening.
    if (control->hasActionsForEvents(ControlEventTouchUpInside)) {
        control->sendActionsForControlEvents(ControlEventTouchUpInside);
    } else if (delegate_) {
        delegate_->mapViewAnnotationViewCalloutAccessoryControlTapped(*this, *view, *control);
    }
    return true;
}

void MapView::setDragState(Entry& e, AnnotationViewDragState s) {
    // Holds the view itself because the delegate may remove the annotation, which destroys the
    // entry. The old state is read before the change so that the delegate receives both.
    MapAnnotationViewRef view = e.view;
    AnnotationViewDragState old = view->dragState();
    view->setDragState(s, true);
    if (delegate_) delegate_->mapViewAnnotationViewDidChangeDragState(*this, *view, s, old);
}

// Plays a whole drag in one call: Starting, Dragging, then Ending or Canceling, and finally None.
// The target coordinate is checked only when the drag is not cancelled, and any refusal comes
// before the first state change.
bool MapView::dragAnnotation(const MapAnnotation* a, Coordinate2D to, bool cancel) {
    Entry* e = entryFor(a);
    if (!e || !e->view || !e->view->isDraggable() || !e->view->isEnabled() || !MapAnnotationView::draggingSupported())
        return false;
    if (!cancel && !coordinateIsValid(to)) return false;
    MapAnnotationRef annotation = e->annotation;  // the delegate may take it off the map
    auto step = [&](AnnotationViewDragState s) {
        // The entry is looked up afresh for each step; if the delegate removed the annotation
        // midway, the remaining steps do nothing.
        Entry* cur = entryFor(annotation.get());
        if (cur && cur->view) setDragState(*cur, s);
    };
    step(AnnotationViewDragState::Starting);
    step(AnnotationViewDragState::Dragging);
    if (cancel) {
        step(AnnotationViewDragState::Canceling);
    } else {
        // The coordinate changes before Ending is announced, so a delegate reacting to Ending
        // reads the new position. A cancelled drag never gets here, so the old coordinate stays.
        annotation->setCoordinate(to);
        if (Entry* cur = entryFor(annotation.get())) placeView(*cur);
        step(AnnotationViewDragState::Ending);
    }
    step(AnnotationViewDragState::None);
    return true;
}

void MapView::didMoveToWindow() {
    View::didMoveToWindow();
    // Leaving a window also ends up here, and then there is nothing to build or announce.
    if (!window()) return;
    for (auto& e : entries_) makeViewFor(e);
    // The loading message is given once in the map's life, and loadingPosted_ stops a second job
    // when the map changes windows before the first has run.
    if (finishedLoading_ || loadingPosted_) return;
    loadingPosted_ = true;
    std::weak_ptr<bool> alive = alive_;
    // Posted rather than called directly, so the delegate is read when the job runs, and one set
    // after the map entered the window still hears it.
    RunLoop::main().post([this, alive] {
        auto a = alive.lock();
        if (!a || !*a || finishedLoading_) return;
        finishedLoading_ = true;
        if (delegate_) delegate_->mapViewDidFinishLoadingMap(*this);
    });
}

// Points depend on both the bounds and the region, so views are placed again on every layout pass,
// whichever of the two changed.
void MapView::layoutSubviews() {
    for (auto& e : entries_) placeView(e);
}

}  // namespace platform
