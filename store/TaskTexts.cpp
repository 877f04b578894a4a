/*
 * Turns a task's stored numbers and names into text for rows, speech, HTML and logs. Small
 * describers format one value each, and several return empty text when it is unset;
 * metadataForField picks among them by field number, and accessibilityLabelWithMetadataFields
 * joins the lines it gives. The two summaries of defaults reuse the same describers and rely on
 * that empty text to leave out unset fields. Text bound for HTML goes through
 * stringByEscapingForHTML before its spaces or line breaks are replaced. No state is kept between
 * calls, but results depend on preferences, interface language, clock and position.
 */
#include "store/TaskTexts.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "lists/FieldNames.hpp"
#include "platform/Clock.hpp"
#include "platform/Paths.hpp"
#include "services/PZLocationManager.hpp"
#include "shell/PZLocalization.hpp"
#include "shell/PZPrefs.hpp"
#include "store/Location.hpp"
#include "store/StringSQL.hpp"
#include "store/Task.hpp"
#include "ui/PZStyle.hpp"
#include "values/PZAlarm.hpp"
#include "values/PZDate.hpp"
#include "values/PZDuration.hpp"
#include "values/PZPriority.hpp"
#include "values/PZStatus.hpp"
#include "values/PZValueText.hpp"

using pzvalues::format;

namespace {

// Seconds in a day, used to build half-open windows from today's midnight: a moment exactly at
// midnight belongs to the day it begins.
constexpr std::uint32_t kDay = 86400;

// A localized format with one text argument.
std::string labelled(const char* englishFormat, const std::string& value) {
    // The English format is also the lookup key, so rewording it at a call site changes which
    // translation is found.
    return format(localized(englishFormat), {value});
}

// A number with a fixed count of decimals, independent of the C locale.
std::string fixedText(double value, int decimals) {
    char buffer[64];
    // to_chars writes no terminating zero, so the string is built from the returned end pointer. A
    // number that needs more than the 64 characters gives empty text instead of a cut one.
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    return error == std::errc() ? std::string(buffer, end) : std::string();
}

// The short date (and time) of a stored moment.
std::string shortDate(std::uint32_t seconds, bool includeTime) {
    const PZDate date(seconds);
    std::string text = date.localizedShortDateDescription();
    // Appended: GCC 12 at -O2 misreports "literal" + string&& (-Wrestrict).
    if (includeTime) text.append(" ").append(date.localizedShortTimeDescription());
    return text;
}

// A start or due moment: date and time, or the date, or the time, as present (short style).
std::string dateAndTime(std::uint32_t date, std::uint32_t time, std::uint32_t joined) {
    // The joined moment is used only when both parts are set. With one part missing, that part is
    // formatted alone, so a lone time does not show a date and a lone date does not show a time.
    if (date != 0 && time != 0) return PZDate(joined).formattedDateTimeForStyle(PZDate::StyleShort);
    if (date != 0) return PZDate(date).formattedDateForStyle(PZDate::StyleShort);
    if (time != 0) return PZDate(time).formattedTimeForStyle(PZDate::StyleShort);
    return std::string();
}

// The wall-clock seconds of now (system clock plus the zone's offset).
double wallNow() {
    const double now = platform::Clock::shared().now();
    // The offset is looked up for this same instant, so it fits the zone's rule in force now.
    // nextReminderDate needs this form because it compares the result with stored wall-clock
    // moments.
    return now + pzvalues::defaultZoneOffsetAt(now);
}

// Differs from reminderDescription only in the flag handed to PZAlarm. The row line and both
// summaries of defaults use this variant.
std::string reminderInTheFuture(const Task& task) {
    return PZAlarm::localizedDescriptionForReminder(static_cast<std::uint32_t>(task.reminder()), true);
}

// Fixed words without a language lookup, for the log text built by description.
std::string yesNo(bool flag) { return flag ? "YES" : "NO"; }

// Makes a missing text visible in the log, where it would otherwise look the same as an empty one.
std::string orNull(const std::optional<std::string>& text) { return text.value_or("(null)"); }

}  // namespace

