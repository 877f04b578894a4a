/*
 * Runs the map screen in three modes: showing all places with their task counts, placing a new
 * pin, and moving an existing one. viewDidLoad copies the record to edit, fills the map for the
 * mode and picks the region; dropping or removing the pin changes the copy, and saveAction carries
 * its position and address to the record. viewWillAppear and viewWillDisappear start and stop the
 * observers and the movement monitoring as a pair, both skipped through pushing_ while a place's
 * list is open on top. A single timer, aTimer_, delays the selection of the edited pin.
 */
#include "screens/editing/EditLocationController.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "lists/PZItemDescriptor.hpp"
#include "platform/Control.hpp"
#include "platform/Device.hpp"
#include "platform/Image.hpp"
#include "platform/Window.hpp"
#include "screens/tasklists/TodoListViewController.hpp"
#include "services/PZGeocodeLookupManager.hpp"
#include "services/PZLocationManager.hpp"
#include "shell/PZLocalization.hpp"
#include "shell/PZPrefs.hpp"
#include "store/Location.hpp"
#include "values/PZValueText.hpp"

namespace {

// Height of both the upper bar and the toolbar; the map gets what they leave.
constexpr double kLocationBarHeight = 44;
// The list type of the places.
constexpr std::int32_t kLocationListType = 15;
// The saved group id of the nearby map.
constexpr std::int32_t kNearbyGroupID = -2;

// The three interface files: the map over a toolbar (the pin button and the
// map type switch); the two opened on their own carry a bar for Cancel,
// the title and Save above the map.
std::vector<std::shared_ptr<platform::Object>> buildMapFile(platform::Object* owner, bool ownBar) {
    const auto frame = platform::Screen::applicationFrame();
    const double width = frame.width(), height = frame.height();
    auto view = std::make_shared<platform::View>(platform::Rect(0, 0, width, height));
    view->setAutoresizingMask(platform::AutoresizingFlexibleWidth | platform::AutoresizingFlexibleHeight);
    const double top = ownBar ? kLocationBarHeight : 0;
    if (ownBar) {
        auto bar = std::make_shared<platform::NavigationBar>();
        bar->setFrame(platform::Rect(0, 0, width, kLocationBarHeight));
        bar->setAutoresizingMask(platform::AutoresizingFlexibleWidth);
        view->addSubview(bar);
    }
    // On a 320 by 460 screen the map is 460 - 44 - 44 = 372 high with its own bar and 416 without.
    auto map = std::make_shared<platform::MapView>(platform::Rect(0, top, width, height - top - kLocationBarHeight));
    map->setAutoresizingMask(platform::AutoresizingFlexibleWidth | platform::AutoresizingFlexibleHeight);
    view->addSubview(map);
    auto toolbar = std::make_shared<platform::Toolbar>();
    toolbar->setFrame(platform::Rect(0, height - kLocationBarHeight, width, kLocationBarHeight));
    // The flexible top margin keeps the toolbar at the bottom edge while the map above it
    // stretches.
    toolbar->setAutoresizingMask(platform::AutoresizingFlexibleWidth | platform::AutoresizingFlexibleTopMargin);
    view->addSubview(toolbar);
    // An owner of another type still gets the view in the returned list, but nobody is told which
    // part is the map and which the toolbar.
    if (auto* screen = dynamic_cast<EditLocationController*>(owner)) screen->setViews(view, map, toolbar);
    return {view};
}

// Called by each constructor, so names that are already registered are passed over.
void registerMapFiles() {
    struct File {
        const char* name;
        bool ownBar;
    };
    for (const File& file : {File{"EditLocation", true}, File{"ShowLocation", false}, File{"EditManualLocation", true}}) {
        if (platform::InterfaceFile::exists(file.name)) continue;
        // A copy for the builder to capture, as the builder is called long after the loop's File
        // is gone.
        const bool ownBar = file.ownBar;
        platform::InterfaceFile::registerBuilder(file.name,
                                                 [ownBar](platform::Object* owner) { return buildMapFile(owner, ownBar); });
    }
}

platform::Coordinate2D toMap(PZCoordinate c) { return platform::Coordinate2D{c.latitude, c.longitude}; }

// Row ids are held unsigned, but the position set by hand has a negative one: 0xFFFFFFFF reads as
// -1 here.
bool signedNegative(std::uint32_t rowid) { return static_cast<std::int32_t>(rowid) < 0; }

}  // namespace

// --- making the screen ---------------------------------------------------------------------------

EditLocationController::EditLocationController(std::string nibName)
    : PZNavigationBarTitleCustomViewController(nibName), iPadManualEdit_(nibName == "EditManualLocation") {
    // The base class already has the interface file's name at this point, so the builders must be
    // in place before the view is first asked for.
    registerMapFiles();
}

