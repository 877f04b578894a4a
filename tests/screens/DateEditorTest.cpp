// The date editor pushed on a phone's tasks stack (and in a tablet's
// popover), driven as a user does in the terminal: the calendar grid and its
// arrows, a tap on a day, the wheels, Today, Clear, the pane switch and the
// modifier bar; what is shown and what the database holds, in zones far from
// GMT as well.

#include <gtest/gtest.h>

#include "app/PZPlinkoraSingleton.hpp"
#include "platform/Driver.hpp"
#include "platform/NotificationCenter.hpp"
#include "platform/ScreenRenderer.hpp"
#include "platform/TabBarController.hpp"
#include "screens/editing/DateFieldDetailController.hpp"
#include "shell/PZPrefs.hpp"
#include "store/Task.hpp"
#include "tests/screens/ListScreenFixture.hpp"

namespace {

// Drives the editor of task 1 mostly through platform::Driver commands, then checks both the
// rendered text and the row in the database. A usual test sets the zone, clock, pane preference or
// stored dates first, calls open(), runs commands and reads the column with stored(). The order
// matters, since the editor takes its pane and day from what is set when it opens. Field 5 is the
// due date and field 4 the start date.
class DateEditorTest : public ListScreenFixture {
protected:
    void SetUp() override {
        ListScreenFixture::SetUp();
        prepare("INSERT INTO tasks (pk, title) VALUES (1, 'plain');");
        // The preference decides which pane an editor opens on. Tests start from the calendar, and
        // one that wants the wheels sets this to false before open().
        PZPrefs::setLastUsedDatePickerWasCalendar(true);
        showTasksStack();
    }
    void TearDown() override {
        editor.reset();
        // The orientation is static state of the application, so without this reset a landscape
        // test would pass its orientation on to the next test.
        platform::Application::setDeviceOrientation(platform::InterfaceOrientation::Portrait);
        dropTasksStack();
        ListScreenFixture::TearDown();
    }
    // The editor of a field of task 1, pushed as the field editor does.
    DateFieldDetailController& open(std::int32_t field) {
        // The task is fetched again here, so dates a test wants to see must be saved before
        // open(). The reference returned is good while the fixture holds this editor; the next
        // open() replaces it.
        editor = DateFieldDetailController::dateFieldDetailController(field, Task::taskWithID(1), nullptr);
        tasksStack->pushViewController(editor, false);
        runUntilIdle();
        return *editor;
    }
    void expectOk(const std::string& command) {
        auto r = platform::Driver::run(command);
        // A failed command does not end the test, so the checks after it still run and report the
        // state it left.
        EXPECT_TRUE(r.ok) << command << ": " << r.message;
    }
    // The fixture keeps its own hold on the editor, so after a pop the pointer still names a live
    // object and the comparison simply turns false.
    bool editorShown() const { return tasksStack->topViewController() == editor.get(); }
    static std::string screen() { return platform::ScreenRenderer::renderKeyWindow(); }
    // A chosen day is stored as noon GMT of that day, which is the value the database checks
    // expect.
    static std::uint32_t noon(int y, int m, int d) { return static_cast<std::uint32_t>(wall(y, m, d, 12)); }
    std::string stored(const std::string& column) { return column_(column); }
    static std::string column_(const std::string& column) {
        auto rows = PlinkoraDB::sharedDB().findBySQL("SELECT " + column + " FROM tasks WHERE pk=1");
        return rows.empty() ? "<none>" : rows[0][column].stringValue();
    }

    std::shared_ptr<DateFieldDetailController> editor;
};

}  // namespace