// --- dates ------------------------------------------------------------------------------------------

std::string TaskTexts::dueDateWithFormat(const Task& task, int format) {
    const std::uint32_t due = task.duedate();
    if (due == 0) return std::string();
    const PZDate date = task.pzDueDate();
    std::string part;
    bool weekday = false;
    if (format == 0) {
        const std::uint32_t m = PZDate::unixTimeOfMidnightToday();
        // The outer cases go first, so the next two tests only split the 48 hours from midnight.
        // With m = 1000000, a due value of 1086399 is Today, 1086400 is Tomorrow, and 1172800 is
        // shown as a date again, as is anything before m.
        if (due < m || due >= m + 2 * kDay) part = date.localizedShortDateDescription();
        else if (due < m + kDay) part = localized("Today");
        else part = localized("Tomorrow");
    } else if (format == 1) {
        part = date.localizedDateDescription();
        weekday = true;
    } else {
        part = date.localizedShortDateDescription();
    }
    static const char* const relative[] = {"", "=", ">", "?"};
    static const char* const spelled[] = {"", "On ", "After ", "Optionally On "};
    const std::int32_t sig = task.datesig();
    // The range check guards the array index, so a datesig outside 0 to 3 gives no prefix. Format
    // 0 takes the one-character signs and the other formats the words: datesig 2 gives ">" or
    // "After ".
    const std::string prefix = sig >= 0 && sig <= 3 ? (format == 0 ? relative : spelled)[sig] : "";
    // The namespace is spelled out because the parameter named format hides the function brought
    // in by the using declaration.
    if (weekday) return pzvalues::format("%@%@ (%@)", {prefix, part, date.weekdayName()});
    return prefix + part;
}

std::string TaskTexts::startDateWithFormat(const Task& task, int format) {
    const std::uint32_t start = task.startdate();
    if (start == 0) return std::string();
    const PZDate date = task.pzStartDate();
    const std::uint32_t m = PZDate::unixTimeOfMidnightToday();
    // A start before today's midnight skips this block and falls through to the short date at the
    // end, as does one two or more days ahead.
    if (format == 0 && start >= m) {
        if (start < m + kDay) return localized("Today");
        if (start < m + 2 * kDay) return localized("Tomorrow");
    }
    // The pattern itself is looked up, so a translation can arrange date and weekday in its own
    // way. The qualified call is needed here too, since the parameter hides the function.
    if (format == 1) return pzvalues::format(localized("%@ (%@)"), {date.localizedDateDescription(), date.weekdayName()});
    return date.localizedShortDateDescription();
}

std::string TaskTexts::completionDateFormattedIncludingTime(const Task& task, bool includeTime) {
    // A completion moment of 0 marks an open task, so it must be caught before it is formatted as
    // a date.
    if (task.completed() == 0) return localized("Not Completed");
    return shortDate(task.completed(), includeTime);
}

std::string TaskTexts::modifiedDateFormattedIncludingTime(const Task& task, bool includeTime) {
    return shortDate(task.modified(), includeTime);
}

std::string TaskTexts::addedDateFormattedIncludingTime(const Task& task, bool includeTime) {
    return shortDate(task.dateAdded(), includeTime);
}

// --- fields ------------------------------------------------------------------------------------------

std::string TaskTexts::durationDescription(const Task& task) {
    // Empty text for 0 lets defaultsString and defaultsHTML call this without a check of their
    // own.
    if (task.duration() == 0) return std::string();
    return PZDuration::localizedHoursAndMinutesForDuration(task.duration());
}

std::string TaskTexts::priorityDescription(const Task& task) {
    // A priority without a description becomes empty text, which the summaries of defaults then
    // drop.
    return PZPriority::localizedDescriptionForPriority(task.priority()).value_or("");
}

std::string TaskTexts::statusDescription(const Task& task) {
    // Status 0 counts as unset and does not reach PZStatus.
    if (task.status() == 0) return std::string();
    return PZStatus::localizedDescriptionForStatus(task.status());
}

