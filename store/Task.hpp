#pragma once
// The task: one row of `tasks`, one object per row. Column accessors load the
// row on first read and mark changed columns; a few setters keep their
// column's rules (due dates at noon, times floored to the minute, moments of
// 2^31 or more refused, tags in their normal form). Dates and the repeat rule
// have value views; group look-ups, importance and the timer are derived.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_set>
#include <set>
#include <string>
#include <vector>

#include "lists/ObjectListTreeItemDelegate.hpp"
#include "platform/NotificationCenter.hpp"
#include "store/TitledModelObject.hpp"
#include "values/PZDate.hpp"
#include "values/PZRepeat.hpp"

// Task notifications. The notification's object is the task (see
// Task::taskFromNotification); the user info holds the keys below.
inline constexpr const char* NotificationTaskAdded = "NotificationTaskAdded";
inline constexpr const char* NotificationTaskModified = "NotificationTaskModified";
inline constexpr const char* NotificationTaskDeleted = "NotificationTaskDeleted";
inline constexpr const char* TaskID = "TaskID";
inline constexpr const char* TaskCloned = "TaskCloned";
inline constexpr const char* TaskRepeated = "TaskRepeated";
inline constexpr const char* TaskInsertAtTop = "TaskInsertAtTop";

class Context;
class Folder;
class Goal;
class Location;
class PZItemDescriptor;

class Task : public SyncableRecord<Task, TitledModelObject>, public ObjectListTreeItemDelegate {
public:
    using Text = std::optional<std::string>;

    Task() = default;
    // Copies the record part, then the task's fields through their setters;
    // `via`, `hasFile`, `addedBy`, `calendarIdentifier` and `assignedUserID`
    // are not copied.
    Task(const Task& other);

    static const RecordClass& recordClass();

    // A new, unsaved task (row id 0).
    static std::shared_ptr<Task> emptyTask() { return objectWithRowID(0); }
    // A new, unsaved task with the shown fields' defaults from the
    // preferences, then the presets of the list being viewed (when given).
    static std::shared_ptr<Task> taskWithPresets(const PZItemDescriptor* descriptor);
    // The longest title, in UTF-16 units.
    static constexpr std::size_t titleLengthLimit = 255;

    // Error codes of the validators (domain PZPlinkoraErrorDomain).
    enum ValidationError : long {
        kErrorFolderNotFound = 36,
        kErrorContextNotFound = 68,
        kErrorGoalNotFound = 132,
        kErrorLocationNotFound = 0x80004,
        kErrorStartdateOutOfRange = 0x102,
        kErrorDuedateOutOfRange = 0x202,   // also the due time's
        kErrorStarttimeOutOfRange = 0x20002,
        kErrorDateAddedOutOfRange = 0x200002,
        kErrorCompletedOutOfRange = 0x400002,
        kErrorModifiedOutOfRange = 0x800002,
    };

