/*
 * Builds the SQL that counts tasks and notes for the badge lists, runs it, and turns the rows into
 * pairs of displayed and total counts. A plan function takes a snapshot of the list settings, gets
 * condition and filter text from the task list queries and wraps them in conditional sums under
 * column names. The matching read function looks its numbers up by those same names, so a name
 * changed in one half must change in the other. The plan is the only thing handed from one half to
 * the other: planForFamily comes first, then runPlan with its result.
 */
#include "services/PZBadgeCountQueries.hpp"

#include <cmath>
#include <unordered_map>

#include "lists/ListSelectionProperties.hpp"
#include "lists/PZItemDescriptor.hpp"
#include "lists/SavedSearch.hpp"
#include "lists/TaskGroupLists.hpp"
#include "lists/TaskListQuery.hpp"
#include "shell/PZPrefs.hpp"
#include "store/DBDatabase.hpp"
#include "store/Tag.hpp"
#include "store/TextTools.hpp"
#include "values/PZValueText.hpp"

namespace {

// Begins with a space because select() appends it straight after the last column.
constexpr const char* kOpenOwnTasks = " FROM tasks WHERE completed=0 AND assignedUserID=0";
// Seconds in seven days: 7 * 24 * 3600.
constexpr std::int64_t kWeek = 604800;

// Reads the subtask preference at the moment of the call, which is why it is called while planning
// and not while reading rows.
ListSelectionProperties snapshot(std::int32_t listType, std::int32_t groupID) {
    return ListSelectionProperties::selectionProperties(listType, groupID, PZPrefs::usingSubtasks());
}

// Takes the properties by value: the group id is set on the copy, so the caller can use one
// snapshot for list after list.
std::string condition(ListSelectionProperties p, std::int32_t groupID) {
    p.setGroupID(groupID);
    return TaskListQuery::conditionSQLForSelectionProperties(p);
}

std::string filter(const ListSelectionProperties& p) { return TaskListQuery::filterSQLForSelectionProperties(p); }

// The filter without one of its terms, joined as the filter joins them; empty
// when nothing is left.
std::string filterWithout(const ListSelectionProperties& p, const std::string& term) {
    // Terms are compared as whole texts, so a term goes only when it is spelled exactly like the
    // argument. Terms A, "status<4" and B without "status<4" give "A AND B".
    std::string rest;
    for (const std::string& t : TaskListQuery::filterTermsForSelectionProperties(p)) {
        if (t == term) continue;
        if (!rest.empty()) rest += " AND ";
        rest += t;
    }
    return rest;
}

// "(a) AND (b)"; "(a)" alone when b is empty.
std::string both(const std::string& a, const std::string& b) {
    // The parentheses keep an OR inside either text from mixing with the AND that joins them.
    return b.empty() ? "(" + a + ")" : "(" + a + ") AND (" + b + ")";
}

// ", SUM(CASE WHEN <condition> THEN 1 ELSE 0 END) AS <name>"
std::string sum(const std::string& condition, const std::string& name) {
    // Over zero rows SQL's SUM yields NULL, not 0; column() reads that as 0, so an empty table
    // still gives a proper count.
    return "SUM(CASE WHEN " + condition + " THEN 1 ELSE 0 END) AS " + name;
}

// Puts commas between the columns only; the FROM text has to bring its own leading space.
std::string select(const std::vector<std::string>& columns, const std::string& from) {
    std::string sql = "SELECT ";
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (i) sql += ", ";
        sql += columns[i];
    }
    return sql + from;
}

std::string number(std::int64_t n) { return std::to_string(n); }

// A missing or NULL column reads as 0.
std::int32_t column(const platform::Value& row, const std::string& name) {
    // Ids and counts alike are narrowed to 32 bits here.
    return static_cast<std::int32_t>(row[name].integerValue());
}

