// The shared location manager: the held position and when it is refreshed,
// new fixes, proximity alerts in the foreground and the background, the
// arming of background alerts, access refusal, the map's centre and the
// distance between coordinates.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <random>

#include "platform/AlertView.hpp"
#include "platform/LocalNotifications.hpp"
#include "platform/NavigationController.hpp"
#include "platform/NotificationCenter.hpp"
#include "platform/SystemSound.hpp"
#include "platform/Thread.hpp"
#include "platform/Window.hpp"
#include "screens/tasklists/TodoListViewController.hpp"
#include "services/PZSoundManager.hpp"
#include "store/DBDatabase.hpp"
#include "store/DBTransaction.hpp"
#include "tests/services/PlacesFixture.hpp"

namespace {

using platform::Application;
using platform::LocationServices;

// The tests reach the shared manager in two ways: by calling its methods with a fix of their own,
// or through LocationServices, which delivers fixes, region entries and failures as the platform
// would. The manager keeps its held position, current alert and alertLocationID from one step to
// the next, so the order of steps within a test matters.
class LocationManagerTest : public PlacesFixture {
protected:
    // The sound manager is shared by the whole process and one test loads it, so it is reset here,
    // before the base class takes down the rest.
    void TearDown() override {
        PZSoundManager::sharedPZSoundManager().reset();
        PlacesFixture::TearDown();
    }

    // Counts the manager's update notifications and remembers the last one's significance.
    void watchUpdates() {
        // The callback writes to this fixture, so it may only run while the fixture exists. It
        // reads the significance key with at(), so an update notification is expected to carry
        // that key.
        platform::NotificationCenter::defaultCenter().addObserver(
            PZLocationManagerDidUpdateNotification, nullptr, [this](const platform::Notification& n) {
                ++updates_;
                significant_ = n.userInfo.at(PZLocationManagerSignificantChangeKey).boolValue();
            });
    }
    static std::shared_ptr<platform::AlertView> frontAlert() { return platform::AlertView::frontmostAlert(); }
    static std::vector<platform::LocalNotification> scheduled() {
        return platform::LocalNotifications::shared().scheduledLocalNotifications();
    }

