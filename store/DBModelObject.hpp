#pragma once
// The base of every stored record: one object per row of its class's table,
// created empty for a row id and loaded on first use, remembering which
// columns changed since the last load or save, and saving or deleting itself
// through its table.
//
// A record class derives through DBRecord<Self, Base> (below), declares its
// fields as plain members, and describes itself in a static recordClass():
//
//     class Item : public DBRecord<Item, DBModelObject> {
//     public:
//         static const RecordClass& recordClass();
//         int32_t priority() const { loadIfNeeded(); return priority_; }
//         void setPriority(int32_t v) { setColumnField(priority_, v, "priority"); }
//     private:
//         int32_t priority_ = 0;
//     };
//     const RecordClass& Item::recordClass() {
//         static const RecordClass cls("Item", &DBModelObject::recordClass(),
//             [] { return std::make_shared<Item>(); },
//             {RecordProperty::column("priority", &Item::priority_, "priority")});
//         return cls;
//     }
//
// The class name is what the table's name gives (`items` -> `Item`), which is
// how the record finds its table.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <typeinfo>
#include <vector>

#include "platform/Error.hpp"
#include "platform/NotificationCenter.hpp"
#include "platform/Value.hpp"
#include "store/RecordClass.hpp"

class DBTable;
class DBTableCache;
class DBLoadedRow;
class DBModelObject;
class DBResultColumns;
struct sqlite3_stmt;

// Told of a record's changes (after the record's class says so, Task on save).
class DBModelObjectObserver {
public:
    virtual ~DBModelObjectObserver() = default;
    virtual void dbObjectDidChange(DBModelObject& object) = 0;
};

class DBModelObject : public std::enable_shared_from_this<DBModelObject> {
public:
    DBModelObject() = default;
    DBModelObject(const DBModelObject& other);   // copyWithZone: the record part
    DBModelObject& operator=(const DBModelObject&) = delete;
    virtual ~DBModelObject() = default;

    static const RecordClass& recordClass();
    // The class of this record (overridden by DBRecord).
    virtual const RecordClass& objectClass() const { return recordClass(); }

    // --- class-level operations, for the class given -----------------------
    static DBTable* tableForClass(const RecordClass& cls);
    static std::shared_ptr<DBModelObject> objectWithRowID(const RecordClass& cls, std::uint32_t rowid);
    static std::shared_ptr<DBModelObject> objectFromDBRow(const RecordClass& cls, sqlite3_stmt* statement);
    static std::shared_ptr<DBModelObject> findObjectWithID(const RecordClass& cls, std::uint32_t rowid);
    static std::vector<std::shared_ptr<DBModelObject>> findAll(const RecordClass& cls);
    static std::vector<std::shared_ptr<DBModelObject>> findAllSortedBy(const RecordClass& cls, const std::string& order);
    static std::uint32_t count(const RecordClass& cls);
    // Deletes every row of the class's table; whether that succeeded (no table: no).
    static bool destroyAll(const RecordClass& cls);

    // --- instance ------------------------------------------------------------
    DBTable* table() const;
    void setTable(DBTable* table) { table_ = table; }

    std::uint32_t rowid() const { return rowid_; }
    void setRowid(std::uint32_t rowid) { rowid_ = rowid; }
    std::string rowidString() const;
    platform::Value rowidNumber() const { return platform::Value(static_cast<std::int64_t>(rowid_)); }

    bool isHydrated() const { return hydrated_.load(); }
    bool hydrating() const { return hydrating_.load(); }
    // The row changed elsewhere: the next use loads it again.
    void clearIsDetailHydrated() {
        hydrated_ = false;
        ++loadStamp_;
    }
    // Loads the whole row once, when not loaded and the row id is not 0.
    void hydrateDetailData();

    // A flag for subclasses; the base never reads it.
    virtual bool dirty() const { return dirty_; }
    virtual void setDirty(bool dirty) { dirty_ = dirty; }

