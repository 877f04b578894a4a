#pragma once
// The texts a task gives the screens: its dates, times, length, priority,
// status, alarm, importance, timer and distance as display text, one
// labelled line per row field, the spoken label, the summary of new-task
// defaults (plain and HTML), the note as HTML and a debugging description.
// Visible words are looked up in the interface language with the English
// text as key; dates and times are formatted as the date values format them.
//
// Text that enters HTML is escaped (& < > " ') before any other change.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class Task;

class TaskTexts {
public:
    TaskTexts() = delete;

    // --- dates ---------------------------------------------------------------------------
    // Format 0 relative ("=Today"), 1 long with the weekday ("On Mar 10, 2026 (Tuesday)"),
    // 2 short ("After 3/10/26"); empty without a due date.
    static std::string dueDateWithFormat(const Task& task, int format);
    // Format 0 relative, 1 long with the weekday, else short; empty without a start date.
    static std::string startDateWithFormat(const Task& task, int format);
    // "Not Completed" for an open task.
    static std::string completionDateFormattedIncludingTime(const Task& task, bool includeTime);
    static std::string modifiedDateFormattedIncludingTime(const Task& task, bool includeTime);
    static std::string addedDateFormattedIncludingTime(const Task& task, bool includeTime);

    // --- fields --------------------------------------------------------------------------
    static std::string durationDescription(const Task& task);
    static std::string priorityDescription(const Task& task);
    static std::string statusDescription(const Task& task);
    static std::string dueTimeDescription(const Task& task);
    static std::string startTimeDescription(const Task& task);
    static std::string reminderDescription(const Task& task);
    static std::string importanceDescription(const Task& task);

    // The moment the alarm rings (wall-clock seconds); 0 without a due date or
    // an alarm, kAlreadyHappened when it lies in the past.
    static constexpr std::uint32_t kAlreadyHappened = 0xFFFFFFFFu;
    static std::uint32_t nextReminderDate(const Task& task);
    static std::string nextReminderDateString(const Task& task);

    // "1:02, on" (short) or "1:02, Timer on" for a running timer, "1:02" for a
    // stopped one; without a timer "No Timer" (short) or empty text.
    static std::string timerDescriptionShort(const Task& task, bool shortText);

    // Metres from the point (from the device's or the manual position when
    // both are 0) to the task's place; -1 when either is not a valid position.
    static double distanceFrom(const Task& task, double latitude, double longitude);
    // "0.3 km", "150 km", "2 mi"; none when the distance is not known.
    static std::optional<std::string> distanceDescription(const Task& task);

    // --- lines -----------------------------------------------------------------------------
    // The value of a row field (field numbers of the field vocabulary), with
    // its label when asked; none when the task has no such value.
    static std::optional<std::string> metadataForField(const Task& task, int field, bool includeTitle);
    // Title, completion state, priority, the given fields' lines, starred.
    static std::string accessibilityLabelWithMetadataFields(const Task& task, const std::vector<int>& fields);

    // --- new-task defaults --------------------------------------------------------------
    // "Folder: Work, Length: 1 hour, ..."; empty when nothing is set.
    static std::string defaultsString(const Task& task);
    // The bundle page TaskDefaults.html around the defaults, each with its
    // icon, in the order of the visible fields.
    static std::string defaultsHTML(const Task& task);
    // The icon of a field and the text (escaped, spaces kept from breaking).
    static std::string imageHTMLForType(int type, const std::string& name);

    // --- others ----------------------------------------------------------------------------
    // The note, escaped, with its line breaks as HTML line breaks.
    static std::string noteEncodedForHTML(const Task& task);
    // The record's description with the task's own lines, for logs.
    static std::string description(const Task& task);
    // The source a task was added through ("iPhone"); empty for an unknown one.
    static std::string viaName(int via);

    // & < > " ' as character references.
    static std::string stringByEscapingForHTML(const std::string& text);
};
