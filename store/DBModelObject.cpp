#include "store/DBModelObject.hpp"

#include <sqlite3.h>

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "platform/RunLoop.hpp"
#include "store/DBDatabase.hpp"
#include "store/DBTable.hpp"

const RecordClass& DBModelObject::recordClass() {
    static const RecordClass cls("DBModelObject", nullptr, nullptr, {});
    return cls;
}

DBModelObject::DBModelObject(const DBModelObject& other)
    : std::enable_shared_from_this<DBModelObject>(),
      // The copy is made from the record's loaded values: its setters then
      // find it loaded too and read nothing of their own.
      table_((other.loadIfNeeded(), other.table_)),
      rowid_(other.rowid_),
      modifiedProperties_(other.modifiedProperties_),
      hydrated_(other.hydrated_.load()),
      dirty_(other.dirty_) {}

// --- class level ----------------------------------------------------------------

DBTable* DBModelObject::tableForClass(const RecordClass& cls) { return DBDatabase::sharedDB().tableForClass(cls); }

std::shared_ptr<DBModelObject> DBModelObject::objectWithRowID(const RecordClass& cls, std::uint32_t rowid) {
    DBTable* table = tableForClass(cls);
    if (table && rowid != 0) {
        if (auto record = table->emptyRecordForRowID(rowid)) return record;
    }
    auto record = cls.create();
    if (record) {
        record->setTable(table);
        record->setRowid(rowid);
    }
    return record;
}

std::shared_ptr<DBModelObject> DBModelObject::objectFromDBRow(const RecordClass& cls, sqlite3_stmt* statement) {
    DBTable* table = tableForClass(cls);
    return table ? table->objectFromDBRow(statement) : nullptr;
}

std::shared_ptr<DBModelObject> DBModelObject::findObjectWithID(const RecordClass& cls, std::uint32_t rowid) {
    DBTable* table = tableForClass(cls);
    return table ? table->findByID(rowid) : nullptr;
}

std::vector<std::shared_ptr<DBModelObject>> DBModelObject::findAll(const RecordClass& cls) {
    DBTable* table = tableForClass(cls);
    if (!table) return {};
    return table->findEvery().value_or(std::vector<std::shared_ptr<DBModelObject>>{});
}

std::vector<std::shared_ptr<DBModelObject>> DBModelObject::findAllSortedBy(const RecordClass& cls,
                                                                           const std::string& order) {
    DBTable* table = tableForClass(cls);
    if (!table) return {};
    return table->find("", order, true).value_or(std::vector<std::shared_ptr<DBModelObject>>{});
}

std::uint32_t DBModelObject::count(const RecordClass& cls) {
    DBTable* table = tableForClass(cls);
    return table ? table->countWithConditions("") : 0;
}

bool DBModelObject::destroyAll(const RecordClass& cls) {
    DBTable* table = tableForClass(cls);
    return table && table->destroyAll();
}

// --- instance ---------------------------------------------------------------------

DBTable* DBModelObject::table() const {
    if (!table_) table_ = tableForClass(objectClass());
    return table_;
}

std::string DBModelObject::rowidString() const { return std::to_string(static_cast<std::int32_t>(rowid_)); }

void DBModelObject::loadIfNeeded() const {
    if (hydrated_.load() || rowid_ == 0) return;
    const_cast<DBModelObject*>(this)->hydrateDetailData();
}

void DBModelObject::hydrateDetailData() {
    if (hydrated_.load() || rowid_ == 0) return;
    DBTable* owner = table();
    if (!owner) return;
    // A row load runs under the database lock (it may also run inside a
    // statement that holds it already: a setter reading a getter). Another
    // thread loading this record makes this one wait; the loading thread
    // itself (its setters calling getters) passes through, as the lock is
    // recursive, and finds the record loading.
    std::lock_guard<std::recursive_mutex> databaseGuard(owner->databaseDB()->lock());
    if (hydrated_.load() || hydrating_.load()) return;
    hydrating_ = true;
    owner->hydrateModelObject(*this);
    hydrating_ = false;
}

