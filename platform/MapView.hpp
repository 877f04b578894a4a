#pragma once
// The map view. There are no map tiles here: a map view keeps what a map
// shows (its region, map type, annotations with their views, overlays with
// theirs, the user's position) and reports to its delegate what a user does
// on it (a pin dragged, a callout button tapped) and what the map itself does
// (it finished loading, the user's position moved). The terminal draws the
// region, type and pins; the driver moves the centre, selects and drags pins
// and taps callout buttons. Main thread only.
//
// Annotations are objects of the application that implement `MapAnnotation`
// (a coordinate, a title and a subtitle). The map holds them strongly while
// they are on it and keeps one annotation view per annotation, made by the
// delegate (`mapViewViewForAnnotation`) or, when the delegate gives none, a
// plain red pin.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Color.hpp"
#include "platform/Control.hpp"
#include "platform/Image.hpp"
#include "platform/LocationServices.hpp"
#include "platform/View.hpp"

namespace platform {

// A position in degrees.
struct Coordinate2D {
    double latitude = 0;
    double longitude = 0;
    bool operator==(const Coordinate2D&) const = default;
};

// Latitude within ±90 and longitude within ±180, both finite.
bool coordinateIsValid(Coordinate2D c);

// The extent of a region in degrees.
struct CoordinateSpan {
    double latitudeDelta = 0;
    double longitudeDelta = 0;
    bool operator==(const CoordinateSpan&) const = default;
};

struct CoordinateRegion {
    Coordinate2D center;
    CoordinateSpan span;
    bool operator==(const CoordinateRegion&) const = default;
};

// A region a map can show: finite, a valid centre, extents not negative, at
// most 180 degrees of latitude and 360 of longitude.
bool regionIsValid(const CoordinateRegion& r);

// The accuracy of a position fix better than three kilometres (metres).
inline constexpr double kLocationAccuracyThreeKilometers = 3000.0;

enum class MapType { Standard = 0, Satellite = 1, Hybrid = 2 };
// "standard", "satellite", "hybrid".
std::string mapTypeName(MapType t);

// Something shown on a map at a coordinate. The title is what its callout
// shows (an annotation without a title shows no callout).
class MapAnnotation {
public:
    virtual ~MapAnnotation() = default;
    virtual Coordinate2D coordinate() const = 0;
    virtual std::string title() const { return {}; }
    virtual std::string subtitle() const { return {}; }
    // A dragged annotation is moved here when the drag ends; an annotation
    // that cannot move ignores it.
    virtual void setCoordinate(Coordinate2D c) {}
};
using MapAnnotationRef = std::shared_ptr<MapAnnotation>;

// The map's own annotation for the user's position: it holds the latest fix
// the map heard while it shows the user's position.
class MapUserLocation : public MapAnnotation {
public:
    Coordinate2D coordinate() const override;
    std::string title() const override { return title_; }
    std::string subtitle() const override { return subtitle_; }
    void setTitle(std::string t) { title_ = std::move(t); }
    void setSubtitle(std::string s) { subtitle_ = std::move(s); }
    // The latest fix; none before the first.
    const std::optional<LocationFix>& location() const { return location_; }
    // True while the map is waiting for fixes (it shows the user's position).
    bool isUpdating() const { return updating_; }

private:
    friend class MapView;
    std::string title_ = "Current Location";
    std::string subtitle_;
    std::optional<LocationFix> location_;
    bool updating_ = false;
};

enum class PinAnnotationColor { Red = 0, Green = 1, Purple = 2 };
// "red", "green", "purple".
std::string pinColorName(PinAnnotationColor c);

// Drag states of an annotation view, in the platform's numbering.
enum class AnnotationViewDragState { None = 0, Starting = 1, Dragging = 2, Canceling = 3, Ending = 4 };

class MapView;

// The view that shows one annotation: an image (or a pin, see
// PinAnnotationView), whether it shows a callout when selected and the
// callout's accessory views, whether it can be dragged, enabled, selected.
class MapAnnotationView : public View {
public:
    MapAnnotationView(MapAnnotationRef annotation, std::string reuseIdentifier);
    std::string kindName() const override { return "MapAnnotationView"; }

