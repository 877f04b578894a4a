/*
 * Draws a month as a grid of numbered cells and lets the user page through months and pick a day.
 * Each grid turns its month into 42 cell codes; drawing, tap handling, button names and the text
 * picture all read those codes, so they agree on what a cell means. The picker keeps its own month
 * and selection, slides three grids when the month changes, and passes a chosen day to its
 * delegate. Its view must be loaded before a date is set, because the GMT calendar and the grids
 * are made during loading.
 */
#include "screens/editing/CalendarPicker.hpp"

#include <unicode/gregocal.h>
#include <unicode/timezone.h>

#include <cmath>
#include <cstdlib>

#include "platform/Clock.hpp"
#include "platform/Device.hpp"
#include "platform/Font.hpp"
#include "shell/PZLocalization.hpp"
#include "values/PZDate.hpp"
#include "values/PZValueText.hpp"

namespace {

using platform::Rect;

icu::Locale datesLocale() { return icu::Locale(PZLocalization::currentLocaleForDates().c_str()); }

// A Gregorian calendar in a zone (null: GMT), weeks from Sunday.
std::unique_ptr<icu::Calendar> gregorian(const std::string& zone) {
    UErrorCode status = U_ZERO_ERROR;
    // The calendar takes ownership of the zone it is given, so the shared GMT zone is cloned and
    // never handed over itself.
    icu::TimeZone* tz = zone.empty() ? icu::TimeZone::getGMT()->clone()
                                     : icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(zone));
    auto cal = std::make_unique<icu::GregorianCalendar>(tz, datesLocale(), status);
    cal->setFirstDayOfWeek(UCAL_SUNDAY);
    return cal;
}

int field(icu::Calendar& cal, UCalendarDateFields f) {
    UErrorCode status = U_ZERO_ERROR;
    return cal.get(f, status);
}

// The day, month (1-12) and year of a moment in a calendar's zone.
void dayOf(icu::Calendar& cal, double seconds, int& day, int& month, int& year) {
    UErrorCode status = U_ZERO_ERROR;
    // ICU counts time in milliseconds, hence the factor of 1000, and its months from 0, hence the
    // 1 added below.
    cal.setTime(seconds * 1000.0, status);
    day = field(cal, UCAL_DATE);
    month = field(cal, UCAL_MONTH) + 1;
    year = field(cal, UCAL_YEAR);
}

// The day a cell code names (day 1-31 of the month shown, -(100 + day) of
// the month before, 100 + day of the month after) as day, month (1-12), year.
struct Day {
    int day, month, year;
};

// Undoes the coding of cellCodesForMonth for the month on show, carrying the year at its ends.
// With December 2023 on show, 103 gives 3 January 2024 and -130 gives 30 November 2023. The paging
// code passes 101 and -101 just to learn the neighbouring month and year.
Day dayOfCode(int code, int month, int year) {
    const int day = std::abs(code) % 100;
    if (code < 0) return {day, month == 1 ? 12 : month - 1, month == 1 ? year - 1 : year};
    if (code > 100) return {day, month == 12 ? 1 : month + 1, month == 12 ? year + 1 : year};
    return {day, month, year};
}

}  // namespace

// ---- CalendarView ------------------------------------------------------------------

CalendarView::CalendarView(const Rect& frame) : View(frame) { initialize(); }

// Defined here because the header only forward-declares the ICU calendar, and the unique_ptr
// holding it needs the complete type to delete it.
CalendarView::~CalendarView() = default;

void CalendarView::initialize() {
    // The grid only draws. Taps go to the 42 tagged buttons laid over it, and dayForID turns a tag
    // back into a cell code.
    setUserInteractionEnabled(false);
    calendarDay_ = platform::Image::imageNamed("cal_btn.png");
    calendarDaySelected_ = platform::Image::imageNamed("cal_btn_active.png");
    calendarToday_ = platform::Image::imageNamed("cal_btn_today.png");
    calendarTodaySelected_ = platform::Image::imageNamed("cal_btn_today_active.png");
    // Today as the device's zone reads it when the grid is made.
    calendar_ = gregorian(platform::Device::timeZoneIdentifier());
    dayOf(*calendar_, platform::Clock::shared().now(), todayDay_, todayMonth_, todayYear_);
}

