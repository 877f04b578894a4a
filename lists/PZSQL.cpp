/*
 * Assembles one SELECT from parts that the build steps leave in shared members: the condition, the
 * selected columns, the joins and the ORDER BY terms. The selection snapshot has to be loaded
 * first, since the condition and the sort both read it. sqlForNotebookPages() then clears the
 * parts, sets the condition, lets the sort step for the stored code add its group column, order
 * and join, and glues everything together. The notebook flag switches column names between the
 * notebook and the task tables.
 */
#include "lists/PZSQL.hpp"

#include "shell/PZLocalization.hpp"
#include "shell/PZPrefs.hpp"
#include "lists/PZItemDescriptor.hpp"
#include "lists/TaskListQuery.hpp"
#include "platform/Clock.hpp"
#include "store/DBDatabase.hpp"
#include "store/Tag.hpp"
#include "store/StringSQL.hpp"
#include "values/PZDate.hpp"

namespace {

constexpr std::int64_t kDay = 86400;

std::string number(std::int64_t value) { return std::to_string(static_cast<std::int32_t>(value)); }

// A localized label, ready to stand inside a quoted SQL literal.
std::string label(const std::string& english) {
    // Escaping comes after translation, because the translated text may itself hold an apostrophe:
    // "Aujourd'hui" becomes "Aujourd''hui" and cannot end the literal early.
    return stringByEscapingSingleQuotes(PZLocalization::localizedString(english));
}

std::string dateLabel(int selector) {
    return stringByEscapingSingleQuotes(PZDate::localizedDescriptionForDueDateSelector(selector));
}

std::string joined(const std::vector<std::string>& parts, const char* separator) {
    std::string text;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        // The separator goes before every part but the first, so a single part stands alone and no
        // list ends in a stray comma.
        if (i) text += separator;
        text += parts[i];
    }
    return text;
}

// The seven-day cut-off of the recent lists, in true seconds since 1970.
std::int64_t recentCutoff() {
    return static_cast<std::int64_t>(platform::Clock::shared().now() - 604800.0);
}

// The range is half open: from is included and to is not, so a task due exactly at midnight
// belongs to the day that starts then and not to both. A due date of 0 means none and is kept out.
std::string dueBetween(std::int64_t from, std::int64_t to) {
    return "duedate!=0 AND duedate>=" + number(from) + " AND duedate<" + number(to);
}

// The sort codes a notebook list offers; any other stored code sorts by title.
std::int32_t notebookSortCode(std::int32_t code) {
    switch (code) {
        case PZSortFolder:
        case PZSortTitle:
        case PZSortDateAdded:
        case PZSortDateModified:
            return code;
        default:
            return PZSortTitle;
    }
}

}  // namespace

void PZSQL::loadNotebookPropertiesForType(std::int32_t listType, std::int32_t groupID) {
    // This replaces the whole snapshot, so it has to run before the two setters below; the other
    // way round, their notebook preferences would be lost.
    loadTaskPropertiesForType(listType, groupID);
    properties_.setSortFieldFirst(static_cast<std::int32_t>(PZPrefs::noteSortPreference()));
    properties_.setSortFieldFirstDirection(static_cast<std::int32_t>(PZPrefs::notebookSortDirection()));
}

void PZSQL::loadTaskPropertiesForType(std::int32_t listType, std::int32_t groupID) {
    // The show-subtasks flag is read from the old snapshot while the argument is evaluated, before
    // the assignment overwrites it. It is the one setting carried over here.
    properties_ = ListSelectionProperties::selectionProperties(listType, groupID, properties_.showSubtasks());
}

std::uint32_t PZSQL::numberOfNotebookPages() {
    DBTable* table = DBDatabase::sharedDB().tableWithName("notebook");
    // A result of 0 can mean an empty table or no table of that name.
    return table ? table->countWithConditions("") : 0;
}

std::string PZSQL::sortDirectionSQLForComparisonResult(std::int32_t direction) {
    return TaskListQuery::sortDirectionSQLForComparisonResult(direction);
}

// Resets the parts of the statement but leaves properties_ alone, because the snapshot is loaded
// before the build that calls this. Level 0 makes sortDirection() use the first field's direction.
void PZSQL::clear() {
    orderByArray_.clear();
    caseStatementsArray_.clear();
    joinArray_.clear();
    filters_.clear();
    where_.clear();
    sortName_.clear();
    level_ = 0;
    notebook_ = false;
}

