// The SQL functions and collations on a real SQLite connection.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "store/SQLiteMath.hpp"

namespace {

// Runs SQL text on an in-memory SQLite connection set up by installSQLiteExtensions and compares
// what comes back, as text, with the expected text. Each test has its own fixture object and so
// starts with an empty database. The function and operator tests send tables of statements through
// scalar, while the collation tests first fill a table with exec and read it back in order with
// column. The index test sets an index's order against direct calls of SQLiteMath::compare, and
// the last test parses collation names without a connection.
class SQLiteMathTest : public ::testing::Test {
protected:
    // A failed assertion here makes GoogleTest skip the test body but still run TearDown.
    void SetUp() override {
        ASSERT_EQ(sqlite3_open(":memory:", &db_), SQLITE_OK);
        ASSERT_EQ(SQLiteMath::installSQLiteExtensions(db_), SQLITE_OK);
    }
    // sqlite3_close refuses to close a connection that has unfinalized statements, so each helper
    // must finalize what it prepared. Closing a null handle does nothing.
    void TearDown() override { sqlite3_close(db_); }

    // The single value of a one-row SELECT as text ("NULL" for NULL), or
    // "ERROR: <message>" when the statement fails.
    std::string scalar(const std::string& sql) {
        sqlite3_stmt* statement = nullptr;
        // A failed prepare leaves the statement null, so this early return has nothing to
        // finalize.
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
            return std::string("ERROR: ") + sqlite3_errmsg(db_);
        }
        std::string result;
        // Just the first row is read. A SELECT without rows also ends in the error branch, because
        // its step gives SQLITE_DONE.
        int step = sqlite3_step(statement);
        if (step == SQLITE_ROW) {
            // SQLite converts numbers to text here, which is why the tests expect "1" for an
            // integer and "90.0" for a real.
            const unsigned char* text = sqlite3_column_text(statement, 0);
            result = text ? reinterpret_cast<const char*>(text) : "NULL";
        } else {
            result = std::string("ERROR: ") + sqlite3_errmsg(db_);
        }
        // The text belongs to the statement, so it has to be copied into result before this call
        // frees it.
        sqlite3_finalize(statement);
        return result;
    }

    // Returns the first column of each row in result order. A step that fails ends the loop just
    // as the last row does, so an error while running shows up only as missing values.
    std::vector<std::string> column(const std::string& sql) {
        std::vector<std::string> values;
        sqlite3_stmt* statement = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr), SQLITE_OK) << sqlite3_errmsg(db_);
        while (sqlite3_step(statement) == SQLITE_ROW) {
            const unsigned char* text = sqlite3_column_text(statement, 0);
            values.push_back(text ? reinterpret_cast<const char*>(text) : "NULL");
        }
        sqlite3_finalize(statement);
        return values;
    }

    // The assertion returns from exec alone: the calling test is marked as failed but carries on
    // with its next line.
    void exec(const std::string& sql) {
        char* error = nullptr;
        ASSERT_EQ(sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
    }

    sqlite3* db_ = nullptr;
};

// The expected text is in the form scalar returns, so "NULL" and "ERROR: ..." are valid
// expectations.
struct Case {
    const char* sql;
    const char* expected;
};

TEST_F(SQLiteMathTest, SetIntersectComparesTrimmedItemsIgnoringCase) {
    // 'wor' against 'work' shows that whole items are compared, not prefixes. NULL on either side
    // gives NULL, whereas an empty list gives 0.
    const Case cases[] = {
        {"SELECT setintersect('work, home', 'HOME')", "1"},
        {"SELECT setintersect('work', 'wor')", "0"},
        {"SELECT setintersect('', 'x')", "0"},
        {"SELECT setintersect(NULL, 'x')", "NULL"},
        {"SELECT setintersect('x', NULL)", "NULL"},
        {"SELECT setintersect('a,,b', ',')", "0"},                 // empty items never match
        {"SELECT setintersect(' \r\nred\n', 'blue, RED ')", "1"},  // blanks and line ends trimmed
        {"SELECT setintersect('\tred', 'red')", "0"},              // tabs are not trimmed
        {"SELECT setintersect('Straße', 'STRASSE')", "0"},         // lengths differ
        {"SELECT setintersect('ÉTÉ', 'été')", "1"},
    };
    for (const auto& c : cases) EXPECT_EQ(scalar(c.sql), c.expected) << c.sql;
}

