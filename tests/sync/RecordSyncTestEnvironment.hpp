#pragma once
// The fixture of the record synchronisation tests: the service client's
// fixture with a signed-in user, a fresh database in the test's documents
// folder, short time limits, and helpers to put records on the service and
// run one kind's exchange the way a full sync runs it (send, then fetch when
// the service's stamp is newer, then store the stamp unless the run was
// cancelled).

#include <algorithm>
#include <functional>
#include <map>
#include <sstream>
#include <string>

#include "shell/PZAlert.hpp"
#include "shell/PZPrefs.hpp"
#include "store/Context.hpp"
#include "store/Folder.hpp"
#include "store/Goal.hpp"
#include "store/LeftAdd.hpp"
#include "store/Location.hpp"
#include "store/Notebook.hpp"
#include "store/PlinkoraDB.hpp"
#include "store/QueuedDelete.hpp"
#include "store/Task.hpp"
#include "tests/support/LocalTestServiceSearches.hpp"
#include "tests/sync/SyncTestEnvironment.hpp"

class RecordSyncTest : public SyncTest {
public:
    enum class Step { Folders, Contexts, Goals, Locations, Tasks, Notebooks, DeletedTasks };

protected:
    static constexpr const char* kEmail = "ann@example.com";
    // A day the dated tests work on: 2026-01-06, midnight GMT.
    static constexpr std::uint32_t kDay = 1767225600u + 5 * 86400u;

    void SetUp() override {
        SyncTest::SetUp();
        PlinkoraDB::resetSharedDB();
        // The tests' database need not outlive a crash: no waiting for the disk on every write.
        PlinkoraDB::sharedDB().executeSQL("PRAGMA synchronous=OFF");
        signIn();
        // Answers may be slow on a loaded machine; only a stalled call is
        // waited out, under the short limit that stall() sets.
        network().setRequestTimeouts(kAnswerLimit, kAnswerLimit);
        network().setInternetON(true);
        startRun();
    }

    void TearDown() override {
        Network::setStatusDisplay(nullptr);
        PlinkoraDB::resetSharedDB();
        SyncTest::TearDown();
    }

    static constexpr double kAnswerLimit = 20.0;
    static constexpr double kStallLimit = 0.5;

    // Holds the next `count` calls of `method` at the service, and has the
    // client give up on each after a short wait.
    void stall(const std::string& method, int count = 1) {
        network().setRequestTimeouts(kStallLimit, kStallLimit);
        service().injectFault(method, LocalTestService::Fault::Stall, count);
    }
    // Back to the patient limit once the stalled calls are over.
    void endStalls() {
        service().releaseStalls();
        network().setRequestTimeouts(kAnswerLimit, kAnswerLimit);
    }

    // What a run's entry point does first: cancel flag and alert cleared, one retry allowed, a key.
    void startRun() {
        network().setCancelSyncFlag(false);
        network().setDisplayedAlert(false);
        network().setTryOnceMore(true);
        ASSERT_TRUE(network().getKey());
    }

    // For tests of whole runs, which find the network and the key themselves:
    // the client as new, the saved searches served, empty logs and no calls yet.
    void prepareWholeRuns() {
        LocalTestServiceSearches::addMethods(service());
        network().resetState();
        // No test of whole runs waits for a time limit: a loaded machine gets its time.
        network().setRequestTimeouts(30, 30);
        PZFileLogger::sharedLogger().clearLogFile();
        ErrorLogger::sharedErrorLogger().clearLogFile();
        service().clearCalls();
    }
    // The network log's lines without their time stamps.
    static std::vector<std::string> networkLines() {
        std::vector<std::string> lines;
        std::istringstream in(readFile(docPath("Network.log")));
        for (std::string line; std::getline(in, line);) {
            if (line.size() > 21 && line[0] == '[' && line[19] == ']') line = line.substr(21);
            lines.push_back(line);
        }
        return lines;
    }
    static bool logged(const std::string& line) {
        const std::vector<std::string> lines = networkLines();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }

    // Moves the service's (and the device's) clock on, so that the next change has a newer stamp.
    void tick(double seconds = 10) { clock().advance(seconds); }
    // The service's clock (the shared one, unless set apart).
    long serviceNow() { return service().now(); }

