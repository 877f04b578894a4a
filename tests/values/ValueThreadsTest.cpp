#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "tests/support/PinnedCalendar.hpp"
#include "values/PZDate.hpp"
#include "values/PZRepeat.hpp"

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