// The map, the timers and the segmented control are shared objects that can outlive the screen,
// and they hold callbacks into it. The map's delegate is cleared only if it is still this screen,
// so that another one set since then stays.
EditLocationController::~EditLocationController() {
    stopObserving();
    if (aTimer_) aTimer_->invalidate();
    if (touchDownTimer_) touchDownTimer_->invalidate();
    if (mapView_ && mapView_->delegate() == this) mapView_->setDelegate(nullptr);
    if (mapStyleControl_) mapStyleControl_->removeTarget(this);
}

std::shared_ptr<EditLocationController> EditLocationController::editLocationController() {
    return std::make_shared<EditLocationController>("EditLocation");
}

std::shared_ptr<EditLocationController> EditLocationController::showLocationController() {
    auto screen = std::make_shared<EditLocationController>("ShowLocation");
    // The mode has to be set before the view loads, because viewDidLoad chooses the bars, the
    // places and the region by it.
    screen->setMapStyle(kMapStyleNearby);
    screen->setTitle(localized("Nearby"));
    return screen;
}

std::shared_ptr<EditLocationController> EditLocationController::editLocationControllerForiPadManualEdit() {
    // The constructor recognises this name and sets iPadManualEdit_, which viewWillAppear asks
    // for.
    return std::make_shared<EditLocationController>("EditManualLocation");
}

void EditLocationController::setViews(std::shared_ptr<platform::View> view, std::shared_ptr<platform::MapView> map,
                                      std::shared_ptr<platform::Toolbar> toolbar) {
    setView(std::move(view));
    mapView_ = std::move(map);
    mapToolbar_ = std::move(toolbar);
}

// --- distances and regions -----------------------------------------------------------------------

double EditLocationController::degreesDistanceFor(double kilometres, double latitude) {
    // Degrees of longitude that cover a distance. They get shorter towards the poles, so more are
    // needed: at 60 degrees the cosine is 0.5 and the result is twice that at the equator. Near 90
    // degrees it grows enormous, which finiteRegion later cuts to 360.
    return kilometres / (std::cos(latitude * M_PI / 180.0) * kKilometresPerDegree);
}

platform::CoordinateSpan EditLocationController::spanForDistance(double kilometres, double latitude) {
    // The height in degrees is the same at every latitude; only the width depends on it.
    return platform::CoordinateSpan{kilometres / kKilometresPerDegree, degreesDistanceFor(kilometres, latitude)};
}

// Makes a region the map can take, whatever the arithmetic or the saved preferences gave. Finite
// values are held to their range, so latitude 95 becomes 90; NaN and infinity become 0 for the
// centre. The test for finite comes before the clamp because a NaN does not compare with the
// limits.
platform::CoordinateRegion EditLocationController::finiteRegion(platform::CoordinateRegion region) {
    auto within = [](double value, double low, double high, double otherwise) {
        return std::isfinite(value) ? std::clamp(value, low, high) : otherwise;
    };
    region.center.latitude = within(region.center.latitude, -90, 90, 0);
    // Extents lose their sign first, so -5 counts as 5.
    region.center.longitude = within(region.center.longitude, -180, 180, 0);
    // An extent without bound (or beyond the whole earth) is the whole earth.
    region.span.latitudeDelta = within(std::fabs(region.span.latitudeDelta), 0, 180, 180);
    region.span.longitudeDelta = within(std::fabs(region.span.longitudeDelta), 0, 360, 360);
    return region;
}

void EditLocationController::showRegion(const platform::CoordinateRegion& region, bool animated) {
    // The one place that sets the map's region, so that each region passes through finiteRegion.
    if (mapView_) mapView_->setRegion(finiteRegion(region), animated);
}

// Centres the map on a coordinate, where a zero in either part means that no centre is known. It
// then tries the device's last position, the manual one and the mean of all places, in that order,
// and at last a fixed centre with a span as wide as a continent. Callers pass 0, 0 to ask for this
// search on purpose.
void EditLocationController::zoomToLocation(PZCoordinate centre, platform::CoordinateSpan span) {
    const PZMapRegion last = PZPrefs::lastMapDisplayRegion();
    if (centre.latitude == 0 || centre.longitude == 0) {
        // Kept because centre is overwritten below, while the continent's span is still worked out
        // from the latitude that was asked for. For 0 the cosine is 1, so height and width come
        // out equal.
        const double requestedLatitude = centre.latitude;
        auto position = PZLocationManager::sharedLocation().lastLocation();
        auto manual = PZPrefs::manualLocation();
        if (position && position->isValid()) {
            centre = position->coordinate();
        } else if (manual && manual->isValid()) {
            centre = manual->coordinate();
        } else {
            centre = Location::meanLocationForAllLocations();
            if (centre.latitude == 0 || centre.longitude == 0) {
                centre = PZCoordinate{kFallbackLatitude, kFallbackLongitude};
                span = spanForDistance(kContinentSpanKm, requestedLatitude);
            }
        }
    }
    // Compares the wanted region with the one saved when the screen last closed. With a saved
    // height of 0.3 degrees, a centre latitude within 0.1 and extents within 0.01 count as the
    // same view.
    const bool moved = std::fabs(last.centerLatitude - centre.latitude) > last.spanLatitudeDelta / 3 ||
                       std::fabs(last.spanLatitudeDelta - span.latitudeDelta) > 0.01 ||
                       std::fabs(last.spanLongitudeDelta - span.longitudeDelta) > 0.01;
    if (moved) {
        showRegion(platform::CoordinateRegion{toMap(centre), span}, true);
    } else {
        // Close enough to the last view: show exactly that one again, without animation, so the
        // user finds the map as it was left.
        showRegion(platform::CoordinateRegion{{last.centerLatitude, last.centerLongitude},
                                              {last.spanLatitudeDelta, last.spanLongitudeDelta}},
                   false);
    }
}

