// The task's new-task presets and its column validators.

#include <functional>

#include "lists/PZItemDescriptor.hpp"
#include "shell/PZLocalization.hpp"
#include "shell/PZPrefs.hpp"
#include "store/DBDatabase.hpp"
#include "store/DBTable.hpp"
#include "store/Group.hpp"
#include "store/PZErrors.hpp"
#include "store/TagText.hpp"
#include "store/Task.hpp"
#include "store/TextTools.hpp"

namespace {

// Applies to the joined tag string as a whole, not to one tag.
constexpr std::size_t kTagLengthLimit = 64;
// Applied by validateNote only when the caller passes an error slot.
constexpr std::size_t kNoteLengthLimit = 32000;

// Returns false so that a validator can report and leave in one statement. The localized text is
// stored twice, as the error's message and under the description key.
bool fail(platform::Error* error, long code, const char* englishText) {
    std::string text = PZLocalization::localizedString(englishText);
    platform::setError(error, platform::Error(PZPlinkoraErrorDomain, code, text,
                                              {{kErrorLocalizedDescriptionKey, platform::Value(text)}}));
    return false;
}

// A group reference: 0, or a row of the table (checked only with an error slot).
bool validateReference(std::int64_t value, platform::Error* error, const char* table, long code, const char* text) {
    // Without an error slot the database is not asked and the value passes. Zero means no group
    // and needs no row.
    if (!error || value == 0) return true;
    // A missing table is treated like a missing row, so the reference is refused.
    DBTable* groups = DBDatabase::sharedDB().tableWithName(table);
    // Counted, not loaded: a row counts whether or not its record class is known.
    if (groups && groups->countWithConditions(groups->primaryKeyColumnName() + "=" + std::to_string(value)) > 0) return true;
    return fail(error, code, text);
}

bool validateMoment(std::int64_t value, platform::Error* error, long code) {
    // The cast undoes the signed reading made by number: a stored 3000000000 arrives as
    // -1294967296 and becomes 3000000000 again before the range test.
    if (!error || Task::validateDateTimeValue(static_cast<std::uint32_t>(value))) return true;
    return fail(error, code, "Date out of range");
}

}  // namespace

// --- presets ----------------------------------------------------------------------------

