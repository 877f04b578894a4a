// The location map screen on a seeded database: the nearby map of all places
// with their task counts and the callout that opens a place's list; the map
// that drops, moves and removes the pin of a place (the manual position
// stored at every change); where the map looks when little is known, and the
// last region kept; position fixes; the map type; Save and Cancel; what the
// screen leaves behind when it goes (sanitizers watch).

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "navigation/AppState.hpp"
#include "platform/Driver.hpp"
#include "platform/MapView.hpp"
#include "platform/NavigationController.hpp"
#include "platform/NotificationCenter.hpp"
#include "platform/ScreenRenderer.hpp"
#include "screens/editing/EditLocationController.hpp"
#include "screens/tasklists/TodoListViewController.hpp"
#include "services/PZGeocodeLookupManager.hpp"
#include "services/PZLocationManager.hpp"
#include "shell/PZPrefs.hpp"
#include "store/Location.hpp"
#include "tests/screens/ListScreenFixture.hpp"

namespace {

using platform::AnnotationViewDragState;
using platform::Coordinate2D;
using platform::LocationServices;

// A screen that describes itself as a saved item.
class Described : public platform::ViewController, public StateItemProtocol {
public:
    // The item given here is handed back unchanged by controllerState(), so a test decides exactly
    // what a state save finds for this screen without building a real list.
    explicit Described(StateItem item) : item_(std::move(item)) {}
    std::optional<StateItem> controllerState() override { return item_; }

private:
    StateItem item_;
};

// A span of 10 km at latitude 40: the map's first request.
constexpr double kTenKmLatitude = 0.08984725965858041;

// The fixture is itself the map's delegate: Save and Cancel arrive at the overrides below and are
// only counted, so storing the edited place is left to the test, as it is to a real opener.
class LocationMapTest : public ListScreenFixture, public EditLocationDelegate {
protected:
    void SetUp() override {
        ListScreenFixture::SetUp();
        LocationServices::setEnabled(true);
        PZPrefs::setUseLocationManager(true);
        PZPrefs::setSeenTaskList(true);
        // The lookup manager, the location service, the restore state and the screens known to the
        // list controller are shared by the whole process. They are reset before every test and
        // again in TearDown, so no held position, pending lookup or half-finished restore from one
        // test decides where the next map looks.
        PZGeocodeLookupManager::sharedGeocodeLookupManager().reset();
        PZLocationManager::sharedLocation().reset();
        AppState::sharedAppState().clearRestore();
        TodoListViewController::forgetScreens();
    }
    void TearDown() override {
        // The screens go first, while the services they use are still set up; the shared objects
        // are reset only afterwards, and the base fixture is taken down last.
        if (tasksStack) dropTasksStack();
        map.reset();
        AppState::sharedAppState().clearRestore();
        TodoListViewController::forgetScreens();
        PZLocationManager::sharedLocation().reset();
        PZGeocodeLookupManager::sharedGeocodeLookupManager().reset();
        ListScreenFixture::TearDown();
    }

    // Three places (Gym with two open tasks, Office with one, home with a done one) and one without a position.
    void seedPlaces() {
        // Task 'd' has a completion time and so does not count as open, which leaves home at 0.
        // 'Nowhere' lies at 0, 0, the value that stands for no position, so four rows give three
        // pins.
        prepare("INSERT INTO locations (pk, name, lat, lon) VALUES (1, 'Office', 52.09, 5.12), (2, 'home', 52.0, 5.0),"
                " (3, 'Gym', 52.1, 5.1), (4, 'Nowhere', 0, 0);"
                "INSERT INTO tasks (pk, title, location) VALUES (1, 'a', 1), (2, 'b', 3), (3, 'c', 3);"
                "INSERT INTO tasks (pk, title, location, completed) VALUES (4, 'd', 2, 1300000000);");
    }

    // The nearby map pushed on the tasks stack, as the task list factory makes it.
    void showNearby() {
        showTasksStack();
        auto item = PZItemDescriptor::pzItemDescripterWithTypeGroupID(PZItemKindSpecial, -2, "Nearby", PZListTypeLocation);
        // The factory returns a list controller type, and for this special group it builds the map
        // instead. The cast gives null if it ever builds anything else.
        map = std::dynamic_pointer_cast<EditLocationController>(
            TodoListViewController::todoListViewControllerWithItemDescripter(item));
        // A failed ASSERT leaves only this helper, not the test that called it; the test would go
        // on with a null map.
        ASSERT_NE(map, nullptr);
        tasksStack->pushViewController(map, false);
        runUntilIdle();
    }

    // The pin map for a place, presented as its openers do.
    void showPinMap(const std::shared_ptr<Location>& place, int style) {
        showTasksStack();
        map = EditLocationController::editLocationController();
        // Style, place and delegate are set before the screen is presented, so they are in place
        // when its view first appears and picks its region, pins and buttons.
        map->setMapStyle(style);
        map->setLocationToEdit(place);
        map->setDelegate(this);
        stackRoot->presentModalViewController(map, false);
        runUntilIdle();
    }

