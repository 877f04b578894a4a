/*
 * Turns a column's declared type into an index, and by that index chooses how a result column is
 * read into a DBCell and how a Value or a cell is bound to a statement. The index is set in
 * setType and steers readCell and both bind overloads. Cells read here borrow SQLite's memory,
 * while DBCell::value copies it out. A value whose kind does not suit the column is not bound at
 * all.
 */
#include "store/DBColumn.hpp"

#include <sqlite3.h>

#include <array>
#include <cctype>
#include <cmath>
#include <ctime>

#include "store/DBFieldNames.hpp"

namespace {

// The position of a word is the index kept in typeIndex_ and compared with kText, kInteger and the
// rest, so the order here must stay that of those constants.
constexpr std::array<const char*, DBColumn::kTypeCount> kTypeWords = {
    "text", "integer", "real", "blob", "char", "varchar", "smallint", "float",
    "double", "boolean", "date", "time", "timestamp", "binary"};

// A date's text description, as dates describe themselves: "2026-01-01 00:00:00 +0000".
std::string dateDescription(const platform::Date& date) {
    // Floor, not a plain cast, keeps times before 1970 in their own second: -0.5 becomes -1
    // (23:59:59 on 31 December 1969), where a cast would give 0.
    std::time_t t = static_cast<std::time_t>(std::floor(date.secondsSince1970));
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buffer[64];
    std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M:%S +0000", &tm);
    return buffer;
}

}  // namespace

std::shared_ptr<DBColumn> DBColumn::DBColumnWithName(const std::string& name, const std::string& type) {
    return std::make_shared<DBColumn>(name, type);
}

DBColumn::DBColumn(const std::string& name, const std::string& type) {
    setName(name);
    setType(type);
}

void DBColumn::setName(const std::string& name) {
    name_ = name;
    accessorName_ = generateAccessorName(name);
    // Moves on with each name set, the constructor's included; setType leaves it alone.
    ++changes_;
}

void DBColumn::setType(const std::string& type) {
    type_ = type;
    int index = typeIndexForDeclaredType(type);
    // A type that matches no word keeps the index held before, although type_ already has the new
    // text.
    if (index >= 0) typeIndex_ = index;
}

std::string DBColumn::generateAccessorName(const std::string& columnName) {
    std::string name = columnName;
    // The length test comes first because size() - 3 would wrap round on a shorter name.
    // "folder_id" goes on as "folderID".
    if (name.size() >= 3 && name.compare(name.size() - 3, 3, "_id") == 0) {
        name.replace(name.size() - 3, 3, "ID");
    }
    return DBFieldNames::capitalizeWords(name, false);
}

int DBColumn::typeIndexForDeclaredType(const std::string& declaredType) {
    // Type words are ASCII; fold without a locale so that no language's own
    // case rules (a dotless i, say) can change them.
    std::string folded;
    folded.reserve(declaredType.size());
    for (char c : declaredType) folded.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    for (int i = 0; i < kTypeCount; ++i) {
        // Matches by prefix, the first word in table order winning: "VARCHAR(255)" gives 5, and
        // "timestamp" stops at "time" (11), which bind treats the same. "INT" gives -1, being
        // shorter than "integer".
        if (folded.rfind(kTypeWords[i], 0) == 0) return i;
    }
    return -1;
}

// Text and blob bytes are copied, so the Value may outlive the row that the cell borrowed from.
platform::Value DBCell::value() const {
    switch (type) {
    case Type::Text: return platform::Value(std::string(bytes));
    case Type::Integer: return platform::Value(integer);
    case Type::Real: return platform::Value(real);
    case Type::Bool: return platform::Value(integer != 0);
    case Type::Blob: {
        platform::Data data;
        data.bytes.assign(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                          reinterpret_cast<const std::uint8_t*>(bytes.data()) + bytes.size());
        return platform::Value(std::move(data));
    }
    case Type::Null: break;
    }
    return platform::Value();
}

// Text and blob cells point into SQLite's own buffer: they hold only until the statement is
// stepped, reset or finalised, or the same column is read as another type. Copy with value() to
// keep one longer.
DBCell DBColumn::readCell(sqlite3_stmt* statement, int index) const {
    DBCell cell;
    switch (typeIndex_) {
    case kText:
    case kChar:
    case kVarchar: {
        // A NULL text reads as the empty text.
        cell.type = DBCell::Type::Text;
        // The text is fetched before its length, since the fetch may convert the column and so
        // change the byte count.
        const unsigned char* text = sqlite3_column_text(statement, index);
        if (text) {
            cell.bytes = std::string_view(reinterpret_cast<const char*>(text),
                                          static_cast<std::size_t>(sqlite3_column_bytes(statement, index)));
        }
        break;
    }
    case kInteger:
    case kSmallint:
        cell.type = DBCell::Type::Integer;
        // SQLite gives 0 for a NULL here, so a NULL number cannot be told from a stored zero; the
        // real and boolean branches do likewise.
        cell.integer = sqlite3_column_int64(statement, index);
        break;
    case kReal:
    case kFloat:
    case kDouble:
        cell.type = DBCell::Type::Real;
        cell.real = sqlite3_column_double(statement, index);
        break;
    case kBlob:
    case kBinary: {
        cell.type = DBCell::Type::Blob;
        const void* bytes = sqlite3_column_blob(statement, index);
        // SQLite returns a null pointer for a zero-length blob as well as for NULL; both leave an
        // empty Blob cell.
        if (bytes) {
            cell.bytes = std::string_view(static_cast<const char*>(bytes),
                                          static_cast<std::size_t>(sqlite3_column_bytes(statement, index)));
        }
        break;
    }
    case kBoolean:
        cell.type = DBCell::Type::Bool;
        cell.integer = sqlite3_column_int64(statement, index) != 0 ? 1 : 0;
        break;
    // Date, time and timestamp columns end here, with the cell as it was constructed.
    default:
        break;
    }
    return cell;
}

