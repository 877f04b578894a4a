// Characters an XML 1.0 document cannot carry (C0 controls but tab, line
// feed and carriage return; U+FFFE, U+FFFF; a lone surrogate's bytes) in
// every text that syncs: what the device sends comes back to it and to a
// second data folder as the same stand-in, and a reply that holds one, raw
// or as a character reference, costs only that character.

#include <map>
#include <set>
#include <filesystem>
#include <functional>
#include <type_traits>

#include "lists/SavedSearch.hpp"
#include "platform/Paths.hpp"
#include "platform/Utf8.hpp"
#include "tests/support/UncarriedCharacters.hpp"
#include "tests/sync/RecordSyncTestEnvironment.hpp"
#include "ui/SaveFailureAlert.hpp"

namespace {

// One text that syncs. Each record is labelled "<kind> <n>" (n: the
// character's place in uncarried::all()); the text is the label's own
// ("<label> a<character>b") or, for a note, a tag or a page's text, a field
// beside it ("a<character>b").
struct SyncedText {
    const char* name;
    const char* serviceKind;    // the service's table
    const char* serviceField;   // the text's field there
    bool titleHoldsText;
    // Makes the record on the device.
    std::function<void(const std::string& label, const std::string& text)> make;
    // The text of the device's record with this label; none when there is no such record.
    std::function<std::optional<std::string>(const std::string& label)> onDevice;
};

bool labelled(const std::optional<std::string>& title, const std::string& label, bool titleHoldsText) {
    const std::string t = title.value_or("");
    return titleHoldsText ? t.rfind(label + " ", 0) == 0 : t == label;
}

template <class R>
std::optional<std::string> groupName(const std::string& label) {
    for (const auto& group : R::findAll())
        if (labelled(group->name(), label, true)) return group->name();
    return std::nullopt;
}

template <class R>
void makeGroup(const std::string& label, const std::string& text) {
    auto group = R::groupWithName(label + " " + text);
    group->save(nullptr);
}

std::shared_ptr<Task> taskLabelled(const std::string& label, bool titleHoldsText) {
    for (const auto& task : Task::findAllTasks())
        if (labelled(task->title(), label, titleHoldsText)) return task;
    return nullptr;
}

std::shared_ptr<Notebook> pageLabelled(const std::string& label, bool titleHoldsText) {
    for (const auto& page : Notebook::findAll())
        if (labelled(page->name(), label, titleHoldsText)) return page;
    return nullptr;
}

// A text of a task or a page: the record labelled so (its title holds the
// text, or `set` puts the text beside the label), and `get` reads it back.
template <class R>
SyncedText recordText(const char* name, const char* serviceKind, const char* serviceField,
                      void (*set)(R&, const std::string&), std::optional<std::string> (*get)(R&)) {
    const bool titleHoldsText = set == nullptr;
    auto find = [titleHoldsText](const std::string& label) -> std::shared_ptr<R> {
        if constexpr (std::is_same_v<R, Task>) return taskLabelled(label, titleHoldsText);
        else return pageLabelled(label, titleHoldsText);
    };
    return {name, serviceKind, serviceField, titleHoldsText,
            [set](const std::string& label, const std::string& text) {
                std::shared_ptr<R> record;
                if constexpr (std::is_same_v<R, Task>) record = Task::emptyTask();
                else record = Notebook::emptyNotebook();
                record->setName(set ? label : label + " " + text);
                if constexpr (std::is_same_v<R, Notebook>) record->setNote("Text");
                if (set) set(*record, text);
                record->save(nullptr);
            },
            [find, get](const std::string& label) -> std::optional<std::string> {
                auto record = find(label);
                return record ? get(*record) : std::nullopt;
            }};
}

const std::vector<SyncedText>& syncedTexts() {
    static const std::vector<SyncedText> texts = {
        recordText<Task>("task title", "tasks", "title", nullptr, [](Task& t) { return t.name(); }),
        recordText<Task>(
            "task note", "tasks", "note", [](Task& t, const std::string& text) { t.setNote(text); },
            [](Task& t) { return std::optional(t.note().value_or("")); }),
        recordText<Task>(
            "tag", "tasks", "tag", [](Task& t, const std::string& text) { t.setTag(text); },
            [](Task& t) { return std::optional(t.tag()); }),
        recordText<Notebook>("page title", "notes", "title", nullptr, [](Notebook& p) { return p.name(); }),
        recordText<Notebook>(
            "page text", "notes", "text", [](Notebook& p, const std::string& text) { p.setNote(text); },
            [](Notebook& p) { return std::optional(p.note().value_or("")); }),
        {"folder", "folders", "title", true, makeGroup<Folder>, groupName<Folder>},
        {"context", "contexts", "title", true, makeGroup<Context>, groupName<Context>},
        {"goal", "goals", "title", true, makeGroup<Goal>, groupName<Goal>},
        {"location", "locations", "title", true, makeGroup<Location>, groupName<Location>},
    };
    return texts;
}

std::string label(const SyncedText& kind, std::size_t n) { return std::string(kind.name) + " " + std::to_string(n); }

// A text as the record labelled so holds it: as the label's own text
// "<label> <text>", or the text itself beside the label.
std::string labelledText(const SyncedText& kind, std::size_t n, const std::string& text) {
    return kind.titleHoldsText ? label(kind, n) + " " + text : text;
}
// "a<character>b", and as the label's own text "<label> a<character>b".
std::string textWith(const std::string& character) { return "a" + character + "b"; }
std::string expected(const SyncedText& kind, std::size_t n, const std::string& character) {
    return labelledText(kind, n, textWith(character));
}

class UncarriedCharacterSyncTest : public RecordSyncTest {
protected:
    void SetUp() override {
        RecordSyncTest::SetUp();
        prepareWholeRuns();
    }

