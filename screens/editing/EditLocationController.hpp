#pragma once
// The location map screen. Three uses by its map style: 3 the nearby places
// with their task counts (a callout opens a place's task list); 4 dropping a
// pin for a place without a position; 5 moving the pin of a place that has
// one. The edited place is worked on as a copy; Save writes its position and
// address back into the opener's record and the opener saves it. The manual
// position (row id 0xFFFFFFFF, -1 read signed) is stored in the preferences at
// every drop, removal and drag end of its pin. Main thread only.
//
// Every region handed to the map is finite: the centre within ±90 degrees of
// latitude and ±180 of longitude, the extents at most 180 and 360 degrees
// (near the poles a span in kilometres grows without bound in longitude).

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "navigation/AppState.hpp"
#include "platform/MapView.hpp"
#include "platform/NavigationController.hpp"
#include "platform/NotificationCenter.hpp"
#include "platform/RunLoop.hpp"
#include "screens/editing/LocationAnnotation.hpp"
#include "store/DBModelObject.hpp"
#include "ui/PZNavigationBarTitleCustomViewController.hpp"

class EditLocationController;
class Location;
struct PZCoordinate;

// The opener of the map screen; it dismisses the screen when told.
class EditLocationDelegate {
public:
    virtual ~EditLocationDelegate() = default;
    // Save: the first placed location (null when none).
    virtual void editLocationViewControllerDidAddLocation(EditLocationController& screen,
                                                          const std::shared_ptr<Location>& location) {}
    virtual void editLocationViewControllerDidCancel(EditLocationController& screen) {}
};

