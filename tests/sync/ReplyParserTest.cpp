// The reply parser's rules per method code, fed with reply bytes directly.

#include "lists/PZXMLParser.hpp"
#include "tests/sync/SyncTestEnvironment.hpp"

namespace {

// Runs the network client's reply parser on literal XML and checks what each reply leaves behind:
// fetched records, counters, the last id, the error text or stored preferences. A test picks a
// method code, parses a body, then reads the client's shared state, which the next parse in the
// same test builds on. Expected values therefore depend on the order of the calls. The last test
// also drives the saved-search reader directly and compares its verdicts with the client's.
class ReplyParserTest : public SyncTest {
protected:
    // The method code must be set before the bytes are parsed, because it decides which elements
    // count: a folder element gives nothing in a contexts reply. The XML declaration is put in
    // front here, so a body must not bring its own, as XML allows one only at the very start.
    bool parse(int method, const std::string& body) {
        network().setCurrentMethod(method);
        return network().parseReply("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + body);
    }
    // This is a reference to the client's own list, not a snapshot. A later parse starts the list
    // afresh: contexts, goals and locations read one after another leave one record each time,
    // never two or three.
    const platform::Array& fetched() { return network().fetched(); }
};

TEST_F(ReplyParserTest, AccountInformationSetsStampsFlagsAndSettings) {
    // These are the device's stamps that the reply is measured against. Only a greater one raises
    // a flag: folders 200 against 100 do, contexts 300 against 300 and tasks 49 against 50 do not.
    PZPrefs::setLastFolderEdit(100);
    PZPrefs::setLastContextEdit(300);
    PZPrefs::setLastaddedit(50);
    // With the override off, the reply's hotlist values may replace the stored ones; the next test
    // covers the other case.
    PZPrefs::setHotlistOverride(0);
    ASSERT_TRUE(parse(kMethodGetAccountInfo,
                      "<account><serveroffset>-5</serveroffset><lastfolderedit>200</lastfolderedit>"
                      "<lastcontextedit>300</lastcontextedit><lastaddedit>49</lastaddedit>"
                      "<lastnotebookedit>7</lastnotebookedit><lastdelete>0</lastdelete>"
                      "<hotlistpriority>2</hotlistpriority><hotlistduedate>14</hotlistduedate>"
                      "<hidemonths>6</hidemonths><subtasks>1</subtasks><sorting>0</sorting><alarms>yes</alarms>"
                      "<userid>999</userid><token>t</token></account>"));
    EXPECT_EQ(network().thisFolderEdit(), 200);
    EXPECT_TRUE(network().doFolderSync());
    // The service's stamp is kept even when it raises no flag, so a stamp being present does not
    // mean there is something to fetch.
    EXPECT_EQ(network().thisContextEdit(), 300);
    EXPECT_FALSE(network().doContextSync());   // an equal stamp leaves the flag
    EXPECT_FALSE(network().doTaskSync());      // a lower one too
    EXPECT_TRUE(network().doNotebookSync());
    EXPECT_FALSE(network().doDeletedSync());
    EXPECT_EQ(PZPrefs::apiServerOffsetTimezone(), -5);
    EXPECT_EQ(PZPrefs::hotlistPriority(), 2);
    EXPECT_EQ(PZPrefs::hotlistDueDate(), 14);
    EXPECT_EQ(PZPrefs::hideMonths(), 6);
    EXPECT_TRUE(PZPrefs::usingSubtasks());
    EXPECT_FALSE(PZPrefs::manualSorting());
    // The alarms element says "yes" where subtasks says "1", and both must read as true.
    EXPECT_TRUE(PZPrefs::usingAlarms());
    // Elements of other methods are ignored.
    EXPECT_NE(PZPrefs::loginUserid(), "999");
    EXPECT_EQ(network().token(), "");
}

TEST_F(ReplyParserTest, AnOverriddenHotlistIsLeftAlone) {
    PZPrefs::setHotlistOverride(1);
    // The stored 3 differs from the reply's 1, so a value that slipped through would show.
    PZPrefs::setHotlistPriority(3);
    ASSERT_TRUE(parse(kMethodGetAccountInfo, "<account><hotlistpriority>1</hotlistpriority></account>"));
    EXPECT_EQ(PZPrefs::hotlistPriority(), 3);
}

TEST_F(ReplyParserTest, AReplyThatFailsToParseWritesNothing) {
    // Known values go in first, so that "unchanged" can be told from "never written".
    PZPrefs::setLoginUserid("12345");
    PZPrefs::setAPIServerOffsetTimezone(1);
    // The server offset element is complete before the text breaks off, yet its -5 must not be
    // stored. Settings may therefore be written only once the whole document has been read, not as
    // each element closes.
    EXPECT_FALSE(parse(kMethodGetAccountInfo, "<account><serveroffset>-5</serveroffset><hidemonths>6</hide"));
    EXPECT_EQ(network().error(), "XML error");
    EXPECT_EQ(PZPrefs::apiServerOffsetTimezone(), 1);
    EXPECT_FALSE(parse(kMethodGetUserid, "<r><userid>777</userid><</r>"));
    EXPECT_EQ(PZPrefs::loginUserid(), "12345");
    // Folder A is closed and complete, but a record from a broken reply must not reach the list,
    // or a caller could take a partial list for the full one.
    EXPECT_FALSE(parse(kMethodGetFolders, "<folders num=\"1\"><folder id=\"1\">A</folder><folder"));
    EXPECT_TRUE(fetched().empty());
    std::string errorLog = readFile(docPath("plinkora_error.log"));
    EXPECT_NE(errorLog.find("XML parse error: "), std::string::npos);
}

TEST_F(ReplyParserTest, GroupListsTakeTheirAttributes) {
    // The line break and spaces around the name are trimmed, and the id stays text; turning it
    // into a number is left to whoever uses the record.
    ASSERT_TRUE(parse(kMethodGetContexts, "<contexts num=\"1\"><context id=\"4\">\n  Phone \n</context></contexts>"));
    ASSERT_EQ(fetched().size(), 1u);
    EXPECT_EQ(fetched()[0][kID].string(), "4");
    EXPECT_EQ(fetched()[0][kContext].string(), "Phone");
    EXPECT_EQ(network().lastNum(), 1);

    ASSERT_TRUE(parse(kMethodGetGoals, "<goals num=\"1\"><goal id=\"5\" level=\"2\" contributes=\"9\" arch=\"1\">G</goal></goals>"));
    ASSERT_EQ(fetched().size(), 1u);
    EXPECT_EQ(fetched()[0][kLevel].string(), "2");
    EXPECT_EQ(fetched()[0][kContributes].string(), "9");
    EXPECT_EQ(fetched()[0][kArchived].string(), "1");
    EXPECT_EQ(fetched()[0][kGoal].string(), "G");

    ASSERT_TRUE(parse(kMethodGetLocations, "<locations><location id=\"6\" lat=\"52.1\" lon=\"-4.5\">Shop</location></locations>"));
    ASSERT_EQ(fetched().size(), 1u);
    EXPECT_EQ(fetched()[0][kLat].string(), "52.1");
    EXPECT_EQ(fetched()[0][kLon].string(), "-4.5");
    EXPECT_EQ(fetched()[0][kLocation].string(), "Shop");

    // A folder element in another method's reply opens no record.
    ASSERT_TRUE(parse(kMethodGetContexts, "<contexts><folder id=\"1\">F</folder></contexts>"));
    EXPECT_TRUE(fetched().empty());
}

TEST_F(ReplyParserTest, TasksBecomeRecordDictionaries) {
    // The first task mixes the awkward cases: padding, an escaped ampersand, a date with an
    // attribute, a CDATA note followed by a line break, zero values and an element the parser does
    // not know.
    ASSERT_TRUE(parse(kMethodGetTasks,
                      "<tasks num=\"2\" total=\"40\">"
                      "<task><id>11</id><title>  Buy &amp; milk \n</title><folder>3</folder><context>0</context>"
                      "<duedate modifier=\"=\">1767225600</duedate><duetimegmt>0</duetimegmt><tag> a, b </tag>"
                      "<rep_advanced> Every 2 days </rep_advanced><note><![CDATA[line <one>]]>\n</note>"
                      "<status>2</status><parent>0</parent><hasattach>1</hasattach><added_by>x</added_by>"
                      "<unknown>z</unknown></task>"
                      "<task><id>12</id><title>Second</title></task></tasks>"));
    // These come from the list's attributes, not from counting: the total is 40 though only two
    // tasks are present, as in one page of a longer list.
    EXPECT_EQ(network().lastNum(), 2);
    EXPECT_EQ(network().lastTotal(), 40);
    ASSERT_EQ(fetched().size(), 2u);
    const auto& t = fetched()[0];
    EXPECT_EQ(t[kID].string(), "11");
    EXPECT_EQ(t[kTitle].string(), "Buy & milk");
    EXPECT_EQ(t[kFolder].string(), "3");
    EXPECT_EQ(t[kDuedate].string(), "1767225600");
    // The duedate element yields two entries, its text as the date and its modifier attribute as
    // the sign.
    EXPECT_EQ(t[kDateSig].string(), "=");
    EXPECT_EQ(t[kTag].string(), "a, b");
    EXPECT_EQ(t[kRepeatA].string(), "Every 2 days");
    EXPECT_EQ(t[kNote].string(), "line <one>");
    EXPECT_EQ(t[kStatus].string(), "2");
    EXPECT_EQ(t[kHasFile].string(), "1");
    EXPECT_EQ(t[kAddedBy].string(), "x");
    // Thirteen known elements plus the date's modifier make 14. The zero context, due time and
    // parent are kept as entries, and the unknown element adds none.
    EXPECT_EQ(t.count(), 14u);
    EXPECT_EQ(fetched()[1][kTitle].string(), "Second");
}

// Names are found by a hash of a few of their letters: a name that shares
// them with a known one, or differs only in case, length or a letter beyond
// them, is not that element; an error inside a task is still the reply's.
TEST_F(ReplyParserTest, OnlyExactNamesAreRecordFields) {
    // The names differ from known ones in one letter, in case or in length. The one with the
    // accented letter is longer in bytes than it looks, since that letter takes two bytes in
    // UTF-8.
    const char* nearNames[] = {"totle", "Title", "titl", "titles", "tïtle", "t", "notes_and_more_than_sixteen",
                               "hasattacg", "added_bz", "i", "ID"};
    std::string task = "<task><id>3</id>";
    for (const char* name : nearNames) task += std::string("<") + name + ">x</" + name + ">";
    task += "<error>Refused</error><title>Kept</title></task>";
    ASSERT_TRUE(parse(kMethodGetTasks, "<tasks num=\"1\">" + task + "</tasks>"));
    ASSERT_EQ(fetched().size(), 1u);
    // The whole dictionary is compared, so a near name stored under an additional key fails the
    // test. The title after the error shows that an error does not end the task.
    EXPECT_EQ(fetched()[0], (platform::Dictionary{{kID, platform::Value("3")}, {kTitle, platform::Value("Kept")}}));
    // A refusal from the service is not a parse failure: the parse above returned true, so callers
    // have to look at the error as well.
    EXPECT_EQ(network().error(), "Refused");
}

TEST_F(ReplyParserTest, DeletedItemsNotesAndUsers) {
    // Only an id inside a task counts: 5 and 6 are taken, while the bare 7 and the stamp are
    // ignored. The result is a list of plain id strings, not of dictionaries.
    ASSERT_TRUE(parse(kMethodGetDeleted,
                      "<deleted num=\"2\"><task><id>5</id><stamp>1</stamp></task><task><id>6</id></task><id>7</id></deleted>"));
    EXPECT_EQ(fetched(), (platform::Array{platform::Value("5"), platform::Value("6")}));
    EXPECT_EQ(network().lastNum(), 2);

    ASSERT_TRUE(parse(kMethodGetDeletedNotes, "<deleted><note><id>9</id></note></deleted>"));
    EXPECT_EQ(fetched(), (platform::Array{platform::Value("9")}));

    ASSERT_TRUE(parse(kMethodGetNotes,
                      "<notes total=\"3\"><note><id>1</id><folder>2</folder><title> T </title><private>1</private>"
                      "<text> Body\n</text><added>5</added><modified>6</modified></note></notes>"));
    EXPECT_EQ(network().lastTotal(), 3);
    ASSERT_EQ(fetched().size(), 1u);
    EXPECT_EQ(fetched()[0][kTitle].string(), "T");
    EXPECT_EQ(fetched()[0][kText].string(), "Body");
    EXPECT_EQ(fetched()[0][kPrivate].string(), "1");
    EXPECT_EQ(fetched()[0][kModified].string(), "6");

    ASSERT_TRUE(parse(kMethodGetAssignables, "<users><user id=\"21\">Ann</user><user id=\"22\">Bob</user></users>"));
    // Users are keyed by name with the id as the value, the reverse of the reply's layout.
    EXPECT_EQ(network().assignableUsers(),
              (platform::Dictionary{{"Ann", platform::Value("21")}, {"Bob", platform::Value("22")}}));
}

TEST_F(ReplyParserTest, ResultsAndErrors) {
    // An old error is planted so that the success below is seen to clear it.
    network().setError("old");
    ASSERT_TRUE(parse(kMethodReassignTask, "<success>1</success>"));
    EXPECT_FALSE(network().error());
    ASSERT_TRUE(parse(kMethodReassignTask, "<success>0</success>"));
    EXPECT_EQ(network().error(), "failed");

    ASSERT_TRUE(parse(kMethodEdit, "<success>42</success>"));
    EXPECT_EQ(network().lastID(), 42);
    // The number does not fit in 32 bits; it is capped at the largest signed value, 2147483647,
    // instead of wrapping round to some other record's id.
    ASSERT_TRUE(parse(kMethodDelete, "<success>99999999999</success>"));
    EXPECT_EQ(network().lastID(), 2147483647);
    ASSERT_TRUE(parse(kMethodAdd, "<added>77</added>"));
    EXPECT_EQ(network().lastID(), 77);
    ASSERT_TRUE(parse(kMethodAdd, "<success>5</success>"));   // not this method's element
    // The parse succeeds but the id is still the earlier 77, so a true result alone does not prove
    // that a new id arrived.
    EXPECT_EQ(network().lastID(), 77);

    ASSERT_TRUE(parse(kMethodGetFolders, "<error>Invalid ID number</error>"));
    EXPECT_EQ(network().error(), "Invalid ID number");
}

TEST_F(ReplyParserTest, DocumentTypesAndEntitiesAreRefused) {
    // The third reply uses no entity, so its document type alone must be enough for refusal; the
    // fourth has no document type, only an entity nobody declared.
    const char* replies[] = {
        "<!DOCTYPE r [<!ENTITY a \"boom\">]><r><error>&a;</error></r>",
        "<!DOCTYPE r [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><r><error>&x;</error></r>",
        "<!DOCTYPE r SYSTEM \"http://127.0.0.1:1/dtd\"><r><error>x</error></r>",
        "<r><error>&undefined;</error></r>",
    };
    for (const char* reply : replies) {
        // Cleared each round, so that the error seen below comes from this reply and not from the
        // one before.
        network().setError(std::nullopt);
        EXPECT_FALSE(parse(kMethodGetFolders, reply)) << reply;
        EXPECT_EQ(network().error(), "XML error") << reply;
    }
}

TEST_F(ReplyParserTest, ACancelledRunStopsTheParse) {
    network().setCancelSyncFlag(true);
    // The reply is well formed, so false here means cancelled. A caller that must tell this from a
    // broken reply has to check the cancel flag.
    EXPECT_FALSE(parse(kMethodGetFolders, "<folders><folder id=\"1\">A</folder></folders>"));
    EXPECT_TRUE(fetched().empty());
}

// Replies of any size are read: a task list of 70 MB (notes of 25,000 bytes)
// comes back whole, every note intact.
TEST_F(ReplyParserTest, ASeventyMegabyteReplyIsRead) {
    // The notes alone come to 2800 times 25,000, or 70,000,000 bytes, and the markup takes the
    // body past the size asserted below. Each note ends in its task's number, so a cut or swapped
    // note would not match.
    const std::string note(25000, 'n');
    std::string body = "<tasks num=\"2800\" total=\"2800\">";
    for (int i = 1; i <= 2800; ++i)
        body += "<task><id>" + std::to_string(i) + "</id><title>Task " + std::to_string(i) + "</title><note>" + note +
                std::to_string(i) + "</note></task>";
    body += "</tasks>";
    ASSERT_GT(body.size(), 70'000'000u);
    ASSERT_TRUE(parse(kMethodGetTasks, body));
    const auto& records = network().records();
    ASSERT_EQ(records.size(), 2800u);
    EXPECT_EQ(records.front().text(ReplyRecord::Note), note + "1");
    EXPECT_EQ(records.back().text(ReplyRecord::Note), note + "2800");
    EXPECT_EQ(records.back().text(ReplyRecord::Title), "Task 2800");
    EXPECT_EQ(network().lastTotal(), 2800);
}

// The service's replies and the saved-search lists are read by one reader:
// both read a document of more than 10 MB, give an attribute's "&" back as
// "&", and refuse the same hostile documents.
TEST_F(ReplyParserTest, RepliesAndSavedSearchListsShareOneReader) {
    // Collects the name attribute of each element that has one, in document order, which lets the
    // last entry stand for the end of the document.
    struct Reader : PZXMLParserDelegate {
        std::vector<std::string> names;
        void parserDidStartElement(PZXMLParser&, std::string_view, const Attributes& attributes) override {
            if (attributes.has("name")) names.push_back(attributes.value("name"));
        }
    };
    auto savedSearchListReads = [](const std::string& document, std::vector<std::string>* names = nullptr) {
        // The parser is given only the delegate's address, so the reader has to stay alive until
        // the parse has finished.
        Reader reader;
        PZXMLParser parser(document);
        parser.setDelegate(&reader);
        const bool ok = parser.parse();
        if (names) *names = reader.names;
        return ok;
    };
    // The outer element adds one level: a depth of 250 makes 251 nested elements, which must be
    // read, and 300 makes 301, which must be refused.
    auto nested = [](int depth) {
        std::string open, close;
        for (int i = 0; i < depth; ++i) open += "<user>", close = "</user>" + close;
        return "<users>" + open + close + "</users>";
    };
    std::string large = "<users>";
    while (large.size() < 11'000'000) large += "<user id=\"1\" name=\"Ann\">" + std::string(1000, 'a') + "</user>";
    // The ampersand is written both by name and by number, and sits at the very end, so it is
    // checked after more than 10 MB have gone through.
    large += "<user id=\"7&amp;8\" name=\"R&amp;D &#38; Co\">Last</user></users>";
    const struct {
        std::string document;
        bool readable;
    } documents[] = {
        {large, true},
        {nested(250), true},
        {nested(300), false},   // nested too deep
        {"<!DOCTYPE users [<!ENTITY a \"boom\">]><users><user>&a;</user></users>", false},
        {"<!DOCTYPE users SYSTEM \"file:///etc/passwd\"><users/>", false},
        {"<users><user>&undefined;</user></users>", false},
        {"<users><user>A</users>", false},
        {"", false},
    };
    for (const auto& d : documents) {
        // The trace is cut to 60 characters, as the first document is over 11 MB.
        SCOPED_TRACE(d.document.substr(0, 60));
        EXPECT_EQ(parse(kMethodGetAssignables, d.document), d.readable);
        EXPECT_EQ(savedSearchListReads(d.document), d.readable);
    }
    // The large document is parsed again because the refused ones came after it in the loop.
    ASSERT_TRUE(parse(kMethodGetAssignables, large));
    EXPECT_EQ(network().assignableUsers().at("Last"), platform::Value("7&8"));
    std::vector<std::string> names;
    ASSERT_TRUE(savedSearchListReads(large, &names));
    EXPECT_EQ(names.back(), "R&D & Co");
}

}  // namespace
