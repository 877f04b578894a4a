// Class names of tables, accessor names, the type vocabulary and
// the text services for SQL, XML, URLs and HTML.

#include <gtest/gtest.h>

#include "store/DBColumn.hpp"
#include "store/DBFieldNames.hpp"
#include "store/DBTable.hpp"
#include "store/StringSQL.hpp"

namespace {

// Each name goes through both entry points, which have to agree. A final "s" is dropped and an
// underscore raises the next letter, so "queued_deletes" and "queuedDeletes" both give
// "QueuedDelete"; "notebook" has no "s" to lose.
TEST(DBFieldNames, ClassNamesOfTables) {
    const std::pair<const char*, const char*> cases[] = {
        {"tasks", "Task"},         {"folders", "Folder"},       {"notebook", "Notebook"},
        {"queuedDeletes", "QueuedDelete"}, {"savedSearches", "SavedSearch"}, {"prefs", "Pref"},
        {"locations", "Location"}, {"contexts", "Context"},     {"goals", "Goal"},
        {"queued_deletes", "QueuedDelete"}, {"widgets", "Widget"},
    };
    for (const auto& [table, cls] : cases) {
        EXPECT_EQ(DBFieldNames::sharedDBFieldNames().className(table), cls) << table;
        EXPECT_EQ(DBTable::getClassName(table), cls) << table;
    }
}

// An underscore is removed and the letter after it raised. A closing "_id" becomes "ID", as in
// "user_id", while a bare "id" stays as it is and the "id" inside "_id_x" is only capitalised.
TEST(DBColumn, AccessorNames) {
    const std::pair<const char*, const char*> cases[] = {
        {"duedate", "duedate"},         {"entered_at", "enteredAt"}, {"calendar_identifier", "calendarIdentifier"},
        {"user_id", "userID"},          {"assignedUserID", "assignedUserID"}, {"has_file", "hasFile"},
        {"id", "id"},                   {"_id_x", "IdX"},            {"", ""},
    };
    for (const auto& [column, accessor] : cases) EXPECT_EQ(DBColumn::generateAccessorName(column), accessor) << column;
    // Accessor names are capped at 500 characters, so 600 go in and 500 come out.
    EXPECT_EQ(DBColumn::generateAccessorName(std::string(600, 'a')).size(), 500u);
}

// Case does not matter and a length in brackets is ignored. A word that is not in the vocabulary
// falls back to text, and that includes "INT" and the empty type.
TEST(DBColumn, TypeVocabulary) {
    const std::pair<const char*, int> cases[] = {
        {"INTEGER", DBColumn::kInteger}, {"CHAR(255)", DBColumn::kChar},   {"FLOAT(10,6)", DBColumn::kFloat},
        {"TEXT", DBColumn::kText},       {"timestamp", DBColumn::kTime},   {"VARCHAR(3)", DBColumn::kVarchar},
        {"boolean", DBColumn::kBoolean}, {"binary", DBColumn::kBinary},    {"real", DBColumn::kReal},
        {"INT", DBColumn::kText},        {"", DBColumn::kText},            {"double precision", DBColumn::kDouble},
    };
    for (const auto& [type, index] : cases) EXPECT_EQ(DBColumn("c", type).typeIndex(), index) << type;
}

// The match is exact, so "( )" with a space is not found. A literal that is never closed runs to
// the end of the text and hides what follows.
TEST(StringSQL, TextOutsideQuotedLiterals) {
    const struct {
        const char* sql;
        bool found;
    } cases[] = {
        {"()", true},
        {"(a = 1 AND ())", true},
        {"('a') OR ()", true},
        {"(title = '()')", false},
        {"(title LIKE '%()%' ESCAPE '\\')", false},
        {"(title = 'it''s ()')", false},   // a doubled quote stays inside
        {"(title = 'it''s') AND ()", true},
        {"('never closed ()", false},
        {"( )", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(sqlContainsOutsideLiterals(c.sql, "()"), c.found) << c.sql;
}

TEST(StringSQL, QuotesXmlUrlsAndHtml) {
    EXPECT_EQ(stringByEscapingSingleQuotes("it's \"x\""), "it''s \"x\"");
    EXPECT_EQ(sqlQuotedLiteral("O'Brien'); DROP TABLE tasks; --"), "'O''Brien''); DROP TABLE tasks; --'");
    // The length 13 has to be given because the text holds a zero byte, at which a plain C string
    // would end. Tab, newline and carriage return stay; the form feed and the bytes 0 and 1 go.
    EXPECT_EQ(stringByRemovingInvalidXMLCharacters(std::string("a\tb\nc\rd\fe\0f\x01g", 13)), "a\tb\nc\rdefg");
    EXPECT_EQ(stringByRemovingInvalidXMLCharacters("été"), "été");
    EXPECT_EQ(stringByRemovingInvalidXMLCharacters(""), "");
    // Separators such as & = ; / ? pass unchanged, while the space, the percent sign and each
    // UTF-8 byte of é are escaped.
    EXPECT_EQ(stringByEncodingStringForURL("a b&c=d;e/f?g%é"), "a%20b&c=d;e/f?g%25%C3%A9");
    EXPECT_EQ(stringByDecodingStringForURL("a%20b%C3%A9%2"), std::optional<std::string>("a bé%2"));
    // The byte FF never occurs in UTF-8, so there is no text to return. The cut-off "%2" above is
    // merely kept as it stands.
    EXPECT_EQ(stringByDecodingStringForURL("%FF"), std::nullopt);
    EXPECT_EQ(stringByTranslatingNewlinesForHTML("one\ntwo"), "one<br/>two");
    EXPECT_EQ(stringByTranslatingNewlinesForHTML(""), "");
}

}  // namespace