// --- loading ---------------------------------------------------------------------------------------

std::shared_ptr<LocationAnnotation> EditLocationController::annotationFor(const std::shared_ptr<Location>& location) {
    // Gives one annotation for each Location object, compared by pointer and not by row id. The
    // map must be given the same annotation for adding, selecting and removing, so callers must
    // not make their own.
    for (const auto& a : mapAnnotations_)
        if (a->location() == location) return a;
    mapAnnotations_.push_back(std::make_shared<LocationAnnotation>(location));
    return mapAnnotations_.back();
}

void EditLocationController::addToMap(const std::shared_ptr<Location>& location) {
    // A place without a valid position gets neither an annotation nor a pin.
    if (mapView_ && location && location->isValid()) mapView_->addAnnotation(annotationFor(location));
}

void EditLocationController::removeFromMap(const std::shared_ptr<Location>& location) {
    if (!mapView_ || !location) return;
    // The annotation stays in mapAnnotations_, so adding the place again later uses the same
    // object.
    for (const auto& a : mapAnnotations_)
        if (a->location() == location) mapView_->removeAnnotation(a.get());
}

void EditLocationController::viewDidLoad() {
    PZNavigationBarTitleCustomViewController::viewDidLoad();
    setTitle(localized("Map"));

    // The bars: Cancel and Save above (in the files opened on their own), the pin button and the map type below.
    cancelButton_ = std::make_shared<platform::BarButtonItem>(localized("Cancel"), platform::BarButtonItemStyle::Bordered,
                                                              [this](platform::BarButtonItem&) { cancelAction(); });
    saveButton_ = std::make_shared<platform::BarButtonItem>(localized("Save"), platform::BarButtonItemStyle::Done,
                                                            [this](platform::BarButtonItem&) { saveAction(); });
    pinDropButton_ = std::make_shared<platform::BarButtonItem>(platform::Image::imageNamed("loc_pin_button.png"),
                                                               platform::BarButtonItemStyle::Plain,
                                                               [this](platform::BarButtonItem&) { dropPinPressed(); });
    mapStyleControl_ = std::make_shared<platform::SegmentedControl>(
        std::vector<std::string>{localized("Standard"), localized("Satellite"), localized("Hybrid")});
    mapStyleControl_->setFrame(platform::Rect(0, 0, 210, 30));
    mapStyleControl_->addTarget(this, [this](platform::Control&) { mapStyleChangedAction(); },
                                platform::ControlEventValueChanged);
    mapStyleView_ = mapStyleControl_;
    // Comes after the button is made, since without one the call would only note the state and set
    // no image or label.
    setPinButtonState(kPinButtonDrop);
    // The nearby map edits nothing, so it has no Cancel or Save, and below no pin button either.
    if (mapStyle_ != kMapStyleNearby) {
        navigationItem().setLeftBarButtonItems({cancelButton_});
        navigationItem().setRightBarButtonItems({saveButton_});
    }
    if (mapToolbar_) {
        // Makes a new spacer for each call, as the toolbar needs one on either side of the switch
        // to centre it.
        auto flexible = [] { return std::make_shared<platform::BarButtonItem>(platform::BarButtonSystemItem::FlexibleSpace); };
        auto styleItem = std::make_shared<platform::BarButtonItem>(mapStyleView_);
        if (mapStyle_ == kMapStyleNearby)
            mapToolbar_->setItems({flexible(), styleItem, flexible()});
        else
            mapToolbar_->setItems({pinDropButton_, flexible(), styleItem, flexible()});
    }
    showNavigationItemInOwnBar();

    // The copy, an empty map of the preferred type.
    if (auto source = locationToEdit()) {
        source->lat();   // loaded before it is copied
        // From here on the screen changes this copy and not the record, so leaving by Cancel has
        // nothing to put back in it.
        editableLocation_ = std::make_shared<Location>(*source);
    }
    // The map makes its pins' views as soon as it is in a window, which may be before the screen appears.
    if (mapView_) mapView_->setDelegate(this);
    if (mapView_) mapView_->removeAllAnnotations();
    setMapStyleFromPreferences();

    // Each case sets the flags of a place before adding it to the map, because
    // mapViewViewForAnnotation reads them when it makes the pin.
    switch (mapStyle_) {
        case kMapStyleNearby: {
            annotations_ = Location::findAllLocations();   // by name, without case
            for (const auto& place : annotations_) {
                place->setEditable(false);
                const auto count = static_cast<std::int64_t>(Location::taskCountsForID(place->rowid(), kLocationListType).total());
                // The callout shows the number of tasks under the name: "1 Task", but "0 Tasks"
                // and "2 Tasks".
                place->setSubtitle(pzvalues::format("%d %@", {count, localized(count == 1 ? "Task" : "Tasks")}));
                // Gives the callout its button, which opens the place's list.
                place->setShowDisclosure(true);
                addToMap(place);
            }
            // The centre is not known yet, so the width is worked out for the fallback latitude.
            span_ = spanForDistance(kDefaultSpanKm, kFallbackLatitude);
            zoomToLocation(PZCoordinate{0, 0}, span_);
            // The map already shows the best known centre; the first usable fix that comes in then
            // centres it again.
            setUpdateCurrentLocation(true);
            locationToEditPinIsOnMap_ = false;
            setTitle(localized("Nearby"));
            break;
        }
        case kMapStyleNewPin:
        case kMapStyleMovePin: {
            // 0 stands for no record to leave out.
            const std::uint32_t rowid = editableLocation_ ? editableLocation_->rowid() : 0;
            annotations_ = Location::findAllLocationsExcept(static_cast<std::int32_t>(rowid));
            // When moving a pin the copy takes the record's place in the list, or goes to the
            // front if the record is not there. Row id 0 matches nothing, so a place that has none
            // also goes to the front.
            if (mapStyle_ == kMapStyleMovePin && editableLocation_) {
                auto same = std::find_if(annotations_.begin(), annotations_.end(),
                                         [rowid](const auto& p) { return rowid != 0 && p->rowid() == rowid; });
                if (same != annotations_.end())
                    *same = editableLocation_;
                else
                    annotations_.insert(annotations_.begin(), editableLocation_);
            }
            for (const auto& place : annotations_) {
                // The copy is added after the loop; treated here it would lose its editable flag
                // and get a red, fixed pin.
                if (place == editableLocation_) continue;
                place->setEditable(false);
                place->setShowDisclosure(false);
                addToMap(place);
            }
            if (editableLocation_) {
                // For a new pin the copy keeps the flag it came with.
                editableLocation_->setEditable(mapStyle_ == kMapStyleMovePin || editableLocation_->editable());
                addToMap(editableLocation_);
            }
            // Without a placed pin the map looks for a centre by itself and the pin button drops.
            // With one, the map centres on the pin and the button removes it.
            if (mapStyle_ == kMapStyleNewPin || !editableLocation_) {
                span_ = spanForDistance(kDefaultSpanKm, kFallbackLatitude);
                zoomToLocation(PZCoordinate{0, 0}, span_);
                setUpdateCurrentLocation(true);
                locationToEditPinIsOnMap_ = false;
            } else {
                editableLocation_->setEditable(true);
                span_ = spanForDistance(kDefaultSpanKm, editableLocation_->lat());
                zoomToLocation(editableLocation_->coordinate(), span_);
                locationToEditPinIsOnMap_ = true;
            }
            break;
        }
        default: break;
    }
}

