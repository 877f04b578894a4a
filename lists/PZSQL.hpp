#pragma once
// The SELECT of a notebook-page list: which pages the list shows (its
// condition), the text that groups them into sections (the `sortGroup1`
// column the list tree reads) and their order. A builder is short-lived: the
// notebook finders make one per query, load a selection snapshot into it and
// ask it for the SQL, on the calling thread.
//
// Identifiers come from this builder's own vocabulary; numbers are written
// as numbers; the one outside text (a tag name) and the localized labels
// enter only inside quoted literals with their single quotes doubled.

#include <cstdint>
#include <string>
#include <vector>

#include "lists/ListSelectionProperties.hpp"

class PZSQL {
public:
    PZSQL() = default;
    static PZSQL pzsql() { return PZSQL(); }

    // The snapshot of a notebook list: the list type as given (notebook bit
    // included), the group id, the present show-subtasks flag; first sort
    // field and direction from the notebook sort preferences.
    void loadNotebookPropertiesForType(std::int32_t listType, std::int32_t groupID);
    // The same, keeping the list sort preferences.
    void loadTaskPropertiesForType(std::int32_t listType, std::int32_t groupID);
    const ListSelectionProperties& properties() const { return properties_; }
    ListSelectionProperties& properties() { return properties_; }
    void setProperties(const ListSelectionProperties& properties) { properties_ = properties; }

    // Builds the statement of a notebook-page list from a cleared builder.
    std::string sqlForNotebookPages();

    // The number of rows of the notebook table.
    static std::uint32_t numberOfNotebookPages();
    // "ASC" for -1, "DESC" for 1, the empty text otherwise.
    static std::string sortDirectionSQLForComparisonResult(std::int32_t direction);

    void clear();

    // --- the steps of the build ---------------------------------------------------
    // Sets `where` from the snapshot's list type and group id; returns it.
    const std::string& conditionSQL();
    // Level 1, 2 or 3: the group column sortGroup<level> for that sort field.
    void sortForLevel(std::int32_t level);
    // The ORDER BY terms, group column and join of a sort code.
    void sortSQL(std::int32_t sortCode);
    // The direction text of the present level.
    std::string sortDirection() const;

    void sortForFolder();
    void sortForAlpha();
    void sortForDateAdded();
    void sortForDateModified();

    const std::vector<std::string>& orderByArray() const { return orderByArray_; }
    const std::vector<std::string>& caseStatementsArray() const { return caseStatementsArray_; }
    const std::vector<std::string>& joinArray() const { return joinArray_; }
    const std::string& filters() const { return filters_; }
    const std::string& where() const { return where_; }
    const std::string& sortName() const { return sortName_; }
    std::int32_t level() const { return level_; }
    bool notebook() const { return notebook_; }

private:
    // The same CASE over a date column, bucketed by days before today.
    void sortForDateColumn(const char* column);

    std::vector<std::string> orderByArray_;
    std::vector<std::string> caseStatementsArray_;
    std::vector<std::string> joinArray_;
    std::string filters_;
    std::string where_;
    ListSelectionProperties properties_;
    std::string sortName_;
    std::int32_t level_ = 0;
    bool notebook_ = false;
};
