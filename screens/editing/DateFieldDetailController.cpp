/*
 * Shows and edits one date field of a task, start or due, through a calendar and date wheels that
 * share the same space. A builder registered under the interface file's name makes the views and
 * hands them over through setOutlets, after which viewDidLoad wires the buttons, ranges and
 * actions and shows the stored date. User input flows from the calendar, the wheels or a button
 * through setDateValue into the shared Task, and viewWillDisappear saves it. The flag
 * calendarShowing_ decides which pane is visible, which switch button is offered and which height
 * is reported. The modifier bar works on the same Task but saves by itself.
 */
#include "screens/editing/DateFieldDetailController.hpp"

#include <algorithm>

#include "app/PZPlinkoraSingleton.hpp"
#include "platform/Device.hpp"
#include "platform/NotificationCenter.hpp"
#include "platform/Value.hpp"
#include "platform/Window.hpp"
#include "screens/editing/EditorInterfaceFiles.hpp"
#include "shell/PZDevice.hpp"
#include "shell/PZLocalization.hpp"
#include "shell/PZPrefs.hpp"
#include "store/Task.hpp"
#include "ui/PZStyle.hpp"
#include "values/PZValueText.hpp"

namespace {

using platform::Rect;

// The layout below adds up from these heights: the wheels pane is 40 + 216 = 256 high, and the two
// bars take 88 from the height of the root view.
constexpr double kBarHeight = 44;
constexpr double kLabelHeight = 40;
constexpr double kWheelsHeight = 216;

// The date editor's interface file: the modifier bar at the top, the switcher
// holding the wheels pane (label over the wheels) and the calendar pane, and
// the bottom toolbar: Today and Clear, on a tablet also the pane switch (item 4).
std::vector<std::shared_ptr<platform::Object>> buildDateEditor(platform::Object* owner) {
    const bool pad = platform::Device::isPad();
    const double width = 320;
    // A tablet gets a fixed height with room for six calendar rows, the most weeks a month can
    // touch. A phone takes the application frame less one bar: a frame 460 high gives 416.
    const double height = pad ? kBarHeight + CalendarPicker::kHeaderHeight + 6 * CalendarView::kCellHeight + kBarHeight
                              : platform::Screen::applicationFrame().height() - kBarHeight;
    // The view takes the height its screen gets (on a phone, what the tab bar
    // leaves): the switcher gives or takes the difference and the bottom bar
    // stays at the bottom.
    auto view = makeEditorRootView(height);
    auto bar = TaskDetailDueDateToolbar::dueDateToolbar(width);
    bar->setAutoresizingMask(platform::AutoresizingFlexibleWidth);
    view->addSubview(bar);
    // With a height of 416 the switcher runs from 44 to 372 (416 - 88 = 328 high) and the bottom
    // toolbar takes 372 to 416.
    auto switcher = std::make_shared<platform::View>(Rect(0, kBarHeight, width, height - 2 * kBarHeight));
    switcher->setAutoresizingMask(platform::AutoresizingFlexibleWidth | platform::AutoresizingFlexibleHeight);
    auto wheelsPane = std::make_shared<platform::View>(Rect(0, 0, width, kLabelHeight + kWheelsHeight));
    auto label = std::make_shared<platform::Label>(Rect(0, 0, width, kLabelHeight));
    label->setTextAlignment(platform::TextAlignment::Center);
    auto wheels = std::make_shared<platform::DatePicker>();
    wheels->setFrame(Rect(0, kLabelHeight, width, kWheelsHeight));
    wheelsPane->addSubview(label);
    wheelsPane->addSubview(wheels);
    auto calendar = std::make_shared<CalendarPicker>();
    const auto& calendarPane = calendar->view();
    // Both panes start at the switcher's top left corner and overlap. Their hidden flags, set by
    // updateVisibility, decide which one is seen, so the order here does not choose the first
    // pane.
    switcher->addSubview(calendarPane);
    switcher->addSubview(wheelsPane);
    view->addSubview(switcher);
    auto toolbar = std::make_shared<platform::Toolbar>();
    toolbar->setFrame(Rect(0, height - kBarHeight, width, kBarHeight));
    toolbar->setAutoresizingMask(platform::AutoresizingFlexibleWidth | platform::AutoresizingFlexibleTopMargin);
    view->addSubview(toolbar);
    auto today = std::make_shared<platform::BarButtonItem>(PZLocalization::localizedString("Today"),
                                                           platform::BarButtonItemStyle::Bordered);
    auto clear = std::make_shared<platform::BarButtonItem>(PZLocalization::localizedString("Clear"),
                                                           platform::BarButtonItemStyle::Bordered);
    auto space = [] { return std::make_shared<platform::BarButtonItem>(platform::BarButtonSystemItem::FlexibleSpace); };
    // These fill slots 0 to 3. Slot 4 is left for the pane switch, which the controller puts there
    // by index, so adding or removing an item here means changing that index too.
    toolbar->setItems({today, space(), clear, space()});
    // The builder is registered for a plain Object owner, so the type is checked at run time;
    // another kind of owner gets no view or outlets set.
    if (auto* editor = dynamic_cast<DateFieldDetailController*>(owner)) {
        editor->setView(view);
        // The toolbar is handed over as an outlet on a tablet alone. On a phone it is still in the
        // view, but the null outlet keeps its height out of barsHeight and sends the pane switch
        // to the navigation bar.
        editor->setOutlets(calendar, calendarPane, wheelsPane, switcher, wheels, label, bar, pad ? toolbar : nullptr,
                           nullptr, today, clear);
    }
    return {view, calendar};
}

void registerDateEditor(const std::string& name) {
    // The constructor calls this for each editor it makes, so a name that already has a builder is
    // left alone.
    if (!platform::InterfaceFile::exists(name)) platform::InterfaceFile::registerBuilder(name, &buildDateEditor);
}

// The days the store keeps whatever the time of day a date carries: from
// 1970-01-01 (its first second: 0 is no date) to the last whole day before
// the latest moment, 2038-01-18, as GMT seconds like every stored date.
constexpr double kFirstKeptMoment = 1;
// The integer division drops the part day. A latest moment of 2147483647 holds 24855 whole days,
// which is 2147472000 seconds; one less, 2147471999, is the last second of 2038-01-18.
constexpr double kLastKeptMoment = double(Task::kLatestMoment / 86400) * 86400 - 1;

// Changes the height and keeps the origin and width.
void setHeight(platform::View& v, double height) {
    Rect f = v.frame();
    f.size.height = height;
    v.setFrame(f);
}

}  // namespace

