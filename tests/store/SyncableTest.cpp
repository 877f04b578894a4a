// Synchronised records on a real file: the dirty rule of the ordinary save,
// the service's write-back, refused validations, the bulk resets (and their
// answer when the database refuses them), and queued remote deletions.

#include <gtest/gtest.h>

#include "StoreFixture.hpp"
#include "store/PZErrors.hpp"
#include "store/QueuedDelete.hpp"
#include "store/TitledModelObject.hpp"
#include "tests/support/HeldWrite.hpp"

namespace {

constexpr const char* kGizmosTable =
    "CREATE TABLE gizmos (pk INTEGER PRIMARY KEY AUTOINCREMENT, pzid INTEGER NOT NULL DEFAULT 0, "
    "name CHAR(32) NOT NULL DEFAULT '', dirty INTEGER NOT NULL DEFAULT 0, size INTEGER NOT NULL DEFAULT 0)";

// A synchronised record of the tests: `size` is in its dirty set, and the
// name "refused" fails validation.
class Gizmo : public SyncableRecord<Gizmo, TitledModelObject> {
public:
    static const RecordClass& recordClass() {
        static const RecordClass cls("Gizmo", &TitledModelObject::recordClass(), [] { return std::make_shared<Gizmo>(); },
                                     {RecordProperty::column("size", &Gizmo::size_, "size")});
        return cls;
    }
    static const std::set<std::string>& dirtyPropertySet() {
        static const std::set<std::string> columns = [] {
            auto set = SyncableObject::dirtyPropertySet();
            set.insert("size");
            return set;
        }();
        return columns;
    }

    std::int32_t size() const {
        loadIfNeeded();
        return size_;
    }
    void setSize(std::int32_t v) { setColumnField(size_, v, "size"); }

    bool validateForInsert(platform::Error* error) override { return check(error); }
    bool validateForUpdate(platform::Error* error) override { return check(error); }

private:
    bool check(platform::Error* error) {
        if (name() != "refused") return true;
        platform::setError(error, platform::Error(PZPlinkoraErrorDomain, PZErrorNameInUse, "refused"));
        return false;
    }
    std::int32_t size_ = 0;
};

class SyncableTest : public StoreFixture {
protected:
    void SetUp() override {
        StoreFixture::SetUp();
        (void)Gizmo::recordClass();
        installTemplate(std::string(kGizmosTable) + ";");
        db_ = &PlinkoraDB::sharedDB();
    }

    // The row's stored columns, read straight from the file.
    platform::Value row(std::uint32_t rowid) {
        auto rows = db_->findBySQL("SELECT pzid, dirty, name, size FROM gizmos WHERE pk=" + std::to_string(rowid));
        return rows.empty() ? platform::Value() : rows[0];
    }
    std::uint32_t addRow(const std::string& name, std::uint32_t pzid, int dirty) {
        db_->executeSQL("INSERT INTO gizmos (name, pzid, dirty) VALUES ('" + name + "', " + std::to_string(pzid) + ", " +
                        std::to_string(dirty) + ")");
        return static_cast<std::uint32_t>(sqlite3_last_insert_rowid(db_->sqliteDB()));
    }

    PlinkoraDB* db_ = nullptr;
};

TEST_F(SyncableTest, OrdinarySaveMarksNewAndDirtySetChangesOnly) {
    auto fresh = Gizmo::emptyObject();
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->rowid(), 0u);
    fresh->setName(std::string("first"));
    std::uint32_t id = fresh->save();
    ASSERT_NE(id, 0u);
    EXPECT_EQ(row(id)["dirty"], platform::Value("1"));

    std::uint32_t clean = addRow("clean", 10, 0);
    auto record = Gizmo::findObjectWithID(clean);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->save(), 0u);   // unchanged: nothing written, not marked
    EXPECT_FALSE(record->dirty());

    struct Case {
        const char* what;
        std::function<void(Gizmo&)> change;
        const char* dirty;
    };
    const Case cases[] = {
        {"name is not in the dirty set", [](Gizmo& g) { g.setName(std::string("renamed")); }, "0"},
        {"a subclass's dirty-set column", [](Gizmo& g) { g.setSize(3); }, "1"},
        {"the service id", [](Gizmo& g) { g.setPzid(11); }, "1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        db_->executeSQL("UPDATE gizmos SET dirty=0 WHERE pk=" + std::to_string(clean));
        record->clearIsDetailHydrated();
        record->hydrateDetailData();
        c.change(*record);
        EXPECT_EQ(record->save(), clean);
        EXPECT_EQ(row(clean)["dirty"], platform::Value(c.dirty));
    }
}