// Makes a date the selection and its month the one shown. Clearing the highlight matters:
// lookOfCell ignores the selected date as long as a tapped cell is highlighted.
void CalendarView::setSelectedDay(int day, int month, int year) {
    highlightedDay_ = highlightedMonth_ = highlightedYear_ = 0;
    selectedDay_ = day;
    selectedMonth_ = month;
    selectedYear_ = year;
    currentMonth_ = month;
    currentYear_ = year;
    days_ = cellCodesForMonth(month, year);
    setNeedsDisplay();
}

void CalendarView::showDay(int day, int month, int year) {
    // Despite its name, the parameter holds a cell code when the picker calls this, so a tapped
    // day of a neighbouring month (say 101) marks that cell and not day 1 of the month shown.
    highlightedDay_ = day;
    highlightedMonth_ = month;
    highlightedYear_ = year;
    setNeedsDisplay();
}

int CalendarView::daysInMonth(int month, int year) {
    static const int lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) return 0;
    // Gregorian leap rule: 2000 divides by 400 and gets 29 days, while 1900 divides by 100 but not
    // by 400 and keeps 28.
    if (month == 2 && ((year % 4 == 0 && year % 100 != 0) || year % 400 == 0)) return 29;
    return lengths[month - 1];
}

int CalendarView::weekdayOfFirstDayOfMonth(int month, int year) const {
    UErrorCode status = U_ZERO_ERROR;
    // Clearing first drops the fields left by the previous use, since this calendar is shared by
    // all the grid's calculations. Noon keeps the day clear of clock changes around midnight.
    calendar_->clear();
    calendar_->set(year, month - 1, 1, 12, 0, 0);
    int weekday = calendar_->get(UCAL_DAY_OF_WEEK, status);
    // If ICU fails, the month is laid out as if it began on a Sunday, with no leading cells.
    return U_SUCCESS(status) ? weekday : 1;
}

int CalendarView::weeksForMonth(int month, int year) const {
    // Counts the month's days plus the cells before day 1. A 31-day month starting on Saturday
    // gives 31 + 7 - 1 = 37, so 6 rows; a 28-day February starting on Sunday gives 28, so 4 rows.
    int n = daysInMonth(month, year) + weekdayOfFirstDayOfMonth(month, year) - 1;
    return n > 35 ? 6 : n > 28 ? 5 : 4;
}

// Besides switching the month, reports how its edges meet the neighbouring months; displayMonth
// uses the flags to let two grids share the week they have in common. The cells change at once,
// but gridLines keeps giving the previous picture until the next drawing.
unsigned CalendarView::showMonth(int month, int year, double* height) {
    currentMonth_ = month;
    currentYear_ = year;
    // The cells are known at once, before the grid is next drawn.
    days_ = cellCodesForMonth(month, year);
    setNeedsDisplay();
    if (height) *height = weeksForMonth(month, year) * kCellHeight;
    const int first = weekdayOfFirstDayOfMonth(month, year);
    unsigned flags = 0;
    // The sum is the number of cells used up to the last day. Starting on Wednesday (4) with 31
    // days gives 34, which is no multiple of 7, so the last row also holds days of the next month.
    if ((first + daysInMonth(month, year) - 1) % 7 != 0) flags |= kLastRowPartial;
    if (first > 1) flags |= kFirstRowHoldsPreviousMonth;
    return flags;
}

// Fills whole weeks only and leaves the cells after them at 0. For a 31-day month starting on
// Wednesday after a 30-day one, there are 3 leading cells coded -128, -129 and -130, then 1 to 31,
// then 101 to complete the fifth row; the last 7 entries stay 0. A month outside 1 to 12 gives all
// zeros.
std::array<int, 42> CalendarView::cellCodesForMonth(int month, int year) const {
    std::array<int, 42> codes{};
    if (month < 1 || month > 12) return codes;
    const int leading = weekdayOfFirstDayOfMonth(month, year) - 1;
    const int previousLength = daysInMonth(month == 1 ? 12 : month - 1, month == 1 ? year - 1 : year);
    const int length = daysInMonth(month, year);
    const int cells = weeksForMonth(month, year) * 7;
    int i = 0;
    for (int d = previousLength - leading + 1; d <= previousLength; ++d) codes[i++] = -(100 + d);
    for (int d = 1; d <= length; ++d) codes[i++] = d;
    for (int d = 1; i < cells; ++d) codes[i++] = 100 + d;
    return codes;
}

