// Fetching the saved searches from the local test service over HTTPS: the
// searches stored, changed, kept and removed, and every failure reported.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lists/SavedSearch.hpp"
#include "store/PZErrors.hpp"
#include "store/PlinkoraDB.hpp"
#include "tests/support/LocalTestServiceSearches.hpp"
#include "tests/sync/SyncTestEnvironment.hpp"

namespace {

// Used both to sign in and to add searches, so the service looks them up under the account that
// asks.
constexpr const char* kEmail = "ann@example.com";

// Runs each test against the local service with a signed-in account and a fresh shared database.
class SavedSearchFetch : public SyncTest {
protected:
    void SetUp() override {
        SyncTest::SetUp();
        PlinkoraDB::resetSharedDB();
        LocalTestServiceSearches::addMethods(service());
        signIn(kEmail);
        network().setInternetON(true);
        // Every update of a stored search leaves a mark.
        db().executeSQL("CREATE TABLE searchUpdates (pk integer)");
        // The trigger fires on UPDATE alone, so storing a new search or removing one leaves no
        // mark.
        db().executeSQL(
            "CREATE TRIGGER searchUpdated AFTER UPDATE ON savedSearches BEGIN INSERT INTO searchUpdates VALUES "
            "(new.pk); END");
    }
    void TearDown() override {
        PlinkoraDB::resetSharedDB();
        SyncTest::TearDown();
    }

    static PlinkoraDB& db() { return PlinkoraDB::sharedDB(); }

    // Returns the id the service gave the search, which is the pzid of the stored record after a
    // fetch.
    long add(const std::string& name, const std::string& rules) {
        return LocalTestServiceSearches::addSearch(service(), kEmail, name, rules);
    }

    // The stored searches as "pzid title: rules", by server id, read from the file.
    static std::vector<std::string> storedRows() {
        // Rows come ordered by pzid, so expected lists must name the searches in that order.
        std::vector<std::string> rows;
        for (const auto& row : db().findBySQL("SELECT pzid, title, search FROM savedSearches ORDER BY pzid")) {
            rows.push_back(row["pzid"].stringValue() + " " + row["title"].stringValue() + ": " +
                           row["search"].stringValue());
        }
        return rows;
    }
    // Counts since SetUp and not since the last fetch: a fetch that writes nothing leaves the
    // number as it was.
    static int updates() { return db().findBySQL("SELECT pk FROM searchUpdates").size(); }