std::string PZSQL::sqlForNotebookPages() {
    clear();
    // Must follow clear(), which resets the flag, and precede the condition and sort steps, which
    // choose column names by it.
    notebook_ = true;
    sortName_ = "sortGroup1";
    // The fixed columns come first; the sort step appends the group column after them, so the
    // positions of these three stay the same for each sort.
    caseStatementsArray_ = {"notebook.pk", "notebook.name", "notebook.note"};
    conditionSQL();
    sortForLevel(1);
    // Pages with equal folder or date are ordered by title. Codes that fall back to title need no
    // second term, as they already sort by it. The table name is required because the folders join
    // brings in another name column.
    if (notebookSortCode(properties_.sortFieldFirst()) != PZSortTitle) {
        orderByArray_.push_back("notebook.name COLLATE NOCASE ASC");
    }
    std::string order = orderByArray_.empty() ? "" : "ORDER BY " + joined(orderByArray_, ",");
    // The keyword is added only when there is a condition; a selection without one lists all
    // pages.
    if (!where_.empty()) where_ = "WHERE " + where_;
    return "SELECT " + joined(caseStatementsArray_, ",") + " FROM notebook " + joined(joinArray_, " ") + " " +
           where_ + " " + filters_ + " " + order;
}

const std::string& PZSQL::conditionSQL() {
    const std::int32_t type = properties_.displayListType();
    const std::int32_t g = properties_.groupID();
    const std::int64_t m = PZDate::unixTimeOfMidnightToday();
    const std::string id = number(g);
    std::string condition;
    switch (type) {
        case PZListTypeFolder:
        case PZListTypeNotebookFolder:
            // Group -1 takes rows in any folder, -2 adds no condition at all, and other ids match
            // exactly, so 0 finds the rows without a folder.
            if (g == -1) condition = "folder!=0";
            else if (g != -2) condition = "folder=" + id;
            break;
        case PZListTypeAllTasks:
            condition = notebook_ ? "notebook.pk>0" : "tasks.pk>0";
            break;
        case PZListTypeRecent:
        case PZListTypeRecentNotes: {
            const std::uint32_t scope = properties_.scope();
            const std::string cutoff = number(recentCutoff());
            // Scope 1 uses the notebook column names and scope 0 the task ones. A higher scope
            // leaves the condition empty for groups 1 and 2, while group 3 ignores the scope.
            if (g == 1 && scope <= 1) condition = (scope == 1 ? "dateadd>" : "date_added>") + cutoff;
            else if (g == 2 && scope <= 1) condition = (scope == 1 ? "datemod>" : "modified>") + cutoff;
            else if (g == 3) condition = "completed>" + cutoff;
            break;
        }
        case PZListTypeContext:
            condition = g == -1 ? "context!=0" : "context=" + id;
            break;
        case PZListTypeGoal:
            condition = g == -1 ? "goal!=0" : "goal=" + id;
            break;
        case PZListTypeDueDate:
            switch (g) {
                case 0: condition = "duedate=0"; break;
                case -1: condition = "duedate!=0"; break;
                // Overdue here means due before today's midnight. The cases below count in days
                // from that midnight: 2 is today, 3 is tomorrow, and 4 and 5 cover 7 and 30 days
                // with today as the first.
                case 1: condition = "duedate!=0 AND duedate<" + number(m); break;
                case 2: condition = dueBetween(m, m + kDay); break;
                case 3: condition = dueBetween(m + kDay, m + 2 * kDay); break;
                case 4: condition = dueBetween(m, m + 7 * kDay); break;
                case 5: condition = dueBetween(m, m + 30 * kDay); break;
                case 6: condition = "startdate!=0 AND startdate<" + number(m + kDay); break;
                default: break;
            }
            break;
        case PZListTypePriority:
            condition = "priority=" + id;
            break;
        case PZListTypeTag:
            if (g == -1) {
                condition = "tag!=''";
            } else if (g == 0) {
                condition = "tag=''";
            } else {
                // SETINTERSECT is not built into SQLite, so the connection running this statement
                // needs it registered. An id without a tag gives an empty name instead of failing.
                condition = "SETINTERSECT(TRIM(tag,X'200D0A'),'" +
                            stringByEscapingSingleQuotes(Tag::findNameOfTagWithID(g).value_or("")) + "')";
            }
            break;
        case PZListTypeStatus:
            condition = g == -1 ? "status!=0" : "status=" + id;
            break;
        case PZListTypeStarred:
            condition = "starred=1";
            break;
        case PZListTypeLocation:
            condition = (g == -1 || g == -2) ? "location!=0" : "location=" + id;
            break;
        case PZListTypeHotlist: {
            // One matching term is enough. With a hotlist due date of 3, the second term takes
            // tasks due before midnight three days after today's, so today, the next two days and
            // anything overdue.
            std::vector<std::string> terms = {
                "priority>=" + number(properties_.hotlistPriority()),
                "(datesig=0 AND duedate!=0 AND duedate<" + number(m + properties_.hotlistDueDate() * kDay) + ")",
                "(datesig>0 AND duedate<" + number(m + kDay) + ")"};
            if (properties_.hotlistStar() == 1) terms.push_back("starred=1");
            if (properties_.hotlistStatus() == 1) terms.push_back("status=1");
            // The parentheses are needed because AND binds tighter than OR; without them a
            // completed task could match through one of the later terms.
            condition = "completed=0 AND startdate<" + number(m + kDay) + " AND (" + joined(terms, " OR ") + ")";
            break;
        }
        case PZListTypeSubtasks:
            condition = "parentid=" + id;
            break;
        default:
            break;
    }
    where_ = std::move(condition);
    return where_;
}