TEST_F(SyncableTest, ServiceWriteBackIsCleanAndSkipsValidation) {
    auto fresh = Gizmo::emptyObject();
    fresh->setName(std::string("refused"));   // validation would refuse it
    fresh->setPzid(77);
    std::uint32_t id = fresh->clearDirtyAndSave();
    ASSERT_NE(id, 0u);
    EXPECT_EQ(row(id)["dirty"], platform::Value("0"));
    EXPECT_EQ(row(id)["pzid"], platform::Value("77"));
    EXPECT_FALSE(fresh->needsSaving());
}

TEST_F(SyncableTest, RefusedValidationWritesNothingAndKeepsChanges) {
    std::uint32_t id = addRow("kept", 5, 0);
    auto record = Gizmo::findObjectWithID(id);
    record->setName(std::string("refused"));
    record->setPzid(6);
    platform::Error error;
    EXPECT_EQ(record->save(&error), SyncableObject::kSaveRefused);
    EXPECT_EQ(error.code(), PZErrorNameInUse);
    EXPECT_EQ(row(id)["name"], platform::Value("kept"));
    EXPECT_TRUE(record->dirty());   // the in-memory mark stays
    EXPECT_TRUE(record->hasPropertyChanged("dirty"));

    auto fresh = Gizmo::emptyObject();
    fresh->setName(std::string("refused"));
    EXPECT_EQ(fresh->save(), SyncableObject::kSaveRefused);   // no slot: refused all the same
    EXPECT_EQ(fresh->rowid(), 0u);
    EXPECT_EQ(Gizmo::count(), 1u);
}

TEST_F(SyncableTest, FindByServiceId) {
    std::uint32_t small = addRow("small", 12, 0);
    std::uint32_t large = addRow("large", 3000000000u, 0);
    EXPECT_EQ(Gizmo::findObjectWithPZID(0), nullptr);
    auto found = Gizmo::findObjectWithPZID(12);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->rowid(), small);
    EXPECT_TRUE(found->isHydrated());
    found = Gizmo::findObjectWithPZID(3000000000u);   // past the signed range
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->rowid(), large);
    EXPECT_EQ(Gizmo::findObjectWithPZID(13), nullptr);
}

TEST_F(SyncableTest, BulkResets) {
    std::uint32_t synced = addRow("synced", 40, 0);
    std::uint32_t local = addRow("local", 0, 0);
    Gizmo::setAllSyncedDirty();
    EXPECT_EQ(row(synced)["dirty"], platform::Value("1"));
    EXPECT_EQ(row(local)["dirty"], platform::Value("0"));   // the service does not know it

    db_->executeSQL("UPDATE gizmos SET dirty=0");
    PlinkoraDB::resetSharedDB();   // nothing cached: the resets load the rows themselves
    db_ = &PlinkoraDB::sharedDB();
    Gizmo::clearAllPZIDs();
    EXPECT_EQ(row(synced)["pzid"], platform::Value("0"));
    EXPECT_EQ(row(synced)["dirty"], platform::Value("1"));   // sent again as new
    EXPECT_EQ(row(local)["dirty"], platform::Value("0"));    // unchanged: not written
}

