#pragma once
// Tests of the location services: the record store in a temporary folder,
// location services on, location alerts on with an inside radius of 1000 m,
// the shared location manager and geocoding queue as new. Helpers make saved
// places (optionally with an open task) and positions a given number of
// metres north of a place.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "app/PZPlinkoraSingleton.hpp"
#include "platform/LocationServices.hpp"
#include "services/PZGeocodeLookupManager.hpp"
#include "services/PZLocationManager.hpp"
#include "shell/PZPrefs.hpp"
#include "store/Location.hpp"
#include "store/PlinkoraDB.hpp"
#include "store/Task.hpp"
#include "tests/store/StoreFixture.hpp"

class PlacesFixture : public StoreFixture {
protected:
    void SetUp() override {
        StoreFixture::SetUp();
        clock().set(1'800'000'000);
        platform::LocationServices::setEnabled(true);
        PZPrefs::setUseLocationManager(true);
        PZPrefs::setShouldGenerateLocationAlerts(true);
        PZPrefs::setLocationInsideRadius(1000);
        PZGeocodeLookupManager::sharedGeocodeLookupManager().reset();
        manager().reset();
        PZPlinkoraSingleton::sharedPZPlinkora().reset();
    }
    void TearDown() override {
        manager().reset();
        PZGeocodeLookupManager::sharedGeocodeLookupManager().reset();
        StoreFixture::TearDown();
    }

    static PZLocationManager& manager() { return PZLocationManager::sharedLocation(); }

    // Degrees of latitude in that many metres (on the sphere the distances use).
    static double northOf(double metres) { return metres / 6371009.0 * 180.0 / M_PI; }

    // A saved place; with a task, it holds one open task.
    static std::shared_ptr<Location> place(const std::string& name, double lat, double lon, bool withTask = true) {
        auto p = Location::groupWithName(name);
        p->setLat(lat);
        p->setLon(lon);
        EXPECT_NE(p->save(), 0u);
        if (withTask) {
            auto task = Task::emptyTask();
            task->setTitle("At " + name);
            task->setLocation(static_cast<std::int32_t>(p->rowid()));
            EXPECT_NE(task->save(), 0u);
        }
        return p;
    }

    static std::size_t placeCount() {
        return PlinkoraDB::sharedDB().findBySQL("SELECT pk FROM locations").size();
    }

    platform::LocationFix fixAt(double lat, double lon, double accuracy = 10) {
        return platform::LocationFix{lat, lon, accuracy, clock().now()};
    }
};
