// The texts of a task: dates and their prefixes, timers, alarms, distances,
// row lines, the spoken label, the new-task defaults in plain text and HTML,
// the note as HTML and the debugging description.

#include <gtest/gtest.h>

#include <string>

#include "TaskFixture.hpp"
#include "services/PZLocationManager.hpp"
#include "shell/PZPrefs.hpp"
#include "store/Location.hpp"
#include "store/TaskTexts.hpp"

namespace {

// ICU puts a narrow no-break space before AM/PM; compare with a plain space.
std::string plain(std::string s) {
    // Both characters take several bytes in UTF-8, three for U+202F and two for U+00A0, so the
    // loop replaces nb.size() bytes with one space.
    for (const std::string nb : {"\u202F", "\u00A0"}) {
        for (std::size_t at; (at = s.find(nb)) != std::string::npos;) s.replace(at, nb.size(), " ");
    }
    return s;
}

// Builds tasks in memory and compares the texts TaskTexts makes of them. The tasks themselves are
// not saved; folders, contexts and places are inserted as rows, because their names and positions
// are looked up by id.
class TaskTextsTest : public TaskFixture {
protected:
    void TearDown() override {
        // The last position sits in a shared object that outlives the test. Left set, it would
        // break the check that there is no distance while the device position is unknown.
        PZLocationManager::sharedLocation().setLastLocation(nullptr);
        TaskFixture::TearDown();
    }