// ---- TaskDetailDueDateToolbar -----------------------------------------------------

TaskDetailDueDateToolbar::TaskDetailDueDateToolbar() : View(Rect(0, 0, 320, kBarHeight)) {
    // The order of the captions is part of the stored data: the index of a segment is written to
    // the task as its modifier, so None is 0, On 1, After 2 and Optionally 3.
    std::vector<std::string> captions;
    for (const char* c : {"None", "On", "After", "Optionally"}) captions.push_back(PZLocalization::localizedString(c));
    segments_ = std::make_shared<platform::SegmentedControl>(captions);
    // Centred in a bar of 320 by 44: 13 + 294 + 13 across and 7 + 30 + 7 down.
    segments_->setFrame(Rect(13, 7, 294, 30));
    segments_->setAutoresizingMask(platform::AutoresizingFlexibleWidth);
    segments_->setSelectedSegmentIndex(0);
    // The control is the bar's own: it never outlives the bar.
    segments_->addTarget(this, [this](platform::Control&) { dateAnchorChanged(); }, platform::ControlEventValueChanged);
    addSubview(segments_);
    setSegmentWidths();
}

// The constructor sizes the segments for a width of 320, so they are sized again once the real
// width is set.
std::shared_ptr<TaskDetailDueDateToolbar> TaskDetailDueDateToolbar::dueDateToolbar(double width) {
    auto bar = std::make_shared<TaskDetailDueDateToolbar>();
    bar->setFrame(Rect(0, 0, width, kBarHeight));
    bar->setSegmentWidths();
    return bar;
}