std::string CalendarView::nameForCode(int code) {
    if (code == 0) return "";
    const std::string day = std::to_string(std::abs(code) % 100);
    if (code < 0) return "‹" + day;
    if (code > 100) return day + "›";
    return day;
}

// Draws row by row and records each cell's code and look for gridLines. lookOfCell judges cells
// against the current month, so the month given here has to be that one, as it is when drawRect
// calls.
void CalendarView::drawCalendarForMonth(int month, int year, int) {
    days_ = cellCodesForMonth(month, year);
    drawn_.clear();
    auto* ctx = platform::GraphicsContext::current();
    const int rows = weeksForMonth(month, year);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < 7; ++c) {
            const int code = days_[static_cast<size_t>(r * 7 + c)];
            const Look look = lookOfCell(code);
            drawn_.push_back({r, c, code, look});
            // The cell is already recorded at this point, so the text picture works even where
            // there is no graphics context to draw into.
            if (!ctx) continue;
            const Rect cell(kCellWidth * c, kCellHeight * r, kCellWidth, kCellHeight);
            const platform::ImageRef& image = look == Look::Selected        ? calendarDaySelected_
                                              : look == Look::TodaySelected ? calendarTodaySelected_
                                              : look == Look::Today         ? calendarToday_
                                                                            : calendarDay_;
            ctx->drawImage(image ? image->name() : std::string(), cell);
            const bool light = look != Look::Day && look != Look::OtherMonth;
            const std::string text = std::to_string(std::abs(code) % 100);
            ctx->setFillColor(light ? platform::Color::black() : platform::Color::whiteColor());
            // The number is drawn twice, one point apart: first this lower copy in the contrasting
            // colour, then the real one above it, which leaves a thin edge under the digits.
            ctx->drawText(text, Rect(kCellWidth * c, kCellHeight * r + 7, kCellWidth, kCellHeight));
            ctx->setFillColor(light                        ? platform::Color::whiteColor()
                              : look == Look::OtherMonth ? platform::Color::gray()
                                                         : platform::Color::black());
            ctx->drawText(text, Rect(kCellWidth * c, kCellHeight * r + 6, kCellWidth, kCellHeight));
        }
}

// Decides by priority: the selected date, then today, then the tapped cell, then a plain day. Once
// a cell has been tapped, the highlight replaces the selected date, so the two are not marked side
// by side. The highlight is compared with the whole code, which lets it mark a cell of a
// neighbouring month.
CalendarView::Look CalendarView::lookOfCell(int code) const {
    const int day = std::abs(code) % 100;
    const bool ofMonth = code >= 1 && code <= 100;
    // Today is tested on the cell's day number, so a cell of another month is never today.
    const bool today = ofMonth && day == todayDay_ && currentMonth_ == todayMonth_ && currentYear_ == todayYear_;
    const bool selected = ofMonth && highlightedDay_ == 0 && day == selectedDay_ && currentMonth_ == selectedMonth_ &&
                          currentYear_ == selectedYear_;
    if (selected) return today ? Look::TodaySelected : Look::Selected;
    if (today) return code == highlightedDay_ ? Look::TodaySelected : Look::Today;
    if (highlightedDay_ != 0 && code == highlightedDay_) return Look::Selected;
    return ofMonth ? Look::Day : Look::OtherMonth;
}

void CalendarView::drawRect(const Rect&) {
    // Month 0 means that no month has been set yet, so there is nothing to draw.
    if (currentMonth_ == 0) return;
    drawCalendarForMonth(currentMonth_, currentYear_, 0);
}

int CalendarView::dayForID(int tag) const { return tag >= 1 && tag <= 42 ? days_[static_cast<size_t>(tag - 1)] : 0; }

std::vector<std::string> CalendarView::gridLines() const {
    std::vector<std::string> lines;
    for (const DrawnCell& cell : drawn_) {
        // Column 0 opens a new line. This relies on the cells being recorded row by row from
        // column 0, because the code below appends to the last line.
        if (cell.column == 0) lines.emplace_back();
        std::string inner = nameForCode(cell.code);
        if (cell.look == Look::Today || cell.look == Look::TodaySelected) inner = "*" + inner;
        std::string shown = cell.look == Look::Selected || cell.look == Look::TodaySelected ? "[" + inner + "]"
                                                                                            : " " + inner + " ";
        // Five columns a cell, right-aligned (the marks ‹ and › take one column each).
        int width = 0;
        // Counts characters, not bytes, by skipping UTF-8 continuation bytes (10xxxxxx). "[12]"
        // has width 4 and gets one space in front; "[*12]" already fills the five columns.
        for (unsigned char ch : shown) width += (ch & 0xC0) != 0x80;
        lines.back() += std::string(static_cast<size_t>(std::max(0, 5 - width)), ' ') + shown;
    }
    for (auto& l : lines)
        while (!l.empty() && l.back() == ' ') l.pop_back();
    return lines;
}