    // Column values from the statement's current row. With keepModified (a
    // lazy load), columns changed in memory and not yet saved keep their values.
    void setValuesWithStatement(sqlite3_stmt* statement, bool keepModified = false);
    // The same with the statement's result columns worked out already (for
    // this record's class and table; otherwise they are worked out anew).
    void setValuesWithStatement(sqlite3_stmt* statement, const DBResultColumns& columns, bool keepModified = false);
    void updateWithStatement(sqlite3_stmt* statement) { setValuesWithStatement(statement); }
    void initWithStatement(sqlite3_stmt* statement) { setValuesWithStatement(statement); }

    const std::set<std::string>& modifiedProperties() const { return modifiedProperties_; }
    void setModifiedForKey(const std::string& column) {
        if (!discardingMarks_) modifiedProperties_.insert(column);
    }
    void setModifiedForKey(const char* column) {
        if (!discardingMarks_) modifiedProperties_.insert(std::string(column));
    }
    void clearModified() {
        modifiedProperties_.clear();
        ++loadStamp_;   // a save wrote the marked columns: a row read before it is stale
    }
    bool needsSaving() const { return !modifiedProperties_.empty(); }
    bool hasPropertyChanged(const std::string& column) const { return modifiedProperties_.count(column) != 0; }
    bool hasAnyPropertyInSetChanged(const std::set<std::string>& columns) const;

    virtual bool validate() { return true; }
    // The row id written, or 0 when nothing was written or the write failed.
    // A destroyed record writes nothing.
    virtual std::uint32_t save(platform::Error* error = nullptr);
    // Deletes the row (and drops it from the cache); the row id becomes 0 and
    // the record is marked destroyed: a later save (say, the write-back of a
    // sync that had the record on its way) cannot bring the row back. A
    // delete that fails changes nothing: the row id stays (callers read a
    // non-zero row id after destroy as the delete's failure).
    virtual void destroy();
    // Runs `work` once the calling thread's open transaction on the record's
    // database has committed (dropped on rollback); at once without one. What
    // a save or deletion tells others goes this way, so that they see rows
    // that are there to stay.
    void afterCommit(std::function<void()> work) const;
    // Posts a notification naming this record (`notification.object` is this
    // record), on the calling thread, or handed to the main thread when
    // `onMainThread` and called elsewhere. A private copy (isPrivateCopy) is
    // never named to others: the post goes to the main thread naming the
    // record the screens hold of the row instead (of a row it deleted, the
    // record they held, dropped from the cache and marked deleted, else none:
    // the notification's keys name the row), and keeps this one alive until
    // delivered.
    void postNamingRecord(platform::Notification notification, bool onMainThread) const;
    bool isDestroyed() const { return destroyed_.load(); }
    // Made from its row for a thread working on records of its own (a sync
    // worker, DBDatabase::PrivateRecords): no cache holds it, and the screens
    // never see it.
    bool isPrivateCopy() const { return privateCopy_; }

    void addObserver(DBModelObjectObserver* observer);
    void removeObserver(DBModelObjectObserver* observer);
    void notifyObserversOfChange();
    const std::set<DBModelObjectObserver*>& observers() const;

    // Two records are equal when either is unsaved or their row ids match.
    virtual bool isEqual(const DBModelObject& other) const;
    virtual std::size_t hash() const { return rowid_; }
    virtual std::shared_ptr<DBModelObject> copy() const;
    virtual std::string description() const;
    virtual std::size_t dataSize() const { return 0; }

    // Records whose list queries carry computed values take them from a
    // temporary record made from the row (Task, Notebook). The values handed
    // on are those of the row's computed columns (result columns that are no
    // column of the table): the temporary record is given only those.
    virtual bool implementsUpdateCalculatedFields() const { return false; }
    virtual void updateCalculatedFields(const DBModelObject& other) {}

