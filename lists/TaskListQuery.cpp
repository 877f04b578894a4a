/*
 * Builds the SQL text that picks, filters and orders the tasks of one selection snapshot, runs it,
 * and cuts the loaded tasks into sections. Each public call starts from the snapshot: the
 * condition and the filter terms are made separately, joined into one WHERE text, and combined
 * with the sort half where rows or their order are needed. Loading first tries to place rows along
 * an order index and falls back to the plain statement when that is not possible. The section
 * functions work in memory on the loaded, already sorted tasks, so they depend on equal group
 * texts standing next to each other. The same condition and filter builders serve the counts and
 * the single-task checks, so a change to a term reaches all of these.
 */
#include "lists/TaskListQuery.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <unordered_map>

#include <sqlite3.h>

#include "lists/ObjectListTree.hpp"
#include "lists/PZItemDescriptor.hpp"
#include "lists/SavedSearch.hpp"
#include "store/SQLiteMath.hpp"
#include "store/Task.hpp"
#include "store/DBTable.hpp"
#include "store/PlinkoraDB.hpp"
#include "store/StringSQL.hpp"
#include "values/PZDate.hpp"
#include "values/PZValueText.hpp"

#include "store/Tag.hpp"


using pzvalues::format;

namespace {

// Lengths in seconds. Adding them to midnight() lands on another midnight because the stored dates
// are wall-clock seconds, in which a day always has 86400 seconds, even when the clocks change.
constexpr std::int64_t kOneDay = 86400;
constexpr std::int64_t kTwoDays = 172800;
constexpr std::int64_t kWeek = 604800;
constexpr std::int64_t kThirtyDays = 2592000;

// Today's local midnight in the wall-clock seconds of the stored dates.
std::int64_t midnight() { return PZDate::unixTimeOfMidnightToday(); }

// Seven days before now, in true seconds (the recent lists).
std::int64_t recentCutOff() { return static_cast<std::int64_t>(std::trunc(pzvalues::systemNow() - kWeek)); }

// The separator goes in only once some text has been written, so no parts give the empty text and
// a single part comes back unchanged. Parts are expected to be non-empty: an empty one after the
// first would leave two separators side by side, which is not valid SQL.
std::string joinedTerms(const std::vector<std::string>& parts, const std::string& separator) {
    std::string out;
    for (const std::string& part : parts) {
        if (!out.empty()) out += separator;
        out += part;
    }
    return out;
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Text made only of blanks gives the empty text: the first loop runs start up to end and the
// second then has nothing to do.
std::string trimmed(const std::string& text) {
    std::size_t start = 0, end = text.size();
    while (start < end && isBlank(text[start])) ++start;
    while (end > start && isBlank(text[end - 1])) --end;
    return text.substr(start, end - start);
}

// A context id of the filter: the whole entry must be an integer.
std::optional<std::int32_t> wholeNumber(const std::string& text) {
    std::int32_t value = 0;
    const char* first = text.data();
    const char* last = first + text.size();
    auto [end, error] = std::from_chars(first, last, value);
    // from_chars skips no blanks and accepts no plus sign, so the caller trims first. "12" and
    // "-1" pass, "12a" fails because parsing stops before the end, and a number beyond 32 bits
    // fails with an error instead of wrapping.
    if (text.empty() || error != std::errc() || end != last) return std::nullopt;
    return value;
}

// An id without a tag gives the empty name, so the tag condition built from it is still
// well-formed SQL.
std::string tagNameForID(std::int32_t groupID) { return Tag::findNameOfTagWithID(groupID).value_or(""); }

// An id without a saved search gives the empty condition, which leaves the list restricted by the
// filter alone.
std::string savedSearchCondition(std::int32_t groupID) {
    auto search = SavedSearch::objectWithRowID(static_cast<std::uint32_t>(groupID));
    if (!search) return std::string();
    std::string sql = search->sql();
    // An empty rule group makes the search match every task (a "()" inside
    // a rule's quoted value is text, not a group).
    if (sqlContainsOutsideLiterals(sql, "()")) return "tasks.pk != 0";
    return sql;
}

// A task enters when it is open and meets at least one alternative. With hotlistDueDate 3, a task
// with datesig 0 qualifies when it is overdue or due today, tomorrow or the day after, since the
// bound is the midnight three days on and is excluded. Tasks with datesig above 0 use the end of
// today instead, whatever the setting.
std::string hotlistCondition(const ListSelectionProperties& p, std::int64_t m) {
    std::vector<std::string> alternatives;
    alternatives.push_back(format("priority>=%d", {std::int64_t{p.hotlistPriority()}}));
    alternatives.push_back(format("(datesig=0 AND duedate!=0 AND duedate<%d)", {m + p.hotlistDueDate() * kOneDay}));
    alternatives.push_back(format("(datesig>0 AND duedate<%d)", {m + kOneDay}));
    if (p.hotlistStar() == 1) alternatives.push_back("starred=1");
    if (p.hotlistStatus() == 1) alternatives.push_back("status=1");
    // The alternatives must stay inside parentheses in both results below. AND binds tighter than
    // OR, so without them completed=0 would apply to the first alternative only.
    std::string any = joinedTerms(alternatives, " OR ");
    // A start date of 0 means none and is below the bound, so tasks without a start date stay in.
    if (p.showStartDate()) return format("completed=0 AND startdate<%d AND (%@)", {m + kOneDay, any});
    return format("completed=0 AND (%@)", {any});
}

// Ranges include their lower bound and exclude the upper one, so a task due exactly at midnight
// belongs to the day that begins there. With m = 864000, group 3 is 950400 <= duedate < 1036800.
// The groups overlap: a task due today is in 2, 4 and 5. Group 6 tests the start date rather than
// the due date, and an unknown group gives the empty text.
std::string dueDateCondition(std::int32_t group, std::int64_t m) {
    const char* between = "duedate!=0 AND duedate>=%d AND duedate<%d";
    switch (group) {
        case -1: return "duedate!=0";
        case 0: return "duedate=0";
        case 1: return format("duedate!=0 AND duedate<%d", {m});
        case 2: return format(between, {m, m + kOneDay});
        case 3: return format(between, {m + kOneDay, m + kTwoDays});
        case 4: return format(between, {m, m + kWeek});
        case 5: return format(between, {m, m + kThirtyDays});
        case 6: return format("startdate!=0 AND startdate<%d", {m + kOneDay});
        default: return std::string();
    }
}

// "<column>!=0" for the group -1 (any), else "<column>=<group>".
std::string groupCondition(const char* column, std::int32_t group) {
    if (group == -1) return std::string(column) + "!=0";
    // The column becomes part of the format text itself, so it must not contain a percent sign;
    // the callers pass fixed column names.
    return format(std::string(column) + "=%d", {std::int64_t{group}});
}

}  // namespace

// The empty text means no restriction, and every user of the result has to handle it, because a
// following AND would then have nothing before it.
std::string TaskListQuery::conditionSQLForSelectionProperties(const ListSelectionProperties& p) {
    const std::int32_t g = p.groupID();
    switch (p.displayListType()) {
        case PZListTypeFolder: return groupCondition("folder", g);
        case PZListTypeContext: return groupCondition("context", g);
        case PZListTypeGoal: return groupCondition("goal", g);
        case PZListTypeDueDate: return dueDateCondition(g, midnight());
        case PZListTypePriority: return format("priority=%d", {std::int64_t{g}});
        case PZListTypeTag:
            if (g == -1) return "tag!=''";
            if (g == 0) return "tag=''";
            // SETINTERSECT is not built into SQLite, so it must be registered on the connection
            // before this text runs. The name is escaped because it stands inside a quoted
            // literal.
            return format("SETINTERSECT(TRIM(tag,X'200D0A'),'%@')", {stringByEscapingSingleQuotes(tagNameForID(g))});
        case PZListTypeStatus: return groupCondition("status", g);
        case PZListTypeStarred: return "starred=1";
        // Group -2 selects the same rows as -1; numberOfTasksWithSelectionProperties treats it
        // apart and answers 0.
        case PZListTypeLocation: return g == -2 ? std::string("location!=0") : groupCondition("location", g);
        case PZListTypeAllTasks: return "tasks.pk>0";
        case PZListTypeHotlist: return hotlistCondition(p, midnight());
        // These three columns are compared with a moment in true seconds, not with midnight() as
        // the due dates are. In group 3 an open task has completed=0, which is below the cut-off,
        // so only completed tasks remain.
        case PZListTypeRecent:
            if (g == 1) return format("date_added>%d", {recentCutOff()});
            if (g == 2) return format("modified>%d", {recentCutOff()});
            if (g == 3) return format("completed>%d", {recentCutOff()});
            return std::string();
        case PZListTypeSavedSearch: return savedSearchCondition(g);
        case PZListTypeSubtasks: return format("parentid=%d", {std::int64_t{g}});
        default: return std::string();
    }
}

std::string TaskListQuery::filterSQLForSelectionProperties(const ListSelectionProperties& p) {
    return joinedTerms(filterTermsForSelectionProperties(p), " AND ");
}

// The filters on priority, status, subtasks, contexts and tags apply only while that field is
// shown and the list is not itself of that kind. Otherwise they could contradict the list's own
// condition: priority=-1 together with priority>=0 would match nothing.
std::vector<std::string> TaskListQuery::filterTermsForSelectionProperties(const ListSelectionProperties& p) {
    const std::int32_t type = p.displayListType();
    const std::int64_t m = midnight();
    std::vector<std::string> clauses;
    clauses.push_back("assignedUserID=0");

    // This list selects completed tasks, so completed=0 would empty it.
    const bool recentlyCompleted = type == PZListTypeRecent && p.groupID() == 3;
    if (!recentlyCompleted) {
        if (p.shouldFilterCompleted() == 2) {
            clauses.push_back("completed=0");
        } else if (p.shouldFilterCompleted() == 1) {
            // The doubled percent sign leaves a single one for strftime. Its result is text, and
            // SQLite ranks any text above any number, so the multiplication by 1 is needed for a
            // numeric comparison. The completion time is first cut back to the start of its day:
            // with m = 864000 the bound is 259200, so a completion at 300000 becomes 259200 and is
            // hidden, while one at 345600 stays.
            clauses.push_back(format("(completed=0 OR (strftime('%%s', datetime(completed, 'unixepoch', "
                                     "'start of day')) * 1)>%d)",
                                     {m - kWeek}));
        }
    }
    if (p.showPriority() && p.shouldFilterNegative() && type != PZListTypePriority) clauses.push_back("priority>=0");
    if (p.showStatus() && p.shouldFilterDeferred() && type != PZListTypeStatus) clauses.push_back("status<4");
    if (p.shouldFilterSubtasks() && p.showSubtasks() && type != PZListTypeSubtasks) clauses.push_back("parentid=0");

    if (type != PZListTypeDueDate && p.shouldFilterFutureTasks()) {
        // A month counts as thirty days and the extra day covers the last day in full. With
        // hideMonths 1 the bound is m + 2678400; with 0 only tasks due today or earlier pass.
        // Tasks without a due date hold 0 and always pass.
        const std::int64_t hidden = m + std::int64_t{p.hideMonths()} * kThirtyDays + kOneDay;
        if (p.showStartDate()) clauses.push_back(format("startdate<%d", {m + kOneDay}));
        if (p.showDueDate()) {
            clauses.push_back(format("duedate<%d", {hidden}));
            // A task with a nonzero datesig has a tighter bound: it stays hidden until it is due
            // within seven days.
            clauses.push_back(format("(datesig=0 OR duedate<%d)", {m + kWeek}));
        }
    }

    if (p.showContext() && type != PZListTypeContext && p.contextNamesToFilter()) {
        std::vector<std::string> contexts;
        // The entries "3", " 7 " and "x" give (context=3 OR context=7).
        for (const std::string& entry : *p.contextNamesToFilter()) {
            // Context ids only: an entry that is not a whole number is dropped.
            if (auto id = wholeNumber(trimmed(entry))) contexts.push_back(format("context=%d", {std::int64_t{*id}}));
        }
        // With no usable entry no term is added, so the list is left unfiltered rather than
        // emptied. The parentheses keep the OR from splitting the terms joined around it by AND.
        if (!contexts.empty()) clauses.push_back("(" + joinedTerms(contexts, " OR ") + ")");
    }

    if (p.showTag() && type != PZListTypeTag && p.tagNamesToFilter() && !p.tagNamesToFilter()->empty()) {
        bool untagged = false;
        std::vector<std::string> names;
        for (const std::string& entry : *p.tagNamesToFilter()) {
            std::string name = trimmed(entry);
            // The entry "<" stands for tasks without a tag. It cannot go into the name list, so it
            // becomes a test of its own.
            if (name == "<")
                untagged = true;
            else if (!name.empty())
                names.push_back(stringByEscapingSingleQuotes(name));
        }
        // All names share one quoted literal, so "home" and "work" become 'home,work'. Each was
        // escaped before joining.
        std::string list = joinedTerms(names, ",");
        if (!names.empty() && untagged)
            clauses.push_back(format("(SETINTERSECT(TRIM(tag,X'200D0A'),'%@') OR %@)", {list, std::string("tag =''")}));
        else if (!names.empty())
            clauses.push_back(format("(SETINTERSECT(TRIM(tag,X'200D0A'),'%@'))", {list}));
        else if (untagged)
            clauses.push_back("tag =''");
    }
    return clauses;
}

// Condition "folder=5" and filter "assignedUserID=0" give "WHERE folder=5 AND assignedUserID=0";
// two empty texts give a single space, still valid in a statement. The condition gets no
// parentheses here, so an OR at its top level must arrive already enclosed, or the filter would
// bind to the last alternative only.
std::string TaskListQuery::whereClauseForCondition(std::string condition, std::string filter) {
    if (!condition.empty() && !filter.empty()) filter = "AND " + filter;
    if (!condition.empty() || !filter.empty()) condition = "WHERE " + condition;
    return condition + " " + filter;
}

namespace {

DBTable* tasksTable() { return PlinkoraDB::sharedDB().tableWithName("tasks"); }

// Every column of the task but the row id (which the section columns begin
// with), each as "tasks.<column>".
std::string taskColumnsSelectList(const DBTable& table) {
    std::string list;
    const auto& names = table.columnNamesArray();
    // Starting at 1 relies on the table listing its row id column first. The table prefix keeps
    // the names unambiguous when the sort joins other tables.
    for (std::size_t i = 1; i < names.size(); ++i) {
        if (!list.empty()) list += ",";
        list += "tasks." + names[i];
    }
    return list;
}

// The pieces of the SELECT that loads a list.
struct ListStatement {
    // The pieces stay separate because rowsPlacedAlongIndex combines them anew, once without the
    // selection and once without the order.
    std::string selectList;
    std::string where;
    TaskSortSQL sort;