void PZSQL::sortForLevel(std::int32_t level) {
    // Set before the sort step runs, since that step uses it as the alias of the group column and,
    // for folders, in ORDER BY.
    sortName_ = "sortGroup" + std::to_string(level);
    switch (level) {
        case 1: sortSQL(properties_.sortFieldFirst()); break;
        case 2: sortSQL(properties_.sortFieldSecond()); break;
        case 3: sortSQL(properties_.sortFieldThird()); break;
        default: sortSQL(PZSortImportance); break;
    }
}

void PZSQL::sortSQL(std::int32_t sortCode) {
    // Applies the same fallback as the title check in sqlForNotebookPages(), so the two agree on
    // which codes mean title.
    if (notebook_) sortCode = notebookSortCode(sortCode);
    switch (sortCode) {
        case PZSortFolder: sortForFolder(); break;
        case PZSortTitle: sortForAlpha(); break;
        case PZSortDateAdded: sortForDateAdded(); break;
        case PZSortDateModified: sortForDateModified(); break;
        default: break;   // task lists are sorted by the task list query
    }
}

// Levels count from 0 here, unlike in sortForLevel(): 0 is the first sort field. A manually sorted
// subtask list has its own direction, and levels past the third are ascending.
std::string PZSQL::sortDirection() const {
    std::int32_t direction;
    switch (level_) {
        case 0:
            direction = properties_.sortSubtasksManually() && properties_.displayListType() == PZListTypeSubtasks
                            ? properties_.sortFieldManualDirection()
                            : properties_.sortFieldFirstDirection();
            break;
        case 1: direction = properties_.sortFieldSecondDirection(); break;
        case 2: direction = properties_.sortFieldThirdDirection(); break;
        default: return "ASC";
    }
    return sortDirectionSQLForComparisonResult(direction);
}

void PZSQL::sortForFolder() {
    const std::string r = sortDirection();
    if (properties_.sortFoldersManually()) {
        // Folders without a position count as 999999: positions 5, none and 2 come out ascending
        // as 2, 5, none. The name then keeps folders that share a position apart.
        orderByArray_.push_back("CASE WHEN ord ISNULL THEN 999999 ELSE ord END " + r + ", " + sortName_ +
                                " COLLATE NOCASE " + r);
    } else {
        orderByArray_.push_back(sortName_ + " COLLATE NOCASE " + r);
    }
    // The mark is part of the sorted text, so it decides where the rows without a folder name land
    // among the named folders.
    caseStatementsArray_.push_back("CASE WHEN folders.name ISNULL THEN '" + std::string(kSortLastMark) +
                                   label("No Folder") + "' ELSE folders.name END AS " + sortName_);
    // A left join keeps rows whose folder has no match; an inner join would drop them from the
    // list.
    joinArray_.push_back("LEFT JOIN folders ON folder=folders.pk");
}

void PZSQL::sortForAlpha() {
    orderByArray_.push_back(std::string(notebook_ ? "name" : "title") + " COLLATE NOCASE " + sortDirection());
    std::string lastFirst = "'";  // appended: GCC 12 at -O2 misreports "literal" + string&& (-Wrestrict)
    // The group text is a constant, so a title sort puts all rows into one section.
    lastFirst.append(kSortLastMark).append("' AS ").append(sortName_);
    caseStatementsArray_.push_back(std::move(lastFirst));
}

void PZSQL::sortForDateAdded() {
    const std::string r = sortDirection();
    // Tasks added in the same second are ordered by key, which keeps their order stable.
    orderByArray_.push_back(notebook_ ? "dateadd " + r : "date_added " + r + ", tasks.pk " + r);
    sortForDateColumn(notebook_ ? "dateadd" : "date_added");
}

void PZSQL::sortForDateModified() {
    orderByArray_.push_back(std::string(notebook_ ? "datemod " : "modified ") + sortDirection());
    sortForDateColumn(notebook_ ? "datemod" : "modified");
}

void PZSQL::sortForDateColumn(const char* column) {
    const std::int64_t m = PZDate::unixTimeOfMidnightToday();
    const std::string c = column;
    // CASE stops at the first match, so the limits must run from oldest to newest. With m =
    // 10000000 they are 7408000, 9395200, 9913600 and m; a row at 9900000 fails the first two and
    // gets label 9. Today and anything later fall to the ELSE.
    caseStatementsArray_.push_back("CASE WHEN " + c + "<" + number(m - 30 * kDay) + " THEN '" + dateLabel(11) +
                                   "' WHEN " + c + "<" + number(m - 7 * kDay) + " THEN '" + dateLabel(10) +
                                   "' WHEN " + c + "<" + number(m - kDay) + " THEN '" + dateLabel(9) + "' WHEN " + c +
                                   "<" + number(m) + " THEN '" + dateLabel(8) + "' ELSE '" + dateLabel(2) + "' END AS " +
                                   sortName_);
}