// The task is shared with the caller, not copied. A null task still replaces the held one: the
// segment shown stays, and later taps write nothing.
void TaskDetailDueDateToolbar::setTask(std::shared_ptr<Task> task) {
    task_ = std::move(task);
    if (task_ && segments_) segments_->setSelectedSegmentIndex(task_->datesig());
}

void TaskDetailDueDateToolbar::dateAnchorChanged() {
    if (!task_ || !segments_) return;
    task_->setDatesig(segments_->selectedSegmentIndex());
    task_->save();
}

// Picks fixed segment widths from the bar's own width, so it has to run again whenever the frame
// changes. A control with neither four nor two segments keeps the widths it has.
void TaskDetailDueDateToolbar::setSegmentWidths() {
    if (!segments_) return;
    const int count = segments_->numberOfSegments();
    if (count == 4) {
        const bool narrow = frame().width() == PZDevice::screenShortSideDimension() || platform::Device::isPad();
        // The first row adds up to 334, the second to 294, the width the control has in a bar of
        // 320. On a phone whose short side is 320, a bar 480 wide in landscape takes the first
        // row; a tablet takes the second at any width.
        const double widths[2][4] = {{70, 71, 86, 107}, {60, 61, 76, 97}};
        for (int i = 0; i < 4; ++i) segments_->setWidth(widths[narrow ? 1 : 0][i], i);
    } else if (count == 2) {
        segments_->setWidth(70, 0);
        segments_->setWidth(116, 1);
    }
}

void TaskDetailDueDateToolbar::layoutSubviews() { setSegmentWidths(); }

void TaskDetailDueDateToolbar::drawRect(const Rect&) { setSegmentWidths(); }

// ---- DateFieldDetailController --------------------------------------------------------

DateFieldDetailController::DateFieldDetailController(std::int32_t field, std::shared_ptr<Task> task,
                                                     platform::TableViewCell* cell)
    : PZNavigationBarTitleCustomViewController(PZStyle::pzStyle().pzDateEditorNIBName()),
      fieldToEdit_(field == 4 || field == 5 ? field : 0),
      task_(std::move(task)),
      cell_(cell) {
    // The builder must be known before the view is first loaded from this name. By now the base
    // class holds the name it was given.
    registerDateEditor(nibName());
}

// The calendar is shared and keeps this controller as its delegate by plain pointer, so it is
// unhooked in case it lives longer.
DateFieldDetailController::~DateFieldDetailController() {
    if (calendar_) calendar_->setDelegate(nullptr);
}

// The controller has to be owned by a shared_ptr: the actions set in viewDidLoad and closePicker
// use weak_from_this, and without such an owner the actions would do nothing.
std::shared_ptr<DateFieldDetailController> DateFieldDetailController::dateFieldDetailController(
    std::int32_t field, std::shared_ptr<Task> task, platform::TableViewCell* cell) {
    return std::make_shared<DateFieldDetailController>(field, std::move(task), cell);
}

void DateFieldDetailController::setOutlets(std::shared_ptr<CalendarPicker> calendar,
                                           std::shared_ptr<platform::View> calendarView,
                                           std::shared_ptr<platform::View> datePickerView,
                                           std::shared_ptr<platform::View> switcherView,
                                           std::shared_ptr<platform::DatePicker> datePicker,
                                           std::shared_ptr<platform::Label> dateLabel,
                                           std::shared_ptr<TaskDetailDueDateToolbar> dueDateToolbarView,
                                           std::shared_ptr<platform::Toolbar> ipadToolbar,
                                           platform::BarButtonItemRef padRightButton,
                                           platform::BarButtonItemRef todayButton,
                                           platform::BarButtonItemRef clearButton) {
    // The panes, the wheels and the label are held weakly and belong to the view tree, so each use
    // locks and checks them. The calendar, bars and buttons are held strongly.
    calendar_ = std::move(calendar);
    calendarView_ = calendarView;
    datePickerView_ = datePickerView;
    switcherView_ = switcherView;
    datePicker_ = datePicker;
    dateLabel_ = dateLabel;
    dueDateToolbarView_ = std::move(dueDateToolbarView);
    ipadToolbar_ = std::move(ipadToolbar);
    padRightButton_ = std::move(padRightButton);
    todayButton_ = std::move(todayButton);
    clearButton_ = std::move(clearButton);
}