    // This dereferences both the controller and its map view, so it may be used only after
    // showNearby() or showPinMap() has run.
    platform::MapView& mapView() { return *map->mapView(); }
    platform::MapAnnotationView* viewOf(const std::string& title) {
        auto annotation = mapView().annotationTitled(title);
        // Null means either that no annotation has this title or that the annotation has no view
        // at the moment; a test that expects null does not tell the two apart.
        return annotation ? mapView().viewForAnnotation(annotation.get()) : nullptr;
    }
    // Only place annotations are listed, in the map's own order, as "title / subtitle". The user's
    // position and other kinds of annotation are left out by the cast.
    std::vector<std::string> pins() {
        std::vector<std::string> out;
        for (const auto& a : mapView().annotations())
            if (std::dynamic_pointer_cast<LocationAnnotation>(a)) out.push_back(a->title() + " / " + a->subtitle());
        return out;
    }
    std::string screenText() { return platform::ScreenRenderer::renderKeyWindow(); }

    void editLocationViewControllerDidAddLocation(EditLocationController&,
                                                  const std::shared_ptr<Location>& location) override {
        ++saved;
        savedLocation = location;
    }
    void editLocationViewControllerDidCancel(EditLocationController&) override { ++cancelled; }

    // A shared reference of the fixture's own: the controller outlives its dismissal until this is
    // reset, which lets tests look at it after Save or Cancel.
    std::shared_ptr<EditLocationController> map;
    int saved = 0, cancelled = 0;
    std::shared_ptr<Location> savedLocation;
};

// --- distances and regions ---------------------------------------------------------------------------

TEST_F(LocationMapTest, DistancesBecomeDegreesAndEveryRegionIsFinite) {
    // A degree is taken as 111.3 km, so 10 km is 10 / 111.3 = 0.0898 degrees. Away from the
    // equator this is divided by the cosine of the latitude: at 60 degrees the cosine is 0.5 and
    // the result doubles. At 90 it is almost zero, and the result is far larger than a full
    // circle.
    EXPECT_NEAR(EditLocationController::degreesDistanceFor(10, 0), kTenKmLatitude, 1e-15);
    EXPECT_NEAR(EditLocationController::degreesDistanceFor(10, 60), 2 * kTenKmLatitude, 1e-12);
    EXPECT_GT(EditLocationController::degreesDistanceFor(10, 90), 360);

    struct Case {
        const char* what;
        platform::CoordinateRegion in, out;
    };
    const double inf = INFINITY;
    // Centres are held to 90 degrees of latitude and 180 of longitude, extents to 180 and 360. A
    // negative extent loses its sign, a centre that is not a number becomes 0, and such an extent
    // becomes the largest allowed. Values already in range must come out unchanged, as in the
    // first case.
    const Case cases[] = {
        {"ordinary", {{52, 5}, {0.1, 0.2}}, {{52, 5}, {0.1, 0.2}}},
        {"the pole's unbounded longitude", {{90, 5}, {0.09, 1.4e15}}, {{90, 5}, {0.09, 360}}},
        {"infinite", {{-90, 5}, {inf, inf}}, {{-90, 5}, {180, 360}}},
        {"beyond the poles", {{95, 200}, {-0.1, 400}}, {{90, 180}, {0.1, 360}}},
        {"not a number", {{NAN, 5}, {NAN, 1}}, {{0, 5}, {180, 1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto out = EditLocationController::finiteRegion(c.in);
        // An exact comparison is possible because the values are either passed through or replaced
        // by a limit, not recalculated.
        EXPECT_EQ(out, c.out);
        EXPECT_TRUE(platform::regionIsValid(out));
    }
}

TEST_F(LocationMapTest, WithNothingKnownTheNearbyMapShowsTheMiddleOfTheContinent) {
    prepare("");
    showNearby();
    const auto& region = mapView().region();
    // With no place, position or manual position to go by, a fixed centre is used, together with a
    // much wider extent than the usual 10 km.
    EXPECT_EQ(region.center.latitude, 40.0);
    EXPECT_EQ(region.center.longitude, -98.0);
    // 2414 / 111.3 = 21.689. Both extents are equal because the longitude one is worked out at
    // latitude 0; at the centre's latitude of 40 it would be about 28.3.
    EXPECT_NEAR(region.span.latitudeDelta, 21.689128481581314, 1e-12);
    EXPECT_NEAR(region.span.longitudeDelta, 21.689128481581314, 1e-12);   // 2414 km at latitude 0
    EXPECT_TRUE(mapView().lastRegionChangeAnimated());
    EXPECT_TRUE(pins().empty());
    EXPECT_EQ(map->title(), "Nearby");
}

TEST_F(LocationMapTest, AZeroCentreTakesThePositionThenTheManualOneThenTheMeanOfThePlaces) {
    seedPlaces();
    showNearby();
    // The longitude extent is worked out for latitude 40, about 0.117 degrees, and stays so even
    // though the centre found below lies near latitude 52.
    const platform::CoordinateSpan tenKm{kTenKmLatitude, EditLocationController::degreesDistanceFor(10, 40)};
    // No position, no manual one: the mean of the three positioned places.
    const PZCoordinate mean = Location::meanLocationForAllLocations();
    // (52.09 + 52.0 + 52.1) / 3 = 52.063. If the place at 0, 0 were counted, the mean would drop
    // to about 39.05.
    EXPECT_NEAR(mean.latitude, 52.063, 0.001);
    EXPECT_EQ(mapView().region().center, (Coordinate2D{mean.latitude, mean.longitude}));
    EXPECT_EQ(mapView().region().span, tenKm);

    PZPrefs::setManualLocation(Location(48.85, 2.35));
    // A manual position now exists and wins over the mean of the places, which are still in the
    // database.
    map->zoomToLocation(PZCoordinate{0, 0}, tenKm);
    EXPECT_EQ(mapView().region().center, (Coordinate2D{48.85, 2.35}));

    auto held = std::make_shared<Location>(51.5, -0.12);
    held->setTimestamp(platform::Date{clock().now()});
    PZLocationManager::sharedLocation().setLastLocation(held);
    // Latitude 0 alone makes the target count as unknown; the longitude of 7 is not used. The
    // manual position is still set, so this also shows that the held position goes before it.
    map->zoomToLocation(PZCoordinate{0, 7}, tenKm);
    EXPECT_EQ(mapView().region().center, (Coordinate2D{51.5, -0.12}));
}

TEST_F(LocationMapTest, ATargetNearTheLastRegionWithTheSameSpanKeepsThatRegionUnanimated) {
    prepare("");
    showNearby();
    // The order is latitude, longitude, latitude extent, longitude extent. A third of the 0.09
    // extent is 0.03, so a target 0.02 degrees north still counts as near and one 0.031 north does
    // not.
    const PZMapRegion last{52.0, 5.0, 0.09, 0.15};
    PZPrefs::setLastMapDisplayRegion(last);
    struct Case {
        const char* what;
        PZCoordinate target;
        platform::CoordinateSpan span;
        bool keeps;
    };
    // Extents need not be equal to count as the same: a difference of 0.005 passes, one of 0.011
    // does not. The last two cases aim at the exact old centre, so only the extent can decide
    // them.
    const Case cases[] = {
        {"within a third, same span", {52.02, 5.3}, {0.095, 0.155}, true},
        {"just beyond a third", {52.031, 5.0}, {0.09, 0.15}, false},
        {"latitude extent differs", {52.0, 5.0}, {0.101, 0.15}, false},
        {"longitude extent differs", {52.0, 5.0}, {0.09, 0.161}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        map->zoomToLocation(c.target, c.span);
        const auto& region = mapView().region();
        EXPECT_EQ(mapView().lastRegionChangeAnimated(), !c.keeps);
        if (c.keeps) {
            // The map shows the stored region itself, not the requested centre of 52.02, 5.3, so a
            // small change of target does not shift the view.
            EXPECT_EQ(region, (platform::CoordinateRegion{{52.0, 5.0}, {0.09, 0.15}}));
        } else {
            EXPECT_EQ(region.center, (Coordinate2D{c.target.latitude, c.target.longitude}));
            EXPECT_EQ(region.span, c.span);
        }
    }
}

TEST_F(LocationMapTest, APlaceAtThePoleGivesAFiniteRegion) {
    // At latitude 90 the cosine is practically zero, so the longitude extent for 10 km has to be
    // cut down before the map view sees it.
    prepare("INSERT INTO locations (pk, name, lat, lon) VALUES (1, 'Pole', 90, 10)");
    auto pole = Location::findObjectWithID(1);
    showPinMap(pole, EditLocationController::kMapStyleMovePin);
    const auto& region = mapView().region();
    // The region must be put right before it is handed over. Checking only the final region would
    // not do, since a refused one could leave an older valid region in place.
    EXPECT_EQ(mapView().refusedRegionCount(), 0);
    EXPECT_TRUE(std::isfinite(region.span.longitudeDelta));
    EXPECT_LE(region.span.longitudeDelta, 360);
    EXPECT_LE(std::fabs(region.center.latitude), 90);
    EXPECT_TRUE(platform::regionIsValid(region));
}

// --- the nearby map ----------------------------------------------------------------------------------

TEST_F(LocationMapTest, TheNearbyMapShowsEveryPlacedPlaceWithItsTaskCount) {
    seedPlaces();
    showNearby();
    // The order ignores case: by plain byte order 'home' would come after 'Office'. The word is
    // singular only for a count of 1, so zero reads "0 Tasks".
    EXPECT_EQ(pins(), (std::vector<std::string>{"Gym / 2 Tasks", "home / 0 Tasks", "Office / 1 Task"}));
    for (const char* name : {"Gym", "home", "Office"}) {
        SCOPED_TRACE(name);
        auto* pin = dynamic_cast<platform::PinAnnotationView*>(viewOf(name));
        ASSERT_NE(pin, nullptr);
        EXPECT_EQ(pin->pinColor(), platform::PinAnnotationColor::Red);
        EXPECT_TRUE(pin->isEnabled());
        EXPECT_FALSE(pin->isDraggable());
        EXPECT_TRUE(pin->canShowCallout());
        EXPECT_EQ(pin->calloutAccessoryDescription(), "detail");
    }
    EXPECT_TRUE(map->updateCurrentLocation());
    EXPECT_TRUE(PZLocationManager::sharedLocation().updateInProgress());   // a position was asked for
    EXPECT_EQ(map->pinDropButton()->title(), "");
    EXPECT_EQ(map->navigationItem().rightBarButtonItems().size(), 0u);   // no Save on the nearby map
}

TEST_F(LocationMapTest, ACalloutOpensThePlacesListAndTheMapIsLeftAloneUntilItComesBack) {
    seedPlaces();
    showNearby();
    // Kept for comparison: a push onto this map's own stack must not store a region, while the pop
    // at the end of the test must.
    const PZMapRegion before = PZPrefs::lastMapDisplayRegion();
    auto gym = mapView().annotationTitled("Gym");
    ASSERT_NE(gym, nullptr);
    ASSERT_TRUE(mapView().tapAnnotation(gym.get()));
    ASSERT_TRUE(mapView().tapCalloutAccessory(gym.get()));
    runUntilIdle();
    auto* list = dynamic_cast<TodoListViewController*>(tasksStack->topViewController());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->title(), "Gym");
    // The list is identified by type 15 and group 3, the key of the Gym row, so the right place
    // was opened and not merely one with the right title.
    EXPECT_EQ(list->itemDescriptor().displayListType(), 15);
    EXPECT_EQ(list->itemDescriptor().groupID(), 3);
    // This flag separates a disappearance under a list the map opened itself from a real
    // departure. While it is set, the stored region and the map view's delegate are left alone, so
    // the map still works on return.
    EXPECT_TRUE(map->pushing());
    EXPECT_EQ(PZPrefs::lastMapDisplayRegion(), before) << "the disappearance did nothing";
    EXPECT_EQ(mapView().delegate(), map.get());

    ASSERT_TRUE(platform::Driver::back().ok);
    EXPECT_EQ(tasksStack->topViewController(), map.get());
    // Coming back clears the flag. If it stayed set, the pop below would pass for another push,
    // and neither the region would be stored nor the delegate released.
    EXPECT_FALSE(map->pushing());

    // The next disappearance is an ordinary one: the region is kept, the map let go.
    tasksStack->popViewControllerAnimated(false);
    runUntilIdle();
    EXPECT_EQ(mapView().delegate(), nullptr);
    const auto& region = mapView().region();
    // The stored region is the one on show at the pop, flattened into four numbers; it is what a
    // later zoom compares its target with.
    EXPECT_EQ(PZPrefs::lastMapDisplayRegion(), (PZMapRegion{region.center.latitude, region.center.longitude,
                                                            region.span.latitudeDelta, region.span.longitudeDelta}));
}

TEST_F(LocationMapTest, TheFirstUsablePositionMovesTheMapOnce) {
    seedPlaces();
    showNearby();
    ASSERT_TRUE(map->updateCurrentLocation());
    ASSERT_TRUE(mapView().showsUserLocation());
    // The map's own position: a fix rougher than three kilometres does nothing.
    PZLocationManager::sharedLocation().stopMonitoringMovement();   // the service hears none of these
    const auto before = mapView().region();
    // The limit is exclusive: an accuracy of exactly 3000 is already too rough. The request stays
    // open, so a better fix can still move the map.
    LocationServices::deliverFix(platform::LocationFix{48.0, 11.0, 3000, clock().now()});
    EXPECT_TRUE(map->updateCurrentLocation());
    EXPECT_EQ(mapView().region(), before);
    LocationServices::deliverFix(platform::LocationFix{48.137, 11.575, 20, clock().now() + 5});
    // The first usable fix closes the request, and this is what makes the move happen once; fixes
    // that follow find the flag down and are passed over.
    EXPECT_FALSE(map->updateCurrentLocation());
    EXPECT_NEAR(mapView().region().center.latitude, 48.137, 1e-9);
    EXPECT_NEAR(mapView().region().center.longitude, 11.575, 1e-9);

    // Later fixes leave the map where the user put it.
    mapView().setCenterCoordinate(Coordinate2D{47.0, 10.0}, false);
    LocationServices::deliverFix(platform::LocationFix{48.2, 11.6, 20, clock().now() + 10});
    runUntilIdle();
    EXPECT_EQ(mapView().region().center, (Coordinate2D{47.0, 10.0}));

    // The location service's report moves it once more when asked for again.
    map->setUpdateCurrentLocation(true);
    EXPECT_TRUE(PZLocationManager::sharedLocation().updateInProgress());
    mapView().setShowsUserLocation(false);   // only the service reports this time
    LocationServices::deliverFix(platform::LocationFix{45.46, 9.19, 20, clock().now() + 20});
    runUntilIdle();
    EXPECT_FALSE(map->updateCurrentLocation());
    EXPECT_EQ(mapView().region().center, (Coordinate2D{45.46, 9.19}));
    // The notification is posted by hand with an encoded position, in the form the service uses.
    // The request was closed by the report before it, so this second report must change nothing.
    platform::NotificationCenter::defaultCenter().post(
        PZLocationManagerDidUpdateNotification, nullptr,
        {{PZLocationManagerLastLocationKey, platform::Value(Location(44.0, 8.0).encodeWithCoder())}});
    EXPECT_EQ(mapView().region().center, (Coordinate2D{45.46, 9.19}));
}

TEST_F(LocationMapTest, TheMapTypeFollowsThePreferenceAndTheSwitch) {
    prepare("");
    PZPrefs::setMapView(3);
    showNearby();
    EXPECT_EQ(mapView().mapType(), platform::MapType::Hybrid);
    // The preference counts from 1 and the segments from 0: 3 is the third segment, at index 2.
    // The choices below write back 2 for Satellite and 1 for Standard.
    EXPECT_EQ(map->mapStyleControl()->selectedSegmentIndex(), 2);
    ASSERT_TRUE(platform::Driver::chooseSegment("Satellite", "").ok);
    EXPECT_EQ(PZPrefs::mapView(), 2);
    EXPECT_EQ(mapView().mapType(), platform::MapType::Satellite);
    ASSERT_TRUE(platform::Driver::chooseSegment("Standard", "").ok);
    EXPECT_EQ(PZPrefs::mapView(), 1);
    EXPECT_EQ(mapView().mapType(), platform::MapType::Standard);
}

TEST_F(LocationMapTest, APhoneWithRotationLockedKeepsTheMapUpright) {
    auto screen = EditLocationController::showLocationController();
    using platform::InterfaceOrientation;
    EXPECT_TRUE(screen->shouldAutorotateToInterfaceOrientation(InterfaceOrientation::LandscapeLeft));
    PZPrefs::setLockRotation(true);
    // The lock refuses landscape only on a phone: portrait is still allowed, and the tablet below
    // turns freely with the same preference set.
    EXPECT_FALSE(screen->shouldAutorotateToInterfaceOrientation(InterfaceOrientation::LandscapeLeft));
    EXPECT_TRUE(screen->shouldAutorotateToInterfaceOrientation(InterfaceOrientation::Portrait));
    platform::Device::setKind(platform::DeviceKind::Tablet);
    EXPECT_TRUE(screen->shouldAutorotateToInterfaceOrientation(InterfaceOrientation::LandscapeLeft));
    // The device kind is shared by the whole process and must be put back. The checks above are
    // EXPECTs, so this line is reached even when one fails.
    platform::Device::setKind(platform::DeviceKind::Phone);
}

TEST_F(LocationMapTest, TheSavedStateNamesTheMapAndARestoreOpensTheListOverIt) {
    seedPlaces();
    showNearby();
    auto state = map->controllerState();
    ASSERT_TRUE(state);
    EXPECT_EQ(state->type(), StateItem::LocationMap);
    EXPECT_EQ(state->fieldType(), 3);
    // The row id is the group id the map was opened with, -2 for the nearby list. A pin map has no
    // such group and reports 0.
    EXPECT_EQ(state->rowid(), -2);
    EXPECT_EQ(state->title(), "Nearby");

    auto pin = EditLocationController::editLocationController();
    pin->setMapStyle(EditLocationController::kMapStyleNewPin);
    EXPECT_EQ(pin->controllerState()->rowid(), 0);
    EXPECT_EQ(pin->controllerState()->fieldType(), 4);

    PZPrefs::setStartPageName("WhereverIWas");
    auto item = AppState::groupListWithType(15, 1);
    item.setTitle(std::string("Office"));
    // Only the describing screen is passed, so the saved state consists of the Office list alone
    // and the map has one step to restore.
    AppState::sharedAppState().saveState({std::make_shared<Described>(item)}, nullptr);
    AppState::sharedAppState().resetRestore();
    ASSERT_TRUE(AppState::sharedAppState().restoring());
    // The map takes the waiting step and pushes the list on its own stack. As nothing is left
    // after it, restoring ends, which the last check confirms.
    map->restore();
    runUntilIdle();
    auto* list = dynamic_cast<TodoListViewController*>(tasksStack->topViewController());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->itemDescriptor().groupID(), 1);
    EXPECT_EQ(list->itemDescriptor().displayListType(), 15);
    EXPECT_FALSE(AppState::sharedAppState().restoring());
}

// --- the pin of a place ------------------------------------------------------------------------------

TEST_F(LocationMapTest, ANewPlaceGetsItsPinDroppedAtTheCentreAndSaveWritesTheRecordOnly) {
    seedPlaces();
    // This place is new and exists only in memory, with row id 0 and an empty name; the map
    // therefore shows its pin under a placeholder title.
    auto place = Location::groupWithName("");
    showPinMap(place, EditLocationController::kMapStyleNewPin);
    EXPECT_EQ(map->pinButtonState(), EditLocationController::kPinButtonDrop);
    EXPECT_EQ(map->pinDropButton()->accessibilityLabel(), "Drop Pin");
    EXPECT_FALSE(map->locationToEditPinIsOnMap());
    // The others show, red and not to be touched.
    EXPECT_EQ(pins().size(), 3u);
    ASSERT_NE(viewOf("Gym"), nullptr);
    EXPECT_FALSE(viewOf("Gym")->isEnabled());
    EXPECT_EQ(viewOf("Gym")->calloutAccessoryDescription(), "");

    // The drop uses the centre of the map, so the centre is set without animation and is final
    // before the button is pressed.
    mapView().setCenterCoordinate(Coordinate2D{52.05, 5.05}, false);
    ASSERT_TRUE(platform::Driver::tapTitled("Drop Pin").ok);
    EXPECT_TRUE(map->locationToEditPinIsOnMap());
    EXPECT_EQ(map->pinDropButton()->accessibilityLabel(), "Remove Pin");
    EXPECT_FALSE(map->pinDropButton()->isEnabled()) << "until the pin is selected";
    auto* pin = dynamic_cast<platform::PinAnnotationView*>(viewOf("Dropped Pin"));
    ASSERT_NE(pin, nullptr);
    EXPECT_EQ(pin->pinColor(), platform::PinAnnotationColor::Green);
    EXPECT_TRUE(pin->isDraggable());
    EXPECT_TRUE(pin->animatesDrop());
    // A short timer selects the dropped pin, and only then does the button work again, now as
    // Remove. Waiting 0.6 seconds lets it fire.
    ASSERT_TRUE(platform::Driver::wait(0.6).ok);
    EXPECT_TRUE(map->pinDropButton()->isEnabled());
    EXPECT_TRUE(pin->isSelected());

    ASSERT_TRUE(platform::Driver::tapTitled("Save").ok);
    EXPECT_EQ(saved, 1);
    EXPECT_EQ(place->lat(), 52.05);
    EXPECT_EQ(place->lon(), 5.05);
    EXPECT_EQ(place->name().value_or(""), "") << "the placeholder name stays on the map";
    EXPECT_EQ(place->rowid(), 0u) << "the opener saves";
    ASSERT_NE(savedLocation, nullptr);
    EXPECT_EQ(savedLocation->name(), "Gym");   // the first of the places listed
}

TEST_F(LocationMapTest, RemovingAPlacedPinAndSavingWritesZeroZero) {
    seedPlaces();
    auto office = Location::findObjectWithID(1);
    showPinMap(office, EditLocationController::kMapStyleMovePin);
    EXPECT_TRUE(map->locationToEditPinIsOnMap());
    EXPECT_EQ(map->pinButtonState(), EditLocationController::kPinButtonRemove);
    EXPECT_NEAR(mapView().region().center.latitude, 52.09, 1e-9);
    auto* pin = viewOf("Office");
    ASSERT_NE(pin, nullptr);
    EXPECT_TRUE(pin->isDraggable());
    EXPECT_EQ(dynamic_cast<platform::PinAnnotationView*>(pin)->pinColor(), platform::PinAnnotationColor::Green);
    ASSERT_NE(map->annotations().front(), nullptr);
    // The map edits a copy of the place, not the record itself. Comparing pointers shows that the
    // copy is the object behind the pin.
    EXPECT_EQ(map->annotations().front(), map->editableLocation()) << "the edited place heads the list";

    ASSERT_TRUE(platform::Driver::tapTitled("Remove Pin").ok);
    EXPECT_FALSE(map->locationToEditPinIsOnMap());
    EXPECT_EQ(viewOf("Office"), nullptr);
    // Removal is expressed as position 0, 0 on the copy, the same value that marks a place without
    // a position.
    EXPECT_TRUE(map->editableLocation()->isZero());
    EXPECT_EQ(office->lat(), 52.09) << "the record waits for Save";

    ASSERT_TRUE(platform::Driver::tapTitled("Save").ok);
    EXPECT_EQ(office->lat(), 0);
    EXPECT_EQ(office->lon(), 0);
    // The row is read straight from the database because the object in memory already says 0; Save
    // changes the object only.
    auto stored = PlinkoraDB::sharedDB().findBySQL("SELECT lat FROM locations WHERE pk=1");
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0]["lat"].stringValue(), "52.09") << "nothing saved here";
}

// The copy's address is looked up after a move; one that arrives after
// Save, once the opener saved the place, reaches the stored place.
TEST_F(LocationMapTest, AnAddressArrivingAfterSaveReachesTheSavedPlace) {
    seedPlaces();
    auto office = Location::findObjectWithID(1);
    showPinMap(office, EditLocationController::kMapStyleMovePin);
    ASSERT_TRUE(mapView().dragAnnotation(mapView().annotationTitled("Office").get(), Coordinate2D{52.3, 5.3}));
    // The move has asked for an address, and the answer is held back so that it can be given after
    // Save.
    ASSERT_EQ(LocationServices::pendingGeocodes(), 1u);
    ASSERT_TRUE(platform::Driver::tapTitled("Save").ok);
    ASSERT_EQ(saved, 1);
    // The fixture's delegate only counts, so the test must do the opener's save. It comes before
    // the answer, since the case is an address that reaches a place already stored.
    office->save();   // as the opener does
    ASSERT_TRUE(LocationServices::answerGeocode(std::vector<std::string>{"Stationsplein 1", "Utrecht"}));
    runUntilIdle();
    EXPECT_EQ(office->geocode(), "Stationsplein 1, Utrecht");
    auto stored = PlinkoraDB::sharedDB().findBySQL("SELECT geocode, lat FROM locations WHERE pk=1");
    ASSERT_EQ(stored.size(), 1u);
    // Nothing calls save() after the answer, so the arriving address must write itself to the row.
    // The new latitude beside it shows that it did not bring back the old position.
    EXPECT_EQ(stored[0]["geocode"].stringValue(), "Stationsplein 1, Utrecht");
    EXPECT_EQ(stored[0]["lat"].stringValue(), "52.3");
}

TEST_F(LocationMapTest, CancelOnlyTellsTheDelegate) {
    seedPlaces();
    auto office = Location::findObjectWithID(1);
    showPinMap(office, EditLocationController::kMapStyleMovePin);
    ASSERT_TRUE(mapView().dragAnnotation(mapView().annotationTitled("Office").get(), Coordinate2D{52.3, 5.3}));
    ASSERT_TRUE(platform::Driver::tapTitled("Cancel").ok);
    EXPECT_EQ(cancelled, 1);
    EXPECT_EQ(saved, 0);
    // The drag moved only the copy, so Cancel has nothing to undo in the record.
    EXPECT_EQ(office->lat(), 52.09);
    EXPECT_EQ(office->lon(), 5.12);
}

TEST_F(LocationMapTest, TheManualPositionIsStoredAtEveryDropRemovalAndDragEnd) {
    prepare("");
    auto manual = std::make_shared<Location>(0, 0);
    manual->setRowid(0xFFFFFFFF);   // the manual position
    manual->setName(std::string("Manual Location"));
    PZPrefs::setUseLocationManager(false);
    showPinMap(manual, EditLocationController::kMapStyleNewPin);

    mapView().setCenterCoordinate(Coordinate2D{45.5, 9.2}, false);
    // The button's method is called directly, which needs no wait for the button to be enabled
    // again after the drop. The same method drops or removes, depending on whether the pin is on
    // the map.
    map->dropPinPressed();
    EXPECT_EQ(PZPrefs::manualLocation()->coordinate().latitude, 45.5);
    EXPECT_EQ(PZPrefs::manualLocation()->coordinate().longitude, 9.2);

    ASSERT_TRUE(mapView().dragAnnotation(mapView().annotationTitled("Manual Location").get(), Coordinate2D{45.6, 9.3}));
    EXPECT_EQ(PZPrefs::manualLocation()->lat(), 45.6);
    EXPECT_EQ(PZPrefs::manualLocation()->lon(), 9.3);

    // A cancelled drag stores it too (where it stayed).
    ASSERT_TRUE(mapView().dragAnnotation(mapView().annotationTitled("Manual Location").get(), Coordinate2D{1, 1}, true));
    EXPECT_EQ(PZPrefs::manualLocation()->lat(), 45.6);

    map->dropPinPressed();   // removal
    // Removal is stored at once as well, as 0, 0, so the earlier manual position does not survive
    // in the preferences.
    EXPECT_TRUE(PZPrefs::manualLocation()->isZero());
    EXPECT_EQ(saved, 0) << "all before Save";
}

TEST_F(LocationMapTest, WithAutomaticLocationOffTheManualPositionShowsAsTheUsersPosition) {
    seedPlaces();
    PZPrefs::setUseLocationManager(false);
    PZPrefs::setManualLocation(Location(52.2, 5.2));
    auto office = Location::findObjectWithID(1);
    showPinMap(office, EditLocationController::kMapStyleMovePin);
    auto* here = viewOf("User Location");
    ASSERT_NE(here, nullptr);
    // The position has a reuse identifier of its own, so a view made for it is not handed out
    // again for a place's pin.
    EXPECT_EQ(here->reuseIdentifier(), "loc2");
    EXPECT_FALSE(here->isEnabled());
    EXPECT_TRUE(here->canShowCallout());
    // The map's own display of the user is off, so the annotation found above must be the one the
    // screen added from the preferences.
    EXPECT_FALSE(mapView().showsUserLocation());
    // Appearing again adds it no second time.
    map->viewWillAppear(false);
    int shown = 0;
    for (const auto& a : mapView().annotations()) shown += a->title() == "User Location";
    EXPECT_EQ(shown, 1);
}

TEST_F(LocationMapTest, ADragStartTakesThePlacesCirclesOffTheMap) {
    seedPlaces();
    auto office = Location::findObjectWithID(1);
    showPinMap(office, EditLocationController::kMapStyleMovePin);
    auto copy = map->editableLocation();
    // The copy only describes its circles by centre and radius, while the map holds separate
    // overlay objects. The two must be matched by value, not by pointer.
    copy->setOverlay(std::make_shared<PZMapCircle>(PZMapCircle{{52.09, 5.12}, 500}));
    copy->setOverlay2(std::make_shared<PZMapCircle>(PZMapCircle{{52.09, 5.12}, 900}));
    auto red = std::make_shared<RedCircle>(Coordinate2D{52.09, 5.12}, 500);
    auto green = std::make_shared<GreenCircle>(Coordinate2D{52.09, 5.12}, 900);
    // This circle has the same type and radius as the red one but lies at Gym's position, so only
    // the centre tells them apart, and it must survive the drag.
    auto other = std::make_shared<RedCircle>(Coordinate2D{52.1, 5.1}, 500);
    for (const auto& o : {std::shared_ptr<platform::MapOverlay>(red), std::shared_ptr<platform::MapOverlay>(green),
                          std::shared_ptr<platform::MapOverlay>(other)})
        mapView().addOverlay(o);
    auto* redView = mapView().viewForOverlay(red.get());
    ASSERT_NE(redView, nullptr);
    EXPECT_EQ(redView->fillColor(), platform::Color::redColor().withAlpha(0.2));
    EXPECT_EQ(redView->strokeColor(), platform::Color::redColor());
    EXPECT_EQ(redView->lineWidth(), 1);
    ASSERT_NE(mapView().viewForOverlay(green.get()), nullptr);
    EXPECT_EQ(mapView().viewForOverlay(green.get())->strokeColor(), platform::Color::rgba(0, 1, 0));

    ASSERT_TRUE(mapView().dragAnnotation(mapView().annotationTitled("Office").get(), Coordinate2D{52.2, 5.2}));
    EXPECT_EQ(mapView().overlays().size(), 1u);
    EXPECT_EQ(mapView().overlays().front(), other);
    EXPECT_EQ(copy->overlay(), nullptr);
    EXPECT_EQ(copy->overlay2(), nullptr);
    EXPECT_EQ(copy->lat(), 52.2);
}

TEST_F(LocationMapTest, AScreenGoneLeavesNoObserverNoDelegateAndNoTimerBehind) {
    seedPlaces();
    auto office = Location::findObjectWithID(1);
    showPinMap(office, EditLocationController::kMapStyleMovePin);
    // A weak reference does not keep the map view alive, so it can show whether anything else
    // still does once the screen is gone.
    std::weak_ptr<platform::MapView> shownMap = map->mapView();
    map->dropPinPressed();   // a selection timer armed
    stackRoot->dismissModalViewControllerAnimated(false);
    runUntilIdle();
    // The dismissal gives up the presenting side's reference, and the run loop finishes what was
    // queued. Only then is the fixture's own released, which should destroy the controller and its
    // map view.
    map.reset();
    EXPECT_TRUE(shownMap.expired());
    // A fix and the timer's time pass without a screen to tell.
    PZLocationManager::sharedLocation().updateCurrentLocation();
    LocationServices::deliverFix(platform::LocationFix{52.0, 5.0, 10, clock().now()});
    // The wait is well beyond the 0.6 seconds that suffice for the selection timer elsewhere, so a
    // timer left running would fire here on a destroyed screen.
    ASSERT_TRUE(platform::Driver::wait(2).ok);
}

}  // namespace