    // Whether the platform lets annotation views be dragged (yes unless a test says no).
    static bool draggingSupported();
    static void setDraggingSupported(bool supported);

    const MapAnnotationRef& annotation() const { return annotation_; }
    void setAnnotation(MapAnnotationRef a) { annotation_ = std::move(a); }
    const std::string& reuseIdentifier() const { return reuseIdentifier_; }
    // Called when the view is taken from the reuse queue.
    virtual void prepareForReuse() {}

    const ImageRef& image() const { return image_; }
    void setImage(ImageRef image) { image_ = std::move(image); }
    bool canShowCallout() const { return canShowCallout_; }
    void setCanShowCallout(bool b) { canShowCallout_ = b; }
    // Not retained by anything else: the view keeps them.
    const ViewRef& leftCalloutAccessoryView() const { return leftAccessory_; }
    void setLeftCalloutAccessoryView(ViewRef v) { leftAccessory_ = std::move(v); }
    const ViewRef& rightCalloutAccessoryView() const { return rightAccessory_; }
    void setRightCalloutAccessoryView(ViewRef v) { rightAccessory_ = std::move(v); }
    bool isDraggable() const { return draggable_; }
    void setDraggable(bool d) { draggable_ = d; }
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool e) { enabled_ = e; }
    bool isSelected() const { return selected_; }
    // Marks the view only; MapView::selectAnnotation selects on the map.
    void setSelected(bool s, bool animated = false) { selected_ = s; }
    AnnotationViewDragState dragState() const { return dragState_; }
    void setDragState(AnnotationViewDragState s, bool animated = false) { dragState_ = s; }
    // The callout is open: selected, allowed to show one, and the annotation has a title.
    bool isCalloutShown() const;
    // The callout's accessory button ("detail" for a detail-disclosure button),
    // or empty when the callout has none.
    std::string calloutAccessoryDescription() const;
    // How the terminal names the pin: "pin" for a plain view; a pin's colour.
    virtual std::string pinDescription() const;

private:
    MapAnnotationRef annotation_;
    std::string reuseIdentifier_;
    ImageRef image_;
    bool canShowCallout_ = false;
    ViewRef leftAccessory_, rightAccessory_;
    bool draggable_ = false;
    bool enabled_ = true;
    bool selected_ = false;
    AnnotationViewDragState dragState_ = AnnotationViewDragState::None;
};
using MapAnnotationViewRef = std::shared_ptr<MapAnnotationView>;

// A pin in one of three colours, dropped with an animation or not.
class PinAnnotationView : public MapAnnotationView {
public:
    using MapAnnotationView::MapAnnotationView;
    std::string kindName() const override { return "PinAnnotationView"; }
    PinAnnotationColor pinColor() const { return pinColor_; }
    void setPinColor(PinAnnotationColor c) { pinColor_ = c; }
    bool animatesDrop() const { return animatesDrop_; }
    void setAnimatesDrop(bool a) { animatesDrop_ = a; }
    std::string pinDescription() const override;

private:
    PinAnnotationColor pinColor_ = PinAnnotationColor::Red;
    bool animatesDrop_ = false;
};

// Something drawn over the map's area. The application subclasses it (or
// MapCircle) to tell its overlays apart.
class MapOverlay {
public:
    virtual ~MapOverlay() = default;
    virtual Coordinate2D coordinate() const = 0;
};
using MapOverlayRef = std::shared_ptr<MapOverlay>;

// A circle of a radius in metres around a centre.
class MapCircle : public MapOverlay {
public:
    MapCircle(Coordinate2D center, double radius) : center_(center), radius_(radius) {}
    Coordinate2D coordinate() const override { return center_; }
    double radius() const { return radius_; }

private:
    Coordinate2D center_;
    double radius_;
};