std::shared_ptr<Task> Task::taskWithPresets(const PZItemDescriptor* descriptor) {
    // Builds the task in two layers: first the user's defaults for the fields that are shown, then
    // whatever the list it is added from implies. The later setters overwrite the earlier ones, so
    // the list wins over the preferences.
    auto task = emptyTask();
    // A code that yields no date gives a default PZDate, the same value a hidden date field gets
    // below.
    auto relativeDate = [](long code) { return PZDate::pzDateByAddingReletiveInterval(static_cast<int>(code)).value_or(PZDate()); };
    // Here and in the lines below, a default counts only while its field is shown. A hidden field
    // is cleared, so a preference set earlier does not slip into new tasks unseen.
    task->setFolder(PZPrefs::showFolder() ? static_cast<std::int32_t>(PZPrefs::defaultFolder()) : 0);
    task->setContext(PZPrefs::showContext() ? static_cast<std::int32_t>(PZPrefs::defaultContext()) : 0);
    task->setGoal(PZPrefs::showGoal() ? static_cast<std::int32_t>(PZPrefs::defaultGoal()) : 0);
    task->setPzStartDate(PZPrefs::showStartDate() ? relativeDate(PZPrefs::defaultStartDate()) : PZDate());
    task->setPzDueDate(PZPrefs::showDueDate() ? relativeDate(PZPrefs::defaultDueDate()) : PZDate());
    task->setDuetime(PZPrefs::showDueTime() ? static_cast<std::uint32_t>(PZPrefs::defaultDueTime()) : 0);
    task->setDuration(PZPrefs::showLength() ? static_cast<std::uint32_t>(PZPrefs::defaultLength()) : 0);
    task->setPriority(PZPrefs::showPriority() ? static_cast<std::int32_t>(PZPrefs::defaultPriority()) : 0);
    task->setStatus(PZPrefs::showStatus() ? static_cast<std::int32_t>(PZPrefs::defaultStatus()) : 0);
    task->setStarred(PZPrefs::showStar() && PZPrefs::defaultStar() != 0);
    task->setStarttime(PZPrefs::showStartTime() ? static_cast<std::uint32_t>(PZPrefs::defaultStartTime()) : 0);
    task->setReminder(PZPrefs::showAlarm() ? static_cast<std::int32_t>(PZPrefs::defaultAlarm()) : 0);
    task->setLocation(PZPrefs::showLocation() ? static_cast<std::int32_t>(PZPrefs::defaultLocation()) : 0);
    task->setRepeatA(PZPrefs::showRepeat() ? PZPrefs::defaultRepeatString().value_or("") : std::string());
    task->setTag(PZPrefs::showTag() ? PZPrefs::defaultTag().value_or("") : std::string());
    if (!descriptor) return task;

    // Set before the early return below, so a subtask keeps its parent even when the list has
    // group 0.
    if (descriptor->parentID() != 0) task->setParentid(descriptor->parentID());
    const std::int32_t type = descriptor->displayListType();
    const std::int32_t g = descriptor->groupID();
    // For other list types, group 0 leaves the defaults as they are. Priority lists go on because
    // 0 is a priority like the others, and starred lists because they do not use the group.
    if (g == 0 && type != PZListTypePriority && type != PZListTypeStarred) return task;
    // A negative group becomes 0 and replaces the default. With a default folder of 5, a folder
    // list with group -1 gives folder 0, while group 0 has already returned above and keeps 5.
    const std::int32_t group = g >= 1 ? g : 0;
    switch (type) {
    case PZListTypeFolder:
        task->setFolder(group);
        break;
    case PZListTypeContext:
        task->setContext(group);
        break;
    case PZListTypeGoal:
        task->setGoal(group);
        break;
    case PZListTypeStatus:
        task->setStatus(group);
        break;
    case PZListTypeLocation:
        task->setLocation(group);
        break;
    case PZListTypeDueDate:
        // The selector is one higher than the code relativeDate takes, hence the subtraction.
        // Other due date groups keep the default due date.
        if (g == PZDate::SelectorToday || g == PZDate::SelectorTomorrow) task->setPzDueDate(relativeDate(g - 1));
        break;
    case PZListTypePriority:
        // Takes the raw group instead of the clamped one, since -1 is a valid priority and would
        // be lost.
        task->setPriority(g);
        break;
    case PZListTypeTag:
        // A tag list is identified by its title, so that text replaces the default tag. The group
        // only tells whether a tag was chosen.
        if (g >= 1) task->setTag(descriptor->title().value_or(""));
        break;
    case PZListTypeStarred:
        task->setStarred(true);
        break;
    case PZListTypeSubtasks:
        // A subtask added from its parent's details: the parent's folder.
        if (g >= 1) task->setFolder(g);
        break;
    case PZListTypeAllTasks:
        task->setTitle(descriptor->title());
        break;
    default:
        break;
    }
    return task;
}

// --- validators -------------------------------------------------------------------------------

bool Task::validateTitle(Text& value, platform::Error*) {
    // A title is repaired, not refused: a missing or empty one gets the localized placeholder and
    // a long one is cut. The error slot is not used, so this applies to each caller.
    if (!value || value->empty()) {
        value = PZLocalization::localizedString("Untitled");
    } else {
        value = texttools::cutToLength(*value, titleLengthLimit);
    }
    return true;
}

bool Task::validateDuration(std::int64_t& value, platform::Error*) {
    // Also catches very large unsigned durations: 4294967295 is read by number as -1 and is stored
    // as 0.
    if (value < 0) value = 0;
    return true;
}