    // The select list is filled in the body because it needs the section columns of the finished
    // sort.
    ListStatement(const ListSelectionProperties& p, const DBTable& table)
        : where(TaskListQuery::whereClauseForCondition(TaskListQuery::conditionSQLForSelectionProperties(p),
                                                        TaskListQuery::filterSQLForSelectionProperties(p))),
          sort(TaskListQuery::sortedFieldsSQLForSelectionProperties(p)) {
        // Every column, cached or not, so that records made for uncached rows come back
        // loaded and no row is loaded again on its own afterwards.
        const std::string columns = taskColumnsSelectList(table);
        selectList = columns.empty() ? sort.caseColumns : format("%@, %@", {columns, sort.caseColumns});
    }
    std::string sql() const { return format("SELECT %@ FROM tasks %@ %@ %@", {selectList, sort.join, where, sort.order}); }
};

}  // namespace

std::string TaskListQuery::listSQLForSelectionProperties(const ListSelectionProperties& p) {
    DBTable* table = tasksTable();
    if (!table) return std::string();
    return ListStatement(p, *table).sql();
}

// The text passed on has no WHERE, and AND leads the tail only when a condition precedes it. The
// recently completed list skips the tail, since completed=0 would make its count 0.
std::uint32_t TaskListQuery::numberOfTasksWithSelectionProperties(const ListSelectionProperties& p) {
    if (p.displayListType() == PZListTypeLocation && p.groupID() == -2) return 0;
    DBTable* table = tasksTable();
    if (!table) return 0;
    std::string condition = conditionSQLForSelectionProperties(p);
    std::string tail;
    if (!(p.displayListType() == PZListTypeRecent && p.groupID() == 3))
        tail = condition.empty() ? "completed=0 AND assignedUserID=0" : "AND completed=0 AND assignedUserID=0";
    return table->countWithConditions(format("%@ %@", {condition, tail}));
}

// Counts open tasks only, even where the filter lets recently completed ones into the list; the
// recently completed list is the exception.
std::uint32_t TaskListQuery::numberOfDisplayedTasksWithSelectionProperties(const ListSelectionProperties& p) {
    DBTable* table = tasksTable();
    if (!table) return 0;
    std::string condition = conditionSQLForSelectionProperties(p);
    std::string filter = filterSQLForSelectionProperties(p);
    if (!condition.empty() && !filter.empty()) filter = "AND " + filter;
    std::string tail;
    if (!(p.displayListType() == PZListTypeRecent && p.groupID() == 3))
        tail = (condition.empty() && filter.empty()) ? "completed=0" : "AND completed=0";
    return table->countWithConditions(format("%@ %@ %@", {condition, filter, tail}));
}

namespace {

// The rows of a list that SQLite reads along an order index (All Tasks,
// Recent, a tag: lists whose selection no other index narrows), fetched in
// the table's own order instead of the index's. Along the index every row is
// fetched by a descent of the table's tree to a place scattered through it,
// which on a long list is most of the list's time; here the keys come in the
// list's order from the index alone, the rows in one pass through the table,
// and each row goes to its key's place: the same rows in the same order (ties
// as the index keeps them). None when the list's selection or its keys would
// not be read along the same index (the plans are asked of the row ids alone,
// a much shorter statement to plan than the list's), or a row has no place:
// then the list's own statement runs.
std::optional<std::vector<std::shared_ptr<DBModelObject>>> rowsPlacedAlongIndex(DBTable& table,
                                                                                const ListStatement& list) {
    // Joined tables could not be left out of the key statement, and without an ORDER BY there is
    // no order to take from an index.
    if (!list.sort.join.empty() || list.sort.order.empty() || !table.databaseDB()) return std::nullopt;
    DBDatabase& db = *table.databaseDB();
    std::lock_guard<std::recursive_mutex> guard(db.lock());   // the statements see one state
    // There is no selection here, so the keys of all tasks come back, including those outside the
    // list. Their places stay empty and are dropped at the end.
    const std::string keysSQL = "SELECT tasks.pk FROM tasks " + list.sort.order;
    const std::optional<std::string> index =
        db.orderIndexOf(format("SELECT tasks.pk FROM tasks %@ %@", {list.where, list.sort.order}));
    // If the key statement uses no order index, its answer is empty and differs from the index
    // found above, so this case falls back too.
    if (!index || db.orderIndexOf(keysSQL) != index) return std::nullopt;
    std::vector<std::uint32_t> keys;
    {
        DBDatabase::Statement statement = db.prepareStatement(keysSQL);
        if (!statement) return std::nullopt;
        while (sqlite3_step(statement.get()) == SQLITE_ROW)
            keys.push_back(static_cast<std::uint32_t>(sqlite3_column_int64(statement.get(), 0)));
    }
    // A key's place: in an array by row id where the ids are about as many
    // as the rows (as they are but after many deletions), else in a map.
    constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();
    const std::uint32_t top = keys.empty() ? 0 : *std::max_element(keys.begin(), keys.end());
    // With 1000 keys the limit is 6096: a highest id of 6000 takes an array of 6001 entries, one
    // of 7000 takes the map. This bounds the memory a few very high ids could claim.
    const bool dense = top <= 2 * keys.size() + 4096;
    std::vector<std::uint32_t> byID;
    std::unordered_map<std::uint32_t, std::uint32_t> byKey;
    if (dense) byID.assign(static_cast<std::size_t>(top) + 1, kNone);
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (dense) byID[keys[i]] = static_cast<std::uint32_t>(i);
        else byKey.emplace(keys[i], static_cast<std::uint32_t>(i));
    }
    // Leaving out the ORDER BY is the point of this function: the order comes from the places
    // instead.
    auto rows = table.findBySQL(format("SELECT %@ FROM tasks %@", {list.selectList, list.where}));
    if (!rows) return std::nullopt;
    // Keys 7, 3, 9 get places 0, 1, 2. If the list holds only 9 and 3, read in any order, place 0
    // stays empty and the result is 3, 9.
    std::vector<std::shared_ptr<DBModelObject>> places(keys.size());
    for (auto& row : *rows) {
        const std::uint32_t id = row->rowid();
        std::uint32_t place = kNone;
        if (dense) place = id < byID.size() ? byID[id] : kNone;
        else if (auto found = byKey.find(id); found != byKey.end()) place = found->second;
        // A row without a place, or one whose place is taken, abandons the whole attempt rather
        // than losing a row; the caller then runs the ordinary statement.
        if (place == kNone || places[place]) return std::nullopt;
        places[place] = std::move(row);
    }
    rows->clear();
    for (auto& row : places)
        if (row) rows->push_back(std::move(row));
    return rows;
}

}  // namespace