    // --- finders, alarms, cache fill, purge, resets, indexes (TaskFinders.cpp) -----------
    // The task with every column loaded, or null.
    static std::shared_ptr<Task> taskWithID(std::uint32_t rowid);
    // The user's own tasks, loaded.
    static std::vector<std::shared_ptr<Task>> findAllTasks();
    // Null for 0.
    static std::shared_ptr<Task> findTaskWithPZID(std::uint32_t pzid);
    // The task imported from that reminders-store item, loaded, or null.
    static std::shared_ptr<Task> findTaskWithCalendarItemIdentifier(const std::string& identifier);
    static std::vector<std::shared_ptr<Task>> findDirtyTasks();     // subtasks first
    static std::vector<std::shared_ptr<Task>> findUnsyncedTasks();  // top-level tasks first
    // Tasks handed to other users whose parent was not handed over with them.
    static std::vector<std::shared_ptr<Task>> findReassignedTasks();
    // Open optional tasks of the user's own whose due date has passed.
    static std::vector<std::shared_ptr<Task>> findExpiredOptionalTasks();
    // The open tasks whose alarm is still ahead, earliest first, at most 64
    // (row id, due date, due time and reminder read).
    static std::vector<std::shared_ptr<Task>> findNext64Alarms();
    // Starts the cache fill on its own thread (com.plinkora.task.startcaching);
    // it ends before the database closes.
    static void startCachingTasks();
    // The fill itself: the task table loads its cached records in the background.
    static void cacheTasks();
    // The user's own completed tasks (over 30 days ago), deleted without
    // queueing a remote deletion; whether every one was deleted (a failure
    // is logged and the task stays).
    static bool destroyAllTasksCompletedOver30DaysAgo();
    // The same, counted back from `moment` (seconds since 1970) instead of
    // now. With `keepUnsent` (a user is logged in) a task whose changes,
    // its completion among them, may not have reached the service stays: a
    // task with a server id and unsent changes, one whose add was left
    // unanswered (LeftAdd), and, with subtasks, a task above one of these
    // (its delete would take the subtask along). `kept` (when given) is set
    // to how many of the purge's tasks stayed so; whether every other one
    // was deleted.
    //
    // With `fieldsAsRead` (a task's fields as a fetch of it reads them back)
    // every deleted task that had a server id, a subtask deleted with its
    // parent among them, is remembered with those fields (store/PurgedTask),
    // so that a later fetch does not make it again unless it changed on the
    // service; the fields are taken before anything is deleted. The deletes
    // and the memory of them are kept together: when the memory cannot be
    // written, nothing of the purge is (false).
    using FieldsAsRead = std::function<std::string(Task&)>;
    static bool destroyAllTasksCompletedOver30DaysBefore(std::int64_t moment, bool keepUnsent = false,
                                                         int* kept = nullptr, const FieldsAsRead& fieldsAsRead = {});
    static bool destroyAllCompletedTasks() { return destroyAllCompletedTasks(false, nullptr); }
    static bool destroyAllCompletedTasks(bool keepUnsent, int* kept, const FieldsAsRead& fieldsAsRead = {});
    // Bulk resets (a change of account); the quiet saves. Whether every task
    // was written (SyncableObject::clearAllPZIDs): the first that could not
    // be stops the reset, its change taken back.
    static bool clearAllPZIDs();
    // Only the tasks with one of these numbers (a judgment of the records'
    // account, store/AccountLink).
    static bool clearPZIDsOf(const std::unordered_set<std::uint32_t>& pzids);
    static bool setAllSyncedDirty();
    static bool clearAllDirty();
    // Completed copies of local repeats forget the task they came from.
    static void clearRepeated();
    static void createTableIndexes();
    // A due date's place in a list's order (no due date last), and, while due
    // times are shown, its time of day's place among those of one day: the
    // list statements' terms and the list order indexes' first keys, one text.
    static constexpr const char* kDueDateOrderSQL = "CASE WHEN duedate=0 THEN 9999999999999 ELSE duedate END";
    static constexpr const char* kDueTimeOrderSQL = "CASE WHEN duetime=0 THEN 9999999999999 ELSE duetime % 86400 END";
    // The fields a task row of a list shows under its title, in order.
    static std::vector<std::int32_t> metadataFieldsForType(std::int32_t listType);

    // --- completion, local repeat, optional tasks, timer (TaskCompletion.cpp) -------------
    // Toggles completion; the completed copy a local repeat made, or null.
    std::shared_ptr<Task> completeTask();
    // The local repeat of a just-completed task the service does not know:
    // the task moves to its next dates and stays open; the completed copy
    // returned records the occurrence done. Null when no repeat applies.
    std::shared_ptr<Task> checkTask();
    // An optional task whose due day has passed leaves the lists.
    void handleOptionalTask();
    // Starts or stops the timer, and saves.
    void startTimer(bool start);