    // Several tests compare this with an exact number, so that a fix processed twice shows up as
    // well as a fix that was dropped.
    int updates_ = 0;
    // Keeps the value of the last notification, so it says something about a step only if updates_
    // has grown in that step.
    bool significant_ = false;
};

TEST_F(LocationManagerTest, AnUpdateStartsOnlyWhenServicesUseAndStateAllow) {
    struct Case {
        const char* what;
        bool enabled, use, background, expectStart;
    };
    // The first row allows everything and each later row changes one condition, so a failing row
    // names the condition that was not honoured.
    const Case cases[] = {
        {"all allow", true, true, false, true},
        {"services off", false, true, false, false},
        {"location use off", true, false, false, false},
        {"in the background", true, true, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each row needs a manager with no held position and no update under way; otherwise the
        // update started by the first row could be taken for one started by a later row.
        manager().reset();
        LocationServices::setEnabled(c.enabled);
        PZPrefs::setUseLocationManager(c.use);
        Application::setApplicationState(c.background ? Application::kStateBackground : Application::kStateActive);
        // Asking for the position is also what starts an update, so the three conditions have to
        // be set before this call.
        auto held = manager().lastLocation();   // none known: zero
        ASSERT_NE(held, nullptr);
        EXPECT_TRUE(held->isZero());
        EXPECT_EQ(manager().locationManager()->isUpdatingLocation(), c.expectStart);
        EXPECT_EQ(manager().updateInProgress(), c.expectStart);
    }
}

TEST_F(LocationManagerTest, AStalePositionIsRefreshedOnceAndAnsweredAtOnce) {
    // Called only for its side effect: with no position known, it starts an update.
    manager().lastLocation();
    ASSERT_TRUE(manager().locationManager()->isUpdatingLocation());
    LocationServices::deliverFix(fixAt(52.1, 5.2));
    EXPECT_FALSE(manager().locationManager()->isUpdatingLocation());   // one-shot: stopped at the first fix
    EXPECT_FALSE(manager().updateInProgress());
    // This call would start another update if the fix just held were stale, which is what the next
    // expectation checks.
    EXPECT_DOUBLE_EQ(manager().lastLocation()->lat(), 52.1);
    EXPECT_FALSE(manager().locationManager()->isUpdatingLocation());   // fresh and not zero

    // The limit itself still counts as fresh: at 60 s nothing starts, and one second later, at 61
    // s, an update does.
    clock().advance(60);
    manager().lastLocation();
    EXPECT_FALSE(manager().locationManager()->isUpdatingLocation());
    clock().advance(1);   // more than 60 s old
    EXPECT_DOUBLE_EQ(manager().lastLocation()->lat(), 52.1);   // the held one, at once
    EXPECT_TRUE(manager().locationManager()->isUpdatingLocation());
}

TEST_F(LocationManagerTest, TheStoredPositionComesBackAndTheMapHasACentre) {
    // With no position held or stored, the map gets a fixed centre of 40, -98 instead of the zero
    // position.
    auto centre = manager().lastLocationForMap();
    EXPECT_EQ(centre->lat(), 40.0);
    EXPECT_EQ(centre->lon(), -98.0);

    manager().setLastLocation(std::make_shared<Location>(52.5, 13.4));
    manager().saveToPreferences();
    // Cleared after the save, so that the 52.5 and 13.4 read below can only come from the
    // preferences and not from memory.
    manager().setLastLocation(nullptr);
    manager().reset();   // as at the next start
    EXPECT_EQ(manager().lastLocationWithoutLookup()->lat(), 52.5);
    EXPECT_EQ(manager().lastLocationForMap()->lon(), 13.4);
    EXPECT_EQ(manager().locationManager()->purpose(),
              "You will be notified when you are near a location with tasks.");
}

TEST_F(LocationManagerTest, ARepeatedFixIsIgnoredUnlessAnUpdateIsUnderWay) {
    watchUpdates();
    // The delegate method is called directly with this object, so neither the distance filter nor
    // the one-shot stop decides whether a fix arrives.
    auto& platformManager = *manager().locationManager();
    auto first = fixAt(52.0, 5.0);
    auto again = first;
    again.timestamp += 1.5;
    manager().locationManagerDidUpdateToLocation(platformManager, first, std::nullopt);
    EXPECT_EQ(updates_, 1);
    EXPECT_TRUE(significant_);   // from nowhere: further than the accuracy

    // Same coordinates, 1.5 s later, and nobody asked for an update: the fix is dropped whole, so
    // the held position keeps the first timestamp as well.
    manager().locationManagerDidUpdateToLocation(platformManager, again, first);
    EXPECT_EQ(updates_, 1);
    EXPECT_EQ(manager().lastLocationWithoutLookup()->timestamp()->secondsSince1970, first.timestamp);

    // With an update under way the same fix is the answer to it. It is accepted although nothing
    // moved: the timestamp moves on, observers are told, and the update ends. The distance is 0,
    // so the change is not significant.
    manager().updateCurrentLocation();
    manager().locationManagerDidUpdateToLocation(platformManager, again, first);
    EXPECT_EQ(updates_, 2);
    EXPECT_FALSE(significant_);
    EXPECT_EQ(manager().lastLocationWithoutLookup()->timestamp()->secondsSince1970, again.timestamp);
    EXPECT_FALSE(manager().updateInProgress());
}

TEST_F(LocationManagerTest, MovementMonitoringFiltersByAQuarterOfTheRadius) {
    watchUpdates();
    PZPrefs::setLocationInsideRadius(1609);
    ASSERT_TRUE(manager().startMonitoringMovement());
    // 1609 / 4 = 402.25 metres.
    EXPECT_EQ(manager().locationManager()->distanceFilter(), 402.25);
    EXPECT_TRUE(manager().continuousUpdate());

    LocationServices::deliverFix(fixAt(52.0, 5.0));
    EXPECT_TRUE(manager().locationManager()->isUpdatingLocation());   // continuous: goes on
    LocationServices::deliverFix(fixAt(52.0 + northOf(100), 5.0));   // under the filter: not heard
    // The filter measures from the last fix that was heard, at 52.0: 500 m is over 402.25 and gets
    // through. Measured from the unheard fix at 100 m it would be only 400 m and be dropped,
    // leaving one update instead of two.
    LocationServices::deliverFix(fixAt(52.0 + northOf(500), 5.0));
    EXPECT_EQ(updates_, 2);

    manager().stopMonitoringMovement();
    EXPECT_FALSE(manager().locationManager()->isUpdatingLocation());
    // With services off, the start is refused and the return value says so.
    LocationServices::setEnabled(false);
    EXPECT_FALSE(manager().startMonitoringMovement());
}

TEST_F(LocationManagerTest, DeniedAccessStopsUpdatesAndTellsObservers) {
    int denied = 0;
    platform::NotificationCenter::defaultCenter().addObserver(PZLocationManagerUserDeniedAccessNotification, nullptr,
                                                              [&](const platform::Notification&) { ++denied; });
    ASSERT_TRUE(manager().startMonitoringMovement());
    // Such a failure ends the single update in progress but not the continuous monitoring, so the
    // two states differ afterwards.
    LocationServices::failUpdates(platform::kLocationErrorLocationUnknown);   // another failure: updates go on
    EXPECT_EQ(denied, 0);
    EXPECT_TRUE(manager().locationManager()->isUpdatingLocation());
    EXPECT_FALSE(manager().updateInProgress());

    // Only a refusal by the user ends the monitoring too, and observers hear of it once.
    LocationServices::denyAccess();
    EXPECT_EQ(denied, 1);
    EXPECT_FALSE(manager().locationManager()->isUpdatingLocation());
    EXPECT_FALSE(manager().updateInProgress());
}

// ---- proximity alerts ----

TEST_F(LocationManagerTest, TwoPlacesAtOnceGiveOneAlertAndShowTasksOpensTheDistanceList) {
    // Both passes run on the same store, so the second uses other names and a latitude one degree,
    // about 111 km, away. Its places are then newly entered and the places of the first pass are
    // out of reach.
    for (bool notifications : {true, false}) {
        SCOPED_TRACE(notifications ? "with local notifications" : "without local notifications");
        platform::LocalNotifications::shared().reset();
        platform::LocalNotifications::shared().setAvailable(notifications);
        std::vector<platform::LocalNotification> opened;
        platform::LocalNotifications::shared().setReceiver(
            [&](const platform::LocalNotification& n) { opened.push_back(n); });
        PZPlinkoraSingleton::sharedPZPlinkora().reset();
        // A known starting value: the coordinator's distance list changes it to 16, so a 3 that
        // remains shows that the coordinator was not called directly.
        PZPrefs::setSortFieldFirst(3);
        const double lat = notifications ? 52.0 : 53.0;
        auto home = place(notifications ? "Home" : "Home 2", lat, 5.0);
        auto shop = place(notifications ? " Shop\n" : "Shop 2", lat + northOf(300), 5.0);

        // The fix lies 100 m from the first place and 200 m from the second, so both are entered
        // in one call. The result counts places, not alerts.
        EXPECT_EQ(manager().findAndProcessLocationEventsForLocation(fixAt(lat + northOf(100), 5.0)), 2);
        // The id is -1 when the alert covers several places, the row id when it covers one, and 0
        // again once the alert has been answered.
        EXPECT_EQ(manager().alertLocationID(), -1);
        auto alert = frontAlert();
        ASSERT_NE(alert, nullptr);
        EXPECT_EQ(alert->title(), "Location Alert");
        EXPECT_EQ(alert->buttonTitles(), (std::vector<std::string>{"Cancel", "Show Tasks"}));
        const std::string& message = alert->message();
        // Searching backwards from position 0 can only match at the start, so this tests for a
        // prefix. The names are then looked for one by one, which leaves their order open.
        EXPECT_EQ(message.rfind("You are near the following locations ", 0), 0u) << message;
        for (const std::string name : {notifications ? "Home" : "Home 2", notifications ? "Shop" : "Shop 2"})
            EXPECT_NE(message.find(name), std::string::npos) << message;   // titles trimmed
        EXPECT_EQ(message.find('\n'), std::string::npos);
        EXPECT_TRUE(scheduled().empty());   // active: an alert, no notification

        ASSERT_TRUE(alert->pressButtonWithTitle("Show Tasks"));
        // The button's work is not finished when the press returns; the queue has to run before
        // its results can be checked.
        runUntilIdle();
        EXPECT_EQ(manager().alertLocationID(), 0);
        EXPECT_EQ(manager().alert(), nullptr);
        // Where local notifications exist, the button goes through one, and the receiver above
        // merely records it, so no list opens. Where they do not, the manager turns to the
        // coordinator itself.
        if (notifications) {
            ASSERT_EQ(opened.size(), 1u);   // scheduled without a fire date: delivered at once
            EXPECT_EQ(opened[0].userInfo.at("NotificationType"), platform::Value("Location"));
            EXPECT_EQ(opened[0].userInfo.at("LocationID").integerValue(), -1);
            EXPECT_EQ(opened[0].alertAction, "Show Tasks");
            EXPECT_EQ(PZPrefs::sortFieldFirst(), 3);
        } else {
            EXPECT_TRUE(opened.empty());
            // The coordinator's list of every task, nearest first.
            EXPECT_EQ(PZPrefs::sortFieldFirst(), 16);
        }
    }
}

TEST_F(LocationManagerTest, ANewAlertReplacesTheOldOneAndKeepsItsPlace) {
    // Without notifications the button leads straight to the coordinator, whose navigation is
    // checked at the end.
    platform::LocalNotifications::shared().setAvailable(false);
    auto office = place("Office", 52.0, 5.0);
    auto gym = place("Gym", 52.1, 5.0);   // 11 km further north
    EXPECT_EQ(manager().findAndProcessLocationEventsForLocation(fixAt(52.0, 5.0)), 1);
    auto first = frontAlert();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->message(), "You are near the location Office.");
    EXPECT_EQ(manager().alertLocationID(), static_cast<std::int32_t>(office->rowid()));
    // Still at the office: entered once, no second alert.
    EXPECT_EQ(manager().findAndProcessLocationEventsForLocation(fixAt(52.0, 5.0)), 0);

    // About 11 km on, the office is left and the gym entered; only the arrival counts, so the
    // result is 1.
    EXPECT_EQ(manager().findAndProcessLocationEventsForLocation(fixAt(52.1, 5.0)), 1);
    EXPECT_FALSE(first->isVisible());
    EXPECT_EQ(platform::AlertView::visibleAlerts().size(), 1u);
    // Taking down the office alert must not set the id back to 0 after the gym's has been stored,
    // or the button would open the wrong list.
    EXPECT_EQ(manager().alertLocationID(), static_cast<std::int32_t>(gym->rowid()));

    // The coordinator opens the place's task list on the tasks stack.
    auto tasks = std::make_shared<platform::NavigationController>(std::make_shared<platform::ViewController>());
    // The stack starts with a plain controller at its root, so a task list on top can only have
    // been pushed by the button.
    PZPlinkoraSingleton::sharedPZPlinkora().setTaskNavigationController(tasks);
    ASSERT_TRUE(frontAlert()->pressButtonWithTitle("Show Tasks"));
    auto* list = dynamic_cast<TodoListViewController*>(tasks->topViewController());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->itemDescriptor().displayListType(), PZListTypeLocation);
    EXPECT_EQ(list->itemDescriptor().groupID(), static_cast<std::int32_t>(gym->rowid()));
    // The coordinator is shared, so it must not carry this navigation stack into the next test.
    PZPlinkoraSingleton::sharedPZPlinkora().reset();
}