std::vector<std::shared_ptr<Task>> TaskListQuery::tasksMatchingSelectionProperties(const ListSelectionProperties& p) {
    DBTable* table = Task::recordTable();
    if (!table) return {};
    const ListStatement list(p, *table);
    auto records = rowsPlacedAlongIndex(*table, list);
    // Runs only when the placed read gave nothing back. If this fails as well, the caller gets an
    // empty list, which looks the same as a list without tasks.
    if (!records) records = table->findBySQL(list.sql());
    if (!records) return {};
    return Task::cast(std::move(*records));
}

std::string TaskListQuery::listSQLForTask(const ListSelectionProperties& p, std::uint32_t rowid) {
    DBTable* table = tasksTable();
    if (!table) return std::string();
    const std::string key = format("tasks.pk=%d", {std::int64_t{static_cast<std::int32_t>(rowid)}});
    std::string condition = conditionSQLForSelectionProperties(p);
    // The condition is enclosed so that the key narrows all of it, even when it contains an OR:
    // folder 5 and task 12 give "(folder=5) AND tasks.pk=12".
    condition = condition.empty() ? key : "(" + condition + ") AND " + key;
    const std::string where = whereClauseForCondition(condition, filterSQLForSelectionProperties(p));
    const TaskSortSQL sort = sortedFieldsSQLForSelectionProperties(p);
    const std::string columns = taskColumnsSelectList(*table);
    const std::string selectList = columns.empty() ? sort.caseColumns : format("%@, %@", {columns, sort.caseColumns});
    // One row needs no ORDER BY, but the joins stay because the section columns may read from the
    // joined tables.
    return format("SELECT %@ FROM tasks %@ %@", {selectList, sort.join, where});
}