// --- appearing and disappearing ----------------------------------------------------------------------

void EditLocationController::viewWillAppear(bool animated) {
    PZNavigationBarTitleCustomViewController::viewWillAppear(animated);
    // Back from a pushed list: viewWillDisappear left everything running on the way out, so
    // nothing needs to be started again.
    if (pushing_) {
        pushing_ = false;
        return;
    }
    if (mapStyle_ != kMapStyleNearby) setPinButtonState(locationToEditPinIsOnMap_ ? kPinButtonRemove : kPinButtonDrop);
    if (iPadManualEdit_)
        mapStyleControl_->setSelectedSegmentIndex(0);
    else
        segmentedControlWidth_ = mapStyleControl_->frame().width();
    if (view()) myViewWidth_ = view()->frame().width();

    const bool automatic = PZPrefs::useLocationManager();
    // With automatic positions off, the map cannot show where the user is, so the manual position
    // is added as a pin of its own. This is left out when that very position is being edited, and
    // userPosition_ keeps it from being added twice.
    if (!automatic && editableLocation_ && !signedNegative(editableLocation_->rowid()) && !userPosition_) {
        auto manual = PZPrefs::manualLocation();
        if (manual && manual->isValid()) {
            // Must be set before the pin is added, because the flag decides which kind of view it
            // gets.
            manual->setUserLocation(true);
            manual->setName(localized("User Location"));
            userPosition_ = manual;
            addToMap(userPosition_);
        }
    }
    // Set again here because viewWillDisappear takes the delegate away.
    if (mapView_) mapView_->setDelegate(this);
    setupTitleOfLocationToEdit();
    // The flag keeps a second appearance from registering twice; stopObserving clears it.
    if (!observing_) {
        observing_ = true;
        platform::NotificationCenter::defaultCenter().addObserver(
            PZLocationManagerDidUpdateNotification, nullptr,
            [this](const platform::Notification& n) { setCurrentLocation(n); }, this);
    }
    if (mapView_) mapView_->setShowsUserLocation(automatic);
    // Matched by stopMonitoringMovement in viewWillDisappear, under the same preference.
    if (automatic) PZLocationManager::sharedLocation().startMonitoringMovement();
    if (mapView_ && mapView_->userLocation()) mapView_->userLocation()->setTitle("");
}

