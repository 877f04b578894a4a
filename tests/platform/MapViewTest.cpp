// The map view stand-in: region, annotations and their views, drags,
// callouts, the user's position, overlays and the finish-loading event.

#include "platform/MapView.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/Window.hpp"
#include "tests/platform/ToolkitFixture.hpp"

using namespace platform;

namespace {

// Exercises MapView directly, with a Recorder as its delegate where callbacks matter. The map asks
// the Recorder for pin and overlay views and reports drags, callout taps, position fixes and
// loading to it, and the tests compare those records with the map's own state. Pin views are made
// only once the map is in a window, so tests that need them call windowWith first. The
// finish-loading report also needs a turn of the run loop.
struct MapViewPlace : MapAnnotation {
    MapViewPlace(std::string t, double lat, double lon) : name(std::move(t)), where{lat, lon} {}
    Coordinate2D coordinate() const override { return where; }
    std::string title() const override { return name; }
    std::string subtitle() const override { return "2 Tasks"; }
    void setCoordinate(Coordinate2D c) override { where = c; }
    std::string name;
    Coordinate2D where;
};

// A type of its own, so that the delegate can tell it from a plain MapCircle with a cast.
struct Circle : MapCircle {
    using MapCircle::MapCircle;
};

// A delegate as a map screen writes one: green draggable pins for editable
// places, a detail button, and a record of what it heard.
struct Recorder : MapViewDelegate {
    // Compared by pointer. While it is null, no pin matches and they all come out red and fixed.
    std::shared_ptr<MapAnnotation> editable;
    std::vector<std::string> heard;
    int loaded = 0;
    // Counts requests for pin views, which shows whether the map asks more than once for the same
    // annotation.
    int asked = 0;

    // Tries a reusable view first; the cast gives null when there is none, or when it is not a pin
    // view. A reused view was set up for another annotation, so the annotation, colour and
    // draggable flag are set on both paths. Otherwise a reused green pin could stay green and
    // draggable for a place that is not editable.
    MapAnnotationViewRef mapViewViewForAnnotation(MapView& map, const MapAnnotationRef& a) override {
        ++asked;
        auto v = std::dynamic_pointer_cast<PinAnnotationView>(map.dequeueReusableAnnotationViewWithIdentifier("loc"));
        if (!v) v = std::make_shared<PinAnnotationView>(a, "loc");
        v->setAnnotation(a);
        v->setCanShowCallout(true);
        v->setRightCalloutAccessoryView(Button::buttonWithType(ButtonType::DetailDisclosure));
        bool edit = a == editable;
        v->setPinColor(edit ? PinAnnotationColor::Green : PinAnnotationColor::Red);
        v->setDraggable(edit);
        return v;
    }
    // Returning null leaves the overlay on the map without a view.
    MapOverlayViewRef mapViewViewForOverlay(MapView&, const MapOverlayRef& o) override {
        if (!std::dynamic_pointer_cast<Circle>(o)) return nullptr;
        auto v = std::make_shared<MapCircleView>(o);
        v->setLineWidth(1);
        return v;
    }
    // Records old and new state, so a test can see that each step starts where the last one ended.
    void mapViewAnnotationViewDidChangeDragState(MapView&, MapAnnotationView& v, AnnotationViewDragState now,
                                                 AnnotationViewDragState old) override {
        heard.push_back("drag " + std::to_string(int(old)) + ">" + std::to_string(int(now)) + " " +
                        v.annotation()->title());
    }
    // Reads the location without a check, so a fix must be present whenever this is called.
    void mapViewDidUpdateUserLocation(MapView&, MapUserLocation& u) override {
        heard.push_back("user " + std::to_string(u.location()->horizontalAccuracy));
    }
    void mapViewAnnotationViewCalloutAccessoryControlTapped(MapView&, MapAnnotationView& v, Control&) override {
        heard.push_back("callout " + v.annotation()->title());
    }
    void mapViewDidFinishLoadingMap(MapView&) override { ++loaded; }
};

class MapViewTest : public ToolkitFixture {
protected:
    std::shared_ptr<MapView> map = std::make_shared<MapView>(Rect(0, 0, 320, 400));
    Recorder rec;
    std::shared_ptr<MapViewPlace> home = std::make_shared<MapViewPlace>("Home", 40, -98);
    std::shared_ptr<MapViewPlace> work = std::make_shared<MapViewPlace>("Work", 41, -97);
};

}  // namespace

