/*
 * Takes a baseline of cached database records when built and later tells how they differ from it.
 * The constructor walks the cacheable tables, loads or unloads the records in turn, observes them,
 * and stores what it saw in held_. Callbacks arriving on other threads append lines to offMain_
 * under lock_. touched() compares held_ with the live records without that lock, so it has to run
 * when no worker still changes them.
 */
#include "tests/support/ScreensRecords.hpp"

#include "platform/RunLoop.hpp"
#include "platform/UserDefaults.hpp"
#include "store/DBDatabase.hpp"
#include "store/DBTable.hpp"

ScreensRecords::ScreensRecords(const std::set<std::string>& tables) {
    for (const auto& [name, table] : DBDatabase::sharedDB().tables()) {
        if (!table->recordClass() || !table->tableIsCacheable()) continue;
        // An empty set selects every cacheable table; a name the database lacks simply matches
        // nothing.
        if (!tables.empty() && !tables.count(name)) continue;
        // By row id only: a record held already keeps what the main thread changed in it.
        auto found = table->find("", "", false);
        if (!found) continue;
        bool loaded = false;
        for (const auto& record : *found) {
            // Starts at true for each table: rows 1, 3 and 5 are loaded, 2 and 4 not, so a table
            // of one row has it loaded.
            loaded = !loaded;
            if (loaded)
                record->hydrateDetailData();
            else
                record->clearIsDetailHydrated();
            record->addObserver(this);
            // Read after the load or the clearing above, so neither counts as a change.
            held_.push_back({record, record->rowid(), loaded, record->description(), record->modifiedProperties()});
        }
    }
    platform::NotificationCenter::defaultCenter().addObserver(
        "", nullptr,
        [this](const platform::Notification& notification) {
            // A setting changed posts on the changing thread, as the
            // platform's settings do; nothing of the application hears it.
            if (platform::RunLoop::isMainThread() || notification.name == platform::kUserDefaultsDidChangeNotification)
                return;
            std::lock_guard<std::mutex> guard(lock_);
            offMain_.push_back("notification " + notification.name);
        },
        &owner_);
}

ScreensRecords::~ScreensRecords() {
    // The block registered under this key captures this and uses lock_ and offMain_, so it goes
    // before those members do.
    platform::NotificationCenter::defaultCenter().removeObserver(&owner_);
    for (const Held& held : held_) held.record->removeObserver(this);
}

void ScreensRecords::dbObjectDidChange(DBModelObject& object) {
    if (platform::RunLoop::isMainThread()) return;
    std::lock_guard<std::mutex> guard(lock_);
    offMain_.push_back("observer of " + object.objectClass().name() + " " + std::to_string(object.rowid()));
}

std::vector<std::string> ScreensRecords::touched() const {
    std::vector<std::string> lines;
    for (const Held& held : held_) {
        const DBModelObject& record = *held.record;
        const std::string which = record.objectClass().name() + " " + std::to_string(held.rowid) + ": ";
        // Row id and marks are compared before the hydration test, so they are checked for records
        // not loaded too.
        if (record.rowid() != held.rowid) lines.push_back(which + "row id now " + std::to_string(record.rowid()));
        if (record.modifiedProperties() != held.marks) lines.push_back(which + "marks of changed columns changed");
        if (!record.isHydrated()) continue;   // as held, or marked not loaded by a write of its row
        if (!held.loaded)
            lines.push_back(which + "loaded");
        else if (record.description() != held.snapshot)
            lines.push_back(which + "fields changed");
    }
    return lines;
}

std::vector<std::string> ScreensRecords::heardOffMain() const {
    std::lock_guard<std::mutex> guard(lock_);
    return offMain_;
}