TEST_F(LocationManagerTest, InTheBackgroundAnArrivalSchedulesANotification) {
    PZPrefs::setLocationAlertSound("bell.caf");
    auto office = place("Office", 52.0, 5.0);
    Application::setApplicationState(Application::kStateBackground);
    EXPECT_EQ(manager().findAndProcessLocationEventsForLocation(fixAt(52.0, 5.0)), 1);
    EXPECT_EQ(frontAlert(), nullptr);
    auto list = scheduled();
    ASSERT_EQ(list.size(), 1u);
    // A background notification is set 5 s ahead, so it is still in the scheduled list here. The
    // one sent by the alert's button has no fire date and is delivered at once.
    EXPECT_EQ(list[0].fireDate, clock().now() + 5);
    EXPECT_EQ(list[0].alertBody, "You are near the location Office.");
    EXPECT_EQ(list[0].soundName, std::optional<std::string>("bell.caf"));
    // A single place is named by its row id; the tests with two places get -1 under the same key.
    EXPECT_EQ(list[0].userInfo,
              (platform::Dictionary{{"NotificationType", platform::Value("Location")},
                                    {"LocationID", platform::Value(static_cast<std::int64_t>(office->rowid()))}}));
    EXPECT_EQ(manager().locationNotification(), std::nullopt);
}

