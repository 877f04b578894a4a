#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "tests/support/PinnedCalendar.hpp"
#include "values/PZDate.hpp"
#include "values/PZRepeat.hpp"
#include "values/PZValueText.hpp"

#include <unicode/locid.h>
#include <unicode/unistr.h>

using ValueThreads = PinnedCalendar;

// Formatters and calendars are kept per thread: threads formatting and computing
// at once get the same answers as one thread alone.
TEST_F(ValueThreads, FormattingAndNextDatesOnSeveralThreadsAtOnce) {
    pinLocal(2026, 3, 4, 15, 30);
    const PZRepeat monthly = PZRepeat::pzRepeatWithRepeatString("The last Fri of each month");
    const PZRepeat weekly = PZRepeat::pzRepeatWithRepeatString("Every Mon, Thu");
    auto work = [&](std::uint32_t day) {
        PZDate d(wall(2026, 1, 1, 9, 45) + day * 86400);
        return d.localizedDateTimeDescription() + "|" + d.formattedForLogging() + "|" +
               std::to_string(monthly.nextRepeatDateFromDate(d.unixGMTTime())) + "|" +
               std::to_string(weekly.nextRepeatDateFromDate(d.unixGMTTime())) + "|" +
               std::to_string(d.pzDateOneMonthHence().unixGMTTime()) + "|" + d.weekdayName();
    };
    std::vector<std::string> expected;
    for (std::uint32_t day = 0; day < 200; ++day) expected.push_back(work(day));

    std::vector<std::thread> threads;
    std::vector<int> mismatches(4, 0);
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 3; ++round)
                for (std::uint32_t day = 0; day < 200; ++day)
                    if (work(day) != expected[day]) ++mismatches[t];
        });
    for (auto& t : threads) t.join();
    for (int t = 0; t < 4; ++t) EXPECT_EQ(mismatches[t], 0) << "thread " << t;
}

// A launch makes the rows' date formatter on a worker ahead of need: the
// thread that then asks for it formats exactly as with one made on the spot
// (in the GMT zone of the date values, whatever the device's zone), for the
// styles and locale it was prepared for only.
TEST_F(ValueThreads, AFormatterPreparedOnAnotherThreadFormatsAsOneMadeOnTheSpot) {
    setZone("Pacific/Auckland");   // far from GMT: a formatter left in the device's zone shows another day
    const double moment = wall(2026, 3, 4, 23, 30) * 1000.0;
    auto text = [moment](int dateStyle, int timeStyle, const char* locale) {
        icu::UnicodeString out;
        pzvalues::styleFormatter(dateStyle, timeStyle, icu::Locale(locale)).format(moment, out);
        return pzvalues::toUtf8(out);
    };
    struct Case {
        int dateStyle, timeStyle;
        const char* locale;
        const char* other;   // formats the same moment otherwise
    } cases[] = {{1, 0, "en_US", "ja_JP"}, {2, 1, "de_DE", "ja_JP"}, {0, 1, "fr_FR", "en_US"}};
    for (const Case& c : cases) {
        std::string madeOnTheSpot, prepared, otherLocale;
        std::thread([&] { madeOnTheSpot = text(c.dateStyle, c.timeStyle, c.locale); }).join();
        std::thread([&] { pzvalues::prepareStyleFormatter(c.dateStyle, c.timeStyle, icu::Locale(c.locale)); }).join();
        std::thread([&] {
            otherLocale = text(c.dateStyle, c.timeStyle, c.other);   // not the prepared one
            prepared = text(c.dateStyle, c.timeStyle, c.locale);
        }).join();
        EXPECT_EQ(prepared, madeOnTheSpot) << c.locale;
        EXPECT_NE(otherLocale, madeOnTheSpot) << c.locale;
    }
    EXPECT_EQ(plain(text(1, 1, "en_US")), "3/4/26, 11:30 PM");
}
