// Reliability of the full sync against the local test service:
// - convergence: seeded random changes (adds, edits, deletions) made on the
//   device and on the service, then two full syncs: both hold the same records;
// - interruption: a sync stopped at a random call (cancelled, or the reply
//   lost) and then run again loses nothing and duplicates nothing, except a
//   record whose add reached the service while its reply was lost;
// - a device change made while a sync runs survives it and is sent next time.

#include <filesystem>
#include <random>
#include <set>

#include "tests/sync/RecordSyncTestEnvironment.hpp"

namespace {

using Account = LocalTestService::Account;
using Fault = LocalTestService::Fault;

const char* const kKinds[] = {"folders", "contexts", "goals", "locations", "tasks", "notes"};
constexpr int kKindCount = 6;

long longOf(const std::string& text) {
    try {
        return text.empty() ? 0 : std::stol(text);
    } catch (...) {
        return 0;
    }
}

// One side's records of one kind: server id -> the fields that sync, as one text.
using Snapshot = std::map<long, std::string>;

class SyncReliabilityTest : public RecordSyncTest {
protected:
    void SetUp() override {
        RecordSyncTest::SetUp();
        prepareWholeRuns();
    }

    // An empty account (the same login, whose key stays valid), an empty device and no stamps.
    void freshStart() {
        names_ = 0;
        service().withAccount(kEmail, [](Account& a) { a.kinds.clear(); });
        PlinkoraDB::resetSharedDB();
        for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(docPath("x")).parent_path()))
            if (entry.path().filename().string().rfind("plinkora", 0) == 0 &&
                entry.path().filename().string().find(".sql") != std::string::npos)
                std::filesystem::remove(entry.path());
        PlinkoraDB::sharedDB().executeSQL("PRAGMA synchronous=OFF");
        for (auto setter : {&PZPrefs::setLastFolderEdit, &PZPrefs::setLastContextEdit, &PZPrefs::setLastGoalEdit,
                            &PZPrefs::setLastLocationEdit, &PZPrefs::setLastaddedit, &PZPrefs::setLastNotebook,
                            &PZPrefs::setLastDelete})
            setter(0);
        service().clearCalls();
    }

    std::string freshName(char side) { return std::string(1, side) + std::to_string(++names_); }

    // ---- the device ----
    static std::vector<std::shared_ptr<Group>> deviceGroups(int kind) {
        std::vector<std::shared_ptr<Group>> out;
        auto add = [&out](const auto& records) { out.insert(out.end(), records.begin(), records.end()); };
        switch (kind) {
            case 0: add(Folder::findAllFolders(true)); break;
            case 1: add(Context::findAllContexts()); break;
            case 2: add(Goal::findAllGoals(true)); break;
            case 3: add(Location::findAllLocations()); break;
            default: break;
        }
        return out;
    }
    static std::vector<std::shared_ptr<Notebook>> devicePages() { return Notebook::findAll(); }

    void deviceChange(std::mt19937& rng) {
        const int kind = static_cast<int>(rng() % kKindCount);
        const int what = static_cast<int>(rng() % 3);   // 0 add, 1 edit, 2 delete
        const std::string name = freshName('d');
        if (kind < 4) {
            auto groups = deviceGroups(kind);
            if (what == 0 || groups.empty()) {
                std::shared_ptr<Group> group;
                switch (kind) {
                    case 0: group = Folder::groupWithName(name); break;
                    case 1: group = Context::groupWithName(name); break;
                    case 2: group = Goal::groupWithName(name); break;
                    default: group = Location::groupWithName(name); break;
                }
                group->save(nullptr);
                return;
            }
            auto& group = groups[rng() % groups.size()];
            if (what == 1) {
                group->setName(name);
                group->save(nullptr);
            } else {
                group->destroyAndQueueForRemoteDelete();
            }
        } else if (kind == 4) {
            auto tasks = Task::findAllTasks();
            if (what == 0 || tasks.empty()) {
                auto task = Task::emptyTask();
                task->setTitle(name);
                task->setNote("note of " + name);
                task->setPriority(static_cast<std::int32_t>(rng() % 4));
                auto folders = Folder::findAllFolders(true);
                if (!folders.empty() && rng() % 2 == 0)
                    task->setFolder(static_cast<std::int32_t>(folders[rng() % folders.size()]->rowid()));
                task->save(nullptr);
                return;
            }
            auto& task = tasks[rng() % tasks.size()];
            if (what == 1) {
                task->setTitle(name);
                task->setPriority(static_cast<std::int32_t>(rng() % 4));
                task->save(nullptr);
            } else {
                task->destroyAndQueueForRemoteDelete();
            }
        } else {
            auto pages = devicePages();
            if (what == 0 || pages.empty()) {
                localPage(name, "text of " + name);
                return;
            }
            auto& page = pages[rng() % pages.size()];
            if (what == 1) {
                page->setName(name);
                page->setNote("text of " + name);
                page->save(nullptr);
            } else {
                page->destroyAndQueueForRemoteDelete();
            }
        }
    }

    // ---- the service ----
    void serviceChange(std::mt19937& rng) {
        const int kind = static_cast<int>(rng() % kKindCount);
        const int what = static_cast<int>(rng() % 3);
        const std::string name = freshName('s');
        const long now = serviceNow();
        service().withAccount(kEmail, [&](Account& a) {
            LocalTestService::RecordTable& table = a.kinds[kKinds[kind]];
            if (what == 0 || table.records.empty()) {
                std::map<std::string, std::string> fields{{"title", name}};
                if (kind == 4) {
                    fields["note"] = "note of " + name;
                    fields["priority"] = std::to_string(rng() % 4);
                    const auto& folders = a.kinds["folders"].records;
                    long folder = 0;
                    if (!folders.empty() && rng() % 2 == 0) folder = std::next(folders.begin(), rng() % folders.size())->first;
                    fields["folder"] = std::to_string(folder);
                } else if (kind == 5) {
                    fields["text"] = "text of " + name;
                    fields["folder"] = "0";
                }
                table.add(fields, now);
                return;
            }
            const long id = std::next(table.records.begin(), rng() % table.records.size())->first;
            if (what == 1) {
                std::map<std::string, std::string> fields{{"title", name}};
                if (kind == 5) fields["text"] = "text of " + name;
                table.edit(id, fields, now);
                return;
            }
            table.remove(id, now);
            // As the service's own deletion of a group: its tasks and pages lose the reference.
            if (kind < 4) {
                const std::string column = std::string(kKinds[kind]).substr(0, std::string(kKinds[kind]).size() - 1);
                for (auto& [taskID, t] : a.kinds["tasks"].records)
                    if (t.fields[column] == std::to_string(id)) t.fields[column] = "0";
                if (kind == 0)
                    for (auto& [pageID, p] : a.kinds["notes"].records)
                        if (p.fields["folder"] == std::to_string(id)) p.fields["folder"] = "0";
            }
        });
    }

    // Records both sides already share, as a sync leaves them (stamps stored).
    void sharedStart(std::mt19937& rng, int count) {
        for (int i = 0; i < count; ++i) {
            tick(1);
            const int kind = static_cast<int>(rng() % kKindCount);
            const std::string name = freshName('c');
            std::map<std::string, std::string> fields{{"title", name}};
            if (kind == 4) {
                fields["note"] = "note of " + name;
                fields["priority"] = "0";
            } else if (kind == 5) {
                fields["text"] = "text of " + name;
            }
            const auto id = static_cast<std::uint32_t>(serviceAdd(kKinds[kind], fields));
            switch (kind) {
                case 0: localGroup<Folder>(name, id); break;
                case 1: localGroup<Context>(name, id); break;
                case 2: localGroup<Goal>(name, id); break;
                case 3: localGroup<Location>(name, id); break;
                case 4: {
                    auto task = localTask(name, id);
                    task->setNote(fields["note"]);
                    task->clearDirtyAndSave(nullptr);
                    break;
                }
                default: localPage(name, fields["text"], id); break;
            }
        }
        PZPrefs::setLastFolderEdit(serviceStamp("folders"));
        PZPrefs::setLastContextEdit(serviceStamp("contexts"));
        PZPrefs::setLastGoalEdit(serviceStamp("goals"));
        PZPrefs::setLastLocationEdit(serviceStamp("locations"));
        PZPrefs::setLastNotebook(serviceStamp("notes"));
        PZPrefs::setLastaddedit(serviceTable("tasks").lastEdit);
        PZPrefs::setLastDelete(serviceTable("tasks").lastDelete);
    }

    // A random mix of changes on both sides, each at its own second.
    void changeBothSides(std::mt19937& rng, int count) {
        for (int i = 0; i < count; ++i) {
            tick(1);
            if (rng() % 2 == 0)
                deviceChange(rng);
            else
                serviceChange(rng);
        }
    }

    bool fullSync() {
        tick(1);
        return network().synchronize();
    }

    // ---- comparing ----
    // The device's records of a kind by server id; a record not yet on the service counts under its negated row id.
    static Snapshot deviceSnapshot(int kind) {
        Snapshot out;
        auto key = [](const DBModelObject& r, std::uint32_t pzid) {
            return pzid != 0 ? static_cast<long>(pzid) : -static_cast<long>(r.rowid());
        };
        if (kind < 4) {
            for (const auto& g : deviceGroups(kind)) out[key(*g, g->pzid())] = g->name().value_or("");
        } else if (kind == 4) {
            for (const auto& t : Task::findAllTasks()) {
                const std::int32_t folder = t->folderPZID();
                out[key(*t, t->pzid())] = t->title().value_or("") + "|" + t->note().value_or("") + "|" +
                                          std::to_string(t->priority()) + "|" + std::to_string(folder > 0 ? folder : 0);
            }
        } else {
            for (const auto& p : devicePages()) out[key(*p, p->pzid())] = p->name().value_or("") + "|" + p->note().value_or("");
        }
        return out;
    }

    Snapshot serviceSnapshot(int kind) {
        Snapshot out;
        for (const auto& [id, r] : serviceTable(kKinds[kind]).records) {
            auto field = [&r = r](const char* name) {
                auto it = r.fields.find(name);
                return it == r.fields.end() ? std::string() : it->second;
            };
            if (kind < 4)
                out[id] = field("title");
            else if (kind == 4)
                out[id] = field("title") + "|" + field("note") + "|" + std::to_string(longOf(field("priority"))) + "|" +
                          std::to_string(longOf(field("folder")));
            else
                out[id] = field("title") + "|" + field("text");
        }
        return out;
    }

    static std::multiset<std::string> values(const Snapshot& snapshot) {
        std::multiset<std::string> out;
        for (const auto& [id, v] : snapshot) out.insert(v);
        return out;
    }

    void expectSameOnBothSides(const std::string& trace) {
        for (int kind = 0; kind < kKindCount; ++kind)
            EXPECT_EQ(deviceSnapshot(kind), serviceSnapshot(kind)) << trace << ", " << kKinds[kind];
    }

    // The records of every kind, by what they hold.
    std::vector<std::multiset<std::string>> serviceContents() {
        std::vector<std::multiset<std::string>> out;
        for (int kind = 0; kind < kKindCount; ++kind) out.push_back(values(serviceSnapshot(kind)));
        return out;
    }