    // The stored value of a property by accessor name, without loading the row
    // (a null value when the class has no such property).
    platform::Value valueForKey(const std::string& accessor) const;
    // Assigns through the property's setter; false when there is no such property.
    bool setValueForKey(const std::string& accessor, const platform::Value& value);

protected:
    // The getter's prelude: loads the row when not loaded, the row id is not 0
    // and this thread is not loading it already.
    void loadIfNeeded() const;

    // True while a row's values are being taken (the setters run in the
    // row's column order, so a setter reading another column may find it not
    // taken yet). valuesDidLoad runs when they all are, outside the load: the
    // place for what depends on several columns.
    bool loadingValues() const { return loadingValues_; }
    virtual void valuesDidLoad() {}

    // A setter's prelude: a record whose copy of its row is stale (never
    // loaded, or told that its row changed since: a sync worker's write, a
    // rollback) loads the row first (columns changed and not yet saved keep
    // their values), so that the setter compares with the stored value and
    // a change back to what the screens still show is not taken for none.
    // Nothing while the record is taking a row's values.
    void loadBeforeChange() {
        if (!hydrated_.load() && rowid_ != 0 && !loadingValues_ && !hydrating_.load()) hydrateDetailData();
    }

    // The setter of a stored column: compares the stored field (never the
    // lazy getter; loaded first when stale), and when the value differs,
    // marks the column and stores it.
    template <class T, class U>
    void setColumnField(T& field, U&& value, const char* column) {
        loadBeforeChange();
        if (field == value) return;
        setModifiedForKey(column);
        field = std::forward<U>(value);
    }

private:
    friend class DBTable;
    friend class DBDatabase;     // a rollback brings a deleted record back
    friend class DBTableCache;   // the hydration thread reads rows for the main thread
    friend class RecordProperty; // a column property's setter loads a stale record first
    // The row's computed columns only (see updateCalculatedFields).
    void setComputedValuesWithStatement(sqlite3_stmt* statement, const DBResultColumns& columns);
    // Column values from the statement's current row, or from a row read
    // earlier (`row`, with `statement` null).
    void setValues(sqlite3_stmt* statement, const DBLoadedRow* row, const DBResultColumns& columns, bool keepModified,
                   bool computedOnly);
    // On the main thread, under the database lock: loads the record from its
    // row read on the hydration thread, as a lazy load would have loaded it
    // then (columns changed in memory keep their values), unless the record
    // has been loaded, deleted or given another row id, or its load stamp
    // moved since the read. Whether it took the row.
    bool takeLoadedRow(const DBLoadedRow& row);

    mutable DBTable* table_ = nullptr;
    std::uint32_t rowid_ = 0;
    std::set<std::string> modifiedProperties_;
    std::atomic<bool> hydrating_{false};
    std::atomic<bool> hydrated_{false};
    // Set by destroy (possibly on another thread than the one saving); a copy starts unmarked.
    std::atomic<bool> destroyed_{false};
    bool dirty_ = false;
    // Set by the table when the record is made or inserted for a thread of its own.
    bool privateCopy_ = false;
    // The row id a private copy had when its row was deleted (its notices name the screens' record of that row).
    std::uint32_t deletedRowid_ = 0;
    // Moves whenever what the record holds may no longer be what a read of
    // its row made before would give it: the record takes values from a row,
    // its marks are cleared (a save), or it is told its row changed. A row
    // read on the hydration thread is taken only while it has not moved.
    std::atomic<std::uint32_t> loadStamp_{0};
    // Set while a whole row loads: the load ends by clearing the marks (or
    // restoring those from before it), so its setters make none.
    bool discardingMarks_ = false;
    bool loadingValues_ = false;
    // Made with the first observer: most records never have one, and every
    // row of a list is a record.
    struct Observers {
        std::set<DBModelObjectObserver*> current;
        std::set<DBModelObjectObserver*> pendingAdds;
        std::set<DBModelObjectObserver*> pendingRemoves;
        bool notifying = false;
    };
    std::unique_ptr<Observers> observers_;
};

