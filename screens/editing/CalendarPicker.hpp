#pragma once
// The month calendar of the date editor: a month title, weekday headers
// (Sunday first), arrows that page month by month and repeat while held, and
// a grid of day buttons over a drawn month. A tap on a day selects it, tells
// the delegate the day as seconds at 12:00 GMT (the stored date convention)
// and asks it to close. The grid area shows in the terminal as a text grid of
// the month on show (today "*", the selected day in brackets, days of the
// months around "‹30" and "1›"); each day button is called by that text.
// Main thread only.

#include <array>
#include <optional>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <unicode/utypes.h>

#include "platform/Control.hpp"
#include "platform/ImageView.hpp"
#include "platform/Label.hpp"
#include "platform/RunLoop.hpp"
#include "ui/PZNavigationBarTitleCustomViewController.hpp"

U_NAMESPACE_BEGIN
class Calendar;
U_NAMESPACE_END
namespace platform {
class PopoverController;
}

class CalendarPickerDelegate {
public:
    virtual ~CalendarPickerDelegate() = default;
    // Optional operations: each answers whether it is implemented.
    virtual bool respondsToDateChanged() const { return false; }
    virtual void dateChanged(std::uint32_t seconds) {}
    virtual bool respondsToCalendarHeightDidChange() const { return false; }
    virtual void calendarHeightDidChange(float height) {}
    virtual bool respondsToClosePicker() const { return false; }
    virtual void closePicker() {}
};

// One month's grid of 46 x 44 point cells.
class CalendarView : public platform::View {
public:
    static constexpr double kCellWidth = 46;
    static constexpr double kCellHeight = 44;
    // Edge flags of showMonth.
    static constexpr unsigned kFirstRowHoldsPreviousMonth = 1;
    static constexpr unsigned kLastRowPartial = 2;
    // How a cell is drawn.
    enum class Look { Day, OtherMonth, Selected, Today, TodaySelected };

    explicit CalendarView(const platform::Rect& frame = platform::Rect(0, 0, 322, 264));
    ~CalendarView() override;

    void setSelectedDay(int day, int month, int year);
    void showDay(int day, int month, int year);
    // Shows a month: its grid height (rows x 44) through `height`; answers the edge flags.
    unsigned showMonth(int month, int year, double* height);
    int weeksForMonth(int month, int year) const;
    // 1 Sunday ... 7 Saturday.
    int weekdayOfFirstDayOfMonth(int month, int year) const;
    static int daysInMonth(int month, int year);
    void drawCalendarForMonth(int month, int year, int offset);
    // The code of the cell tagged so (1 to 42); 0 outside.
    int dayForID(int tag) const;
    // The 42 cell codes of a month: day 1-31, -(100 + day) before, 100 + day after, 0 none.
    std::array<int, 42> cellCodesForMonth(int month, int year) const;
    // What a day button of that code is called (and the terminal shows): "12", "‹30", "1›"; "" for 0.
    static std::string nameForCode(int code);

    void drawRect(const platform::Rect& rect) override;
    // The grid as last drawn, one line per week.
    std::vector<std::string> gridLines() const;

    int currentMonth() const { return currentMonth_; }
    int currentYear() const { return currentYear_; }
    int todayDay() const { return todayDay_; }
    int todayMonth() const { return todayMonth_; }
    int todayYear() const { return todayYear_; }
    int selectedDay() const { return selectedDay_; }
    int selectedMonth() const { return selectedMonth_; }
    int selectedYear() const { return selectedYear_; }
    int highlightedDay() const { return highlightedDay_; }
    const std::array<int, 42>& days() const { return days_; }

    const platform::ImageRef& calendarDay() const { return calendarDay_; }
    const platform::ImageRef& calendarDaySelected() const { return calendarDaySelected_; }
    const platform::ImageRef& calendarToday() const { return calendarToday_; }
    const platform::ImageRef& calendarTodaySelected() const { return calendarTodaySelected_; }

private:
    struct DrawnCell {
        int row, column, code;
        Look look;
    };
    void initialize();
    Look lookOfCell(int code) const;

    platform::ImageRef calendarDay_, calendarDaySelected_, calendarToday_, calendarTodaySelected_;
    std::unique_ptr<icu::Calendar> calendar_;
    int currentMonth_ = 0, currentYear_ = 0;
    int todayDay_ = 0, todayMonth_ = 0, todayYear_ = 0;
    int selectedDay_ = 0, selectedMonth_ = 0, selectedYear_ = 0;
    int highlightedDay_ = 0, highlightedMonth_ = 0, highlightedYear_ = 0;
    std::array<int, 42> days_{};
    std::vector<DrawnCell> drawn_;
};