private:
    int names_ = 0;
};

TEST_F(SyncReliabilityTest, RandomChangesOnBothSidesConvergeAfterTwoFullSyncs) {
    for (int sequence = 0; sequence < 200; ++sequence) {
        const std::string trace = "sequence " + std::to_string(sequence);
        freshStart();
        std::mt19937 rng(static_cast<std::uint32_t>(1000 + sequence));
        // A common start, then changes on both sides.
        sharedStart(rng, 3);
        expectSameOnBothSides(trace + ", shared start");
        changeBothSides(rng, 4);
        ASSERT_TRUE(fullSync()) << trace;
        ASSERT_TRUE(fullSync()) << trace;
        expectSameOnBothSides(trace);
        if (HasFailure()) break;
    }
}

// A sync stopped at a random call ends, after two more syncs, with what an
// uninterrupted one gives: nothing lost, nothing doubled, except a record
// whose add the service took while its reply was lost (cut off; a cancel
// lets an add read its answer).
TEST_F(SyncReliabilityTest, ASyncStoppedAtARandomCallLosesNothingWhenRunAgain) {
    enum class Stop { Cancel, ServerError, ReplyCutOff };
    for (int sequence = 0; sequence < 40; ++sequence) {
        const std::uint32_t seed = static_cast<std::uint32_t>(5000 + sequence);
        auto arrange = [&](std::mt19937& rng) {
            sharedStart(rng, 3);
            changeBothSides(rng, 4);
        };

        // The reference: the same changes, synced without a stop.
        freshStart();
        std::mt19937 reference(seed);
        arrange(reference);
        service().clearCalls();
        ASSERT_TRUE(fullSync());
        const int callsOfARun = static_cast<int>(service().calls().size());
        ASSERT_TRUE(fullSync());
        ASSERT_TRUE(fullSync());
        const auto expected = serviceContents();

        freshStart();
        std::mt19937 rng(seed);
        arrange(rng);
        const int stopAt = 1 + static_cast<int>(rng() % static_cast<std::uint32_t>(callsOfARun));
        const Stop stop = static_cast<Stop>(rng() % 3);
        const std::string trace = "sequence " + std::to_string(sequence) + ", stop " +
                                  std::to_string(static_cast<int>(stop)) + " at call " + std::to_string(stopAt);
        int countdown = stopAt;
        std::string stoppedMethod;
        std::function<void()> hook = [&] {
            if (--countdown > 0) {
                service().beforeNextCall("*", hook);
                return;
            }
            stoppedMethod = service().calls().back().method;
            switch (stop) {
                case Stop::Cancel: network().cancelSync(); break;
                case Stop::ServerError: service().injectFault("*", Fault::ServerErrorEmpty); break;
                case Stop::ReplyCutOff: service().injectFault("*", Fault::TruncatedXML); break;
            }
        };
        service().beforeNextCall("*", hook);
        fullSync();
        fullSync();
        ASSERT_TRUE(fullSync()) << trace;
        ASSERT_FALSE(stoppedMethod.empty()) << trace;
        expectSameOnBothSides(trace);

        // An add the service took whose reply was lost can leave one record twice.
        const bool lostAdd = stop == Stop::ReplyCutOff && stoppedMethod.rfind("add", 0) == 0 && stoppedMethod != "addNote";
        const auto got = serviceContents();
        int extra = 0;
        for (int kind = 0; kind < kKindCount; ++kind) {
            for (const std::string& v : expected[static_cast<std::size_t>(kind)])
                EXPECT_GE(got[static_cast<std::size_t>(kind)].count(v), expected[static_cast<std::size_t>(kind)].count(v))
                    << trace << ", lost " << kKinds[kind] << " " << v;
            extra += static_cast<int>(got[static_cast<std::size_t>(kind)].size()) -
                     static_cast<int>(expected[static_cast<std::size_t>(kind)].size());
        }
        EXPECT_LE(extra, lostAdd ? 1 : 0) << trace << " (" << stoppedMethod << ")";
        if (HasFailure()) break;
    }
}