TEST_F(SQLiteMathTest, TrigonometryAndNulls) {
    // Rounding to six places hides the last-bit errors of the conversion to radians and back.
    EXPECT_EQ(scalar("SELECT round(degrees(radians(90)), 6)"), "90.0");
    // acos(0) is half of pi, so its double must equal 180 degrees in radians; the SQL comparison
    // itself yields 1.
    EXPECT_EQ(scalar("SELECT round(acos(0) * 2, 6) = round(radians(180), 6)"), "1");
    EXPECT_EQ(scalar("SELECT round(sin(radians(30)), 6)"), "0.5");
    EXPECT_EQ(scalar("SELECT round(cos(0), 6)"), "1.0");
    EXPECT_EQ(scalar("SELECT round(tan(radians(45)), 6)"), "1.0");
    EXPECT_EQ(scalar("SELECT cos(NULL)"), "NULL");
    // The distance expression of the location lists: 0 for the same place.
    EXPECT_EQ(scalar("SELECT round((acos(sin(radians(52.1))*sin(radians(52.1))+cos(radians(52.1))*cos(radians(52.1))"
                     "*cos(radians((4.3)-4.3)))*6371000), 3)"),
              "0.0");
}

TEST_F(SQLiteMathTest, UpperAndLowerMapUnicodeAndComposeTheResult) {
    const Case cases[] = {
        {"SELECT upper('straße')", "STRASSE"},
        {"SELECT lower('ÉCOLE')", "école"},
        {"SELECT upper('e' || char(769))", "É"},   // e + combining acute, composed
        {"SELECT upper(NULL)", "NULL"},
        {"SELECT lower(NULL)", "NULL"},
        {"SELECT upper(12)", "12"},
    };
    for (const auto& c : cases) EXPECT_EQ(scalar(c.sql), c.expected) << c.sql;
}

TEST_F(SQLiteMathTest, LikeMatchesWithBacktrackingIgnoringCase) {
    // In 'mississippi' the first 'iss' is followed by 'issippi', so the second % has to take
    // 'issi' before 'ppi' fits. In 'abab' the first 'ab' leaves text over, so the match must be
    // tried again two characters later.
    const Case cases[] = {
        {"SELECT 'abc' LIKE 'AB%'", "1"},
        {"SELECT 'Ábc' LIKE 'a%'", "0"},      // accents are not ignored
        {"SELECT 'abab' LIKE '%ab'", "1"},    // the last occurrence is found
        {"SELECT 'abc' LIKE '%b%'", "1"},
        {"SELECT 'abc' LIKE 'a_c'", "1"},
        {"SELECT 'abc' LIKE 'a_'", "0"},
        {"SELECT 'aaa' LIKE '%a%a%a%'", "1"},
        {"SELECT 'aa' LIKE '%a%a%a%'", "0"},
        {"SELECT 'mississippi' LIKE '%iss%ppi'", "1"},
        {"SELECT '' LIKE '%'", "1"},
        {"SELECT '' LIKE '_'", "0"},
        {"SELECT 'e' || char(769) || 'x' LIKE '_x'", "1"},   // one composed character
        {"SELECT 'é' LIKE 'e' || char(769)", "1"},            // composed and decomposed forms
        {"SELECT 'ÉTÉ' LIKE 'été'", "1"},
        {"SELECT '10%' LIKE '10!%' ESCAPE '!'", "1"},
        {"SELECT '100' LIKE '10!%' ESCAPE '!'", "0"},
        {"SELECT NULL LIKE 'a%'", "NULL"},
        {"SELECT 'a' LIKE NULL", "NULL"},
        {"SELECT 'a' LIKE 'a' ESCAPE NULL", "NULL"},
        {"SELECT 'a' LIKE 'a' ESCAPE 'xy'", "ERROR: CF implementation ESCAPE expression must be single character"},
        {"SELECT 'a' LIKE 'a!' ESCAPE '!'", "ERROR: LIKE or GLOB CF implementation found escape character at end of pattern"},
    };
    for (const auto& c : cases) EXPECT_EQ(scalar(c.sql), c.expected) << c.sql;
}

