// The map in the terminal: the renderer draws its region, type and pins
// (and the screen's own toolbar below it); the driver's map commands move the
// centre, tap and drag pins and tap a callout's button.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "platform/Driver.hpp"
#include "platform/MapView.hpp"
#include "platform/NavigationController.hpp"
#include "platform/ScreenRenderer.hpp"
#include "platform/TerminalSession.hpp"
#include "platform/Window.hpp"
#include "tests/platform/ToolkitFixture.hpp"

using namespace platform;

namespace {

// Drives a map screen with text commands and checks the drawn text, the pins' coordinates and the
// screen's own log. The fixture puts a MapScreen in a navigation controller and a key window, then
// lets the run loop settle, because commands and renderer work on what is on screen. Commands go
// through Driver::run, or through TerminalSession::run as a script. Their effects come back
// through the delegate callbacks and button handlers, which append to the log, and through the
// coordinate that a finished drag writes into a place. Both tests run once for each toolbar
// layout.
struct Place : MapAnnotation {
    Place(std::string t, std::string s, double lat, double lon) : name(std::move(t)), sub(std::move(s)), where{lat, lon} {}
    Coordinate2D coordinate() const override { return where; }
    std::string title() const override { return name; }
    std::string subtitle() const override { return sub; }
    void setCoordinate(Coordinate2D c) override { where = c; }
    std::string name, sub;
    Coordinate2D where;
};

// A map screen as the application builds one: the map over the screen, a
// toolbar of its own at the bottom with the pin button (a picture with a
// spoken label), a flexible space and the map type switch.
class MapScreen : public ViewController, public MapViewDelegate {
public:
    explicit MapScreen(bool toolbarOverMap) : overMap_(toolbarOverMap) { setTitle("Nearby"); }

    std::shared_ptr<MapView> map;
    std::shared_ptr<Toolbar> toolbar;
    std::shared_ptr<SegmentedControl> types;
    // The map is given home before shop, so home is pin #1 and shop is pin #2 in the drawing and
    // in commands. Swapping them would break the tests that use numbers.
    std::shared_ptr<Place> home = std::make_shared<Place>("Home", "1 Task", 40, -98);
    std::shared_ptr<Place> shop = std::make_shared<Place>("Corner Shop", "0 Tasks", 40.01, -98.02);
    // Filled by the pin button, the drag callback and the callout callback in the order they fire.
    // Tests compare it whole, so they clear it between phases.
    std::vector<std::string> log;

    void loadView() override {
        auto v = std::make_shared<View>(Rect(0, 0, 320, 416));
        // The toolbar starts at y 372 and is 44 high. A map of 372 ends exactly where it begins,
        // while one of 416 runs on beneath it to the bottom of the view.
        map = std::make_shared<MapView>(Rect(0, 0, 320, overMap_ ? 416 : 372));
        map->setDelegate(this);
        map->addAnnotations({home, shop});
        // Half the span is about 0.045 by 0.059 degrees, so the shop, 0.01 north and 0.02 west of
        // the centre, lies inside the region with home.
        map->setRegion({{40, -98}, {0.08985, 0.11741}}, false);
        v->addSubview(map);
        toolbar = std::make_shared<Toolbar>();
        toolbar->setFrame(Rect(0, 372, 320, 44));
        auto pin = std::make_shared<BarButtonItem>(Image::imageWithSize({20, 20}, 1, "loc_pin_button.png"),
                                                   BarButtonItemStyle::Plain,
                                                   [this](BarButtonItem&) { log.push_back("drop pin"); });
        // The button has only a picture, so this label is the text the renderer prints as [Drop
        // Pin] and the name that the tap command looks for.
        pin->setAccessibilityLabel("Drop Pin");
        types = std::make_shared<SegmentedControl>(std::vector<std::string>{"Standard", "Satellite", "Hybrid"});
        types->setSelectedSegmentIndex(0);
        // The segment index is cast straight to MapType, so the titles must stay in the order of
        // that enum: index 2, Hybrid, has to give MapType::Hybrid.
        types->addTarget(this, [this](Control& c) {
            map->setMapType(static_cast<MapType>(static_cast<SegmentedControl&>(c).selectedSegmentIndex()));
        }, ControlEventValueChanged);
        toolbar->setItems({pin, std::make_shared<BarButtonItem>(BarButtonSystemItem::FlexibleSpace),
                           std::make_shared<BarButtonItem>(types)});
        v->addSubview(toolbar);
        setView(v);
    }