// A change made on the device while its record, or the list it is fetched
// in, is on the way stays on the device and goes out with the next sync.
TEST_F(SyncReliabilityTest, ADeviceChangeMadeWhileASyncRunsReachesTheServiceNextTime) {
    struct Case {
        const char* call;   // the request during which the change is made
        const char* kind;
    };
    const Case cases[] = {
        {"addTask", "tasks"},     {"editTask", "tasks"},        {"addNote", "tasks"}, {"getTasks", "tasks"},
        {"addNotebook", "notes"}, {"editNote", "notes"},        {"getNotes", "notes"}, {"addFolder", "folders"},
        {"editFolder", "folders"}, {"getFolders", "folders"},
    };
    for (const Case& c : cases) {
        const std::string trace = c.call;
        freshStart();
        const std::string kind = c.kind;
        const bool isNew = std::string(c.call).rfind("add", 0) == 0 && std::string(c.call) != "addNote";
        std::shared_ptr<Task> task;
        std::shared_ptr<Notebook> page;
        std::shared_ptr<Folder> folder;
        auto change = [&](const std::string& title) {
            if (task) {
                task->setTitle(title);
                task->save(nullptr);
            }
            if (page) {
                page->setName(title);
                page->save(nullptr);
            }
            if (folder) {
                folder->setName(title);
                folder->save(nullptr);
            }
        };
        // Synced first, unless the change is made during the record's add.
        if (kind == "tasks") task = localTask("Before");
        if (kind == "notes") page = localPage("Before", "Text");
        if (kind == "folders") folder = localGroup<Folder>("Before");
        if (!isNew) {
            ASSERT_TRUE(fullSync()) << trace;
        }
        tick(1);
        change("Sent");
        // A fetch brings a service change of the record itself.
        if (std::string(c.call).rfind("get", 0) == 0) {
            ASSERT_TRUE(fullSync()) << trace;
            tick(1);
            const long id = task ? task->pzid() : page ? page->pzid() : folder->pzid();
            serviceEdit(kind, id, {{"title", "From the service"}});
        }

        service().beforeNextCall(c.call, [&] { change("Changed meanwhile"); });
        ASSERT_TRUE(fullSync()) << trace;
        const std::string onDevice = task ? task->title().value_or("") : page ? page->name().value_or("") : folder->name().value_or("");
        EXPECT_EQ(onDevice, "Changed meanwhile") << trace;
        ASSERT_TRUE(fullSync()) << trace;
        const long id = task ? task->pzid() : page ? page->pzid() : folder->pzid();
        EXPECT_EQ(serviceField(kind, id, "title"), "Changed meanwhile") << trace;
        EXPECT_EQ(serviceTable(kind).records.size(), 1u) << trace;
        expectSameOnBothSides(trace);
    }
}