    // --- columns ---------------------------------------------------------------------
    Text title() const { return name(); }
    void setTitle(Text title) { setColumnField(name_, std::move(title), "title"); }
    void setName(Text name) override { setTitle(std::move(name)); }
    std::uint32_t duration() const { return get(duration_); }
    void setDuration(std::uint32_t v) { setColumnField(duration_, v, "duration"); }
    std::string tag() const { return get(tag_); }
    // Stores the normal form; the text held at the last load or save is kept as oldTag.
    void setTag(const std::string& tag);
    std::int32_t priority() const { return get(priority_); }
    void setPriority(std::int32_t v) { setColumnField(priority_, v, "priority"); }
    std::int32_t folder() const { return get(folder_); }
    void setFolder(std::int32_t v);
    std::uint32_t dateAdded() const { return get(dateAdded_); }
    void setDateAdded(std::uint32_t v) { setMoment(dateAdded_, v, "date_added"); }
    std::uint32_t duedate() const { return get(duedate_); }
    // Noon of the value's day (0 stays 0); clearing the due date clears the alarm.
    void setDuedate(std::uint32_t v);
    std::uint32_t completed() const { return get(completed_); }
    // Also sets `repeated` on every change (YES for a repeating task); in a
    // row load, once the load has taken the rule as well.
    void setCompleted(std::uint32_t v);
    std::uint32_t modified() const { return get(modified_); }
    void setModified(std::uint32_t v) { setMoment(modified_, v, "modified"); }
    std::int32_t repeat() const { return get(repeat_); }
    void setRepeat(std::int32_t v) { setColumnField(repeat_, v, "repeat"); }
    std::string repeatA() const { return get(repeatA_); }
    void setRepeatA(const std::string& v);
    Text note() const { return get(note_); }
    void setNote(Text v) { setColumnField(note_, std::move(v), "note"); }
    std::int32_t datesig() const { return get(datesig_); }
    void setDatesig(std::int32_t v) { setColumnField(datesig_, v, "datesig"); }
    std::int32_t timer() const { return get(timer_); }
    void setTimer(std::int32_t v) { setColumnField(timer_, v, "timer"); }
    std::int32_t timeron() const { return get(timeron_); }
    void setTimeron(std::int32_t v) { setColumnField(timeron_, v, "timeron"); }
    std::int32_t context() const { return get(context_); }
    void setContext(std::int32_t v);
    std::int32_t goal() const { return get(goal_); }
    void setGoal(std::int32_t v);
    std::uint32_t duetime() const { return get(duetime_); }
    // Floored to the minute and joined to the due day when there is one.
    void setDuetime(std::uint32_t v);
    std::uint32_t starttime() const { return get(starttime_); }
    void setStarttime(std::uint32_t v);
    std::int32_t parentid() const { return get(parentid_); }
    void setParentid(std::int32_t v) { setColumnField(parentid_, v, "parentid"); }
    std::int32_t children() const { return get(children_); }
    void setChildren(std::int32_t v) { setColumnField(children_, v, "children"); }
    std::int32_t contact() const { return get(contact_); }
    void setContact(std::int32_t v) { setColumnField(contact_, v, "contact"); }
    bool starred() const { return get(starred_); }
    void setStarred(bool v) { setColumnField(starred_, v, "starred"); }
    std::int32_t status() const { return get(status_); }
    void setStatus(std::int32_t v) { setColumnField(status_, v, "status"); }
    std::uint32_t startdate() const { return get(startdate_); }
    void setStartdate(std::uint32_t v) { setMoment(startdate_, v, "startdate"); }
    std::int32_t reminder() const { return get(reminder_); }
    void setReminder(std::int32_t v) { setColumnField(reminder_, v, "reminder"); }
    std::int32_t location() const { return get(location_); }
    void setLocation(std::int32_t v);
    std::int32_t morder() const { return get(morder_); }
    void setMorder(std::int32_t v) { setColumnField(morder_, v, "morder"); }
    bool shared() const { return get(shared_); }
    void setShared(bool v) { setColumnField(shared_, v, "shared"); }
    std::string calendarIdentifier() const { return get(calendarIdentifier_); }
    void setCalendarIdentifier(const std::string& v) { setColumnField(calendarIdentifier_, v, "calendar_identifier"); }
    std::int32_t via() const { return get(via_); }
    void setVia(std::int32_t v) { setColumnField(via_, v, "via"); }
    std::int32_t hasFile() const { return get(hasFile_); }
    void setHasFile(std::int32_t v) { setColumnField(hasFile_, v, "has_file"); }
    std::int32_t addedBy() const { return get(addedBy_); }
    void setAddedBy(std::int32_t v) { setColumnField(addedBy_, v, "added_by"); }

