#pragma once
// Tests of the list layer: the shared test environment with the application
// defaults registered, an English device in a fixed zone five hours behind
// GMT (so wall-clock and true seconds differ, without daylight saving), and
// the clock pinned to a known local moment.

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/Device.hpp"
#include "platform/Paths.hpp"
#include "platform/StringTable.hpp"
#include "shell/PZPrefs.hpp"
#include "tests/support/TestEnvironment.hpp"

template <class Base>
class ListsTestOn : public Base {
protected:
    static constexpr std::int64_t kZoneOffset = 5 * 3600;   // true = wall + 5 h

    using Base::clock;
    using Base::root;

    void SetUp() override {
        Base::SetUp();
        platform::Device::setTimeZoneIdentifier("Etc/GMT+5");
        platform::Device::setLocaleIdentifier("en_US");
        platform::Device::setPreferredLanguages({"en"});
        PZPrefs::registerDefaults();
        pinLocal(2024, 3, 14, 10, 30);
    }

    void TearDown() override {
        platform::StringTable::clearCache();
        Base::TearDown();
    }

    // Wall-clock seconds of a calendar moment, written as if GMT.
    static std::int64_t wall(int year, int month, int day, int hour = 0, int minute = 0) {
        using namespace std::chrono;
        auto date = sys_days{std::chrono::year{year} / month / day};
        return date.time_since_epoch().count() * 86400 + hour * 3600 + minute * 60;
    }
    void pinLocal(int year, int month, int day, int hour = 0, int minute = 0) {
        clock().set(static_cast<double>(wall(year, month, day, hour, minute) + kZoneOffset));
    }
    // Local midnight of the pinned day, in wall-clock seconds.
    std::int64_t midnight() {
        auto local = static_cast<std::int64_t>(clock().now()) - kZoneOffset;
        return local - local % 86400;
    }

    // A copy of the bundle with a strings table for `language`.
    void addStrings(const std::string& language, const std::string& entries) {
        auto bundle = root() / "bundle";
        if (!std::filesystem::exists(bundle)) {
            std::filesystem::copy(PLINKORA_BUNDLE_DIR, bundle, std::filesystem::copy_options::recursive);
            platform::Paths::setBundle(bundle.string());
        }
        std::filesystem::create_directories(bundle / (language + ".lproj"));
        std::ofstream(bundle / (language + ".lproj") / "Localizable.strings") << entries;
        platform::StringTable::clearCache();
    }
};

using ListsTest = ListsTestOn<TestEnvironment>;