// The grid is held weakly, so a grid that is gone gives an empty picture, as does one without a
// month. The text is that of the last drawing.
std::string CalendarGridArea::textPicture() const {
    auto grid = front_.lock();
    if (!grid || grid->currentMonth() == 0) return {};
    std::string out;
    for (const auto& line : grid->gridLines()) out += (out.empty() ? "" : "\n") + line;
    return out;
}

// ---- CalendarPicker -------------------------------------------------------------------

CalendarPicker::CalendarPicker() = default;

// The timers' callbacks hold a plain pointer to this picker, so both timers are cancelled before
// it goes.
CalendarPicker::~CalendarPicker() { stopTimers(); }

// The picker's part of the date editor's interface file: the title between
// the arrows and the weekday headers (the first 46 points), the grid area
// with the three month views and the 42 tagged day buttons, and the shadow.
void CalendarPicker::loadView() {
    const double width = 7 * CalendarView::kCellWidth;
    auto view = std::make_shared<platform::View>(Rect(0, 0, width, kHeaderHeight + 6 * CalendarView::kCellHeight));
    calendarContainerView_ = std::make_shared<platform::View>(view->bounds());
    view->addSubview(calendarContainerView_);

    auto header = std::make_shared<platform::View>(Rect(0, 0, width, kHeaderHeight));
    backButton_ = platform::Button::buttonWithType(platform::ButtonType::Custom);
    backButton_->setFrame(Rect(0, 0, 46, 26));
    backButton_->setAccessibilityLabel(PZLocalization::localizedString("Previous"));
    forwardButton_ = platform::Button::buttonWithType(platform::ButtonType::Custom);
    forwardButton_->setFrame(Rect(width - 46, 0, 46, 26));
    forwardButton_->setAccessibilityLabel(PZLocalization::localizedString("Next"));
    monthYearLabel_ = std::make_shared<platform::Label>(Rect(46, 0, width - 92, 26));
    monthYearLabel_->setFont(platform::Font::boldSystemFont(20));
    header->addSubview(backButton_);
    header->addSubview(monthYearLabel_);
    header->addSubview(forwardButton_);
    for (int i = 0; i < 7; ++i) {
        dayLabels_[static_cast<size_t>(i)] =
            std::make_shared<platform::Label>(Rect(CalendarView::kCellWidth * i, 28, CalendarView::kCellWidth, 18));
        dayLabels_[static_cast<size_t>(i)]->setFont(platform::Font::systemFont(12));
        header->addSubview(dayLabels_[static_cast<size_t>(i)]);
    }
    calendarContainerView_->addSubview(header);

    gridArea_ = std::make_shared<CalendarGridArea>(Rect(0, kHeaderHeight, width, 6 * CalendarView::kCellHeight));
    const Rect gridFrame(0, 0, width, 6 * CalendarView::kCellHeight);
    viewA_ = std::make_shared<CalendarView>(gridFrame);
    viewB_ = std::make_shared<CalendarView>(gridFrame);
    viewC_ = std::make_shared<CalendarView>(gridFrame);
    gridArea_->addSubview(viewA_);
    gridArea_->addSubview(viewC_);
    gridArea_->addSubview(viewB_);
    // B is the grid that shows the current month, both for the text picture and for taps. A and C
    // only stand in for the outgoing month while displayMonth slides.
    gridArea_->setFrontGrid(viewB_);
    for (int tag = 1; tag <= 42; ++tag) {
        auto button = platform::Button::buttonWithType(platform::ButtonType::Custom);
        const int cell = tag - 1;
        button->setFrame(Rect(CalendarView::kCellWidth * (cell % 7), CalendarView::kCellHeight * (cell / 7),
                              CalendarView::kCellWidth, CalendarView::kCellHeight));
        button->setTag(tag);
        // One action serves all 42 buttons. The tag, counted from 1 by rows, is all that tells
        // them apart, so it must match the order of the cell codes.
        button->addTarget(this, [this](platform::Control& sender) { buttonTouched(sender); },
                          platform::ControlEventTouchUpInside);
        gridArea_->addSubview(button);
        dayButtons_.push_back(button);
    }
    calendarContainerView_->addSubview(gridArea_);
    shadow_ = std::make_shared<platform::ImageView>(platform::Image::imageNamed("cal_shadow.png"));
    shadow_->setFrame(Rect(0, view->bounds().height(), width, 8));
    calendarContainerView_->addSubview(shadow_);

    forwardButton_->addTarget(this, [this](platform::Control&) { forwardDown(); }, platform::ControlEventTouchDown);
    forwardButton_->addTarget(this, [this](platform::Control&) { forwardUpInside(); },
                              platform::ControlEventTouchUpInside);
    forwardButton_->addTarget(this, [this](platform::Control&) { forwardUpOutside(); },
                              platform::ControlEventTouchUpOutside);
    backButton_->addTarget(this, [this](platform::Control&) { backDown(); }, platform::ControlEventTouchDown);
    backButton_->addTarget(this, [this](platform::Control&) { backUpInside(); }, platform::ControlEventTouchUpInside);
    backButton_->addTarget(this, [this](platform::Control&) { backUpOutside(); },
                           platform::ControlEventTouchUpOutside);
    setView(view);
}

