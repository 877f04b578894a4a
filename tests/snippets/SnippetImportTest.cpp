/*
 * Checks how text files, property lists, raw data and downloads become snippet groups. Helpers
 * write the input into the test's folder and return its path, the store's import calls read it,
 * and the resulting group is flattened to "abbreviation=text" strings for comparison. The append
 * calls are judged by the group they return. The later tests also look at the store itself: its
 * look-up, its saved settings, the groups it holds and the notification it posts.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/Console.hpp"
#include "platform/Device.hpp"
#include "platform/NotificationCenter.hpp"
#include "sync/HTTPConnection.hpp"
#include "tests/snippets/SnippetFixture.hpp"
#include "tests/support/LocalTestService.hpp"

namespace {

// The inherited SetUp resets the store before each test, so no test may count on groups that
// another one imported.
class SnippetImportTest : public SnippetFixture {
protected:
    // The stream is a temporary, so the file is flushed and closed before the path is returned and
    // an import can read it at once. Binary mode keeps the \r\n and lone \r of the text cases
    // intact on platforms that translate line ends.
    std::string write(const std::string& name, const std::string& bytes) {
        auto path = (root() / name).string();
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    std::string writeList(const std::string& name, const platform::Value& list) {
        return write(name, list.toXMLPropertyList());
    }
    // "abbreviation=text" of each snippet of a group.
    static std::vector<std::string> pairs(const std::shared_ptr<SNPSnippetGroup>& group) {
        std::vector<std::string> out;
        // A null group gives an empty list, so a failed import passed straight to this helper ends
        // as a failed comparison and not as a null dereference.
        if (group)
            for (const auto& s : group->snippets()) out.push_back(s->abbreviation() + "=" + s->plainText());
        return out;
    }
};

TEST_F(SnippetImportTest, TextFilesSplitLinesAtTheirFirstSeparatorAndPairsAtATabOrComma) {
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<std::string> expected;
    };
    // In plain.txt the blank line and "lonely", which has neither tab nor comma, give no snippet.
    // Whichever of tab and comma comes first splits the pair, so later commas stay in the text. In
    // separators.tsv the first line separator met is U+2028 (E2 80 A8); from then on \n is
    // ordinary text and stays inside the second snippet. The lone byte E9 is not valid UTF-8 and
    // is taken as Latin-1, which gives C3 A9.
    const Case cases[] = {
        {"plain.txt", "ty\tthank you\nnp,no problem\n\nlonely\n", {"ty=thank you", "np=no problem"}},
        {"windows.csv", "ty,thank you, kindly\r\nnp\tno, problem\r\n", {"ty=thank you, kindly", "np=no, problem"}},
        {"old.text", "ty,one\rnp,two", {"ty=one", "np=two"}},
        {"separators.tsv", "ty\tone\xE2\x80\xA8np\ttwo\nstill two", {"ty=one", "np=two\nstill two"}},
        {"latin.txt", "caf\xE9\tcoffee", {"caf\xC3\xA9=coffee"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto group = store().appendSnippetsFromFile(write(c.name, c.bytes), 1, true);
        ASSERT_TRUE(group);
        EXPECT_EQ(pairs(group), c.expected);
        // A text file carries no group name, so the file name without its extension is used:
        // "plain.txt" gives "plain".
        EXPECT_EQ(group->name(), std::filesystem::path(c.name).stem().string());
        // The lines hold no mode either; the 1 passed to the import ends up in each snippet.
        for (const auto& s : group->snippets()) EXPECT_EQ(s->storedAbbreviationMode(), 1);
    }
    // The file type decides before the extension.
    EXPECT_EQ(pairs(store().appendSnippetsFromFile(write("noext", "a,b"), 0, true, "TEXT")), std::vector<std::string>{"a=b"});
}

TEST_F(SnippetImportTest, AGroupExportReadsBackWithFreshIdentifiers) {
    ASSERT_TRUE(loadShared(settingsWith({groupForm("G", "Letters", {"A", "B"}, 1)},
                                        {snippetForm("A", "dear", "Dear %|,"), snippetForm("B", "yrs", "Yours")})));
    auto path = (root() / "Letters.snipora").string();
    platform::Error error;
    ASSERT_TRUE(store().groupByUUID("G")->exportTo(path, &error)) << error.description();
    // G, A and B are still in the store when their export is read back, so reusing the file's
    // identifiers would let one identifier stand for two objects. The name and the expand-after
    // mode come from the file, while the 0 passed here concerns the abbreviation mode.
    auto group = store().appendSnippetsFromFile(path, 0, true);
    ASSERT_TRUE(group);
    EXPECT_EQ(group->name(), "Letters");
    EXPECT_EQ(group->expandAfterMode(), 1u);
    EXPECT_EQ(pairs(group), (std::vector<std::string>{"dear=Dear %|,", "yrs=Yours"}));
    EXPECT_NE(group->snippets()[0]->uuidString(), "A");
    EXPECT_NE(group->uuidString(), "G");
    // The export replaces the file as a whole.
    EXPECT_FALSE(store().groupByUUID("G")->exportTo((root() / "missing" / "x.snipora").string()));
}

TEST_F(SnippetImportTest, OlderSnippetListsKeepTheFreshIdentifierOnImport) {
    // The list below has no creation date, so the import time is used. Setting the clock makes
    // that time exact; the modification date is left unset.
    clock().set(1800000000);
    platform::Value list(platform::Dictionary{{"Snippets", platform::Value(platform::Array{platform::Value(platform::Dictionary{
        {"Abbreviation", platform::Value("ty")},
        {"Plain Text", platform::Value("thank you")},
        {"Label", platform::Value("Thanks")},
        {"UUID", platform::Value("FROM-FILE")},
        {"Formatted Text", platform::Value(platform::Data{{'x'}})}})})}});
    auto group = store().appendSnippetsFromFile(writeList("older.plist", list), 2, true);
    ASSERT_TRUE(group);
    ASSERT_EQ(group->snippets().size(), 1u);
    const auto& s = group->snippets()[0];
    // The identifier in the list is dropped in favour of a new one, so importing the same list
    // again cannot collide with the first import.
    EXPECT_NE(s->uuidString(), "FROM-FILE");
    EXPECT_EQ(s->label(), "Thanks");
    EXPECT_EQ(s->storedAbbreviationMode(), 2);
    EXPECT_DOUBLE_EQ(s->creationDate()->secondsSince1970, 1800000000);
    EXPECT_FALSE(s->modificationDate());
    // The list has no explicit type. The "Formatted Text" data is what makes this a formatted
    // snippet.
    EXPECT_TRUE(s->isFormattedSnippet());
    EXPECT_EQ(group->name(), "older");
}

TEST_F(SnippetImportTest, PlaceholderListsBecomeMacrosAndAnyFailureGivesNothing) {
    auto entry = [](const char* abbreviation, const char* expansion, const char* caseRule) {
        platform::Dictionary d{{"Abbreviation", platform::Value(abbreviation)}, {"Expansion", platform::Value(expansion)}};
        if (caseRule) d["Case"] = caseRule;
        return platform::Value(std::move(d));
    };
    // Letter count matters in the placeholders: {D} becomes %e but {DD} becomes %d, {M} becomes
    // %1m but {MM} becomes %m, and {YYYY} and {YY} become %Y and %y. The picture entry has no
    // expansion and is passed over without counting as an error, so four entries give three
    // snippets.
    platform::Array entries{
        entry("dt", "{D}.{M}.{YYYY} {YY} {DD}/{MM}", "match"),
        entry("tm", "{h24}:{m}:{s} {h12} {a}", "ignore"),
        entry("nm", "{WW} {W} {NN} {N}", "apply"),
        platform::Value(platform::Dictionary{{"Abbreviation", platform::Value("pic")}, {"Picture", platform::Value(true)}}),
    };
    auto group = store().appendSnippetsFromDictionary(platform::Value(platform::Dictionary{{"Abbreviations", entries}}), 0,
                                                      true, "dates");
    ASSERT_TRUE(group);
    EXPECT_EQ(pairs(group), (std::vector<std::string>{"dt=%e.%1m.%Y %y %d/%m", "tm=%H:%M:%S %I %p",
                                                      "nm=%A %a %B %b"}));
    // The Case value of an entry overrides the mode 0 passed to the import: "match" gives 0,
    // "ignore" gives 1 and "apply" gives 2.
    EXPECT_EQ(group->snippets()[0]->storedAbbreviationMode(), 0);
    EXPECT_EQ(group->snippets()[1]->storedAbbreviationMode(), 1);
    EXPECT_EQ(group->snippets()[2]->storedAbbreviationMode(), 2);

    // Two entries are now broken: one has a number as its abbreviation, the other is a string and
    // no dictionary. The three good entries do not rescue the import; the answer is null and the
    // message counts 2 errors.
    entries.push_back(platform::Value(platform::Dictionary{{"Abbreviation", platform::Value(4)}}));
    entries.push_back(platform::Value("junk"));
    platform::Console::startCapture();
    EXPECT_FALSE(store().appendSnippetsFromDictionary(platform::Value(platform::Dictionary{{"Abbreviations", entries}}),
                                                      0, true, "dates"));
    platform::Console::stopCapture();
    EXPECT_EQ(store().lastImportMessage(), "2 error(s) while importing placeholder-list data");
}

TEST_F(SnippetImportTest, EntryListsTypoListsAndClippingsFiles) {
    // This has to come before the import, because the style numbers are turned into a written-out
    // pattern for the current locale: dateStyle=1 becomes M/d/yy under en_US.
    platform::Device::setLocaleIdentifier("en_US");
    // The arrows U+2192 and U+2190 enclose a date macro inside the expansion. The entries use
    // either the long keys or the short ones, "abbr" and "exp". The last has no expansion and is
    // dropped without failing the list, unlike a broken placeholder entry.
    platform::Value entries(platform::Dictionary{{"entries", platform::Value(platform::Array{
        platform::Value(platform::Dictionary{{"abbreviation", platform::Value("d1")},
                                             {"expansion", platform::Value("on \xE2\x86\x92{dateStyle=1;}\xE2\x86\x90")}}),
        platform::Value(platform::Dictionary{{"abbr", platform::Value("t1")},
                                             {"exp", platform::Value("\xE2\x86\x92{timeStyle=1;}\xE2\x86\x90")}}),
        platform::Value(platform::Dictionary{{"abbr", platform::Value("none")}})})}});
    auto group = store().appendSnippetsFromFile(writeList("entries.plist", entries), 0, true);
    ASSERT_TRUE(group);
    auto found = pairs(group);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0], "d1=on %date:M/d/yy%");
    // The first 9 characters are exactly "t1=%date:". Together with the search for h:mm this
    // leaves the rest of the time pattern open.
    EXPECT_EQ(found[1].substr(0, 9), "t1=%date:");
    EXPECT_NE(found[1].find("h:mm"), std::string::npos);

    // Each key is the misspelling and each value its correction. The number under "bad" is
    // skipped, and the pairs come out in key order, so "adn" precedes "teh".
    platform::Value typos(platform::Dictionary{{"modifications", platform::Value(platform::Dictionary{
        {"typos", platform::Value(platform::Dictionary{{"custom", platform::Value(platform::Dictionary{
                      {"teh", platform::Value("the")}, {"adn", platform::Value("and")}, {"bad", platform::Value(3)}})}})}})}});
    EXPECT_EQ(pairs(store().appendSnippetsFromFile(writeList("typos.xml", typos), 0, true)),
              (std::vector<std::string>{"adn=and", "teh=the"}));

    // This file has no extension and no file type is passed, yet it must still be recognised.
    platform::Value clippings(platform::Dictionary{{"Clippings", platform::Value(platform::Array{
        platform::Value(platform::Dictionary{{"Abbreviation", platform::Value("addr")},
                                             {"Plain Text", platform::Value("1 Main Street")}})})}});
    EXPECT_EQ(pairs(store().appendSnippetsFromFile(writeList("Clippings", clippings), 0, true)),
              std::vector<std::string>{"addr=1 Main Street"});
    EXPECT_FALSE(store().appendSnippetsFromFile(write("garbage.bin", "\x01\x02"), 0, true));
}

TEST_F(SnippetImportTest, AnythingElseIsNoValidSettingsDictionary) {
    // Three ways to fail: bytes that are no property list, a property list whose root is an array,
    // and a dictionary without a known key.
    for (const std::string& bytes : {std::string("not a list"), platform::Value(platform::Array{}).toXMLPropertyList(),
                                     platform::Value(platform::Dictionary{{"other", platform::Value(1)}}).toXMLPropertyList()}) {
        // Capture starts anew for each input, so the single expected line is counted per input.
        // The message names the file without its extension.
        platform::Console::startCapture();
        EXPECT_FALSE(store().appendSnippetsFromFile(write("bad.snipora", bytes), 0, true));
        auto lines = platform::Console::stopCapture();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0], "<bad> is not a valid settings dictionary");
    }
}

TEST_F(SnippetImportTest, ImportedGroupsJoinTheStore) {
    ASSERT_TRUE(store().load());
    int announced = 0;
    platform::NotificationCenter::defaultCenter().addObserver(
        SNPSnippetsController::kFilteredSnippetGroupsDidChangeNotification, nullptr,
        [&](const platform::Notification&) { ++announced; });
    // One usable file is enough for a true answer even though the other fails. The second call has
    // no usable file, answers false and posts nothing, so the counter stands at 1 after both
    // calls.
    EXPECT_TRUE(store().importSnippetsFromFiles({write("one.txt", "x1,one"), write("bad.snipora", "x")}, 0));
    EXPECT_FALSE(store().importSnippetsFromFiles({write("bad2.snipora", "x")}, 0));
    EXPECT_EQ(announced, 1);
    EXPECT_EQ(lookUp("x1"), std::vector<std::string>{"x1=one"});

    auto path = write("linked.txt", "x2,two");
    // The name passed in wins over the file name, which would have given "linked". A group added
    // this way remembers that it came from a file, is not writable and carries the time of its
    // last update.
    auto linked = store().addGroupFromFile(path, false, false, "Linked");
    ASSERT_TRUE(linked);
    EXPECT_EQ(linked->name(), "Linked");
    EXPECT_EQ(linked->sourceType(), SNPSnippetGroup::kFileSource);
    EXPECT_FALSE(linked->writable());
    EXPECT_TRUE(linked->lastUpdate());
    EXPECT_EQ(store().groupByUUID(linked->uuidString()), linked);

    // Data: a group is appended and saved; data that gives none saves nothing.
    auto before = (*store().settings())["groupsTE2"].count();
    // The trailing underscore is needed because export is a C++ keyword. The form pairs a list of
    // whole snippet forms with a groupInfo dictionary that supplies the group's name.
    platform::Value export_(platform::Dictionary{
        {"snippetsTE2", platform::Value(platform::Array{snippetForm("Q", "x3", "three")})},
        {"groupInfo", platform::Value(platform::Dictionary{{"groupName", platform::Value("Data")}})}});
    auto text = export_.toXMLPropertyList();
    ASSERT_TRUE(store().addGroupFromData(platform::Data{std::vector<std::uint8_t>(text.begin(), text.end())}, "x"));
    // The saved settings list as many groups as the store holds, without an explicit save in this
    // test.
    EXPECT_EQ((*store().settings())["groupsTE2"].count(), store().snippetGroups().size());
    EXPECT_GT(store().snippetGroups().size(), before);
    platform::Console::startCapture();
    EXPECT_FALSE(store().addGroupFromData(platform::Data{{'n', 'o'}}, "no"));
    platform::Console::stopCapture();
    // The failed import must not leave a transaction open, as later changes would then fall inside
    // it.
    EXPECT_FALSE(store().isWithinTransaction());

    auto fresh = store().createAndAddNewGroup();
    EXPECT_EQ(fresh->name(), "(Untitled)");
    EXPECT_EQ(store().snippetGroups().back(), fresh);
    // The same form is accepted a second time, now as a value instead of bytes.
    EXPECT_TRUE(store().addGroupFromPlist(export_));
}

TEST_F(SnippetImportTest, GroupFilesAreFetchedOverCheckedHTTPSOnly) {
    LocalTestService service;
    service.useForClient();
    platform::Value export_(platform::Dictionary{
        {"snippetsTE2", platform::Value(platform::Array{snippetForm("W", "web", "from the web")})},
        {"groupInfo", platform::Value(platform::Dictionary{{"groupName", platform::Value("Shared")}})}});
    // The handler refers to export_ and does not copy it, so export_ must outlive the last
    // request. Both live until the end of the test.
    service.addMethod(
        "groupfile",
        [&](const LocalTestService::Request&, LocalTestService::Account*) {
            LocalTestService::Reply reply;
            reply.body = export_.toXMLPropertyList();
            reply.contentType = "application/xml";
            return reply;
        },
        false);
    const std::string url = service.address() + "/api_iphone.php?method=groupfile";
    platform::Console::startCapture();
    auto group = store().addGroupFromDownload(url);
    platform::Console::stopCapture();
    ASSERT_TRUE(group);
    EXPECT_EQ(group->name(), "Shared");
    // The group keeps the full address it came from and, like a group linked to a file, is not
    // writable.
    EXPECT_EQ(group->source(), url);
    EXPECT_EQ(group->sourceType(), SNPSnippetGroup::kAddressSource);
    EXPECT_FALSE(group->writable());
    EXPECT_EQ(pairs(group), std::vector<std::string>{"web=from the web"});

    platform::Console::startCapture();
    // Swapping the five letters of "https" for "http" leaves host, port and query unchanged, so
    // the scheme is the sole difference from the download that succeeded.
    std::string plain = url;
    plain.replace(0, 5, "http");
    EXPECT_FALSE(store().addGroupFromDownload(plain));
    EXPECT_FALSE(store().addGroupFromDownload("file:///etc/passwd"));
    // useForClient was called for the first service and not for this one, and a download from here
    // must give no group.
    LocalTestService stranger(true);
    EXPECT_FALSE(store().addGroupFromDownload(stranger.address() + "/api_iphone.php?method=groupfile"));
    platform::Console::stopCapture();
    // The certificates file is a static setting of the connection class and would carry over into
    // later tests of the same process.
    HTTPConnection::setTrustedCertificatesFile("");
}

}  // namespace
