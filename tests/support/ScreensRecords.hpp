#pragma once
// The records the screens hold while a worker runs: the cached record of
// every row of every table (the one object per row that the main thread
// reads and edits), every other one loaded and the rest not, each watched
// for what reaches it from another thread. Made on the main thread.
//
// What a worker may do to such a record is mark it not loaded (it wrote the
// row) and read its atomic flags; anything else shows here: a load (a record
// not loaded becomes loaded), a change of its fields, its marks of columns
// changed in memory or its row id, a call of its observers off the main
// thread, and any notification delivered off the main thread (but the
// settings' own, which nothing of the application observes).

#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/NotificationCenter.hpp"
#include "store/DBModelObject.hpp"

class ScreensRecords : private DBModelObjectObserver {
public:
    // Of every table, or of the tables named.
    explicit ScreensRecords(const std::set<std::string>& tables = {});
    ~ScreensRecords() override;
    ScreensRecords(const ScreensRecords&) = delete;
    ScreensRecords& operator=(const ScreensRecords&) = delete;

    // How many records are held.
    std::size_t size() const { return held_.size(); }
    // What reached the held records from another thread, a line each (table,
    // row id, what): to be read once the worker has ended, before the main
    // loop runs again (the main thread may load and change them itself).
    std::vector<std::string> touched() const;
    // The notifications and observer calls delivered off the main thread, a line each.
    std::vector<std::string> heardOffMain() const;

private:
    void dbObjectDidChange(DBModelObject& object) override;

    struct Held {
        std::shared_ptr<DBModelObject> record;
        std::uint32_t rowid = 0;
        bool loaded = false;
        std::string snapshot;
        std::set<std::string> marks;
    };
    std::vector<Held> held_;
    mutable std::mutex lock_;
    std::vector<std::string> offMain_;
    const char owner_ = 0;
};