    // Home is recognised by pointer, not by title, and is the only pin that is green and
    // draggable. The shop therefore serves as the pin whose drag is refused.
    MapAnnotationViewRef mapViewViewForAnnotation(MapView&, const MapAnnotationRef& a) override {
        auto v = std::make_shared<PinAnnotationView>(a, "loc");
        v->setCanShowCallout(true);
        v->setRightCalloutAccessoryView(Button::buttonWithType(ButtonType::DetailDisclosure));
        v->setPinColor(a == home ? PinAnnotationColor::Green : PinAnnotationColor::Red);
        v->setDraggable(a == home);
        return v;
    }
    // Logs only the new state, as its number, so one completed drag of home leaves 1, 2, 4, 0.
    void mapViewAnnotationViewDidChangeDragState(MapView&, MapAnnotationView& v, AnnotationViewDragState now,
                                                 AnnotationViewDragState) override {
        log.push_back(v.annotation()->title() + " drag " + std::to_string(int(now)));
    }
    void mapViewAnnotationViewCalloutAccessoryControlTapped(MapView&, MapAnnotationView& v, Control&) override {
        log.push_back("open " + v.annotation()->title());
    }

private:
    bool overMap_;
};

class MapTerminalTest : public ToolkitFixture, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        ToolkitFixture::SetUp();
        window = std::make_shared<Window>(Rect(0, 0, 320, 480));
        screen = std::make_shared<MapScreen>(GetParam());
        nav = std::make_shared<NavigationController>(screen);
        window->setRootViewController(nav);
        window->makeKeyAndVisible();
        loop().runUntilIdle();
    }
    // The map exists only once loadView has run, hence the check. The delegate is cleared first
    // because the window, the screen and the map are still held by this fixture while the base
    // class tears down.
    void TearDown() override {
        if (screen->map) screen->map->setDelegate(nullptr);
        ToolkitFixture::TearDown();
    }
    // Runs one command and expects success. A failure shows the command with the driver's reply,
    // and the test carries on.
    void expectOk(const std::string& command) {
        auto r = Driver::run(command);
        EXPECT_TRUE(r.ok) << command << ": " << r.message;
    }
    // Draws afresh on each call, so text fetched before a command has to be fetched again to show
    // its effect.
    std::string screenText() { return ScreenRenderer::renderKeyWindow(); }

    std::shared_ptr<Window> window;
    std::shared_ptr<MapScreen> screen;
    std::shared_ptr<NavigationController> nav;
};

}  // namespace

TEST_P(MapTerminalTest, DrawsTheRegionTypeAndPinsAndTheToolbarBelow) {
    std::string text = screenText();
    for (const char* part :
         {"Map standard: 40.00000, -98.00000", "span 0.08985 x 0.11741", "#1 Home (green pin, draggable)",
          "1 Task; 40.00000, -98.00000", "#2 Corner Shop (red pin)", "0 Tasks; 40.01000, -98.02000",
          "[Drop Pin]", "[Standard] | Satellite | Hybrid"})
        EXPECT_NE(text.find(part), std::string::npos) << part << " in\n" << text;
    // The toolbar comes after the map's lines, whole.
    EXPECT_LT(text.find("0 Tasks; 40.01000"), text.find("[Drop Pin]")) << text;

    // Selecting a pin turns the space after its number into an asterisk and opens its callout,
    // which is drawn after the pin's coordinates.
    expectOk("map pin Corner Shop");
    text = screenText();
    EXPECT_NE(text.find("#2*Corner Shop (red pin)"), std::string::npos) << text;
    EXPECT_LT(text.find("0 Tasks; 40.01000"), text.find("selected, callout open [detail]")) << text;

    expectOk("tap Drop Pin");
    // Goes through the value-changed handler of the segmented control, so the map type checked
    // next also proves that handler ran.
    expectOk("segment Hybrid");
    EXPECT_EQ(screen->map->mapType(), MapType::Hybrid);
    EXPECT_NE(screenText().find("Map hybrid: "), std::string::npos);
    // Exactly one entry: neither selecting a pin nor switching the type may reach the log.
    EXPECT_EQ(screen->log, std::vector<std::string>{"drop pin"});
}