// A device change whose send failed is not lost when the service deleted the
// record meanwhile: the fetch keeps the changed record, and the next send adds
// it anew (as it does when the send reaches the service).
TEST_F(SyncReliabilityTest, AChangeWhoseSendFailedSurvivesTheRecordsDeletionOnTheService) {
    struct Case {
        const char* kind;
        const char* editMethod;
    };
    const Case cases[] = {{"folders", "editFolder"}, {"contexts", "editContext"}, {"goals", "editGoal"},
                          {"locations", "editLocation"}, {"tasks", "editTask"}, {"notes", "editNote"}};
    for (const Case& c : cases) {
        const std::string trace = c.kind;
        freshStart();
        const std::string kind = c.kind;
        const auto id = static_cast<std::uint32_t>(serviceAdd(kind, {{"title", "Shared"}}));
        std::shared_ptr<TitledModelObject> record;
        if (kind == "folders") record = localGroup<Folder>("Shared", id);
        if (kind == "contexts") record = localGroup<Context>("Shared", id);
        if (kind == "goals") record = localGroup<Goal>("Shared", id);
        if (kind == "locations") record = localGroup<Location>("Shared", id);
        if (kind == "tasks") record = localTask("Shared", id);
        if (kind == "notes") record = localPage("Shared", "", id);
        ASSERT_TRUE(fullSync()) << trace;

        tick(1);
        serviceRemove(kind, id);
        tick(1);
        record->setName("Renamed here");
        record->save(nullptr);
        service().injectFault(c.editMethod, Fault::ServerErrorEmpty);
        fullSync();
        SyncableObject& syncable = *record;
        EXPECT_TRUE(syncable.dirty()) << trace;
        const int kindIndex = static_cast<int>(&c - cases);
        bool kept = false;
        for (const auto& [key, value] : deviceSnapshot(kindIndex)) kept = kept || value.rfind("Renamed here", 0) == 0;
        EXPECT_TRUE(kept) << trace;

        ASSERT_TRUE(fullSync()) << trace;
        ASSERT_TRUE(fullSync()) << trace;
        ASSERT_GT(syncable.pzid(), id) << trace;
        EXPECT_EQ(serviceField(kind, syncable.pzid(), "title"), "Renamed here") << trace;
        expectSameOnBothSides(trace);
    }
}