void DBModelObject::setValuesWithStatement(sqlite3_stmt* statement, bool keepModified) {
    DBTable* owner = table();
    if (!owner) return;
    setValues(statement, nullptr, DBResultColumns(*owner, objectClass(), statement), keepModified, false);
}

void DBModelObject::setValuesWithStatement(sqlite3_stmt* statement, const DBResultColumns& columns,
                                           bool keepModified) {
    if (table_ != &columns.table() || &objectClass() != &columns.recordClass()) {
        setValuesWithStatement(statement, keepModified);
        return;
    }
    setValues(statement, nullptr, columns, keepModified, false);
}

void DBModelObject::setComputedValuesWithStatement(sqlite3_stmt* statement, const DBResultColumns& columns) {
    if (table_ != &columns.table() || &objectClass() != &columns.recordClass()) return;
    setValues(statement, nullptr, columns, false, true);
}

bool DBModelObject::takeLoadedRow(const DBLoadedRow& row) {
    if (hydrated_.load() || destroyed_.load() || rowid_ != row.rowid() || loadStamp_.load() != row.stamp()) return false;
    if (table_ != &row.columns().table() || &objectClass() != &row.columns().recordClass() ||
        !row.columns().coversTable())
        return false;
    setValues(nullptr, &row, row.columns(), true, false);
    return true;
}

void DBModelObject::setValues(sqlite3_stmt* statement, const DBLoadedRow* row, const DBResultColumns& columns,
                              bool keepModified, bool computedOnly) {
    // With keepModified, the columns changed before the load keep their values
    // (and stay marked); an empty set keeps nothing.
    std::set<std::string> changedBefore;
    if (keepModified) changedBefore = modifiedProperties_;
    const bool wholeRow = !computedOnly && columns.coversTable();
    const bool discardingBefore = discardingMarks_;
    const bool loadingBefore = loadingValues_;
    const bool hydratingBefore = hydrating_.load();
    if (wholeRow) {
        discardingMarks_ = true;
        // The row is being loaded whole: a getter called by a setter reads
        // the field as it stands instead of loading the row a second time.
        // (Other threads wait for the database lock this load runs under.)
        hydrating_ = true;
    }
    if (!computedOnly) loadingValues_ = true;
    for (const DBResultColumns::Column& column : columns.columns()) {
        if (column.column) {
            if (computedOnly) continue;
            if (column.position == 0) {   // the primary key: a load never changes a row id
                if (rowid_ == 0) {
                    rowid_ = static_cast<std::uint32_t>(column.column->createObject(statement, column.index).integerValue());
                }
                continue;
            }
            if (!changedBefore.empty() && changedBefore.count(column.column->name())) continue;
            column.property->load(*this, row ? row->cell(column.index) : column.column->readCell(statement, column.index));
        } else if (!row) {
            // An alias or computed column of a custom SELECT. A number for a
            // number property is taken as SQLite holds it (a list's section
            // sort value, on every row) instead of written out by SQLite and
            // parsed back: the same value for a whole number; a fraction
            // keeps the digits SQLite's text (15 of them) would drop.
            const RecordProperty::Kind kind = column.property->kind();
            if (kind == RecordProperty::Kind::Integer || kind == RecordProperty::Kind::Unsigned ||
                kind == RecordProperty::Kind::Double) {
                const int type = sqlite3_column_type(statement, column.index);
                if (type == SQLITE_INTEGER) {
                    column.property->load(
                        *this, DBCell{DBCell::Type::Integer, sqlite3_column_int64(statement, column.index), 0, {}});
                    continue;
                }
                if (type == SQLITE_FLOAT && kind == RecordProperty::Kind::Double) {
                    column.property->load(
                        *this, DBCell{DBCell::Type::Real, 0, sqlite3_column_double(statement, column.index), {}});
                    continue;
                }
            }
            // Anything else: its text.
            const unsigned char* text = sqlite3_column_text(statement, column.index);
            if (text) {
                column.property->load(*this, DBCell::text(std::string_view(
                                                  reinterpret_cast<const char*>(text),
                                                  static_cast<std::size_t>(sqlite3_column_bytes(statement, column.index)))));
            } else if (column.property->kind() == RecordProperty::Kind::String || column.property->isDate()) {
                column.property->load(*this, DBCell());
            }
        }
    }
    discardingMarks_ = discardingBefore;
    loadingValues_ = loadingBefore;
    hydrating_ = hydratingBefore;
    // Loaded only when every column of the table was in the row.
    if (wholeRow) {
        if (keepModified) {
            modifiedProperties_ = std::move(changedBefore);
        } else {
            modifiedProperties_.clear();
        }
        hydrated_ = true;
    }
    if (!computedOnly) {
        ++loadStamp_;
        valuesDidLoad();
    }
}