bool Task::validateTag(std::string& value, platform::Error*) {
    // Whole tags only: a tag cut in the middle would be a different tag.
    value = tagStringCutToWholeTags(value, kTagLengthLimit);
    return true;
}

bool Task::validatePriority(std::int64_t& value, platform::Error*) {
    // Valid values run from -1 to 3, and anything else falls back to 0, with or without an error
    // slot. A 7 becomes 0.
    if (value < -1 || value > 3) value = 0;
    return true;
}

bool Task::validateStatus(std::int64_t& value, platform::Error* error) {
    // Corrected only with an error slot; without one, a value outside 0 to 10 passes unchanged.
    if (error && (value < 0 || value > 10)) value = 0;
    return true;
}

bool Task::validateReminder(std::int64_t& value, platform::Error* error) {
    // The reminder is in minutes, so the upper bound of 43200 is 30 days. A value out of range
    // becomes 1, not 0, because 0 would mean no alarm: 50000 turns into an alarm one minute ahead.
    if (error && (value < 0 || value > 43200)) value = 1;
    return true;
}

bool Task::validateNote(Text& value, platform::Error* error) {
    // A missing note stays missing and does not become an empty text.
    if (error && value) value = texttools::cutToLength(*value, kNoteLengthLimit);
    return true;
}

// The four reference validators differ only in table, code and message. They leave the value
// untouched and either accept or refuse it, unlike the validators above, which correct it.
bool Task::validateFolder(std::int64_t& value, platform::Error* error) {
    return validateReference(value, error, "folders", kErrorFolderNotFound, "Folder not found");
}
bool Task::validateContext(std::int64_t& value, platform::Error* error) {
    return validateReference(value, error, "contexts", kErrorContextNotFound, "Context not found");
}
bool Task::validateGoal(std::int64_t& value, platform::Error* error) {
    return validateReference(value, error, "goals", kErrorGoalNotFound, "Goal not found");
}
bool Task::validateLocation(std::int64_t& value, platform::Error* error) {
    return validateReference(value, error, "locations", kErrorLocationNotFound, "Location not found");
}
// The moment validators share one range test and message; the code is what tells a caller which
// column was refused.
bool Task::validateDateAdded(std::int64_t& value, platform::Error* error) {
    return validateMoment(value, error, kErrorDateAddedOutOfRange);
}
bool Task::validateDuedate(std::int64_t& value, platform::Error* error) {
    return validateMoment(value, error, kErrorDuedateOutOfRange);
}
bool Task::validateCompleted(std::int64_t& value, platform::Error* error) {
    return validateMoment(value, error, kErrorCompletedOutOfRange);
}
bool Task::validateModified(std::int64_t& value, platform::Error* error) {
    return validateMoment(value, error, kErrorModifiedOutOfRange);
}
bool Task::validateDuetime(std::int64_t& value, platform::Error* error) {
    return validateMoment(value, error, kErrorDuedateOutOfRange);
}
bool Task::validateStarttime(std::int64_t& value, platform::Error* error) {
    return validateMoment(value, error, kErrorStarttimeOutOfRange);
}
bool Task::validateStartdate(std::int64_t& value, platform::Error* error) {
    return validateMoment(value, error, kErrorStartdateOutOfRange);
}

// --- the pass over the columns ---------------------------------------------------------------------

namespace {

using Validator = bool (*)(std::int64_t&, platform::Error*);

// One numeric column: read as an integer (unsigned columns as their signed
// 32-bit reading), validated, written back through the setter.
template <class T>
bool number(Task& task, T (Task::*get)() const, void (Task::*set)(T), Validator validator, platform::Error* error) {
    // Going through 32 signed bits gives validators one type for signed, unsigned and boolean
    // columns. The cast back on writing restores the original bits when the value was not changed.
    std::int64_t value = static_cast<std::int32_t>((task.*get)());
    // On refusal the setter is not called, so the column keeps its old value. A null validator
    // means that any value is accepted and simply written back.
    if (validator && !validator(value, error)) return false;
    (task.*set)(static_cast<T>(value));
    return true;
}

}  // namespace