    // ---- the service's records ----
    long serviceAdd(const std::string& kind, std::map<std::string, std::string> fields) {
        long id = 0;
        service().withAccount(kEmail, [&](LocalTestService::Account& a) { id = a.kinds[kind].add(fields, serviceNow()).id; });
        return id;
    }
    void serviceEdit(const std::string& kind, long id, const std::map<std::string, std::string>& fields) {
        service().withAccount(kEmail, [&](LocalTestService::Account& a) { a.kinds[kind].edit(id, fields, serviceNow()); });
    }
    void serviceRemove(const std::string& kind, long id) {
        service().withAccount(kEmail, [&](LocalTestService::Account& a) { a.kinds[kind].remove(id, serviceNow()); });
    }
    LocalTestService::RecordTable serviceTable(const std::string& kind) {
        auto account = service().account(kEmail);
        return account ? account->kinds[kind] : LocalTestService::RecordTable{};
    }
    // The stamp the service gives a kind fetched whole (groups, pages): its newest change or deletion.
    long serviceStamp(const std::string& kind) {
        auto table = serviceTable(kind);
        return std::max(table.lastEdit, table.lastDelete);
    }
    // A field of a service record ("" when the record or field is missing).
    std::string serviceField(const std::string& kind, long id, const std::string& field) {
        auto table = serviceTable(kind);
        auto* record = table.find(id);
        if (!record) return "";
        auto it = record->fields.find(field);
        return it == record->fields.end() ? "" : it->second;
    }

    // The ids of the service's records of the kind with this title.
    std::vector<long> serviceIDs(const std::string& kind, const std::string& title) {
        std::vector<long> ids;
        for (const auto& [id, record] : serviceTable(kind).records) {
            auto it = record.fields.find("title");
            if (it != record.fields.end() && it->second == title) ids.push_back(id);
        }
        return ids;
    }
    // The records of one kind on the device with this title.
    template <class R>
    static std::vector<std::shared_ptr<R>> deviceRecords(const std::string& title) {
        std::vector<std::shared_ptr<R>> found;
        for (const auto& record : R::findAll())
            if (record->name().value_or("") == title) found.push_back(record);
        return found;
    }

    // ---- one kind's exchange, as a full sync runs it ----
    // Reads the account information (the service's stamps and which kinds are newer).
    void readAccountInfo() {
        network().clearSyncFlags();
        network().setCurrentMethod(kMethodGetAccountInfo);
        network().fetchXML(network().requestURL("getAccountInfo", {{"tz", "1"}}));
    }

    // Stores the service's stamps as they stand as the device's own: every
    // kind counts as fetched up to now (the runs keep theirs a second behind).
    void storeServiceStamps() {
        readAccountInfo();
        PZPrefs::setLastFolderEdit(network().thisFolderEdit());
        PZPrefs::setLastContextEdit(network().thisContextEdit());
        PZPrefs::setLastGoalEdit(network().thisGoalEdit());
        PZPrefs::setLastLocationEdit(network().thisLocationEdit());
        PZPrefs::setLastaddedit(network().thisTaskEdit());
        PZPrefs::setLastNotebook(network().thisNoteEdit());
        PZPrefs::setLastDelete(network().thisTaskDelete());
    }