TEST_P(MapTerminalTest, MapCommandsMoveTheCentreDragPinsAndTapCallouts) {
    // Only the centre changes. The span stays as loadView set it, and the move is not animated.
    expectOk("map centre 41.5 -97.25");
    EXPECT_EQ(screen->map->region(), (CoordinateRegion{{41.5, -97.25}, {0.08985, 0.11741}}));
    EXPECT_FALSE(screen->map->lastRegionChangeAnimated());
    EXPECT_NE(screenText().find("Map standard: 41.50000, -97.25000"), std::string::npos);

    expectOk("map drag #1 40.5 -98.5");
    EXPECT_EQ(screen->home->where, (Coordinate2D{40.5, -98.5}));
    // A cancelled drag leaves the pin where the previous drag dropped it. The lower-case name
    // still finds Home.
    expectOk("map cancel-drag home");
    EXPECT_EQ(screen->home->where, (Coordinate2D{40.5, -98.5}));
    // A dropped pin passes through 1, 2, 4, 0 and a cancelled one through 1, 2, 3, 0.
    EXPECT_EQ(screen->log, (std::vector<std::string>{"Home drag 1", "Home drag 2", "Home drag 4", "Home drag 0",
                                                     "Home drag 1", "Home drag 2", "Home drag 3", "Home drag 0"}));
    screen->log.clear();

    // The callout command needs an open callout, so the pin is selected first.
    expectOk("map pin Home");
    expectOk("map callout Home");
    EXPECT_EQ(screen->log, std::vector<std::string>{"open Home"});

    struct Case {
        const char* command;
        const char* message;
    };
    // These rely on the state left above: Home is selected, so the shop's callout is closed. With
    // two pins, #3 is one past the last. Longitude 200 parses as a number but is no centre the map
    // can show.
    const Case refused[] = {
        {"map callout Corner Shop", "the callout of \"Corner Shop\" is not open (map pin Corner Shop opens it)"},
        {"map drag Corner Shop 40 -98", "the pin \"Corner Shop\" cannot be dragged"},
        {"map drag Home 91 0", "latitude runs from -90 to 90 and longitude from -180 to 180"},
        {"map drag Home", "map drag takes a pin and a latitude and longitude, like map drag Home 40.1 -98.2"},
        {"map pin Office", "no pin \"Office\" on the map"},
        {"map pin #3", "no pin \"#3\" on the map"},
        {"map centre north", "map centre takes a latitude and a longitude, like map centre 40.1 -98.2"},
        {"map centre 0 200", "the map cannot show 0.000000, 200.000000"},
        {"map", "map takes: centre LAT LON | pin PIN | drag PIN LAT LON | cancel-drag PIN | callout PIN"},
    };
    for (const auto& c : refused) {
        auto r = Driver::run(c.command);
        EXPECT_FALSE(r.ok) << c.command;
        EXPECT_EQ(r.message, c.message) << c.command;
    }
    // None of the refused drags may have moved the pin.
    EXPECT_EQ(screen->home->where, (Coordinate2D{40.5, -98.5}));
    EXPECT_NE(Driver::helpText("all").find("map drag PIN LAT LON"), std::string::npos);

    // From a script a pin's number is no comment, in any command that names a pin.
    std::istringstream script("map pin #2\n");
    std::ostringstream shown;
    EXPECT_EQ(TerminalSession::run(script, shown, false), 0) << shown.str();
    EXPECT_NE(screenText().find("#2*Corner Shop (red pin)"), std::string::npos) << screenText();
    screen->log.clear();
    // One command per line, each naming the pin by number. The earlier script left the shop
    // selected, so #1 must be selected before its callout can be tapped.
    std::istringstream pins("map drag #1 40.25 -98.25\nmap cancel-drag #1\nmap pin #1\nmap callout #1\n");
    EXPECT_EQ(TerminalSession::run(pins, shown, false), 0) << shown.str();
    EXPECT_EQ(screen->home->where, (Coordinate2D{40.25, -98.25}));
    // Four states for the drop, four for the cancelled drag, then the callout.
    EXPECT_EQ(screen->log, (std::vector<std::string>{"Home drag 1", "Home drag 2", "Home drag 4", "Home drag 0",
                                                     "Home drag 1", "Home drag 2", "Home drag 3", "Home drag 0",
                                                     "open Home"}));

    // Off the map's screen the commands say so.
    nav->pushViewController(std::make_shared<ViewController>(), false);
    // Lets the push settle, so that the new, mapless screen is the one the command looks at.
    loop().runUntilIdle();
    EXPECT_EQ(Driver::run("map pin Home").message, "there is no map on screen");
}

// The toolbar stands below a map that stops above it, or lies over a map that fills the screen.
INSTANTIATE_TEST_SUITE_P(Layouts, MapTerminalTest, ::testing::Values(false, true));