// A record deleted on the device while its add or edit is on its way stays
// deleted: the write-back of the send does not bring it back, and the
// service drops it too: in the same full sync, and after a single-item sync
// (whose fetch does not bring it back either) in the next full sync.
TEST_F(SyncReliabilityTest, ARecordDeletedWhileItsAddOrEditIsOnItsWayStaysDeleted) {
    struct Case {
        const char* call;   // the request during which the record is deleted
        int kind;           // in kKinds
        bool single;        // sent by the single-task or single-page sync
    };
    const Case cases[] = {
        {"addFolder", 0, false},    {"editFolder", 0, false},   {"addContext", 1, false}, {"editContext", 1, false},
        {"addGoal", 2, false},      {"editGoal", 2, false},     {"addLocation", 3, false}, {"editLocation", 3, false},
        {"addTask", 4, false},      {"editTask", 4, false},     {"addNotebook", 5, false}, {"editNote", 5, false},
        {"addTask", 4, true},       {"editTask", 4, true},      {"addNotebook", 5, true},  {"editNote", 5, true},
    };
    for (const Case& c : cases) {
        const std::string trace = std::string(c.call) + (c.single ? ", single-item sync" : ", full sync");
        freshStart();
        std::shared_ptr<TitledModelObject> record;
        switch (c.kind) {
            case 0: record = localGroup<Folder>("Doomed"); break;
            case 1: record = localGroup<Context>("Doomed"); break;
            case 2: record = localGroup<Goal>("Doomed"); break;
            case 3: record = localGroup<Location>("Doomed"); break;
            case 4: record = localTask("Doomed"); break;
            default: record = localPage("Doomed", "Text"); break;
        }
        if (std::string(c.call).rfind("edit", 0) == 0) {
            ASSERT_TRUE(fullSync()) << trace;
            ASSERT_NE(record->pzid(), 0u) << trace;
            tick(1);
            record->setName(std::string("Changed"));
            record->save(nullptr);
        }
        const auto rowid = static_cast<std::int32_t>(record->rowid());
        bool deleted = false;
        service().beforeNextCall(c.call, [&] {
            record->destroyAndQueueForRemoteDelete();
            deleted = true;
        });

        if (c.single) {
            tick(1);
            if (c.kind == 4)
                network().smallSync(rowid);
            else
                network().smallNoteSync(rowid);
            ASSERT_TRUE(deleted) << trace;
            EXPECT_TRUE(deviceSnapshot(c.kind).empty()) << trace;
        }
        ASSERT_TRUE(fullSync()) << trace;
        ASSERT_TRUE(deleted) << trace;
        EXPECT_TRUE(deviceSnapshot(c.kind).empty()) << trace;
        EXPECT_TRUE(serviceSnapshot(c.kind).empty()) << trace;
        for (std::int32_t type = 0; type <= 5; ++type)
            EXPECT_TRUE(QueuedDelete::findQueuedDeletesWithType(type).empty()) << trace << ", queued type " << type;
        // Nothing comes back later either.
        ASSERT_TRUE(fullSync()) << trace;
        EXPECT_TRUE(deviceSnapshot(c.kind).empty()) << trace;
        expectSameOnBothSides(trace);
        if (HasFailure()) break;
    }
}

}  // namespace