void CalendarPicker::viewDidLoad() {
    PZNavigationBarTitleCustomViewController::viewDidLoad();
    // The picker reads days in GMT, the convention of stored dates, unlike the grids, whose
    // calendars use the device's zone to find today.
    calendar_ = gregorian("");
    const auto names = pzvalues::standaloneWeekdayNames(datesLocale(), true);
    for (size_t i = 0; i < 7 && i < names.size(); ++i) dayLabels_[i]->setText(names[i]);
}

// Drops the timers, the grids and the calendar. Later calls test for these: a tap is ignored
// without grid B, and selectedDate answers 0 without the calendar.
void CalendarPicker::viewDidUnload() {
    stopTimers();
    monthYearLabel_.reset();
    viewA_.reset();
    viewB_.reset();
    viewC_.reset();
    for (auto& l : dayLabels_) l.reset();
    calendar_.reset();
}

bool CalendarPicker::shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation o) const {
    // In a popover every orientation is accepted; otherwise only portrait.
    return popover_ != nullptr || o == platform::InterfaceOrientation::Portrait;
}

void CalendarPicker::setUnixTimeOfSelectedDate(std::uint32_t seconds) {
    // Asking for the view first makes sure it is loaded, since the calendar and grid B used below
    // are created during loading.
    view();
    // No date is today: the local wall clock, kept as GMT like every stored date.
    const double t = seconds == 0 ? PZDate::unixTimeOfNow() : seconds;
    // The stored local day: the GMT reading of the seconds.
    dayOf(*calendar_, t, selectedDay_, selectedMonth_, selectedYear_);
    // This also moves grid B to the new month, but the picker's own current month still holds the
    // old one; displayMonth needs that to tell which way it is moving.
    viewB_->setSelectedDay(selectedDay_, selectedMonth_, selectedYear_);
    displayMonth(selectedMonth_, selectedYear_, false, false);
}

double CalendarPicker::selectedDate() const {
    if (!calendar_) return 0;
    UErrorCode status = U_ZERO_ERROR;
    calendar_->clear();
    calendar_->set(selectedYear_, selectedMonth_ - 1, selectedDay_, 12, 0, 0);
    return calendar_->getTime(status) / 1000.0;
}

void CalendarPicker::setDayRange(double first, double last) {
    // Both ends become whole day numbers, so the time of day in the arguments does not matter:
    // 129600 seconds is 1.5 days and becomes day 1. Rounding down also keeps moments before 1970
    // on their proper day.
    dayRange_ = std::pair{static_cast<long>(std::floor(first / 86400)), static_cast<long>(std::floor(last / 86400))};
    if (currentMonth_ != 0) nameDayButtons();
}

long CalendarPicker::dayNumber(int day, int month, int year) const {
    UErrorCode status = U_ZERO_ERROR;
    calendar_->clear();
    calendar_->set(year, month - 1, day, 12, 0, 0);
    // Noon lies half a day into the date, so rounding down gives the day itself: 2 January 1970 at
    // 12:00 is 129600 seconds, or 1.5, giving day 1.
    return static_cast<long>(std::floor(calendar_->getTime(status) / 1000.0 / 86400));
}

