/*
 * Ties each task column to its field and setter, applies the rules some columns have when they are
 * set, and derives names, service ids, importance and timer time from the stored values. A setter
 * with a rule loads the row, compares, marks the column changed and only then stores, so an equal
 * or refused value leaves no mark. Some values are kept beside the columns: the parsed repeat
 * rule, the remembered group names, the old tag text and the `repeated` flag. The setter of the
 * column they depend on must refresh or drop them.
 */
#include "store/Task.hpp"

#include <cmath>
#include <typeinfo>

#include "platform/Clock.hpp"
#include "store/DBDatabase.hpp"
#include "store/Context.hpp"
#include "store/DBTable.hpp"
#include "store/Folder.hpp"
#include "store/Goal.hpp"
#include "store/Location.hpp"
#include "store/TagText.hpp"
#include "store/TextTools.hpp"

namespace {

constexpr std::uint32_t kMomentLimit = 0x80000000u;   // 2^31: negative as a signed 32-bit value

}  // namespace

const RecordClass& Task::recordClass() {
    using RP = RecordProperty;
    // Built once, on the first call, and shared by all tasks. The properties go through the
    // setters below, so the column rules also hold for values that arrive by this table.
    // group1SortValue has only a field, as it is no stored column.
    static const RecordClass cls(
        "Task", &TitledModelObject::recordClass(), [] { return std::make_shared<Task>(); },
        {
            RP::custom<Task, Text, Text>("title", &Task::name_, &Task::setTitle),
            RP::custom("duration", &Task::duration_, &Task::setDuration),
            RP::custom("tag", &Task::tag_, &Task::setTag),
            RP::custom("priority", &Task::priority_, &Task::setPriority),
            RP::custom("folder", &Task::folder_, &Task::setFolder),
            RP::custom("dateAdded", &Task::dateAdded_, &Task::setDateAdded),
            RP::custom("duedate", &Task::duedate_, &Task::setDuedate),
            RP::custom("completed", &Task::completed_, &Task::setCompleted),
            RP::custom("modified", &Task::modified_, &Task::setModified),
            RP::custom("repeat", &Task::repeat_, &Task::setRepeat),
            RP::custom("repeatA", &Task::repeatA_, &Task::setRepeatA),
            RP::custom("note", &Task::note_, &Task::setNote),
            RP::custom("datesig", &Task::datesig_, &Task::setDatesig),
            RP::custom("timer", &Task::timer_, &Task::setTimer),
            RP::custom("timeron", &Task::timeron_, &Task::setTimeron),
            RP::custom("context", &Task::context_, &Task::setContext),
            RP::custom("goal", &Task::goal_, &Task::setGoal),
            RP::custom("duetime", &Task::duetime_, &Task::setDuetime),
            RP::custom("starttime", &Task::starttime_, &Task::setStarttime),
            RP::custom("parentid", &Task::parentid_, &Task::setParentid),
            RP::custom("children", &Task::children_, &Task::setChildren),
            RP::custom("contact", &Task::contact_, &Task::setContact),
            RP::custom("starred", &Task::starred_, &Task::setStarred),
            RP::custom("status", &Task::status_, &Task::setStatus),
            RP::custom("startdate", &Task::startdate_, &Task::setStartdate),
            RP::custom("reminder", &Task::reminder_, &Task::setReminder),
            RP::custom("location", &Task::location_, &Task::setLocation),
            RP::custom("morder", &Task::morder_, &Task::setMorder),
            RP::custom("shared", &Task::shared_, &Task::setShared),
            RP::custom("calendarIdentifier", &Task::calendarIdentifier_, &Task::setCalendarIdentifier),
            RP::custom("via", &Task::via_, &Task::setVia),
            RP::custom("hasFile", &Task::hasFile_, &Task::setHasFile),
            RP::custom("addedBy", &Task::addedBy_, &Task::setAddedBy),
            RP::custom("sortGroup1", &Task::sortGroup1_, &Task::setSortGroup1),
            RP::custom("sortGroup2", &Task::sortGroup2_, &Task::setSortGroup2),
            RP::custom("sortGroup3", &Task::sortGroup3_, &Task::setSortGroup3),
            RP::transient("group1SortValue", &Task::group1SortValue_),
        });
    return cls;
}