    // --- validation ----------------------------------------------------------------------
    // Every column through its validator, in column order, each value written
    // back through its setter; stops at the first refusal. Bad values are
    // clamped or cut; a missing group or an out-of-range date is refused
    // (only when an error slot is given, which then holds the error).
    bool validateForInsert(platform::Error* error) override { return validateTaskProperties(error); }
    bool validateForUpdate(platform::Error* error) override { return validateTaskProperties(error); }
    bool validateTaskProperties(platform::Error* error) { return validateTaskPropertiesPrivate(error); }
    // Normalises a changed tag text again.
    bool validate() override;

    // The validators, one per column (values as the getters give them, as integers).
    static bool validateTitle(Text& value, platform::Error* error);
    static bool validateDuration(std::int64_t& value, platform::Error* error);
    static bool validateTag(std::string& value, platform::Error* error);
    static bool validatePriority(std::int64_t& value, platform::Error* error);
    static bool validateStatus(std::int64_t& value, platform::Error* error);
    static bool validateReminder(std::int64_t& value, platform::Error* error);
    static bool validateNote(Text& value, platform::Error* error);
    static bool validateFolder(std::int64_t& value, platform::Error* error);
    static bool validateContext(std::int64_t& value, platform::Error* error);
    static bool validateGoal(std::int64_t& value, platform::Error* error);
    static bool validateLocation(std::int64_t& value, platform::Error* error);
    static bool validateDateAdded(std::int64_t& value, platform::Error* error);
    static bool validateDuedate(std::int64_t& value, platform::Error* error);
    static bool validateCompleted(std::int64_t& value, platform::Error* error);
    static bool validateModified(std::int64_t& value, platform::Error* error);
    static bool validateDuetime(std::int64_t& value, platform::Error* error);
    static bool validateStarttime(std::int64_t& value, platform::Error* error);
    static bool validateStartdate(std::int64_t& value, platform::Error* error);
    // Below 0x7FFFFFFF.
    // The latest moment a date or time column keeps, in seconds since 1970
    // (2038-01-19 03:14:06 GMT): every later one, and every one negative as
    // a signed 32-bit value, fails validation.
    static constexpr std::uint32_t kLatestMoment = 0x7FFFFFFEu;
    static bool validateDateTimeValue(std::uint32_t value) { return value <= kLatestMoment; }

    // --- saving and deleting --------------------------------------------------------------
    // A real edit is a change to one of these columns.
    static const std::set<std::string>& watchedPropertySet();
    // The columns whose change touches list counts.
    static const std::set<std::string>& watchedBadgePropertySet();