std::string TaskTexts::dueTimeDescription(const Task& task) {
    if (task.duetime() == 0) return std::string();
    return PZDate(task.duetime()).localizedShortTimeDescription();
}

std::string TaskTexts::startTimeDescription(const Task& task) {
    // Unlike dueTimeDescription, this formats 0 as well, so a caller that wants nothing for an
    // unset time has to test starttime first, as metadataForField does.
    return PZDate(task.starttime()).localizedShortTimeDescription();
}

std::string TaskTexts::reminderDescription(const Task& task) {
    return PZAlarm::localizedDescriptionForReminder(static_cast<std::uint32_t>(task.reminder()), false);
}

std::string TaskTexts::importanceDescription(const Task& task) {
    return format(localized("Importance %d"), {std::int64_t{task.importance()}});
}

std::uint32_t TaskTexts::nextReminderDate(const Task& task) {
    // Both parts are needed: the reminder is an offset back from the due moment, so it has no
    // meaning alone.
    if (task.duedate() == 0 || task.reminder() == 0) return 0;
    // The reminder is counted in minutes before the due moment. With a due moment of 1000000 and a
    // reminder of 30, the result is 1000000 - 1800 = 998200.
    const std::uint32_t moment =
        task.DueDateTimeDefaultToNoon() - static_cast<std::uint32_t>(task.reminder()) * 60u;
    // Compared as doubles because the clock value can carry a fraction of a second. A moment equal
    // to now is not yet past. The marker returned here is the largest 32-bit value, so callers
    // must test for it before they compare or sort moments.
    if (static_cast<double>(moment) < wallNow()) return kAlreadyHappened;
    return moment;
}

std::string TaskTexts::nextReminderDateString(const Task& task) {
    const std::uint32_t moment = nextReminderDate(task);
    // The marker has to be caught here, or it would be formatted as if it were a real date.
    if (moment == kAlreadyHappened) return localized("Already Happened");
    return PZDate(moment).localizedHumanizedDescriptionForDateAndTime();
}

std::string TaskTexts::timerDescriptionShort(const Task& task, bool shortText) {
    // Both values must be 0 for there to be no timer, since a timer that has just been started may
    // have no stored time yet but still has timeron set.
    if (task.timer() == 0 && task.timeron() == 0) return shortText ? localized("No Timer") : std::string();
    const std::uint32_t value = task.timerValue();
    const std::uint32_t hours = value / 3600;
    const auto minutes = static_cast<std::uint32_t>(std::lround((value - 3600.0 * hours) / 60.0));
    char clock[32];
    // Minutes are padded to two digits and hours are not, so 1 hour and 2 minutes read 1:02.
    std::snprintf(clock, sizeof clock, "%u:%02u", hours, minutes);
    if (task.timeron() != 0) return std::string(clock) + ", " + localized(shortText ? "on" : "Timer on");
    return clock;
}

double TaskTexts::distanceFrom(const Task& task, double latitude, double longitude) {
    std::shared_ptr<Location> origin;
    // Coordinates of 0 and 0 stand for "no point given", so that exact point cannot be asked for.
    // One coordinate may be 0 as long as the other is not.
    if (latitude != 0 || longitude != 0) {
        origin = std::make_shared<Location>(latitude, longitude);
    } else if (PZPrefs::useLocationManager()) {
        origin = PZLocationManager::sharedLocation().lastLocation();
    } else {
        origin = PZPrefs::manualLocation();
    }
    // The location manager or the preferences may have no position, so both null and validity are
    // tested before use. The negative result cannot be mistaken for a distance, and
    // distanceDescription relies on that.
    if (!origin || !origin->isValid()) return -1.0;
    // The cast gives null both for a task without a place and for an object of another type, and
    // either case ends as an unknown distance.
    auto place = std::dynamic_pointer_cast<Location>(task.taskLocation());
    if (!place || !place->isValid()) return -1.0;
    return place->distanceFromCoordinate(origin->coordinate());
}