// The two-count constructor leaves the group id at 0, so keyed families go through this to have
// the pair carry its own id.
PZBadgeCounts pair(std::int32_t displayed, std::int32_t total, std::int32_t groupID) {
    PZBadgeCounts counts(displayed, total);
    counts.setGroupID(groupID);
    return counts;
}

// --- plans --------------------------------------------------------------------------------------

void planMain(PZCountPlan& plan) {
    // The FROM clause has no WHERE, so each sum carries the open and own-task tests itself. One
    // scan of the table then yields the six numbers of the three lists.
    std::vector<std::string> columns;
    const std::pair<std::int32_t, const char*> lists[] = {
        {PZListTypeAllTasks, "total"}, {PZListTypeHotlist, "hotlist"}, {PZListTypeStarred, "star"}};
    for (const auto& [type, name] : lists) {
        auto p = snapshot(type, 0);
        const std::string q = TaskListQuery::conditionSQLForSelectionProperties(p);
        columns.push_back(sum("(" + q + ") AND completed=0 AND assignedUserID=0", name));
        // With an empty filter both() returns just "(q)", and the displayed count equals the
        // total. The name "star" gives the columns "star" and "starDisplayed", which readMain asks
        // for.
        columns.push_back(sum(both(q, filter(p)) + " AND completed=0 AND assignedUserID=0", std::string(name) + "Displayed"));
    }
    plan.statements.push_back(select(columns, " FROM tasks"));
}

void planGroup(PZCountPlan& plan) {
    const char* key = TaskGroupLists::groupColumnForListType(plan.listType);
    // A list type without a group column leaves the plan without statements. runPlan makes the
    // same check, so the result then stays unusable.
    if (!key) return;
    const std::string k = key;
    auto p = snapshot(plan.listType, -1);
    const std::string q = TaskListQuery::conditionSQLForSelectionProperties(p);
    const std::string f = filter(p);
    // One row per group value found among the open own tasks; a group with no such task gets no
    // row and so no entry in the result.
    plan.statements.push_back(select({k, sum("(" + q + ")", "total"), sum(both(q, f), "totalDisplayed")},
                                     std::string(kOpenOwnTasks) + " GROUP BY " + k));
    // Without GROUP BY this gives a single row even when no task matches. "Any" uses the list's
    // condition, while "none" tests the group column for 0 directly.
    plan.statements.push_back(select({sum("(" + q + ")", "totalAny"), sum(both(q, f), "displayedAny"),
                                      sum("(" + k + "=0)", "totalNone"), sum(both(k + "=0", f), "displayedNone")},
                                     kOpenOwnTasks));
}

void planTag(PZCountPlan& plan) {
    auto p = snapshot(PZListTypeTag, 0);
    // One row per task instead of a sum: the tag column can hold several tags in one text, so the
    // splitting and adding up are left to readTags.
    plan.statements.push_back("SELECT tag, CASE WHEN (" + filter(p) + ") THEN 1 ELSE 0 END AS displayed" +
                              kOpenOwnTasks);
    // These are the tags that can receive counts; readTags ignores a tag text's pieces that are
    // not among them.
    plan.tags = Tag::dictionaryOfTags();
}

// One list of a family: its group id and the names of its two columns.
struct Column {
    std::int32_t group;
    std::string total, displayed;
};

// The group number goes into the list's condition and the two names become column names, so the
// three values of an entry belong together.
std::vector<Column> dueDateColumns() {
    return {{-1, "totalAny", "displayedAny"},         {0, "totalNone", "displayedNone"},
            {1, "totalOverdue", "displayedOverdue"},  {2, "totalToday", "displayedToday"},
            {3, "totalTomorrow", "displayedTomorrow"}, {4, "total7", "displayed7"},
            {5, "total30", "displayed30"},            {6, "totalStarted", "displayedStarted"}};
}