TaskListOrder::TaskListOrder(const ListSelectionProperties& p) {
    const TaskSortSQL sort = TaskListQuery::sortedFieldsSQLForSelectionProperties(p);
    // Both texts then stay empty, which compare reads as a list without a sort.
    if (sort.order.empty()) return;
    const std::string pair =
        format("SELECT %@ FROM tasks %@ WHERE tasks.pk IN (?1,?2) %@", {sort.caseColumns, sort.join, sort.order});
    firstByUp_ = pair + ", tasks.pk ASC";
    firstByDown_ = pair + ", tasks.pk DESC";
}

// Runs the pair twice with opposite tie-breaks. For a = 4 and b = 9, a tie puts 4 first in one run
// and 9 in the other, giving 0; if the sort puts 9 first, both runs say 9 and the result is 1.
std::optional<int> TaskListOrder::compare(std::uint32_t a, std::uint32_t b) const {
    if (firstByUp_.empty() || a == b) return std::nullopt;
    DBDatabase& db = PlinkoraDB::sharedDB();
    auto first = [&](const std::string& sql) -> std::optional<std::int64_t> {
        DBDatabase::Statement statement = db.prepareStatement(sql);
        if (!statement) return std::nullopt;
        sqlite3_bind_int64(statement.get(), 1, a);
        sqlite3_bind_int64(statement.get(), 2, b);
        if (sqlite3_step(statement.get()) != SQLITE_ROW) return std::nullopt;
        // Column 0 is the row id because the section columns begin with tasks.pk. It is read
        // before the next step, which moves the statement on to the other row.
        const std::int64_t pk = sqlite3_column_int64(statement.get(), 0);
        // Both tasks must be there.
        if (sqlite3_step(statement.get()) != SQLITE_ROW) return std::nullopt;
        return pk;
    };
    const auto up = first(firstByUp_);
    const auto down = first(firstByDown_);
    if (!up || !down) return std::nullopt;
    if (*up != *down) return 0;   // each comes first only by its row id
    return *up == a ? -1 : 1;
}

