/*
 * Checks the snippet store from loading through look-up to saving. Most tests build settings as
 * property-list values, share them on the settings pasteboard, load them and then ask the store
 * for its groups, its snippets or the answers to typed text. Settings already held in memory are
 * used again by a later load, so a test that wants the pasteboard or the default files read afresh
 * clears or resets the store first. Dropping the pasteboards held in memory as well stands for a
 * new launch. Console output is captured closely around the call under test, because several tests
 * compare the captured lines exactly.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <thread>

#include "platform/Console.hpp"
#include "platform/Paths.hpp"
#include "snippets/SNPDictionary.hpp"
#include "tests/snippets/SnippetFixture.hpp"

#if defined(__SANITIZE_ADDRESS__)
// Declared by hand for builds with the address sanitizer, whose runtime supplies it. The result is
// zero when the hooks could not be installed.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc)(const volatile void*, std::size_t),
                                                         void (*free)(const volatile void*));
#endif

namespace {

// Bytes allocated on this thread while `countingAllocations` is set (the
// sanitized build's allocation hook counts them).
thread_local bool countingAllocations = false;
// Kept per thread like the flag, so allocations made by other threads during a measurement do not
// count.
thread_local std::size_t allocatedBytes = 0;
// Called from inside the allocator, so it must not allocate anything itself. It is marked as
// possibly unused because only the sanitized build refers to it.
[[maybe_unused]] void countAllocation(const volatile void*, std::size_t size) {
    if (countingAllocations) allocatedBytes += size;
}
// The installer takes a pair of hooks. Frees are ignored, so the total is the bytes requested and
// not the bytes still in use.
[[maybe_unused]] void countNothing(const volatile void*) {}

// Adds helpers for two things many tests need: the group names in the store's order, which show
// which settings were loaded, and a bundle that lacks one of its default files.
class SnippetStoreTest : public SnippetFixture {
protected:
    std::vector<std::string> groupNames() {
        std::vector<std::string> names;
        for (const auto& g : store().snippetGroups()) names.push_back(g->name());
        return names;
    }
    // A bundle without the default settings named.
    void removeResource(const char* name) {
        // Removing a file that does not exist is no error here, so a misspelt name would show only
        // in the expectations that follow.
        std::filesystem::remove(ownBundle() / (std::string(name) + ".snipora"));
    }
};

// With nothing shared, the load must succeed from the bundled defaults and record when it
// happened.
TEST_F(SnippetStoreTest, AnEmptyPasteboardGivesTheDefaultSettings) {
    // The clock is set by hand so that the load time can be compared with an exact value.
    clock().set(1800000000);
    ASSERT_TRUE(store().load());
    ASSERT_TRUE(store().settingsLastLoaded());
    EXPECT_DOUBLE_EQ(store().settingsLastLoaded()->secondsSince1970, 1800000000);
    EXPECT_EQ(groupNames(), (std::vector<std::string>{"Everyday", "Work"}));
    EXPECT_TRUE(store().boolForDefaultYesSetting("ExpandImmediately"));
    EXPECT_EQ(lookUp("see you brb"), std::vector<std::string>{"brb=be right back"});
    EXPECT_EQ(lookUp("Dear"), std::vector<std::string>{});  // case-sensitive
    // The cursor mark %| stays in the plain text; loading does not strip it.
    EXPECT_EQ(store().snippetByUUID("6F0C2B4E-1D2A-4C11-9B7E-0A1B2C3D4E04")->plainText(),
              "Dear %|,\n\nThank you for your note.");
}

// Usable shared settings replace the defaults entirely, and each unusable text must still end in a
// successful load of the defaults.
TEST_F(SnippetStoreTest, SharedSettingsComeFirstAndUnreadableOnesFallBackToTheDefaults) {
    ASSERT_TRUE(loadShared(settingsWith({groupForm("G", "Shared", {"S"})}, {snippetForm("S", "zz", "shared")})));
    EXPECT_EQ(groupNames(), std::vector<std::string>{"Shared"});

    struct Case {
        std::string text;
        bool logged;
    };
    // Two thousand arrays are opened and none is closed. The reader has to give up with an error
    // and not recurse without limit.
    std::string deep = "<plist>";
    for (int i = 0; i < 2000; ++i) deep += "<array>";
    const Case cases[] = {{"<plist><dict><key>a</key>", true},   // cut short
                          {"not a property list at all", true},  //
                          {"<plist><array/></plist>", true},     // not a dictionary
                          {deep, true},                          // nested past the reader's bound
                          {"", false}};                          // nothing shared
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 40));
        platform::Pasteboard::withName(SNPSnippetsController::kSettingsPasteboard)->setString(c.text);
        // Without this the store would load the settings it still holds from the case before and
        // not look at the pasteboard.
        store().clearSettings();
        platform::Console::startCapture();
        EXPECT_TRUE(store().load());
        auto lines = platform::Console::stopCapture();
        EXPECT_EQ(groupNames(), (std::vector<std::string>{"Everyday", "Work"}));
        // The whole line has to match. An empty pasteboard is an ordinary state, so its case
        // expects the defaults without this message.
        bool logged = std::find(lines.begin(), lines.end(), "Error creating settings dictionary from pasteboard") !=
                      lines.end();
        EXPECT_EQ(logged, c.logged);
    }
}

// Settings shared as a binary property list are kept whole, as data, on
// the kept pasteboard: a NaN for a mode and control characters in a
// snippet's text read back from the pasteboard's file as they were shared.
TEST_F(SnippetStoreTest, BinarySettingsKeptAsDataReadBackWholeFromThePasteboardsFile) {
    platform::Value settings = settingsWith(
        {groupForm("G", "Kept", {"S", "T"})},
        {snippetForm("S", "xok", "fine\x01text\x1f\ttabbed"), snippetForm("T", "xnan", "not a number")},
        {{"Default Abbreviation Mode", platform::Value(std::nan(""))}});
    // Index 1 is the snippet "xnan", so NaN stands both as that snippet's own mode and as the
    // default mode for all.
    settings.mutableDictionary()["snippetsTE2"].mutableArray()[1].mutableDictionary()["abbreviationMode"] =
        platform::Value(std::nan(""));
    const std::vector<std::uint8_t> binary = settings.toBinaryPropertyList();
    const std::string bytes(binary.begin(), binary.end());
    // Makes sure the sample can show a loss: a path that treats the bytes as a C string would stop
    // at the first NUL.
    ASSERT_NE(bytes.find('\0'), std::string::npos) << "a binary list holds NUL bytes";
    // An empty reason means that the settings can be used.
    EXPECT_EQ(SNPSnippetsController::unusableSettingsReason(bytes), "");

    auto board = platform::Pasteboard::withName(SNPSnippetsController::kSettingsPasteboard);
    // Only a persistent pasteboard has a file to read back, so this must come before the data is
    // set and the pasteboards are dropped.
    board->setPersistent(true);
    board->setData(platform::Data{binary}, platform::kPasteboardTypePlainText);
    platform::Pasteboard::resetAll();   // a new launch reads the pasteboard's file
    platform::Console::startCapture();
    ASSERT_TRUE(store().load());
    // No line at all may be logged, so settings read back whole are not reported as damaged or set
    // aside.
    EXPECT_EQ(platform::Console::stopCapture(), std::vector<std::string>{});
    EXPECT_EQ(groupNames(), std::vector<std::string>{"Kept"});
    // XML 1.0 cannot hold the characters 0x01 and 0x1F, so their return shows that the settings
    // did not pass through the XML form.
    EXPECT_EQ(lookUp("so xok"), std::vector<std::string>{"xok=fine\x01text\x1f\ttabbed"});
    EXPECT_EQ(lookUp("so xnan"), std::vector<std::string>{"xnan=not a number"});
    EXPECT_EQ(store().defaultAbbreviationMode(), 0) << "NaN is no mode";
}

// What the settings pasteboard cannot keep and a launch cannot use: too
// large as a whole or in one text, no property list, no dictionary, text
// that would not read back as it was. Found at a launch, such settings are
// set aside beside the pasteboard's file, the console says why, the
// defaults serve, and the next launch meets them no more.
TEST_F(SnippetStoreTest, SettingsThatCannotBeUsedAreRefusedAndSetAside) {
    // One character over the limit, the smallest text that must be refused.
    const std::string longText(SNPSnippetsController::kMostTextLength + 1, 'x');
    auto listed = [](const platform::Value& v) { return v.toXMLPropertyList(); };
    std::string cut = listed(settingsWith({groupForm("G", "g", {"S"})}, {snippetForm("S", "ab", "text")}));
    // Half of a valid list loses its closing tags, which makes it damaged XML and not some other
    // kind of text.
    cut.resize(cut.size() / 2);
    const std::vector<std::uint8_t> binary =
        settingsWith({groupForm("G", "g", {"S"})}, {snippetForm("S", "ab", "text")}).toBinaryPropertyList();
    struct Case {
        std::string bytes;
        std::string reason;
    };
    // Each reason is compared word for word, numbers included, so changing a limit or a message
    // means changing this table. The oversized case holds only spaces and is no property list
    // either, so the expected reason also fixes that size is checked before the content is read.
    // In the last case the byte 0xE9 opens a three-byte UTF-8 sequence, but "<" follows and cannot
    // continue it.
    const Case cases[] = {
        {listed(settingsWith({groupForm("G", "g", {"S"})}, {snippetForm("S", "ab", longText)})),
         "a text of the settings under \"plainText\" is too large (100001 characters; at most 100000)"},
        {std::string(SNPSnippetsController::kMostSettingsBytes + 1, ' '),
         "the settings are too large (8388609 bytes; at most 8388608)"},
        {cut, "the settings are no property list (The XML property list is damaged.)"},
        {std::string(binary.begin(), binary.begin() + 20),   // what a text cut at the first NUL kept
         "the settings are no property list (The binary property list is damaged.)"},
        {"<plist><array/></plist>", "the settings are no dictionary"},
        {"<plist><dict><key>a</key><string>caf\xE9</string></dict></plist>",
         "the settings hold text that is not UTF-8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        // The check is asked directly first; the load below must then come to the same reason by
        // way of the pasteboard's file.
        EXPECT_EQ(SNPSnippetsController::unusableSettingsReason(c.bytes), c.reason);

        auto board = platform::Pasteboard::withName(SNPSnippetsController::kSettingsPasteboard);
        board->setPersistent(true);
        board->setData(platform::Data{{c.bytes.begin(), c.bytes.end()}}, platform::kPasteboardTypePlainText);
        const std::string file = platform::Pasteboard::filePathForName(SNPSnippetsController::kSettingsPasteboard);
        // Removes what the case before set aside, so that the file found at the end is this case's
        // own.
        std::filesystem::remove(file + ".unusable");
        // Both must forget what they hold: the pasteboards so that the file is read, and the store
        // so that it does not reuse its settings.
        platform::Pasteboard::resetAll();
        store().reset();
        platform::Console::startCapture();
        EXPECT_TRUE(store().load());
        auto lines = platform::Console::stopCapture();
        EXPECT_EQ(groupNames(), (std::vector<std::string>{"Everyday", "Work"})) << "the defaults serve";
        EXPECT_NE(std::find(lines.begin(), lines.end(),
                            "The shared snippet settings cannot be used: " + c.reason + "; they are set aside as " +
                                file + ".unusable."),
                  lines.end());
        // The two checks together show a move: the file is gone from its old place and exists
        // under the new name.
        EXPECT_FALSE(std::filesystem::exists(file));
        EXPECT_TRUE(std::filesystem::exists(file + ".unusable"));

        // The second start must be silent. If the unusable file were still in place, the same
        // message would appear at every launch.
        platform::Pasteboard::resetAll();   // the next launch
        store().reset();
        platform::Console::startCapture();
        EXPECT_TRUE(store().load());
        EXPECT_EQ(platform::Console::stopCapture(), std::vector<std::string>{});
    }
}

// The default files are tried in a fixed order, and running out of them is a failed load with an
// empty store, not an error that stops the caller.
TEST_F(SnippetStoreTest, WithoutTheFirstDefaultFileTheSecondServesAndWithoutBothNothingMatches) {
    // Removed before the first load, so the store never holds the settings of that file.
    removeResource("Default");
    ASSERT_TRUE(store().load());
    EXPECT_EQ(groupNames(), std::vector<std::string>{"Basics"});
    EXPECT_EQ(lookUp("brb").size(), 1u);

    removeResource("SNPDefaultSettings");
    // Drops the settings of the second file; otherwise the next load would succeed from memory.
    store().clearSettings();
    EXPECT_FALSE(store().load());
    EXPECT_TRUE(store().snippetGroups().empty());
    EXPECT_TRUE(lookUp("brb").empty());
    // A load time is still given after the failed load, so it does not tell whether any settings
    // were found.
    EXPECT_TRUE(store().settingsLastLoaded());
}

// The load answers false when no group comes out of it, even though the settings themselves could
// be read.
TEST_F(SnippetStoreTest, EmptyListsBuildNoGroups) {
    EXPECT_FALSE(loadShared(settingsWith({}, {})));
    EXPECT_TRUE(store().snippetGroups().empty());
    // Lists of the wrong type count as missing; entries that are no dictionaries are skipped.
    EXPECT_FALSE(loadShared(platform::Value(platform::Dictionary{{"groupsTE2", platform::Value("x")},
                                                                 {"snippetsTE2", platform::Value(platform::Array{})},
                                                                 {"Snippets Imported", platform::Value(platform::Date{1})}})));
    // Both lists are present but hold only a number and a string, so after skipping them nothing
    // is left to build a group from.
    EXPECT_FALSE(loadShared(settingsWith({platform::Value(1)}, {platform::Value("x")},
                                         {{"Snippets Imported", platform::Value(platform::Date{1})}})));
}

// The order of the groups decides only between answers of equal length. Both orders are loaded so
// that a store which simply takes the first group's answer fails in one of them.
TEST_F(SnippetStoreTest, TheLongestAbbreviationComesFirstWhateverTheGroupOrder) {
    const platform::Value shortOne = groupForm("S", "short", {"s1"});
    const platform::Value longOne = groupForm("L", "long", {"l1"});
    const platform::Array snippets{snippetForm("s1", "ab", "two"), snippetForm("l1", "xyab", "four")};
    for (bool longFirst : {true, false}) {
        SCOPED_TRACE(longFirst);
        ASSERT_TRUE(loadShared(settingsWith(longFirst ? platform::Array{longOne, shortOne} : platform::Array{shortOne, longOne},
                                            snippets)));
        EXPECT_EQ(lookUp("go xyab"), std::vector<std::string>{"xyab=four"});
        EXPECT_EQ(lookUp("go ab"), std::vector<std::string>{"ab=two"});
    }
    // Equal lengths: the earlier group first, the later one's kept after it.
    ASSERT_TRUE(loadShared(settingsWith({groupForm("A", "a", {"a1"}), groupForm("B", "b", {"b1", "b2"})},
                                        {snippetForm("a1", "cd", "from a"), snippetForm("b1", "cd", "from b"),
                                         snippetForm("b2", "d", "short b")})));
    // Group B also holds "d", which ends the text too, but a group answers with its longest match
    // only. So B gives "cd", and "d" does not appear.
    EXPECT_EQ(lookUp("cd"), (std::vector<std::string>{"cd=from a", "cd=from b"}));
    // Unlike a look-up, this takes the string as a complete abbreviation and does not search its
    // end.
    EXPECT_TRUE(store().hasValidSnippetFor("cd"));
    EXPECT_FALSE(store().hasValidSnippetFor("d"));     // one character
    EXPECT_FALSE(store().hasValidSnippetFor("x cd"));  // a delimiter inside
    EXPECT_TRUE(lookUp("").empty());
}

// Guards the limit on how much of the text is examined: only the tail matters, however much was
// typed before it.
TEST_F(SnippetStoreTest, AKeyLogMuchLongerThanAnyAbbreviationStillMatchesItsTail) {
    ASSERT_TRUE(store().load());
    std::string typed(200000, 'x');
    // The two accented letters take two bytes each, so positions counted in bytes and in
    // characters differ just before the abbreviation.
    typed += " \xC3\xA9t\xC3\xA9 brb";
    EXPECT_EQ(lookUp(typed), std::vector<std::string>{"brb=be right back"});
}

// Which snippet answers when several abbreviations end the typed text.
// Each row loads its groups (boundary rule, snippets as abbreviation and
// mode, 0 keeping case and 1 ignoring it) and looks up its typed texts; an
// answer reads "abbreviation=gGsS", group G's snippet S.
TEST_F(SnippetStoreTest, WhichAbbreviationAnswersWhenSeveralEndTheText) {
    // The rows show how the boundary modes differ: under 2 an abbreviation may follow a letter, as
    // "ab" does in "qyab", while under 1 "-ab" is refused after "9" but accepted after a space.
    struct Group {
        int expandAfterMode;
        std::vector<std::pair<std::string, int>> snippets;
    };
    // One table row: the groups to load together and the typed texts with their full expected
    // answers, where an empty list means that nothing may match.
    struct Row {
        const char* rule;
        std::vector<Group> groups;
        std::vector<std::pair<std::string, std::vector<std::string>>> lookUps;
    };
    // Some rows rest on their bytes. C2 A9 and C3 A9 share the last byte, so comparing single
    // bytes from the end is not enough. Capital sigma lower-cases to the final form after a
    // letter, but to the ordinary form after a space, which is also what the abbreviation alone
    // gives. The two bytes C4 B0 lower-case to the three bytes 69 CC 87, so an abbreviation longer
    // than the typed text in bytes can still match it.
    const std::vector<Row> rows = {
        {"one a suffix of the other: the longer",
         {{2, {{"ab", 0}, {"xyab", 0}}}},
         {{"qxyab", {"xyab=g0s1"}}, {"qyab", {"ab=g0s0"}}}},
        {"the longer failing the boundary rule: the shorter",
         {{1, {{"-ab", 0}, {"ab", 0}}}},
         {{"9-ab", {"ab=g0s1"}}, {"x -ab", {"-ab=g0s0"}}}},
        {"in a group, case ignored before case kept, even shorter",
         {{2, {{"xab", 0}, {"AB", 1}}}},
         {{"xab", {"AB=g0s1"}}, {"xAb", {"AB=g0s1"}}}},
        {"case ignored matches any case, case kept only its own",
         {{0, {{"Brb", 1}, {"ttyl", 0}}}},
         {{"go BRB", {"Brb=g0s0"}}, {"go bRb", {"Brb=g0s0"}}, {"go TTYL", {}}, {"go ttyl", {"ttyl=g0s1"}}}},
        {"the same abbreviation twice in a group: the later",
         {{2, {{"cd", 0}, {"cd", 0}}}},
         {{"cd", {"cd=g0s1"}}}},
        {"across groups the longest, equal lengths in group order",
         {{2, {{"ab", 0}}}, {2, {{"yab", 0}}}, {2, {{"YAB", 1}}}},
         {{"yab", {"yab=g1s0", "YAB=g2s0"}}, {"xab", {"ab=g0s0"}}}},
        {"last bytes alike, characters different",
         {{2, {{"a\xC2\xA9", 0}}}},
         {{"a\xC3\xA9", {}}, {"a\xC2\xA9", {"a\xC2\xA9=g0s0"}}}},
        {"lower-cased in context: a final sigma is no sigma",
         {{2, {{"\xCE\xA3", 1}}}},
         {{"\xCE\x91\xCE\xA3", {}}, {" \xCE\xA3", {"\xCE\xA3=g0s0"}}}},
        {"lower-casing that lengthens the text",
         {{2, {{"i\xCC\x87", 1}}}},
         {{"\xC4\xB0", {"i\xCC\x87=g0s0"}}}},
        {"an abbreviation longer than the text",
         {{2, {{"abc", 0}, {"ABCD", 1}}}},
         {{"bc", {}}, {"c", {}}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.rule);
        // The snippets of all groups go into one list, and the groups refer to them by identifier.
        platform::Array groups, snippets;
        for (std::size_t g = 0; g < row.groups.size(); ++g) {
            std::vector<std::string> ids;
            for (std::size_t s = 0; s < row.groups[g].snippets.size(); ++s) {
                const auto& [abbreviation, mode] = row.groups[g].snippets[s];
                // The identifier also serves as the snippet's text, so an answer such as "ab=g0s1"
                // names the exact snippet even where abbreviations are equal.
                ids.push_back("g" + std::to_string(g) + "s" + std::to_string(s));
                snippets.push_back(snippetForm(ids.back(), abbreviation, ids.back(), mode));
            }
            groups.push_back(groupForm("G" + std::to_string(g), "group", ids, row.groups[g].expandAfterMode));
        }
        ASSERT_TRUE(loadShared(settingsWith(groups, snippets)));
        for (const auto& [typed, answers] : row.lookUps) EXPECT_EQ(lookUp(typed), answers) << "typed '" << typed << "'";
    }
}

// A look-up compares the abbreviations from the end of the typed text and
// builds none of its suffixes: with a 100,000-letter abbreviation shared,
// keeping case or not, one look-up allocates less than the text it is given.
TEST_F(SnippetStoreTest, ALookUpBuildsNoSuffixesOfTheTypedText) {
#if !defined(__SANITIZE_ADDRESS__)
    // Without the hook nothing would be counted and the limit below would hold for any look-up, so
    // the test is skipped and not passed.
    GTEST_SKIP() << "allocations are counted through the sanitized build's hook";
#else
    // Static, so that repeating the test in one process does not install the hooks again and count
    // each allocation twice.
    static const bool hooked = __sanitizer_install_malloc_and_free_hooks(countAllocation, countNothing) != 0;
    ASSERT_TRUE(hooked);
    std::string longest;
    while (longest.size() < 100000) longest += "abbreviations";
    // Cut to 99,999 letters, so that the one added below makes exactly 100,000, the longest text
    // the settings may hold. As 99,999 is 7,692 times 13 plus 3, the result ends in "abb" and then
    // "b"; against "brb" the last letter agrees and the one before it does not.
    longest.resize(100000 - 1);
    longest += 'b';   // ends as the typed text does
    // The phrase has 17 characters and is repeated 471 times, so with "brb" the text is 8,010
    // bytes long and that is the limit for one look-up.
    std::string typed;
    while (typed.size() < 8000) typed += "typing on and on ";
    typed += "brb";
    for (int mode : {0, 1}) {
        SCOPED_TRACE(mode);
        ASSERT_TRUE(loadShared(settingsWith({groupForm("G", "group", {"long", "brb"})},
                                            {snippetForm("long", longest, "long", mode),
                                             snippetForm("brb", "brb", "be right back", mode)})));
        // Set to zero after loading, which allocates far more than the look-up may.
        allocatedBytes = 0;
        // The flag is on for this one call only. The returned list counts too, but the assertions
        // after it do not.
        countingAllocations = true;
        const auto found = store().snippetsForAbbreviation(typed);
        countingAllocations = false;
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found.front()->abbreviation(), "brb");
        // Even one full copy of the typed text would reach the limit, and so would a lower-cased
        // copy in the mode that ignores case.
        EXPECT_LT(allocatedBytes, typed.size());
    }
#endif
}

// Group A lists "s" twice and an unknown identifier between, and group B lists "s" again. Each
// snippet must end up in exactly one group, because it keeps a single link back to its group.
TEST_F(SnippetStoreTest, SnippetsBelongToTheFirstGroupListingThem) {
    ASSERT_TRUE(loadShared(settingsWith({groupForm("A", "a", {"s", "missing", "s"}), groupForm("B", "b", {"s", "t"})},
                                        {snippetForm("s", "one", "1"), snippetForm("t", "two", "2")})));
    auto a = store().groupByUUID("A");
    auto b = store().groupByUUID("B");
    ASSERT_TRUE(a && b);
    // The repeat and the unknown identifier leave no gap or empty entry behind.
    ASSERT_EQ(a->snippets().size(), 1u);
    ASSERT_EQ(b->snippets().size(), 1u);
    EXPECT_EQ(b->snippets()[0]->abbreviation(), "two");
    EXPECT_EQ(a->snippets()[0]->group(), a);
    // Counted over both groups, "s" appears once although it is listed three times.
    EXPECT_EQ(store().allSnippets().size(), 2u);
    EXPECT_EQ(store().totalNumberOfSnippets(), 2u);
}

// Controls at the end of a text become properties of the snippet, while the text itself is kept so
// that it can be saved as it was.
TEST_F(SnippetStoreTest, TrailingControlsAreConvertedWithoutChangingTheText) {
    struct Case {
        const char* text;
        std::vector<std::string> cursor;
        // Set by a trailing %- and a trailing %+ respectively.
        bool abandon, retain;
    };
    // Controls are read from the end backwards, so "abc%<%>" gives ">" before "<". In "abc%%<" the
    // percent sign is itself escaped and no control is left. In "a%|bc%<" the cursor mark within
    // the text keeps the trailing %< from being converted.
    const Case cases[] = {
        {"abc%<%>", {">", "<"}, false, false},
        {"abc%^%-", {"^"}, true, false},
        {"abc%v%+", {"v"}, false, true},
        {"abc%%<", {}, false, false},
        {"a%|bc%<", {}, false, false},
        {"plain", {}, false, false},
        {"%<", {"<"}, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        ASSERT_TRUE(loadShared(settingsWith({groupForm("G", "g", {"S"})}, {snippetForm("S", "ab", c.text)})));
        auto s = store().snippetByUUID("S");
        // Holds in every case, including the one whose text is nothing but a control.
        EXPECT_EQ(s->plainText(), c.text);
        EXPECT_EQ(s->cursor(), c.cursor);
        EXPECT_EQ(s->shouldAbandonDelimiter(), c.abandon);
        EXPECT_EQ(s->shouldRetainDelimiter(), c.retain);
    }
}

// Settings in the older form hold their own and the remote snippets in two flat lists. Loading
// must turn each into a group with a fixed identifier, once, and keep the result in the settings.
TEST_F(SnippetStoreTest, OlderListsAreConvertedOnceAndKept) {
    // The entries cover an identifier that is given or missing, a mode that is given or missing,
    // an abbreviation with a space in it, and an entry that is no dictionary.
    platform::Dictionary older{
        {"Snippets", platform::Value(platform::Array{
                         platform::Value(platform::Dictionary{{"Abbreviation", platform::Value("ty")},
                                                              {"Plain Text", platform::Value("thank you")},
                                                              {"UUID", platform::Value("OLD-1")},
                                                              {"-", platform::Value("dropped")}}),
                         platform::Value("not a snippet"),
                         platform::Value(platform::Dictionary{{"Abbreviation", platform::Value("a b")},
                                                              {"Plain Text", platform::Value("spaced")},
                                                              {"Mode", platform::Value(1)}})})},
        {"Remote Snippets", platform::Value(platform::Array{platform::Value(platform::Dictionary{
                                {"Abbreviation", platform::Value("np")}, {"Plain Text", platform::Value("no problem")}})})},
        {"Default Abbreviation Mode", platform::Value(2)},
    };
    share(platform::Value(older));
    ASSERT_TRUE(store().load());
    EXPECT_EQ(groupNames(), (std::vector<std::string>{"Snipora Snippets", "Additional Snippets"}));
    auto mine = store().groupByUUID(SNPSnippetsController::kConvertedSnippetsGroupUUID);
    auto remote = store().groupByUUID(SNPSnippetsController::kConvertedRemoteGroupUUID);
    ASSERT_TRUE(mine && remote);
    // Only the user's own snippets may be edited after the conversion; the remote ones stay
    // read-only.
    EXPECT_TRUE(mine->writable());
    EXPECT_FALSE(remote->writable());
    ASSERT_EQ(mine->snippets().size(), 2u);
    EXPECT_EQ(mine->snippets()[0]->uuidString(), "OLD-1");
    // This entry has no mode of its own and takes the default of 2 from the settings, while the
    // next one keeps its own 1.
    EXPECT_EQ(mine->snippets()[0]->storedAbbreviationMode(), 2);
    EXPECT_EQ(mine->snippets()[1]->storedAbbreviationMode(), 1);
    // The converted mode takes effect at once: "TY" finds "ty" because a mode above 0 ignores
    // case.
    EXPECT_EQ(lookUp("TY"), std::vector<std::string>{"ty=thank you"});

    auto settings = store().settings();
    // The conversion leaves this date behind. Tests that share lists in the newer form often
    // supply it themselves.
    EXPECT_TRUE((*settings)["Snippets Imported"].isDate());
    EXPECT_EQ((*settings)["groupsTE2"].count(), 2u);
    // Two own snippets and one remote one; the plain string in the older list is skipped.
    EXPECT_EQ((*settings)["snippetsTE2"].count(), 3u);
    // A second load of the same settings neither converts nor duplicates.
    ASSERT_TRUE(store().load());
    // The older lists are still what was shared, so converting them again would give six snippets
    // and four groups.
    EXPECT_EQ(store().totalNumberOfSnippets(), 3u);
    EXPECT_EQ((*store().settings())["groupsTE2"].count(), 2u);
}

// Accessors never fail on a value of another type: they convert what has a sensible reading and
// otherwise fall back to their default.
TEST_F(SnippetStoreTest, SettingsAccessorsAnswerDefaultsForOtherTypes) {
    ASSERT_TRUE(loadShared(settingsWith({groupForm("G", "g", {})}, {},
                                        {{"IgnoreCase", platform::Value("YES")},
                                         {"PlaySound", platform::Value(platform::Array{})},
                                         {"Expander Mode", platform::Value(2.0)},
                                         {"Snippets Imported", platform::Value(platform::Date{1})}})));
    // The string "YES" is read as true.
    EXPECT_TRUE(store().boolForSetting("IgnoreCase"));
    // An array has no reading as yes or no, so the answer is the accessor's own default: no here
    // and yes in the next line.
    EXPECT_FALSE(store().boolForSetting("PlaySound"));
    EXPECT_TRUE(store().boolForDefaultYesSetting("PlaySound"));
    // The key is missing, and the two accessors answer it differently. The caller's choice of
    // accessor therefore decides what an absent setting means.
    EXPECT_TRUE(store().boolForDefaultYesSetting("ExpandImmediately"));
    EXPECT_FALSE(store().boolForSetting("ExpandImmediately"));
    EXPECT_EQ(store().integerForSetting("Expander Mode"), 2);
    EXPECT_EQ(store().integerForSetting("missing"), 0);
    EXPECT_TRUE(store().valueForSetting("missing").isNull());
}

// A save replaces the lists in the settings with the store's groups. Before a load the store has
// no groups, so saving them then would wipe out the user's snippets.
TEST_F(SnippetStoreTest, SavingWritesTheGroupsBackButNeverBeforeALoad) {
    share(settingsWith({groupForm("G", "g", {"S"})}, {snippetForm("S", "ab", "text")},
                       {{"Snippets Imported", platform::Value(platform::Date{1})}}));
    // A setting stored before any load leaves the shared lists alone.
    store().setBool(true, "IgnoreCase");
    // The shared snippet is still there although the store had built no groups when the setting
    // was written.
    EXPECT_EQ((*store().settings())["snippetsTE2"].count(), 1u);
    ASSERT_TRUE(store().load());
    EXPECT_TRUE(store().boolForSetting("IgnoreCase"));

    auto group = store().groupByUUID("G");
    auto added = SNPSnippet::snippet();
    added->setAbbreviation("new");
    group->addSnippet(added);  // saved through an implicit transaction
    EXPECT_EQ((*store().settings())["snippetsTE2"].count(), 2u);
    // Both places must change together: a snippet in the list that no group names would not come
    // back with the next load.
    EXPECT_EQ((*store().settings())["groupsTE2"].at(0)["snippetUUIDs"].count(), 2u);
    // Reloading the in-memory settings gives the added snippet back.
    ASSERT_TRUE(store().load());
    EXPECT_EQ(lookUp("new").size(), 1u);

    auto file = (root() / "saved.snipora").string();
    // With a path given the settings also go to that file, which is read back below independently
    // of the store.
    EXPECT_TRUE(store().saveTo(nullptr, file));
    auto written = platform::Value::fromPropertyListFile(file);
    ASSERT_TRUE(written);
    EXPECT_EQ((*written)["snippetsTE2"].count(), 2u);

    EXPECT_TRUE(store().deleteGroup(*group));
    // Deleting the group reaches the settings without a separate save.
    EXPECT_EQ((*store().settings())["groupsTE2"].count(), 0u);
}

// While one thread is inside a transaction, a change from another thread must wait, so that the
// two cannot be mixed into one save.
TEST_F(SnippetStoreTest, ATransactionHoldsOffOtherThreads) {
    ASSERT_TRUE(store().load());
    store().beginSettingsTransaction();
    EXPECT_TRUE(store().isWithinTransaction());
    EXPECT_TRUE(store().recentTransactionTimestamp());
    // Atomic, because one thread writes it while the other reads it.
    std::atomic<bool> done{false};
    // From here until the join only EXPECT may be used. A failing ASSERT would return and destroy
    // a thread that is still joinable, which ends the process.
    std::thread other([&] {
        store().singleValueTransaction(platform::Value(5), "Expander Mode");
        done = true;
    });
    // Gives the other thread time to reach the store and be held there.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(done.load());
    store().setValue(platform::Value(1), "Expander Mode");  // inside: no save of its own
    // Ends the transaction and so lets the waiting thread go on; joining it before this call would
    // wait forever.
    store().completeTransactionSaveAndNotify();
    other.join();
    EXPECT_TRUE(done.load());
    EXPECT_FALSE(store().isWithinTransaction());
    EXPECT_FALSE(store().recentTransactionTimestamp());
    // This thread wrote 1 and the other 5, so 5 shows that the held-off write was made after the
    // transaction and was not lost.
    EXPECT_EQ(store().integerForSetting("Expander Mode"), 5);
    // An unbalanced completion is refused, not a crash.
    platform::Console::startCapture();
    // No transaction is open any more, so the call may do nothing but log its one line.
    store().completeTransactionNoSave();
    EXPECT_EQ(platform::Console::stopCapture().size(), 1u);
}

// The time of the last update is stored as an archived date on a pasteboard of its own, and
// reading it must cope with bytes that are no such archive.
TEST_F(SnippetStoreTest, TheUpdateDateArchiveReadsBackAndAnythingElseIsNoDate) {
    clock().set(1800000123);
    store().markSettingsAsUpdated();
    auto board = platform::Pasteboard::withName(SNPSnippetsController::kSettingsUpdatedPasteboard, false);
    ASSERT_TRUE(board);
    // The mark has to outlast the process, or a later launch could not see the update.
    EXPECT_TRUE(board->isPersistent());
    auto data = board->dataForType(SNPSnippetsController::kArchivedDateType);
    ASSERT_TRUE(data);
    auto date = SNPSnippetsController::dateFromArchive(*data);
    ASSERT_TRUE(date);
    // A millisecond of tolerance, since the archive need not give back exactly the same
    // floating-point number.
    EXPECT_NEAR(date->secondsSince1970, 1800000123, 1e-3);
    // Too short to be an archive. This and the empty data below must give no date, not a date of
    // zero.
    EXPECT_FALSE(SNPSnippetsController::dateFromArchive(platform::Data{{'x', 'y'}}));
    EXPECT_FALSE(SNPSnippetsController::dateFromArchive(platform::Data{}));
}

}  // namespace