// Here -1 is a priority of its own, not the "any" list. Priority -1 uses totalPriority0 and
// priority 3 uses totalPriority4, which keeps a minus sign out of the column names.
std::vector<Column> priorityColumns() {
    std::vector<Column> columns;
    // Numbered from 0: priority -1 is in the columns numbered 0.
    for (std::int32_t p = -1; p <= 3; ++p)
        columns.push_back({p, "totalPriority" + number(p + 1), "displayedPriority" + number(p + 1)});
    return columns;
}

std::vector<Column> statusColumns() {
    std::vector<Column> columns{{-1, "totalAny", "displayedAny"}, {0, "totalNone", "displayedNone"}};
    // Statuses 1 to 10 plus "any" and "none" make twelve lists, hence 24 sums in one statement.
    for (std::int32_t s = 1; s <= 10; ++s) columns.push_back({s, "totalStatus" + number(s), "displayedStatus" + number(s)});
    return columns;
}

std::vector<Column> recentColumns() {
    return {{1, "totalAdded", "displayedAdded"}, {2, "totalModified", "displayedModified"},
            {3, "totalCompleted", "displayedCompleted"}};
}

// Used both to write the statement and to read its row, which keeps the names in step. Families
// outside these four get an empty list, which would leave bucketStatement with no columns to
// select.
std::vector<Column> columnsOf(PZCountFamily family) {
    switch (family) {
        case PZCountFamily::DueDate: return dueDateColumns();
        case PZCountFamily::Priority: return priorityColumns();
        case PZCountFamily::Status: return statusColumns();
        case PZCountFamily::Recent: return recentColumns();
        default: return {};
    }
}

// The statement of a family of lists of one list type, each list's condition
// that of the snapshot with the list's group id, its displayed count also
// passing `filter`; `open(group)` is added to both sums of a list.
std::string bucketStatement(PZCountFamily family, const ListSelectionProperties& p, const std::string& filter,
                            const std::string& from, std::string (*open)(std::int32_t) = nullptr) {
    std::vector<std::string> columns;
    for (const Column& c : columnsOf(family)) {
        // For status 2 the pair becomes sums over "(q)" as totalStatus2 and over "(q) AND
        // (filter)" as displayedStatus2. Any extra text follows the closing parenthesis, so it
        // must start with " AND".
        const std::string q = condition(p, c.group);
        const std::string extra = open ? open(c.group) : std::string();
        columns.push_back(sum("(" + q + ")" + extra, c.total));
        columns.push_back(sum(both(q, filter) + extra, c.displayed));
    }
    return select(columns, from);
}

void planDueDate(PZCountPlan& plan) {
    // The group id given here serves only the filter, which is built once for the whole family;
    // condition() replaces it for each list.
    auto p = snapshot(PZListTypeDueDate, 0);
    // The statement keeps to the user's own tasks itself.
    plan.statements.push_back(bucketStatement(plan.family, p, filterWithout(p, "assignedUserID=0"), kOpenOwnTasks));
}

void planPriority(PZCountPlan& plan) {
    auto p = snapshot(PZListTypePriority, -1);
    plan.statements.push_back(bucketStatement(plan.family, p, filter(p), kOpenOwnTasks));
}

void planStatus(PZCountPlan& plan) {
    auto p = snapshot(PZListTypeStatus, 0);
    // Statuses run up to 10. If "status<4" stayed in the filter, a list for status 5 would always
    // display 0.
    plan.statements.push_back(bucketStatement(plan.family, p, filterWithout(p, "status<4"), kOpenOwnTasks));
}

void planRecent(PZCountPlan& plan) {
    auto p = snapshot(PZListTypeRecent, 0);
    // Added and modified count open tasks; completed ones are the third list.
    auto open = [](std::int32_t group) { return group == 3 ? std::string() : std::string(" AND completed=0"); };
    // "completed=0" is left out of both the WHERE and the filter, since the completed list would
    // otherwise count nothing. The lambda puts it back for groups 1 and 2.
    plan.statements.push_back(bucketStatement(plan.family, p, filterWithout(p, "completed=0"),
                                              " FROM tasks WHERE assignedUserID=0", open));
}