bool CalendarPicker::dayOffered(int day, int month, int year) const {
    // Without a range, or before the calendar exists, every day counts as offered.
    if (!dayRange_ || !calendar_) return true;
    const long n = dayNumber(day, month, year);
    return n >= dayRange_->first && n <= dayRange_->second;
}

bool CalendarPicker::monthOffered(int month, int year) const {
    if (!dayRange_ || !calendar_) return true;
    // The month is offered if it overlaps the range at all: its last day is not before the first
    // day offered, and its first day is not after the last one.
    return dayNumber(CalendarView::daysInMonth(month, year), month, year) >= dayRange_->first &&
           dayNumber(1, month, year) <= dayRange_->second;
}

std::uint32_t CalendarPicker::unixTimeOfSelectedDate() const {
    const double s = selectedDate();
    // Moments at or before 1970 become 0, because a negative double must not be cast to an
    // unsigned integer.
    return s > 0 ? static_cast<std::uint32_t>(s) : 0;
}

// Selects the day of the touched cell and then tells the delegate. A day of a neighbouring month
// can be chosen too; the selection takes that day's month and year, but the grid does not page to
// it.
void CalendarPicker::buttonTouched(platform::Control& sender) {
    if (!viewB_) return;
    const int c = viewB_->dayForID(sender.tag());
    // A cell beyond the month's rows holds no day; a day that cannot be kept is not chosen.
    if (c == 0) return;
    const Day chosen = dayOfCode(c, currentMonth_, currentYear_);
    if (!dayOffered(chosen.day, chosen.month, chosen.year)) return;
    selectedDay_ = chosen.day;
    selectedMonth_ = chosen.month;
    selectedYear_ = chosen.year;
    viewB_->showDay(c, selectedMonth_, selectedYear_);
    // The delegate may release the picker in response to either call, so a reference is held until
    // both are done. The delegate pointer is tested again before the second call because the first
    // may have changed it.
    auto keep = weak_from_this().lock();
    if (delegate_ && delegate_->respondsToDateChanged()) delegate_->dateChanged(unixTimeOfSelectedDate());
    if (delegate_ && delegate_->respondsToClosePicker()) delegate_->closePicker();
}

void CalendarPicker::stopTimers() {
    if (repeatDelayTimer_) repeatDelayTimer_->invalidate();
    if (repeatTimer_) repeatTimer_->invalidate();
    repeatDelayTimer_.reset();
    repeatTimer_.reset();
}

// The arrows: a press waits 0.8 s, then steps at once and every 0.3 s while
// held; a release inside steps once unless it ends a hold; outside, never.
void CalendarPicker::arrowDown(bool forwards) {
    // Cancels what an earlier press left running, so that two timers never page at the same time.
    stopTimers();
    std::weak_ptr<platform::Object> self = weak_from_this();
    repeatDelayTimer_ = platform::RunLoop::main().scheduleTimer(0.8, false, [this, self, forwards](platform::Timer&) {
        if (self.lock()) forwards ? forwardStart() : backStart();
    });
}

// Begins the repeating part of a hold. The repeat timer is stored before the immediate step, so
// that if this step finds no further month on offer, its stopTimers also ends the repeat. The
// immediate step passes no sender and is animated; the timer's steps pass the timer and are not.
void CalendarPicker::arrowStart(bool forwards) {
    repeatDelayTimer_.reset();
    std::weak_ptr<platform::Object> self = weak_from_this();
    repeatTimer_ = platform::RunLoop::main().scheduleTimer(0.3, true, [this, self, forwards](platform::Timer& t) {
        if (self.lock()) forwards ? forward(&t) : back(&t);
    });
    forwards ? forward(nullptr) : back(nullptr);
}

void CalendarPicker::arrowUpInside(bool forwards) {
    if (repeatDelayTimer_) repeatDelayTimer_->invalidate();
    repeatDelayTimer_.reset();
    // No repeat timer means the press was released before the 0.8 seconds were up, so it counts as
    // a tap and steps once. Otherwise the hold has already paged, and the release only stops it.
    if (!repeatTimer_) {
        forwards ? forward(nullptr) : back(nullptr);
        return;
    }
    repeatTimer_->invalidate();
    repeatTimer_.reset();
}