// A value of the wrong kind makes no bind call. The parameter is then NULL on a fresh statement,
// but on one that was only reset it keeps its earlier binding, as sqlite3_reset does not clear
// bindings.
void DBColumn::bind(sqlite3_stmt* statement, int index, const platform::Value& value) const {
    switch (typeIndex_) {
    case kInteger:
    case kSmallint:
        if (value.isNumber()) {
            sqlite3_bind_int64(statement, index, value.integerValue());
        } else if (value.isDate()) {
            // A date in an integer column is stored as whole seconds since 1970, rounded down: 1.9
            // gives 1.
            sqlite3_bind_int64(statement, index, static_cast<sqlite3_int64>(std::floor(value.date().secondsSince1970)));
        }
        break;
    case kReal:
    case kFloat:
    case kDouble:
        if (value.isNumber()) sqlite3_bind_double(statement, index, value.doubleValue());
        break;
    case kBlob:
    case kBinary:
        if (value.isData()) {
            const auto& bytes = value.data().bytes;
            sqlite3_bind_blob(statement, index, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
        }
        break;
    case kBoolean:
        if (value.isNumber()) sqlite3_bind_int(statement, index, value.boolValue() ? 1 : 0);
        break;
    case kDate:
    case kTime:
    case kTimestamp:
        if (value.isDate()) {
            std::string text = dateDescription(value.date());
            // The text dies at the end of this block, so SQLite must take its own copy
            // (SQLITE_TRANSIENT).
            sqlite3_bind_text(statement, index, text.c_str(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
        }
        break;
    case kText:
    case kChar:
    case kVarchar:
        if (value.isString()) {
            const std::string& text = value.string();
            sqlite3_bind_text(statement, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
        }
        break;
    default:
        break;
    }
}

// Binds without copying (SQLITE_STATIC), unlike the Value overload: the cell's bytes must stay
// valid until the statement has run and the parameter is bound anew or the statement finalised.
// For a cell from readCell, the source row must stay current that long.
void DBColumn::bind(sqlite3_stmt* statement, int index, const DBCell& cell) const {
    using Type = DBCell::Type;
    const bool number = cell.type == Type::Integer || cell.type == Type::Bool || cell.type == Type::Real;
    switch (typeIndex_) {
    case kInteger:
    case kSmallint:
        if (cell.type == Type::Real) {
            // Narrowed through Value, so a real cell becomes the same integer as a real Value
            // would in the other overload.
            sqlite3_bind_int64(statement, index, platform::Value(cell.real).integerValue());
        } else if (number) {
            sqlite3_bind_int64(statement, index, cell.integer);
        }
        break;
    case kReal:
    case kFloat:
    case kDouble:
        if (cell.type == Type::Real) {
            sqlite3_bind_double(statement, index, cell.real);
        } else if (number) {
            sqlite3_bind_double(statement, index, static_cast<double>(cell.integer));
        }
        break;
    case kBlob:
    case kBinary:
        // An empty blob binds as NULL, as an empty Data does.
        if (cell.type == Type::Blob)
            sqlite3_bind_blob(statement, index, cell.bytes.empty() ? nullptr : cell.bytes.data(),
                              static_cast<int>(cell.bytes.size()), SQLITE_STATIC);
        break;
    case kBoolean:
        // A real cell is tested by its own field, so 0.5 counts as true; the integer field is not
        // where readCell puts a real.
        if (number) sqlite3_bind_int(statement, index, (cell.type == Type::Real ? cell.real != 0.0 : cell.integer != 0) ? 1 : 0);
        break;
    case kText:
    case kChar:
    case kVarchar:
        // An empty text is bound as the empty text, never as NULL.
        if (cell.type == Type::Text)
            sqlite3_bind_text(statement, index, cell.bytes.empty() ? "" : cell.bytes.data(),
                              static_cast<int>(cell.bytes.size()), SQLITE_STATIC);
        break;
    default:   // dates: no cell holds one
        break;
    }
}