// A due date of 0 means no date. The label, wheels and calendar then all fall back to today, 14
// March 2024 in the fixture, but leaving must not turn that display into a stored date.
TEST_F(DateEditorTest, NoDateShowsTodayEverywhereAndStoresNothing) {
    auto& e = open(5);
    EXPECT_EQ(e.title(), "Due Date");
    EXPECT_EQ(e.dateLabel()->text(), "Mar 14, 2024 (Thu)");
    // The wheels are compared by the text of their day, so the time of day they carry plays no
    // part.
    EXPECT_EQ(PZDate::pzDateWithUnixTime(static_cast<std::uint32_t>(e.datePicker()->date())).localizedDateDescription(),
              "Mar 14, 2024");
    EXPECT_EQ(e.calendar()->unixTimeOfSelectedDate(), noon(2024, 3, 14));
    const std::string text = screen();
    EXPECT_NE(text.find("March 2024"), std::string::npos) << text;
    // The brackets mark the selection and the star marks today; with no date both fall on the
    // 14th.
    EXPECT_NE(text.find("[*14]"), std::string::npos) << text;
    EXPECT_NE(text.find("[Wheels]"), std::string::npos) << "the pane switch offers the wheels\n" << text;
    expectOk("back");
    EXPECT_EQ(stored("duedate"), "0");
}

TEST_F(DateEditorTest, ATapOnADayStoresItAndClosesAndArrowsPageByName) {
    open(5);
    expectOk("tap Next");
    EXPECT_NE(screen().find("April 2024"), std::string::npos);
    // From April, the step at 0.8 s shows May and the one at 1.1 s shows June. The next would come
    // at 1.4 s, after the release at 1.2 s.
    expectOk("hold Next 1.2");   // one step after 0.8 s, another 0.3 s later
    EXPECT_NE(screen().find("June 2024"), std::string::npos) << screen();
    // Back to May 2024, which starts on a Wednesday: 3 grey days and 31 of its own fill 34 of 35
    // cells, leaving one for 1 June.
    expectOk("tap Previous");
    expectOk("tap 1›");           // a grey day of the next month
    EXPECT_FALSE(editorShown());
    EXPECT_EQ(stored("duedate"), std::to_string(noon(2024, 6, 1)));
}

TEST_F(DateEditorTest, TheWheelsStoreTheDayTheyShowAndLeavingSaves) {
    PZPrefs::setLastUsedDatePickerWasCalendar(false);
    auto& e = open(4);
    EXPECT_EQ(e.title(), "Start Date");
    // The modifier bar belongs to the due date, so the start date's editor hides it.
    EXPECT_TRUE(e.dueDateToolbarView()->isHidden());
    EXPECT_NE(screen().find("[Calendar]"), std::string::npos) << screen();
    expectOk("pick 2024-03-20");
    EXPECT_EQ(e.dateLabel()->text(), "Mar 20, 2024 (Wed)");
    EXPECT_TRUE(editorShown()) << "the wheels leave the editor open";
    // Unlike a tap on a calendar day, a pick leaves the editor open; the day reaches the database
    // on the way out.
    expectOk("back");
    EXPECT_EQ(PZDate::pzDateWithUnixTime(static_cast<std::uint32_t>(std::stoul(stored("startdate"))))
                  .localizedDateDescription(),
              "Mar 20, 2024");
}

TEST_F(DateEditorTest, ThePaneSwitchIsRememberedAndShowsTheStoredDayOnTheCalendar) {
    PZPrefs::setLastUsedDatePickerWasCalendar(false);
    auto task = Task::taskWithID(1);
    task->setDuedate(noon(2024, 5, 9));
    task->save();
    auto& e = open(5);
    EXPECT_FALSE(e.calendarShowing());
    // The switch button carries the name of the pane it leads to, so the command changes from
    // Calendar to Wheels once the calendar is in front.
    expectOk("tap Calendar");
    EXPECT_TRUE(e.calendarShowing());
    EXPECT_TRUE(PZPrefs::lastUsedDatePickerWasCalendar());
    EXPECT_NE(screen().find("May 2024"), std::string::npos) << screen();
    // There is no star beside the 9, because today is in March.
    EXPECT_NE(screen().find("[9]"), std::string::npos) << screen();
    expectOk("tap Wheels");
    EXPECT_FALSE(e.calendarShowing());
    EXPECT_FALSE(PZPrefs::lastUsedDatePickerWasCalendar());
}