bool TaskListQuery::containsTask(std::uint32_t rowid, const ListSelectionProperties& p) {
    if (rowid == 0) return false;
    DBTable* table = Task::recordTable();
    if (!table) return false;
    std::string condition = conditionSQLForSelectionProperties(p);
    // The blanks around the key are needed, because it is appended directly after "AND". The plain
    // column name is enough as this statement has no joins.
    const std::string key = format(" pk=%d ", {std::int64_t{static_cast<std::int32_t>(rowid)}});
    condition = condition.empty() ? key : condition + " AND" + key;
    const std::string where = whereClauseForCondition(condition, filterSQLForSelectionProperties(p));
    auto records = table->findBySQL(format("SELECT %@ FROM tasks %@ %@ %@", {std::string("tasks.pk "), std::string(),
                                                                             where, std::string()}));
    // A failed statement also answers false.
    return records && records->size() == 1;
}

namespace {

const char* const kNoGroup = "<NULL>";

std::string groupText(const Task& task) { return task.firstSortGroup().value_or(kNoGroup); }

// Section texts that differ in any way but composed and decomposed forms start
// a new section (forced ordering); without it, case, accents and width are ignored.
bool sameSection(const std::string& a, const std::string& b, bool forced) {
    // Equal bytes need no conversion to Unicode strings, and neighbouring tasks of one section
    // usually take this way.
    if (a == b) return true;
    unsigned options = SQLiteMath::kCompareCaseInsensitive | SQLiteMath::kCompareDiacriticInsensitive |
                       SQLiteMath::kCompareWidthInsensitive | SQLiteMath::kCompareNonliteral;
    // "Café" and "cafe" form one section without this option and two with it.
    if (forced) options |= SQLiteMath::kCompareForcedOrdering;
    return SQLiteMath::compare(icu::UnicodeString::fromUTF8(a), icu::UnicodeString::fromUTF8(b), options,
                               icu::Locale::getRoot()) == 0;
}

// The list cut into sections: the index of each section's first task.
std::vector<std::size_t> sectionStarts(const std::vector<std::shared_ptr<Task>>& tasks, bool forced) {
    // Each text is compared with the first text of the current section. The group texts A, A, B, A
    // give the starts 0, 2, 3: a text that returns later opens a new section, so the tasks must
    // arrive in list order.
    std::vector<std::size_t> starts;
    std::string current;
    for (std::size_t i = 0; i < tasks.size(); ++i) {
        std::string text = groupText(*tasks[i]);
        // The test for no starts makes the first task open a section whatever its text is.
        if (starts.empty() || !sameSection(text, current, forced)) {
            starts.push_back(i);
            current = std::move(text);
        }
    }
    return starts;
}

// In an alphabetical sort the title carries its text alone; otherwise it also carries the task's
// sort value for the group.
std::shared_ptr<PZGroupTitle> titleOf(const Task& task, bool alpha) {
    return alpha ? PZGroupTitle::groupTitleWithTitle(groupText(task))
                 : PZGroupTitle::groupTitleWithTitle(groupText(task), task.group1SortValue());
}

}  // namespace