// One statement per saved search: its own tasks, completed or not (a search
// may look for completed tasks); a search without a condition is not counted.
void planSavedSearch(PZCountPlan& plan) {
    for (const auto& search : SavedSearch::savedSearchObjectsList()) {
        const auto id = static_cast<std::int32_t>(search->rowid());
        auto p = snapshot(PZListTypeSavedSearch, id);
        const std::string q = TaskListQuery::conditionSQLForSelectionProperties(p);
        // Skipped before either vector grows, so statement i and searchIDs[i] stay a matching
        // pair.
        if (q.empty()) continue;
        // The WHERE already applies the condition, so "total" counts every row scanned. A search
        // that matches nothing gives NULL sums, read as 0.
        plan.statements.push_back(select({sum(both(q, filter(p)), "displayed"), sum("(" + q + ")", "total")},
                                         " FROM tasks WHERE (" + q + ")"));
        plan.searchIDs.push_back(id);
    }
}

// Being an aggregate without GROUP BY, this returns one row holding 0 for an empty table.
void planNotebook(PZCountPlan& plan) { plan.statements.push_back("SELECT count(pk) AS total FROM notebook"); }

void planNotebookFolder(PZCountPlan& plan) {
    // The group of folder 0 comes back with a total of 0 and is passed over by the reader; its
    // real count is totalNone in the next statement.
    plan.statements.push_back("SELECT folder, " + sum("folder!=0", "total") + " FROM notebook GROUP BY folder");
    plan.statements.push_back("SELECT " + sum("folder!=0", "totalAny") + ", " + sum("folder=0", "totalNone") +
                              " FROM notebook");
}

void planNotebookRecent(PZCountPlan& plan) {
    // The limit is fixed when the plan is built, not when it runs. A clock of 1000000.7 gives
    // 1000000 - 604800 = 395200, and a note dated exactly 395200 is not counted because the test
    // is strict.
    const std::int64_t since = static_cast<std::int64_t>(std::trunc(pzvalues::systemNow())) - kWeek;
    plan.statements.push_back("SELECT " + sum("dateadd>" + number(since), "totalAdded") + ", " +
                              sum("datemod>" + number(since), "totalModified") + " FROM notebook");
}

// --- reading ------------------------------------------------------------------------------------

// The one row of a statement that must give exactly one, or null.
const platform::Value* oneRow(const platform::Array& rows) { return rows.size() == 1 ? &rows[0] : nullptr; }

void readMain(const platform::Array& rows, PZCountResult& r) {
    const platform::Value* row = oneRow(rows);
    // Without its row the pairs keep their unknown value of -1 and usable stays false.
    if (!row) return;
    // Both numbers are kept because the hidden pair is their difference: total 12 and displayed 9
    // give 3 hidden tasks.
    const std::int32_t total = column(*row, "total"), displayed = column(*row, "totalDisplayed");
    r.allTasks = PZBadgeCounts(displayed, total);
    r.hotlist = PZBadgeCounts(column(*row, "hotlistDisplayed"), column(*row, "hotlist"));
    r.starred = PZBadgeCounts(column(*row, "starDisplayed"), column(*row, "star"));
    // The open tasks that the filters hide.
    r.hidden = PZBadgeCounts(0, total - displayed);
    r.usable = true;
}

void readGroup(const char* key, const platform::Array& grouped, const platform::Array& anyNone, PZCountResult& r) {
    for (const platform::Value& row : grouped) {
        const std::int32_t id = column(row, key);
        // Rows of group 0 are skipped here, as the "none" pair comes from the second statement.
        if (id != 0) r.byGroup[id] = pair(column(row, "totalDisplayed"), column(row, "total"), id);
    }
    // If this row is absent, only the keys -1 and 0 are left out; the per-group pairs stand and
    // the result is still usable.
    if (const platform::Value* row = oneRow(anyNone)) {
        r.byGroup[-1] = pair(column(*row, "displayedAny"), column(*row, "totalAny"), -1);
        r.byGroup[0] = pair(column(*row, "displayedNone"), column(*row, "totalNone"), 0);
    }
    r.usable = true;
}

