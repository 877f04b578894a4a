#pragma once
// The SQL of every task list: a selection snapshot (list type, group id, the
// user's filters and sort fields) becomes
//   - the condition, which selects the list itself (folder 5, due today, the hotlist);
//   - the filter, the user's filters that hide tasks in every list, and the
//     restriction to the user's own tasks;
//   - the sort half (section columns, joins with the group tables, ORDER BY).
// The condition and filter texts are reused by the count statements, the
// location counts and the tag index: each is built by one function here.
//
// Text from outside (tag names) enters these texts only through
// stringByEscapingSingleQuotes, inside a quoted literal; numbers only through
// numeric conversion (context ids included); identifiers only from the code's
// own vocabulary. No state: every call reads the snapshot and today's
// midnight afresh, on any thread; statements are serialised by the database lock.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lists/ListSelectionProperties.hpp"
#include "lists/PZObjectPath.hpp"

class Task;
class PZGroupTitle;

// The sort half of a list statement.
struct TaskSortSQL {
    std::string caseColumns;   // the section columns of the select list, beginning with "tasks.pk"
    std::string join;          // the LEFT JOIN clauses, possibly empty
    std::string order;         // "ORDER BY ...", or empty
};

class TaskListQuery {
public:
    TaskListQuery() = delete;

    // --- conditions and filters ------------------------------------------------
    // The condition of the list, possibly the empty text.
    static std::string conditionSQLForSelectionProperties(const ListSelectionProperties& p);
    // The filter text; it always holds at least "assignedUserID=0".
    static std::string filterSQLForSelectionProperties(const ListSelectionProperties& p);
    // The terms of the filter text, in order ("assignedUserID=0" first); the
    // filter text is these joined by " AND ". A term holding OR is parenthesised.
    static std::vector<std::string> filterTermsForSelectionProperties(const ListSelectionProperties& p);
    // "WHERE <condition> <filter>" as the list statements join them ("AND" before a
    // filter that follows a condition; "WHERE " alone before a filter without one).
    static std::string whereClauseForCondition(std::string condition, std::string filter);

    // --- sorting ------------------------------------------------------------------
    static TaskSortSQL sortedFieldsSQLForSelectionProperties(const ListSelectionProperties& p);
    // "ASC" for -1, "DESC" for 1, the empty text otherwise.
    static std::string sortDirectionSQLForComparisonResult(std::int32_t result);

    // --- running ----------------------------------------------------------------------
    // The SELECT that loads a list: every column of the task and the section columns.
    static std::string listSQLForSelectionProperties(const ListSelectionProperties& p);
    // The list's tasks in display order, each carrying its section values.
    static std::vector<std::shared_ptr<Task>> tasksMatchingSelectionProperties(const ListSelectionProperties& p);
    // Whether the task with this row id belongs to the list as displayed; NO for row id 0.
    static bool containsTask(std::uint32_t rowid, const ListSelectionProperties& p);
    // The number of open tasks of the list, the user's filters ignored (a badge's total).
    static std::uint32_t numberOfTasksWithSelectionProperties(const ListSelectionProperties& p);
    // The number of tasks the list displays.
    static std::uint32_t numberOfDisplayedTasksWithSelectionProperties(const ListSelectionProperties& p);

    // --- sections ------------------------------------------------------------------------
    // The section titles of the list, in list order.
    static std::vector<std::shared_ptr<PZGroupTitle>> groupTitlesMatchingSelectionProperties(
        const ListSelectionProperties& p);
    // The titles of the sections holding at least one task that matches the pattern.
    static std::vector<std::shared_ptr<PZGroupTitle>> groupTitlesWithSelectionProperties(
        const ListSelectionProperties& p, const std::string& pattern);
    // The section and row of a task in the list; none when it is not in the list.
    static std::optional<PZObjectPath> pzObjectPathForTaskMatchingSelectionProperties(
        const ListSelectionProperties& p, std::uint32_t rowid);

    // --- one task of a list ------------------------------------------------------------
    // The list's statement narrowed to one task: its row, as the list reads it, when the list holds it.
    static std::string listSQLForTask(const ListSelectionProperties& p, std::uint32_t rowid);
};

// The order of two tasks in a list, by the list's own ORDER BY run on the
// two rows alone (so SQLite's collations, NULLs and expressions decide, as
// for the whole list). Built once for a snapshot, asked for many pairs.
class TaskListOrder {
public:
    explicit TaskListOrder(const ListSelectionProperties& p);
    // -1 when `a` comes before `b`, 1 when after, 0 when the sort ties them
    // (the list then holds them in the order its query happens to read
    // them); none when it cannot tell (a list without a sort, a task not found).
    std::optional<int> compare(std::uint32_t a, std::uint32_t b) const;

private:
    // The two rows in the list's order, ties broken by row id up and down.
    std::string firstByUp_, firstByDown_;
};