    std::string networkLog() { return readFile(docPath("Network.log")); }
};

TEST_F(SavedSearchFetch, StoresTheServicesSearches) {
    const long milk = add("Milk & more", "andor=1&mygroup1=0&field1=19&type1=1&value1=milk");
    const long empty = add("Everything", "");
    platform::Error error;
    // The return value is true on failure, so false means the fetch went well.
    EXPECT_FALSE(SavedSearch::fetchSavedSearches(&error));
    EXPECT_FALSE(error);
    // A search without rules is stored with the text of kEmptySearch, because a record with an
    // empty search string does not pass validation.
    EXPECT_EQ(storedRows(), (std::vector<std::string>{
                                std::to_string(milk) + " Milk & more: andor=1&mygroup1=0&field1=19&type1=1&value1=milk",
                                std::to_string(empty) + " Everything: " + SavedSearch::kEmptySearch}));

    const auto call = service().calls().back();
    EXPECT_EQ(call.method, "getSearches");
    EXPECT_EQ(call.field("key"), network().key());
    // The raw query is checked as well as the parsed field, which fixes the order of the
    // parameters and the semicolon between them.
    EXPECT_EQ(call.query, "method=getSearches;key=" + network().key());

    // The stored search gives its list's condition.
    auto stored = SavedSearch::findObjectWithPZID(static_cast<std::uint32_t>(milk));
    ASSERT_NE(stored, nullptr);
    // Rule 1 has field 19, type 1 and value milk, which gives a LIKE on the title with the value
    // between percent signs.
    EXPECT_EQ(stored->sql(), "((title LIKE '%milk%' ESCAPE '\\'))");
    EXPECT_EQ(syncBarError(), "");
}

TEST_F(SavedSearchFetch, ChangedSearchesAreSavedRemovedOnesDestroyedUnchangedOnesLeftAlone) {
    const long a = add("A", "mygroup1=0&field1=15&type1=2");
    const long b = add("B", "mygroup1=0&field1=2&type1=2");
    const long c = add("C", "mygroup1=0&field1=0");
    ASSERT_FALSE(SavedSearch::fetchSavedSearches(nullptr));
    ASSERT_EQ(storedRows().size(), 3u);
    auto cached = SavedSearch::findObjectWithPZID(static_cast<std::uint32_t>(a));
    // Equality of records also compares the joiners. Parsing this cached record before the second
    // fetch checks that A still counts as unchanged.
    cached->sql();   // parsed: its joiners are set

    // B gets a new name and new rules together, C goes away and A stays, so one fetch has to
    // handle all three cases.
    LocalTestServiceSearches::editSearch(service(), kEmail, b, "B renamed", "mygroup1=0&field1=2&type1=6");
    LocalTestServiceSearches::removeSearch(service(), kEmail, c);
    EXPECT_FALSE(SavedSearch::fetchSavedSearches(nullptr));
    EXPECT_EQ(storedRows(), (std::vector<std::string>{std::to_string(a) + " A: mygroup1=0&field1=15&type1=2",
                                                      std::to_string(b) + " B renamed: mygroup1=0&field1=2&type1=6"}));
    // The single mark is B's: its two changed columns are written in one update, A is not written,
    // and C's removal does not fire the trigger.
    EXPECT_EQ(updates(), 1);

    // Nothing changed: nothing written.
    EXPECT_FALSE(SavedSearch::fetchSavedSearches(nullptr));
    EXPECT_EQ(updates(), 1);
    EXPECT_EQ(storedRows().size(), 2u);

    // A reply without searches removes them all.
    LocalTestServiceSearches::removeSearch(service(), kEmail, a);
    LocalTestServiceSearches::removeSearch(service(), kEmail, b);
    EXPECT_FALSE(SavedSearch::fetchSavedSearches(nullptr));
    EXPECT_TRUE(storedRows().empty());
}

TEST_F(SavedSearchFetch, ARenamedSearchIsWrittenToTheFile) {
    const long a = add("Old", "mygroup1=0&field1=0");
    ASSERT_FALSE(SavedSearch::fetchSavedSearches(nullptr));
    // Only the name differs here, so a comparison of the rules alone would miss the change.
    LocalTestServiceSearches::editSearch(service(), kEmail, a, "New", "mygroup1=0&field1=0");
    ASSERT_FALSE(SavedSearch::fetchSavedSearches(nullptr));
    // Read afresh from the file, not from the cached record.
    PlinkoraDB::resetSharedDB();
    EXPECT_EQ(SavedSearch::findObjectWithPZID(static_cast<std::uint32_t>(a))->title(), "New");
}

TEST_F(SavedSearchFetch, FailuresAreReportedAndKeepTheStoredSearches) {
    add("Kept", "mygroup1=0&field1=0");
    ASSERT_FALSE(SavedSearch::fetchSavedSearches(nullptr));
    // Taken once and compared after each failure below, to show that no failed fetch removes or
    // alters a stored search.
    const auto before = storedRows();
    ASSERT_EQ(before.size(), 1u);

    // An error element of the reply.
    service().injectReply("getSearches", LocalTestService::error("Something is wrong"));
    platform::Error error;
    // The service's own message reaches the caller's error, the sync bar and the network log
    // unchanged.
    EXPECT_TRUE(SavedSearch::fetchSavedSearches(&error));
    EXPECT_EQ(error.domain(), PZPlinkoraErrorDomain);
    EXPECT_EQ(error.code(), 7);
    EXPECT_EQ(error.localizedDescription(), "Something is wrong");
    EXPECT_EQ(syncBarError(), "Something is wrong");
    EXPECT_NE(networkLog().find("Something is wrong"), std::string::npos);
    EXPECT_EQ(storedRows(), before);
    // Clears the shown message, so that the next failure has to set its own for the checks to
    // pass.
    SyncBarController::sharedController().reset();

    // An unreadable reply, and one declaring a document type.
    for (const auto fault : {0, 1}) {
        // Pass 0 cuts the XML short; pass 1 sends a well-formed reply that is refused for its
        // document type. Both must end in the same message for the user.
        if (fault == 0) {
            service().injectFault("getSearches", LocalTestService::Fault::TruncatedXML);
        } else {
            LocalTestService::Reply reply = LocalTestService::xml(
                "<!DOCTYPE searches [<!ENTITY x \"boom\">]><searches><search id=\"9\">&x;</search></searches>");
            service().injectReply("getSearches", reply);
        }
        // Cleared so that the second pass cannot succeed on the error left by the first.
        error = {};
        EXPECT_TRUE(SavedSearch::fetchSavedSearches(&error)) << fault;
        // The caller gets an error from outside the Plinkora domain, while the sync bar shows a
        // general text. The parser's code and description go to the network log.
        EXPECT_NE(error.domain(), PZPlinkoraErrorDomain);
        EXPECT_EQ(syncBarError(), "An error occured when communicating with Plinkora. #1211");
        EXPECT_NE(networkLog().find("Parser error:" + std::to_string(error.code()) + " " + error.localizedDescription()),
                  std::string::npos)
            << networkLog();
        EXPECT_EQ(storedRows(), before);
        SyncBarController::sharedController().reset();
    }

    // A transport failure is a failure even without an error slot.
    service().injectFault("getSearches", LocalTestService::Fault::ServerErrorEmpty);
    // With no error slot, the return value and the sync bar are all that tell of the failure.
    EXPECT_TRUE(SavedSearch::fetchSavedSearches(nullptr));
    EXPECT_NE(syncBarError(), "");
    EXPECT_EQ(storedRows(), before);
    SyncBarController::sharedController().reset();

    service().refuseConnections(true);
    EXPECT_TRUE(SavedSearch::fetchSavedSearches(nullptr));
    EXPECT_EQ(storedRows(), before);
    service().refuseConnections(false);
}

TEST_F(SavedSearchFetch, ARefusedSearchIsSkippedAndTheOthersAreStillTaken) {
    const long kept = add("Kept", "mygroup1=0&field1=0");
    ASSERT_FALSE(SavedSearch::fetchSavedSearches(nullptr));

    // A search without a server id first, then a new one and the stored one; one without an id attribute.
    service().injectReply(
        "getSearches",
        LocalTestService::xml("<searches><search id=\"0\" name=\"Zero\">x=1</search><search name=\"No id\">y=2</search>"
                              "<search id=\"77\" name=\"New\">mygroup1=0&amp;field1=15&amp;type1=2</search>"
                              "<search id=\"" + std::to_string(kept) + "\" name=\"Kept\">mygroup1=0&amp;field1=0</search>"
                              "</searches>"));
    platform::Error error;
    // True does not mean that nothing was stored: the fetch reports the refused search and still
    // keeps the others.
    EXPECT_TRUE(SavedSearch::fetchSavedSearches(&error));
    EXPECT_EQ(error.localizedDescription(), "Server ID is zero.");
    EXPECT_EQ(error.code(), 3);
    // Neither the search with id 0 nor the one without an id is stored. The expected order relies
    // on the service's id for Kept sorting before 77.
    EXPECT_EQ(storedRows(), (std::vector<std::string>{std::to_string(kept) + " Kept: mygroup1=0&field1=0",
                                                      "77 New: mygroup1=0&field1=15&type1=2"}));
}

TEST_F(SavedSearchFetch, WithoutASessionKeyNothingIsAsked) {
    add("A", "mygroup1=0&field1=0");
    // Without the login there is no session key. The fetch then ends without a failure, sends no
    // request and stores nothing, though the service holds a search.
    PZPrefs::loginEmailRemove();
    PZPrefs::loginPasswordRemove();
    platform::Error error;
    EXPECT_FALSE(SavedSearch::fetchSavedSearches(&error));
    EXPECT_FALSE(error);
    EXPECT_EQ(service().callCount("getSearches"), 0);
    EXPECT_TRUE(storedRows().empty());
}

}  // namespace