void CalendarPicker::forwardDown() { arrowDown(true); }
void CalendarPicker::backDown() { arrowDown(false); }
void CalendarPicker::forwardStart() { arrowStart(true); }
void CalendarPicker::backStart() { arrowStart(false); }
void CalendarPicker::forwardUpInside() { arrowUpInside(true); }
void CalendarPicker::backUpInside() { arrowUpInside(false); }
void CalendarPicker::forwardUpOutside() { stopTimers(); }
void CalendarPicker::backUpOutside() { stopTimers(); }

void CalendarPicker::forward(const void* sender) {
    if (currentMonth_ == 0) return;
    // Stops at the end of the range: when the next month holds no day on offer, the step is
    // dropped and a running hold is ended.
    if (const Day next = dayOfCode(101, currentMonth_, currentYear_); !monthOffered(next.month, next.year)) {
        stopTimers();
        return;
    }
    displayMonth(currentMonth_ == 12 ? 1 : currentMonth_ + 1, currentMonth_ == 12 ? currentYear_ + 1 : currentYear_,
                 sender == nullptr, false);
}

void CalendarPicker::back(const void* sender) {
    if (currentMonth_ == 0) return;
    if (const Day previous = dayOfCode(-101, currentMonth_, currentYear_); !monthOffered(previous.month, previous.year)) {
        stopTimers();
        return;
    }
    displayMonth(currentMonth_ == 1 ? 12 : currentMonth_ - 1, currentMonth_ == 1 ? currentYear_ - 1 : currentYear_,
                 sender == nullptr, false);
}

void CalendarPicker::setContainerHeight(double height) {
    Rect f = calendarContainerView_->frame();
    f.size.height = height;
    calendarContainerView_->setFrame(f);
    Rect s = shadow_->frame();
    s.origin.y = height;
    shadow_->setFrame(s);
    // The pane is as tall as the month it shows.
    Rect v = view()->frame();
    v.size.height = height;
    view()->setFrame(v);
}

// Brings the buttons into line with grid B's month, so it must run after that grid has changed
// month, and again when the range changes. Buttons without a day keep their enabled state;
// buttonTouched ignores them.
void CalendarPicker::nameDayButtons() {
    const auto codes = viewB_->cellCodesForMonth(viewB_->currentMonth(), viewB_->currentYear());
    const int m = viewB_->currentMonth(), y = viewB_->currentYear();
    for (size_t i = 0; i < dayButtons_.size() && i < codes.size(); ++i) {
        dayButtons_[i]->setAccessibilityLabel(CalendarView::nameForCode(codes[i]));
        if (codes[i] == 0) continue;
        const Day d = dayOfCode(codes[i], m, y);
        dayButtons_[i]->setEnabled(dayOffered(d.day, d.month, d.year));
    }
    // The arrows page only towards months that hold a day offered.
    const Day before = dayOfCode(-101, m, y), after = dayOfCode(101, m, y);
    backButton_->setEnabled(monthOffered(before.month, before.year));
    forwardButton_->setEnabled(monthOffered(after.month, after.year));
}

