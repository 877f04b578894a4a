#include "store/DBTable.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <set>

#include "platform/RunLoop.hpp"
#include "shell/ErrorLogger.hpp"
#include "store/AccountLink.hpp"
#include "store/DBDatabase.hpp"
#include "store/DBFieldNames.hpp"
#include "store/DBModelObject.hpp"
#include "store/PZErrors.hpp"
#include "store/RecordClass.hpp"
#include "values/Inflection.hpp"

namespace {

// Binds integers, reals and texts to a statement's parameters from 1 on; any other value stays NULL.
void bindParameters(sqlite3_stmt* statement, const DBTable::Parameters& parameters) {
    int index = 1;
    for (const platform::Value& value : parameters) {
        if (value.isString()) {
            const std::string& text = value.string();
            sqlite3_bind_text(statement, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
        } else if (value.isReal()) {
            sqlite3_bind_double(statement, index, value.doubleValue());
        } else if (value.isNumber()) {
            sqlite3_bind_int64(statement, index, value.integerValue());
        }
        ++index;
    }
}

// Writes a preparation error, if any, to the error log (outside the database lock).
void logError(const platform::Error& error) {
    if (error) ErrorLogger::sharedErrorLogger().LogNSError(&error);
}

// A statement that prepared but did not run to its end: reported in the
// caller's slot, to the thread's failure watch and in the error log.
void reportFailure(const std::string& message, platform::Error* slot) {
    platform::Error error(PZPlinkoraErrorDomain, PZErrorStatementFailed, message);
    ErrorLogger::sharedErrorLogger().LogNSError(&error);
    DBDatabase::FailureWatch::report(error);
    platform::setError(slot, std::move(error));
}

void reportStepFailure(const DBDatabase& database, const std::string& what, platform::Error* slot) {
    reportFailure(what + " failed: " + database.writeFailure(), slot);
}

}  // namespace

DBTable::DBTable(const std::string& name, DBDatabase* database, std::vector<DBColumnRef> columns)
    : name_(name), databaseDB_(database), columns_(std::move(columns)), tableCache_(std::make_unique<DBTableCache>(*this)) {
    for (const auto& column : columns_) {
        columnNamesArray_.push_back(column->name());
        columnsDictionary_.emplace(column->name(), columnNamesArray_.size() - 1);
        if (!columnListString_.empty()) columnListString_ += ",";
        columnListString_ += column->name();
    }
    if (!columns_.empty()) primaryKeyColumnName_ = columns_.front()->name();
    className_ = getClassName(name_);
}

DBTable::~DBTable() { tableCache_->stopCaching(); }

std::string DBTable::getClassName(const std::string& tableName) {
    return DBFieldNames::capitalizeWords(Inflection::sharedInflection().singularize(tableName));
}

std::vector<DBColumnRef> DBTable::columnsArray() const {
    if (columns_.empty()) return {};
    return std::vector<DBColumnRef>(columns_.begin() + 1, columns_.end());
}

DBColumn* DBTable::getColumnAttributeForName(const std::string& name) const {
    auto it = columnsDictionary_.find(name);
    return it == columnsDictionary_.end() ? nullptr : columns_[it->second].get();
}

int DBTable::columnIndexForName(const char* name) const {
    auto it = columnsDictionary_.find(name);
    return it == columnsDictionary_.end() ? -1 : static_cast<int>(it->second);
}

const std::vector<DBTable::ColumnProperty>& DBTable::columnProperties(const RecordClass& cls) const {
    auto entry = std::find_if(columnProperties_.begin(), columnProperties_.end(),
                              [&cls](const auto& e) { return e.first == &cls; });
    if (entry == columnProperties_.end()) entry = columnProperties_.insert(columnProperties_.end(), {&cls, {}});
    std::vector<ColumnProperty>& known = entry->second;
    if (known.size() < columns_.size()) known.resize(columns_.size());
    std::uint64_t changes = 0;
    for (std::size_t position = 0; position < columns_.size(); ++position) {
        const DBColumn& column = *columns_[position];
        ColumnProperty& property = known[position];
        // A column renamed (or its accessor) since is looked up again.
        if (!property.looked || property.columnChanges != column.changes()) {
            property.property = cls.property(column.accessorName());
            property.columnChanges = column.changes();
            property.looked = true;
        }
        changes += column.changes();
    }
    // The kept statement texts name the columns as they were.
    if (changes != statementTextsColumnChanges_) {
        statementTexts_.clear();
        statementTextsColumnChanges_ = changes;
    }
    return known;
}

const std::string& DBTable::statementText(bool insert, const std::vector<std::size_t>& positions) const {
    // Built from the positions the values are bound for, so the text names the same columns in the same order.
    auto build = [&]() -> std::string {
        std::vector<DBColumnRef> columns;
        columns.reserve(positions.size());
        for (std::size_t position : positions) columns.push_back(columns_[position]);
        return insert ? insertSQL(columns) : updateSQL(columns);
    };
    if (columns_.size() > kStatementColumns) {
        wideStatementText_ = build();
        return wideStatementText_;
    }
    ColumnSet columns;
    for (std::size_t position : positions) columns.set(position);
    for (const StatementText& text : statementTexts_) {
        if (text.insert == insert && text.columns == columns) return text.sql;
    }
    if (statementTexts_.size() >= kStatementTextsKept) statementTexts_.erase(statementTexts_.begin());
    statementTexts_.push_back({insert, columns, build()});
    return statementTexts_.back().sql;
}

void DBTable::renameColumnAccessor(const std::string& column, const std::string& accessor) {
    if (DBColumn* found = getColumnAttributeForName(column)) found->setAccessorName(accessor);
}

const RecordClass* DBTable::recordClass() const {
    // Record classes are registered once and never go away: the first answer
    // found stays good.
    const RecordClass* cls = recordClass_.load(std::memory_order_acquire);
    if (!cls) {
        cls = RecordClass::named(className_);
        if (cls) recordClass_.store(cls, std::memory_order_release);
    }
    return cls;
}

// --- result columns --------------------------------------------------------------

DBResultColumns::DBResultColumns(const DBTable& table, const RecordClass& cls, sqlite3_stmt* statement)
    : table_(&table), class_(&cls) {
    const auto& tableColumns = table.columns();
    std::vector<char> seen(tableColumns.size(), 0);
    std::size_t seenCount = 0;
    const int count = sqlite3_column_count(statement);
    for (int i = 0; i < count; ++i) {
        const char* name = sqlite3_column_name(statement, i);
        if (!name) continue;
        if (i == 0) keyFirst_ = std::string_view(name).substr(0, 2) == "pk" || table.primaryKeyColumnName() == name;
        Column column;
        column.index = i;
        column.position = table.columnIndexForName(name);
        if (column.position >= 0) {
            const auto position = static_cast<std::size_t>(column.position);
            if (!seen[position]) {
                seen[position] = 1;
                ++seenCount;
            }
            column.column = tableColumns[position].get();
            if (column.position != 0) {
                column.property = cls.property(column.column->accessorName());
                if (!column.property) continue;
            }
        } else {
            column.property = cls.property(name);
            if (!column.property) continue;
            hasComputed_ = true;
            if (column.property->kind() != RecordProperty::Kind::String && !column.property->isDate()) {
                unsetWhenNull_.push_back(i);
            }
        }
        columns_.push_back(column);
    }
    coversTable_ = seenCount == tableColumns.size();
}

bool DBResultColumns::leavesComputedValueUnset(sqlite3_stmt* statement) const {
    for (int index : unsetWhenNull_) {
        if (sqlite3_column_type(statement, index) == SQLITE_NULL) return true;
    }
    return false;
}

std::string DBTable::selectSQL(const std::string& condition, const std::string& order, bool hydrated) const {
    std::string sql = "SELECT ";
    sql += (!hydrated && tableIsCacheable_) ? primaryKeyColumnName_ : columnListString_;
    sql += " FROM " + name_;
    if (!condition.empty()) sql += " WHERE (" + condition + ")";
    if (!order.empty()) sql += " ORDER BY " + order;
    return sql;
}

std::shared_ptr<DBModelObject> DBTable::objectFromDBRow(sqlite3_stmt* statement) {
    const RecordClass* cls = recordClass();
    if (!cls) return nullptr;
    return objectFromDBRow(statement, DBResultColumns(*this, *cls, statement));
}

std::shared_ptr<DBModelObject> DBTable::objectFromDBRow(sqlite3_stmt* statement, const DBResultColumns& result) {
    if (result.keyFirst() && !DBDatabase::PrivateRecords::active()) {
        auto rowid = static_cast<std::uint32_t>(sqlite3_column_int64(statement, 0));
        if (auto cached = tableCache_->dbObjectWithID(rowid)) {
            // Columns changed in memory and not yet saved keep their values.
            cached->setValuesWithStatement(statement, result, true);
            return cached;
        }
    }
    return newObjectFromDBRow(statement, result);
}

std::shared_ptr<DBModelObject> DBTable::newObjectFromDBRow(sqlite3_stmt* statement, const DBResultColumns& result) {
    auto record = result.recordClass().create();
    if (!record) return nullptr;
    record->setTable(this);
    record->setValuesWithStatement(statement, result);
    if (DBDatabase::PrivateRecords::active()) {
        record->privateCopy_ = true;
        // Loaded whole at once: a setter compares with the stored value.
        if (!record->isHydrated()) record->hydrateDetailData();
        return record;
    }
    if (tableIsCacheable_ && record->rowid() != 0) {
        // Another thread may have cached this row meanwhile: one object per row.
        auto cached = tableCache_->cacheDBObject(record);
        if (cached != record) {
            cached->setValuesWithStatement(statement, result, true);
            return cached;
        }
    }
    return record;
}

std::shared_ptr<DBModelObject> DBTable::newEmptyRecord(std::uint32_t rowid) const {
    const RecordClass* cls = recordClass();
    if (!cls || rowid == 0) return nullptr;
    auto record = cls->create();
    if (!record) return nullptr;
    record->setTable(const_cast<DBTable*>(this));
    record->setRowid(rowid);
    return record;
}

std::shared_ptr<DBModelObject> DBTable::emptyRecordForRowID(std::uint32_t rowid) {
    if (!DBDatabase::PrivateRecords::active()) return sharedRecordForRowID(rowid);
    // A thread's own record is loaded whole at once: a setter compares with the stored value.
    auto record = newEmptyRecord(rowid);
    if (!record) return nullptr;
    record->privateCopy_ = true;
    record->hydrateDetailData();
    return record;
}

std::shared_ptr<DBModelObject> DBTable::sharedRecordForRowID(std::uint32_t rowid) {
    if (rowid == 0) return nullptr;
    if (auto cached = tableCache_->dbObjectWithID(rowid)) return cached;
    auto record = newEmptyRecord(rowid);
    if (record && tableIsCacheable_) return tableCache_->cacheDBObject(record);
    return record;
}

std::optional<std::vector<std::shared_ptr<DBModelObject>>> DBTable::find(const std::string& condition,
                                                                          const std::string& order, bool hydrated,
                                                                          const Parameters& parameters) {
    // A thread of its own gets its records whole (see emptyRecordForRowID).
    const bool whole = hydrated || DBDatabase::PrivateRecords::active();
    return findRecords(selectSQL(condition, order, whole), whole, parameters, 0);
}

std::shared_ptr<DBModelObject> DBTable::findFirst(const std::string& condition, const std::string& order,
                                                  bool hydrated, const Parameters& parameters) {
    auto records = findRecords(selectSQL(condition, order, hydrated) + " LIMIT 1", hydrated, parameters, 1);
    if (!records || records->empty()) return nullptr;
    return records->front();
}

std::optional<std::vector<std::shared_ptr<DBModelObject>>> DBTable::findRecords(const std::string& sql, bool hydrated,
                                                                                 const Parameters& parameters,
                                                                                 std::size_t limit) {
    platform::Error error;
    std::optional<std::vector<std::shared_ptr<DBModelObject>>> result;
    {
        std::lock_guard<std::recursive_mutex> guard(databaseDB_->lock());
        DBDatabase::Statement statement = databaseDB_->prepareStatement(sql, &error);
        if (statement) {
            bindParameters(statement.get(), parameters);
            result.emplace();
            bool keysOnly = !hydrated && tableIsCacheable_;
            const RecordClass* cls = recordClass();
            std::optional<DBResultColumns> columns;
            if (cls && !keysOnly) columns.emplace(*this, *cls, statement.get());
            while ((limit == 0 || result->size() < limit) && sqlite3_step(statement.get()) == SQLITE_ROW) {
                std::shared_ptr<DBModelObject> record;
                if (keysOnly) {
                    // A row whose record is not cached yet gets an empty record,
                    // cached and queued for loading: no row is left out.
                    record = emptyRecordForRowID(static_cast<std::uint32_t>(sqlite3_column_int64(statement.get(), 0)));
                } else if (columns) {
                    record = objectFromDBRow(statement.get(), *columns);
                }
                if (record) result->push_back(std::move(record));
            }
        }
    }
    logError(error);
    return result;
}

std::shared_ptr<DBModelObject> DBTable::findByID(std::uint32_t rowid) {
    if (rowid == 0) return nullptr;
    return findFirst(primaryKeyColumnName_ + "=?", "", true, {platform::Value(static_cast<std::int64_t>(rowid))});
}

std::optional<std::vector<std::shared_ptr<DBModelObject>>> DBTable::findBySQL(const std::string& sql,
                                                                            const Parameters& parameters) {
    if (sql.empty()) return std::nullopt;
    platform::Error error;
    std::optional<std::vector<std::shared_ptr<DBModelObject>>> result;
    // The result column that holds the row id: the piece of the text (split
    // at ",") where "pk" first appears.
    int keyIndex = -1;
    if (sql.find("pk") != std::string::npos) {
        std::size_t start = 0;
        for (int piece = 0;; ++piece) {
            std::size_t comma = sql.find(',', start);
            std::string part = sql.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
            if (part.find("pk") != std::string::npos) {
                keyIndex = piece;
                break;
            }
            if (comma == std::string::npos) break;
            start = comma + 1;
        }
    }
    {
        std::lock_guard<std::recursive_mutex> guard(databaseDB_->lock());
        DBDatabase::Statement statement = databaseDB_->prepareStatement(sql, &error);
        std::optional<DBDatabase::FreeSQL> run;
        if (statement) run.emplace(*databaseDB_, statement.get());
        if (statement && run->ready()) {
            bindParameters(statement.get(), parameters);
            result.emplace();
            int columnCount = sqlite3_column_count(statement.get());
            const RecordClass* cls = recordClass();
            std::optional<DBResultColumns> columns;
            if (cls) columns.emplace(*this, *cls, statement.get());
            // A cached row keeps its object and column values and takes the
            // computed values of this row from a record made from it. That
            // record is made once and given only the computed columns of each
            // row; the other columns never reach what it hands on. A row that
            // leaves a computed value unset (NULL) gets a new one, so that the
            // value is the fresh record's. A statement without computed
            // columns (a look-up of keys) leaves them as they are.
            std::shared_ptr<DBModelObject> computed;
            // A statement that writes (free SQL) steps as every write does.
            for (int step = databaseDB_->stepWrite(statement.get()); step == SQLITE_ROW;
                 step = sqlite3_step(statement.get())) {
                if (keyIndex >= 0 && keyIndex < columnCount && !DBDatabase::PrivateRecords::active()) {
                    auto rowid = static_cast<std::uint32_t>(sqlite3_column_int64(statement.get(), keyIndex));
                    if (auto cached = tableCache_->dbObjectWithID(rowid)) {
                        if (cached->implementsUpdateCalculatedFields() && columns && columns->hasComputedColumns()) {
                            if (!computed || columns->leavesComputedValueUnset(statement.get())) {
                                computed = cls->create();
                                if (computed) computed->setTable(this);
                            }
                            if (computed) {
                                computed->setComputedValuesWithStatement(statement.get(), *columns);
                                cached->updateCalculatedFields(*computed);
                            }
                        }
                        result->push_back(std::move(cached));
                        continue;
                    }
                }
                if (!columns) continue;
                // A row whose key comes first was looked up just now: not cached (another
                // thread caching it meanwhile still gets one object, see newObjectFromDBRow).
                auto record = keyIndex == 0 && columns->keyFirst() ? newObjectFromDBRow(statement.get(), *columns)
                                                                   : objectFromDBRow(statement.get(), *columns);
                if (record) result->push_back(std::move(record));
            }
            // What it wrote could not be kept: no record stands for it.
            if (!run->finish()) result.reset();
        }
    }
    logError(error);
    return result;
}

std::shared_ptr<DBModelObject> DBTable::findFirstBySQL(const std::string& sql) {
    auto records = findBySQL(sql);
    if (!records || records->empty()) return nullptr;
    return records->front();
}

void DBTable::hydrateModelObject(DBModelObject& record) {
    if (record.rowid() == 0) return;
    const std::string sql = "SELECT " + columnListString_ + " FROM " + name_ + " WHERE " + primaryKeyColumnName_ + "=?";
    platform::Error error;
    {
        std::lock_guard<std::recursive_mutex> guard(databaseDB_->lock());
        DBDatabase::Statement statement = databaseDB_->prepareStatement(sql, &error);
        if (statement) {
            sqlite3_bind_int64(statement.get(), 1, record.rowid());
            if (sqlite3_step(statement.get()) == SQLITE_ROW) record.setValuesWithStatement(statement.get(), true);
        }
    }
    logError(error);
}

std::string DBTable::updateSQL(const DBModelObject& record) const {
    std::vector<DBColumnRef> changed;
    for (const auto& column : columnsArray()) {
        if (column->name() != primaryKeyColumnName_ && record.hasPropertyChanged(column->name())) changed.push_back(column);
    }
    return updateSQL(changed);
}

std::string DBTable::updateSQL(const std::vector<DBColumnRef>& columns) const {
    std::string sql = "UPDATE " + name_ + " SET ";
    for (const auto& column : columns) sql += column->name() + "=?,";
    sql.pop_back();
    sql += " WHERE " + primaryKeyColumnName_ + "=?";
    return sql;
}

std::string DBTable::insertSQL(const std::vector<DBColumnRef>& columns) const {
    std::string sql = "INSERT INTO " + name_ + " (";
    for (const auto& column : columns) sql += column->name() + ",";
    sql.pop_back();
    sql += ") VALUES (";
    for (std::size_t i = 0; i < columns.size(); ++i) sql += "?,";
    sql.pop_back();
    sql += ")";
    return sql;
}

namespace {

// A table's buffers for what a save binds, taken for the save and handed back
// after it: a save reuses the last one's room, and a save within a save
// (never expected) would find none and make its own.
template <class T>
class Borrowed {
public:
    explicit Borrowed(std::vector<T>& kept) : kept_(kept), items_(std::move(kept)) { items_.clear(); }
    ~Borrowed() {
        items_.clear();
        kept_ = std::move(items_);
    }
    Borrowed(const Borrowed&) = delete;
    Borrowed& operator=(const Borrowed&) = delete;
    std::vector<T>* operator->() { return &items_; }
    std::vector<T>& operator*() { return items_; }

private:
    std::vector<T>& kept_;
    std::vector<T> items_;
};

}  // namespace

std::uint32_t DBTable::saveModelObject(DBModelObject& record, platform::Error* error) {
    std::lock_guard<std::recursive_mutex> guard(databaseDB_->lock());
    sqlite3* db = databaseDB_->sqliteDB();
    const bool insert = record.rowid() == 0;
    if (!insert && !record.needsSaving()) return 0;

    // The columns written and their values, each read once and unboxed where
    // the property views its field. An insert writes the columns whose value
    // is not null; an update the changed ones (other marks name no column).
    const std::vector<ColumnProperty>& properties = columnProperties(record.objectClass());
    Borrowed<BoundValue> bound(boundValues_);
    Borrowed<std::size_t> positions(boundPositions_);
    Borrowed<platform::Value> boxed(boxedValues_);
    // Whether the column at `position` is written (an insert leaves out a null value).
    auto read = [&](std::size_t position) {
        const RecordProperty* property = properties[position].property;
        if (property && property->hasView()) {
            DBCell cell = property->view(record);
            if (insert && cell.type == DBCell::Type::Null) return false;
            bound->push_back({position, cell, false});
        } else {
            platform::Value value = property ? property->get(record) : platform::Value();
            if (insert && value.isNull()) return false;
            bound->push_back({position, DBCell{}, true});
            boxed->push_back(std::move(value));
        }
        return true;
    };
    if (insert) {
        for (std::size_t position = 1; position < columns_.size(); ++position) {
            if (read(position)) positions->push_back(position);
        }
    } else {
        for (const std::string& column : record.modifiedProperties()) {
            auto found = columnsDictionary_.find(column);
            if (found != columnsDictionary_.end() && found->second > 0) positions->push_back(found->second);
        }
        std::sort(positions->begin(), positions->end());
        for (std::size_t position : *positions) read(position);
    }

    DBDatabase::Statement statement = databaseDB_->prepareStatement(statementText(insert, *positions), error);
    if (!statement) return 0;
    int index = 1;
    std::size_t boxedIndex = 0;
    for (const BoundValue& value : *bound) {
        const DBColumn& column = *columns_[value.position];
        if (value.boxed) {
            column.bind(statement.get(), index++, (*boxed)[boxedIndex++]);
        } else {
            column.bind(statement.get(), index++, value.cell);
        }
    }

    if (!insert) {
        sqlite3_bind_int64(statement.get(), index, record.rowid());
        // The record the screens hold of this row loads it again on next use:
        // marked before the row changes (its load waits for the database
        // lock, held here), so that no read of it after the write finds it
        // still loaded with the old values.
        if (DBDatabase::PrivateRecords::active()) rowWrittenElsewhere(record);
        if (databaseDB_->stepWrite(statement.get()) != SQLITE_DONE) {
            reportStepFailure(*databaseDB_, "Updating a row of " + name_, error);
            return 0;
        }
        // An update that reached no row (gone, or skipped by a trigger) stored nothing.
        if (sqlite3_changes(db) == 0) {
            reportFailure("Updating a row of " + name_ + " failed: no row was changed", error);
            return 0;
        }
        // Noted once written: a rollback puts the record back as the file
        // holds it. A write that failed wrote nothing: its record keeps its
        // changes, still to be written (also through a rollback).
        if (databaseDB_->inTransaction())
            databaseDB_->noteRowChange(*this, DBDatabase::RowChange::Updated, record.rowid(), record.weak_from_this().lock());
        record.clearModified();
        return record.rowid();
    }

    if (databaseDB_->stepWrite(statement.get()) != SQLITE_DONE) {
        // A failed insert keeps its changes and row id 0, and is not cached.
        reportStepFailure(*databaseDB_, "Inserting a row into " + name_, error);
        return 0;
    }
    record.setRowid(static_cast<std::uint32_t>(sqlite3_last_insert_rowid(db)));
    record.setTable(this);
    record.clearModified();
    auto owned = record.weak_from_this().lock();
    if (DBDatabase::PrivateRecords::active()) {
        record.privateCopy_ = true;   // the main thread makes its own record of the row
    } else if (owned) {
        addObjectToCache(owned);
    }
    if (databaseDB_->inTransaction())
        databaseDB_->noteRowChange(*this, DBDatabase::RowChange::Inserted, record.rowid(), std::move(owned));
    return record.rowid();
}

DBTable::RowAsRead::~RowAsRead() {
    for (sqlite3_value* value : values_) sqlite3_value_free(value);
}

std::shared_ptr<const DBTable::RowAsRead> DBTable::readForSending(DBModelObject& record) {
    if (record.rowid() == 0) return nullptr;
    const std::string sql = "SELECT " + columnListString_ + " FROM " + name_ + " WHERE " + primaryKeyColumnName_ + "=?";
    platform::Error error;
    auto row = std::make_shared<RowAsRead>();
    {
        std::lock_guard<std::recursive_mutex> guard(databaseDB_->lock());
        record.clearIsDetailHydrated();
        record.hydrateDetailData();
        row->accountKept_ = databaseDB_->tableWithName("prefs") != nullptr;
        if (row->accountKept_) row->accountGeneration_ = AccountLink::storedGeneration(*databaseDB_);
        DBDatabase::Statement statement = databaseDB_->prepareStatement(sql, &error);
        if (statement) {
            sqlite3_bind_int64(statement.get(), 1, record.rowid());
            if (sqlite3_step(statement.get()) == SQLITE_ROW) {
                const int count = sqlite3_column_count(statement.get());
                for (int i = 0; i < count; ++i) {
                    sqlite3_value* value = sqlite3_value_dup(sqlite3_column_value(statement.get(), i));
                    if (!value) {
                        row.reset();
                        break;
                    }
                    row->values_.push_back(value);
                }
            } else {
                row.reset();
            }
        } else {
            row.reset();
        }
    }
    logError(error);
    return row;
}

bool DBTable::accountChangedSince(const RowAsRead& asRead) {
    if (!asRead.accountKept_) return false;
    std::lock_guard<std::recursive_mutex> guard(databaseDB_->lock());
    return AccountLink::storedGeneration(*databaseDB_) != asRead.accountGeneration_;
}

std::uint32_t DBTable::saveSentRecord(DBModelObject& record, const RowAsRead& asRead, bool clearDirty, bool& rowGone,
                                      bool& accountChanged, platform::Error* error) {
    rowGone = false;
    accountChanged = false;
    std::lock_guard<std::recursive_mutex> guard(databaseDB_->lock());
    sqlite3* db = databaseDB_->sqliteDB();
    const int dirtyPosition = columnIndexForName("dirty");
    if (record.rowid() == 0 || dirtyPosition <= 0 || asRead.values_.size() != columns_.size()) {
        reportFailure("Writing back a sent row of " + name_ + " failed: the row was not read whole", error);
        return 0;
    }
    const std::vector<ColumnProperty>& properties = columnProperties(record.objectClass());
    std::vector<std::size_t> positions;
    for (const std::string& column : record.modifiedProperties()) {
        auto found = columnsDictionary_.find(column);
        if (found != columnsDictionary_.end() && found->second > 0 &&
            found->second != static_cast<std::size_t>(dirtyPosition))
            positions.push_back(found->second);
    }
    std::sort(positions.begin(), positions.end());
    // SQLite reads the row as it was before the update in every SET expression.
    std::string sql = "UPDATE " + name_ + " SET ";
    for (std::size_t position : positions) sql += columns_[position]->name() + "=?,";
    if (clearDirty) {
        sql += "dirty=CASE WHEN ";
        for (std::size_t position = 0; position < columns_.size(); ++position) {
            if (position) sql += " AND ";
            sql += columns_[position]->name() + " IS ?";
        }
        sql += " THEN 0 ELSE dirty END";
    } else {
        sql += "dirty=dirty";
    }
    sql += " WHERE " + primaryKeyColumnName_ + "=?";
    if (asRead.accountKept_) sql += std::string(" AND ") + AccountLink::generationSQL() + " IS ?";

    DBDatabase::Statement statement = databaseDB_->prepareStatement(sql, error);
    if (!statement) return 0;
    int index = 1;
    for (std::size_t position : positions) {
        const RecordProperty* property = properties[position].property;
        columns_[position]->bind(statement.get(), index++, property ? property->get(record) : platform::Value());
    }
    if (clearDirty) {
        for (sqlite3_value* value : asRead.values_) sqlite3_bind_value(statement.get(), index++, value);
    }
    sqlite3_bind_int64(statement.get(), index++, record.rowid());
    if (asRead.accountKept_ && asRead.accountGeneration_)
        sqlite3_bind_int64(statement.get(), index, *asRead.accountGeneration_);
    // Marked before the row changes, as in saveModelObject: the new service
    // id is never read from the record the screens hold as not there yet.
    if (DBDatabase::PrivateRecords::active()) rowWrittenElsewhere(record);
    if (databaseDB_->stepWrite(statement.get()) != SQLITE_DONE) {
        reportStepFailure(*databaseDB_, "Writing back a sent row of " + name_, error);
        return 0;
    }
    if (sqlite3_changes(db) == 0) {
        // Another account's records now (under the lock, the generation only moves on), or deleted meanwhile.
        if (accountChangedSince(asRead)) accountChanged = true;
        else rowGone = true;
        return 0;
    }
    // Noted once written, as in saveModelObject.
    if (databaseDB_->inTransaction())
        databaseDB_->noteRowChange(*this, DBDatabase::RowChange::Updated, record.rowid(), record.weak_from_this().lock());
    const std::string dirtySQL =
        "SELECT dirty FROM " + name_ + " WHERE " + primaryKeyColumnName_ + "=?";
    DBDatabase::Statement dirty = databaseDB_->prepareStatement(dirtySQL, error);
    if (!dirty) return 0;
    sqlite3_bind_int64(dirty.get(), 1, record.rowid());
    const bool stillDirty = sqlite3_step(dirty.get()) == SQLITE_ROW && sqlite3_column_int64(dirty.get(), 0) != 0;
    record.setDirty(stillDirty);
    record.clearModified();
    return record.rowid();
}

bool DBTable::storedIntegerOfRow(const std::string& column, std::uint32_t rowid, std::optional<std::int64_t>& value) {
    value.reset();
    platform::Error error;
    int step = SQLITE_ERROR;
    std::string failure;
    {
        DBDatabase::Statement statement = databaseDB_->prepareStatement(
            "SELECT " + column + " FROM " + name_ + " WHERE " + primaryKeyColumnName_ + "=?", &error);
        if (statement) {
            sqlite3_bind_int64(statement.get(), 1, rowid);
            step = sqlite3_step(statement.get());
            if (step == SQLITE_ROW) value = sqlite3_column_int64(statement.get(), 0);
            if (step != SQLITE_ROW && step != SQLITE_DONE) failure = sqlite3_errmsg(databaseDB_->sqliteDB());
        }
    }
    if (!failure.empty()) reportFailure("Reading " + column + " of a row of " + name_ + " failed: " + failure, nullptr);
    logError(error);
    return step == SQLITE_ROW || step == SQLITE_DONE;
}

bool DBTable::deleteRecord(std::uint32_t rowid) {
    const bool own = DBDatabase::PrivateRecords::active();
    const std::string sql = "DELETE FROM " + name_ + " WHERE " + primaryKeyColumnName_ + "=?";
    platform::Error error;
    bool deleted = false;
    {
        std::lock_guard<std::recursive_mutex> guard(databaseDB_->lock());
        DBDatabase::Statement statement = databaseDB_->prepareStatement(sql, &error);
        if (statement) {
            sqlite3_bind_int64(statement.get(), 1, rowid);
            deleted = databaseDB_->stepWrite(statement.get()) == SQLITE_DONE;
            if (!deleted) reportStepFailure(*databaseDB_, "Deleting a row of " + name_, nullptr);
            // A trigger may skip the row without an error: done means the row
            // is gone (one that was already gone counts as deleted).
            if (deleted && sqlite3_changes(databaseDB_->sqliteDB()) == 0 &&
                countWithConditions(primaryKeyColumnName_ + "=" + std::to_string(rowid)) != 0) {
                deleted = false;
                reportFailure("Deleting a row of " + name_ + " failed: the row was kept", nullptr);
            }
            if (deleted && databaseDB_->inTransaction() && !own)
                databaseDB_->noteRowChange(*this, DBDatabase::RowChange::Deleted, rowid, tableCache_->dbObjectWithID(rowid));
        }
    }
    if (deleted && own) {
        handDeletionOn(rowid);
    } else if (deleted) {
        tableCache_->removeDBObjectWithID(rowid);
    }
    logError(error);
    return deleted;
}

void DBTable::handDeletionOn(std::uint32_t rowid) {
    auto cached = tableCache_->dbObjectWithID(rowid);
    if (!cached) return;
    // Once the deletion is kept (a rollback drops this): the cache lets the
    // record go and its saves write nothing; its row id becomes 0 on the main
    // thread, which reads it.
    databaseDB_->afterCommit([this, rowid, cached] {
        tableCache_->removeDBObject(rowid, cached);
        cached->destroyed_ = true;
        {
            std::lock_guard<std::mutex> guard(droppedLock_);
            std::erase_if(dropped_, [](const auto& entry) { return entry.second.expired(); });
            dropped_[rowid] = cached;
        }
        platform::RunLoop::main().performOnMain(
            [rowid, cached] {
                if (cached->rowid_ == rowid) cached->rowid_ = 0;
            },
            false);
    });
}

std::shared_ptr<DBModelObject> DBTable::takeDroppedRecord(std::uint32_t rowid) {
    std::lock_guard<std::mutex> guard(droppedLock_);
    auto found = dropped_.find(rowid);
    if (found == dropped_.end()) return nullptr;
    auto record = found->second.lock();
    dropped_.erase(found);
    return record;
}

void DBTable::rowWrittenElsewhere(const DBModelObject& writer) {
    auto cached = tableCache_->dbObjectWithID(writer.rowid());
    if (cached && cached.get() != &writer) cached->clearIsDetailHydrated();
}

bool DBTable::destroyAll() {
    platform::Error error;
    bool deleted = false;
    {
        std::lock_guard<std::recursive_mutex> guard(databaseDB_->lock());
        DBDatabase::Statement statement = databaseDB_->prepareStatement("DELETE FROM " + name_, &error);
        if (statement) {
            deleted = databaseDB_->stepWrite(statement.get()) == SQLITE_DONE;
            if (!deleted) reportStepFailure(*databaseDB_, "Deleting every row of " + name_, nullptr);
        }
        // A trigger may skip rows without an error: done means the table is empty.
        if (deleted) deleted = countWithConditions("") == 0;
    }
    tableCache_->flush();
    logError(error);
    return deleted;
}

void DBTable::executeSQL(const std::string& sql) {
    platform::Error error;
    {
        std::lock_guard<std::recursive_mutex> guard(databaseDB_->lock());
        DBDatabase::Statement statement = databaseDB_->prepareStatement(sql, &error);
        if (statement) {
            DBDatabase::FreeSQL run(*databaseDB_, statement.get());
            if (run.ready()) databaseDB_->stepWrite(statement.get());
            run.finish();
        }
    }
    logError(error);
}

namespace {

// The first column of the first row as an integer, 0 on any failure.
std::int64_t firstInteger(DBDatabase* database, const std::string& sql) {
    platform::Error error;
    std::int64_t value = 0;
    {
        std::lock_guard<std::recursive_mutex> guard(database->lock());
        DBDatabase::Statement statement = database->prepareStatement(sql, &error);
        if (statement && sqlite3_step(statement.get()) == SQLITE_ROW) value = sqlite3_column_int64(statement.get(), 0);
    }
    logError(error);
    return value;
}

}  // namespace

std::uint32_t DBTable::countWithConditions(const std::string& condition) {
    std::string sql = "SELECT count(" + primaryKeyColumnName_ + ") FROM " + name_;
    if (!condition.empty()) sql += " WHERE " + condition;
    return static_cast<std::uint32_t>(firstInteger(databaseDB_, sql));
}

std::int64_t DBTable::maximumValueForColumn(const std::string& column) {
    if (column.empty()) return 0;
    return firstInteger(databaseDB_, "SELECT MAX(" + column + ") FROM " + name_);
}

void DBTable::addObjectToCache(const std::shared_ptr<DBModelObject>& record) {
    if (tableIsCacheable_) tableCache_->addDBObjectToCache(record);
}

void DBTable::hydrateCache() {
    if (tableIsCacheable_) tableCache_->fetchObjectDetailsInAThread();
}