std::optional<std::string> TaskTexts::distanceDescription(const Task& task) {
    // Two zeros make distanceFrom choose the device's or the manual position.
    const double metres = distanceFrom(task, 0, 0);
    if (metres < 0) return std::nullopt;
    const bool metric = PZLocalization::usesMetricSystem();
    const double value = metres / (metric ? 1000.0 : 1609.34);
    const std::string unit = metric ? "km" : "mi";
    // One decimal is shown from 0.1 up to 100 and none outside that range. In kilometres, 300
    // metres give 0.3, 150000 give 150, and 50 give 0.
    return fixedText(value, value >= 100 || value < 0.1 ? 0 : 1) + " " + unit;
}

// --- lines ---------------------------------------------------------------------------------------------

std::optional<std::string> TaskTexts::metadataForField(const Task& task, int field, bool includeTitle) {
    // Stays without a value unless a case below sets it. That is how callers learn that the task
    // has nothing for the field, or that the number has no case here, such as 12 or 18.
    std::optional<std::string> value;
    switch (field) {
        case 0: value = importanceDescription(task); break;
        case 1: if (task.folder() != 0) value = task.folderName(); break;
        case 2: if (task.context() != 0) value = task.contextName(); break;
        case 3: if (task.goal() != 0) value = task.goalName(); break;
        case 4: if (task.startdate() != 0) value = startDateWithFormat(task, 0); break;
        case 5: if (task.duedate() != 0) value = dueDateWithFormat(task, 0); break;
        case 6: if (task.duetime() != 0) value = dueTimeDescription(task); break;
        case 7: if (!task.repeatA().empty()) value = task.repeatA(); break;
        case 8: if (task.duration() != 0) value = durationDescription(task); break;
        // The repeat rule and the tags are texts, so emptiness marks them as unset where the
        // numeric fields use 0.
        case 9: value = priorityDescription(task); break;
        case 10: if (!task.tag().empty()) value = task.tag(); break;
        case 11: if (task.status() != 0) value = statusDescription(task); break;
        case 13: if (task.starttime() != 0) value = startTimeDescription(task); break;
        case 14: if (task.reminder() != 0) value = reminderInTheFuture(task); break;
        // The name is optional itself, so a location without one still yields no value. Field 17
        // behaves the same way when the distance is unknown.
        case 15: if (task.location() != 0) value = task.locationName(); break;
        case 16:
            // The test mirrors the one in timerDescriptionShort, so its "No Timer" text does not
            // appear in a row.
            if (task.timeron() != 0 || task.timer() != 0) value = timerDescriptionShort(task, true);
            break;
        case 17: if (task.location() != 0) value = distanceDescription(task); break;
        case 19: value = addedDateFormattedIncludingTime(task, false); break;
        case 20: value = modifiedDateFormattedIncludingTime(task, false); break;
        // The three date fields from here on have no guard and give a value for each task; an open
        // task yields "Not Completed" for field 21.
        case 21: value = completionDateFormattedIncludingTime(task, false); break;
        case 22: value = std::to_string(task.importance()); break;
        default: break;
    }
    if (!value || !includeTitle) return value;
    const char* label = nullptr;
    switch (field) {
        case 0: label = "Importance: %@"; break;
        case 1: label = "Folder: %@"; break;
        case 2: label = "Context: %@"; break;
        case 3: label = "Goal: %@"; break;
        // Date and time of one moment share a label, so fields 4 and 13 both read as Start, and 5
        // and 6 as Due.
        case 4: case 13: label = "Start: %@"; break;
        case 5: case 6: label = "Due: %@"; break;
        case 7: label = "Repeat: %@"; break;
        case 8: label = "Length: %@"; break;
        case 10: label = "Tags: %@"; break;
        case 11: label = "Status: %@"; break;
        case 15: label = "Location: %@"; break;
        case 17: label = "Distance: %@"; break;
        // Fields without a label, such as priority, alarm and timer, come back as the bare value
        // even when a title was asked for. A new field added to the first switch lands here until
        // it gets a label.
        default: return value;
    }
    return labelled(label, *value);
}