    // The local save: a real edit (or a new task) is stamped dirty with its
    // modified time; the row is validated and written, together with the
    // parent's subtask count for a new or moved subtask (one transaction: both
    // are kept or neither, and a failed pair answers 0 with the task as it
    // was); then the alarm and the tag index follow, and NotificationTaskAdded
    // or NotificationTaskModified is posted on the calling thread, then the
    // parent's change. A refused save answers kSaveRefused; a refused or
    // empty write does nothing more.
    std::uint32_t save(platform::Error* error = nullptr) override;
    // The same stamping and write (with a new subtask's parent count) without
    // notifications or observers of the task itself (validation always runs);
    // the tag index is rebuilt at the next idle moment.
    std::uint32_t saveWithoutNotification(platform::Error* error = nullptr);
    // The sync's write-back: dirty 0, the plain write (with a new subtask's
    // parent count), then the change is announced on the main thread.
    std::uint32_t clearDirtyAndSave(platform::Error* error = nullptr) override;
    std::uint32_t clearDirtyAndSaveWithoutNotification(platform::Error* error = nullptr) override {
        return SyncableObject::clearDirtyAndSave(error);
    }
    // Posts NotificationTaskAdded or NotificationTaskModified on the main
    // thread; nothing when neither.
    void sendTaskNotification(bool added, bool modified);
    // Deletes the task: its alarm goes, its subtasks are deleted (subtasks in
    // use) or become top-level tasks, counts are marked stale, the parent's
    // count follows, and NotificationTaskDeleted (with the row id the task
    // had) is posted on the main thread.
    void destroy() override;
    // The same on this device only (the purge): neither the task nor a
    // subtask deleted with it is queued for deletion on the service.
    void destroyOnDeviceOnly();
    // Hands the task (and its subtasks) to another user: it leaves the lists.
    void reassignToUser(std::int32_t userID);
    // A copy saved as a new task (subtasks cloned too); the new row id.
    std::uint32_t clone();
    // A copy saved as a new task, keeping the parent when asked.
    std::shared_ptr<Task> cloneWithParent(bool keepParent);
    void promoteSubtaskToTask();
    std::vector<std::shared_ptr<Task>> allChildren();
    // The parent's `children` becomes its number of subtasks (saved).
    void updateParentsChildCount();

    // The task a task notification is about (null for another notification
    // or a task no longer owned).
    static std::shared_ptr<Task> taskFromNotification(const platform::Notification& notification);

    // --- date and repeat views ----------------------------------------------------------
    // Each view holds its column's held value (read without loading the row).
    PZDate pzDateAdded() const { return PZDate(dateAdded_); }
    PZDate pzDueDate() const { return PZDate(duedate_); }
    PZDate pzCompleted() const { return PZDate(completed_); }
    PZDate pzModified() const { return PZDate(modified_); }
    PZDate pzStartDate() const { return PZDate(startdate_); }
    PZDate pzDueTime() const { return PZDate(duetime_); }
    PZDate pzStartTime() const { return PZDate(starttime_); }
    // Store the value's seconds as they are (no noon rule, no alarm reset).
    void setPzDueDate(const PZDate& date) { setColumnField(duedate_, date.unixGMTTime(), "duedate"); }
    void setPzStartDate(const PZDate& date) { setColumnField(startdate_, date.unixGMTTime(), "startdate"); }

    PZDate pzDueDateTime() const { return PZDate::pzDateWithUnixDate(duedate(), duetime()); }
    PZDate pzDueDateTimeDefaultToNoon() const;
    PZDate pzStartDateTime() const { return PZDate::pzDateWithUnixDate(startdate(), starttime()); }
    std::uint32_t DueDateTime() const { return duedate() == 0 ? 0 : pzDueDateTime().unixGMTTime(); }
    std::uint32_t DueDateTimeDefaultToNoon() const {
        return duedate() == 0 ? 0 : pzDueDateTimeDefaultToNoon().unixGMTTime();
    }
    std::uint32_t StartDateTime() const { return startdate() == 0 ? 0 : pzStartDateTime().unixGMTTime(); }

    // The rule made from repeatA (kept until repeatA changes).
    const PZRepeat& pzRepeat() const;
    // Replaces the kept rule when its text differs; repeatA stays as it is.
    void setPzRepeat(const PZRepeat& repeat);

    // --- groups ---------------------------------------------------------------------------
    std::string folderName() const;
    std::string contextName() const;
    std::string goalName() const;
    // Null when the location is gone.
    Text locationName() const;
    // Remembered names: kept and copied, not read by the getters above.
    void setFolderName(Text v) { rememberedNames().folder = std::move(v); }
    void setContextName(Text v) { rememberedNames().context = std::move(v); }
    void setGoalName(Text v) { rememberedNames().goal = std::move(v); }
    void setLocationName(Text v) { rememberedNames().location = std::move(v); }
    const Text& rememberedFolderName() const;
    // Forgets the remembered name of a group kind (1 folder, 2 context, 3 goal,
    // 15 location) when the task has a group of that kind.
    void clearGroupNames(std::int32_t groupType);

