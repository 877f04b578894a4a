/*
 * Holds what the named groups share: lookup by name or id, name validation before a save, and the
 * clean-up and announcement around a delete. A save validates first, which may rewrite the name,
 * and only then goes to the base class. Clearing references needs the row id and so has to come
 * before destroy, which gives it up. Statements with bound parameters go through one helper that
 * expects its caller to hold the database lock.
 */
#include "store/Group.hpp"

#include <sqlite3.h>

#include <unicode/locid.h>
#include <unicode/unistr.h>
#include <unicode/utf16.h>

#include <functional>
#include <utility>
#include <vector>

#include "platform/NotificationCenter.hpp"
#include "shell/ErrorLogger.hpp"
#include "shell/PZLocalization.hpp"
#include "store/DBDatabase.hpp"
#include "store/PZErrors.hpp"
#include "store/SQLiteMath.hpp"
#include "store/StringSQL.hpp"
#include "values/PZValueText.hpp"

namespace {

// Runs a statement with its parameters bound in order (texts and integers),
// handing each result row's first column to `row`; a write is stepped as
// every write is (DBDatabase::stepWrite). Runs under the database lock the
// caller holds. False, with `error` set, when it cannot run to its end.
bool runWithParameters(DBDatabase& database, const std::string& sql, const std::vector<platform::Value>& parameters,
                       platform::Error* error, const std::function<void(std::int64_t)>& row = {}) {
    DBDatabase::Statement statement = database.prepareStatement(sql, error);
    if (!statement) return false;
    // SQLite numbers its parameters from 1.
    int index = 1;
    for (const auto& value : parameters) {
        if (value.isString()) {
            const std::string& text = value.string();
            // SQLITE_TRANSIENT makes SQLite take its own copy of the text, so the binding does not
            // depend on the caller's value living on.
            sqlite3_bind_text(statement.get(), index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
        } else {
            sqlite3_bind_int64(statement.get(), index, value.integerValue());
        }
        ++index;
    }
    // Only the first step goes through stepWrite, for a SELECT too; further rows come from plain
    // steps. A write without result rows never enters the loop body.
    int step = database.stepWrite(statement.get());
    for (; step == SQLITE_ROW; step = sqlite3_step(statement.get())) {
        if (row) row(sqlite3_column_int64(statement.get(), 0));
    }
    if (step == SQLITE_DONE) return true;
    // Why the write failed is kept also when the transaction it ran in was ended after it.
    const std::string why = database.writeFailure().empty() ? sqlite3_errmsg(database.sqliteDB()) : database.writeFailure();
    platform::setError(error, platform::Error(PZPlinkoraErrorDomain, PZErrorStatementFailed,
                                              "\"" + sql + "\" failed: " + why));
    return false;
}

// Sets `column` to 0 in every row of `tableName` that holds `groupID` there,
// and touches no other column: the rows keep their `dirty` value. Cached
// records of those rows are marked not loaded, so that their next read loads
// the cleared value (columns changed in memory and not yet saved keep theirs).
void clearReferences(const std::string& tableName, const std::string& column, std::uint32_t groupID,
                     platform::Error* error) {
    DBDatabase& database = DBDatabase::sharedDB();
    DBTable* table = database.tableWithName(tableName);
    // Id 0 stands for no group. Going on with it would match the rows that have no group at all.
    if (!table || groupID == 0) return;
    const std::vector<platform::Value> parameters{platform::Value(static_cast<std::int64_t>(groupID))};
    // One lock for the reading, the writing and the cache marks: a record's
    // load takes this lock too, so none runs between the update and its mark.
    std::lock_guard<std::recursive_mutex> guard(database.lock());
    // The row ids are collected before the update, since afterwards the same condition no longer
    // finds these rows.
    std::vector<std::uint32_t> rows;
    const std::string where = " WHERE " + column + "=?";
    if (!runWithParameters(database, "SELECT " + table->primaryKeyColumnName() + " FROM " + tableName + where,
                           parameters, error, [&rows](std::int64_t id) { rows.push_back(static_cast<std::uint32_t>(id)); }) ||
        rows.empty()) {
        // Reached both on a failed read, with the error set, and when no row refers to the group,
        // with no error.
        return;
    }
    // If the update fails, the cached records keep their loaded mark, as the stored values have
    // not changed.
    if (!runWithParameters(database, "UPDATE " + tableName + " SET " + column + "=0" + where, parameters, error)) return;
    for (std::uint32_t row : rows) {
        if (auto cached = table->objectWithRowID(row)) cached->clearIsDetailHydrated();
    }
}

// The name cut to `limit` UTF-16 units, a surrogate pair never split.
std::string cutToUTF16Units(const std::string& text, std::size_t limit) {
    icu::UnicodeString units = icu::UnicodeString::fromUTF8(text);
    // The limit counts UTF-16 units, not bytes: "é" is two bytes in UTF-8 but one unit, while an
    // emoji outside the basic plane takes two units.
    if (static_cast<std::size_t>(units.length()) <= limit) return text;
    auto cut = static_cast<int32_t>(limit);
    // With a limit of 32, the last unit kept is number 31 counted from 0. If that is the first
    // half of a surrogate pair, the cut moves to 31 units and the whole character is dropped.
    if (cut > 0 && U16_IS_LEAD(units.charAt(cut - 1))) --cut;
    std::string result;
    units.tempSubString(0, cut).toUTF8String(result);
    return result;
}

bool equalIgnoringCase(const std::optional<std::string>& a, const std::optional<std::string>& b) {
    // Two absent names are equal; an absent name and an empty one are not.
    if (!a || !b) return a.has_value() == b.has_value();
    return SQLiteMath::compare(icu::UnicodeString::fromUTF8(*a), icu::UnicodeString::fromUTF8(*b),
                               SQLiteMath::kCompareCaseInsensitive | SQLiteMath::kCompareLocalized,
                               icu::Locale::getDefault()) == 0;
}

}  // namespace

const RecordClass& Group::recordClass() {
    // The null factory means that Group has no record of its own to create; the concrete classes
    // pass theirs.
    static const RecordClass cls("Group", &TitledModelObject::recordClass(), nullptr, {});
    return cls;
}

std::set<std::string> Group::columnSetAdding(std::set<std::string> base, std::initializer_list<const char*> columns) {
    base.insert(columns.begin(), columns.end());
    return base;
}

const std::set<std::string>& Group::dirtyPropertySet() {
    static const std::set<std::string> columns = columnSetAdding(TitledModelObject::dirtyPropertySet(), {"name"});
    return columns;
}

const std::set<std::string>& Group::watchedPropertySet() {
    static const std::set<std::string> columns = columnSetAdding(TitledModelObject::watchedPropertySet(), {"name"});
    return columns;
}

// --- class level -------------------------------------------------------------------

std::shared_ptr<Group> Group::groupWithName(const RecordClass& cls, std::optional<std::string> name) {
    // The cast gives null when the class creates nothing or something other than a group, and that
    // null is returned.
    auto group = std::dynamic_pointer_cast<Group>(cls.create());
    if (group) group->setName(std::move(name));
    return group;
}

std::shared_ptr<Group> Group::findGroupWithName(const RecordClass& cls, const std::string& name) {
    DBTable* table = tableForClass(cls);
    if (!table) return nullptr;
    // The name is quoted as an SQL literal because it is joined into the condition, where a quote
    // character in it would otherwise end the text.
    return std::dynamic_pointer_cast<Group>(table->findFirst("name=" + sqlQuotedLiteral(name), "", false));
}

std::shared_ptr<Group> Group::findGroupWithCalendarIdentifier(const RecordClass& cls, const std::string& identifier) {
    DBTable* table = tableForClass(cls);
    if (!table) return nullptr;
    return std::dynamic_pointer_cast<Group>(
        table->findFirst("calendar_identifier=" + sqlQuotedLiteral(identifier), "", false));
}

std::optional<std::string> Group::nameOfGroupWithID(const RecordClass& cls, std::int32_t rowid) {
    if (rowid == 0) return std::nullopt;
    DBTable* table = tableForClass(cls);
    // The signed id is reinterpreted as unsigned, so -1 looks up row 0xFFFFFFFF.
    auto group = table ? std::dynamic_pointer_cast<Group>(table->findByID(static_cast<std::uint32_t>(rowid))) : nullptr;
    return group ? group->name() : std::nullopt;
}

std::uint32_t Group::localIDForRemoteID(const RecordClass& cls, std::int32_t remoteID) {
    auto record = SyncableObject::findObjectWithPZID(cls, static_cast<std::uint32_t>(remoteID));
    return record ? record->rowid() : 0;
}

PZItemDescriptor Group::displayItem(const std::shared_ptr<Group>& group, std::int32_t listType, bool attach) {
    // The descriptor takes a signed id, so a row id above 0x7FFFFFFF arrives there as a negative
    // number.
    PZItemDescriptor item = PZItemDescriptor::pzItemDescripterWithTypeGroupID(
        PZItemKindList, static_cast<std::int32_t>(group->rowid()), group->name());
    item.setDisplayListType(listType);
    if (attach) item.setModelObject(group);
    return item;
}

std::string Group::findNameOfGroupWithID(const RecordClass& cls, std::uint32_t rowid, const char* noneText,
                                         const char* anyText) {
    // The two special ids must be handled before the lookup, as they stand for list choices and
    // not for rows.
    if (rowid == 0) return PZLocalization::localizedString(noneText);
    if (rowid == 0xFFFFFFFFu) return PZLocalization::localizedString(anyText);
    // Empty text covers both a row that is not found and a record that has no name.
    return nameOfGroupWithID(cls, static_cast<std::int32_t>(rowid)).value_or("");
}

// --- validation -------------------------------------------------------------------

platform::Error Group::nameInUseError(const std::string& name) {
    std::string description = PZLocalization::localizedString("Name in Use");
    // The name is put into the already localized sentence, so a translation has to keep the %@
    // placeholder.
    std::string reason = pzvalues::format(
        PZLocalization::localizedString("This item cannot be saved. The name '%@' is already in use."), {name});
    std::string suggestion = PZLocalization::localizedString("Please choose a different name.");
    platform::Dictionary userInfo{{kErrorLocalizedDescriptionKey, platform::Value(description)},
                                  {kErrorLocalizedFailureReasonKey, platform::Value(reason)},
                                  {kErrorLocalizedRecoverySuggestionKey, platform::Value(suggestion)}};
    return platform::Error(PZPlinkoraErrorDomain, PZErrorNameInUse, description, std::move(userInfo));
}

bool Group::nameIsInUse(const std::string& name) const {
    DBTable* owner = table();
    // Without a table there is nothing to compare with, and the name counts as free.
    if (!owner) return false;
    DBDatabase& database = *owner->databaseDB();
    std::string sql = "SELECT count(*) FROM " + owner->name() + " WHERE name=? COLLATE NOCASE";
    std::vector<platform::Value> parameters{platform::Value(name)};
    // A stored record must leave itself out, or saving it under its unchanged name would count as
    // a clash. Row id 0 means not yet stored, so there is no own row to leave out.
    if (rowid() != 0) {
        sql += " AND rowid != ?";
        parameters.emplace_back(static_cast<std::int64_t>(rowid()));
    }
    platform::Error error;
    std::int64_t count = 0;
    {
        std::lock_guard<std::recursive_mutex> guard(database.lock());
        // If the query fails, the count stays 0 and the name counts as free; the reason goes to
        // the log, not to the caller.
        runWithParameters(database, sql, parameters, &error, [&count](std::int64_t n) { count = n; });
    }
    ErrorLogger::sharedErrorLogger().LogNSError(error ? &error : nullptr);
    return count > 0;
}

bool Group::validateName(std::optional<std::string>& name, platform::Error* error) const {
    if (!name) return true;
    // The order matters: the default is filled in, then the text is cut, and only the final text
    // is tested for uniqueness. With a limit of 32, two longer names that agree in their first 32
    // units therefore clash, and so does a second group left without a name when "Untitled" is
    // taken.
    if (name->empty()) name = PZLocalization::localizedString("Untitled");
    *name = cutToUTF16Units(*name, titleLengthLimit());
    if (!nameIsInUse(*name)) return true;
    platform::setError(error, nameInUseError(*name));
    return false;
}

bool Group::validateForInsert(platform::Error* error) {
    if (!TitledModelObject::validateForInsert(error)) return false;
    // validateName edits this copy, so the record keeps its name when validation refuses it.
    std::optional<std::string> validated = name();
    if (!validateName(validated, error)) {
        // The consistency check still runs after a refused name, but its result is not used: the
        // insert is refused either way.
        validateConsistency(error);
        return false;
    }
    // The record is written to only when validation changed more than letter case, as it does when
    // it fills in "Untitled" or shortens the name.
    if (!equalIgnoringCase(name(), validated)) setName(validated);
    return validateConsistency(error);
}

bool Group::validateForUpdate(platform::Error* error) {
    bool valid = TitledModelObject::validateForUpdate(error);
    // Without an error slot the method ends here with the base class's answer. That skips the
    // consistency check as well as the name, so a subclass rule such as the folder's parent and
    // children rule is not applied either.
    if (!valid || !error) return valid;
    std::optional<std::string> validated = name();
    if (!validateName(validated, error)) return false;
    if (name() != validated) setName(validated);
    return validateConsistency(error);
}

std::uint32_t Group::save(platform::Error* error) {
    // Row id 0 marks a record that has never been stored and selects the insert rules.
    bool valid = rowid() != 0 ? validateForUpdate(error) : validateForInsert(error);
    if (!valid) return kSaveRefused;
    return TitledModelObject::save(error);
}

// --- deletion ---------------------------------------------------------------------

void Group::destroy() {
    // Taken first, because a successful base destroy resets the row id and the announcement still
    // needs it.
    const std::uint32_t deletedID = rowid();
    TitledModelObject::destroy();
    // The delete failed: the group stays as stored, and nothing is announced
    // (a listener would drop it, or reset a default that still names it).
    if (deletedID != 0 && rowid() != 0) return;
    // The kind is matched on the exact class name, so a new group class is announced with code 0
    // until it gets a branch here.
    const std::string& kind = objectClass().name();
    std::int64_t code = 0;
    if (kind == "Context") {
        code = 2;
    } else if (kind == "Folder") {
        code = 1;
    } else if (kind == "Goal") {
        code = 3;
    } else if (kind == "Location") {
        code = 15;
    }
    // The code and the id are captured by value, so the later post does not depend on this record,
    // whose row id is gone by then.
    afterCommit([code, deletedID] {
        platform::NotificationCenter::defaultCenter().post(
            NotificationDeletedGroupItem, nullptr,
            platform::Dictionary{{kType, platform::Value(code)},
                                 {kID, platform::Value(static_cast<std::int64_t>(deletedID))}});
    });
}

void Group::clearGroupRelation() {
    // Call this while the record still has its row id; with 0, clearReferences returns at once and
    // nothing is cleared.
    const std::string& kind = objectClass().name();
    platform::Error error;
    if (kind == "Context") {
        clearReferences("tasks", "context", rowid(), &error);
    } else if (kind == "Folder") {
        // Folders are referred to from two tables. The second clearing runs even if the first one
        // failed, and the two are separate updates.
        clearReferences("tasks", "folder", rowid(), &error);
        clearReferences("notebook", "folder", rowid(), &error);
    } else if (kind == "Goal") {
        clearReferences("tasks", "goal", rowid(), &error);
    } else if (kind == "Location") {
        clearReferences("tasks", "location", rowid(), &error);
    }
    // Failures are only logged, so the caller does not learn that references may remain.
    ErrorLogger::sharedErrorLogger().LogNSError(error ? &error : nullptr);
}