    // The service's text of the record with this label ("" when none).
    std::string onService(const SyncedText& kind, std::size_t n) {
        const std::string l = label(kind, n);
        for (const auto& [id, record] : serviceTable(kind.serviceKind).records) {
            auto title = record.fields.find("title");
            if (title == record.fields.end() || !labelled(title->second, l, kind.titleHoldsText)) continue;
            auto field = record.fields.find(kind.serviceField);
            return field == record.fields.end() ? "" : field->second;
        }
        return "";
    }

    // How the service's texts hold the characters: as the device sent them
    // (their stand-ins), or as another client stored them, raw or as
    // character references.
    enum class Held { AsSent, Raw, AsReferences };
    // Each text of each kind on the device reads with the character's stand-in
    // (as the reply holding it reads).
    void expectStandInsOnDevice(const char* where, Held held = Held::AsSent) {
        std::vector<std::pair<std::string, std::string>> texts;
        for (const uncarried::Character& c : uncarried::all())
            texts.emplace_back(c.name, textWith(held == Held::AsReferences ? c.readAsReference()
                                                : held == Held::Raw        ? c.readRawInReply()
                                                                           : c.standIn));
        expectTextsOnDevice(where, texts);
    }
    // The text of each kind's record n on the device is texts[n] (named), and "Plain one" is there.
    void expectTextsOnDevice(const char* where, const std::vector<std::pair<std::string, std::string>>& texts) {
        for (const SyncedText& kind : syncedTexts())
            for (std::size_t n = 0; n < texts.size(); ++n)
                EXPECT_EQ(kind.onDevice(label(kind, n)), labelledText(kind, n, texts[n].second))
                    << where << ": " << kind.name << " with " << texts[n].first;
        ASSERT_NE(taskLabelled("Plain one", false), nullptr) << where;
    }

    // Records of each kind on the service as another client put them there,
    // record n of each kind holding texts[n] ("Plain one" beside them): the
    // service's ids of each kind's records, by n.
    std::map<std::string, std::vector<long>> serviceRecordsWith(const std::vector<std::string>& texts) {
        std::map<std::string, std::vector<long>> ids;
        serviceAdd("tasks", LocalTestService::addedTaskFields({{"title", "Plain one"}}));
        for (std::size_t n = 0; n < texts.size(); ++n)
            for (const SyncedText& kind : syncedTexts()) {
                std::map<std::string, std::string> fields;
                fields["title"] = kind.titleHoldsText ? labelledText(kind, n, texts[n]) : label(kind, n);
                if (!kind.titleHoldsText) fields[kind.serviceField] = texts[n];
                const std::string table = kind.serviceKind;
                if (table == "tasks") fields = LocalTestService::addedTaskFields(fields);
                if (table == "notes") {
                    fields.emplace("text", "Text");
                    fields["folder"] = "0";
                }
                ids[kind.name].push_back(serviceAdd(table, fields));
            }
        return ids;
    }
    // Another client's edit of those records: record n of each kind now holds texts[n].
    void serviceEditTexts(const std::map<std::string, std::vector<long>>& ids, const std::vector<std::string>& texts) {
        for (std::size_t n = 0; n < texts.size(); ++n)
            for (const SyncedText& kind : syncedTexts())
                serviceEdit(kind.serviceKind, ids.at(kind.name).at(n),
                            {{kind.titleHoldsText ? "title" : kind.serviceField, labelledText(kind, n, texts[n])}});
    }

