#pragma once
// One table of the database: builds and runs every statement that reads or
// writes its records, and owns the table's object cache.
// Conditions and orders are SQL text from the code's own builders.

#include <atomic>
#include <bitset>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/Error.hpp"
#include "store/DBColumn.hpp"
#include "store/DBTableCache.hpp"

class DBDatabase;
class DBModelObject;
class DBTable;
class RecordClass;
class RecordProperty;
struct sqlite3_stmt;
struct sqlite3_value;

// Where the result columns of one statement go in the records of a table's
// class: worked out once per statement from the column names, then used for
// every row it returns. A result column named like a table column fills that
// column's property; another one fills the class's property of that name (an
// alias or computed column, read as text); the rest are ignored.
class DBResultColumns {
public:
    struct Column {
        int index = 0;                              // in the result row
        int position = -1;                          // in the table's columns; -1 for an alias
        const DBColumn* column = nullptr;           // null for an alias
        const RecordProperty* property = nullptr;   // null when the class has none (the key has none)
    };

    DBResultColumns(const DBTable& table, const RecordClass& cls, sqlite3_stmt* statement);

    const DBTable& table() const { return *table_; }
    const RecordClass& recordClass() const { return *class_; }
    // The columns that fill something, in result order (the key column included).
    const std::vector<Column>& columns() const { return columns_; }
    // Every column of the table is in the row: a record filled from it is loaded.
    bool coversTable() const { return coversTable_; }
    // The first result column is the row id (its name starts with "pk" or is the key's).
    bool keyFirst() const { return keyFirst_; }
    // The row leaves a computed value of a kind other than text or date unset (a NULL).
    bool leavesComputedValueUnset(sqlite3_stmt* statement) const;
    // Some result column is an alias or computed column that fills a property.
    bool hasComputedColumns() const { return hasComputed_; }

private:
    const DBTable* table_;
    const RecordClass* class_;
    std::vector<Column> columns_;
    std::vector<int> unsetWhenNull_;   // result indexes of computed values neither text nor date
    bool coversTable_ = false;
    bool keyFirst_ = false;
    bool hasComputed_ = false;
};

class DBTable {
public:
    DBTable(const std::string& name, DBDatabase* database, std::vector<DBColumnRef> columns);
    ~DBTable();

    const std::string& name() const { return name_; }
    DBDatabase* databaseDB() const { return databaseDB_; }
    const std::vector<DBColumnRef>& columns() const { return columns_; }
    const std::vector<std::string>& columnNamesArray() const { return columnNamesArray_; }
    const std::string& primaryKeyColumnName() const { return primaryKeyColumnName_; }
    const std::string& className() const { return className_; }
    const std::string& columnListString() const { return columnListString_; }
    DBTableCache& tableCache() { return *tableCache_; }

    bool tableIsCacheable() const { return tableIsCacheable_; }
    void setTableIsCacheable(bool cacheable) { tableIsCacheable_ = cacheable; }

    // The columns without the primary key; the number of all columns.
    std::vector<DBColumnRef> columnsArray() const;
    std::size_t columnCount() const { return columns_.size(); }
    DBColumn* getColumnAttributeForName(const std::string& name) const;
    // The position of a column in `columns`, or -1.
    int columnIndexForName(const char* name) const;
    // The record class of the rows (null when none is registered).
    const RecordClass* recordClass() const;

    // Values bound to the "?" of a condition, in order: integers and texts
    // (outside text reaches a statement this way, never inside its text).
    using Parameters = std::vector<platform::Value>;

    // The general finder: null when the statement cannot be prepared.
    std::optional<std::vector<std::shared_ptr<DBModelObject>>> find(const std::string& condition,
                                                                     const std::string& order, bool hydrated,
                                                                     const Parameters& parameters = {});
    std::optional<std::vector<std::shared_ptr<DBModelObject>>> find(const std::string& condition) {
        return find(condition, "", false);
    }
    std::optional<std::vector<std::shared_ptr<DBModelObject>>> findEvery() { return find("", "", true); }
    std::optional<std::vector<std::shared_ptr<DBModelObject>>> findEvery(const std::string& order) {
        return find("", order, true);
    }
    // The first record only: the statement stops at the first row.
    std::shared_ptr<DBModelObject> findFirst(const std::string& condition, const std::string& order, bool hydrated,
                                             const Parameters& parameters = {});
    std::shared_ptr<DBModelObject> findByID(std::uint32_t rowid);
    // A caller's whole SELECT, its parameters bound in order (?1, ?2, ...);
    // null when it cannot be prepared, or when what it wrote (free SQL that
    // hands rows back as it writes) could not be kept (DBDatabase::FreeSQL).
    std::optional<std::vector<std::shared_ptr<DBModelObject>>> findBySQL(const std::string& sql,
                                                                          const Parameters& parameters = {});
    std::shared_ptr<DBModelObject> findFirstBySQL(const std::string& sql);

