#pragma once
// Tests of the record store: a fresh documents folder per test, the shared
// database closed before and after, and helpers to prepare database files.

#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/TestEnvironment.hpp"
#include "store/PlinkoraDB.hpp"

class StoreFixture : public TestEnvironment {
protected:
    void SetUp() override {
        TestEnvironment::SetUp();
        PlinkoraDB::resetSharedDB();
    }
    void TearDown() override {
        PlinkoraDB::resetSharedDB();
        TestEnvironment::TearDown();
    }

    // What a record's save returns when validation refused the write.
    static constexpr std::uint32_t kRefused = 0xFFFFFFFFu;

    // Where the application keeps its database.
    std::string databasePath() const { return platform::Paths::documents() + "/plinkora21.sql"; }

    // Runs SQL on a database file directly (the file is created when missing).
    static void runSQL(const std::string& path, const std::string& sql) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
        char* error = nullptr;
        // One transaction: one write to the disk.
        int result = sqlite3_exec(db, ("BEGIN;" + sql + ";COMMIT;").c_str(), nullptr, nullptr, &error);
        std::string message = error ? error : "";
        sqlite3_free(error);
        sqlite3_close(db);
        ASSERT_EQ(result, SQLITE_OK) << message << "\n" << sql;
    }

    // Copies the bundle's template into place and adds `extraSQL` to it.
    void installTemplate(const std::string& extraSQL = "") { copyTemplate(databasePath(), extraSQL); }

    // The bundle's template copied to `path`, with `extraSQL` added to it.
    static void copyTemplate(const std::string& path, const std::string& extraSQL) {
        std::filesystem::create_directories(platform::Paths::documents());
        std::filesystem::copy_file(std::string(PLINKORA_BUNDLE_DIR) + "/plinkora.sql", path,
                                   std::filesystem::copy_options::overwrite_existing);
        if (!extraSQL.empty()) runSQL(path, extraSQL);
    }

    // The column names of a table, in order, read straight from the file.
    std::vector<std::string> columnsOf(const std::string& table) {
        std::vector<std::string> names;
        for (const auto& row : PlinkoraDB::sharedDB().findBySQL("PRAGMA table_info(" + table + ")")) {
            names.push_back(row["name"].string());
        }
        return names;
    }

    std::string errorLogText() const {
        std::ifstream in(platform::Paths::documents() + "/plinkora_error.log");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
};