void EditLocationController::viewDidAppear(bool animated) {
    PZNavigationBarTitleCustomViewController::viewDidAppear(animated);
    // While the app restores its screens, a list may be pushed at once, so no selection is
    // scheduled.
    if (AppState::sharedAppState().restoring()) {
        restore();
        return;
    }
    // The map may not be drawn yet. If its first load finishes later, mapViewDidFinishLoadingMap
    // schedules the selection anew and this one is dropped.
    scheduleSelection(kSelectAfterAppearing);
}

void EditLocationController::mapViewDidFinishLoadingMap(platform::MapView&) {
    // Only the first load counts; otherwise moving the map would select the pin again each time
    // new parts were loaded.
    if (mapHasBeenDrawn_) return;
    mapHasBeenDrawn_ = true;
    scheduleSelection(kSelectAfterLoading);
}

void EditLocationController::stopObserving() {
    if (!observing_) return;
    observing_ = false;
    platform::NotificationCenter::defaultCenter().removeObserver(this);
}

void EditLocationController::viewWillDisappear(bool animated) {
    PZNavigationBarTitleCustomViewController::viewWillDisappear(animated);
    // Hidden only by a list pushed from here: keep the observers, the delegate and the monitoring,
    // as viewWillAppear will return early too.
    if (pushing_) return;
    if (PZPrefs::useLocationManager()) PZLocationManager::sharedLocation().stopMonitoringMovement();
    stopObserving();
    if (mapView_ && mapView_->delegate() == this) mapView_->setDelegate(nullptr);
    if (aTimer_) aTimer_->invalidate();
    if (mapView_) {
        // zoomToLocation compares with this region the next time a map opens.
        const auto& region = mapView_->region();
        PZPrefs::setLastMapDisplayRegion(PZMapRegion{region.center.latitude, region.center.longitude,
                                                     region.span.latitudeDelta, region.span.longitudeDelta});
    }
}

bool EditLocationController::shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation o) const {
    // The rotation lock applies to phones only; a pad turns freely.
    if (platform::Device::isPad() || !PZPrefs::lockRotation()) return true;
    return o == platform::InterfaceOrientation::Portrait;
}

// --- the edited pin ----------------------------------------------------------------------------------

void EditLocationController::scheduleSelection(double seconds) {
    // One timer serves all callers, so the latest request replaces any that is still waiting.
    if (aTimer_) aTimer_->invalidate();
    // The timer holds the screen weakly: it neither keeps a closed screen alive nor calls into one
    // that is gone.
    std::weak_ptr<platform::Object> weak = weak_from_this();
    aTimer_ = platform::RunLoop::main().scheduleTimer(seconds, false, [weak](platform::Timer&) {
        if (auto self = std::static_pointer_cast<EditLocationController>(weak.lock())) self->selectLocationToEdit();
    });
}

// Opens the callout of the edited pin if it has a valid position. The button is enabled in any
// case, since dropNewPin turned it off and relies on this call to turn it on again.
void EditLocationController::selectLocationToEdit() {
    if (mapView_ && editableLocation_ && editableLocation_->isValid())
        mapView_->selectAnnotation(annotationFor(editableLocation_).get(), true);
    if (pinDropButton_) pinDropButton_->setEnabled(true);
}

void EditLocationController::setupTitleOfLocationToEdit() {
    if (!editableLocation_) return;
    if (!editableLocation_->name().value_or("").empty()) {
        titleWasEmpty_ = false;
        return;
    }
    // Remembers that the name was empty, so that saveAction can take "Dropped Pin" off the copy
    // again.
    titleWasEmpty_ = true;
    editableLocation_->setName(localized("Dropped Pin"));
}

