/*
 * Builds a record class name in two steps: the table name's words are capitalized and joined, then
 * the result is singularized.
 */
#include "store/DBFieldNames.hpp"

#include <cctype>

#include "values/Inflection.hpp"

DBFieldNames& DBFieldNames::sharedDBFieldNames() {
    // Never deleted, so the reference stays usable during static destruction.
    static DBFieldNames* shared = new DBFieldNames();
    return *shared;
}

std::string DBFieldNames::className(const std::string& tableName) const {
    return Inflection::sharedInflection().singularize(capitalizeWords(tableName));
}

std::string DBFieldNames::capitalizeWords(const std::string& text, bool upperFirst) {
    std::string name = text.size() > 500 ? text.substr(0, 500) : text;
    std::string result;
    result.reserve(name.size());
    bool upperNext = upperFirst;
    for (char c : name) {
        if (c == '_') {
            // Set even when `upperFirst` is false: _foo__bar gives FooBar either way.
            upperNext = true;
            continue;
        }
        // toupper is undefined for negative char values, hence the unsigned cast.
        result.push_back(upperNext ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c);
        upperNext = false;
    }
    return result;
}