    // Sends the kind, fetches it when the service holds newer data, and
    // stores the service's stamp (as a full sync keeps it, one second behind)
    // unless the run was cancelled. True when the run was not cancelled.
    bool syncStep(Step step) {
        const std::int64_t stampsAskedAt = Network::sendingTime();
        readAccountInfo();
        Network& n = network();
        switch (step) {
            case Step::Folders:
                n.putFolders();
                if (n.doFolderSync() && !n.cancelSyncFlag()) {
                    n.getFolders();
                    if (!n.cancelSyncFlag()) PZPrefs::setLastFolderEdit(Network::stampToStore(n.thisFolderEdit()));
                }
                break;
            case Step::Contexts:
                n.putContexts();
                if (n.doContextSync() && !n.cancelSyncFlag()) {
                    n.getContexts();
                    if (!n.cancelSyncFlag()) PZPrefs::setLastContextEdit(Network::stampToStore(n.thisContextEdit()));
                }
                break;
            case Step::Goals:
                n.putGoals();
                if (n.doGoalSync() && !n.cancelSyncFlag()) {
                    n.getGoals();
                    if (!n.cancelSyncFlag()) PZPrefs::setLastGoalEdit(Network::stampToStore(n.thisGoalEdit()));
                }
                break;
            case Step::Locations:
                n.putLocations();
                if (n.doLocationSync() && !n.cancelSyncFlag()) {
                    n.getLocations();
                    if (!n.cancelSyncFlag()) PZPrefs::setLastLocationEdit(Network::stampToStore(n.thisLocationEdit()));
                }
                break;
            case Step::Tasks: {
                // An add left unanswered is held back until the fetch has settled it, then sent.
                n.forgetLeftAddsUnlessFetched(QueuedDelete::kTask, n.doTaskSync(), stampsAskedAt);
                const bool held = !LeftAdd::ofKind(QueuedDelete::kTask).empty();
                n.putTasks();
                if (n.doTaskSync() && !n.cancelSyncFlag()) {
                    n.getTasks(0, 500, true);
                    if (!n.cancelSyncFlag()) PZPrefs::setLastaddedit(Network::stampToStore(n.thisTaskEdit()));
                }
                n.sendHeldBack(held, [&n] { n.putTasks(); });
                break;
            }
            case Step::Notebooks: {
                n.forgetLeftAddsUnlessFetched(QueuedDelete::kNotebook, n.doNotebookSync(), stampsAskedAt);
                const bool held = !LeftAdd::ofKind(QueuedDelete::kNotebook).empty();
                n.putNotebooks();
                if (n.doNotebookSync() && !n.cancelSyncFlag()) {
                    n.getNotebooks(true);
                    if (!n.cancelSyncFlag()) n.getDeletedNotebooks();
                    if (!n.cancelSyncFlag()) PZPrefs::setLastNotebook(Network::stampToStore(n.thisNoteEdit()));
                }
                n.sendHeldBack(held, [&n] { n.putNotebooks(); });
                break;
            }
            case Step::DeletedTasks:
                if (n.doDeletedSync() && !n.cancelSyncFlag()) {
                    n.getDeletedTasks();
                    if (!n.cancelSyncFlag()) PZPrefs::setLastDelete(Network::stampToStore(n.thisTaskDelete()));
                }
                break;
        }
        return !n.cancelSyncFlag();
    }

    // ---- local records ----
    template <class R>
    std::shared_ptr<R> localGroup(const std::string& name, std::uint32_t pzid = 0) {
        auto group = R::groupWithName(name);
        group->setPzid(pzid);
        group->save(nullptr);
        if (pzid != 0) group->clearDirtyAndSave(nullptr);
        return group;
    }
    std::shared_ptr<Task> localTask(const std::string& title, std::uint32_t pzid = 0) {
        auto task = Task::emptyTask();
        task->setTitle(title);
        task->setPzid(pzid);
        task->save(nullptr);
        if (pzid != 0) task->clearDirtyAndSave(nullptr);
        return task;
    }
    std::shared_ptr<Notebook> localPage(const std::string& name, const std::string& text, std::uint32_t pzid = 0) {
        auto page = Notebook::emptyNotebook();
        page->setName(name);
        page->setNote(text);
        page->setPzid(pzid);
        page->save(nullptr);
        if (pzid != 0) page->clearDirtyAndSave(nullptr);
        return page;
    }

    static constexpr const char* kCommunicationError = "An error occured when communicating with Plinkora. #1211";
    // The message of alert 3 with an error code, as shown.
    static std::string signInAlert(int code) { return PZAlert::textsForAlert(3, code).message; }

    // The statuses handed to the display, in order.
    std::vector<std::string> recordStatuses() {
        statuses_.clear();
        Network::setStatusDisplay([this](const std::optional<std::string>& s) { statuses_.push_back(s.value_or("<none>")); });
        return {};
    }
    std::vector<std::string> statuses() {
        runUntilIdle();
        return statuses_;
    }

private:
    std::vector<std::string> statuses_;
};
