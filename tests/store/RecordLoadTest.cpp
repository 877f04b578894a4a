// Rows reaching records: a statement's result columns are worked out once and
// its cells reach the fields as their boxed values would; cached rows take the
// computed values of each row.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>
#include <limits>
#include <tuple>

#include "StoreFixture.hpp"
#include "Widget.hpp"
#include "store/DBTable.hpp"

namespace {

// A cell whose text stays alive with it.
struct TextCell {
    std::string text;
    DBCell::Type type;
    DBCell cell() const { return DBCell{type, 0, 0, text}; }
};

DBCell cellOf(DBCell::Type type, std::int64_t integer, double real = 0) { return DBCell{type, integer, real, {}}; }

std::vector<DBCell> sampleCells(const std::vector<TextCell>& texts) {
    using Type = DBCell::Type;
    std::vector<DBCell> cells = {
        DBCell{},
        cellOf(Type::Integer, 0),
        cellOf(Type::Integer, -5),
        cellOf(Type::Integer, 3000000000),
        cellOf(Type::Integer, std::numeric_limits<std::int64_t>::min()),
        cellOf(Type::Real, 0, 2.7),
        cellOf(Type::Real, 0, -1e30),
        cellOf(Type::Real, 0, 0.0),
        cellOf(Type::Bool, 0),
        cellOf(Type::Bool, 1),
    };
    for (const TextCell& text : texts) cells.push_back(text.cell());
    return cells;
}

template <class T>
void expectSameAsValue(const std::vector<DBCell>& cells, const char* type) {
    for (const DBCell& cell : cells) {
        EXPECT_EQ(RecordProperty::fromCell<T>(cell), RecordProperty::fromValue<T>(cell.value()))
            << type << " from " << cell.value().description();
    }
}

TEST(RecordCellTest, CellsConvertAsTheirValues) {
    const std::vector<TextCell> texts = {
        {"", DBCell::Type::Text},         {"12abc", DBCell::Type::Text}, {"YES", DBCell::Type::Text},
        {"1300000000.5", DBCell::Type::Text}, {"-0", DBCell::Type::Text}, {"caf\xC3\xA9", DBCell::Type::Text},
        {"", DBCell::Type::Blob},         {"ab", DBCell::Type::Blob},
    };
    const std::vector<DBCell> cells = sampleCells(texts);
    expectSameAsValue<bool>(cells, "bool");
    expectSameAsValue<std::int32_t>(cells, "int32");
    expectSameAsValue<std::uint32_t>(cells, "uint32");
    expectSameAsValue<std::int64_t>(cells, "int64");
    expectSameAsValue<double>(cells, "double");
    expectSameAsValue<std::string>(cells, "string");
    expectSameAsValue<std::optional<std::string>>(cells, "optional string");
    expectSameAsValue<std::optional<platform::Date>>(cells, "date");
}

// What a parameter holds after a bind: its type and its value as text ("" for NULL).
std::pair<int, std::string> boundParameter(sqlite3* db, const std::function<void(sqlite3_stmt*)>& bind) {
    sqlite3_stmt* statement = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, "SELECT ?", -1, &statement, nullptr), SQLITE_OK);
    bind(statement);
    EXPECT_EQ(sqlite3_step(statement), SQLITE_ROW);
    const int type = sqlite3_column_type(statement, 0);
    std::string value;
    if (type == SQLITE_BLOB) {
        value.assign(static_cast<const char*>(sqlite3_column_blob(statement, 0)),
                     static_cast<std::size_t>(sqlite3_column_bytes(statement, 0)));
    } else if (type != SQLITE_NULL) {
        value = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
    }
    sqlite3_finalize(statement);
    return {type, value};
}

// A save binds a property's field as a cell: every declared type binds it as
// it binds the cell's value (the parameter left NULL where the type does not suit).
TEST(RecordCellTest, CellsBindAsTheirValues) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    const std::vector<TextCell> texts = {
        {"", DBCell::Type::Text}, {"12abc", DBCell::Type::Text}, {"caf\xC3\xA9", DBCell::Type::Text},
        {"", DBCell::Type::Blob}, {std::string("a\0b", 3), DBCell::Type::Blob},
    };
    const std::vector<DBCell> cells = sampleCells(texts);
    for (const char* type : {"TEXT", "CHAR(64)", "VARCHAR(10)", "INTEGER", "SMALLINT", "REAL", "FLOAT(10,6)", "DOUBLE",
                             "BOOLEAN", "BLOB", "BINARY", "DATE", "TIME", "TIMESTAMP"}) {
        const DBColumn column("c", type);
        for (const DBCell& cell : cells) {
            const platform::Value value = cell.value();
            EXPECT_EQ(boundParameter(db, [&](sqlite3_stmt* s) { column.bind(s, 1, cell); }),
                      boundParameter(db, [&](sqlite3_stmt* s) { column.bind(s, 1, value); }))
                << type << " column, " << value.description();
        }
    }
    sqlite3_close(db);
}