// A result of 0 stands for no date as well as for no task or another field. The constructor turns
// any field other than 4 or 5 into 0.
std::uint32_t DateFieldDetailController::dateValue() const {
    if (!task_) return 0;
    if (fieldToEdit_ == 4) return task_->startdate();
    if (fieldToEdit_ == 5) return task_->duedate();
    return 0;
}

// Writes to the task in memory without saving or checking the range; the callers bring seconds
// that the store can keep.
void DateFieldDetailController::setDateValue(std::uint32_t seconds) {
    if (!task_) return;
    if (fieldToEdit_ == 4) task_->setStartdate(seconds);
    else if (fieldToEdit_ == 5) task_->setDuedate(seconds);
}

// With bars 44 high, a tablet gives 88 for the due date and 44 for the start date. A phone gives
// 44 and 0, as it has no toolbar outlet.
double DateFieldDetailController::barsHeight() const {
    double bars = ipadToolbar_ ? ipadToolbar_->frame().height() : 0;
    if (fieldToEdit_ == 5 && dueDateToolbarView_) bars += dueDateToolbarView_->frame().height();
    return bars;
}

void DateFieldDetailController::viewDidLoad() {
    PZNavigationBarTitleCustomViewController::viewDidLoad();
    // The actions hold a plain this next to a weak reference, and run only while the weak one
    // still locks, because a button may outlive the controller.
    std::weak_ptr<platform::Object> self = weak_from_this();
    auto switchAction = [this, self](platform::BarButtonItem&) {
        if (self.lock()) switchDatePickers();
    };
    calendarIcon_ = platform::Image::imageNamed("cal_cal_icon.png");
    wheelsIcon_ = platform::Image::imageNamed("cal_wheels.png");
    // Both switch buttons run the same action. Each carries the icon of the pane it leads to, and
    // updateVisibility offers the one for the pane that is hidden.
    calendarButton_ = std::make_shared<platform::BarButtonItem>(calendarIcon_, platform::BarButtonItemStyle::Bordered,
                                                                switchAction);
    calendarButton_->setAccessibilityLabel(PZLocalization::localizedString("Calendar"));
    wheelsButton_ = std::make_shared<platform::BarButtonItem>(wheelsIcon_, platform::BarButtonItemStyle::Bordered,
                                                              switchAction);
    wheelsButton_->setAccessibilityLabel(PZLocalization::localizedString("Wheels"));
    if (todayButton_)
        todayButton_->setAction([this, self](platform::BarButtonItem&) {
            if (self.lock()) todayAction();
        });
    if (clearButton_)
        clearButton_->setAction([this, self](platform::BarButtonItem&) {
            if (self.lock()) clearAction();
        });
    if (ipadToolbar_) {
        auto items = ipadToolbar_->items();
        // The builder leaves four items, so the list grows to five to make index 4 valid; a longer
        // list keeps its length.
        items.resize(std::max<size_t>(items.size(), 5));
        items[4] = calendarButton_;
        ipadToolbar_->setItems(items);
    }
    if (calendar_) {
        calendar_->setDelegate(this);
        // The calendar and the wheels get the same limits, so neither can offer a day that the
        // other refuses.
        calendar_->setDayRange(kFirstKeptMoment, kLastKeptMoment);
    }
    if (auto wheels = datePicker_.lock()) {
        // The wheels show the stored wall clock as it is: they run in GMT,
        // through the days the store keeps.
        wheels->setDatePickerMode(platform::DatePickerMode::Date);
        wheels->setTimeZoneIdentifier("GMT");
        wheels->setMinimumDate(kFirstKeptMoment);
        wheels->setMaximumDate(kLastKeptMoment);
        wheels->setLocaleIdentifier(PZLocalization::currentLocaleForDates());
        wheels->addTarget(this, [this, self](platform::Control&) {
            if (self.lock()) dateDidChange();
        }, platform::ControlEventValueChanged);
    }

    const bool phone = !platform::Device::isPad();
    const int orientation = PZDevice::orientation();
    // A phone that is not upright starts with the wheels whatever the preference says. The flag is
    // set directly, not through showCalendarView, so the remembered choice is not overwritten.
    calendarShowing_ = PZPrefs::lastUsedDatePickerWasCalendar() && !(phone && orientation != 1);
    // Needs both switch buttons and calendarShowing_, so it comes after them.
    updateVisibility();

    // Stays empty without a task or with another field, and setDate then shows the current moment.
    std::optional<PZDate> shown;
    auto switcher = switcherView_.lock();
    const double toolbar = ipadToolbar_ ? ipadToolbar_->frame().height() : 0;
    // The switcher reaches down to the bottom bar (Today and Clear) as the
    // interface file places it; only its top moves.
    auto placeSwitcher = [&switcher](double top) {
        if (!switcher) return;
        // The bottom edge is kept while the top moves: a frame from 44 to 372 moved to top 0
        // becomes 372 high. A top below the bottom edge gives height 0, not a negative one.
        const Rect f = switcher->frame();
        switcher->setFrame(Rect(f.x(), top, f.width(), std::max(0.0, f.maxY() - top)));
    };
    // The start date has no modifier, so the bar is hidden and the switcher takes over its space.
    if (fieldToEdit_ == 4) {
        if (dueDateToolbarView_) dueDateToolbarView_->setHidden(true);
        placeSwitcher(0);
        setTitle(PZLocalization::localizedString("Start Date"));
        height_ = static_cast<float>((switcher ? switcher->frame().height() : 0) + toolbar);
        shown = task_ ? std::optional<PZDate>(task_->pzStartDate()) : std::nullopt;
    } else if (fieldToEdit_ == 5) {
        if (dueDateToolbarView_) {
            dueDateToolbarView_->setHidden(false);
            placeSwitcher(dueDateToolbarView_->frame().maxY());
            // The bar gets the same Task object as the controller, so the modifier and the date
            // are edits of one task.
            dueDateToolbarView_->setTask(task_);
        }
        setTitle(PZLocalization::localizedString("Due Date"));
        // A first value taken from the switcher; viewWillAppear works height_ out again from the
        // front pane.
        height_ = static_cast<float>((switcher ? switcher->frame().height() : 0) + barsHeight());
        shown = task_ ? std::optional<PZDate>(task_->pzDueDate()) : std::nullopt;
    } else if (dueDateToolbarView_) {
        dueDateToolbarView_->setHidden(true);
    }
    // Comes after the field's setup, because the due date branch shows the modifier bar and
    // landscape has to hide it again.
    if (phone && orientation != 1) adaptToOrientation(orientation);
    // Comes last, when the wheels already have their time zone and limits.
    setDate(shown);
}