// The grid area: the three month views and the day buttons over them. The
// terminal shows the month on show as its text grid.
class CalendarGridArea : public platform::View {
public:
    using platform::View::View;
    void setFrontGrid(std::weak_ptr<CalendarView> grid) { front_ = std::move(grid); }
    std::string textPicture() const override;

private:
    std::weak_ptr<CalendarView> front_;
};

class CalendarPicker : public PZNavigationBarTitleCustomViewController {
public:
    static constexpr double kHeaderHeight = 46;

    CalendarPicker();
    ~CalendarPicker() override;

    void loadView() override;
    void viewDidLoad() override;
    void viewDidUnload() override;
    bool shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation o) const override;

    // Selects a day (0: today) and shows its month.
    void setUnixTimeOfSelectedDate(std::uint32_t seconds);
    std::uint32_t unixTimeOfSelectedDate() const;
    // The selected day at 12:00:00 GMT, as seconds since 1970.
    double selectedDate() const;
    // The days a tap may choose: those from the GMT day of `first` to that
    // of `last` (seconds since 1970). Days outside are shown but their
    // buttons are disabled, and the arrows stop at the months holding the ends.
    void setDayRange(double first, double last);
    // Whether a day (month 1-12) may be chosen.
    bool dayOffered(int day, int month, int year) const;

    // The action of every day button: its tag (1 to 42) names the cell.
    void buttonTouched(platform::Control& sender);
    void forwardDown();
    void forwardUpInside();
    void forwardUpOutside();
    void backDown();
    void backUpInside();
    void backUpOutside();
    void forwardStart();
    void backStart();
    // A step: animated only without a sender (a tap, the first step of a hold).
    void forward(const void* sender);
    void back(const void* sender);
    void displayMonth(int month, int year, bool animated, bool forceResize);
    float heightForDate(std::uint32_t seconds) const;
    void updateSize();

    CalendarPickerDelegate* delegate() const { return delegate_; }
    void setDelegate(CalendarPickerDelegate* d) { delegate_ = d; }
    platform::PopoverController* popover() const { return popover_; }
    void setPopover(platform::PopoverController* p) { popover_ = p; }

    const std::shared_ptr<platform::Label>& monthYearLabel() const { return monthYearLabel_; }
    const std::shared_ptr<CalendarView>& viewA() const { return viewA_; }
    const std::shared_ptr<CalendarView>& viewB() const { return viewB_; }
    const std::shared_ptr<CalendarView>& viewC() const { return viewC_; }
    const std::array<std::shared_ptr<platform::Label>, 7>& dayLabels() const { return dayLabels_; }
    const std::shared_ptr<platform::View>& calendarContainerView() const { return calendarContainerView_; }
    const std::shared_ptr<platform::ImageView>& shadow() const { return shadow_; }
    const std::shared_ptr<platform::Button>& forwardButton() const { return forwardButton_; }
    const std::shared_ptr<platform::Button>& backButton() const { return backButton_; }
    const std::vector<std::shared_ptr<platform::Button>>& dayButtons() const { return dayButtons_; }
    int currentMonth() const { return currentMonth_; }
    int currentYear() const { return currentYear_; }
    int selectedDay() const { return selectedDay_; }
    int selectedMonth() const { return selectedMonth_; }
    int selectedYear() const { return selectedYear_; }
    bool repeating() const { return static_cast<bool>(repeatTimer_); }
    bool waitingToRepeat() const { return static_cast<bool>(repeatDelayTimer_); }

private:
    void stopTimers();
    void arrowDown(bool forwards);
    void arrowStart(bool forwards);
    void arrowUpInside(bool forwards);
    void nameDayButtons();
    void setContainerHeight(double height);
    // The day number (days since 1970, GMT) of a day; whether the month
    // after or before the one on show holds a day offered.
    long dayNumber(int day, int month, int year) const;
    bool monthOffered(int month, int year) const;

    std::shared_ptr<platform::Label> monthYearLabel_;
    std::shared_ptr<CalendarView> viewA_, viewB_, viewC_;
    std::array<std::shared_ptr<platform::Label>, 7> dayLabels_;
    std::unique_ptr<icu::Calendar> calendar_;
    std::string dateFormat_ = "MMMM yyyy";
    int currentMonth_ = 0, currentYear_ = 0;
    int selectedDay_ = 0, selectedMonth_ = 0, selectedYear_ = 0;
    std::optional<std::pair<long, long>> dayRange_;
    platform::TimerRef repeatDelayTimer_, repeatTimer_;
    CalendarPickerDelegate* delegate_ = nullptr;
    std::shared_ptr<platform::View> calendarContainerView_;
    std::shared_ptr<CalendarGridArea> gridArea_;
    std::shared_ptr<platform::ImageView> shadow_;
    std::shared_ptr<platform::Button> forwardButton_, backButton_;
    std::vector<std::shared_ptr<platform::Button>> dayButtons_;
    platform::PopoverController* popover_ = nullptr;
};