class RecordLoadTest : public StoreFixture {
protected:
    void SetUp() override {
        StoreFixture::SetUp();
        installTemplate(std::string(kWidgetsTable) + ";" + kMemosTable + ";");
        db_ = &PlinkoraDB::sharedDB();
        widgets_ = db_->tableWithName("widgets");
        ASSERT_NE(widgets_, nullptr);
        db_->executeSQL(
            "INSERT INTO widgets (name, note, priority, rating, starred, duedate, startdate, owner_id, code) VALUES "
            "('plain', 'n', 2, 1.5, 1, 1300000000, 1300000100, 7, 'A'),"
            "('odd', NULL, '3abc', 4, 2, '1300000000.5', -1, 4294967295, NULL),"
            "(NULL, 'third', 9, 'x', 0, 0, 0, 0, 'C')");
    }

    std::vector<std::shared_ptr<Widget>> widgetsBySQL(const std::string& sql) {
        auto found = widgets_->findBySQL(sql);
        EXPECT_TRUE(found);
        return found ? Widget::cast(*found) : std::vector<std::shared_ptr<Widget>>{};
    }

    PlinkoraDB* db_ = nullptr;
    DBTable* widgets_ = nullptr;
};

// A row loaded through the statement's columns and one set property by
// property from the boxed column values end alike.
TEST_F(RecordLoadTest, RowsLoadAsTheirBoxedValues) {
    auto loaded = widgetsBySQL("SELECT " + widgets_->columnListString() + " FROM widgets ORDER BY pk");
    ASSERT_EQ(loaded.size(), 3u);

    sqlite3_stmt* statement = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db_->sqliteDB(), ("SELECT " + widgets_->columnListString() + " FROM widgets ORDER BY pk").c_str(),
                                 -1, &statement, nullptr),
              SQLITE_OK);
    const RecordClass& cls = Widget::recordClass();
    for (const auto& widget : loaded) {
        ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
        EXPECT_TRUE(widget->isHydrated());
        EXPECT_FALSE(widget->needsSaving());
        Widget boxed;
        const auto& columns = widgets_->columns();
        for (std::size_t i = 1; i < columns.size(); ++i) {
            const ::RecordProperty* property = cls.property(columns[i]->accessorName());
            ASSERT_NE(property, nullptr) << columns[i]->name();
            property->set(boxed, columns[i]->createObject(statement, static_cast<int>(i)));
            EXPECT_EQ(property->get(*widget), property->get(boxed)) << "row " << widget->rowid() << ", " << columns[i]->name();
        }
    }
    sqlite3_finalize(statement);
}

// A property that views its field answers what its getter does, unboxed.
TEST_F(RecordLoadTest, ViewsAreTheGettersValues) {
    const RecordClass& cls = Widget::recordClass();
    auto loaded = widgetsBySQL("SELECT " + widgets_->columnListString() + " FROM widgets ORDER BY pk");
    auto fresh = std::make_shared<Widget>();
    loaded.push_back(fresh);
    std::size_t viewed = 0;
    for (const auto& widget : loaded) {
        for (const auto& column : widgets_->columns()) {
            const ::RecordProperty* property = cls.property(column->accessorName());
            if (!property || !property->hasView()) continue;
            ++viewed;
            EXPECT_EQ(property->view(*widget).value(), property->get(*widget)) << column->name();
        }
    }
    EXPECT_GT(viewed, 0u);
    // Dates have no cell: their properties are read through the getter.
    EXPECT_FALSE(cls.property("duedate")->hasView());
}