TEST_F(LocationManagerTest, TheAlertSoundIsOnlyACatalogueName) {
    // Loaded first, because a sound name is accepted only if the catalogue holds it.
    PZSoundManager::sharedPZSoundManager().load();
    auto& sounds = platform::SystemSound::shared();
    struct Case {
        const char* sound;
        bool plays;
    };
    // Only the exact file name plays. The name without its extension, a path leading to the same
    // file and an empty name are all silent, yet the alert still counts as an arrival.
    const Case cases[] = {{"bell.caf", true}, {"bell", false}, {"../Sounds/bell.caf", false}, {"", false}};
    double lat = 50.0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sound);
        sounds.clearPlayed();
        PZPrefs::setLocationAlertSound(c.sound);
        place(std::string("Place ") + c.sound, lat, 5.0);
        EXPECT_EQ(manager().findAndProcessLocationEventsForLocation(fixAt(lat, 5.0)), 1);
        // One degree, about 111 km, takes the next case to a place of its own, so each row is a
        // fresh arrival and not a second visit.
        lat += 1.0;
        auto played = sounds.played();
        ASSERT_EQ(played.size(), c.plays ? 1u : 0u);
        if (c.plays) {
            // Only the end of the path is compared, since the folder before it depends on where
            // the application lies.
            EXPECT_TRUE(played[0].path.ends_with("/Sounds/bell.caf")) << played[0].path;
        }
    }
}

