#pragma once
// One column of a table: its name, declared type, the record property that
// holds it, and the conversions between SQLite values and platform values.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/Value.hpp"

struct sqlite3_stmt;

// One cell of a result row as its column's declared type reads it: what
// createObject boxes into a Value, unboxed. Text and blob bytes point into the
// statement and stay valid only until it steps again.
struct DBCell {
    enum class Type : std::uint8_t { Null, Text, Integer, Real, Bool, Blob };
    Type type = Type::Null;
    std::int64_t integer = 0;   // Integer; Bool as 0 or 1
    double real = 0;
    std::string_view bytes;     // Text, Blob

    static DBCell text(std::string_view bytes) { return DBCell{Type::Text, 0, 0, bytes}; }
    // The cell as a Value (what createObject answers).
    platform::Value value() const;
};

class DBColumn {
public:
    // Positions in the type vocabulary.
    enum TypeIndex : int {
        kText = 0, kInteger, kReal, kBlob, kChar, kVarchar, kSmallint, kFloat, kDouble,
        kBoolean, kDate, kTime, kTimestamp, kBinary, kTypeCount
    };

    static std::shared_ptr<DBColumn> DBColumnWithName(const std::string& name, const std::string& type);
    DBColumn(const std::string& name, const std::string& type);

    const std::string& name() const { return name_; }
    const std::string& type() const { return type_; }
    const std::string& accessorName() const { return accessorName_; }
    std::int32_t typeIndex() const { return typeIndex_; }

    void setName(const std::string& name);    // regenerates the accessor name
    void setType(const std::string& type);    // sets the type index from the vocabulary
    void setAccessorName(const std::string& accessor) {
        accessorName_ = accessor;
        ++changes_;
    }
    // How many times the name or accessor changed: what was worked out from
    // them (a statement's text, the record property) is stale when it moved.
    std::uint32_t changes() const { return changes_; }

    // Reads column `index` of the statement's current row.
    platform::Value createObject(sqlite3_stmt* statement, int index) const { return readCell(statement, index).value(); }
    // The same, unboxed.
    DBCell readCell(sqlite3_stmt* statement, int index) const;
    // Binds `value` to parameter `index` (from 1); binds nothing when the value
    // does not suit the column's type (the parameter stays NULL).
    void bind(sqlite3_stmt* statement, int index, const platform::Value& value) const;
    // The same as bind(statement, index, cell.value()), without boxing the
    // cell: its text or blob bytes are bound as they are, not copied, so they
    // must stay unchanged until the statement is reset.
    void bind(sqlite3_stmt* statement, int index, const DBCell& cell) const;

    std::string description() const { return name_; }

    // The property name for a column name: a trailing "_id" becomes "ID", and
    // underscores are dropped, upper-casing the character after each.
    static std::string generateAccessorName(const std::string& columnName);
    // The vocabulary position of a declared type, or -1 when no word is a prefix.
    static int typeIndexForDeclaredType(const std::string& declaredType);

private:
    std::string name_;
    std::string type_;
    std::string accessorName_;
    std::int32_t typeIndex_ = 0;
    std::uint32_t changes_ = 0;
};

using DBColumnRef = std::shared_ptr<DBColumn>;