std::vector<std::shared_ptr<PZGroupTitle>> TaskListQuery::groupTitlesMatchingSelectionProperties(
    const ListSelectionProperties& p) {
    auto tasks = tasksMatchingSelectionProperties(p);
    const bool alpha = ObjectListTree::isAlphaSortForProperties(p);
    std::vector<std::shared_ptr<PZGroupTitle>> titles;
    for (std::size_t start : sectionStarts(tasks, true)) titles.push_back(titleOf(*tasks[start], alpha));
    return titles;
}

std::vector<std::shared_ptr<PZGroupTitle>> TaskListQuery::groupTitlesWithSelectionProperties(
    const ListSelectionProperties& p, const std::string& pattern) {
    auto tasks = tasksMatchingSelectionProperties(p);
    const bool alpha = ObjectListTree::isAlphaSortForProperties(p);
    std::vector<std::size_t> starts = sectionStarts(tasks, true);
    std::vector<std::shared_ptr<PZGroupTitle>> titles;
    for (std::size_t s = 0; s < starts.size(); ++s) {
        // A section ends where the next begins, the last one at the end of the list.
        const std::size_t end = s + 1 < starts.size() ? starts[s + 1] : tasks.size();
        for (std::size_t i = starts[s]; i < end; ++i) {
            if (tasks[i]->matchesPattern(pattern)) {
                // The title comes from the section's first task, not from the one that matched, so
                // it equals the title the unfiltered function gives. One match is enough, hence
                // the break, which also prevents a second title for the section.
                titles.push_back(titleOf(*tasks[starts[s]], alpha));
                break;
            }
        }
    }
    return titles;
}

std::optional<PZObjectPath> TaskListQuery::pzObjectPathForTaskMatchingSelectionProperties(
    const ListSelectionProperties& p, std::uint32_t rowid) {
    auto tasks = tasksMatchingSelectionProperties(p);
    // The section starts at -1 because the first task always opens one and raises it to 0. In the
    // texts A, A, B the third task is at section 1, row 0.
    std::int32_t section = -1, row = 0;
    std::string current;
    for (std::size_t i = 0; i < tasks.size(); ++i) {
        std::string text = groupText(*tasks[i]);
        // Compared without forced ordering, so "Home" directly followed by "home" stays in one
        // section and the row count runs on.
        if (i == 0 || !sameSection(text, current, false)) {
            ++section;
            row = 0;
            current = text;
        }
        if (tasks[i]->rowid() == rowid) {
            // The path carries this task's own group text, which may differ in case or accents
            // from the text that opened the section.
            PZObjectPath path = PZObjectPath::pzObjectPathForRowID(static_cast<std::int32_t>(rowid), text);
            path.setTableIndexPath(platform::IndexPath::indexPathForRow(row, section));
            return path;
        }
        ++row;
    }
    return std::nullopt;
}