std::string TaskTexts::accessibilityLabelWithMetadataFields(const Task& task, const std::vector<int>& fields) {
    std::string text = task.title().value_or("");
    // Completion wins over repetition, so a finished repeating task is spoken as Completed.
    const char* state = task.completed() != 0 ? "Completed" : !task.repeatA().empty() ? "Repeating" : "Not Completed";
    text.append(",").append(localized(state));  // appended: see shortDate
    text.append(",").append(priorityDescription(task));
    for (int field : fields) {
        // Field 0 and negative numbers are skipped, so importance is not spoken through field 0.
        if (field <= 0) continue;
        // A field the task has no value for is left out of the spoken text.
        if (auto line = metadataForField(task, field, true)) text += "," + *line;
    }
    // The comma is part of the lookup key, so it has to stay inside the string.
    if (task.starred()) text += localized(",Starred");
    return text;
}

// --- new-task defaults ------------------------------------------------------------------------------

std::string TaskTexts::defaultsString(const Task& task) {
    std::vector<std::string> items;
    // Drops empty values, so fields whose describer returns empty text for an unset value need no
    // test at the call.
    auto add = [&items](const char* label, const std::string& value) {
        if (!value.empty()) items.push_back(labelled(label, value));
    };
    if (task.folder() != 0) add("Folder: %@", task.folderName());
    if (task.context() != 0) add("Context: %@", task.contextName());
    if (task.goal() != 0) add("Goal: %@", task.goalName());
    add("Length: %@", durationDescription(task));
    add("Status: %@", statusDescription(task));
    if (task.reminder() != 0) add("Alarm: %@", reminderInTheFuture(task));
    // Left out when the priority field is switched off, because a priority of 0 may still have a
    // description and would then be listed.
    if (PZPrefs::showPriority()) add("%@ priority", priorityDescription(task));
    if (task.starred()) items.push_back(FieldNames::sharedFieldNames().singularNameForFieldType(12));
    if (task.location() != 0) add("Location: %@", task.locationName().value_or(""));
    add("Start: %@", dateAndTime(task.startdate(), task.starttime(), task.StartDateTime()));
    add("Due: %@", dateAndTime(task.duedate(), task.duetime(), task.DueDateTime()));
    add("Repeat: %@", task.repeatA());
    add("Tags: %@", task.tag());
    std::string text;
    // The separator is added only once there is text, so the summary neither begins nor ends with
    // a comma.
    for (const auto& item : items) text += (text.empty() ? "" : ", ") + item;
    return text;
}

std::string TaskTexts::defaultsHTML(const Task& task) {
    // Indexed by field number from 0 to 16. A field with a higher number needs a larger array and
    // a wider bounds check in the loop over visible fields.
    std::string entries[17];
    auto icon = [&entries](int type, const std::string& text) {
        if (!text.empty()) entries[type] = imageHTMLForType(type, text);
    };
    if (task.folder() != 0) icon(1, task.folderName());
    if (task.context() != 0) icon(2, task.contextName());
    if (task.goal() != 0) icon(3, task.goalName());
    icon(4, dateAndTime(task.startdate(), task.starttime(), task.StartDateTime()));
    icon(5, dateAndTime(task.duedate(), task.duetime(), task.DueDateTime()));
    icon(7, task.repeatA());
    icon(8, durationDescription(task));
    if (PZPrefs::showPriority()) icon(9, priorityDescription(task));
    icon(10, task.tag());
    icon(11, statusDescription(task));
    // Written straight into its slot, past the text check in icon, because the star is shown by
    // its icon.
    if (task.starred()) entries[12] = imageHTMLForType(12, "");
    if (task.reminder() != 0) icon(14, reminderInTheFuture(task));
    if (task.location() != 0) icon(15, task.locationName().value_or(""));

    std::string list;
    // The entries were filled in a fixed order, but the preferences decide which are shown and in
    // what order. The bounds test comes before the array access because the enumeration may name
    // fields beyond this table.
    PZPrefs::enumerateVisibleFieldsUsingBlock([&](long field) {
        if (field < 0 || field > 16 || entries[field].empty()) return;
        if (!list.empty()) list += ", ";
        list += entries[field];
    });
    // Escaped here because this text, unlike the entries, has not been through imageHTMLForType.
    if (list.empty()) list = stringByEscapingForHTML(localized("No Defaults Set."));

    // The page serves as the format, and the list goes in at its %@. If the resource cannot be
    // read, this fallback returns the list alone.
    std::string page = "%@";
    if (const auto bytes = platform::Paths::contentsOfResource("TaskDefaults", "html"))
        page.assign(bytes->begin(), bytes->end());
    return format(page, {list});
}