    // A data folder of its own (documents, settings, secrets), as a person
    // who logs in to the same account on a second device has: nothing
    // fetched yet.
    void useSecondDataFolder(const std::string& folder = "second") {
        PlinkoraDB::resetSharedDB();
        platform::Paths::useRoot((root() / folder).string());
        platform::UserDefaults::standard().reset();
        service().useForClient();
        PZPrefs::setLoginEmail(kEmail);
        PZPrefs::setLoginPassword("secret");
        PZPrefs::setLoginUserid("12345");
        PlinkoraDB::sharedDB().executeSQL("PRAGMA synchronous=OFF");
        prepareWholeRuns();
        network().setInternetON(true);
    }
};

// Each character in each text that syncs goes to the service as its
// stand-in: the sync completes, the device takes the service's text at its
// next sync (both then agree), and a second data folder logged in to the
// same account gets every record, with the same texts.
TEST_F(UncarriedCharacterSyncTest, EachCharacterInEachSyncedTextReachesASecondDataFolder) {
    const auto characters = uncarried::all();
    localTask("Plain one");
    for (const SyncedText& kind : syncedTexts())
        for (std::size_t n = 0; n < characters.size(); ++n) kind.make(label(kind, n), textWith(characters[n].bytes));

    ASSERT_TRUE(network().synchronize());
    EXPECT_EQ(communicationErrors(), 0);
    for (const SyncedText& kind : syncedTexts())
        for (std::size_t n = 0; n < characters.size(); ++n)
            EXPECT_EQ(onService(kind, n), expected(kind, n, characters[n].standIn))
                << "service: " << kind.name << " with " << characters[n].name;
    tick();
    ASSERT_TRUE(network().synchronize());
    expectStandInsOnDevice("the same device after its next sync");

    useSecondDataFolder();
    ASSERT_TRUE(network().synchronize()) << readFile(docPath("Network.log"));
    EXPECT_EQ(communicationErrors(), 0);
    expectStandInsOnDevice("a second data folder");
}

// Records the service holds with such a character (another client put them
// there), written raw into its replies or as character references: each
// costs only that character, which reads as its stand-in; the rest of the
// record, the other records and the sync go on.
TEST_F(UncarriedCharacterSyncTest, AReplyHoldingSuchACharacterCostsOnlyThatCharacter) {
    const auto characters = uncarried::all();
    for (const bool references : {false, true}) {
        SCOPED_TRACE(references ? "as character references" : "raw");
        service().withAccount(kEmail, [](LocalTestService::Account& a) { a.kinds.clear(); });
        std::vector<std::string> texts;
        for (const uncarried::Character& c : characters) texts.push_back(textWith(c.bytes));
        serviceRecordsWith(texts);
        service().writeCharacterReferences(references);
        if (references) {
            // The fixture holds what it says: references, and no raw character.
            const auto reply = network().fetchDataAtURL(network().requestURL("getFolders", {}), nullptr);
            ASSERT_TRUE(reply);
            EXPECT_NE(reply->find("a&#27;b"), std::string::npos) << *reply;
            EXPECT_EQ(reply->find('\x1B'), std::string::npos);
        }
        PlinkoraDB::resetSharedDB();
        std::filesystem::remove(docPath("plinkora21.sql"));
        PlinkoraDB::sharedDB().executeSQL("PRAGMA synchronous=OFF");
        for (auto stamp : {&PZPrefs::setLastFolderEdit, &PZPrefs::setLastContextEdit, &PZPrefs::setLastGoalEdit,
                           &PZPrefs::setLastLocationEdit, &PZPrefs::setLastaddedit, &PZPrefs::setLastNotebook,
                           &PZPrefs::setLastDelete})
            stamp(0);
        prepareWholeRuns();
        network().setInternetON(true);

        ASSERT_TRUE(network().synchronize()) << readFile(docPath("Network.log"));
        EXPECT_EQ(communicationErrors(), 0);
        expectStandInsOnDevice(references ? "references" : "raw", references ? Held::AsReferences : Held::Raw);
        service().writeCharacterReferences(false);
    }
}

// A sync stopped by an answer of the service that cannot be read (here:
// bytes that are no XML at all) says so on the screen, in an alert, once a
// run, as well as in the sync bar and the logs; the records fetched before
// stay, and a later sync goes on.
TEST_F(UncarriedCharacterSyncTest, AReplyThatCannotBeReadStopsTheSyncAndSaysSoOnTheScreen) {
    serviceAdd("folders", {{"title", "Work"}});
    serviceAdd("tasks", LocalTestService::addedTaskFields({{"title", "Plain one"}}));
    service().injectFault("getTasks", LocalTestService::Fault::MalformedBytes);
    EXPECT_FALSE(network().synchronize());
    EXPECT_EQ(syncBarError(), kCommunicationError);
    const std::vector<std::string> shown = alertMessages();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], SaveFailureAlert::kUnreadableReplyText);
    EXPECT_EQ(platform::AlertView::visibleAlerts()[0]->title(), "Sync Failed");
    EXPECT_EQ(Folder::findAll().size(), 1u);
    EXPECT_EQ(taskLabelled("Plain one", false), nullptr);

    ASSERT_TRUE(network().synchronize());
    EXPECT_NE(taskLabelled("Plain one", false), nullptr);
    EXPECT_EQ(alertMessages().size(), 1u);   // nothing more said
}

// Texts another client stored with bytes that make no UTF-8 character
// (Latin-1's letters at a text's end and in its middle, stray lead bytes
// before ASCII, FF, characters cut short at the end tag), in every text that
// syncs (task titles, notes and tags, page titles and texts, the names of
// folders, contexts, goals and locations).
class IllFormedBytesSyncTest : public UncarriedCharacterSyncTest {
protected:
    static std::vector<std::string> storedTexts() {
        std::vector<std::string> texts;
        for (const uncarried::IllFormedText& t : uncarried::illFormedTexts()) texts.push_back(t.bytes);
        return texts;
    }
    static std::vector<std::pair<std::string, std::string>> readTexts() {
        std::vector<std::pair<std::string, std::string>> texts;
        for (const uncarried::IllFormedText& t : uncarried::illFormedTexts()) texts.emplace_back(t.name, t.reads);
        return texts;
    }
    void expectSyncCompletes(const char* where) {
        ASSERT_TRUE(network().synchronize()) << where << "\n" << readFile(docPath("Network.log"));
        EXPECT_EQ(communicationErrors(), 0) << where;
        EXPECT_EQ(alertMessages(), std::vector<std::string>()) << where;
    }
};

// A fresh data folder gets every record, each such byte read as its letter
// and the rest of the text (and of the reply) as written.
TEST_F(IllFormedBytesSyncTest, AFreshDataFolderGetsEveryRecord) {
    serviceRecordsWith(storedTexts());
    expectSyncCompletes("first sync");
    expectTextsOnDevice("a fresh data folder", readTexts());
    EXPECT_EQ(Task::findAllTasks().size(), 1 + 3 * uncarried::illFormedTexts().size());   // title, note, tag
}

