#pragma once
// A fixture for date-dependent tests: a manual clock, and the device's time
// zone and locale (which ICU and the date values follow) pinned, reset afterwards.
// Defaults: en_US in America/New_York.

#include <gtest/gtest.h>

#include <ctime>
#include <memory>
#include <string>

#include <unicode/timezone.h>

#include "platform/Clock.hpp"
#include "platform/Device.hpp"

// Wall-clock seconds of a calendar moment, written as if GMT (the date values' own form).
inline std::uint32_t calendarWallSeconds(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    return static_cast<std::uint32_t>(timegm(&t));
}

class PinnedCalendar : public ::testing::Test {
protected:
    void SetUp() override {
        clock_ = std::make_shared<platform::ManualClock>();
        platform::Clock::setShared(clock_);
        setLocale("en_US");
        setZone("America/New_York");
    }

    void TearDown() override {
        platform::Device::reset();
        platform::Clock::setShared(nullptr);
    }

    static void setLocale(const char* name) { platform::Device::setLocaleIdentifier(name); }
    static void setZone(const char* id) { platform::Device::setTimeZoneIdentifier(id); }

    // Wall-clock seconds of a calendar moment, written as if GMT (the date values' own form).
    static std::uint32_t wall(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
        return calendarWallSeconds(year, month, day, hour, minute, second);
    }

    // Sets the clock to the true moment at which the default zone's wall clock reads the given time.
    void pinLocal(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
        std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createTimeZone(
            icu::UnicodeString::fromUTF8(platform::Device::timeZoneIdentifier())));
        double local = wall(year, month, day, hour, minute, second);
        int32_t raw = 0, dst = 0;
        UErrorCode status = U_ZERO_ERROR;
        zone->getOffset(local * 1000.0, true, raw, dst, status);
        clock_->set(local - (raw + dst) / 1000.0);
    }
    void pinTrue(double secondsSince1970) { clock_->set(secondsSince1970); }

    // ICU 72 puts a narrow no-break space before AM/PM; compare texts with plain spaces.
    static std::string plain(std::string s) {
        for (const std::string nb : {"\u202F", "\u00A0"}) {
            std::size_t at;
            while ((at = s.find(nb)) != std::string::npos) s.replace(at, nb.size(), " ");
        }
        return s;
    }

private:
    std::shared_ptr<platform::ManualClock> clock_;
};