// Orientations 1 and 2 are upright, 3 and 4 landscape. Turning back upright enables the calendar
// button again but leaves the wheels in front.
void DateFieldDetailController::adaptToOrientation(int orientation) {
    if (calendarShowing_) showCalendarView(false);
    // The modifier bar goes in landscape (and comes back, for the due date, upright).
    if (dueDateToolbarView_) dueDateToolbarView_->setHidden(fieldToEdit_ != 5 || orientation == 3 || orientation == 4);
    if (calendarButton_) calendarButton_->setEnabled(orientation == 1 || orientation == 2);
}

// Updates what is shown and does not call setDateValue, so the current moment displayed for an
// empty field is not itself stored.
void DateFieldDetailController::setDate(std::optional<PZDate> date) {
    // Stored dates are wall-clock seconds kept as GMT, as the calendar and the wheels read them.
    const PZDate shown = date && date->unixGMTTime() != 0 ? *date : PZDate::pzDate();
    if (calendar_) calendar_->setUnixTimeOfSelectedDate(shown.unixGMTTime());
    if (auto wheels = datePicker_.lock()) wheels->setDate(shown.unixGMTTime());
    if (auto label = dateLabel_.lock())
        label->setText(pzvalues::format("%@ (%@)", {shown.localizedDateDescription(), shown.weekdayName()}));
}