// A device that holds the records when another client changes them so
// takes the changes, and its syncs go on: its own quick add reaches the
// service, another device's new task reaches it, and the next sync
// completes as well.
TEST_F(IllFormedBytesSyncTest, ADeviceThatHoldsTheRecordsTakesTheChangesAndSyncsOn) {
    const std::vector<std::string> plain(uncarried::illFormedTexts().size(), "plain");
    const auto ids = serviceRecordsWith(plain);
    expectSyncCompletes("first sync");
    std::vector<std::pair<std::string, std::string>> plainRead;
    for (const auto& [name, reads] : readTexts()) plainRead.emplace_back(name, "plain");
    expectTextsOnDevice("before the change", plainRead);

    tick();
    serviceEditTexts(ids, storedTexts());
    serviceAdd("tasks", LocalTestService::addedTaskFields({{"title", "From another device"}}));
    localTask("Quick add");
    tick();
    expectSyncCompletes("the sync after the change");
    expectTextsOnDevice("after the change", readTexts());
    EXPECT_EQ(serviceIDs("tasks", "Quick add").size(), 1u);
    EXPECT_EQ(deviceRecords<Task>("From another device").size(), 1u);

    tick();
    localTask("Second quick add");
    expectSyncCompletes("the next sync");
    EXPECT_EQ(serviceIDs("tasks", "Second quick add").size(), 1u);
    expectTextsOnDevice("after the next sync", readTexts());
}

// A reply that declares another encoding is read in it, its character
// references too (Latin-1's "é" is "é", ESC written "&#27;" its picture);
// one in an encoding not known cannot be read, which the sync says as of
// any reply it cannot read, storing nothing of it; the next reply in UTF-8
// is read again.
TEST_F(IllFormedBytesSyncTest, AReplyInAnotherEncodingIsReadInIt) {
    serviceRecordsWith({"caf\xE9\x1B"});
    service().writeCharacterReferences(true);

    service().declareEncoding("x-no-such-encoding");
    EXPECT_FALSE(network().synchronize());
    EXPECT_EQ(syncBarError(), kCommunicationError);
    EXPECT_EQ(alertMessages(), std::vector<std::string>{SaveFailureAlert::kUnreadableReplyText});
    EXPECT_EQ(taskLabelled("Plain one", false), nullptr);
    platform::AlertView::reset();

    service().declareEncoding("ISO-8859-1");
    prepareWholeRuns();
    expectSyncCompletes("declared ISO-8859-1");
    expectTextsOnDevice("declared ISO-8859-1", {{"Latin-1 and ESC", "caf\xC3\xA9\xE2\x90\x9B"}});
}

// Another client's Latin-1 letters (one, two in a row, at a text's end, just
// before the end tag) and windows-1252's in a task's title, note and tag, a
// page's title and text and a folder's name: a fresh data folder shows the
// letters they are, and an edit of another field on the device (the task
// starred, the page moved into the folder, the folder's order) sends them
// back as UTF-8, whole: the service then holds the letters, for every
// client, and the device reads back what it holds.
TEST_F(IllFormedBytesSyncTest, AnEditOfAnotherFieldSendsAnotherClientsLettersBackWhole) {
    struct Text {
        const char* what;
        const char* table;
        const char* field;
        std::string stored;   // as the other client stored it
        std::string reads;    // its letters, in UTF-8
    };
    const Text texts[] = {
        {"task title", "tasks", "title", "caf\xE9 au lait", "caf\u00E9 au lait"},
        {"task note", "tasks", "note", "M\xFCller, Gr\xFC\xDF" "e\nnoch ein Caf\xE9", "M\u00FCller, Gr\u00FC\u00DF" "e\nnoch ein Caf\u00E9"},
        {"task tag", "tasks", "tag", "d\xE9j\xE0", "d\u00E9j\u00E0"},
        {"page title", "notes", "title", "R\xE9sum\xE9", "R\u00E9sum\u00E9"},
        {"page text", "notes", "text", "\x93Gr\xFC\xDF" "e\x94 \x96 5 \x80", "\u201CGr\u00FC\u00DF" "e\u201D \u2013 5 \u20AC"},
        {"folder name", "folders", "title", "B\xFCro \xE0 \xE9t\xE9", "B\u00FCro \u00E0 \u00E9t\u00E9"},
    };
    const long task = serviceAdd("tasks", LocalTestService::addedTaskFields(
                                              {{"title", texts[0].stored}, {"note", texts[1].stored}, {"tag", texts[2].stored}}));
    const long page = serviceAdd("notes", {{"title", texts[3].stored}, {"text", texts[4].stored}, {"folder", "0"}});
    const long folder = serviceAdd("folders", {{"title", texts[5].stored}, {"order", "1"}});
    const std::map<std::string, long> ids{{"tasks", task}, {"notes", page}, {"folders", folder}};
    for (const Text& t : texts)
        ASSERT_EQ(serviceField(t.table, ids.at(t.table), t.field), t.stored) << t.what;

    expectSyncCompletes("a fresh data folder");
    const auto onDevice = [&](const Text& t) -> std::string {
        const std::string what = t.what;
        const auto tasks = Task::findAllTasks();
        const auto pages = Notebook::findAll();
        const auto folders = Folder::findAll();
        if (tasks.size() != 1 || pages.size() != 1 || folders.size() != 1) return "(records missing)";
        if (what == "task title") return tasks[0]->title().value_or("");
        if (what == "task note") return tasks[0]->note().value_or("");
        if (what == "task tag") return tasks[0]->tag();
        if (what == "page title") return pages[0]->name().value_or("");
        if (what == "page text") return pages[0]->note().value_or("");
        return folders[0]->name().value_or("");
    };
    for (const Text& t : texts) EXPECT_EQ(onDevice(t), t.reads) << t.what;

    // Another field of each record changes on the device.
    tick();
    auto starred = Task::findAllTasks().at(0);
    starred->setStarred(true);
    starred->save(nullptr);
    auto home = Folder::findAll().at(0);
    home->setOrd(2);
    home->save(nullptr);
    auto moved = Notebook::findAll().at(0);
    moved->setFolder(static_cast<std::int32_t>(home->rowid()));
    moved->save(nullptr);
    expectSyncCompletes("the sync that sends the edits");
    EXPECT_EQ(service().callCount("editTask"), 1);
    EXPECT_EQ(service().callCount("editNote"), 1);
    EXPECT_EQ(service().callCount("editFolder"), 1);
    EXPECT_EQ(serviceField("tasks", task, "star"), "1");
    EXPECT_EQ(serviceField("notes", page, "folder"), std::to_string(folder));
    EXPECT_EQ(serviceField("folders", folder, "order"), "2");
    for (const Text& t : texts) {
        EXPECT_EQ(serviceField(t.table, ids.at(t.table), t.field), t.reads) << "service: " << t.what;
        EXPECT_EQ(serviceField(t.table, ids.at(t.table), t.field).find("\xEF\xBF\xBD"), std::string::npos) << t.what;
    }

    // A second data folder (another device of the same person) reads the letters too.
    useSecondDataFolder();
    expectSyncCompletes("a second data folder");
    for (const Text& t : texts) EXPECT_EQ(onDevice(t), t.reads) << "second data folder: " << t.what;
}