// Positions are those of the grid area, which lies under the first 46 points
// of the container (the title and headers).
void CalendarPicker::displayMonth(int m, int y, bool animated, bool forceResize) {
    view();
    UErrorCode status = U_ZERO_ERROR;
    calendar_->clear();
    calendar_->set(y, m - 1, 1, 12, 0, 0);
    icu::UnicodeString title;
    pzvalues::patternFormatter(dateFormat_, datesLocale()).format(calendar_->getTime(status), title);
    monthYearLabel_->setText(pzvalues::toUtf8(title));
    const bool phone = !platform::Device::isPad();
    const double width = viewB_->frame().width();
    auto place = [](CalendarView& v, double at, double alpha) {
        Rect f = v.frame();
        f.origin.y = at;
        v.setFrame(f);
        v.setAlpha(alpha);
    };
    auto setHeight = [width](CalendarView& v, double h) { v.setFrame(Rect(v.frame().x(), v.frame().y(), width, h)); };
    double h = 0;
    // First display: there is no old month to slide away, so grid B is put straight in place.
    if (currentMonth_ == 0) {
        viewB_->showMonth(m, y, &h);
        place(*viewB_, 0, 1);
        // On a phone the grid is cut to the rows of its month; on a pad it keeps the height of six
        // rows.
        if (phone) setHeight(*viewB_, h);
        setContainerHeight(kHeaderHeight + h);
    } else if (y > currentYear_ || (y == currentYear_ && m > currentMonth_)) {
        double ha = 0, hc = 0;
        viewA_->showMonth(currentMonth_, currentYear_, &ha);
        viewC_->setSelectedDay(selectedDay_, selectedMonth_, selectedYear_);
        const unsigned flags = viewC_->showMonth(currentMonth_, currentYear_, &hc);
        viewB_->showMonth(m, y, &h);
        // Grid B starts below the old month, moved up one row if the two share a week. With five
        // rows and a partial last one, 220 - 44 puts it at 176; everything then moves up by 176,
        // leaving B at 0 with its first week over the old last week.
        const double step = hc - ((flags & CalendarView::kLastRowPartial) ? CalendarView::kCellHeight : 0);
        place(*viewA_, 0, 1);
        place(*viewC_, 0, 1);
        place(*viewB_, step, 1);
        if (phone) setHeight(*viewB_, h);
        // The starting positions are set before the animation begins, so only the slide, the
        // change of height and the fade are animated. Without animation the same end positions are
        // applied directly.
        if (animated) {
            platform::ViewAnimation::beginAnimations("page");
            platform::ViewAnimation::setAnimationDuration(0.5);
        }
        setContainerHeight(kHeaderHeight + h);
        for (auto* v : {viewA_.get(), viewB_.get(), viewC_.get()}) place(*v, v->frame().y() - step, v->alpha());
        viewC_->setAlpha(0);
        if (animated) platform::ViewAnimation::commitAnimations();
    } else if (y < currentYear_ || (y == currentYear_ && m < currentMonth_)) {
        double ha = 0, hc = 0;
        viewA_->showMonth(currentMonth_, currentYear_, &ha);
        viewC_->setSelectedDay(selectedDay_, selectedMonth_, selectedYear_);
        const unsigned flags = viewC_->showMonth(currentMonth_, currentYear_, &hc);
        viewB_->showMonth(m, y, &h);
        // Going back, the old month's first row is the shared week. With a new month of five rows
        // and such a row, B starts at -220 + 44 = -176 and everything moves down by 176, which
        // brings B to 0.
        const double overlap = (flags & CalendarView::kFirstRowHoldsPreviousMonth) ? CalendarView::kCellHeight : 0;
        place(*viewA_, 0, 1);
        place(*viewC_, 0, 1);
        place(*viewB_, -h + overlap, 1);
        if (phone) setHeight(*viewB_, h);
        if (animated) {
            platform::ViewAnimation::beginAnimations("page");
            platform::ViewAnimation::setAnimationDuration(0.5);
        }
        setContainerHeight(kHeaderHeight + h);
        viewC_->setAlpha(0);
        for (auto* v : {viewA_.get(), viewB_.get(), viewC_.get()}) place(*v, v->frame().y() + h - overlap, v->alpha());
        if (animated) platform::ViewAnimation::commitAnimations();
    } else {
        viewB_->showMonth(m, y, &h);
        // The month stays the same, so nothing slides. Only a forced call goes on to the height
        // report below.
        if (!forceResize) {
            currentMonth_ = m;
            currentYear_ = y;
            nameDayButtons();
            return;
        }
    }
    // On a pad, animated changes report the new height, header included, so that the delegate can
    // adapt. The container already has that height, but currentMonth() still answers the old month
    // during this call.
    if (animated && platform::Device::isPad() && delegate_ && delegate_->respondsToCalendarHeightDidChange())
        delegate_->calendarHeightDidChange(static_cast<float>(calendarContainerView_->frame().height()));
    currentMonth_ = m;
    currentYear_ = y;
    nameDayButtons();
}

float CalendarPicker::heightForDate(std::uint32_t seconds) const {
    // Before loading there is no calendar to find the month with, so only the header's height is
    // given. For a month of five weeks the full answer is 46 + 5 × 44 = 266.
    if (!calendar_ || !viewB_) return static_cast<float>(kHeaderHeight);
    int d = 0, m = 0, y = 0;
    dayOf(*calendar_, seconds, d, m, y);
    return static_cast<float>(kHeaderHeight + CalendarView::kCellHeight * viewB_->weeksForMonth(m, y));
}

void CalendarPicker::updateSize() {
    // Shows the same month again with the animated and force flags set, since displayMonth reports
    // the height to the delegate only when both hold for an unchanged month.
    if (currentMonth_ != 0) displayMonth(currentMonth_, currentYear_, true, true);
}