TEST_F(DateEditorTest, ClearClosesAtOnceAndTheClearedDueDateHasNoReminder) {
    auto task = Task::taskWithID(1);
    task->setDuedate(noon(2024, 3, 20));
    // The reminder is set so that the 0 read at the end proves Clear removed it along with the
    // date.
    task->setReminder(60);
    task->save();
    open(5);
    expectOk("tap Clear");
    EXPECT_FALSE(editorShown());
    EXPECT_EQ(stored("duedate"), "0");
    EXPECT_EQ(stored("reminder"), "0");
}

TEST_F(DateEditorTest, TheModifierSegmentSavesAtOnce) {
    auto task = Task::taskWithID(1);
    task->setDuedate(noon(2024, 3, 20));
    task->save();
    auto& e = open(5);
    EXPECT_FALSE(e.dueDateToolbarView()->isHidden());
    expectOk("segment After");
    // Read with the editor still open, because a check after "back" could not tell an immediate
    // save from the one made on leaving.
    EXPECT_EQ(stored("datesig"), "2") << "saved before the editor goes";
    EXPECT_TRUE(editorShown());
}

TEST_F(DateEditorTest, APhoneInLandscapeOpensOnTheWheelsWithoutCalendarOrModifierBar) {
    platform::Application::setDeviceOrientation(platform::InterfaceOrientation::LandscapeLeft);
    auto& e = open(5);
    EXPECT_FALSE(e.calendarShowing());
    EXPECT_FALSE(e.calendarButton()->isEnabled());
    EXPECT_TRUE(e.dueDateToolbarView()->isHidden());
    // SetUp chose the calendar. Landscape overrides that for display and must not write the
    // preference, or the user would find the wheels after turning back.
    EXPECT_TRUE(PZPrefs::lastUsedDatePickerWasCalendar()) << "the choice is kept for later";
    EXPECT_FALSE(platform::Driver::run("tap Calendar").ok);
    // Turned upright, the calendar may be chosen again.
    e.willRotateToInterfaceOrientation(platform::InterfaceOrientation::Portrait, 0);
    // The test passes the new orientation to the editor directly and does not change the device
    // orientation, so the editor has to go by the argument it is given.
    EXPECT_TRUE(e.calendarButton()->isEnabled());
    EXPECT_FALSE(e.dueDateToolbarView()->isHidden());
}

TEST_F(DateEditorTest, TodayStoresTheLocalDayNearMidnightFarFromGmt) {
    // The sign in Etc zone names is reversed: Etc/GMT-13 is 13 hours ahead of GMT. So 11:30 GMT on
    // the 10th becomes 00:30 on the 11th there, and Etc/GMT+10 turns 09:30 on the 11th into 23:30
    // on the 10th.
    struct Case {
        const char* zone;
        double trueNow;   // seconds since 1970
        std::uint32_t day;
    };
    // 00:30 on 11 March at GMT+13 (still 10 March in GMT); 23:30 on 10 March at GMT-10 (11 March in GMT).
    const Case cases[] = {{"Etc/GMT-13", static_cast<double>(wall(2026, 3, 10, 11, 30)), noon(2026, 3, 11)},
                          {"Etc/GMT+10", static_cast<double>(wall(2026, 3, 11, 9, 30)), noon(2026, 3, 10)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.zone);
        // Zone and clock must both be set before open(), as the editor works out today from them.
        platform::Device::setTimeZoneIdentifier(c.zone);
        clock().set(c.trueNow);
        auto& e = open(5);
        EXPECT_EQ(e.calendar()->unixTimeOfSelectedDate(), c.day) << "no date shows the local today";
        expectOk("tap Today");
        EXPECT_TRUE(editorShown());
        expectOk("back");
        EXPECT_EQ(stored("duedate"), std::to_string(c.day));
        auto& s = open(4);
        s.todayAction();
        expectOk("back");
        EXPECT_EQ(stored("startdate"), std::to_string(c.day));
        // Both dates go back to 0, otherwise the next zone would open on the day stored in this
        // round instead of on its own today.
        auto task = Task::taskWithID(1);
        task->setDuedate(0);
        task->setStartdate(0);
        task->save();
    }
}