// Each of windows-1252's bytes 80 to 9F in a title another client stored
// reads as windows-1252 reads it (the five it leaves undefined as the C1
// controls of that number, which the screen draws as it draws any control),
// and the task starred on the device goes back with every one of them as
// that character in UTF-8.
TEST_F(IllFormedBytesSyncTest, Windows1252BytesReadAsItsCharactersAndGoBackSo) {
    std::string stored = "Bytes ", reads = "Bytes ";
    for (unsigned byte = 0x80; byte <= 0x9F; ++byte) {
        stored += static_cast<char>(byte);
        reads += uncarried::utf8(platform::windows1252Character(static_cast<unsigned char>(byte)));
    }
    stored += " end";
    reads += " end";
    EXPECT_EQ(reads.find("\xE2\x82\xAC\xC2\x81\xE2\x80\x9A"), 6u);   // "€", U+0081, "‚"
    const long task = serviceAdd("tasks", LocalTestService::addedTaskFields({{"title", stored}}));

    expectSyncCompletes("a fresh data folder");
    ASSERT_EQ(Task::findAllTasks().size(), 1u);
    auto onDevice = Task::findAllTasks()[0];
    EXPECT_EQ(onDevice->title().value_or(""), reads);

    tick();
    onDevice->setStarred(true);
    onDevice->save(nullptr);
    expectSyncCompletes("the sync that sends the star");
    EXPECT_EQ(serviceField("tasks", task, "star"), "1");
    EXPECT_EQ(serviceField("tasks", task, "title"), reads);
    tick();
    expectSyncCompletes("the next sync");
    EXPECT_EQ(Task::findAllTasks()[0]->title().value_or(""), reads);
}

// A reply that holds text outside its root element (a byte that makes no
// character after the task list's end tag, a notice before a folder list's
// root and after it) costs only that text: a full sync to a fresh data
// folder gets every record, says nothing on the screen, and the error log
// names what was left out. A reply that is no XML at all still fails the
// sync as a reply that cannot be read.
TEST_F(IllFormedBytesSyncTest, TextOutsideAReplysRootCostsOnlyItself) {
    serviceAdd("tasks", LocalTestService::addedTaskFields({{"title", "First"}}));
    serviceAdd("tasks", LocalTestService::addedTaskFields({{"title", "Second"}}));
    serviceAdd("folders", {{"title", "Work"}});
    service().writeOutsideRoot("getTasks", "", "\xE9");
    service().writeOutsideRoot("getFolders", "\nNotice: Undefined index: tz\n", "PHP Warning: x");

    expectSyncCompletes("a fresh data folder");
    // The fixture holds what it says.
    const auto reply = network().fetchDataAtURL(
        network().requestURL("getTasks", {{"modafter", "0"}, {"start", "0"}, {"end", "100"}}), nullptr);
    ASSERT_TRUE(reply);
    EXPECT_TRUE(reply->ends_with("</tasks>\u00E9\n")) << *reply;
    EXPECT_EQ(deviceRecords<Task>("First").size(), 1u);
    EXPECT_EQ(deviceRecords<Task>("Second").size(), 1u);
    EXPECT_EQ(deviceRecords<Folder>("Work").size(), 1u);
    const std::string errorLog = readFile(docPath("plinkora_error.log"));
    for (const std::string line : {"XML reply: left out text after its root element: \"\u00E9\"",
                                   "XML reply: left out text before its root element: \"Notice: Undefined index: tz\"",
                                   "XML reply: left out text after its root element: \"PHP Warning: x\""})
        EXPECT_NE(errorLog.find(line), std::string::npos) << line << "\n" << errorLog;
    EXPECT_EQ(errorLog.find("XML parse error"), std::string::npos) << errorLog;

    // Not XML at all: the sync fails as before, the records stay.
    tick();
    serviceAdd("tasks", LocalTestService::addedTaskFields({{"title", "Third"}}));
    service().injectReply("getTasks", LocalTestService::Reply{200, "Service Unavailable\xE9"});
    EXPECT_FALSE(network().synchronize());
    EXPECT_EQ(alertMessages(), std::vector<std::string>{SaveFailureAlert::kUnreadableReplyText});
    EXPECT_EQ(deviceRecords<Task>("Third").size(), 0u);
    EXPECT_EQ(Task::findAllTasks().size(), 2u);
}

