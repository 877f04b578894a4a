/*
 * Checks how the locale, languages and time zone follow from environment variables, and that ICU's
 * defaults move with them. Each case sets its variables, calls Device::reset() so that the facts
 * are worked out afresh, then compares. The environment, the device facts and ICU's defaults
 * belong to the whole process, so the fixture puts the variables back and resets after each test.
 * The last test sets facts directly and checks that a reset drops them.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <cstdlib>
#include <optional>

#include "platform/Device.hpp"

using platform::Device;
using platform::DeviceKind;
using platform::InterfaceIdiom;
using ::testing::ElementsAre;

namespace {

std::string icuDefaultZone() {
    // createDefault() hands over a new object that the caller must delete.
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createDefault());
    icu::UnicodeString id;
    std::string out;
    zone->getID(id).toUTF8String(out);
    return out;
}

// Sets the locale variables for one test and restores them (and the device facts) afterwards.
class DeviceTest : public ::testing::Test {
protected:
    void TearDown() override {
        for (auto& [name, value] : saved_) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
        // Comes after the variables are restored; reset earlier, the facts could still be drawn
        // from the test's values.
        Device::reset();
    }
    void setEnv(const std::string& name, const char* value) {
        // Only the first change of a name saves its value. The tests set the same name once per
        // case, and saving again would keep the previous case's value instead of the one from
        // before the test.
        if (!saved_.count(name)) {
            const char* old = std::getenv(name.c_str());
            // Copied into a string, because the setenv or unsetenv below may invalidate the
            // pointer getenv returned.
            saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        if (value)
            ::setenv(name.c_str(), value, 1);
        else
            ::unsetenv(name.c_str());
    }

private:
    // An empty optional means the variable was not set, which differs from set to an empty string:
    // TearDown removes it again.
    std::map<std::string, std::optional<std::string>> saved_;
};

}  // namespace

TEST_F(DeviceTest, LocaleAndLanguagesComeFromTheEnvironment) {
    // A null means the variable is unset. In the third case "ja:en_GB:ja" gives the languages ja
    // and en, the region dropped and the repeat left out, while the locale en_GB comes from LANG.
    // In the fourth LC_ALL wins over LANG. "C.UTF-8" and no variables at all both end at en_US.
    struct Case {
        const char* language;
        const char* lcAll;
        const char* lang;
        std::vector<std::string> languages;
        std::string locale;
    } cases[] = {
        {nullptr, nullptr, "fr_FR.UTF-8", {"fr"}, "fr_FR"},
        {nullptr, nullptr, "de_DE@euro", {"de"}, "de_DE"},
        {"ja:en_GB:ja", nullptr, "en_GB.UTF-8", {"ja", "en"}, "en_GB"},
        {nullptr, "nl_NL.UTF-8", "en_US.UTF-8", {"nl"}, "nl_NL"},
        {nullptr, nullptr, "C.UTF-8", {"en"}, "en_US"},
        {nullptr, nullptr, nullptr, {"en"}, "en_US"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lang ? c.lang : "(none)");
        setEnv("LANGUAGE", c.language);
        setEnv("LC_ALL", c.lcAll);
        // Not part of the cases, so it is cleared lest the host's own value decide the result.
        setEnv("LC_MESSAGES", nullptr);
        setEnv("LANG", c.lang);
        Device::reset();
        EXPECT_EQ(Device::preferredLanguages(), c.languages);
        EXPECT_EQ(Device::localeIdentifier(), c.locale);
        EXPECT_EQ(std::string(icu::Locale::getDefault().getName()), c.locale);
    }
}

TEST_F(DeviceTest, TimeZoneComesFromTZAndICUFollows) {
    // A leading colon is dropped and a path into the zoneinfo directory is cut to the zone's name;
    // a name that is no zone gives UTC.
    struct Case {
        const char* tz;
        std::string zone;
    } cases[] = {
        {"Europe/Paris", "Europe/Paris"},
        {":America/New_York", "America/New_York"},
        {"/usr/share/zoneinfo/Asia/Tokyo", "Asia/Tokyo"},
        {"Not/AZone", "UTC"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tz);
        setEnv("TZ", c.tz);
        Device::reset();
        EXPECT_EQ(Device::timeZoneIdentifier(), c.zone);
        EXPECT_EQ(icuDefaultZone(), c.zone);
    }
}

TEST_F(DeviceTest, SettersInjectFactsAndMoveICUDefaults) {
    Device::setLocaleIdentifier("ja_JP");
    EXPECT_EQ(Device::localeIdentifier(), "ja_JP");
    EXPECT_STREQ(icu::Locale::getDefault().getName(), "ja_JP");
    Device::setTimeZoneIdentifier("Australia/Sydney");
    EXPECT_EQ(Device::timeZoneIdentifier(), "Australia/Sydney");
    EXPECT_EQ(icuDefaultZone(), "Australia/Sydney");

    EXPECT_FALSE(Device::isPad());
    EXPECT_EQ(Device::model(), "iPhone");
    Device::setKind(DeviceKind::Tablet);
    EXPECT_TRUE(Device::isPad());
    EXPECT_EQ(Device::model(), "iPad");
    Device::setMachine("iPad2,5");
    Device::setSystemVersion("6.1.3");
    Device::setScreenScale(1.0);
    Device::setPreferredLanguages({"de", "en"});
    Device::setUserName("tester");
    EXPECT_EQ(Device::machine(), "iPad2,5");
    EXPECT_EQ(Device::systemVersion(), "6.1.3");
    EXPECT_EQ(Device::screenScale(), 1.0);
    EXPECT_THAT(Device::preferredLanguages(), ElementsAre("de", "en"));
    EXPECT_EQ(Device::userName(), "tester");

    Device::reset();
    EXPECT_FALSE(Device::isPad());
    EXPECT_EQ(Device::screenScale(), 2.0);
    // The newest system the application knows, whatever the host runs.
    EXPECT_EQ(Device::systemVersion(), "7.0");
    // A device reports its idiom unless told it cannot.
    EXPECT_EQ(Device::userInterfaceIdiom(), InterfaceIdiom::Phone);
    // Set again because the reset above went back to the phone.
    Device::setKind(DeviceKind::Tablet);
    EXPECT_EQ(Device::userInterfaceIdiom(), InterfaceIdiom::Pad);
    // Only the reported idiom goes empty; the kind stays a tablet, so isPad() still holds.
    Device::setReportsInterfaceIdiom(false);
    EXPECT_EQ(Device::userInterfaceIdiom(), std::nullopt);
    EXPECT_TRUE(Device::isPad());
    // Restores the reporting of the idiom as well as the kind.
    Device::reset();
    EXPECT_EQ(Device::userInterfaceIdiom(), InterfaceIdiom::Phone);
}