void EditLocationController::setPinButtonState(int state) {
    // Noted even when the button does not exist yet.
    pinButtonState_ = state;
    if (!pinDropButton_) return;
    const bool drop = state == kPinButtonDrop;
    pinDropButton_->setAccessibilityLabel(localized(drop ? "Drop Pin" : "Remove Pin"));
    pinDropButton_->setImage(platform::Image::imageNamed(drop ? "loc_pin_button.png" : "loc_pin_button_not.png"));
}

bool EditLocationController::editingManualLocation() const {
    // The manual position is known by its negative row id; the records of places have other ids.
    return editableLocation_ && signedNegative(editableLocation_->rowid());
}

void EditLocationController::storeManualLocation() {
    // The manual position goes to the preferences as soon as its pin is dropped, removed or
    // dragged, without waiting for Save. For any other place this does nothing.
    if (editingManualLocation()) PZPrefs::setManualLocation(*editableLocation_);
}

void EditLocationController::dropPinPressed() {
    // A selection still waiting belongs to the state before this press.
    if (aTimer_) aTimer_->invalidate();
    std::lock_guard<std::recursive_mutex> guard(lock_);
    // The one button does both jobs, by whether the pin is on the map; a new pin lands in the
    // middle of the visible map.
    if (locationToEditPinIsOnMap_)
        removeLocationToEditPin();
    else if (mapView_)
        dropNewPin(PZCoordinate{mapView_->centerCoordinate().latitude, mapView_->centerCoordinate().longitude});
}

void EditLocationController::dropNewPin(PZCoordinate coordinate) {
    if (!editableLocation_) return;
    // Off until the delayed selection has run, so a second press cannot remove the pin while it is
    // still dropping.
    if (pinDropButton_) pinDropButton_->setEnabled(false);
    setPinButtonState(kPinButtonRemove);
    // Taken off before it moves and added again after, so that the map makes a new view and the
    // pin drops at the new spot.
    removeFromMap(editableLocation_);
    // Set before the move, because the flag governs the address look-up that a new coordinate
    // starts, as saveAction shows by switching it off. It also makes the pin green and draggable.
    editableLocation_->setEditable(true);
    editableLocation_->setCoordinate(coordinate);
    addToMap(editableLocation_);
    scheduleSelection(kSelectAfterDrop);
    locationToEditPinIsOnMap_ = true;
    // Last, so that the stored position is the new one.
    storeManualLocation();
}

void EditLocationController::dropPin(platform::Point point) {
    if (!mapView_) return;
    // The point is taken in the map view's own coordinates.
    const auto at = mapView_->convertPointToCoordinate(point, mapView_.get());
    std::lock_guard<std::recursive_mutex> guard(lock_);
    dropNewPin(PZCoordinate{at.latitude, at.longitude});
}

void EditLocationController::removeLocationToEditPin() {
    if (!editableLocation_) return;
    removeFromMap(editableLocation_);
    // 0, 0 means no position: zoomToLocation looks for another centre then, and the Distance row
    // says its position is unknown.
    editableLocation_->setCoordinate(PZCoordinate{0, 0});
    editableLocation_->setSubtitle(std::string());
    setPinButtonState(kPinButtonDrop);
    locationToEditPinIsOnMap_ = false;
    // Needed because dropPinPressed may have cancelled the timer that would have enabled the
    // button.
    if (pinDropButton_) pinDropButton_->setEnabled(true);
    storeManualLocation();
}

// --- map type ----------------------------------------------------------------------------------------

void EditLocationController::setMapStyleFromPreferences() {
    // The preference counts from 1: 2 is satellite, 3 is hybrid, and any other value, also one
    // never set, gives the standard map.
    const long preference = PZPrefs::mapView();
    const platform::MapType type = preference == 2   ? platform::MapType::Satellite
                                   : preference == 3 ? platform::MapType::Hybrid
                                                     : platform::MapType::Standard;
    if (mapView_) mapView_->setMapType(type);
    // Uses the map type as the segment's index, so the order of the segments made in viewDidLoad
    // has to follow the values of MapType.
    if (mapStyleControl_) mapStyleControl_->setSelectedSegmentIndex(static_cast<int>(type));
}

void EditLocationController::mapStyleChangedAction() {
    if (!mapStyleControl_) return;
    // Segments count from 0 and the preference from 1, so Hybrid, segment 2, is stored as 3.
    // Reading it back then sets the map in one place.
    PZPrefs::setMapView(mapStyleControl_->selectedSegmentIndex() + 1);
    setMapStyleFromPreferences();
}

// --- positions ---------------------------------------------------------------------------------------

void EditLocationController::setUpdateCurrentLocation(bool update) {
    // Set before asking for a fix, so that an answer arriving at once is not ignored.
    updateCurrentLocation_ = update;
    if (update) PZLocationManager::sharedLocation().updateCurrentLocation();
}