TEST_F(LocationManagerTest, RegionEventsAreMeasuredAtTheCurrentPosition) {
    platform::LocalNotifications::shared().setAvailable(false);
    PZPrefs::setUseRegionMonitoring(true);
    auto office = place("Office", 52.0, 5.0);
    manager().enableBackgroundLocationNotifications(true);
    // Arming runs on a worker; until it has finished, the region may not be watched yet.
    manager().joinBackgroundArming();
    // The region event alone does not raise an alert: the manager measures from the device's
    // position, and there is none.
    EXPECT_TRUE(LocationServices::enterRegion("Office"));
    EXPECT_EQ(frontAlert(), nullptr);   // no position known yet: nothing measured

    LocationServices::deliverFix(fixAt(52.0, 5.0));   // nobody updates: only the device's position moves
    EXPECT_TRUE(LocationServices::enterRegion("Office"));
    ASSERT_NE(frontAlert(), nullptr);
    EXPECT_EQ(manager().alertLocationID(), static_cast<std::int32_t>(office->rowid()));
}

// A place that alerted in an earlier launch; this launch's first position,
// far away, comes before the places are armed (nothing listens yet). It is
// still the launch's first position: the place counts as left, and coming
// back to it alerts. It is processed once.
TEST_F(LocationManagerTest, APositionGivenBeforeThePlacesAreArmedIsTheLaunchsFirst) {
    platform::LocalNotifications::shared().setAvailable(false);
    watchUpdates();
    // Both ways of arming must treat the first position alike. The second pass uses another place
    // at 53.0, so nothing remembered about the first place affects it.
    for (const bool regions : {false, true}) {
        SCOPED_TRACE(regions ? "region monitoring" : "significant changes");
        PZPrefs::setUseRegionMonitoring(regions);
        const std::string name = regions ? "Office 2" : "Office";
        auto office = place(name, regions ? 53.0 : 52.0, 5.0);
        // The far fix is one degree, about 111 km, north of the place, well outside any radius
        // used here.
        const platform::LocationFix there = fixAt(office->lat(), 5.0), far = fixAt(office->lat() + 1, 5.0);
        // The earlier launch: the device at the office.
        EXPECT_EQ(manager().findAndProcessLocationEventsForLocation(there), 1);
        ASSERT_TRUE(frontAlert()->pressButtonWithTitle("Cancel"));

        // The next launch.
        LocationServices::reset();
        LocationServices::setEnabled(true);
        // Resetting the manager drops what the last launch held in memory, while the place keeps
        // its record of having been entered. That record would suppress the alert on return if the
        // far fix were missed.
        manager().reset();
        updates_ = 0;
        LocationServices::deliverFix(far);
        manager().enableBackgroundLocationNotifications(true);
        manager().joinBackgroundArming();
        runUntilIdle();
        // Delivered while nothing listened, the far fix can only have been picked up by the
        // arming, and exactly once.
        EXPECT_EQ(updates_, 1);
        EXPECT_EQ(manager().lastLocationWithoutLookup()->lat(), far.latitude);
        EXPECT_FALSE(office->inside()) << "the far position left the office";

        clock().advance(3);
        LocationServices::deliverFix(fixAt(office->lat(), 5.0));
        // With significant changes the delivered fix itself reaches the manager. With regions it
        // only moves the device, and the entry event makes the manager measure.
        if (regions) {
            EXPECT_TRUE(LocationServices::enterRegion(name));
        }
        ASSERT_NE(frontAlert(), nullptr);
        EXPECT_EQ(frontAlert()->message(), "You are near the location " + name + ".");
        ASSERT_TRUE(frontAlert()->pressButtonWithTitle("Cancel"));

        // Armed again later (leaving the application): nothing processed twice.
        const int updates = updates_;
        manager().enableBackgroundLocationNotifications(true);
        manager().joinBackgroundArming();
        runUntilIdle();
        EXPECT_EQ(updates_, updates);
        EXPECT_EQ(frontAlert(), nullptr);
    }
}