// A registration in a record's observer list, ended when the token is reset,
// replaced or destroyed. The record is held weakly: a record that went away
// has no list to leave.
class RecordObservation {
public:
    RecordObservation() = default;
    RecordObservation(const std::shared_ptr<DBModelObject>& record, DBModelObjectObserver* observer);
    ~RecordObservation() { reset(); }
    RecordObservation(const RecordObservation&) = delete;
    RecordObservation& operator=(const RecordObservation&) = delete;
    RecordObservation(RecordObservation&& other) noexcept { *this = std::move(other); }
    RecordObservation& operator=(RecordObservation&& other) noexcept;
    void reset();
    bool active() const { return observer_ != nullptr && !record_.expired(); }

private:
    std::weak_ptr<DBModelObject> record_;
    DBModelObjectObserver* observer_ = nullptr;
};

using DBModelObjectRef = std::shared_ptr<DBModelObject>;

// The typed class-level operations of a record class R deriving from Base.
template <class R, class Base>
class DBRecord : public Base {
public:
    using Base::Base;
    const RecordClass& objectClass() const override { return R::recordClass(); }
    std::shared_ptr<DBModelObject> copy() const override {
        return std::make_shared<R>(static_cast<const R&>(*this));
    }

    // The table of the class (the instance form is table()).
    static DBTable* recordTable() { return DBModelObject::tableForClass(R::recordClass()); }
    static std::shared_ptr<R> objectWithRowID(std::uint32_t rowid) {
        return std::static_pointer_cast<R>(DBModelObject::objectWithRowID(R::recordClass(), rowid));
    }
    static std::shared_ptr<R> findObjectWithID(std::uint32_t rowid) {
        return std::dynamic_pointer_cast<R>(DBModelObject::findObjectWithID(R::recordClass(), rowid));
    }
    static std::vector<std::shared_ptr<R>> findAll() { return cast(DBModelObject::findAll(R::recordClass())); }
    static std::vector<std::shared_ptr<R>> findAllSortedBy(const std::string& order) {
        return cast(DBModelObject::findAllSortedBy(R::recordClass(), order));
    }
    static std::uint32_t count() { return DBModelObject::count(R::recordClass()); }
    static bool destroyAll() { return DBModelObject::destroyAll(R::recordClass()); }

    static std::vector<std::shared_ptr<R>> cast(const std::vector<std::shared_ptr<DBModelObject>>& records) {
        std::vector<std::shared_ptr<R>> result;
        result.reserve(records.size());
        for (const auto& record : records) {
            if (auto typed = std::dynamic_pointer_cast<R>(record)) result.push_back(std::move(typed));
        }
        return result;
    }
    // The same, taking the references over (no count changes).
    static std::vector<std::shared_ptr<R>> cast(std::vector<std::shared_ptr<DBModelObject>>&& records) {
        std::vector<std::shared_ptr<R>> result;
        result.reserve(records.size());
        for (auto& record : records) {
            if (!record) continue;
            // A record of exactly this class (the rows of its own table) needs no search of its bases.
            if (typeid(*record) == typeid(R)) {
                result.push_back(std::static_pointer_cast<R>(std::move(record)));
            } else if (auto typed = std::dynamic_pointer_cast<R>(std::move(record))) {
                result.push_back(std::move(typed));
            }
        }
        return result;
    }
};

// ---------------------------------------------------------------------------

template <class R, class T>
RecordProperty RecordProperty::column(std::string name, T R::*field, std::string column) {
    auto assign = [field, column = std::move(column)](DBModelObject& record, T value) {
        R& self = static_cast<R&>(record);
        record.loadBeforeChange();
        if (self.*field == value) return;
        record.setModifiedForKey(column);
        self.*field = std::move(value);
    };
    return RecordProperty(
        std::move(name), kindOf<T>(),
        [field](const DBModelObject& record) { return toValue(static_cast<const R&>(record).*field); },
        setterOf<T>(assign), loaderOf<T>(assign), viewerOf(field));
}