TEST_F(DateEditorTest, AStoredDueDateShowsItsOwnDayInZonesFarFromGmtAndAWheelStoresTheDayShown) {
    // Noon GMT on 10 March is 02:00 on the 10th at GMT-10 but 01:00 on the 11th at GMT+13. Reading
    // the stored value in the device's zone would therefore show a day too many in the second
    // round.
    for (const char* zone : {"Etc/GMT+10", "Etc/GMT-13"}) {
        SCOPED_TRACE(zone);
        platform::Device::setTimeZoneIdentifier(zone);
        auto task = Task::taskWithID(1);
        task->setDuedate(noon(2026, 3, 10));
        task->save();
        auto& e = open(5);
        EXPECT_EQ(e.calendar()->unixTimeOfSelectedDate(), noon(2026, 3, 10));
        EXPECT_EQ(e.dateLabel()->text(), "Mar 10, 2026 (Tue)");
        expectOk("tap Wheels");
        EXPECT_NE(screen().find("Mar 10, 2026"), std::string::npos) << screen();
        expectOk("pick 2026-03-12");
        EXPECT_EQ(e.dateLabel()->text(), "Mar 12, 2026 (Thu)");
        expectOk("back");
        EXPECT_EQ(stored("duedate"), std::to_string(noon(2026, 3, 12)));
        // "tap Wheels" stored the wheels as the preferred pane. The next round needs the calendar
        // in front again, or there would be no Wheels button to tap.
        PZPrefs::setLastUsedDatePickerWasCalendar(true);
    }
}

TEST_F(DateEditorTest, OnAPhoneUnderTheTabBarTodayAndClearAreDrawnAtTheBottomBelowThePane) {
    // As the application shows it: the tasks stack in a tab, so the editor
    // gets the height under the navigation bar and above the tab bar.
    tasksStack->tabBarItem().setTitle("Tasks");
    auto tabs = std::make_shared<platform::TabBarController>();
    tabs->setViewControllers({tasksStack});
    tasksWindow->setRootViewController(tabs);
    tasksWindow->makeKeyAndVisible();
    auto task = Task::taskWithID(1);
    task->setDuedate(noon(2024, 2, 20));   // February 2024: five weeks
    task->setStartdate(noon(2024, 2, 20));
    task->save();
    struct Case {
        std::int32_t field;
        bool calendar;
        const char* pane;   // a text of the pane in front (the wheels drawn as "((...))")
    };
    // For each field the calendar round comes first. Its "tap Today" and "back" store 14 March, so
    // a calendar opened later on the same field would no longer show February 2024.
    const Case cases[] = {{5, true, "February 2024"}, {5, false, "(("}, {4, true, "February 2024"}, {4, false, "(("}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.field) + (c.calendar ? " calendar" : " wheels"));
        PZPrefs::setLastUsedDatePickerWasCalendar(c.calendar);
        auto& e = open(c.field);
        const std::string text = screen();
        const size_t pane = text.find(c.pane), today = text.find("[Today]"), clear = text.find("[Clear]"),
                     tabBar = text.find("*Tasks*");
        ASSERT_NE(today, std::string::npos) << text;
        ASSERT_NE(clear, std::string::npos) << text;
        // The text runs from top to bottom, so a smaller position means higher up. A pane that is
        // not found gives npos, the largest size_t, and fails here too.
        EXPECT_LT(pane, today) << text;
        EXPECT_LT(clear, tabBar) << text;
        // The bar at the bottom of what the screen shows, the pane in front above it.
        const platform::View& root = *e.view();
        // Screen height less status bar, navigation bar and tab bar: 367. The five-week calendar
        // takes 46 + 5 * 44 = 266 of it, leaving 101 for the bars.
        EXPECT_EQ(root.bounds().height(), 480 - 20 - 44 - 49);
        const platform::View* bar = nullptr;
        // Looks at direct subviews and keeps the last Toolbar found.
        for (const auto& v : root.subviews())
            if (dynamic_cast<const platform::Toolbar*>(v.get())) bar = v.get();
        ASSERT_NE(bar, nullptr);
        EXPECT_EQ(bar->frame().maxY(), root.bounds().height());
        const platform::View& switcher = *e.switcherView();
        EXPECT_EQ(switcher.frame().maxY(), bar->frame().y());
        // The due date's pane starts below the modifier bar; the start date has none and its pane
        // starts at the top.
        EXPECT_EQ(switcher.frame().y(), c.field == 5 ? e.dueDateToolbarView()->frame().maxY() : 0);
        const platform::View& front = c.calendar ? *e.calendarView() : *e.datePickerView();
        // The front pane's frame is in the switcher's coordinates, hence the comparison with the
        // switcher's bounds.
        EXPECT_LE(front.frame().maxY(), switcher.bounds().height());
        expectOk("tap Today");
        EXPECT_TRUE(editorShown());
        expectOk("back");
    }
}