// ---- background arming ----

TEST_F(LocationManagerTest, ReArmingKeepsUnchangedRegionsAndStartsOnlyNewOnes) {
    PZPrefs::setUseRegionMonitoring(true);
    // Joining the worker each time means the region list is final when a test reads it.
    auto arm = [](bool on) {
        manager().enableBackgroundLocationNotifications(on);
        manager().joinBackgroundArming();
    };
    auto monitored = [] {
        std::vector<std::string> names;
        for (const auto& r : manager().locationManager()->monitoredRegions()) names.push_back(r.identifier);
        // Sorted, because the order in which regions are listed is not part of what is tested.
        std::sort(names.begin(), names.end());
        return names;
    };
    place("Home", 52.0, 5.0);
    place("Shop", 52.2, 5.0);
    place("Nowhere", 0, 0);                      // no position: not watched
    place("Empty", 52.4, 5.0, /*withTask=*/false);   // no open task: not watched
    arm(true);
    EXPECT_EQ(monitored(), (std::vector<std::string>{"Home", "Shop"}));
    EXPECT_EQ(LocationServices::regionsStarted().size(), 2u);
    EXPECT_EQ(manager().locationManager()->monitoredRegions()[0].radius, 1000);

    place("Gym", 52.3, 5.0);
    arm(true);
    EXPECT_EQ(monitored(), (std::vector<std::string>{"Gym", "Home", "Shop"}));
    // This list is a log of starts and never shrinks: 2 from the first arming plus 1 for the new
    // place. Restarting all three would have made it 5.
    ASSERT_EQ(LocationServices::regionsStarted().size(), 3u);
    EXPECT_EQ(LocationServices::regionsStarted()[2].identifier, "Gym");

    PZPrefs::setLocationInsideRadius(1609);   // every region changes
    arm(true);
    // A new radius changes all three regions, so 3 + 3 = 6 starts, while only three are watched
    // because each replaces the one of the same name.
    EXPECT_EQ(LocationServices::regionsStarted().size(), 6u);
    EXPECT_EQ(monitored().size(), 3u);

    PZPrefs::setShouldGenerateLocationAlerts(false);
    // Arming is asked for, but the preference wins: regions already watched are taken down as
    // well.
    arm(true);
    EXPECT_TRUE(monitored().empty());
}