// Takes a turn of the wheels into the label and the task. The calendar is not touched;
// showCalendarView reads the task again when it comes to the front.
void DateFieldDetailController::dateDidChange() {
    auto wheels = datePicker_.lock();
    if (!wheels) return;
    // The wheels keep within the days the store keeps: the seconds fit.
    const double seconds = std::clamp(wheels->date(), kFirstKeptMoment, kLastKeptMoment);
    // The clamp has to come before this cast, as a negative or too large double has no defined
    // uint32 value. It also keeps a real day from being stored as 0: midnight of 1970-01-01
    // becomes 1.
    const PZDate date = PZDate::pzDateWithUnixTime(static_cast<std::uint32_t>(seconds));
    if (auto label = dateLabel_.lock())
        label->setText(pzvalues::format("%@ (%@)", {date.localizedDateDescription(), date.weekdayName()}));
    setDateValue(date.unixGMTTime());
}

// The calendar reports a chosen day here. The seconds go into the task unchanged, and the save
// waits for viewWillDisappear.
void DateFieldDetailController::dateChanged(std::uint32_t seconds) { setDateValue(seconds); }

void DateFieldDetailController::todayAction() {
    // Today's local day in the stored convention (noon, as a calendar day comes).
    const std::uint32_t today = PZDate::unixTimeOfNoonToday();
    // Stores first, then brings the calendar, the wheels and the label into line. The editor stays
    // open, unlike after Clear.
    setDateValue(today);
    setDate(PZDate::pzDateWithUnixTime(today));
}

void DateFieldDetailController::clearAction() {
    // The 0 has to be in the task before the editor closes, because closing leads to the save in
    // viewWillDisappear.
    setDateValue(0);
    closePicker();
}

void DateFieldDetailController::closePicker() {
    // Popping the screen or dismissing the popover may release the last owner, so this reference
    // keeps the controller alive until the method returns.
    auto keep = weak_from_this().lock();
    if (platform::Device::isPad()) {
        // On a tablet the popover belongs to someone else, so the request goes out as a
        // notification. On a phone without a navigation controller nothing happens.
        platform::NotificationCenter::defaultCenter().post(NotificationDismissPopover);
    } else if (auto* nav = navigationController()) {
        nav->popViewControllerAnimated(true);
    }
}

void DateFieldDetailController::switchDatePickers() { showCalendarView(!calendarShowing_); }

void DateFieldDetailController::showCalendarView(bool calendar) {
    // The code below swaps the panes instead of putting a named one in front, so a call for the
    // pane already showing must stop here.
    if (calendar == calendarShowing_) return;
    PZPrefs::setLastUsedDatePickerWasCalendar(calendar);
    calendarShowing_ = calendar;
    updateVisibility();
    double paneHeight = 0;
    if (calendar) {
        if (calendar_) {
            // While hidden, the calendar missed what the wheels wrote, so it is given the task's
            // current value before it appears.
            calendar_->setUnixTimeOfSelectedDate(dateValue());
            calendar_->viewWillAppear(false);
        }
        if (auto pane = calendarView_.lock()) paneHeight = pane->frame().height();
    } else if (auto wheels = datePickerView_.lock()) {
        paneHeight = wheels->frame().height();
    }
    if (auto switcher = switcherView_.lock()) {
        platform::ViewAnimation::beginAnimations("flip");
        platform::ViewAnimation::setAnimationDuration(0.5);
        // A copy of the list, so removing a pane does not disturb it.
        const auto subs = switcher->subviews();
        if (subs.size() >= 2) {
            // Exchange the two panes.
            auto first = subs[0];
            // Moves the back pane to the front: calendar, wheels becomes wheels, calendar. The
            // local shared_ptr matters, because the outlets are weak and the pane could be
            // destroyed between removal and adding.
            first->removeFromSuperview();
            switcher->addSubview(first);
        }
        platform::ViewAnimation::commitAnimations();
    }
    // With the wheels in front on a tablet, the due date gives 256 + 88 = 344 and the start date
    // 256 + 44 = 300.
    if (fieldToEdit_ == 4 || fieldToEdit_ == 5) height_ = static_cast<float>(paneHeight + barsHeight());
    if (platform::Device::isPad()) postHeight(height_);
}

void DateFieldDetailController::postHeight(double height) {
    // The view is resized first, so the rectangle sent with the notification already has the new
    // height.
    setHeight(*view(), height);
    platform::Dictionary info;
    info["CGRect"] = platform::rectValue(view()->frame());
    platform::NotificationCenter::defaultCenter().post(NotificationPopoverContentDidChangeSize, nullptr, std::move(info));
}