TEST_F(DateEditorTest, InAPopoverTheSizeIsTheFrontPaneAndTheWholeHeightGoesInTheNotification) {
    platform::Device::setKind(platform::DeviceKind::Tablet);
    std::vector<platform::Rect> posted;
    int dismissals = 0;
    auto& center = platform::NotificationCenter::defaultCenter();
    // Both observers are in place before the view loads, so sizes posted while it is built are
    // caught. They write to locals of this test, so they must be removed before it returns.
    center.addObserver(NotificationPopoverContentDidChangeSize, nullptr, [&](const platform::Notification& n) {
        posted.push_back(platform::rectFromValue(n.userInfo.at("CGRect")));
    }, this);
    center.addObserver(NotificationDismissPopover, nullptr, [&](const platform::Notification&) { ++dismissals; }, this);
    editor = DateFieldDetailController::dateFieldDetailController(5, Task::taskWithID(1), nullptr);
    editor->view();
    // No stack shows this editor, so the test loads the view and announces its appearance itself.
    editor->viewWillAppear(false);
    const double pane = editor->calendarView()->frame().height();
    EXPECT_EQ(pane, 46 + 6 * 44);   // March 2024: six weeks
    const platform::Size size = editor->contentSizeForViewInPopover();
    EXPECT_EQ(size.width, 320);
    EXPECT_EQ(size.height, pane);
    ASSERT_FALSE(posted.empty());
    // 310 for the pane and 44 for each bar make 398, while the popover size above counts the pane
    // alone.
    EXPECT_EQ(posted.back().height(), pane + 44 + 44) << "pane, modifier bar and toolbar";
    // Item 4 is the slot of the pane switch, and its button is exchanged for the other one at each
    // switch.
    EXPECT_EQ(editor->ipadToolbar()->items()[4], editor->wheelsButton());
    editor->switchDatePickers();
    EXPECT_EQ(editor->ipadToolbar()->items()[4], editor->calendarButton());
    EXPECT_EQ(posted.back().height(), editor->datePickerView()->frame().height() + 88);
    editor->clearAction();
    // In a popover there is nothing to pop, so Clear asks for dismissal by notification.
    EXPECT_EQ(dismissals, 1);
    center.removeObserver(this);
    // The device kind is static state and would carry over into the next test.
    platform::Device::setKind(platform::DeviceKind::Phone);
}

