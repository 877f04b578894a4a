#pragma once
// The application's database: finds or creates plinkora21.sql in the
// documents folder, opens it, brings its schema up to version 31, discovers
// its tables and adjusts a few of them. The schema version lives in the
// `prefs` table, row 1000.

#include <string>
#include <vector>

#include "store/DBDatabase.hpp"

class PlinkoraDB : public DBDatabase {
public:
    static constexpr int kDatabaseFileNumber = 21;
    static constexpr int kSchemaVersion = 31;
    static constexpr int kSchemaVersionKey = 1000;

    // The shared database, created (and opened) on first use.
    static PlinkoraDB& sharedDB();
    // Closes and forgets the shared database, so that the next sharedDB()
    // opens the file again (tests; every record of the old one must be gone).
    static void resetSharedDB();

    // Brings the schema up to version 31, one version step per transaction.
    void verifyDBVersion();
    // Makes the indexes of the look-ups by service id, and of queued
    // deletions by kind and id, on the tables that exist (files made before
    // the template held them); the schema version stays as it is.
    void createLookupIndexes();
    void initialize() override;

    // val1 of a prefs row, or -1 when there is no such row (or no table).
    int getPreferenceInt(int key);
    void setPreference(int key, int intValue, const std::string& strValue);

    bool isOpen() const { return sqliteDB_ != nullptr; }

private:
    PlinkoraDB() = default;
    void init();
    // Runs one upgrade step inside a transaction and stamps `toVersion`
    // when every statement succeeded.
    bool runUpgradeStep(int toVersion, const std::vector<std::string>& statements);
    bool runUpgradeStatement(const std::string& sql);
};