TEST_F(SQLiteMathTest, GlobMatchesCaseSensitivelyWithSets) {
    // A ] directly after the opening bracket is a member of the set, so '[]x]' holds ] and x while
    // '[]' is still unclosed. A - just before the closing bracket stands for itself.
    const Case cases[] = {
        {"SELECT 'b' GLOB '[a-c]'", "1"},
        {"SELECT 'd' GLOB '[^a-c]'", "1"},
        {"SELECT 'b' GLOB '[^a-c]'", "0"},
        {"SELECT ']' GLOB '[]x]'", "1"},
        {"SELECT '-' GLOB '[a-]'", "1"},
        {"SELECT 'ABC' GLOB 'abc'", "0"},
        {"SELECT 'abab' GLOB '*ab'", "1"},
        {"SELECT 'abc' GLOB 'a?c'", "1"},
        {"SELECT 'xyz' GLOB '*[y]*'", "1"},
        {"SELECT NULL GLOB '*'", "NULL"},
        {"SELECT 'a' GLOB '[a'", "ERROR: LIKE or GLOB CF implementation found unclosed character set"},
        {"SELECT 'a' GLOB '[^'", "ERROR: LIKE or GLOB CF implementation found unclosed character set after negation"},
        {"SELECT 'a' GLOB '[]'", "ERROR: LIKE or GLOB CF implementation found unclosed character set after escaped ]"},
    };
    for (const auto& c : cases) EXPECT_EQ(scalar(c.sql), c.expected) << c.sql;
}

TEST_F(SQLiteMathTest, NocaseOrdersEmptyFirstAndIgnoresCase) {
    exec("CREATE TABLE t(name TEXT)");
    exec("INSERT INTO t VALUES ('Zebra'), ('apple'), ('')");
    // Plain byte order would put "Zebra" before "apple", since capital letters have the lower
    // codes.
    EXPECT_EQ(column("SELECT name FROM t ORDER BY name COLLATE NOCASE"), (std::vector<std::string>{"", "apple", "Zebra"}));
    // Equality ignores case, so names stay unique regardless of letter case.
    EXPECT_EQ(scalar("SELECT count(*) FROM t WHERE name='ZEBRA' COLLATE NOCASE"), "1");
    // An explicit COLLATE on one operand governs the whole comparison. Here ß equals SS, unlike in
    // setintersect, which gives 0 for the same two words.
    EXPECT_EQ(scalar("SELECT 'Straße' = 'STRASSE' COLLATE NOCASE"), "1");
    EXPECT_EQ(scalar("SELECT 'é' = 'É' COLLATE NOCASE"), "1");
    EXPECT_EQ(scalar("SELECT 'é' = 'e' COLLATE NOCASE"), "0");
}