void EditLocationController::mapViewDidUpdateUserLocation(platform::MapView&, platform::MapUserLocation& userLocation) {
    const auto& fix = userLocation.location();
    // A fix with an error of three kilometres or more is too rough to centre on; the request stays
    // open for a better one.
    if (!updateCurrentLocation_ || !fix || fix->horizontalAccuracy >= platform::kLocationAccuracyThreeKilometers) return;
    // Used up by the first good fix, so that later ones do not pull the map away from where the
    // user has moved it. setCurrentLocation shares the flag, and whichever report comes first
    // takes it.
    updateCurrentLocation_ = false;
    // Both extents at 0 mean that no span has been chosen yet.
    if (span_.latitudeDelta == 0 && span_.longitudeDelta == 0) span_ = spanForDistance(kDefaultSpanKm, fix->latitude);
    zoomToLocation(PZCoordinate{fix->latitude, fix->longitude}, span_);
}

void EditLocationController::setCurrentLocation(const platform::Notification& notification) {
    auto found = notification.userInfo.find(PZLocationManagerLastLocationKey);
    // The position travels in coded form; a notification without it is ignored.
    if (found == notification.userInfo.end() || !found->second.isDictionary()) return;
    auto position = Location::initWithCoder(found->second.dictionary());
    if (!position) return;
    if (span_.latitudeDelta == 0 && span_.longitudeDelta == 0) span_ = spanForDistance(kDefaultSpanKm, position->lat());
    if (updateCurrentLocation_) {
        updateCurrentLocation_ = false;
        zoomToLocation(position->coordinate(), span_);
    }
}

// --- annotation views --------------------------------------------------------------------------------

platform::MapAnnotationViewRef EditLocationController::mapViewViewForAnnotation(
    platform::MapView& map, const platform::MapAnnotationRef& annotation) {
    auto placed = std::dynamic_pointer_cast<LocationAnnotation>(annotation);
    // Annotations other than the places, such as the map's own user position, get no view from
    // here.
    if (!placed) return nullptr;
    const auto& place = placed->location();
    if (place->userLocation()) {
        if (!place->isValid()) return nullptr;
        auto here = std::make_shared<platform::MapAnnotationView>(annotation, "loc2");
        here->setImage(platform::Image::imageNamed("loc_here.png"));
        here->setCanShowCallout(true);
        // Shown for orientation only, so it does not react to taps.
        here->setEnabled(false);
        return here;
    }
    // A reused pin still carries the settings of the place it showed before. That is why the
    // accessory is set even when it is null, and why both branches below set dragging, colour,
    // animation and enabling.
    std::shared_ptr<platform::PinAnnotationView> pin =
        std::dynamic_pointer_cast<platform::PinAnnotationView>(map.dequeueReusableAnnotationViewWithIdentifier("loc"));
    if (pin)
        pin->setAnnotation(annotation);
    else
        pin = std::make_shared<platform::PinAnnotationView>(annotation, "loc");
    pin->setCanShowCallout(true);
    pin->setRightCalloutAccessoryView(
        place->showDisclosure() ? platform::Button::buttonWithType(platform::ButtonType::DetailDisclosure) : nullptr);
    if (place->editable()) {
        pin->setDraggable(platform::MapAnnotationView::draggingSupported());
        pin->setPinColor(platform::PinAnnotationColor::Green);
        pin->setAnimatesDrop(true);
        pin->setSelected(false);
        pin->setEnabled(true);
    } else {
        pin->setDraggable(false);
        pin->setPinColor(platform::PinAnnotationColor::Red);
        pin->setAnimatesDrop(false);
        // Red pins answer taps only on the nearby map, where their callout leads to the list;
        // while a pin is edited they are just background.
        pin->setEnabled(mapStyle_ == kMapStyleNearby);
    }
    return pin;
}

platform::MapOverlayViewRef EditLocationController::mapViewViewForOverlay(platform::MapView&,
                                                                          const platform::MapOverlayRef& overlay) {
    std::optional<platform::Color> colour;
    if (std::dynamic_pointer_cast<RedCircle>(overlay))
        colour = platform::Color::redColor();
    else if (std::dynamic_pointer_cast<GreenCircle>(overlay))
        colour = platform::Color::rgba(0, 1, 0);
    // Circles of other kinds are not drawn by this screen.
    if (!colour) return nullptr;
    auto view = std::make_shared<platform::MapCircleView>(overlay);
    // A faint fill under a full line, so that the map stays readable inside the circle.
    view->setFillColor(colour->withAlpha(0.2));
    view->setStrokeColor(*colour);
    view->setLineWidth(1);
    return view;
}