// The view that draws an overlay: fill and stroke colours and a line width.
class MapOverlayView : public View {
public:
    explicit MapOverlayView(MapOverlayRef overlay) : overlay_(std::move(overlay)) {}
    std::string kindName() const override { return "MapOverlayView"; }
    const MapOverlayRef& overlay() const { return overlay_; }
    const OptionalColor& fillColor() const { return fillColor_; }
    void setFillColor(OptionalColor c) { fillColor_ = std::move(c); }
    const OptionalColor& strokeColor() const { return strokeColor_; }
    void setStrokeColor(OptionalColor c) { strokeColor_ = std::move(c); }
    double lineWidth() const { return lineWidth_; }
    void setLineWidth(double w) { lineWidth_ = w; }

private:
    MapOverlayRef overlay_;
    OptionalColor fillColor_, strokeColor_;
    double lineWidth_ = 0;
};
using MapOverlayViewRef = std::shared_ptr<MapOverlayView>;

// A circle overlay's view.
class MapCircleView : public MapOverlayView {
public:
    using MapOverlayView::MapOverlayView;
    std::string kindName() const override { return "MapCircleView"; }
};

// What a map view tells its delegate. Every operation is optional.
class MapViewDelegate {
public:
    virtual ~MapViewDelegate() = default;
    // The view for an annotation; null: the map's own (a red pin).
    virtual MapAnnotationViewRef mapViewViewForAnnotation(MapView& map, const MapAnnotationRef& annotation) {
        return nullptr;
    }
    // The view for an overlay; null: the overlay is not drawn.
    virtual MapOverlayViewRef mapViewViewForOverlay(MapView& map, const MapOverlayRef& overlay) { return nullptr; }
    virtual void mapViewAnnotationViewDidChangeDragState(MapView& map, MapAnnotationView& view,
                                                         AnnotationViewDragState newState,
                                                         AnnotationViewDragState oldState) {}
    // A new fix of the user's position while the map shows it.
    virtual void mapViewDidUpdateUserLocation(MapView& map, MapUserLocation& userLocation) {}
    // A callout accessory control (one without actions of its own) was tapped.
    virtual void mapViewAnnotationViewCalloutAccessoryControlTapped(MapView& map, MapAnnotationView& view,
                                                                    Control& control) {}
    // Sent once per map view, on the run-loop pass after it first is in a window.
    virtual void mapViewDidFinishLoadingMap(MapView& map) {}
};

class MapView : public View {
public:
    MapView();
    explicit MapView(const Rect& frame);
    ~MapView() override;
    std::string kindName() const override { return "MapView"; }

    // Whether the platform draws overlays (yes unless a test says no).
    static bool overlaysSupported();
    static void setOverlaysSupported(bool supported);
    // Back to what the platform offers (the toolkit's reset calls it).
    static void reset();

    // Not retained; the owner clears it before it goes away.
    MapViewDelegate* delegate() const { return delegate_; }
    void setDelegate(MapViewDelegate* d) { delegate_ = d; }

    MapType mapType() const { return mapType_; }
    void setMapType(MapType t) { mapType_ = t; }

    // --- the region shown ---
    const CoordinateRegion& region() const { return region_; }
    // Shows a region; one that is not valid (regionIsValid) is refused: the
    // region stays and false is answered.
    bool setRegion(const CoordinateRegion& region, bool animated);
    // Whether the last region set (by setRegion or setCenterCoordinate) was animated.
    bool lastRegionChangeAnimated() const { return lastAnimated_; }
    // How many regions were set, and how many refused.
    int regionChangeCount() const { return regionChanges_; }
    int refusedRegionCount() const { return refusedRegions_; }
    Coordinate2D centerCoordinate() const { return region_.center; }
    // Moves the centre, keeping the span; false for an invalid coordinate.
    bool setCenterCoordinate(Coordinate2D c, bool animated);
    // A point in `view` (this map when null) and the coordinate under it: the
    // region is laid linearly over the map's bounds, north up.
    Coordinate2D convertPointToCoordinate(Point p, const View* fromView) const;
    Point convertCoordinateToPoint(Coordinate2D c, const View* toView) const;