// Keeps three things in step with calendarShowing_: one pane hidden, the other visible, and the
// button for the hidden one on offer. Call it after each change of the flag.
void DateFieldDetailController::updateVisibility() {
    if (auto pane = calendarView_.lock()) pane->setHidden(!calendarShowing_);
    if (auto pane = datePickerView_.lock()) pane->setHidden(calendarShowing_);
    const auto& offered = calendarShowing_ ? wheelsButton_ : calendarButton_;
    // The buttons do not exist until viewDidLoad has made them; before that the panes alone are
    // set.
    if (!offered) return;
    if (platform::Device::isPad()) {
        if (ipadToolbar_) {
            auto items = ipadToolbar_->items();
            items.resize(std::max<size_t>(items.size(), 5));
            items[4] = offered;
            ipadToolbar_->setItems(items, true);
        }
    } else {
        navigationItem().setRightBarButtonItem(offered);
    }
}

// The size returned leaves out the bars, while height_ and the posted height include them: for the
// due date on a tablet with the wheels in front, 256 is returned and 344 posted.
platform::Size DateFieldDetailController::contentSizeAndBroadcast(bool broadcast) {
    double paneHeight = 0;
    if (auto pane = calendarShowing_ ? calendarView_.lock() : datePickerView_.lock()) paneHeight = pane->frame().height();
    if (fieldToEdit_ == 4 || fieldToEdit_ == 5) height_ = static_cast<float>(paneHeight + barsHeight());
    if (broadcast && platform::Device::isPad()) postHeight(height_);
    return {320, paneHeight};
}

platform::Size DateFieldDetailController::contentSizeForViewInPopover() const {
    // The shared calculation refreshes height_, hence the const_cast. Passing false matters: a
    // mere query for the size must not send out a size change.
    return const_cast<DateFieldDetailController*>(this)->contentSizeAndBroadcast(false);
}

void DateFieldDetailController::viewWillAppear(bool animated) {
    PZNavigationBarTitleCustomViewController::viewWillAppear(animated);
    // Runs at each appearance, so the popover gets the height of the pane now in front.
    contentSizeAndBroadcast(true);
    // The calendar is a member whose view sits inside this one, so its appearance call is passed
    // on by hand.
    if (calendar_) calendar_->viewWillAppear(animated);
    if (auto pane = datePickerView_.lock()) pane->setNeedsDisplay();
}

void DateFieldDetailController::viewDidAppear(bool animated) {
    PZNavigationBarTitleCustomViewController::viewDidAppear(animated);
    if (auto pane = datePickerView_.lock()) pane->setNeedsDisplay();
}

void DateFieldDetailController::viewWillDisappear(bool animated) {
    PZNavigationBarTitleCustomViewController::viewWillDisappear(animated);
    // The one save of what the calendar, the wheels, Today or Clear stored.
    if (task_) task_->save();
}

// The calendar calls this when its height changes. On a tablet showing the due date, 300 becomes
// 300 + 88 = 388; a phone ignores it, as its screen sets the height.
void DateFieldDetailController::calendarHeightDidChange(float h) {
    const double whole = h + barsHeight();
    if (platform::Device::isPad()) postHeight(whole);
}

// On a phone the wheels may turn freely unless rotation is locked. The calendar stays in portrait,
// which matches its button being disabled in landscape.
bool DateFieldDetailController::shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation o) const {
    if (platform::Device::isPad()) return true;
    if (!PZPrefs::lockRotation() && !calendarShowing_) return true;
    return o == platform::InterfaceOrientation::Portrait;
}

void DateFieldDetailController::willRotateToInterfaceOrientation(platform::InterfaceOrientation o, double duration) {
    PZNavigationBarTitleCustomViewController::willRotateToInterfaceOrientation(o, duration);
    if (platform::Device::isPad()) return;
    // Passes the orientation being turned to, not the present one. The cast relies on the enum
    // using the same numbers 1 to 4 that adaptToOrientation tests.
    adaptToOrientation(static_cast<int>(o));
}