TEST_F(MapViewTest, KeepsTheRegionAndWhetherItWasAnimatedAndRefusesInvalidOnes) {
    CoordinateRegion r{{40, -98}, {0.0898, 0.1174}};
    EXPECT_TRUE(map->setRegion(r, true));
    EXPECT_EQ(map->region(), r);
    EXPECT_TRUE(map->lastRegionChangeAnimated());
    // Leaves a known state, unanimated, for the refusals below. They all ask for animation, so a
    // refused call that still changed the flag would show.
    EXPECT_TRUE(map->setRegion({{10, 20}, {1, 1}}, false));
    EXPECT_FALSE(map->lastRegionChangeAnimated());

    const double inf = std::numeric_limits<double>::infinity();
    // Each entry breaks one limit: an infinite span, latitude 91, longitude 181, spans of 181 and
    // 361 degrees, a negative span, and a centre that is not a number. That last one compares
    // false with everything, so a plain "is it too large" test would let it through.
    const CoordinateRegion bad[] = {
        {{40, -98}, {1, inf}}, {{91, 0}, {1, 1}}, {{0, 181}, {1, 1}},
        {{0, 0}, {181, 1}},    {{0, 0}, {1, 361}}, {{0, 0}, {-1, 1}},
        {{std::nan(""), 0}, {1, 1}},
    };
    for (const auto& b : bad) EXPECT_FALSE(map->setRegion(b, true));
    EXPECT_EQ(map->refusedRegionCount(), 7);
    EXPECT_EQ(map->region(), (CoordinateRegion{{10, 20}, {1, 1}}));
    EXPECT_FALSE(map->lastRegionChangeAnimated());

    // Moves the centre and keeps the 1 by 1 span.
    EXPECT_TRUE(map->setCenterCoordinate({12, 22}, true));
    EXPECT_EQ(map->region(), (CoordinateRegion{{12, 22}, {1, 1}}));
}

TEST_F(MapViewTest, ConvertsPointsAndCoordinatesOverTheRegion) {
    // Over 320 by 400 points this gives 0.0125 degrees of longitude and 0.005 degrees of latitude
    // per point.
    map->setRegion({{40, -98}, {2, 4}}, false);
    // A null view means the point is in the map's own coordinates, where (160, 200) is the middle.
    Coordinate2D centre = map->convertPointToCoordinate({160, 200}, nullptr);
    EXPECT_DOUBLE_EQ(centre.latitude, 40);
    EXPECT_DOUBLE_EQ(centre.longitude, -98);
    // Latitude grows upwards while y grows downwards, so the top edge is 40 + 1 and the left edge
    // is -98 - 2.
    Coordinate2D topLeft = map->convertPointToCoordinate({0, 0}, nullptr);
    EXPECT_DOUBLE_EQ(topLeft.latitude, 41);
    EXPECT_DOUBLE_EQ(topLeft.longitude, -100);
    // One degree east is 80 points, so x is 160 + 80 = 240. Half a degree south is 100 points, so
    // y is 200 + 100 = 300.
    Point p = map->convertCoordinateToPoint({39.5, -97}, nullptr);
    EXPECT_DOUBLE_EQ(p.x, 240);
    EXPECT_DOUBLE_EQ(p.y, 300);
    // Through another view: the map sits 44 points down in the window.
    map->setFrame(Rect(0, 44, 320, 400));
    auto w = windowWith(map);
    // Window y 244 less the map's offset of 44 is 200, the map's middle again.
    Coordinate2D c = map->convertPointToCoordinate({160, 244}, w.get());
    EXPECT_DOUBLE_EQ(c.latitude, 40);
}

