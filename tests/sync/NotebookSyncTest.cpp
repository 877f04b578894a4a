// Notebook pages against the local test service: new and changed pages by
// form POST, deletions, the page fetch and the deleted-page fetch.

#include "tests/sync/RecordSyncTestEnvironment.hpp"

namespace {

using Fault = LocalTestService::Fault;

// Runs the notebook step of a sync and checks both ends of it: the page on the device (its server
// id, dirty mark and text) and the service's "notes" table, along with the requests that passed
// between them. A test puts records on one or both sides, links a device page to a service page by
// giving `localPage` the service's id, moves the clock with `tick` and then runs
// `syncStep(Step::Notebooks)`. Replies, faults and edits in mid-request are set up on the service
// before the step they are meant for.
class NotebookSyncTest : public RecordSyncTest {
protected:
    // `folder` is the service's id of the folder, not a row id of the device; "0" stands for no
    // folder. The result is the new page's server id.
    long servicePage(const std::string& title, const std::string& text, const std::string& folder = "0") {
        return serviceAdd("notes", {{"title", title}, {"text", text}, {"folder", folder}});
    }
    // Each match overwrites the one before, so the latest call wins. With no match a default-made
    // Request comes back, and it is the caller's check of a field that fails.
    LocalTestService::Request lastCall(const std::string& method) {
        LocalTestService::Request found;
        for (const auto& call : service().calls())
            if (call.method == method) found = call;
        return found;
    }
};

TEST_F(NotebookSyncTest, APageIsAddedEditedAndDeleted) {
    // The folder is made on the service first and linked by its id, so the page's folder can be
    // named to the service when the page is sent.
    auto folder = localGroup<Folder>("Recipes", static_cast<std::uint32_t>(serviceAdd("folders", {{"title", "Recipes"}})));
    // The text holds `;`, `&`, `=` and `?`, which have to be escaped in a form body: a bare `&`
    // would end the field after "eggs ".
    auto page = localPage("Pancakes", "Flour; eggs & milk = batter?");
    page->setFolder(static_cast<std::int32_t>(folder->rowid()));
    page->save(nullptr);

    ASSERT_TRUE(syncStep(Step::Notebooks));
    const long id = static_cast<long>(page->pzid());
    ASSERT_GT(id, 0);
    EXPECT_FALSE(page->dirty());
    auto add = lastCall("addNotebook");
    EXPECT_EQ(add.httpMethod, "POST");
    // The page holds the folder's row id, while the request must carry the folder's server id.
    EXPECT_EQ(add.field("folder"), std::to_string(folder->pzid()));
    EXPECT_EQ(serviceField("notes", id, "title"), "Pancakes");
    EXPECT_EQ(serviceField("notes", id, "text"), "Flour; eggs & milk = batter?");

    tick();
    page->setNote("Flour, eggs, milk");
    page->save(nullptr);
    ASSERT_TRUE(syncStep(Step::Notebooks));
    EXPECT_EQ(lastCall("editNote").httpMethod, "POST");
    EXPECT_EQ(serviceField("notes", id, "text"), "Flour, eggs, milk");
    EXPECT_FALSE(page->dirty());

    tick();
    page->destroyAndQueueForRemoteDelete();
    ASSERT_TRUE(syncStep(Step::Notebooks));
    EXPECT_EQ(serviceTable("notes").find(id), nullptr);
    // The queued delete has to go once the service has carried it out, or later runs would send it
    // again.
    EXPECT_TRUE(QueuedDelete::findQueuedDeletesWithType(QueuedDelete::kNotebook).empty());
}

// A folder without a server id can't be named to the service. The page isn't held back for it: it
// goes out with folder "0" and gets its own id.
TEST_F(NotebookSyncTest, APageInAFolderNewOnTheDeviceIsSentWithoutItsFolder) {
    auto folder = localGroup<Folder>("Not yet sent");
    auto page = localPage("Draft", "text");
    page->setFolder(static_cast<std::int32_t>(folder->rowid()));
    page->save(nullptr);
    ASSERT_TRUE(syncStep(Step::Notebooks));
    EXPECT_GT(page->pzid(), 0u);
    EXPECT_EQ(lastCall("addNotebook").field("folder"), "0");
}

// The fetch brings new and changed pages (their folders paired by server
// id), and the deleted-page fetch removes what the service deleted; the
// stamp is stored after both.
TEST_F(NotebookSyncTest, TheFetchBringsPagesAndRemovesDeletedOnes) {
    auto folder = localGroup<Folder>("Trips", static_cast<std::uint32_t>(serviceAdd("folders", {{"title", "Trips"}})));
    const long fresh = servicePage("Packing list", "Passport", std::to_string(folder->pzid()));
    const long changed = servicePage("Old title", "Old text");
    const long gone = servicePage("Gone", "x");
    auto mine = localPage("Old title", "Old text", static_cast<std::uint32_t>(changed));
    auto goneHere = localPage("Gone", "x", static_cast<std::uint32_t>(gone));
    // The stamp is stored before the clock moves, so the edits and the removal below fall after
    // it.
    PZPrefs::setLastNotebook(serviceNow());
    tick();
    // No field changes here; the edit gives the page a modification later than the stored stamp,
    // so that the fetch lists it.
    serviceEdit("notes", fresh, {});
    serviceEdit("notes", changed, {{"title", "New title"}, {"text", "New text"}, {"private", "1"}});
    serviceRemove("notes", gone);

    ASSERT_TRUE(syncStep(Step::Notebooks));
    auto packing = Notebook::findNotebookWithPzid(static_cast<std::uint32_t>(fresh));
    ASSERT_NE(packing, nullptr);
    EXPECT_EQ(packing->name(), "Packing list");
    EXPECT_EQ(packing->note(), "Passport");
    EXPECT_EQ(packing->folder(), static_cast<std::int32_t>(folder->rowid()));
    EXPECT_FALSE(packing->dirty());
    EXPECT_EQ(mine->name(), "New title");
    EXPECT_EQ(mine->note(), "New text");
    EXPECT_TRUE(mine->isprivate());
    EXPECT_EQ(mine->datemod(), static_cast<std::uint32_t>(serviceNow()));
    EXPECT_EQ(Notebook::findNotebookWithPzid(static_cast<std::uint32_t>(gone)), nullptr);
    // The removal came from the service, so it must not be sent back as a delete of the device's
    // own.
    EXPECT_EQ(service().callCount("deleteNote"), 0);
    EXPECT_EQ(PZPrefs::lastNotebook(), serviceStamp("notes") - 1);   // kept a second behind
    // The two are the new page and the changed one; the deleted page isn't counted.
    EXPECT_NE(readFile(docPath("Network.log")).find("Fetched:2"), std::string::npos);
    // The 10 goes back over the tick to the stamp stored before it, and the 1 asks from a second
    // earlier still.
    EXPECT_EQ(lastCall("getNotes").field("modafter"), std::to_string(serviceNow() - 10 - 1));
    (void)goneHere;
}

// A page changed on the device when the fetch reaches it is left as it is:
// its change goes out with the next send.
TEST_F(NotebookSyncTest, TheFetchLeavesPagesChangedOnTheDevice) {
    const long id = servicePage("Shared", "Service text");
    auto page = localPage("Shared", "Service text", static_cast<std::uint32_t>(id));
    tick();
    serviceEdit("notes", id, {{"text", "Changed there"}});
    // The page is clean when the step begins and is edited just before the list is answered, so
    // this run's sending has already passed it by.
    service().beforeNextCall("getNotes", [page] {
        page->setNote("Changed here");
        page->save(nullptr);
    });
    ASSERT_TRUE(syncStep(Step::Notebooks));
    EXPECT_EQ(page->note(), "Changed here") << "the fetch overwrote a page changed on the device";
    EXPECT_TRUE(page->dirty());

    tick();
    ASSERT_TRUE(syncStep(Step::Notebooks));
    // The device's text wins in the end: the second run sends it over "Changed there".
    EXPECT_EQ(serviceField("notes", id, "text"), "Changed here");
    EXPECT_FALSE(page->dirty());
}

// No reply to a page POST is a failure: an add leaves the page unsent, an
// edit keeps its server id and its mark. Only "Invalid ID number" makes the
// page new again.
TEST_F(NotebookSyncTest, OnlyAnExplicitInvalidIDMakesAPageNewAgain) {
    auto unsent = localPage("Unsent", "a");
    // An injected reply stands in for the service's own handling, so no record is made, as the
    // empty table below shows.
    service().injectReply("addNotebook", LocalTestService::Reply{200, ""});
    ASSERT_TRUE(syncStep(Step::Notebooks));
    EXPECT_EQ(unsent->pzid(), 0u);
    EXPECT_TRUE(unsent->dirty());
    EXPECT_TRUE(serviceTable("notes").records.empty());
    // Held back as an add left without an answer until a run finds the
    // service unchanged (or fetches) once the service can no longer make
    // it: then it is sent again.
    startRun();
    tick(Network::kLeftAddWindow);
    ASSERT_TRUE(syncStep(Step::Notebooks));
    EXPECT_GT(unsent->pzid(), 0u);
    // Exactly one record: the held-back add was sent again without leaving a duplicate.
    EXPECT_EQ(serviceTable("notes").records.size(), 1u);

    const long id = servicePage("Kept", "b");
    auto kept = localPage("Kept", "b", static_cast<std::uint32_t>(id));
    kept->setNote("b2");
    kept->save(nullptr);
    // Two ways of getting no answer, an empty server error and a request that hangs. The result of
    // the step isn't checked, as only the page's state matters here.
    for (Fault fault : {Fault::ServerErrorEmpty, Fault::Stall}) {
        if (fault == Fault::Stall) {
            stall("editNote");
        } else {
            service().injectFault("editNote", fault);
        }
        startRun();
        syncStep(Step::Notebooks);
        EXPECT_EQ(kept->pzid(), static_cast<std::uint32_t>(id)) << "a page lost its server id on no answer";
        EXPECT_TRUE(kept->dirty());
        endStalls();
    }
    service().injectReply("editNote", LocalTestService::Reply{200, ""});
    startRun();
    syncStep(Step::Notebooks);
    EXPECT_EQ(kept->pzid(), static_cast<std::uint32_t>(id));
    EXPECT_TRUE(kept->dirty());

    service().injectReply("editNote", LocalTestService::error("Invalid ID number"));
    startRun();
    syncStep(Step::Notebooks);
    EXPECT_EQ(kept->pzid(), 0u);
    // The mark is cleared along with the id. From here the missing server id alone makes the page
    // due to be sent, as the next run shows.
    EXPECT_FALSE(kept->dirty());
    tick();
    startRun();
    ASSERT_TRUE(syncStep(Step::Notebooks));
    // A higher id than before means the service made a new record. It carries "b2", the text that
    // none of the failed edits delivered.
    EXPECT_GT(kept->pzid(), static_cast<std::uint32_t>(id));
    EXPECT_EQ(serviceField("notes", kept->pzid(), "text"), "b2");
}

TEST_F(NotebookSyncTest, AnUnreadableAddReplyIsReportedOnce) {
    localPage("One", "1");
    localPage("Two", "2");
    // The XML breaks off after a readable `<added>1</added>`, and both adds get it. The 1 must not
    // be taken as a server id, so both pages stay unsynced.
    service().injectReply("addNotebook", LocalTestService::xml("<added>1</added><broken"), 2);
    ASSERT_TRUE(syncStep(Step::Notebooks));
    EXPECT_EQ(syncBarError(), "An error occured when communicating with Plinkora. #1011");
    EXPECT_EQ(Notebook::findUnsyncedNotebooks().size(), 2u);
    std::string log = readFile(docPath("Network.log"));
    // The first and the last place of the code agree when it was logged once; a second entry would
    // put `rfind` further on.
    EXPECT_EQ(log.find("#1011."), log.rfind("#1011."));
}

TEST_F(NotebookSyncTest, AnUnknownFolderIsFetchedOnceAndTheListAskedAgain) {
    const long folder = serviceAdd("folders", {{"title", "Journal"}});
    const long id = servicePage("Monday", "text", std::to_string(folder));
    servicePage("Tuesday", "text", "888");   // a folder the service does not have either
    ASSERT_TRUE(syncStep(Step::Notebooks));
    EXPECT_EQ(service().callCount("getFolders"), 1);
    // The first list names folders the device lacks, so the folders are fetched and the list is
    // asked for again. The second list still names 888, which must not start another round.
    EXPECT_EQ(service().callCount("getNotes"), 2);
    auto monday = Notebook::findNotebookWithPzid(static_cast<std::uint32_t>(id));
    ASSERT_NE(monday, nullptr);
    auto journal = Folder::findGroupWithName("Journal");
    ASSERT_NE(journal, nullptr);
    EXPECT_EQ(monday->folder(), static_cast<std::int32_t>(journal->rowid()));
    // The service numbers its pages in order, so `id + 1` is Tuesday, kept without a folder.
    EXPECT_EQ(Notebook::findNotebookWithPzid(static_cast<std::uint32_t>(id + 1))->folder(), 0);
}

TEST_F(NotebookSyncTest, AnEditMadeWhileThePageIsOnItsWayStaysToBeSent) {
    const long id = servicePage("Page", "one");
    auto page = localPage("Page", "one", static_cast<std::uint32_t>(id));
    page->setNote("two");
    page->save(nullptr);
    // The request already carries "two" when the page becomes "three". Clearing the dirty mark on
    // the reply to "two" would leave "three" unsent.
    service().beforeNextCall("editNote", [page] {
        page->setNote("three");
        page->save(nullptr);
    });
    ASSERT_TRUE(syncStep(Step::Notebooks));
    EXPECT_EQ(serviceField("notes", id, "text"), "two");
    EXPECT_TRUE(page->dirty());
    tick();
    ASSERT_TRUE(syncStep(Step::Notebooks));
    EXPECT_EQ(serviceField("notes", id, "text"), "three");
    EXPECT_FALSE(page->dirty());
}

// The page list comes in one reply, however long: 450 pages of 25,000 bytes
// (more than 10 MB) are taken whole.
TEST_F(NotebookSyncTest, APageListOverTenMegabytesIsTakenWhole) {
    // Longer timeouts leave room for the size of the reply: 450 × 25,000 is 11,250,000 bytes of
    // text before any markup.
    network().setRequestTimeouts(60, 60);
    auto textOf = [](int i) { return "Page " + std::to_string(i) + " " + std::string(25000, 'p'); };
    service().withAccount(kEmail, [&](LocalTestService::Account& a) {
        for (int i = 1; i <= 450; ++i)
            a.kinds["notes"].add({{"title", "P" + std::to_string(i)}, {"text", textOf(i)}, {"folder", "0"}}, serviceNow());
    });
    ASSERT_TRUE(syncStep(Step::Notebooks));
    EXPECT_GT(network().bytesReceived(), 10'000'000);
    EXPECT_EQ(Notebook::findAll().size(), 450u);
    // Ids start at 1 in the empty table, so 450 is the last page added. Comparing its whole text
    // shows that it wasn't cut short.
    auto last = Notebook::findNotebookWithPzid(450);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->note(), textOf(450));
    EXPECT_EQ(PZPrefs::lastNotebook(), serviceStamp("notes") - 1);   // kept a second behind
}

}  // namespace