// The keys of one tag text: its pieces between ", ", lower-cased.
std::vector<std::string> tagKeys(const std::string& text) {
    // "Home, Work" gives "home" and "work", while "a,b" without the space stays one key. An empty
    // text would give one empty key, so the caller handles untagged tasks before coming here.
    std::vector<std::string> keys;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find(", ", start);
        keys.push_back(texttools::lowercase(text.substr(start, end == std::string::npos ? std::string::npos : end - start)));
        if (end == std::string::npos) break;
        // Steps over both characters of the separator.
        start = end + 2;
    }
    return keys;
}

void readTags(const platform::Array& rows, const PZCountsByTag& start, PZCountResult& r) {
    // Counts on a copy, as the plan is const. Tags that no task uses keep their starting (0, 0).
    r.byTag = start;
    std::int32_t anyTotal = 0, anyDisplayed = 0, noneTotal = 0, noneDisplayed = 0;
    // Few distinct tag texts among many tasks: each is split and lower-cased once.
    std::unordered_map<std::string, std::vector<PZBadgeCounts*>> pairsOfText;
    for (const platform::Value& row : rows) {
        const std::string& text = row["tag"].string();
        const std::int32_t d = row["displayed"].string() == "1" ? 1 : 0;
        if (text.empty()) {
            ++noneTotal;
            noneDisplayed += d;
            continue;
        }
        // A task counts once here however many tags it has: "home, work" adds 1 to "any tag" and 1
        // to each of the two tags.
        ++anyTotal;
        anyDisplayed += d;
        auto found = pairsOfText.find(text);
        if (found == pairsOfText.end()) {
            std::vector<PZBadgeCounts*> pairs;
            for (const std::string& key : tagKeys(text)) {
                auto it = r.byTag.find(key);
                // Storing pointers works because std::map does not move its elements when others
                // are inserted; a container that relocates them would leave these dangling.
                if (it != r.byTag.end()) pairs.push_back(&it->second);
            }
            found = pairsOfText.emplace(text, std::move(pairs)).first;
        }
        for (PZBadgeCounts* counts : found->second) {
            counts->setTotal(counts->total() + 1);
            counts->setDisplayed(counts->displayed() + d);
        }
    }
    // With no rows, the "any" and "no tag" keys are not written, yet the result is still marked
    // usable with the tags at their starting counts.
    if (!rows.empty()) {
        r.byTag[kAnyTagKey] = pair(anyDisplayed, anyTotal, -1);
        r.byTag[kNoTagKey] = pair(noneDisplayed, noneTotal, 0);
    }
    r.usable = true;
}

void readBuckets(PZCountFamily family, const platform::Array& rows, PZCountResult& r) {
    const platform::Value* row = oneRow(rows);
    if (!row) return;
    // Values are looked up by name, so the order of columns in the statement does not matter.
    for (const Column& c : columnsOf(family)) r.byGroup[c.group] = pair(column(*row, c.displayed), column(*row, c.total), c.group);
    r.usable = true;
}

void readSavedSearches(const std::vector<platform::Array>& rows, const std::vector<std::int32_t>& ids,
                       PZCountResult& r) {
    // Position links a result to its search. One that lacks its single row is left out without
    // affecting the others, and having no searches at all is still a usable result.
    for (std::size_t i = 0; i < rows.size() && i < ids.size(); ++i) {
        if (const platform::Value* row = oneRow(rows[i]))
            r.byGroup[ids[i]] = pair(column(*row, "displayed"), column(*row, "total"), ids[i]);
    }
    r.usable = true;
}