bool DBModelObject::hasAnyPropertyInSetChanged(const std::set<std::string>& columns) const {
    for (const auto& column : columns) {
        if (modifiedProperties_.count(column)) return true;
    }
    return false;
}

std::uint32_t DBModelObject::save(platform::Error* error) {
    if (destroyed_.load() || !validate()) return 0;
    DBTable* owner = table();
    return owner ? owner->saveModelObject(*this, error) : 0;
}

void DBModelObject::destroy() {
    // A delete that fails leaves the record as stored: its row id, and saves allowed.
    if (DBTable* owner = table(); owner && !owner->deleteRecord(rowid_)) return;
    if (privateCopy_) deletedRowid_ = rowid_;
    destroyed_ = true;
    rowid_ = 0;
}

void DBModelObject::afterCommit(std::function<void()> work) const {
    if (DBTable* owner = table(); owner && owner->databaseDB())
        owner->databaseDB()->afterCommit(std::move(work));
    else if (work)
        work();
}

void DBModelObject::postNamingRecord(platform::Notification notification, bool onMainThread) const {
    const bool onMain = platform::RunLoop::isMainThread();
    if (!privateCopy_ && (onMain || !onMainThread)) {
        platform::NotificationCenter::defaultCenter().post(notification);
        return;
    }
    // Read here, on the thread that owns the record.
    const bool named = privateCopy_;
    const bool deleted = privateCopy_ && destroyed_.load();
    const std::uint32_t row = !privateCopy_ ? 0 : deleted ? deletedRowid_ : rowid_;
    auto deliver = [self = weak_from_this().lock(), named, deleted, row, notification]() mutable {
        std::shared_ptr<DBModelObject> shown;
        if (named) {
            DBTable* owner = self ? tableForClass(self->objectClass()) : nullptr;
            // Of a row the worker deleted: the record the screens held of it,
            // if any (dropped from the cache by now); of a row deleted since
            // the post, none. Never a new record for a row that is gone.
            if (owner && row != 0) {
                if (deleted)
                    shown = owner->takeDroppedRecord(row);
                else if (!self->isDestroyed())
                    shown = owner->sharedRecordForRowID(row);
            }
            notification.object = shown.get();
        }
        platform::NotificationCenter::defaultCenter().post(notification);
    };
    if (onMain) {
        deliver();
    } else {
        platform::RunLoop::main().performOnMain(std::move(deliver), false);
    }
}

void DBModelObject::addObserver(DBModelObjectObserver* observer) {
    if (!observers_) observers_ = std::make_unique<Observers>();
    if (observers_->notifying) {
        observers_->pendingRemoves.erase(observer);
        observers_->pendingAdds.insert(observer);
    } else {
        observers_->current.insert(observer);
    }
}

void DBModelObject::removeObserver(DBModelObjectObserver* observer) {
    if (!observers_) return;
    if (observers_->notifying) {
        observers_->pendingAdds.erase(observer);
        observers_->pendingRemoves.insert(observer);
    } else {
        observers_->current.erase(observer);
    }
}

const std::set<DBModelObjectObserver*>& DBModelObject::observers() const {
    static const std::set<DBModelObjectObserver*> none;
    return observers_ ? observers_->current : none;
}