    // The record for the statement's current row: the cached one, given the
    // row's values, or a new one made from the row (and cached).
    std::shared_ptr<DBModelObject> objectFromDBRow(sqlite3_stmt* statement);
    std::shared_ptr<DBModelObject> objectFromDBRow(sqlite3_stmt* statement, const DBResultColumns& result);
    // The cached record of a row id, or a new empty one (cached and queued for
    // loading); for a thread working on records of its own, a new empty one
    // of its own, loaded on first use.
    std::shared_ptr<DBModelObject> emptyRecordForRowID(std::uint32_t rowid);
    // The record of a row id that the screens hold, whichever thread asks: the
    // cached one, or a new empty one cached (what a record of a thread of its
    // own is announced to the main thread as).
    std::shared_ptr<DBModelObject> sharedRecordForRowID(std::uint32_t rowid);

    void hydrateModelObject(DBModelObject& record);
    // INSERT or UPDATE; the row id written, or 0.
    std::uint32_t saveModelObject(DBModelObject& record, platform::Error* error);

    // A row's values as SQLite held them when it was read (every column, in
    // the table's order), to tell later whether the row changed since.
    class RowAsRead {
    public:
        RowAsRead() = default;
        ~RowAsRead();
        RowAsRead(const RowAsRead&) = delete;
        RowAsRead& operator=(const RowAsRead&) = delete;

    private:
        friend class DBTable;
        std::vector<sqlite3_value*> values_;
        // The records' account as it was when the row was read
        // (store/AccountLink): its generation, none without its row; not
        // kept in a database without the `prefs` table.
        bool accountKept_ = false;
        std::optional<std::int64_t> accountGeneration_;
    };
    // Loads the record's row again and keeps the row's values, with the
    // records' account as it stands, in one step under the database lock
    // (what is sent is what was kept); null when the row is gone or cannot be
    // read.
    std::shared_ptr<const RowAsRead> readForSending(DBModelObject& record);
    // The write-back of a sent record, one statement: the record's changed
    // columns are written (`dirty` aside), and `dirty` becomes 0 only when
    // `clearDirty` and the row still holds every value as read, so that a
    // save that came between the read and this leaves the row dirty. The
    // record then holds the row's `dirty`. Nothing is written once the
    // records are another account's than when the row was read (an unlink
    // or a change of account came between: `accountChanged`), checked in the
    // same statement. The row id written; 0 when the statement failed, the
    // row is gone (`rowGone`) or the account changed.
    std::uint32_t saveSentRecord(DBModelObject& record, const RowAsRead& asRead, bool clearDirty, bool& rowGone,
                                 bool& accountChanged, platform::Error* error);
    // Whether the records' account changed since `asRead` was read (read
    // now, under the database lock).
    bool accountChangedSince(const RowAsRead& asRead);
    // The value of an integer column as the row holds it now (none when the
    // row is gone), read from the file, not from a record; false when it
    // could not be read (logged).
    bool storedIntegerOfRow(const std::string& column, std::uint32_t rowid, std::optional<std::int64_t>& value);
    // Whether the statement ran to its end (a failure is logged; the record stays cached).
    bool deleteRecord(std::uint32_t rowid);
    // A thread of its own wrote the row of `writer`: the cached record of the
    // row (another object) loads it again on next use.
    void rowWrittenElsewhere(const DBModelObject& writer);
    // The record the screens held of a row that a thread of its own deleted
    // (dropped from the cache once the deletion was committed), taken once by
    // the notification of the deletion on the main thread, which names it;
    // null when the screens held none.
    std::shared_ptr<DBModelObject> takeDroppedRecord(std::uint32_t rowid);
    // Whether every row went (a failure is logged); the cache is emptied either way.
    bool destroyAll();
    void executeSQL(const std::string& sql);
    std::uint32_t countWithConditions(const std::string& condition);
    std::int64_t maximumValueForColumn(const std::string& column);