TEST_F(SQLiteMathTest, NocaseIsAConsistentOrderForAnIndex) {
    // Mixed scripts, cases, accents, decomposed forms and ASCII: an index
    // built on NOCASE must agree with a sort by the same comparison.
    std::vector<std::string> words = {"apple", "Apple", "APPLE", "äpple", "a" "\xCC\x88" "pple", "Zebra", "zebra",
                                      "straße", "STRASSE", "Strasse", "ǅ", "ǆ", "Ǆ", "ß", "ss", "SS", "ﬀ", "ff",
                                      "éclair", "Éclair", "eclair", "İstanbul", "istanbul", "ω", "Ω", "", "1", "10",
                                      "9", "_", "~", "\xF0\x9F\x98\x80", "k", "K", "\xE2\x84\xAA"};
    // The fixed seed makes the shuffles repeat from run to run with the same standard library.
    std::mt19937 random(7);
    exec("CREATE TABLE t(name TEXT)");
    // The 35 words go in 20 times, each time in another order, which makes 700 rows with many
    // equal keys.
    for (int round = 0; round < 20; ++round) {
        std::shuffle(words.begin(), words.end(), random);
        for (const auto& w : words) {
            sqlite3_stmt* statement = nullptr;
            sqlite3_prepare_v2(db_, "INSERT INTO t VALUES (?)", -1, &statement, nullptr);
            sqlite3_bind_text(statement, 1, w.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_step(statement);
            sqlite3_finalize(statement);
        }
    }
    exec("CREATE INDEX t_name ON t(name COLLATE NOCASE)");
    // The check walks the index and gives the single row "ok" if its entries are in order and
    // match the table.
    EXPECT_EQ(scalar("PRAGMA integrity_check"), "ok");
    // INDEXED BY makes the statement fail if the index cannot be used, so it cannot quietly turn
    // into a sort.
    auto viaIndex = column("SELECT name FROM t INDEXED BY t_name ORDER BY name COLLATE NOCASE");
    ASSERT_EQ(viaIndex.size(), words.size() * 20);
    // Every neighbour pair is in order, and every search through the index finds its rows.
    for (std::size_t i = 1; i < viaIndex.size(); ++i) {
        // Zero is allowed because equal keys such as "apple" and "APPLE" stand next to each other.
        EXPECT_LE(SQLiteMath::compare(icu::UnicodeString::fromUTF8(viaIndex[i - 1]), icu::UnicodeString::fromUTF8(viaIndex[i]),
                                      SQLiteMath::kCompareCaseInsensitive, icu::Locale::getRoot()),
                  0);
    }
    for (const auto& w : words) {
        std::string quoted;
        // Doubles single quotes for the SQL literal. Going byte by byte is fine in UTF-8, where no
        // byte of a longer character equals an ASCII quote.
        for (char c : w) quoted += (c == '\'') ? std::string("''") : std::string(1, c);
        // The scan compares every row with the word, while the seek below relies on the index
        // order to skip rows. The counts agree only if the comparison orders the words
        // consistently.
        std::string viaScan = scalar("SELECT count(*) FROM t NOT INDEXED WHERE name = '" + quoted + "' COLLATE NOCASE");
        std::string viaSeek = scalar("SELECT count(*) FROM t INDEXED BY t_name WHERE name = '" + quoted + "' COLLATE NOCASE");
        EXPECT_EQ(viaScan, viaSeek) << w;
    }
}

TEST_F(SQLiteMathTest, CollationNeededBuildsCollationsFromTheirNames) {
    exec("CREATE TABLE t(name TEXT)");
    exec("INSERT INTO t VALUES ('b'), ('A'), ('c'), ('file10'), ('file9')");
    EXPECT_EQ(column("SELECT name FROM t WHERE name NOT LIKE 'file%' ORDER BY name COLLATE nocase_reverse"),
              (std::vector<std::string>{"c", "b", "A"}));
    // Digits compare as numbers, 9 before 10; character by character "file10" would come first.
    EXPECT_EQ(column("SELECT name FROM t WHERE name LIKE 'file%' ORDER BY name COLLATE numeric"),
              (std::vector<std::string>{"file9", "file10"}));
    EXPECT_EQ(column("SELECT name FROM t WHERE name NOT LIKE 'file%' ORDER BY name COLLATE localized_nocase"),
              (std::vector<std::string>{"A", "b", "c"}));
    // The name yields no collation, so the statement already fails at prepare, with SQLite's own
    // message.
    EXPECT_EQ(scalar("SELECT 'a' = 'b' COLLATE unknown_words"), "ERROR: no such collation sequence: unknown_words");
}

TEST(SQLiteMathNames, CollationNameWords) {
    bool reverse = false, recognised = false;
    // The words are recognised in either letter case, and "reverse" is reported through the
    // pointer instead of in the returned options.
    EXPECT_EQ(SQLiteMath::optionsForCollationName("LOCALIZED_NOCASE_reverse", &reverse, &recognised),
              SQLiteMath::kCompareLocalized | SQLiteMath::kCompareCaseInsensitive);
    EXPECT_TRUE(reverse);
    EXPECT_TRUE(recognised);
    // recognised is still true from the call before, so the false below must have been written by
    // this one.
    EXPECT_EQ(SQLiteMath::optionsForCollationName("rtrim_x", &reverse, &recognised), 0u);
    EXPECT_FALSE(recognised);
}

}  // namespace
