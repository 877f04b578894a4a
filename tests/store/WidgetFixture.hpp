#pragma once
// Tests of the record layer on the template with the test tables (widgets,
// memos, gadgets) added: the shared database and its widgets table.

#include <sqlite3.h>

#include <cstdint>
#include <string>

#include "StoreFixture.hpp"
#include "Widget.hpp"

class WidgetFixture : public StoreFixture {
protected:
    void SetUp() override {
        StoreFixture::SetUp();
        installTemplate(std::string(kWidgetsTable) + ";" + kMemosTable + ";" + kGadgetsTable + ";");
        db_ = &PlinkoraDB::sharedDB();
        widgets_ = db_->tableWithName("widgets");
        ASSERT_NE(widgets_, nullptr);
    }

    // Adds rows straight to the file (not through records), returns the last row id.
    std::uint32_t addRows(int count, const std::string& prefix = "w") {
        db_->executeSQL("BEGIN");
        for (int i = 0; i < count; ++i) {
            db_->executeSQL("INSERT INTO widgets (name, note, priority, duedate) VALUES ('" + prefix + std::to_string(i) +
                            "', 'note', 2, 1300000000)");
        }
        db_->executeSQL("COMMIT");
        return static_cast<std::uint32_t>(sqlite3_last_insert_rowid(db_->sqliteDB()));
    }

    std::string nameInFile(std::uint32_t rowid) {
        auto rows = db_->findBySQL("SELECT name FROM widgets WHERE pk=" + std::to_string(rowid));
        return rows.empty() ? "<no row>" : rows[0]["name"].stringValue();
    }

    PlinkoraDB* db_ = nullptr;
    DBTable* widgets_ = nullptr;
};