    // --- annotations ---
    // In the order added.
    std::vector<MapAnnotationRef> annotations() const;
    void addAnnotation(const MapAnnotationRef& a);
    void addAnnotations(const std::vector<MapAnnotationRef>& list);
    void removeAnnotation(const MapAnnotation* a);
    void removeAnnotation(const MapAnnotationRef& a) { removeAnnotation(a.get()); }
    void removeAnnotations(const std::vector<MapAnnotationRef>& list);
    void removeAllAnnotations();
    bool containsAnnotation(const MapAnnotation* a) const;
    // The view shown for an annotation on the map (made when the map is in a
    // window, and for annotations added while it is); null otherwise.
    MapAnnotationView* viewForAnnotation(const MapAnnotation* a) const;
    // A view of a removed annotation with that identifier, ready to be used again; null when none.
    MapAnnotationViewRef dequeueReusableAnnotationViewWithIdentifier(const std::string& identifier);
    // The selected annotation(s): at most one.
    std::vector<MapAnnotationRef> selectedAnnotations() const;
    // Selects an annotation on the map (its view too, deselecting any other).
    void selectAnnotation(const MapAnnotation* a, bool animated);
    void deselectAnnotation(const MapAnnotation* a, bool animated);
    // The annotation whose title is `title` (the first in order), for the driver.
    MapAnnotationRef annotationTitled(const std::string& title) const;

    // --- the user's position ---
    bool showsUserLocation() const { return showsUserLocation_; }
    // While set, the map hears the device's fixes (the location services)
    // and tells the delegate of each.
    void setShowsUserLocation(bool shows);
    const std::shared_ptr<MapUserLocation>& userLocation() const { return userLocation_; }
    // Shown and with a fix inside the region.
    bool isUserLocationVisible() const;

    // --- overlays ---
    const std::vector<MapOverlayRef>& overlays() const { return overlays_; }
    // Asks the delegate for the overlay's view (when overlays are supported).
    void addOverlay(const MapOverlayRef& o);
    void removeOverlay(const MapOverlay* o);
    void removeOverlay(const MapOverlayRef& o) { removeOverlay(o.get()); }
    MapOverlayView* viewForOverlay(const MapOverlay* o) const;

    // --- what a user does (the driver calls these) ---
    // Taps the annotation's pin: selects it when its view is enabled; false otherwise.
    bool tapAnnotation(const MapAnnotation* a);
    // Taps the callout's right (or left) accessory of the annotation's open
    // callout: a control without actions of its own is reported to the
    // delegate; false when no callout is open or it has no such control.
    bool tapCalloutAccessory(const MapAnnotation* a, bool right = true);
    // Drags an annotation's pin to a coordinate: the view goes through Starting,
    // Dragging and Ending (each reported), the annotation moves, and the view
    // rests again (None, reported). With `cancel` the drag ends in Canceling and
    // the annotation stays. False when the view is not draggable or not enabled.
    bool dragAnnotation(const MapAnnotation* a, Coordinate2D to, bool cancel = false);

    // Whether the map finished loading (once, see the delegate).
    bool hasFinishedLoading() const { return finishedLoading_; }

    void didMoveToWindow() override;
    void layoutSubviews() override;

    struct Entry {
        MapAnnotationRef annotation;
        MapAnnotationViewRef view;
    };
    struct OverlayEntry {
        MapOverlayRef overlay;
        MapOverlayViewRef view;
    };

private:
    class LocationListener;
    void makeViewFor(Entry& e);
    void placeView(Entry& e);
    void setDragState(Entry& e, AnnotationViewDragState s);
    Entry* entryFor(const MapAnnotation* a);
    const Entry* entryFor(const MapAnnotation* a) const;
    void heardFix(const LocationFix& fix);

    MapViewDelegate* delegate_ = nullptr;
    MapType mapType_ = MapType::Standard;
    CoordinateRegion region_{{0, 0}, {180, 360}};
    bool lastAnimated_ = false;
    int regionChanges_ = 0;
    int refusedRegions_ = 0;
    std::vector<Entry> entries_;
    std::vector<MapAnnotationViewRef> reusable_;
    std::vector<OverlayEntry> overlays_entries_;
    std::vector<MapOverlayRef> overlays_;
    bool showsUserLocation_ = false;
    std::shared_ptr<MapUserLocation> userLocation_;
    std::shared_ptr<LocationListener> listener_;
    bool finishedLoading_ = false;
    bool loadingPosted_ = false;
    std::shared_ptr<bool> alive_;
};

using MapViewRef = std::shared_ptr<MapView>;

}  // namespace platform
