#pragma once
// Table names to the names of the record classes that store their rows.

#include <string>

class DBFieldNames {
public:
    static DBFieldNames& sharedDBFieldNames();

    // Underscores dropped, the first letter and each letter after an
    // underscore upper-cased, then the singular: tasks -> Task,
    // queuedDeletes -> QueuedDelete, savedSearches -> SavedSearch.
    std::string className(const std::string& tableName) const;

    // At most the first 500 bytes, underscores dropped, each letter after an
    // underscore upper-cased, and the first letter too when `upperFirst`.
    static std::string capitalizeWords(const std::string& name, bool upperFirst = true);

private:
    DBFieldNames() = default;
};
