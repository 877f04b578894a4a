// The month calendar: the shape of a month, a tap on a day of the month or
// of the months around it, the arrows tapped and held, the overlap of a
// shared week when paging, today by the device's zone and the selection by
// the stored day, and the text grid the terminal shows.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "platform/Device.hpp"
#include "platform/RunLoop.hpp"
#include "platform/View.hpp"
#include "screens/editing/CalendarPicker.hpp"
#include "tests/screens/ListScreenFixture.hpp"

namespace {

struct CalendarPickerRecorder : CalendarPickerDelegate {
    std::vector<std::uint32_t> dates;
    int closes = 0;
    bool respondsToDateChanged() const override { return true; }
    void dateChanged(std::uint32_t seconds) override { dates.push_back(seconds); }
    bool respondsToClosePicker() const override { return true; }
    void closePicker() override { ++closes; }
};

class CalendarPickerTest : public ListScreenFixture {
protected:
    void SetUp() override {
        ListScreenFixture::SetUp();
        prepare("");
        picker = std::make_shared<CalendarPicker>();
        picker->view();
        picker->setDelegate(&recorder);
        platform::ViewAnimation::clearRecorded();
    }
    void TearDown() override {
        picker.reset();
        ListScreenFixture::TearDown();
    }
    static std::uint32_t noon(int y, int m, int d) { return static_cast<std::uint32_t>(wall(y, m, d, 12)); }
    // The day button of the first cell whose code passes `test`.
    platform::Button& buttonWhere(const std::function<bool(int)>& test) {
        for (int tag = 1; tag <= 42; ++tag)
            if (test(picker->viewB()->cellCodesForMonth(picker->currentMonth(), picker->currentYear())[tag - 1]))
                return *picker->dayButtons()[static_cast<size_t>(tag - 1)];
        ADD_FAILURE() << "no such cell";
        return *picker->dayButtons().front();
    }
    std::string shown() const { return std::to_string(picker->currentMonth()) + "/" + std::to_string(picker->currentYear()); }
    size_t pageAnimations() const {
        auto r = platform::ViewAnimation::recorded();
        return static_cast<size_t>(std::count_if(r.begin(), r.end(), [](auto& a) { return a.name == "page"; }));
    }

    CalendarPickerRecorder recorder;
    std::shared_ptr<CalendarPicker> picker;
};

}  // namespace

TEST_F(CalendarPickerTest, MonthLengthsAndRowsFollowTheGregorianCalendarWithWeeksFromSunday) {
    EXPECT_EQ(CalendarView::daysInMonth(2, 2000), 29);
    EXPECT_EQ(CalendarView::daysInMonth(2, 1900), 28);
    EXPECT_EQ(CalendarView::daysInMonth(2, 2024), 29);
    EXPECT_EQ(CalendarView::daysInMonth(4, 2026), 30);
    const CalendarView& grid = *picker->viewB();
    struct Case {
        int month, year, rows;
    };
    for (auto c : {Case{2, 2015, 4} /* 28 days from a Sunday */, Case{5, 2026, 6} /* 31 from a Friday */,
                   Case{8, 2026, 6} /* 31 from a Saturday */, Case{4, 2026, 5}}) {
        SCOPED_TRACE(std::to_string(c.month) + "/" + std::to_string(c.year));
        EXPECT_EQ(grid.weeksForMonth(c.month, c.year), c.rows);
    }
    EXPECT_EQ(grid.weekdayOfFirstDayOfMonth(3, 2026), 1);
    double h = 0;
    auto& view = *picker->viewA();
    EXPECT_EQ(view.showMonth(2, 2015, &h), 0u);
    EXPECT_EQ(h, 176);
    EXPECT_EQ(view.showMonth(3, 2026, &h), CalendarView::kLastRowPartial);
    EXPECT_EQ(view.showMonth(12, 2025, &h), CalendarView::kLastRowPartial | CalendarView::kFirstRowHoldsPreviousMonth);
    EXPECT_EQ(h, 220);
    EXPECT_EQ(picker->heightForDate(noon(2026, 5, 3)), 46 + 6 * 44);
}

TEST_F(CalendarPickerTest, ATapSelectsTheDayOfItsMonthAtNoonGmtAndClosesWithoutPaging) {
    picker->setUnixTimeOfSelectedDate(noon(2025, 12, 10));
    EXPECT_EQ(shown(), "12/2025");
    picker->buttonTouched(buttonWhere([](int c) { return c == 102; }));   // a grey 2 of January
    EXPECT_EQ(recorder.dates, (std::vector<std::uint32_t>{noon(2026, 1, 2)}));
    EXPECT_EQ(recorder.closes, 1);
    EXPECT_EQ(shown(), "12/2025") << "the grid does not page first";
    EXPECT_EQ(picker->unixTimeOfSelectedDate(), noon(2026, 1, 2));

    picker->setUnixTimeOfSelectedDate(noon(2026, 1, 15));
    picker->buttonTouched(buttonWhere([](int c) { return c < 0; }));   // a grey day of December
    EXPECT_EQ(recorder.dates.back(), noon(2025, 12, 28));
    picker->buttonTouched(buttonWhere([](int c) { return c == 31; }));
    EXPECT_EQ(recorder.dates.back(), noon(2026, 1, 31));
    EXPECT_EQ(recorder.closes, 3);
}