// Every reply of the service starts with text before its XML declaration
// (a line feed a server script printed first, "Notice: ..." and a line
// feed, a byte-order mark and a line feed, spaces, tabs and CRLF): a full
// sync to a fresh data folder gets every record, says nothing on the
// screen, and the error log names what was left out. A reply that is no
// XML at all (a web page, a page of text, empty, cut short) still fails the
// sync as a reply that cannot be read, whatever stands before it.
TEST_F(IllFormedBytesSyncTest, TextBeforeAReplysDeclarationCostsOnlyItself) {
    serviceAdd("tasks", LocalTestService::addedTaskFields({{"title", "First"}}));
    serviceAdd("tasks", LocalTestService::addedTaskFields({{"title", "Second"}}));
    serviceAdd("folders", {{"title", "Work"}});
    const std::string notice = "Notice: Undefined index: tz in /srv/api.php on line 12";
    const struct {
        const char* name;
        std::string before;
        std::string logged;   // as the error log shows it (a line feed as its picture, as other controls)
    } cases[] = {
        {"a line feed", "\n", "\u240A"},
        {"a notice and a line feed", notice + "\n", notice},
        {"a byte-order mark and a line feed", "\xEF\xBB\xBF\n", "\u240A"},
        {"spaces, tabs and CRLF", " \t\r\n", " \u2409\u240D\u240A"},
    };
    int folder = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        useSecondDataFolder("fresh " + std::to_string(++folder));
        service().writeBeforeDeclaration("*", c.before);
        expectSyncCompletes(c.name);
        EXPECT_EQ(deviceRecords<Task>("First").size(), 1u);
        EXPECT_EQ(deviceRecords<Task>("Second").size(), 1u);
        EXPECT_EQ(deviceRecords<Folder>("Work").size(), 1u);
        const std::string errorLog = readFile(docPath("plinkora_error.log"));
        const std::string line = "XML reply: left out text before its XML declaration: \"" + c.logged + "\"\n";
        EXPECT_NE(errorLog.find(line), std::string::npos) << line << "\n" << errorLog;
        EXPECT_EQ(errorLog.find("XML parse error"), std::string::npos) << errorLog;
    }
    // A reply in the Latin-1 it declares after the notice is read in Latin-1.
    useSecondDataFolder("Latin-1");
    serviceAdd("tasks", LocalTestService::addedTaskFields({{"title", "caf\xE9"}}));
    service().writeBeforeDeclaration("*", notice + "\n");
    service().declareEncoding("ISO-8859-1");
    expectSyncCompletes("declared ISO-8859-1");
    EXPECT_EQ(deviceRecords<Task>("caf\u00E9").size(), 1u);
    EXPECT_EQ(Task::findAllTasks().size(), 3u);
    service().declareEncoding("");

    const std::pair<const char*, std::string> notXML[] = {
        {"a web page", "<!DOCTYPE html>\n<html><body><p>Bad Gateway</p></body></html>"},
        {"a page of text", "Service Unavailable\n"},
        {"empty", ""},
        {"cut short", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tasks num=\"1\"><task><ti"},
    };
    const std::string warning = "<br />\n<b>Warning</b>:  x in <b>/srv/api.php</b> on line <b>3</b><br />\n";
    for (const auto& [name, reply] : notXML)
        for (const std::string& before : {notice + "\n", warning}) {
            SCOPED_TRACE(name + (" after " + before));
            useSecondDataFolder("not XML " + std::to_string(++folder));
            platform::AlertView::reset();
            service().injectReply("getTasks", LocalTestService::Reply{200, before + reply});
            EXPECT_FALSE(network().synchronize());
            EXPECT_EQ(alertMessages(), std::vector<std::string>{SaveFailureAlert::kUnreadableReplyText});
            EXPECT_TRUE(Task::findAllTasks().empty());
            EXPECT_NE(readFile(docPath("plinkora_error.log")).find("XML parse error"), std::string::npos);
        }
}