    // Now is 2026-03-10 (a Tuesday) 09:30 in UTC.
    std::shared_ptr<Task> task() {
        auto t = Task::emptyTask();
        t->setTitle(std::string("Call Bob"));
        return t;
    }
    // The day is one in March 2026, so 9 is yesterday, 10 today and 11 tomorrow.
    std::shared_ptr<Task> dueOn(int day, int datesig) {
        auto t = task();
        t->setDuedate(wall(2026, 3, day));
        t->setDatesig(datesig);
        return t;
    }
    std::uint32_t place(const std::string& name, double lat, double lon) {
        // std::to_string writes six decimals. In latitude the rounding is at most about 0.06 m,
        // far below what the distance checks allow.
        return insertRow("INSERT INTO locations (name,lat,lon) VALUES ('" + name + "'," + std::to_string(lat) + "," +
                         std::to_string(lon) + ")");
    }
};

TEST_F(TaskTextsTest, DueDatesInTheirThreeFormatsWithTheDateKindPrefix) {
    // Format 0 uses Today and Tomorrow with a symbol before them and falls back to the short date,
    // as for the 9th and the 12th. Format 1 gives the long date with its weekday, and format 2 the
    // short date; both spell the prefix out. Kind 0 has no prefix, 1 is "On" or "=", 2 is "After"
    // or ">", and 3 is "Optionally On".
    struct Case {
        int day, datesig, format;
        const char* text;
    } cases[] = {
        {11, 2, 0, ">Tomorrow"},
        {11, 2, 2, "After 3/11/26"},
        {11, 3, 1, "Optionally On Mar 11, 2026 (Wed)"},
        {10, 1, 0, "=Today"},
        {10, 0, 1, "Mar 10, 2026 (Tue)"},
        {9, 0, 0, "3/9/26"},
        {12, 0, 0, "3/12/26"},
        {12, 1, 2, "On 3/12/26"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TaskTexts::dueDateWithFormat(*dueOn(c.day, c.datesig), c.format), c.text)
            << c.day << " " << c.datesig << " " << c.format;
    }
    // Without a due date the text is empty, with no prefix or placeholder.
    EXPECT_EQ(TaskTexts::dueDateWithFormat(*task(), 1), "");
}

TEST_F(TaskTextsTest, StartDatesAndTheOtherDates) {
    auto t = task();
    EXPECT_EQ(TaskTexts::startDateWithFormat(*t, 0), "");
    t->setStartdate(wall(2026, 3, 10, 12));
    EXPECT_EQ(TaskTexts::startDateWithFormat(*t, 0), "Today");
    t->setStartdate(wall(2026, 3, 11, 12));
    EXPECT_EQ(TaskTexts::startDateWithFormat(*t, 0), "Tomorrow");
    EXPECT_EQ(TaskTexts::startDateWithFormat(*t, 1), "Mar 11, 2026 (Wed)");
    EXPECT_EQ(TaskTexts::startDateWithFormat(*t, 2), "3/11/26");
    // A past day gets the short date even in the format that knows Today and Tomorrow.
    t->setStartdate(wall(2026, 3, 1, 12));
    EXPECT_EQ(TaskTexts::startDateWithFormat(*t, 0), "3/1/26");

    // The text for an open task stands in for the date, so asking for the time adds nothing.
    EXPECT_EQ(TaskTexts::completionDateFormattedIncludingTime(*t, true), "Not Completed");
    t->setCompleted(wall(2026, 3, 9, 14, 5));
    EXPECT_EQ(TaskTexts::completionDateFormattedIncludingTime(*t, false), "3/9/26");
    EXPECT_EQ(plain(TaskTexts::completionDateFormattedIncludingTime(*t, true)), "3/9/26 2:05 PM");
    t->setDateAdded(wall(2026, 2, 1, 8));
    EXPECT_EQ(TaskTexts::addedDateFormattedIncludingTime(*t, false), "2/1/26");
}

TEST_F(TaskTextsTest, TimerTexts) {
    auto t = task();
    EXPECT_EQ(TaskTexts::timerDescriptionShort(*t, true), "No Timer");
    EXPECT_EQ(TaskTexts::timerDescriptionShort(*t, false), "");
    // Running for 3720 seconds.
    t->setTimeron(static_cast<std::int32_t>(clock().now()) - 3720);
    // The timer column holds the moment it was started, so the text counts up to now: 3720 seconds
    // are 1 hour and 2 minutes. The flag picks the wording: with true a missing timer is named and
    // a running one ends in "on", with false the first is empty and the second says "Timer on".
    EXPECT_EQ(TaskTexts::timerDescriptionShort(*t, true), "1:02, on");
    EXPECT_EQ(TaskTexts::timerDescriptionShort(*t, false), "1:02, Timer on");
    // With no start moment the collected time is shown instead: 600 seconds are 10 minutes.
    t->setTimeron(0);
    t->setTimer(600);
    EXPECT_EQ(TaskTexts::timerDescriptionShort(*t, true), "0:10");
    EXPECT_EQ(TaskTexts::metadataForField(*t, 16, true), "0:10");
}

TEST_F(TaskTextsTest, AlarmMomentsAndFieldTexts) {
    // Due yesterday, so an alarm 60 minutes before it has passed. That gives a marker value,
    // distinct from the 0 of a task without a reminder.
    auto past = dueOn(9, 0);
    past->setReminder(60);
    EXPECT_EQ(TaskTexts::nextReminderDate(*past), TaskTexts::kAlreadyHappened);
    EXPECT_EQ(TaskTexts::nextReminderDateString(*past), "Already Happened");

    auto soon = dueOn(11, 0);
    soon->setDuetime(wall(2026, 3, 11, 15));
    soon->setReminder(60);
    // The due time of 15:00 less 60 minutes is 14:00.
    EXPECT_EQ(TaskTexts::nextReminderDate(*soon), wall(2026, 3, 11, 14));
    EXPECT_EQ(plain(TaskTexts::nextReminderDateString(*soon)), "Tomorrow at 2:00 PM");
    EXPECT_EQ(TaskTexts::nextReminderDate(*dueOn(11, 0)), 0u);
    EXPECT_EQ(TaskTexts::reminderDescription(*soon), "1 hour before");
    EXPECT_EQ(plain(TaskTexts::dueTimeDescription(*soon)), "3:00 PM");

    // 5400 seconds are 1 hour and 30 minutes.
    soon->setDuration(5400);
    soon->setPriority(3);
    soon->setStatus(4);
    EXPECT_EQ(TaskTexts::durationDescription(*soon), "1 hr 30 mins");
    EXPECT_EQ(TaskTexts::priorityDescription(*soon), "Top Priority");
    EXPECT_EQ(TaskTexts::statusDescription(*soon), "Delegated");
    // The number is read from the task, so this checks the wording and not how importance is
    // worked out.
    EXPECT_EQ(TaskTexts::importanceDescription(*soon), "Importance " + std::to_string(soon->importance()));
    auto bare = task();
    EXPECT_EQ(TaskTexts::durationDescription(*bare), "");
    EXPECT_EQ(TaskTexts::statusDescription(*bare), "");
    EXPECT_EQ(TaskTexts::dueTimeDescription(*bare), "");
}

TEST_F(TaskTextsTest, DistancesInTheLocalesUnit) {
    platform::Device::setLocaleIdentifier("nl_NL");
    // With the location manager off, distances are measured from the manual position set below.
    PZPrefs::setUseLocationManager(false);
    PZPrefs::setManualLocation(Location(52.0, 5.0));
    auto t = task();
    // A task without a place has no distance at all, which differs from the "0 km" of a place at
    // the same spot.
    EXPECT_EQ(TaskTexts::distanceDescription(*t), std::nullopt);
    EXPECT_EQ(TaskTexts::metadataForField(*t, 17, true), std::nullopt);

    // 300 m, 150 km and 0 m north of the manual position.
    const double metresPerDegree = 6371009.0 * M_PI / 180.0;
    // One degree of latitude is about 111,195 m on this sphere, so 300 m north is about 0.0027
    // degrees. Moving along a meridian keeps the expected distance free of longitude scaling.
    t->setLocation(static_cast<std::int32_t>(place("near", 52.0 + 300 / metresPerDegree, 5.0)));
    EXPECT_EQ(TaskTexts::distanceDescription(*t), "0.3 km");
    EXPECT_EQ(TaskTexts::metadataForField(*t, 17, true), "Distance: 0.3 km");
    EXPECT_EQ(TaskTexts::metadataForField(*t, 15, true), "Location: near");
    t->setLocation(static_cast<std::int32_t>(place("far", 52.0 + 150000 / metresPerDegree, 5.0)));
    // The longer distance is shown without a decimal, the short one above with one.
    EXPECT_EQ(TaskTexts::distanceDescription(*t), "150 km");
    t->setLocation(static_cast<std::int32_t>(place("here", 52.0, 5.0)));
    EXPECT_EQ(TaskTexts::distanceDescription(*t), "0 km");

    // A given point; miles in an imperial locale.
    platform::Device::setLocaleIdentifier("en_US");
    // The point given is two miles of 1609.34 m north of the task's place, so the result is
    // 3218.68 m whatever the locale's unit.
    EXPECT_NEAR(TaskTexts::distanceFrom(*t, 52.0 + 1609.34 * 2 / metresPerDegree, 5.0), 3218.68, 0.5);
    t->setLocation(static_cast<std::int32_t>(place("two miles", 52.0 + 1609.34 * 2 / metresPerDegree, 5.0)));
    EXPECT_EQ(TaskTexts::distanceDescription(*t), "2.0 mi");

    // The device position when it is used, and none while it is unknown.
    PZPrefs::setUseLocationManager(true);
    // Coordinates 0, 0 mean that no point is given, so the device position is used. None is known
    // yet, and -1 marks an unknown distance where 0 would mean the same spot.
    EXPECT_EQ(TaskTexts::distanceFrom(*t, 0, 0), -1.0);
    PZLocationManager::sharedLocation().setLastLocation(std::make_shared<Location>(52.0, 5.0));
    EXPECT_NEAR(TaskTexts::distanceFrom(*t, 0, 0), 3218.68, 0.5);
    // A place without a position.
    t->setLocation(static_cast<std::int32_t>(place("nowhere", 0, 0)));
    // A place stored at 0, 0 counts as having no position, so the result is -1 even though the
    // device position is now known.
    EXPECT_EQ(TaskTexts::distanceFrom(*t, 0, 0), -1.0);
}

TEST_F(TaskTextsTest, RowLinesWithAndWithoutTheirLabels) {
    const auto folder = insertRow("INSERT INTO folders (name) VALUES ('Work')");
    const auto context = insertRow("INSERT INTO contexts (name) VALUES ('Phone')");
    auto t = dueOn(11, 2);
    t->setFolder(static_cast<std::int32_t>(folder));
    t->setContext(static_cast<std::int32_t>(context));
    t->setRepeatA("Weekly");
    // Typed without a space, the tags are shown as "home, work".
    t->setTag("home,work");
    t->setStatus(1);
    t->setPriority(2);
    t->setReminder(15);
    // A missing value means the row has no line for that field. Fields 9, 14, 21 and 22 read the
    // same in both columns, because their text has no label to leave out.
    struct Case {
        int field;
        std::optional<std::string> labelled, bare;
    } cases[] = {
        {1, "Folder: Work", "Work"},
        {2, "Context: Phone", "Phone"},
        {3, std::nullopt, std::nullopt},
        {4, std::nullopt, std::nullopt},
        {5, "Due: >Tomorrow", ">Tomorrow"},
        {6, std::nullopt, std::nullopt},
        {7, "Repeat: Weekly", "Weekly"},
        {8, std::nullopt, std::nullopt},
        {9, "High Priority", "High Priority"},
        {10, "Tags: home, work", "home, work"},
        {11, "Status: Next Action", "Next Action"},
        {12, std::nullopt, std::nullopt},
        {14, "15 minutes", "15 minutes"},
        {15, std::nullopt, std::nullopt},
        {16, std::nullopt, std::nullopt},
        {17, std::nullopt, std::nullopt},
        {21, "Not Completed", "Not Completed"},
        {22, std::to_string(t->importance()), std::to_string(t->importance())},
        {23, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TaskTexts::metadataForField(*t, c.field, true), c.labelled) << c.field;
        EXPECT_EQ(TaskTexts::metadataForField(*t, c.field, false), c.bare) << c.field;
    }
    EXPECT_EQ(TaskTexts::metadataForField(*t, 0, true), "Importance: Importance " + std::to_string(t->importance()));

    // The hidden -2 is skipped without ending the list, since the due date after it is still
    // spoken. Field 3 adds nothing because the task has no value there.
    EXPECT_EQ(TaskTexts::accessibilityLabelWithMetadataFields(*t, {1, -2, 3, 5}),
              "Call Bob,Repeating,High Priority,Folder: Work,Due: >Tomorrow");
    t->setStarred(true);
    // With the repeat cleared, the completion state takes the place right after the title where
    // "Repeating" stood.
    t->setRepeatA("");
    EXPECT_EQ(TaskTexts::accessibilityLabelWithMetadataFields(*t, {}), "Call Bob,Not Completed,High Priority,Starred");
    t->setCompleted(wall(2026, 3, 10, 8));
    EXPECT_EQ(TaskTexts::accessibilityLabelWithMetadataFields(*t, {}), "Call Bob,Completed,High Priority,Starred");
}

TEST_F(TaskTextsTest, DefaultsSummaryInPlainTextAndHTML) {
    // Field 9 comes before the hidden one, so the priority is named even at 0. The next order
    // hides it, and nothing is left to list.
    PZPrefs::setFieldDisplayOrder({1, 9, 12, 5, 10, -2, 3});
    auto none = task();
    none->setPriority(0);
    EXPECT_EQ(TaskTexts::defaultsString(*none), "Low Priority priority");
    PZPrefs::setFieldDisplayOrder({1, 5, 10, -9});
    EXPECT_EQ(TaskTexts::defaultsString(*none), "");
    const std::string empty = TaskTexts::defaultsHTML(*none);
    EXPECT_NE(empty.find("<div class=\"defaults\">No Defaults Set.</div>"), std::string::npos) << empty;
    // No format placeholder may survive in the finished page.
    EXPECT_EQ(empty.find("%@"), std::string::npos);

    // The doubled quote is SQL for a single one, so the stored name holds all five characters that
    // HTML escaping has to handle.
    const auto folder = insertRow("INSERT INTO folders (name) VALUES ('R&D <Lab> \"A''s\"')");
    auto t = task();
    t->setFolder(static_cast<std::int32_t>(folder));
    t->setDuedate(wall(2026, 3, 11));
    t->setTag("home");
    t->setDuration(3600);
    t->setStarred(true);
    // The plain text follows its own order and not that of the display fields: length and star
    // appear here although field 12 and the length are not in the order set above.
    EXPECT_EQ(TaskTexts::defaultsString(*t),
              "Folder: R&D <Lab> \"A's\", Length: 1 hr 0 mins, Star, Due: 3/11/26, Tags: home");

    // In the order of the visible fields, up to the first hidden one.
    PZPrefs::setFieldDisplayOrder({10, 1, 5, 12, -8});
    const std::string html = TaskTexts::defaultsHTML(*t);
    const std::string folderSpan = TaskTexts::imageHTMLForType(1, "R&D <Lab> \"A's\"");
    // The markup characters have to be escaped before spaces become "&nbsp;". In the other order
    // the ampersand of each "&nbsp;" would be escaped too.
    EXPECT_NE(folderSpan.find("R&amp;D&nbsp;&lt;Lab&gt;&nbsp;&quot;A&#39;s&quot;"), std::string::npos) << folderSpan;
    // The star has an icon and no text, so its span is built from an empty string.
    const std::string expected = TaskTexts::imageHTMLForType(10, "home") + ", " + folderSpan + ", " +
                                 TaskTexts::imageHTMLForType(5, "3/11/26") + ", " + TaskTexts::imageHTMLForType(12, "");
    EXPECT_NE(html.find("<div class=\"defaults\">" + expected + "</div>"), std::string::npos) << html;
    // The task has a length of one hour, but that field is not among the visible ones, so the HTML
    // leaves it out.
    EXPECT_EQ(html.find("1 hr"), std::string::npos);

    const std::string span = TaskTexts::imageHTMLForType(1, "a b");
    // Searching backwards from position 0 can match just at the start, so this tests for a prefix.
    EXPECT_EQ(span.rfind("<span style=\"white-space:nowrap;\"><img src=\"", 0), 0u) << span;
    EXPECT_NE(span.find("<span class=\"text-float\">&nbsp;a&nbsp;b</span></span>"), std::string::npos) << span;
}

TEST_F(TaskTextsTest, NoteAsHTMLIsEscapedBeforeItsLineBreaks) {
    auto t = task();
    EXPECT_EQ(TaskTexts::noteEncodedForHTML(*t), "");
    // If the line breaks were converted first, escaping would turn their own tags into visible
    // text. Spaces stay as they are here, unlike in the icon spans.
    t->setNote(std::string("1 < 2 & \"3\" > 'x'\n<script>alert(1)</script>\nend"));
    EXPECT_EQ(TaskTexts::noteEncodedForHTML(*t),
              "1 &lt; 2 &amp; &quot;3&quot; &gt; &#39;x&#39;<br/>&lt;script&gt;alert(1)&lt;/script&gt;<br/>end");
}

TEST_F(TaskTextsTest, DescriptionForLogs) {
    auto t = task();
    t->setVia(7);
    t->setAddedBy(12);
    const std::string text = TaskTexts::description(*t);
    EXPECT_NE(text.find("  title           = Call Bob,\n"), std::string::npos) << text;
    // An unset text is printed as "(null)", and this line ends without a comma.
    EXPECT_NE(text.find("  sortGroup3      = (null)\n"), std::string::npos) << text;
    EXPECT_NE(text.find("  via             = iPhone,\n"), std::string::npos) << text;
    EXPECT_NE(text.find("  addedBy         = 12,\n)\n"), std::string::npos) << text;
    // The record part's own closing is gone: the task's lines follow its last line.
    EXPECT_NE(text.find("  insertAtTop     = NO,\n  title "), std::string::npos) << text;
    // A number without a name gives an empty text and no error.
    EXPECT_EQ(TaskTexts::viaName(5), "");
    EXPECT_EQ(TaskTexts::viaName(4), "Slim Browser Widget (Google Gadget, etc..)");
}

}  // namespace