// The arming worker reads the places to watch while the settings screens
// edit them, just after a sync wrote their rows (so the screens' records of
// them are not loaded). Before, it was handed the screens' records and
// loaded them on its own thread while the main thread set their names: a
// load ends by putting back the marks it copied when it began, so a name
// set meanwhile was not saved.
TEST_F(LocationManagerTest, ArmingReadsThePlacesWhileTheScreensEditThem) {
    using Clock = std::chrono::steady_clock;
    PZPrefs::setUseRegionMonitoring(true);
    constexpr int kPlaces = 30;
    constexpr int kRounds = 30;
    std::vector<std::shared_ptr<Location>> places;
    for (int i = 0; i < kPlaces; ++i) places.push_back(place("P" + std::to_string(i), 52.0 - i * 0.01, 5.0));
    auto syncWrites = [&](int round) {
        auto sync = platform::WorkerThread::start("com.plinkora.sync.everything", [&] {
            // Gives this thread its own copies of the records, as a sync has, so its writes go to
            // the rows and do not touch the objects the screens hold. The check for a private copy
            // below confirms it.
            DBDatabase::PrivateRecords ownRecords;
            DBTransaction transaction(DBDatabase::sharedDB());   // one write to the disk
            for (const auto& p : places) {
                auto own = Location::findObjectWithID(p->rowid());
                ASSERT_TRUE(own && own->isPrivateCopy());
                // The value differs in every round, so there is something to write each time, and
                // the end of the round can tell whether saving a name put back older flags.
                own->setFlags(round + 1);
                ASSERT_EQ(own->save(), p->rowid());
            }
            ASSERT_TRUE(transaction.commit());
        });
        // The rows must be written before the arming starts, because the case to test is an arming
        // that follows a finished sync.
        sync->join();
    };
    // Reads the row itself instead of asking the record, which would show the new name even if it
    // had never been saved.
    auto nameInFile = [](const Location& p) {
        auto rows = PlinkoraDB::sharedDB().findBySQL("SELECT name FROM locations WHERE pk=" + p.rowidString());
        return rows.empty() ? std::string("<no row>") : rows[0]["name"].stringValue();
    };
    // How long an arming runs here after a sync's write: the edits fall at random moments within it.
    syncWrites(0);
    const auto started = Clock::now();
    manager().enableBackgroundLocationNotifications(true);
    manager().joinBackgroundArming();
    const auto span = Clock::now() - started;

    // The fixed seed gives the same fractions in every run; the real moments still scale with the
    // measured span. A span of 4 ms and a fraction of 0.25, for example, put an edit at 1 ms.
    std::mt19937 random(79);
    std::uniform_real_distribution<double> moment(0.0, 1.0);
    int lost = 0;
    for (int round = 1; round <= kRounds; ++round) {
        syncWrites(round);
        std::vector<std::pair<Clock::duration, int>> edits;
        for (int i = 0; i < kPlaces; ++i)
            edits.push_back({std::chrono::duration_cast<Clock::duration>(span * moment(random)), i});
        // In order of time, so that one pass can wait for each edit in turn.
        std::sort(edits.begin(), edits.end());
        const auto armed = Clock::now();
        manager().enableBackgroundLocationNotifications(true);
        for (const auto& [at, i] : edits) {
            // Waits by spinning, since a sleep could easily overrun the short time an arming takes
            // and put the edits after it.
            while (Clock::now() - armed < at) {
            }
            places[i]->setName("P" + std::to_string(i) + "." + std::to_string(round));
        }
        // The saves come after the worker is done, so a missing name points to the edits made
        // during the arming and not to a clash between the saves and the worker.
        manager().joinBackgroundArming();
        DBTransaction saves(DBDatabase::sharedDB());
        for (int i = 0; i < kPlaces; ++i) EXPECT_EQ(places[i]->save(), places[i]->rowid());
        ASSERT_TRUE(saves.commit());
        for (int i = 0; i < kPlaces; ++i) {
            // The round is part of the name, so a lost edit is visible: the row for P4 would still
            // read P4.6 instead of P4.7. Losses are counted over all 900 edits and reported once.
            if (nameInFile(*places[i]) != "P" + std::to_string(i) + "." + std::to_string(round)) ++lost;
            EXPECT_EQ(places[i]->flags(), round + 1);
        }
    }
    EXPECT_EQ(lost, 0) << "names lost of " << kRounds * kPlaces;
    EXPECT_EQ(manager().locationManager()->monitoredRegions().size(), static_cast<std::size_t>(kPlaces));
}