// Going through the setters applies the column rules to the copy: a due date stored off noon by
// setPzDueDate comes out at noon. The due date is set before the due time, which is joined to that
// day, and before the reminder, which clearing a due date resets.
Task::Task(const Task& other) : SyncableRecord<Task, TitledModelObject>(other) {
    setTitle(other.title());
    setDuration(other.duration());
    setTag(other.tag());
    setPriority(other.priority());
    setFolder(other.folder());
    setDateAdded(other.dateAdded());
    setDuedate(other.duedate());
    setCompleted(other.completed());
    setModified(other.modified());
    setRepeat(other.repeat());
    setRepeatA(other.repeatA());
    setNote(other.note());
    setDatesig(other.datesig());
    setTimer(other.timer());
    setTimeron(other.timeron());
    setContext(other.context());
    setGoal(other.goal());
    setDuetime(other.duetime());
    setStarttime(other.starttime());
    setParentid(other.parentid());
    setChildren(other.children());
    setContact(other.contact());
    setStarred(other.starred());
    setStatus(other.status());
    setStartdate(other.startdate());
    setReminder(other.reminder());
    setLocation(other.location());
    setPzid(other.pzid());
    setDirty(other.dirty());
    setMorder(other.morder());
    setShared(other.shared());
    // The names sit behind a unique_ptr, so the copy gets its own set; clearing a name in one task
    // leaves the other's alone.
    if (other.names_) names_ = std::make_unique<RememberedNames>(*other.names_);
    cloned_ = other.cloned_;
}

// --- setters with rules ---------------------------------------------------------------

void Task::setTag(const std::string& tag) {
    loadBeforeChange();
    std::string normal = tagStringByNormalizingAndRemovingDuplicateTags(tag);
    if (normal == tag_) return;
    // The text the tag index knows is the one of the last load or save: a
    // second change before the save keeps it.
    if (!hasPropertyChanged("tag")) oldTag_ = tag_;
    setModifiedForKey("tag");
    tag_ = std::move(normal);
}

// The shared part of the four group setters. They forget the remembered name afterwards even when
// the id was the same, so a name to be remembered has to be set after the id.
void Task::setGroupReference(std::int32_t& field, std::int32_t value, const char* column) {
    loadBeforeChange();
    if (field == value) return;
    setModifiedForKey(column);
    field = value;
}

void Task::setFolder(std::int32_t v) {
    setGroupReference(folder_, v, "folder");
    forgetName(&RememberedNames::folder);
}

void Task::setContext(std::int32_t v) {
    setGroupReference(context_, v, "context");
    forgetName(&RememberedNames::context);
}

void Task::setGoal(std::int32_t v) {
    setGroupReference(goal_, v, "goal");
    forgetName(&RememberedNames::goal);
}

void Task::setLocation(std::int32_t v) {
    setGroupReference(location_, v, "location");
    forgetName(&RememberedNames::location);
}

void Task::setMoment(std::uint32_t& field, std::uint32_t value, const char* column) {
    // A refused value is dropped silently: the field and its change mark stay as they were, and
    // the caller gets no sign of it. A -1 passed as unsigned is 4294967295 and ends here.
    if (value >= kMomentLimit) return;
    setColumnField(field, value, column);
}

void Task::setCompleted(std::uint32_t v) {
    loadBeforeChange();
    if (v >= kMomentLimit || v == completed_) return;
    setModifiedForKey("completed");
    completed_ = v;
    // A row load may not have taken the rule yet: it is read when the load ends.
    if (loadingValues()) {
        completedLoaded_ = true;
    } else {
        // Recorded at the moment of completion; a later setRepeatA does not change it.
        repeated_ = !repeatA().empty();
    }
}

// Finishes what setCompleted put off during a row load. The flag is cleared first, so a later load
// that does not change `completed` leaves `repeated` alone.
void Task::valuesDidLoad() {
    if (!completedLoaded_) return;
    completedLoaded_ = false;
    repeated_ = !repeatA().empty();
}

void Task::setDuedate(std::uint32_t v) {
    // Computed wide: a value near the top of the range must not wrap into a small one.
    std::uint64_t noon = v == 0 ? 0 : std::uint64_t{v} - v % 86400 + 43200;
    loadBeforeChange();
    // The test is on the noon value, so the whole day holding 2^31 is refused, its first hours
    // included: 2147472000 would become 2147515200.
    if (noon >= kMomentLimit || noon == duedate_) return;
    setModifiedForKey("duedate");
    duedate_ = static_cast<std::uint32_t>(noon);
    // Reached only when a due date was really removed; setting 0 on a task without one returns
    // above and leaves the reminder.
    if (noon == 0) setReminder(0);
}