// Runs the columns in a fixed order and stops at the first refusal, leaving the error of that
// column in the slot. Columns handled before it have already been written back and are not
// restored. With a null error slot nothing is refused, so the result is true, though title,
// duration, tag and priority are still corrected.
bool Task::validateTaskPropertiesPrivate(platform::Error* error) {
    Text title = this->title();
    // The result can be ignored because this validator corrects the title and returns true in each
    // case; the same holds for the tag below.
    validateTitle(title, error);
    setTitle(title);
    if (!number(*this, &Task::duration, &Task::setDuration, &Task::validateDuration, error)) return false;
    std::string tag = this->tag();
    validateTag(tag, error);
    setTag(tag);
    // The lambdas hold references to this call's variables, so they must not outlive it. Their
    // order decides which error is reported when several columns are bad: an unknown folder is
    // reported before a bad due date.
    const std::function<bool()> steps[] = {
        [&] { return number(*this, &Task::priority, &Task::setPriority, &Task::validatePriority, error); },
        [&] { return number(*this, &Task::folder, &Task::setFolder, &Task::validateFolder, error); },
        [&] { return number(*this, &Task::dateAdded, &Task::setDateAdded, &Task::validateDateAdded, error); },
        [&] { return number(*this, &Task::duedate, &Task::setDuedate, &Task::validateDuedate, error); },
        [&] { return number(*this, &Task::completed, &Task::setCompleted, &Task::validateCompleted, error); },
        [&] { return number(*this, &Task::modified, &Task::setModified, &Task::validateModified, error); },
        [&] { return number(*this, &Task::repeat, &Task::setRepeat, nullptr, error); },
        [&] {
            // The repeat text has no validator, but it still passes through its setter like the
            // other columns.
            setRepeatA(repeatA());
            Text note = this->note();
            validateNote(note, error);
            setNote(note);
            return true;
        },
        [&] { return number(*this, &Task::datesig, &Task::setDatesig, nullptr, error); },
        [&] { return number(*this, &Task::timer, &Task::setTimer, nullptr, error); },
        [&] { return number(*this, &Task::timeron, &Task::setTimeron, nullptr, error); },
        [&] { return number(*this, &Task::context, &Task::setContext, &Task::validateContext, error); },
        [&] { return number(*this, &Task::goal, &Task::setGoal, &Task::validateGoal, error); },
        [&] { return number(*this, &Task::duetime, &Task::setDuetime, &Task::validateDuetime, error); },
        [&] { return number(*this, &Task::starttime, &Task::setStarttime, &Task::validateStarttime, error); },
        [&] { return number(*this, &Task::parentid, &Task::setParentid, nullptr, error); },
        [&] { return number(*this, &Task::children, &Task::setChildren, nullptr, error); },
        [&] { return number(*this, &Task::contact, &Task::setContact, nullptr, error); },
        [&] { return number(*this, &Task::starred, &Task::setStarred, nullptr, error); },
        [&] { return number(*this, &Task::status, &Task::setStatus, &Task::validateStatus, error); },
        [&] { return number(*this, &Task::startdate, &Task::setStartdate, &Task::validateStartdate, error); },
        [&] { return number(*this, &Task::reminder, &Task::setReminder, &Task::validateReminder, error); },
        [&] { return number(*this, &Task::location, &Task::setLocation, &Task::validateLocation, error); },
    };
    for (const auto& step : steps) {
        // Returns at once, so later columns are neither checked nor written.
        if (!step()) return false;
    }
    return true;
}

bool Task::validate() {
    // Tags are normalized only when they were changed, which leaves stored tags alone when another
    // field is edited. This is separate from the column pass above and does not start it.
    if (hasPropertyChanged("tag")) setTag(tagStringByNormalizingAndRemovingDuplicateTags(tag()));
    return true;
}