TEST_F(CalendarPickerTest, ACellBeyondTheMonthsRowsSelectsAndClosesNothing) {
    picker->setUnixTimeOfSelectedDate(noon(2015, 2, 10));   // four rows: cells 29 to 42 hold no day
    picker->buttonTouched(*picker->dayButtons()[30]);
    EXPECT_TRUE(recorder.dates.empty());
    EXPECT_EQ(recorder.closes, 0);
    EXPECT_EQ(picker->unixTimeOfSelectedDate(), noon(2015, 2, 10));
    EXPECT_EQ(picker->dayButtons()[30]->accessibilityLabel(), "") << "nothing to call it by";
}

TEST_F(CalendarPickerTest, HoldingAnArrowPagesAfterADelayThenRepeatsWithoutAnimation) {
    picker->setUnixTimeOfSelectedDate(noon(2026, 3, 10));
    auto& loop = platform::RunLoop::main();
    picker->forwardDown();
    loop.runFor(0.75);
    EXPECT_EQ(shown(), "3/2026");
    loop.runFor(0.1);   // 0.8 s: the first step
    EXPECT_EQ(shown(), "4/2026");
    EXPECT_EQ(pageAnimations(), 1u);
    loop.runFor(0.3);
    EXPECT_EQ(shown(), "5/2026");
    loop.runFor(0.3);
    EXPECT_EQ(shown(), "6/2026");
    EXPECT_EQ(pageAnimations(), 1u) << "the repeating steps are not animated";
    picker->forwardUpInside();
    loop.runFor(1);
    EXPECT_EQ(shown(), "6/2026") << "letting go after a hold adds no step";

    picker->backDown();
    picker->backUpInside();
    EXPECT_EQ(shown(), "5/2026");
    EXPECT_EQ(pageAnimations(), 2u);
    picker->backDown();
    loop.runFor(0.5);
    picker->backUpOutside();
    loop.runFor(2);
    EXPECT_EQ(shown(), "5/2026") << "letting go outside never pages";
    picker->backDown();
    loop.runFor(1.0);
    picker->backUpOutside();
    EXPECT_EQ(shown(), "4/2026");

    picker->setUnixTimeOfSelectedDate(noon(2026, 12, 1));
    picker->forward(nullptr);
    EXPECT_EQ(shown(), "1/2027");
    picker->back(nullptr);
    picker->back(nullptr);
    EXPECT_EQ(shown(), "11/2026");
}

TEST_F(CalendarPickerTest, PagingOverlapsAPartialBoundaryRowSoTheSharedWeekStays) {
    picker->setUnixTimeOfSelectedDate(noon(2015, 2, 10));   // full last row
    picker->forward(nullptr);
    EXPECT_EQ(picker->viewA()->frame().y(), -176);
    EXPECT_EQ(picker->viewB()->frame().y(), 0);
    EXPECT_EQ(picker->viewC()->alpha(), 0);
    picker->setUnixTimeOfSelectedDate(noon(2026, 3, 10));   // five rows, the last partial
    picker->forward(nullptr);
    EXPECT_EQ(picker->viewA()->frame().y(), -(220 - 44));
    EXPECT_EQ(picker->viewB()->frame().y(), 0);
    // Back from April (its first row holds March's last days): the new month slides down by its height less a row.
    picker->back(nullptr);
    EXPECT_EQ(picker->viewA()->frame().y(), 220 - 44);
    EXPECT_EQ(picker->viewB()->frame().y(), 0);
    EXPECT_EQ(picker->calendarContainerView()->frame().height(), 46 + 220);
}

TEST_F(CalendarPickerTest, TodayFollowsTheDeviceZoneAndTheSelectionTheStoredDay) {
    // 01:00 on 11 March where the device is (GMT+13), still 10 March in GMT.
    platform::Device::setTimeZoneIdentifier("Etc/GMT-13");
    clock().set(static_cast<double>(wall(2026, 3, 10, 12)));
    picker = std::make_shared<CalendarPicker>();
    picker->view();
    picker->setUnixTimeOfSelectedDate(noon(2026, 3, 10));
    picker->viewB()->setNeedsDisplay();
    picker->viewB()->displayIfNeeded();
    const auto lines = picker->viewB()->gridLines();
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[1], "   8    9  [10] *11   12   13   14");
    EXPECT_EQ(lines[4], "  29   30   31   1›   2›   3›   4›");

    // A selection of 0 is today, the device's local day.
    picker->setUnixTimeOfSelectedDate(0);
    EXPECT_EQ(picker->unixTimeOfSelectedDate(), noon(2026, 3, 11));
}

TEST_F(CalendarPickerTest, TheGridShowsMarksAndTheButtonsAreCalledByThem) {
    picker->setUnixTimeOfSelectedDate(noon(2024, 3, 14));   // today in the fixture
    picker->viewB()->displayIfNeeded();
    const std::string grid = picker->viewB()->gridLines().front();
    EXPECT_EQ(grid, " ‹25  ‹26  ‹27  ‹28  ‹29    1    2");
    EXPECT_EQ(picker->viewB()->gridLines()[2], "  10   11   12   13 [*14]  15   16");
    EXPECT_EQ(picker->dayButtons()[0]->accessibilityLabel(), "‹25");
    EXPECT_EQ(picker->dayButtons()[5]->accessibilityLabel(), "1");
    EXPECT_EQ(picker->monthYearLabel()->text(), "March 2024");
    EXPECT_EQ(picker->dayLabels()[0]->text(), "Sun");
    // A tapped cell is marked until the next selection; the selection mark waits meanwhile.
    picker->buttonTouched(buttonWhere([](int c) { return c == 20; }));
    picker->viewB()->displayIfNeeded();
    EXPECT_EQ(picker->viewB()->gridLines()[2], "  10   11   12   13  *14   15   16");
    EXPECT_EQ(picker->viewB()->gridLines()[3], "  17   18   19  [20]  21   22   23");
}