// Every reply of the service starts with markup before its XML declaration
// (PHP's HTML warning, as PHP prints it wherever html_errors is on; a
// notice holding "<"; a whole web page): a person who logs in on a fresh
// data folder (the account's user id looked up, a session key made) and
// syncs gets every task, page, folder, context, goal, location and saved
// search; what the device made meanwhile reaches the service once, a
// task's note with it, and the edits and deletions that follow reach it
// too; nothing is said on the screen, and the error log names what was
// left out. A reply that is no XML after the same markup fails the login,
// or the sync as a reply that cannot be read, and the device keeps all it
// holds.
TEST_F(IllFormedBytesSyncTest, MarkupBeforeEveryReplysDeclarationCostsOnlyItself) {
    const auto fillService = [this] {
        service().withAccount(kEmail, [](LocalTestService::Account& a) { a.kinds.clear(); });
        serviceAdd("tasks", LocalTestService::addedTaskFields({{"title", "First"}}));
        serviceAdd("tasks", LocalTestService::addedTaskFields({{"title", "Second"}, {"note", "Remember"}}));
        serviceAdd("notes", {{"title", "Page one"}, {"text", "Text"}, {"folder", "0"}});
        for (const auto& [kind, title] : std::map<std::string, std::string>{
                 {"folders", "Work"}, {"contexts", "Home"}, {"goals", "Grow"}, {"locations", "Office"}})
            serviceAdd(kind, {{"title", title}});
        LocalTestServiceSearches::addSearch(service(), kEmail, "Milk",
                                            "andor=1&mygroup1=0&field1=19&type1=1&value1=milk");
    };
    const std::string warning = "<br />\n<b>Warning</b>:  x in <b>/srv/api.php</b> on line <b>3</b><br />\n";
    const std::string page =
        "<!DOCTYPE html>\n<html><body><p>Warning<br>x</p>\n<pre><?xml version=\"1.0\"?></pre></body></html>\n";
    const struct {
        const char* name;
        std::string before;
        std::string logged;   // as the error log shows it: trimmed, a line feed as its picture
    } cases[] = {
        {"PHP's HTML warning", warning,
         "<br />\u240A<b>Warning</b>:  x in <b>/srv/api.php</b> on line <b>3</b><br />"},
        {"a notice holding \"<\"", "Notice: a < b\n", "Notice: a < b"},
        {"a web page", page,
         "<!DOCTYPE html>\u240A<html><body><p>Warning<br>x</p>\u240A<pre><?xml version=\"1.0\"?></pre></body></html>"},
    };
    int folder = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fillService();
        useSecondDataFolder("fresh " + std::to_string(++folder));
        PZPrefs::loginUseridRemove();
        service().writeBeforeDeclaration("*", c.before);
        // The fixture holds what it says.
        const auto reply = network().fetchDataAtURL(network().requestURL("getFolders", {}), nullptr);
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->rfind(c.before + "<?xml version=\"1.0\"", 0), 0u) << *reply;

        // The login, then what the device makes before its first sync.
        ASSERT_TRUE(network().getUserIDFromEmail(kEmail, "secret")) << network().error().value_or("");
        EXPECT_EQ(PZPrefs::loginUserid(), "12345");
        auto made = localTask("Made here");
        made->setNote("Note here");
        made->save(nullptr);
        auto written = localPage("Written here", "Words");
        auto madeFolder = localGroup<Folder>("Made folder");
        expectSyncCompletes("the first sync");
        EXPECT_GE(service().callCount("getToken"), 1);
        for (const char* title : {"First", "Second", "Made here"})
            EXPECT_EQ(deviceRecords<Task>(title).size(), 1u) << title;
        for (const char* title : {"Page one", "Written here"})
            EXPECT_EQ(deviceRecords<Notebook>(title).size(), 1u) << title;
        EXPECT_EQ(deviceRecords<Task>("Second").at(0)->note(), "Remember");
        EXPECT_EQ(deviceRecords<Folder>("Work").size(), 1u);
        EXPECT_EQ(deviceRecords<Folder>("Made folder").size(), 1u);
        EXPECT_EQ(deviceRecords<Context>("Home").size(), 1u);
        EXPECT_EQ(deviceRecords<Goal>("Grow").size(), 1u);
        EXPECT_EQ(deviceRecords<Location>("Office").size(), 1u);
        const auto searches = SavedSearch::savedSearchObjectsList();
        ASSERT_EQ(searches.size(), 1u);
        EXPECT_EQ(searches[0]->title(), "Milk");
        // What the device made is on the service once, the task's note with it.
        const std::vector<long> madeIDs = serviceIDs("tasks", "Made here");
        ASSERT_EQ(madeIDs.size(), 1u);
        EXPECT_EQ(serviceField("tasks", madeIDs[0], "note"), "Note here");
        EXPECT_EQ(serviceIDs("notes", "Written here").size(), 1u);
        EXPECT_EQ(serviceIDs("folders", "Made folder").size(), 1u);

        // Edits and deletions on the device reach the service.
        tick();
        made->setTitle("Made here, renamed");
        made->save(nullptr);
        written->setName("Written here, renamed");
        written->save(nullptr);
        madeFolder->setName("Made folder, renamed");
        madeFolder->save(nullptr);
        deviceRecords<Task>("First").at(0)->destroyAndQueueForRemoteDelete();
        deviceRecords<Notebook>("Page one").at(0)->destroyAndQueueForRemoteDelete();
        deviceRecords<Folder>("Work").at(0)->destroyAndQueueForRemoteDelete();
        expectSyncCompletes("the sync of the edits");
        EXPECT_EQ(serviceField("tasks", madeIDs[0], "title"), "Made here, renamed");
        EXPECT_EQ(serviceIDs("notes", "Written here, renamed").size(), 1u);
        EXPECT_EQ(serviceIDs("folders", "Made folder, renamed").size(), 1u);
        const std::vector<std::pair<std::string, std::string>> deleted = {
            {"tasks", "First"}, {"notes", "Page one"}, {"folders", "Work"}};
        for (const auto& [kind, title] : deleted) EXPECT_TRUE(serviceIDs(kind, title).empty()) << kind << " " << title;
        // Nothing went twice (a task's note goes with its add and with its edit).
        for (const auto& [method, count] : std::map<std::string, int>{
                 {"getUserid", 1}, {"addTask", 1}, {"editTask", 1}, {"addNote", 2}, {"addNotebook", 1},
                 {"editNote", 1}, {"addFolder", 1}, {"editFolder", 1}, {"deleteTask", 1}, {"deleteNote", 1},
                 {"deleteFolder", 1}})
            EXPECT_EQ(service().callCount(method), count) << method;

        const std::string errorLog = readFile(docPath("plinkora_error.log"));
        const std::string line = "XML reply: left out text before its XML declaration: \"" + c.logged + "\"\n";
        EXPECT_NE(errorLog.find(line), std::string::npos) << line << "\n" << errorLog;
        EXPECT_EQ(errorLog.find("XML parse error"), std::string::npos) << errorLog;

        // A list that is no XML after the same markup (cut short) stops the
        // sync as a reply that cannot be read; the device keeps what it holds.
        tick();
        serviceEdit("folders", serviceIDs("folders", "Made folder, renamed").at(0), {{"title", "Renamed there"}});
        const std::string cut = c.before + "<?xml version=\"1.0\"?>\n<folders num=\"1\"><folder id=";
        service().injectReply("getFolders", LocalTestService::Reply{200, cut});
        EXPECT_FALSE(network().synchronize());
        EXPECT_EQ(alertMessages(), std::vector<std::string>{SaveFailureAlert::kUnreadableReplyText});
        EXPECT_EQ(Folder::findAll().size(), 1u);
        EXPECT_EQ(Task::findAllTasks().size(), 2u);
        EXPECT_EQ(Notebook::findAll().size(), 1u);
        EXPECT_NE(readFile(docPath("plinkora_error.log")).find("XML parse error"), std::string::npos);
        platform::AlertView::reset();

        // A login whose answer is a web page after the markup fails, and keeps no user id.
        PZPrefs::loginUseridRemove();
        service().injectReply("getUserid", LocalTestService::Reply{200, c.before + "<!DOCTYPE html>\n<html></html>"});
        EXPECT_FALSE(network().getUserIDFromEmail(kEmail, "secret"));
        EXPECT_EQ(network().error(), "XML error");
        EXPECT_FALSE(PZPrefs::loginUserid().has_value());
        service().clearCalls();
        platform::AlertView::reset();
    }
    service().writeBeforeDeclaration("*", "");
}