    std::shared_ptr<Folder> taskFolder() const;
    std::shared_ptr<Context> taskContext() const;
    std::shared_ptr<Goal> taskGoal() const;
    std::shared_ptr<Location> taskLocation() const;
    // 0 without a group; the group's service id; -1 for a group never
    // synchronised; a group that is gone resets the reference (unsaved) and gives 0.
    std::int32_t folderPZID();
    std::int32_t contextPZID();
    std::int32_t goalPZID();
    std::int32_t locationPZID();
    std::shared_ptr<Task> parentTask() const;
    std::int32_t parentPZID();

    // --- derived ----------------------------------------------------------------------------
    // 0 when completed, else priority + star + a due-date term.
    std::int32_t importance() const;
    // Whole minutes of timer time, in seconds, counting a running timer up to now.
    std::uint32_t timerValue() const;

    // --- transient ----------------------------------------------------------------------------
    const Text& sortGroup1() const { return sortGroup1_; }
    void setSortGroup1(Text v) { setSortGroup(sortGroup1_, std::move(v)); }
    const Text& sortGroup2() const { return sortGroup2_; }
    void setSortGroup2(Text v) { setSortGroup(sortGroup2_, std::move(v)); }
    const Text& sortGroup3() const { return sortGroup3_; }
    void setSortGroup3(Text v) { setSortGroup(sortGroup3_, std::move(v)); }
    double group1SortValue() const override { return group1SortValue_; }
    void setGroup1SortValue(double v) { group1SortValue_ = v; }
    std::int32_t cloned() const { return cloned_; }
    void setCloned(std::int32_t v) { cloned_ = v; }
    bool repeated() const { return repeated_; }
    void setRepeated(bool v) { repeated_ = v; }
    const Text& oldTag() const { return oldTag_; }
    void setOldTag(Text v) { oldTag_ = std::move(v); }
    bool saved() const { return saved_; }
    bool shouldAnimate() const { return shouldAnimate_; }
    void setShouldAnimate(bool v) { shouldAnimate_ = v; }
    bool repeating() const { return repeating_; }
    void setRepeating(bool v) { repeating_ = v; }
    bool networkTransaction() const { return networkTransaction_; }
    void setNetworkTransaction(bool v) { networkTransaction_ = v; }

    bool implementsUpdateCalculatedFields() const override { return true; }
    void updateCalculatedFields(const DBModelObject& other) override;

    // --- list helpers ----------------------------------------------------------------------------
    Text sortName() const override { return title(); }
    const Text& firstSortGroup() const override { return sortGroup1_; }
    Text noteText() const override { return note(); }
    // The pattern (not empty) occurs in the title or the note, without regard to case.
    bool matchesPattern(const std::string& pattern) const;
    // Due before today's local midnight.
    bool isOverdue() const;

protected:
    void valuesDidLoad() override;

private:
    bool validateTaskPropertiesPrivate(platform::Error* error);
    // Steps shared by the saves: note what changed, stamp a real edit.
    struct SaveStamp {
        bool tagChanged = false, parentChanged = false, alarmChanged = false, isNew = false, stamped = false;
        std::set<std::string> changed;
    };
    SaveStamp stampForSave(bool titleRingsAlarm);
    // The parent whose number of subtasks a write changed: written inside the
    // write's transaction, announced once the transaction is kept.
    struct ParentCount {
        std::shared_ptr<Task> parent;
        SaveStamp stamp;
        std::set<std::string> marksBefore;   // the parent's changed columns before the count
        std::uint32_t result = 0;
    };
    // Runs `write`; when it wrote and countParent is set, the parent's new
    // count is written in the same transaction. When the two cannot both be
    // kept, neither is: the task is as before the attempt (a new one stays
    // new), the parent reloads its columns, 0 is answered and the slot says why.
    std::uint32_t writeCountingParent(platform::Error* error, bool countParent,
                                      const std::function<std::uint32_t()>& write, ParentCount& counted);
    // Sets, stamps and writes the parent's count, announcing nothing; false
    // when the write failed.
    bool writeParentsChildCount(ParentCount& counted, platform::Error* error);
    // The parent's side of a kept count: its save's announcements.
    static void announceParentCount(ParentCount& counted);
    // The steps of save after its write: observers, alarm, tag index, notification.
    void announceSave(const SaveStamp& stamp);
    // Validates (always, or only with an error slot) and writes through the syncable save.
    std::uint32_t validateAndWrite(platform::Error* error, bool alwaysValidate);
    void postOnMainThread(const char* name, platform::Dictionary userInfo);
    // The subtasks, loaded.
    std::vector<std::shared_ptr<Task>> loadedChildren();
    // destroy, with the subtasks deleted along queued for deletion on the service or not.
    void destroyWithSubtasks(bool queueRemoteDeletes);