TEST_F(MapViewTest, MakesViewsThroughTheDelegateOnceInAWindowAndReusesThem) {
    map->setDelegate(&rec);
    rec.editable = home;
    map->addAnnotations({home, work});
    map->addAnnotation(home);  // once only
    EXPECT_EQ(map->annotations().size(), 2u);
    EXPECT_EQ(map->viewForAnnotation(home.get()), nullptr);  // not in a window yet

    auto w = windowWith(map);
    auto* hv = dynamic_cast<PinAnnotationView*>(map->viewForAnnotation(home.get()));
    ASSERT_NE(hv, nullptr);
    EXPECT_EQ(hv->pinColor(), PinAnnotationColor::Green);
    EXPECT_TRUE(hv->isDraggable());
    EXPECT_EQ(hv->pinDescription(), "green pin");
    EXPECT_EQ(hv->calloutAccessoryDescription(), "detail");
    // One request for each annotation: adding home twice and looking up its view caused no more.
    EXPECT_EQ(rec.asked, 2);

    // Kept only to compare addresses later. Removing the annotation makes its view available to
    // the delegate's dequeue call.
    MapAnnotationView* wv = map->viewForAnnotation(work.get());
    map->removeAnnotation(work);
    EXPECT_FALSE(map->containsAnnotation(work.get()));
    // The map is already in a window, so adding this pin asks the delegate for a view at once.
    auto again = std::make_shared<MapViewPlace>("Shop", 40.5, -98);
    map->addAnnotation(again);
    EXPECT_EQ(map->viewForAnnotation(again.get()), wv);  // the removed pin's view, reused
    EXPECT_EQ(map->annotationTitled("Shop"), again);

    // No delegate view: the map's own red pin.
    map->setDelegate(nullptr);
    auto plain = std::make_shared<MapViewPlace>("Plain", 39, -99);
    map->addAnnotation(plain);
    EXPECT_EQ(map->viewForAnnotation(plain.get())->pinDescription(), "red pin");
    map->removeAllAnnotations();
    EXPECT_TRUE(map->annotations().empty());
}

TEST_F(MapViewTest, SelectsOnePinAtATimeAndOpensItsCallout) {
    map->setDelegate(&rec);
    map->addAnnotations({home, work});
    auto w = windowWith(map);
    EXPECT_TRUE(map->tapAnnotation(home.get()));
    EXPECT_TRUE(map->viewForAnnotation(home.get())->isCalloutShown());
    // Selecting work takes the selection away from home, whose callout closes with it.
    map->selectAnnotation(work.get(), true);
    ASSERT_EQ(map->selectedAnnotations().size(), 1u);
    EXPECT_EQ(map->selectedAnnotations()[0], work);
    EXPECT_FALSE(map->viewForAnnotation(home.get())->isSelected());

    // A callout button is only there while its callout is open.
    EXPECT_FALSE(map->tapCalloutAccessory(home.get()));
    EXPECT_TRUE(map->tapCalloutAccessory(work.get()));
    // The refused tap on home must not have reached the delegate, so only Work is recorded.
    EXPECT_EQ(rec.heard, std::vector<std::string>{"callout Work"});

    // A disabled pin cannot be tapped.
    map->deselectAnnotation(work.get(), false);
    map->viewForAnnotation(work.get())->setEnabled(false);
    EXPECT_FALSE(map->tapAnnotation(work.get()));
    EXPECT_TRUE(map->selectedAnnotations().empty());
}

TEST_F(MapViewTest, ReportsEveryDragStateAndMovesOnlyAnEndedDrag) {
    map->setDelegate(&rec);
    // Must be set before the map enters a window, because the views take their draggable flag from
    // it when they are made.
    rec.editable = home;
    map->addAnnotations({home, work});
    auto w = windowWith(map);
    EXPECT_FALSE(map->dragAnnotation(work.get(), {1, 1}));  // red pins stay put

    // The last argument cancels the drag: the states are still reported, but the coordinate is not
    // written.
    EXPECT_TRUE(map->dragAnnotation(home.get(), {40.1, -98.1}, true));
    EXPECT_EQ(home->where, (Coordinate2D{40, -98}));
    EXPECT_TRUE(map->dragAnnotation(home.get(), {40.2, -98.2}));
    EXPECT_EQ(home->where, (Coordinate2D{40.2, -98.2}));
    // State 3 marks the cancelled drag and 4 the ended one, and both return to 0. Work's refused
    // drag left no entry at all.
    EXPECT_EQ(rec.heard, (std::vector<std::string>{"drag 0>1 Home", "drag 1>2 Home", "drag 2>3 Home",
                                                   "drag 3>0 Home", "drag 0>1 Home", "drag 1>2 Home",
                                                   "drag 2>4 Home", "drag 4>0 Home"}));
    EXPECT_FALSE(map->dragAnnotation(home.get(), {95, 0}));  // not a place on earth

    // A switch for the whole class: home's view is still marked draggable, yet its drag is now
    // refused.
    MapAnnotationView::setDraggingSupported(false);
    EXPECT_FALSE(map->dragAnnotation(home.get(), {40, -98}));
}