// Another client's title holding a character beyond U+FFFF written as its
// two surrogates' bytes ("x" ED A0 BD ED B8 80 "y": U+1F600) reads on a
// fresh data folder as that character, beside titles with a lone surrogate
// of either kind and a pair reversed, which read as their bytes' letters as
// before. Starring each task on the device sends its title back as UTF-8:
// the service then holds U+1F600 in four bytes (never six letters nor
// U+FFFD), the letters as read, and a second data folder reads the same.
TEST_F(IllFormedBytesSyncTest, ACharacterWrittenAsTwoSurrogatesReadsAsItAndGoesBackInUTF8) {
    const std::string high = "\xED\xA0\xBD", low = "\xED\xB8\x80";
    const std::string highLetters = "\u00ED\u00A0\u00BD", lowLetters = "\u00ED\u00B8\u20AC";
    const std::vector<std::pair<std::string, std::string>> titles = {   // (as stored, as read)
        {"x" + high + low + "y", "x\U0001F600y"},
        {"lone high " + high, "lone high " + highLetters},
        {"lone low " + low, "lone low " + lowLetters},
        {"reversed " + low + high, "reversed " + lowLetters + highLetters},
    };
    std::vector<long> ids;
    for (const auto& [stored, read] : titles)
        ids.push_back(serviceAdd("tasks", LocalTestService::addedTaskFields({{"title", stored}})));
    auto titlesOnDevice = [] {
        std::set<std::string> onDevice;
        for (const auto& task : Task::findAllTasks()) onDevice.insert(task->title().value_or(""));
        return onDevice;
    };
    std::set<std::string> read;
    for (const auto& [stored, reads] : titles) read.insert(reads);

    expectSyncCompletes("a fresh data folder");
    EXPECT_EQ(titlesOnDevice(), read);

    tick();
    for (const auto& task : Task::findAllTasks()) {
        task->setStarred(true);
        task->save(nullptr);
    }
    expectSyncCompletes("the sync that sends the stars");
    EXPECT_EQ(service().callCount("editTask"), static_cast<int>(titles.size()));
    for (std::size_t i = 0; i < titles.size(); ++i) {
        EXPECT_EQ(serviceField("tasks", ids[i], "star"), "1") << titles[i].second;
        EXPECT_EQ(serviceField("tasks", ids[i], "title"), titles[i].second);
    }
    EXPECT_EQ(serviceField("tasks", ids[0], "title"), "x\xF0\x9F\x98\x80y");

    useSecondDataFolder();
    expectSyncCompletes("a second data folder");
    EXPECT_EQ(titlesOnDevice(), read);
}

}  // namespace