TEST_F(LocationManagerTest, WithoutRegionMonitoringSignificantChangesAreWatched) {
    PZPrefs::setUseRegionMonitoring(true);
    place("Home", 52.0, 5.0);
    manager().enableBackgroundLocationNotifications(true);
    manager().joinBackgroundArming();
    // Starts with one watched region, so the empty lists below show that changing the preference
    // removes it.
    ASSERT_EQ(manager().locationManager()->monitoredRegions().size(), 1u);

    PZPrefs::setUseRegionMonitoring(false);
    struct Case {
        bool available, enable, expectWatching;
    };
    // Watching needs both the service and the request; the second and third cases each lack one of
    // them.
    for (const Case c : {Case{true, true, true}, Case{true, false, false}, Case{false, true, false}}) {
        SCOPED_TRACE(std::to_string(c.available) + std::to_string(c.enable));
        // Stopped before each case, so that watching left over from the first case is not mistaken
        // for a result of the next.
        manager().locationManager()->stopMonitoringSignificantLocationChanges();
        LocationServices::setSignificantChangeAvailable(c.available);
        EXPECT_EQ(PZLocationManager::significantChangeServiceAvailable(), c.available);
        manager().enableBackgroundLocationNotifications(c.enable);
        manager().joinBackgroundArming();
        EXPECT_TRUE(manager().locationManager()->monitoredRegions().empty());
        EXPECT_EQ(manager().locationManager()->isMonitoringSignificantLocationChanges(), c.expectWatching);
    }
}

// ---- distances ----

TEST(LocationDistance, HaversineOnTheMeanEarthRadius) {
    struct Case {
        PZCoordinate a, b;
        double metres;
    };
    // The third row can be checked by hand: a degree of latitude is about 111,195 m, so 0.0001 of
    // it is 11.12 m. In the last row it is a longitude of exactly 0 that makes the distance 0.
    const Case cases[] = {
        {{51.5074, -0.1278}, {48.8566, 2.3522}, 343556.55},    // London to Paris
        {{40.7128, -74.0060}, {34.0522, -118.2437}, 3935751.81},
        {{10, 10}, {10.0001, 10}, 11.12},
        {{-33.8688, 151.2093}, {-33.8688, 151.2093}, 0},
        {{0, 10}, {1, 10}, 0},     // a latitude of exactly 0 counts as no position
        {{10, 10}, {10, 0}, 0},
    };
    for (const auto& c : cases) EXPECT_NEAR(PZLocationManager::distanceBetween(c.a, c.b), c.metres, 0.01);
}

}  // namespace