    void addObjectToCache(const std::shared_ptr<DBModelObject>& record);
    std::shared_ptr<DBModelObject> objectWithRowID(std::uint32_t rowid) { return tableCache_->dbObjectWithID(rowid); }
    void hydrateCache();
    bool cacheIsEmpty() { return tableCache_->cacheIsEmpty(); }

    // The statement texts, as built (exposed for the tests of their exact form).
    std::string selectSQL(const std::string& condition, const std::string& order, bool hydrated) const;
    std::string updateSQL(const DBModelObject& record) const;   // of the record's changed columns
    std::string updateSQL(const std::vector<DBColumnRef>& columns) const;
    std::string insertSQL(const std::vector<DBColumnRef>& columns) const;

    // The record class name for a table name: the singular, with underscores
    // dropped and the first letter and each letter after one upper-cased.
    static std::string getClassName(const std::string& tableName);
    void renameColumnAccessor(const std::string& column, const std::string& accessor);

private:
    // The records of a SELECT of this table's rows (selectSQL's form), at
    // most `limit` of them (0: all).
    // The record for a row whose key is not cached: a new one made from the
    // row and cached, or the one another thread cached meanwhile, given the row.
    std::shared_ptr<DBModelObject> newObjectFromDBRow(sqlite3_stmt* statement, const DBResultColumns& result);
    // A thread of its own deleted the row: see DBDatabase::PrivateRecords.
    void handDeletionOn(std::uint32_t rowid);
    // A new record of the table's class for the row id, not cached (null for row id 0).
    std::shared_ptr<DBModelObject> newEmptyRecord(std::uint32_t rowid) const;
    std::optional<std::vector<std::shared_ptr<DBModelObject>>> findRecords(const std::string& sql, bool hydrated,
                                                                            const Parameters& parameters,
                                                                            std::size_t limit);

    struct ColumnProperty {
        const RecordProperty* property = nullptr;
        std::uint32_t columnChanges = 0;   // the column's changes() when it was looked up
        bool looked = false;
    };
    // The property of every column (by position in columns_) in a record
    // class: looked up by the column's accessor once per class and accessor,
    // not at every value a save reads. Under the database lock.
    const std::vector<ColumnProperty>& columnProperties(const RecordClass& cls) const;

    // The text of a save's INSERT (or UPDATE) of the columns at `positions`
    // (of columns_, ascending; an UPDATE's are the record's changed ones):
    // built once per set of columns and kept (at most kStatementTextsKept,
    // for tables of up to kStatementColumns columns), so that a save neither
    // builds nor copies it. Under the database lock; valid until the next call.
    const std::string& statementText(bool insert, const std::vector<std::size_t>& positions) const;
    static constexpr std::size_t kStatementColumns = 256;
    static constexpr std::size_t kStatementTextsKept = 64;
    using ColumnSet = std::bitset<kStatementColumns>;

    std::string name_;
    DBDatabase* databaseDB_;
    std::vector<DBColumnRef> columns_;
    mutable std::vector<std::pair<const RecordClass*, std::vector<ColumnProperty>>> columnProperties_;
    struct StatementText {
        bool insert;
        ColumnSet columns;
        std::string sql;
    };
    mutable std::vector<StatementText> statementTexts_;
    mutable std::uint64_t statementTextsColumnChanges_ = 0;   // the columns' changes() summed, when kept
    mutable std::string wideStatementText_;                    // of a table too wide to keep its texts
    // What a save binds, reused from one save to the next (under the database lock).
    struct BoundValue {
        std::size_t position;
        DBCell cell;
        bool boxed;   // the value is in boxedValues_ (a property without a view)
    };
    mutable std::vector<BoundValue> boundValues_;
    mutable std::vector<std::size_t> boundPositions_;
    mutable std::vector<platform::Value> boxedValues_;
    std::vector<std::string> columnNamesArray_;
    std::unordered_map<std::string, std::size_t> columnsDictionary_;   // name to position
    std::string primaryKeyColumnName_;
    std::string className_;
    std::string columnListString_;
    std::unique_ptr<DBTableCache> tableCache_;
    // Records dropped by handDeletionOn until takeDroppedRecord names them (held weakly).
    std::mutex droppedLock_;
    std::map<std::uint32_t, std::weak_ptr<DBModelObject>> dropped_;
    bool tableIsCacheable_ = true;
    mutable std::atomic<const RecordClass*> recordClass_{nullptr};   // once registered, for good
};