    template <class T>
    const T& get(const T& field) const {
        loadIfNeeded();
        return field;
    }
    // Date columns: values of 2^31 or more are ignored.
    void setMoment(std::uint32_t& field, std::uint32_t value, const char* column);
    void setTime(std::uint32_t& field, std::uint32_t value, std::uint32_t day, const char* column);
    void setGroupReference(std::int32_t& field, std::int32_t value, const char* column);
    static void setSortGroup(Text& field, Text value);
    // The service id of a referenced record (see folderPZID).
    template <class G>
    std::int32_t referencePZID(std::int32_t (Task::*id)() const, void (Task::*clear)(std::int32_t),
                               std::shared_ptr<G> (Task::*find)() const);

    std::uint32_t duration_ = 0;
    std::string tag_;
    std::int32_t priority_ = 0;
    std::int32_t folder_ = 0;
    std::uint32_t dateAdded_ = 0;
    std::uint32_t duedate_ = 0;
    std::uint32_t completed_ = 0;
    std::uint32_t modified_ = 0;
    std::int32_t repeat_ = 0;
    std::string repeatA_;
    Text note_;
    std::int32_t datesig_ = 0;
    std::int32_t timer_ = 0;
    std::int32_t timeron_ = 0;
    std::int32_t context_ = 0;
    std::int32_t goal_ = 0;
    std::uint32_t duetime_ = 0;
    std::uint32_t starttime_ = 0;
    std::int32_t parentid_ = 0;
    std::int32_t children_ = 0;
    std::int32_t contact_ = 0;
    bool starred_ = false;
    std::int32_t status_ = 0;
    std::uint32_t startdate_ = 0;
    std::int32_t reminder_ = 0;
    std::int32_t location_ = 0;
    std::int32_t morder_ = 0;
    bool shared_ = false;
    std::string calendarIdentifier_;
    std::int32_t via_ = 0;
    std::int32_t hasFile_ = 0;
    std::int32_t addedBy_ = 0;

    // Made when first asked for (every row of a list is a task; few need them).
    mutable std::unique_ptr<PZRepeat> pzRepeat_;
    struct RememberedNames {
        Text folder, context, goal, location;
    };
    std::unique_ptr<RememberedNames> names_;
    RememberedNames& rememberedNames();
    // Forgets one remembered name (nothing to do when none was ever set).
    void forgetName(Text RememberedNames::*name) {
        if (names_) (names_.get()->*name).reset();
    }
    Text sortGroup1_, sortGroup2_, sortGroup3_;
    double group1SortValue_ = 0;
    std::int32_t cloned_ = 0;
    bool repeated_ = false;
    bool completedLoaded_ = false;   // a row load changed `completed`: `repeated` follows at its end
    Text oldTag_;
    bool saved_ = false;
    bool shouldAnimate_ = false;
    bool repeating_ = false;
    bool networkTransaction_ = false;
};

using TaskRef = std::shared_ptr<Task>;