// The wheels and the calendar offer only the days the database keeps, from
// Jan 1, 1970 to Jan 18, 2038 (the last whole day before the latest moment a
// date column holds): a day outside is refused with that range and nothing
// changes, on the wheels, on the date line or in the database; the ends
// themselves are stored as shown, for the due and the start date alike.
TEST_F(DateEditorTest, TheWheelsAndTheCalendarOfferOnlyTheDaysTheDatabaseKeeps) {
    PZPrefs::setLastUsedDatePickerWasCalendar(false);
    struct Case {
        const char* command;
        bool taken;
        const char* line;   // the date line afterwards
    };
    const char* range = "the wheels go from Jan 1, 1970 to Jan 18, 2038";
    // The refused days sit around the limits of 32-bit seconds. A signed count ends early on 19
    // January 2038, before noon. An unsigned one ends on 7 February 2106, so noon on the 8th would
    // wrap round to 2 January 1970.
    const Case cases[] = {
        {"pick 2050-06-01", false, "May 9, 2024 (Thu)"},
        {"pick 2106-03-01", false, "May 9, 2024 (Thu)"},
        {"pick 2106-02-08", false, "May 9, 2024 (Thu)"},
        {"pick 2107-01-01", false, "May 9, 2024 (Thu)"},
        {"pick 2038-01-19", false, "May 9, 2024 (Thu)"},
        {"pick 1969-12-31", false, "May 9, 2024 (Thu)"},
        {"pick 2038-01-18", true, "Jan 18, 2038 (Mon)"},
        {"pick 1970-01-01", true, "Jan 1, 1970 (Thu)"},
    };
    for (std::int32_t field : {5, 4}) {
        const std::string column = field == 5 ? "duedate" : "startdate";
        for (const auto& c : cases) {
            SCOPED_TRACE(column + ": " + c.command);
            // Every case starts from 9 May again, since an accepted pick stays in the row. After a
            // refusal, that same day must still be on the line and in the database.
            auto task = Task::taskWithID(1);
            field == 5 ? task->setDuedate(noon(2024, 5, 9)) : task->setStartdate(noon(2024, 5, 9));
            task->save();
            auto& e = open(field);
            // Run directly, not through expectOk, because a refusal is the expected result for
            // most cases.
            const auto r = platform::Driver::run(c.command);
            EXPECT_EQ(r.ok, c.taken) << r.message;
            if (!c.taken) {
                EXPECT_EQ(r.message, range);
            }
            EXPECT_EQ(e.dateLabel()->text(), c.line);
            EXPECT_NE(screen().find(c.line), std::string::npos) << screen();
            expectOk("back");
            // Formatted like the date line, so one expected text serves for the label, the screen
            // and the stored value.
            const auto kept = static_cast<std::uint32_t>(std::stoul(stored(column)));
            EXPECT_EQ(PZDate::pzDateWithUnixTime(kept).localizedDateDescription() + " (" +
                          PZDate::pzDateWithUnixTime(kept).weekdayName() + ")",
                      c.line)
                << "what the date line shows is what is stored";
        }
    }
}

TEST_F(DateEditorTest, TheCalendarStopsAtTheDaysTheDatabaseKeeps) {
    auto task = Task::taskWithID(1);
    task->setDuedate(noon(2037, 12, 10));
    task->save();
    auto& e = open(5);
    expectOk("tap Next");
    EXPECT_NE(screen().find("January 2038"), std::string::npos) << screen();
    EXPECT_FALSE(e.calendar()->forwardButton()->isEnabled()) << "no month after the last day kept";
    EXPECT_FALSE(platform::Driver::run("tap Next").ok);
    EXPECT_NE(screen().find("January 2038"), std::string::npos) << screen();
    // Grey days carry an arrow in their names, so a plain "19" can only mean 19 January.
    const auto refused = platform::Driver::run("tap 19");
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.message, "\"19\" is disabled");
    EXPECT_TRUE(editorShown()) << "a day that cannot be kept is not chosen";
    expectOk("tap 18");
    EXPECT_FALSE(editorShown());
    EXPECT_EQ(stored("duedate"), std::to_string(noon(2038, 1, 18)));

    task->setDuedate(noon(1970, 1, 20));
    task->save();
    // This open() replaces the editor that e refers to, so e must not be used from here on.
    auto& first = open(5);
    EXPECT_NE(screen().find("January 1970"), std::string::npos) << screen();
    EXPECT_FALSE(first.calendar()->backButton()->isEnabled()) << "no month before 1970";
    // January 1970 starts on a Thursday, so its first row begins with four grey days, ‹28 to ‹31.
    EXPECT_FALSE(platform::Driver::run("tap ‹31").ok) << "Dec 31, 1969 is shown, not offered";
    expectOk("tap 1");
    // Noon on the first day is 43200, so even the earliest day stays distinct from 0, which means
    // no date.
    EXPECT_EQ(stored("duedate"), std::to_string(noon(1970, 1, 1)));
}