void EditLocationController::mapViewAnnotationViewDidChangeDragState(platform::MapView& map,
                                                                     platform::MapAnnotationView& view,
                                                                     platform::AnnotationViewDragState newState,
                                                                     platform::AnnotationViewDragState) {
    auto placed = std::dynamic_pointer_cast<LocationAnnotation>(view.annotation());
    if (!placed) return;
    const auto& place = placed->location();
    switch (newState) {
        case platform::AnnotationViewDragState::Starting: {
            if (platform::MapView::overlaysSupported()) {
                // The map's circles of this place go with their centre.
                for (const auto& circle : {place->overlay(), place->overlay2()}) {
                    if (!circle) continue;
                    // Goes through a copy of the list, since removing an overlay changes the map's
                    // own.
                    for (const auto& shown : std::vector<platform::MapOverlayRef>(map.overlays())) {
                        auto drawn = std::dynamic_pointer_cast<platform::MapCircle>(shown);
                        // The place's circles and the map's overlays are different objects, so
                        // they are matched by equal centre and radius.
                        if (drawn && drawn->coordinate().latitude == circle->center.latitude &&
                            drawn->coordinate().longitude == circle->center.longitude && drawn->radius() == circle->radius)
                            map.removeOverlay(shown.get());
                    }
                }
            }
            // Cleared after the loop, which needs them to find the drawn circles.
            place->setOverlay(nullptr);
            place->setOverlay2(nullptr);
            break;
        }
        case platform::AnnotationViewDragState::Canceling:
        case platform::AnnotationViewDragState::Ending:
            // Only the edited copy can be the manual position; an ordinary place keeps its new
            // position in the copy until Save.
            if (place == editableLocation_) storeManualLocation();
            break;
        default: break;
    }
}

// --- opening a place's list ----------------------------------------------------------------------------

void EditLocationController::mapViewAnnotationViewCalloutAccessoryControlTapped(platform::MapView&,
                                                                                platform::MapAnnotationView& view,
                                                                                platform::Control&) {
    auto placed = std::dynamic_pointer_cast<LocationAnnotation>(view.annotation());
    auto* stack = navigationController();
    if (!placed || !stack) return;
    PZItemDescriptor list = placed->location()->taskPropertyListItem();
    list.setDisplayListType(kLocationListType);
    // Must be set before the push, which makes this screen disappear: viewWillDisappear would
    // otherwise stop the observers and drop the delegate.
    pushing_ = true;
    stack->pushViewController(TodoListViewController::todoListViewControllerWithItemDescripter(list), true);
}

void EditLocationController::restore() {
    auto& state = AppState::sharedAppState();
    // The state is taken even when the preference then keeps it from being used.
    auto item = state.popNextRestoreState();
    if (PZPrefs::startPageIsWhereIWas() && item) {
        auto list = PZItemDescriptor::pzItemDescripterWithTypeGroupID(PZItemKindList, item->rowid(),
                                                                       item->title().value_or(""), kLocationListType);
        list.setDisplayListType(kLocationListType);
        if (auto* stack = navigationController()) {
            pushing_ = true;
            // Without animation, so the app seems to open where it was.
            stack->pushViewController(TodoListViewController::todoListViewControllerWithItemDescripter(list), false);
        }
    }
    // Called on every path, with or without a pushed list, so that restoring comes to an end.
    state.finishedRestoringView();
}

std::optional<StateItem> EditLocationController::controllerState() {
    // The nearby map is saved under its own group id, -2, and the editing modes under 0.
    return AppState::locationForMapType(mapStyle_, mapStyle_ == kMapStyleNearby ? kNearbyGroupID : 0, title());
}

// --- Save and Cancel ----------------------------------------------------------------------------------

void EditLocationController::saveAction() {
    if (editableLocation_) {
        // The name "Dropped Pin" was only for the callout, so the copy goes back to having none.
        if (titleWasEmpty_) editableLocation_->setName(std::string());
        if (auto target = locationToEdit()) {
            // The record moves without a look-up of its own: the copy's address goes with it.
            const bool editable = target->editable();
            // Off during the move to keep the record from starting a look-up; its earlier value is
            // put back right after, so the record's own flag does not change.
            target->setEditable(false);
            target->setCoordinate(editableLocation_->coordinate());
            target->setEditable(editable);
            target->setGeocode(editableLocation_->geocode());
            // The copy's address still on its way goes to the record when it comes.
            if (target->geocode().value_or("").empty())
                PZGeocodeLookupManager::sharedGeocodeLookupManager().forwardLookupsOf(*editableLocation_, target);
        }
    }
    // The delegate has to accept null, which it gets when the list is empty. Closing the screen is
    // left to it, here and in cancelAction.
    if (delegate_)
        delegate_->editLocationViewControllerDidAddLocation(*this, annotations_.empty() ? nullptr : annotations_.front());
}

void EditLocationController::cancelAction() {
    // The record needs no undoing, because only the copy was changed.
    if (delegate_) delegate_->editLocationViewControllerDidCancel(*this);
}