TEST_F(MapViewTest, FinishesLoadingOnceAfterItFirstIsInAWindow) {
    map->setDelegate(&rec);
    // Running the loop outside a window must not finish loading.
    loop().runUntilIdle();
    EXPECT_EQ(rec.loaded, 0);
    auto w = windowWith(map);
    // Entering the window is not enough by itself; the report comes when the loop next runs.
    EXPECT_EQ(rec.loaded, 0);
    loop().runUntilIdle();
    EXPECT_EQ(rec.loaded, 1);
    EXPECT_TRUE(map->hasFinishedLoading());
    // Taking the map out and putting it back must not report loading a second time.
    map->removeFromSuperview();
    w->addSubview(map);
    loop().runUntilIdle();
    EXPECT_EQ(rec.loaded, 1);
}

TEST_F(MapViewTest, HearsTheDevicesFixesOnlyWhileShowingTheUserLocation) {
    map->setDelegate(&rec);
    LocationServices::setEnabled(true);
    // Location services are on, but the map is not showing the user, so this fix is not passed on.
    LocationServices::deliverFix({40, -98, 50, 1000});
    EXPECT_TRUE(rec.heard.empty());
    map->setShowsUserLocation(true);
    EXPECT_TRUE(map->userLocation()->isUpdating());
    LocationServices::deliverFix({40.5, -98.5, 65, 1001});
    loop().runUntilIdle();
    ASSERT_EQ(rec.heard.size(), 1u);
    EXPECT_EQ(map->userLocation()->coordinate(), (Coordinate2D{40.5, -98.5}));
    // Covers latitude 39 to 41 and longitude -99 to -97, so the fix at 40.5, -98.5 is in view.
    map->setRegion({{40, -98}, {2, 2}}, false);
    EXPECT_TRUE(map->isUserLocationVisible());
    map->setShowsUserLocation(false);
    LocationServices::deliverFix({41, -98, 65, 1002});
    loop().runUntilIdle();
    EXPECT_EQ(rec.heard.size(), 1u);
    // The region has not moved, so it is turning the user location off that makes it invisible.
    EXPECT_FALSE(map->isUserLocationVisible());
}

TEST_F(MapViewTest, AsksForOverlayViewsOnlyWhereOverlaysAreSupported) {
    map->setDelegate(&rec);
    // Both circles share a centre, and the delegate decides by type alone. The map is in no window
    // here, yet red gets its view, unlike a pin.
    auto red = std::make_shared<Circle>(Coordinate2D{40, -98}, 300);
    auto other = std::make_shared<MapCircle>(Coordinate2D{40, -98}, 100);
    map->addOverlay(red);
    map->addOverlay(other);
    ASSERT_EQ(map->overlays().size(), 2u);
    ASSERT_NE(map->viewForOverlay(red.get()), nullptr);
    EXPECT_EQ(map->viewForOverlay(red.get())->lineWidth(), 1);
    EXPECT_EQ(map->viewForOverlay(other.get()), nullptr);
    map->removeOverlay(red);
    EXPECT_EQ(map->overlays().size(), 1u);

    MapView::setOverlaysSupported(false);
    // Red was removed above, so the unchanged count means the add was ignored, not that it was a
    // duplicate.
    map->addOverlay(red);
    EXPECT_EQ(map->overlays().size(), 1u);
}