void readNotebookFolders(const platform::Array& grouped, const platform::Array& anyNone, PZCountResult& r) {
    for (const platform::Value& row : grouped) {
        const std::int32_t id = column(row, "folder");
        // Notes have no filtered count, so displayed is -1; folder 0 is left to the second
        // statement, as in readGroup.
        if (id != 0) r.byGroup[id] = pair(-1, column(row, "total"), id);
    }
    if (const platform::Value* row = oneRow(anyNone)) {
        r.byGroup[-1] = pair(-1, column(*row, "totalAny"), -1);
        r.byGroup[0] = pair(-1, column(*row, "totalNone"), 0);
    }
    r.usable = true;
}

void readNotebookRecent(const platform::Array& rows, PZCountResult& r) {
    const platform::Value* row = oneRow(rows);
    if (!row) return;
    // Ids 1 and 2 mean added and modified, the same numbers as in recentColumns().
    r.byGroup[1] = pair(-1, column(*row, "totalAdded"), 1);
    r.byGroup[2] = pair(-1, column(*row, "totalModified"), 2);
    r.usable = true;
}

}  // namespace

PZCountPlan PZBadgeCountQueries::planForFamily(PZCountFamily family, std::int32_t listType) {
    PZCountPlan plan;
    plan.family = family;
    // Kept in the plan because runPlan needs it to find the group column's name again.
    plan.listType = listType;
    switch (family) {
        case PZCountFamily::Main: planMain(plan); break;
        case PZCountFamily::Group: planGroup(plan); break;
        case PZCountFamily::Tag: planTag(plan); break;
        case PZCountFamily::DueDate: planDueDate(plan); break;
        case PZCountFamily::Priority: planPriority(plan); break;
        case PZCountFamily::Status: planStatus(plan); break;
        case PZCountFamily::Recent: planRecent(plan); break;
        case PZCountFamily::SavedSearch: planSavedSearch(plan); break;
        case PZCountFamily::Notebook: planNotebook(plan); break;
        case PZCountFamily::NotebookFolder: planNotebookFolder(plan); break;
        case PZCountFamily::NotebookRecent: planNotebookRecent(plan); break;
    }
    return plan;
}

PZCountResult PZBadgeCountQueries::runPlan(DBDatabase& db, const PZCountPlan& plan) {
    PZCountResult r;
    std::vector<platform::Array> rows;
    // Each statement adds one entry, in plan order, so positions in rows match positions in
    // plan.statements.
    for (const std::string& sql : plan.statements) rows.push_back(db.findBySQL(sql));
    // Stands in for results the plan does not have, so both references below can be bound even for
    // an empty plan. They point into rows, which no longer grows after the loop.
    static const platform::Array kNone;
    const platform::Array& first = rows.empty() ? kNone : rows[0];
    const platform::Array& second = rows.size() < 2 ? kNone : rows[1];
    switch (plan.family) {
        case PZCountFamily::Main: readMain(first, r); break;
        case PZCountFamily::Group:
            if (const char* key = TaskGroupLists::groupColumnForListType(plan.listType)) readGroup(key, first, second, r);
            break;
        case PZCountFamily::Tag: readTags(first, plan.tags, r); break;
        case PZCountFamily::DueDate:
        case PZCountFamily::Priority:
        case PZCountFamily::Status:
        case PZCountFamily::Recent: readBuckets(plan.family, first, r); break;
        // Takes the whole vector, since this family has one statement per search and not a fixed
        // one or two.
        case PZCountFamily::SavedSearch: readSavedSearches(rows, plan.searchIDs, r); break;
        case PZCountFamily::Notebook:
            if (const platform::Value* row = oneRow(first)) {
                r.notebook = PZBadgeCounts(-1, column(*row, "total"));
                r.usable = true;
            }
            break;
        case PZCountFamily::NotebookFolder: readNotebookFolders(first, second, r); break;
        case PZCountFamily::NotebookRecent: readNotebookRecent(first, r); break;
    }
    return r;
}