TEST_F(RecordLoadTest, CachedRowsTakeEachRowsComputedValues) {
    auto cached = Widget::findAll();
    ASSERT_EQ(cached.size(), 3u);

    // A NULL of a computed number leaves the value the fresh record has, also
    // after a row that gave one.
    auto listed = widgetsBySQL(
        "SELECT pk, name, CASE pk WHEN 3 THEN NULL ELSE 'Group ' || pk END AS sortGroup1, "
        "CASE pk WHEN 2 THEN NULL ELSE pk * 1.5 END AS group1SortValue FROM widgets ORDER BY pk");
    ASSERT_EQ(listed, cached);
    EXPECT_EQ(cached[0]->sortGroup1(), std::optional<std::string>("Group 1"));
    EXPECT_DOUBLE_EQ(cached[0]->group1SortValue(), 1.5);
    EXPECT_EQ(cached[1]->sortGroup1(), std::optional<std::string>("Group 2"));
    EXPECT_DOUBLE_EQ(cached[1]->group1SortValue(), 0);
    EXPECT_EQ(cached[2]->sortGroup1(), std::nullopt);
    EXPECT_DOUBLE_EQ(cached[2]->group1SortValue(), 4.5);

    // The other columns of the row leave the cached records alone.
    EXPECT_EQ(widgetsBySQL("SELECT pk, 'changed' AS name, 'G' AS sortGroup1 FROM widgets ORDER BY pk"), cached);
    EXPECT_EQ(cached[0]->name(), std::optional<std::string>("plain"));
    EXPECT_EQ(cached[0]->sortGroup1(), std::optional<std::string>("G"));
    EXPECT_DOUBLE_EQ(cached[0]->group1SortValue(), 0);   // not in the row: the fresh record's

    // A statement without computed columns (a look-up of keys) leaves them as they are.
    EXPECT_EQ(widgetsBySQL("SELECT pk FROM widgets ORDER BY pk"), cached);
    EXPECT_EQ(cached[0]->sortGroup1(), std::optional<std::string>("G"));
    EXPECT_EQ(cached[2]->sortGroup1(), std::optional<std::string>("G"));
    EXPECT_FALSE(cached[2]->needsSaving());
}

TEST_F(RecordLoadTest, AComputedNumberReachesItsNumberFieldWhole) {
    auto cached = Widget::findAll();
    ASSERT_FALSE(cached.empty());
    // What SQLite hands: an integer, reals (one with more digits than
    // SQLite's text of it keeps), a number too large for a double to hold
    // exactly, a number in text, text that starts with one, text.
    const std::vector<std::pair<std::string, double>> cases = {
        {"7", 7.0},
        {"-2.5", -2.5},
        {"0.1", 0.1},
        {"1.0 / 3", 1.0 / 3},
        {"9007199254740993", 9007199254740992.0},
        {"1e300", 1e300},
        {"'3.25'", 3.25},
        {"'12abc'", 12.0},
        {"'none'", 0.0},
    };
    for (const auto& [expression, expected] : cases) {
        SCOPED_TRACE(expression);
        auto listed = widgetsBySQL("SELECT pk, 'G' AS sortGroup1, " + expression +
                                   " AS group1SortValue FROM widgets ORDER BY pk");
        ASSERT_EQ(listed, cached);
        EXPECT_EQ(cached[0]->group1SortValue(), expected);
        // A record read for the first time takes the same.
        widgets_->tableCache().flush();
        auto fresh = widgetsBySQL("SELECT pk, name, " + expression + " AS group1SortValue FROM widgets ORDER BY pk");
        ASSERT_FALSE(fresh.empty());
        EXPECT_EQ(fresh[0]->group1SortValue(), expected);
        cached = fresh;
    }
}

TEST_F(RecordLoadTest, ColumnsWorkedOutForAnotherClassAreWorkedOutAnew) {
    db_->executeSQL("INSERT INTO memos (body) VALUES ('memo body')");
    DBTable* memos = db_->tableWithName("memos");
    ASSERT_NE(memos, nullptr);
    sqlite3_stmt* statement = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db_->sqliteDB(), "SELECT pk, body FROM memos", -1, &statement, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
    DBResultColumns widgetColumns(*widgets_, Widget::recordClass(), statement);
    EXPECT_TRUE(widgetColumns.keyFirst());
    EXPECT_FALSE(widgetColumns.coversTable());

    Memo memo;
    memo.setTable(memos);
    memo.setValuesWithStatement(statement, widgetColumns);
    sqlite3_finalize(statement);
    EXPECT_EQ(memo.rowid(), 1u);
    EXPECT_TRUE(memo.isHydrated());
    EXPECT_EQ(memo.body(), std::optional<std::string>("memo body"));
}

}  // namespace