void DBModelObject::notifyObserversOfChange() {
    if (!observers_) return;
    Observers& list = *observers_;
    list.notifying = true;
    const std::set<DBModelObjectObserver*> told = list.current;
    for (DBModelObjectObserver* observer : told) {
        // An observer removed by an earlier one in this round is not told.
        if (list.pendingRemoves.count(observer)) continue;
        observer->dbObjectDidChange(*this);
    }
    list.notifying = false;
    for (auto* observer : list.pendingAdds) list.current.insert(observer);
    for (auto* observer : list.pendingRemoves) list.current.erase(observer);
    // The changes are applied once; an observer added back later stays.
    list.pendingAdds.clear();
    list.pendingRemoves.clear();
}

bool DBModelObject::isEqual(const DBModelObject& other) const {
    if (rowid_ == 0 || other.rowid_ == 0) return true;
    return rowid_ == other.rowid_;
}

std::shared_ptr<DBModelObject> DBModelObject::copy() const {
    // The root class has no records of its own; record classes copy through DBRecord.
    return nullptr;
}

platform::Value DBModelObject::valueForKey(const std::string& accessor) const {
    const RecordProperty* property = objectClass().property(accessor);
    return property ? property->get(*this) : platform::Value();
}

bool DBModelObject::setValueForKey(const std::string& accessor, const platform::Value& value) {
    const RecordProperty* property = objectClass().property(accessor);
    if (!property) return false;
    property->set(*this, value);
    return true;
}

namespace {

std::string describeValue(const platform::Value& value) {
    if (value.isString()) {
        const std::string& text = value.string();
        // Cut to 40 characters (not bytes): count UTF-8 lead bytes.
        std::size_t characters = 0, cut = text.size();
        for (std::size_t i = 0; i < text.size(); ++i) {
            if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
                if (characters == 40) {
                    cut = i;
                    break;
                }
                ++characters;
            }
        }
        std::string shown = cut < text.size() ? text.substr(0, cut) + "\u2026" : text;
        return "'" + shown + "'";
    }
    if (value.isNumber() && !value.isBool()) {
        double seconds = value.doubleValue();
        if (seconds > 1199100000.0 && seconds < 1400000000.0) {
            std::time_t t = static_cast<std::time_t>(std::floor(seconds));
            std::tm tm{};
            gmtime_r(&t, &tm);
            char buffer[64];
            std::strftime(buffer, sizeof buffer, "%m-%d-%y %H:%M:%S", &tm);
            char withMillis[80];
            std::snprintf(withMillis, sizeof withMillis, "%s.%03d", buffer,
                          static_cast<int>(std::lround((seconds - std::floor(seconds)) * 1000.0)) % 1000);
            return withMillis;
        }
    }
    if (value.isNull()) return "(null)";
    return value.stringValue();
}

}  // namespace

std::string DBModelObject::description() const {
    DBTable* owner = table();
    char head[160];
    std::snprintf(head, sizeof head, "\n%s <%p> (\n", owner ? owner->name().c_str() : "(no table)",
                  static_cast<const void*>(this));
    std::string text = head;
    text += "  rowid = " + rowidString() + ",\n";
    if ((hydrated_.load() || rowid_ == 0) && owner) {
        for (const auto& column : owner->columnsArray()) {
            const std::string& name = column->name();
            std::size_t pad = name.size() > 15 ? 23 : 15 - name.size();
            text += hasPropertyChanged(name) ? "**" : "  ";
            text += name + std::string(pad, ' ') + " = " + describeValue(valueForKey(column->accessorName())) + ",\n";
        }
    } else {
        text += "  Not hydreated!\n";
    }
    text += ")\n";
    return text;
}

// --- observation token ----------------------------------------------------------------------

RecordObservation::RecordObservation(const std::shared_ptr<DBModelObject>& record, DBModelObjectObserver* observer)
    : record_(record), observer_(observer) {
    if (record && observer) record->addObserver(observer);
}

RecordObservation& RecordObservation::operator=(RecordObservation&& other) noexcept {
    if (this != &other) {
        reset();
        record_ = std::move(other.record_);
        observer_ = other.observer_;
        other.observer_ = nullptr;
        other.record_.reset();
    }
    return *this;
}

void RecordObservation::reset() {
    if (auto record = record_.lock(); record && observer_) record->removeObserver(observer_);
    record_.reset();
    observer_ = nullptr;
}