void Task::setTime(std::uint32_t& field, std::uint32_t value, std::uint32_t day, const char* column) {
    std::uint32_t time = PZDate::unixTimeRoundedToMinutes(value);
    if (time >= kMomentLimit) return;
    // A time of 0 means none and is stored as 0, not joined to the day. The join happens only
    // here: a later setDuedate leaves the stored due time as it is, so set the day before the
    // time.
    if (day != 0 && time != 0) time = PZDate::pzDateWithUnixDate(day, time).unixGMTTime();
    setColumnField(field, time, column);
}

void Task::setDuetime(std::uint32_t v) { setTime(duetime_, v, duedate(), "duetime"); }

void Task::setStarttime(std::uint32_t v) { setTime(starttime_, v, startdate(), "starttime"); }

void Task::setRepeatA(const std::string& v) {
    loadBeforeChange();
    if (v == repeatA_) return;
    setModifiedForKey("repeatA");
    repeatA_ = v;
    // The parsed rule belongs to the old text; dropping it makes pzRepeat parse the new one when
    // next asked.
    pzRepeat_.reset();
}

// --- views ------------------------------------------------------------------------------

PZDate Task::pzDueDateTimeDefaultToNoon() const {
    if (duedate() == 0) return PZDate::zeroDate();
    std::uint32_t time = duetime();
    // 43200 seconds is 12:00, used when the task has a day but no time.
    return PZDate::pzDateWithUnixDate(duedate(), time == 0 ? 43200 : time);
}

// Parses on first use and keeps the result. The reference returned is good only until setRepeatA
// or setPzRepeat replaces the rule.
const PZRepeat& Task::pzRepeat() const {
    if (!pzRepeat_) pzRepeat_ = std::make_unique<PZRepeat>(PZRepeat::pzRepeatWithRepeatString(repeatA()));
    return *pzRepeat_;
}

void Task::setPzRepeat(const PZRepeat& repeat) {
    // Without a kept rule there is nothing to compare, so the given one is stored. No column is
    // marked: pzRepeat answers with this rule while repeatA and the saved row keep their text.
    if (pzRepeat_ && pzRepeat_->repeatString() == repeat.repeatString()) return;
    pzRepeat_ = std::make_unique<PZRepeat>(repeat);
}

// --- groups --------------------------------------------------------------------------------

Task::RememberedNames& Task::rememberedNames() {
    if (!names_) names_ = std::make_unique<RememberedNames>();
    return *names_;
}

const Task::Text& Task::rememberedFolderName() const {
    // A static empty value lets the getter return a reference without allocating the names for a
    // task that has none.
    static const Text none;
    return names_ ? names_->folder : none;
}

namespace {

template <class G>
std::shared_ptr<G> groupWithID(std::int32_t rowid) {
    return rowid == 0 ? nullptr : G::findObjectWithID(static_cast<std::uint32_t>(rowid));
}

// 0 without a group; its service id; -1 when never synchronised.
std::int32_t pzidOfGroup(const std::shared_ptr<SyncableObject>& group) {
    if (!group) return 0;
    return group->pzid() != 0 ? static_cast<std::int32_t>(group->pzid()) : -1;
}

}  // namespace

std::string Task::folderName() const {
    return folder() == 0 ? std::string() : Folder::findNameOfFolderWithID(static_cast<std::uint32_t>(folder()));
}
std::string Task::contextName() const {
    return context() == 0 ? std::string() : Context::findNameOfContextWithID(static_cast<std::uint32_t>(context()));
}
std::string Task::goalName() const {
    return goal() == 0 ? std::string() : Goal::findNameOfGoalWithID(static_cast<std::uint32_t>(goal()));
}

// Three answers: empty text for no location or one without a name, null for an id whose record is
// gone, else the name.
Task::Text Task::locationName() const {
    if (location() <= 0) return std::string();
    auto place = taskLocation();
    if (!place) return std::nullopt;
    return place->name().value_or("");
}

// Drops the name only, not the id. Other group types are ignored.
void Task::clearGroupNames(std::int32_t groupType) {
    switch (groupType) {
    case 1:
        if (folder() != 0) forgetName(&RememberedNames::folder);
        break;
    case 2:
        if (context() != 0) forgetName(&RememberedNames::context);
        break;
    case 3:
        if (goal() != 0) forgetName(&RememberedNames::goal);
        break;
    case 15:
        if (location() != 0) forgetName(&RememberedNames::location);
        break;
    default:
        break;
    }
}

std::shared_ptr<Folder> Task::taskFolder() const { return groupWithID<Folder>(folder()); }
std::shared_ptr<Context> Task::taskContext() const { return groupWithID<Context>(context()); }
std::shared_ptr<Goal> Task::taskGoal() const { return groupWithID<Goal>(goal()); }
std::shared_ptr<Location> Task::taskLocation() const { return groupWithID<Location>(location()); }