std::string TaskTexts::imageHTMLForType(int type, const std::string& name) {
    const PZStyle& style = PZStyle::pzStyle();
    const PZStyle::Size size = style.sizeOfIconForType(type);
    std::string text;
    // Escaping must come before the spaces are replaced, or the ampersand of each &nbsp; would be
    // escaped too. "A & B" becomes "A&nbsp;&amp;&nbsp;B".
    for (char c : stringByEscapingForHTML(name)) text += c == ' ' ? std::string("&nbsp;") : std::string(1, c);
    return "<span style=\"white-space:nowrap;\"><img src=\"" + stringByEscapingForHTML(style.fileNameForType(type)) +
           "\" width=\"" + fixedText(size.width, 0) + "\" height=\"" + fixedText(size.height, 0) +
           "\"/><span class=\"text-float\">&nbsp;" + text + "</span></span>";
}

// --- others -------------------------------------------------------------------------------------------------

std::string TaskTexts::noteEncodedForHTML(const Task& task) {
    // Escaped first, so the markup put in for line breaks is not turned into visible text.
    return stringByTranslatingNewlinesForHTML(stringByEscapingForHTML(task.note().value_or("")));
}

std::string TaskTexts::viaName(int via) {
    switch (via) {
        case 0: return "Main Website";
        case 1: return "Email Import";
        case 2: return "Firefox Addon";
        case 3: return "Developers API";
        case 4: return "Slim Browser Widget (Google Gadget, etc..)";
        case 6: return "Mobile Phone";
        case 7: return "iPhone";
        case 8: return "Import Tools";
        case 9: return "Twitter";
        // Numbers without a name, 5 among them, give empty text.
        default: return std::string();
    }
}

std::string TaskTexts::description(const Task& task) {
    std::string text = task.SyncableObject::description();
    // Takes out the closing bracket line of the base description so that the task's own lines land
    // inside the brackets; the last append closes them again. The search is not limited to the
    // end, so a bracket right before a line break within a value goes as well.
    for (std::size_t at = text.find(")\n"); at != std::string::npos; at = text.find(")\n", at)) text.erase(at, 2);
    text += "  title           = " + orNull(task.title()) + ",\n";
    text += "  folderName      = " + task.folderName() + ",\n";
    text += "  constxtName     = " + task.contextName() + ",\n";
    text += "  goalName        = " + task.goalName() + ",\n";
    text += "  locationName    = " + orNull(task.locationName()) + ",\n";
    text += "  dueDate         = " + dueTimeDescription(task) + ",\n";
    text += "  startDate       = " + startTimeDescription(task) + ",\n";
    text += "  sortGroup1      = " + orNull(task.sortGroup1()) + ",\n";
    text += "  sortGroup2      = " + orNull(task.sortGroup2()) + ",\n";
    text += "  sortGroup3      = " + orNull(task.sortGroup3()) + "\n";
    text += "  cloned          = " + std::to_string(task.cloned()) + ",\n";
    text += "  repeated        = " + yesNo(task.repeated()) + ",\n";
    text += "  saved           = " + yesNo(task.saved()) + ",\n";
    text += "  via             = " + viaName(task.via()) + ",\n";
    text += "  hasFile         = " + yesNo(task.hasFile() != 0) + ",\n";
    text += "  addedBy         = " + std::to_string(task.addedBy()) + ",\n";
    text += ")\n";
    return text;
}

std::string TaskTexts::stringByEscapingForHTML(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    // A single pass over the input, so the ampersands it writes are not escaped again. Other bytes
    // are copied unchanged, which keeps multi-byte UTF-8 characters whole.
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default: out += c;
        }
    }
    return out;
}