class EditLocationController : public PZNavigationBarTitleCustomViewController,
                               public platform::MapViewDelegate,
                               public StateItemProtocol {
public:
    static constexpr int kMapStyleNearby = 3;
    static constexpr int kMapStyleNewPin = 4;
    static constexpr int kMapStyleMovePin = 5;

    // Pin button states: 1 drops a pin, 2 removes it.
    static constexpr int kPinButtonDrop = 1;
    static constexpr int kPinButtonRemove = 2;

    // Kilometres per degree of latitude.
    static constexpr double kKilometresPerDegree = 111.3;
    // The span of a freshly opened map (km), and of the map with no position at all.
    static constexpr double kDefaultSpanKm = 10;
    static constexpr double kContinentSpanKm = 2414;
    // Where the map looks when no position is known at all.
    static constexpr double kFallbackLatitude = 40.0;
    static constexpr double kFallbackLongitude = -98.0;

    // Seconds from appearing (or the map's first drawing, or a dropped pin) to selecting the edited pin.
    static constexpr double kSelectAfterAppearing = 1.3;
    static constexpr double kSelectAfterLoading = 0.3;
    static constexpr double kSelectAfterDrop = 0.6;

    explicit EditLocationController(std::string nibName = "EditLocation");
    ~EditLocationController() override;

    // Interface file "EditLocation": a place's pin (the opener sets the style).
    static std::shared_ptr<EditLocationController> editLocationController();
    // Interface file "ShowLocation", style 3: the nearby places.
    static std::shared_ptr<EditLocationController> showLocationController();
    // Interface file "EditManualLocation": the manual position on a tablet.
    static std::shared_ptr<EditLocationController> editLocationControllerForiPadManualEdit();

    // Set by the opener before the view loads.
    int mapStyle() const { return mapStyle_; }
    void setMapStyle(int style) { mapStyle_ = style; }
    // The opener's record (not retained).
    std::shared_ptr<Location> locationToEdit() const { return locationToEdit_.lock(); }
    void setLocationToEdit(const std::shared_ptr<Location>& location) { locationToEdit_ = location; }
    // Not retained.
    EditLocationDelegate* delegate() const { return delegate_; }
    void setDelegate(EditLocationDelegate* delegate) { delegate_ = delegate; }
    bool iPadManualEdit() const { return iPadManualEdit_; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    bool shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation o) const override;

    // Writes the copy's position and address into the opener's record and
    // tells the delegate; the record is not saved here.
    virtual void saveAction();
    // Tells the delegate only.
    virtual void cancelAction();
    // The pin button: removes the edited pin when it is on the map, else drops one at the map's centre.
    void dropPinPressed();
    // The map type switch: stores the segment + 1 as the preference and shows that type.
    void mapStyleChangedAction();

    // Drops the edited pin at a coordinate (replacing one on the map).
    void dropNewPin(PZCoordinate coordinate);
    // A long touch at a point of the map: the edited pin moves there.
    void dropPin(platform::Point point);
    // Takes the edited pin off the map; its position becomes 0, 0.
    void removeLocationToEditPin();
    // Selects the edited pin (when its place is valid) and enables the pin button.
    void selectLocationToEdit();
    // The pin button's look: state 1 "Drop Pin", any other "Remove Pin".
    void setPinButtonState(int state);
    // Names the copy "Dropped Pin" when it has no name (and notes that it had none).
    void setupTitleOfLocationToEdit();
    // The map type from the preference: 2 satellite, 3 hybrid, else standard.
    void setMapStyleFromPreferences();

    // Moves the map to a centre and span (degrees): a centre with a 0
    // coordinate is replaced by the device's position, else the manual one,
    // else the mean of the places, else latitude 40, longitude -98 with a
    // span of 2414 km; a target near the last shown region with the same span
    // shows that region again, unanimated.
    void zoomToLocation(PZCoordinate centre, platform::CoordinateSpan span);
    // Degrees of longitude of a distance (km) at a latitude; at the poles
    // (where it has no bound) more than 360.
    static double degreesDistanceFor(double kilometres, double latitude);
    // The span of a distance (km) around a latitude: its latitude extent and
    // longitude extent in degrees.
    static platform::CoordinateSpan spanForDistance(double kilometres, double latitude);
    // The region limited to what a map can show (finite; centre within ±90
    // and ±180, extents within 0-180 and 0-360).
    static platform::CoordinateRegion finiteRegion(platform::CoordinateRegion region);

    // Whether the next usable position moves the map; setting it asks the
    // location service for one position.
    bool updateCurrentLocation() const { return updateCurrentLocation_; }
    void setUpdateCurrentLocation(bool update);
    // A new position from the location service (its update notification).
    void setCurrentLocation(const platform::Notification& notification);

    // Resumes a saved stack: the task list of the place that was open over the map.
    void restore();
    std::optional<StateItem> controllerState() override;

    // --- map view delegate ---
    platform::MapAnnotationViewRef mapViewViewForAnnotation(platform::MapView& map,
                                                            const platform::MapAnnotationRef& annotation) override;
    platform::MapOverlayViewRef mapViewViewForOverlay(platform::MapView& map,
                                                      const platform::MapOverlayRef& overlay) override;
    void mapViewAnnotationViewDidChangeDragState(platform::MapView& map, platform::MapAnnotationView& view,
                                                 platform::AnnotationViewDragState newState,
                                                 platform::AnnotationViewDragState oldState) override;
    void mapViewDidUpdateUserLocation(platform::MapView& map, platform::MapUserLocation& userLocation) override;
    void mapViewAnnotationViewCalloutAccessoryControlTapped(platform::MapView& map, platform::MapAnnotationView& view,
                                                            platform::Control& control) override;
    void mapViewDidFinishLoadingMap(platform::MapView& map) override;

    // --- the parts (the interface file sets them) ---
    const std::shared_ptr<platform::MapView>& mapView() const { return mapView_; }
    void setViews(std::shared_ptr<platform::View> view, std::shared_ptr<platform::MapView> map,
                  std::shared_ptr<platform::Toolbar> toolbar);
    const std::shared_ptr<platform::Toolbar>& mapToolbar() const { return mapToolbar_; }
    const std::shared_ptr<platform::SegmentedControl>& mapStyleControl() const { return mapStyleControl_; }
    const platform::BarButtonItemRef& pinDropButton() const { return pinDropButton_; }
    const platform::BarButtonItemRef& saveButton() const { return saveButton_; }
    const platform::BarButtonItemRef& cancelButton() const { return cancelButton_; }
    int pinButtonState() const { return pinButtonState_; }

    // --- state ---
    const std::shared_ptr<Location>& editableLocation() const { return editableLocation_; }
    const std::vector<std::shared_ptr<Location>>& annotations() const { return annotations_; }
    // The map annotation of a place of this screen (made on first use).
    std::shared_ptr<LocationAnnotation> annotationFor(const std::shared_ptr<Location>& location);
    platform::CoordinateSpan span() const { return span_; }
    bool locationToEditPinIsOnMap() const { return locationToEditPinIsOnMap_; }
    bool mapHasBeenDrawn() const { return mapHasBeenDrawn_; }
    bool titleWasEmpty() const { return titleWasEmpty_; }
    bool pushing() const { return pushing_; }
    const platform::TimerRef& aTimer() const { return aTimer_; }
    double segmentedControlWidth() const { return segmentedControlWidth_; }

protected:
    int mapStyle_ = 0;
    std::weak_ptr<Location> locationToEdit_;
    EditLocationDelegate* delegate_ = nullptr;
    bool iPadManualEdit_ = false;

private:
    // The copy is the manual position (its row id read signed is negative).
    bool editingManualLocation() const;
    // Stores the copy as the manual position when it is one.
    void storeManualLocation();
    // Places a place on the map (only a valid one).
    void addToMap(const std::shared_ptr<Location>& location);
    void removeFromMap(const std::shared_ptr<Location>& location);
    // The map's region as it is handed over: always finite.
    void showRegion(const platform::CoordinateRegion& region, bool animated);
    void scheduleSelection(double seconds);
    void stopObserving();

    std::shared_ptr<platform::MapView> mapView_;
    std::shared_ptr<Location> editableLocation_;
    std::vector<std::shared_ptr<Location>> annotations_;
    std::vector<std::shared_ptr<LocationAnnotation>> mapAnnotations_;
    std::shared_ptr<Location> here_;
    // The manual position shown as the user's position (automatic location off).
    std::shared_ptr<Location> userPosition_;
    platform::BarButtonItemRef pinDropButton_, saveButton_, cancelButton_;
    std::shared_ptr<platform::Toolbar> mapToolbar_;
    std::shared_ptr<platform::SegmentedControl> mapStyleControl_;
    std::shared_ptr<platform::View> mapStyleView_;
    platform::CoordinateSpan span_;
    bool updateCurrentLocation_ = false;
    bool locationToEditPinIsOnMap_ = false;
    bool mapHasBeenDrawn_ = false;
    bool titleWasEmpty_ = false;
    bool pushing_ = false;
    bool observing_ = false;
    int pinButtonState_ = kPinButtonDrop;
    platform::TimerRef aTimer_;
    platform::TimerRef touchDownTimer_;
    double segmentedControlWidth_ = 0;
    double myViewWidth_ = 0;
    std::recursive_mutex lock_;
};