// One look-up for five references, given as pointers to the id getter, the setter and the finder.
// Despite reading like a getter it can change the task: if folder 7 no longer exists, setFolder(0)
// runs, which marks the column changed, and 0 is returned.
template <class G>
std::int32_t Task::referencePZID(std::int32_t (Task::*id)() const, void (Task::*clear)(std::int32_t),
                                 std::shared_ptr<G> (Task::*find)() const) {
    if ((this->*id)() == 0) return 0;
    std::shared_ptr<G> group = (this->*find)();
    if (!group) (this->*clear)(0);
    return pzidOfGroup(group);
}

std::int32_t Task::folderPZID() { return referencePZID(&Task::folder, &Task::setFolder, &Task::taskFolder); }
std::int32_t Task::contextPZID() { return referencePZID(&Task::context, &Task::setContext, &Task::taskContext); }
std::int32_t Task::goalPZID() { return referencePZID(&Task::goal, &Task::setGoal, &Task::taskGoal); }
std::int32_t Task::locationPZID() { return referencePZID(&Task::location, &Task::setLocation, &Task::taskLocation); }
std::int32_t Task::parentPZID() { return referencePZID(&Task::parentid, &Task::setParentid, &Task::parentTask); }

std::shared_ptr<Task> Task::parentTask() const { return findObjectWithID(static_cast<std::uint32_t>(parentid())); }

// --- derived ------------------------------------------------------------------------------------

std::int32_t Task::importance() const {
    if (completed() != 0) return 0;
    std::int32_t value = priority() + (starred() ? 1 : 0);
    std::uint32_t due = duedate();
    if (due == 0) return value + 2;
    std::uint32_t midnight = PZDate::unixTimeOfMidnightToday();
    if (due < midnight) return value + 8;
    if (due < midnight + 86400) return value + 7;
    if (due < midnight + 172800) return value + 5;
    if (due < midnight + 604800) return value + 4;
    if (due < midnight + 1209600) return value + 3;
    return value + 2;
}

std::uint32_t Task::timerValue() const {
    if (timer() == 0 && timeron() == 0) return 0;
    double seconds = timer();
    // `timer` holds the seconds gathered so far and `timeron` the moment the current run began, 0
    // when stopped.
    if (timeron() != 0) seconds += platform::Clock::shared().now() - timeron();
    // A clock set back can make the running part negative, which must not reach the unsigned cast.
    if (seconds <= 0) return 0;
    // Rounded to the nearest minute, halves up: 100 stored plus 50 running is 150 seconds, 2.5
    // minutes, so 180; 29 seconds gives 0.
    return static_cast<std::uint32_t>(std::lround(seconds / 60.0) * 60);
}

// --- transient ------------------------------------------------------------------------------------

void Task::setSortGroup(Text& field, Text value) {
    // Null stays distinct from a text that is empty after trimming.
    if (!value) {
        field.reset();
        return;
    }
    std::string trimmed = texttools::trimSymbols(std::move(*value));
    if (field != trimmed) field = std::move(trimmed);
}

void Task::updateCalculatedFields(const DBModelObject& other) {
    // Once a row of a list read again: the type is compared, not searched for.
    if (typeid(other) != typeid(Task)) return;
    const auto* task = static_cast<const Task*>(&other);
    // Copied field to field, without trimming again. The columns are not touched, so nothing is
    // marked changed.
    sortGroup1_ = task->sortGroup1_;
    sortGroup2_ = task->sortGroup2_;
    sortGroup3_ = task->sortGroup3_;
    group1SortValue_ = task->group1SortValue_;
}

bool Task::matchesPattern(const std::string& pattern) const {
    Text text = title();
    // A task without a title never matches, even when its note holds the pattern.
    if (pattern.empty() || !text || text->empty()) return false;
    if (texttools::containsIgnoringCase(*text, pattern)) return true;
    // The note is read only after the title has failed to match.
    Text body = note();
    return body && texttools::containsIgnoringCase(*body, pattern);
}

bool Task::isOverdue() const {
    std::uint32_t due = duedate();
    // The test for 0 is needed because a missing due date would otherwise compare as long past.
    return due != 0 && due < PZDate::unixTimeOfMidnightToday();
}

namespace {
// Calling recordClass() from a static initialiser builds the table at program start, before any
// task is made through it.
const bool taskRegistered = (Task::recordClass(), true);
}