// Another program holds the database's write: a bulk reset stops at the
// first record it cannot write (one wait, not one per record), answers
// false, and takes that record's change back, so that no later save of the
// record writes it alone. Once the write has ended the reset goes whole.
TEST_F(SyncableTest, ABulkResetTheDatabaseRefusesStopsAtTheFirstRecordAndTakesItsChangeBack) {
    const std::uint32_t first = addRow("first", 40, 0);
    addRow("second", 41, 0);
    auto held = Gizmo::findAll();   // the records the screens would hold
    ASSERT_EQ(held.size(), 2u);
    const std::string stored = row(first).description();
    {
        HeldWrite other;
        ASSERT_TRUE(other.held());
        other.countWaits();
        EXPECT_FALSE(Gizmo::clearAllPZIDs());
        EXPECT_FALSE(Gizmo::setAllSyncedDirty());
        EXPECT_EQ(other.waits(), 2) << "one for each reset";
    }
    EXPECT_EQ(row(first).description(), stored);
    EXPECT_EQ(held[0]->pzid(), 40u);
    EXPECT_FALSE(held[0]->dirty());
    EXPECT_EQ(held[1]->pzid(), 41u);
    held[0]->setSize(3);
    held[0]->save();
    EXPECT_EQ(row(first)["pzid"], platform::Value("40")) << "the reset is not written with a later save";

    EXPECT_TRUE(Gizmo::clearAllPZIDs());
    EXPECT_EQ(db_->findBySQL("SELECT pk FROM gizmos WHERE pzid!=0 OR dirty=0").size(), 0u);
    EXPECT_TRUE(Gizmo::setAllSyncedDirty());   // none is synced: nothing to write, done
}

TEST_F(SyncableTest, DeletionQueuesOnlyQueuedKinds) {
    std::uint32_t id = addRow("gone", 55, 0);
    auto record = Gizmo::findObjectWithID(id);
    record->destroyAndQueueForRemoteDelete();
    EXPECT_EQ(record->rowid(), 0u);
    EXPECT_TRUE(row(id).isNull());
    // Only tasks, groups and notebook pages are queued.
    EXPECT_EQ(QueuedDelete::count(), 0u);
    EXPECT_EQ(QueuedDelete::kindOfObject(*record), -1);
}

TEST_F(SyncableTest, QueuedDeletionsByKindAndServiceId) {
    auto add = [](std::int32_t type, std::int32_t pk) {
        auto entry = QueuedDelete::objectWithRowID(0);
        entry->setType(type);
        entry->setPk(pk);
        return entry->save();
    };
    add(QueuedDelete::kTask, 900);
    add(QueuedDelete::kFolder, 900);   // two kinds may share a service id
    add(QueuedDelete::kTask, 901);
    EXPECT_EQ(db_->tableWithName("queued_deletes"), QueuedDelete::recordTable());
    EXPECT_EQ(QueuedDelete::recordTable()->primaryKeyColumnName(), "id");

    // After reopening nothing is cached: every queued deletion is still found.
    PlinkoraDB::resetSharedDB();
    auto tasks = QueuedDelete::findQueuedDeletesWithType(QueuedDelete::kTask);
    ASSERT_EQ(tasks.size(), 2u);
    EXPECT_EQ(tasks[0]->pk() + tasks[1]->pk(), 1801);
    auto folder = QueuedDelete::findQueuedDeleteForPrimaryKey(900, QueuedDelete::kFolder);
    ASSERT_NE(folder, nullptr);
    EXPECT_EQ(folder->type(), QueuedDelete::kFolder);
    EXPECT_EQ(QueuedDelete::findQueuedDeleteForPrimaryKey(901, QueuedDelete::kFolder), nullptr);
    folder->destroy();
    EXPECT_EQ(QueuedDelete::findQueuedDeletesWithType(QueuedDelete::kFolder).size(), 0u);
}

TEST_F(SyncableTest, CopyAndDescription) {
    auto record = Gizmo::emptyObject();
    record->setPzid(8);
    record->setDirty(true);
    record->setAssignedUserID(4);
    record->setInsertAtTop(true);
    auto copy = std::dynamic_pointer_cast<Gizmo>(record->copy());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->pzid(), 8u);
    EXPECT_TRUE(copy->dirty());
    EXPECT_EQ(copy->assignedUserID(), 0u);
    EXPECT_FALSE(copy->insertAtTop());

    std::string text = record->description();
    EXPECT_NE(text.find("  pzid = 8,\n  insertAtTop     = YES,\n)\n"), std::string::npos) << text;
    EXPECT_EQ(text.find(")\n"), text.size() - 2) << text;   // the base's closing line is gone
}

}  // namespace
