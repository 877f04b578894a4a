/*
 * Exercises snippets, groups and the look-up that picks a snippet for typed text. Some tests load
 * a settings form into the store and ask what a typed text finds; others build objects straight
 * from their forms and check what they read back. The store answers from caches, so changes to a
 * loaded snippet or group must show in the next look-up. The store, the clock and the ignore-case
 * switch are shared state, which is why the fixture prepares them before each test.
 */
#include <gtest/gtest.h>

#include "platform/Console.hpp"
#include "snippets/SNPDictionary.hpp"
#include "snippets/SNPUUID.hpp"
#include "tests/snippets/SnippetFixture.hpp"

namespace {

class SnippetModelTest : public SnippetFixture {};

// One typed text and whether the snippet "brb" at its end may expand under the group's mode.
struct BoundaryCase {
    int expandAfterMode;
    const char* typed;
    bool expands;
};

TEST_F(SnippetModelTest, BoundaryRuleFollowsTheGroupsExpandAfterMode) {
    // Mode 0 accepts the start of the text, white space or a control character before the
    // abbreviation, so "a brb" expands and "-brb" does not. Mode 1 refuses letters and digits, é
    // (C3 A9) included, but accepts "-" and "(". Mode 2 also accepts "abrb" and "9brb". The
    // literal after \x03 is split because b is a hex digit and would be read as part of the
    // escape.
    const BoundaryCase cases[] = {
        {0, "xbrb", false},  {0, "a brb", true},  {0, "brb", true},    {0, "line\nbrb", true}, {0, "\x03" "brb", true},
        {0, "-brb", false},  {1, "5brb", false},  {1, "-brb", true},   {1, "abrb", false},     {1, "\xC3\xA9" "brb", false},
        {1, "brb", true},    {1, "(brb", true},   {2, "abrb", true},   {2, "9brb", true},      {0, "br", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("mode ") + std::to_string(c.expandAfterMode) + " typed '" + c.typed + "'");
        // loadShared clears the store's settings first, so each row sees one group with its own
        // mode and nothing from the row before.
        ASSERT_TRUE(loadShared(settingsWith({groupForm("G", "g", {"S"}, c.expandAfterMode)},
                                            {snippetForm("S", "brb", "be right back")})));
        EXPECT_EQ(lookUp(c.typed).size(), c.expands ? 1u : 0u);
    }
}

TEST_F(SnippetModelTest, AbbreviationModeDecidesWhetherCaseMatters) {
    ASSERT_TRUE(loadShared(settingsWith({groupForm("G", "g", {"A", "B", "C"})},
                                        {snippetForm("A", "Sig", "sensitive", 0), snippetForm("B", "Any", "any case", 1),
                                         snippetForm("C", "Fol", "follows", 2)})));
    EXPECT_EQ(lookUp("Sig"), std::vector<std::string>{"Sig=sensitive"});
    // Mode 0 compares exactly: neither all lower nor all upper case finds "Sig".
    EXPECT_TRUE(lookUp("sig").empty());
    EXPECT_TRUE(lookUp("SIG").empty());
    for (const char* typed : {"any", "ANY", "aNy", "Any"}) EXPECT_EQ(lookUp(typed).size(), 1u) << typed;
    // Mode 2 ignores case when matching, just as mode 1 does. The number of answers does not show
    // how the two modes differ.
    for (const char* typed : {"fol", "FOL"}) EXPECT_EQ(lookUp(typed).size(), 1u) << typed;

    // The ignore-case switch makes every snippet match in any case at once.
    SNPSnippet::setGlobalAbbreviationModeIgnoresCase(true);
    EXPECT_EQ(lookUp("SIG"), std::vector<std::string>{"Sig=sensitive"});
    // Turning the switch off brings exact matching back without a reload, so the switch must not
    // alter the modes stored in the snippets.
    SNPSnippet::setGlobalAbbreviationModeIgnoresCase(false);
    EXPECT_TRUE(lookUp("SIG").empty());
}

TEST_F(SnippetModelTest, TheLaterOfTwoSnippetsWithOneAbbreviationWinsAndTheCachesFollowChanges) {
    ASSERT_TRUE(loadShared(settingsWith({groupForm("G", "g", {"A", "B", "C"})},
                                        {snippetForm("A", "hi", "first"), snippetForm("B", "hi", "second"),
                                         snippetForm("C", "yo", "third")})));
    // A and B share the abbreviation, and one answer is expected, not two: B stands later in the
    // group and hides A.
    EXPECT_EQ(lookUp("hi"), std::vector<std::string>{"hi=second"});

    auto group = store().groupByUUID("G");
    auto second = store().snippetByUUID("B");
    auto third = store().snippetByUUID("C");
    ASSERT_TRUE(group && second && third);
    // Renaming the later one uncovers the earlier.
    second->setAbbreviation("hey");
    EXPECT_EQ(lookUp("hi"), std::vector<std::string>{"hi=first"});
    EXPECT_EQ(lookUp("hey"), std::vector<std::string>{"hey=second"});
    // Renaming to an abbreviation held by an earlier snippet takes the entry (it is later).
    third->setAbbreviation("hi");
    EXPECT_EQ(lookUp("hi"), std::vector<std::string>{"hi=third"});
    // The old key has to go when a snippet is renamed, or "yo" would still lead to a snippet now
    // called "hi".
    EXPECT_TRUE(lookUp("yo").empty());
    // Removing it gives the entry back; a mode change moves a snippet between the caches.
    ASSERT_TRUE(group->removeSnippet(*third));
    // Removal also clears the snippet's link to its group; the local pointer keeps the snippet
    // itself alive.
    EXPECT_EQ(third->group(), nullptr);
    EXPECT_EQ(lookUp("hi"), std::vector<std::string>{"hi=first"});
    store().snippetByUUID("A")->setAbbreviationMode(1);
    // Upper-case input finds A now that its mode is 1. Left among the exact matches, "HI" would
    // have found nothing.
    EXPECT_EQ(lookUp("HI"), std::vector<std::string>{"hi=first"});
    // A snippet inserted before a later holder of the key does not shadow it.
    auto early = SNPSnippet::snippet();
    early->setAbbreviation("hey");
    early->setPlainText("inserted");
    group->insertSnippet(early, 0);
    // The inserted snippet sits at index 0 and B comes after it. Position in the group decides,
    // not the time of insertion, so B keeps "hey".
    EXPECT_EQ(lookUp("hey"), std::vector<std::string>{"hey=second"});
    EXPECT_EQ(early->groupUUIDString(), "G");
}

TEST_F(SnippetModelTest, TypeIsDerivedFromFlagsWhenTheFormHasNone) {
    struct Case {
        platform::Dictionary extra;
        std::uint32_t type;
        const char* replacement;
    };
    // Flag value 2 gives type 3 even when value 1 is set too (flags 3), value 1 alone gives type
    // 2, rich text gives type 1 and a bare form type 0. A snippetType in the form beats the flags:
    // flags 2 with snippetType 0 stays 0.
    const Case cases[] = {
        {{{"flags", platform::Value(2)}}, 3, "(Script)"},
        {{{"flags", platform::Value(3)}}, 3, "(Script)"},
        {{{"flags", platform::Value(1)}}, 2, "(Script)"},
        {{{"richText", platform::Value(platform::Data{{'{', '}'}})}}, 1, "text"},
        {{}, 0, "text"},
        {{{"flags", platform::Value(2)}, {"snippetType", platform::Value(0)}}, 0, "text"},
    };
    for (const auto& c : cases) {
        platform::Value form = snippetForm("S", "ab", "text");
        for (const auto& [k, v] : c.extra) form.mutableDictionary()[k] = v;
        auto s = SNPSnippet::fromPlist(form);
        EXPECT_EQ(s->storedSnippetType(), c.type) << form.description();
        // snippetType() answers 0 in each row, even where the stored type is 3. The replacement
        // follows the stored type: 2 and 3 show "(Script)", 0 and 1 show the plain text.
        EXPECT_EQ(s->snippetType(), 0u);
        EXPECT_EQ(s->plainSnippetReplacementSimplifying(0), c.replacement) << form.description();
    }
}

TEST_F(SnippetModelTest, FormsRoundTripThroughPropertyListText) {
    // The result is compared with this dictionary as a whole, so a key that plist() drops, adds or
    // renames fails the test. The dates are whole seconds because XML property lists carry no
    // fractions.
    platform::Dictionary full{
        {"abbreviation", platform::Value("sig")},
        {"plainText", platform::Value("Kind regards,\n%|")},
        {"richText", platform::Value(platform::Data{{1, 2, 3}})},
        {"label", platform::Value("Signature")},
        {"creationDate", platform::Value(platform::Date{1700000000})},
        {"modificationDate", platform::Value(platform::Date{1700000100})},
        {"abbreviationMode", platform::Value(2)},
        {"uuidString", platform::Value("5E1A3F00-0000-4000-8000-000000000001")},
        {"flags", platform::Value(0)},
        {"extraInfo", platform::Value(platform::Dictionary{{"RTF", platform::Value("{\\rtf1 hi}")},
                                                           {"RTFD", platform::Value(platform::Data{{9}})}})},
        {"lastUsed", platform::Value(platform::Date{1700000200})},
        {"useCount", platform::Value(7)},
    };
    auto snippet = SNPSnippet::fromPlist(platform::Value(full));
    auto text = snippet->plist().toXMLPropertyList();
    auto reread = platform::Value::fromPropertyList(text);
    ASSERT_TRUE(reread);
    EXPECT_EQ(*reread, platform::Value(full));
    EXPECT_EQ(SNPSnippet::fromPlist(*reread)->plist(), snippet->plist());
    // The RTF was stored as a string and is handed out as bytes. {\rtf1 hi} is 10 characters long,
    // since the doubled backslash in the literal stands for one.
    EXPECT_EQ(snippet->RTF()->bytes.size(), 10u);

    platform::Value group = groupForm("G", "Letters", {"A", "B"}, 1);
    group.mutableDictionary()["source"] = "https://example.org/letters.snipora";
    group.mutableDictionary()["writable"] = false;
    group.mutableDictionary()["lastUpdate"] = platform::Date{1700000300};
    group.mutableDictionary()["soundPreference"] = "Pop";
    group.mutableDictionary()["expanderExceptions"] = platform::Array{platform::Value("Terminal")};
    auto g = SNPSnippetGroup::fromPlist(group);
    // The form has no entry for the source type; the group works it out, here with an https
    // address as its source.
    EXPECT_EQ(g->sourceType(), SNPSnippetGroup::kAddressSource);
    // The identifiers are known as soon as the form is read, before any snippet object is
    // attached.
    EXPECT_EQ(g->snippetUUIDs(), (std::vector<std::string>{"A", "B"}));
    // The written form lists the members held, so a group with its snippets round-trips.
    auto a = SNPSnippet::fromPlist(snippetForm("A", "x", "1"));
    auto b = SNPSnippet::fromPlist(snippetForm("B", "y", "2"));
    g->setSnippets({a, b});
    auto again = SNPSnippetGroup::fromPlist(*platform::Value::fromPropertyList(g->plist().toXMLPropertyList()));
    EXPECT_EQ(again->snippetUUIDs(), (std::vector<std::string>{"A", "B"}));
    // The reread group needs members of its own before its form can equal the first one, because
    // the written list comes from the snippets held and not from the identifiers read.
    again->setSnippets({SNPSnippet::fromPlist(snippetForm("A", "x", "1")), SNPSnippet::fromPlist(snippetForm("B", "y", "2"))});
    EXPECT_EQ(again->plist(), g->plist());
    EXPECT_EQ(again->writable(), false);
    EXPECT_EQ(again->expandAfterMode(), 1u);
    // plist() lists members by identifier, whereas this form embeds their two whole forms, so it
    // can stand without the store.
    EXPECT_EQ(g->plistWithSnippets()["snippetPlists"].count(), 2u);
}

TEST_F(SnippetModelTest, ValuesOfTheWrongTypeReadAsAbsent) {
    // Wrong types are not the sole trouble here. 1e12 is a number but exceeds 32 bits, -1 does not
    // fit an unsigned field and 2.5 is not whole. All three must read as 0 and not be cut down to
    // some other number.
    platform::Value form(platform::Dictionary{
        {"abbreviation", platform::Value(5)},
        {"plainText", platform::Value(platform::Array{})},
        {"abbreviationMode", platform::Value(1e12)},
        {"flags", platform::Value(-1)},
        {"useCount", platform::Value(2.5)},
        {"uuidString", platform::Value("")},
        {"creationDate", platform::Value("yesterday")},
        {"extraInfo", platform::Value("not a dictionary")},
    });
    auto s = SNPSnippet::fromPlist(form);
    EXPECT_EQ(s->abbreviation(), "");
    EXPECT_EQ(s->plainText(), "");
    EXPECT_EQ(s->storedAbbreviationMode(), 0);
    EXPECT_EQ(s->flags(), 0u);
    EXPECT_EQ(s->useCount(), 0u);
    EXPECT_EQ(s->uuidString().size(), 36u);  // the fresh identifier stays
    ASSERT_TRUE(s->creationDate());
    // An unreadable date leaves the creation time in place. The exact comparison relies on the
    // test clock standing still between the two calls.
    EXPECT_DOUBLE_EQ(s->creationDate()->secondsSince1970, clock().now());

    auto g = SNPSnippetGroup::fromPlist(platform::Value(platform::Dictionary{
        {"name", platform::Value(3)},
        {"snippetUUIDs", platform::Value(platform::Array{platform::Value(1), platform::Value("B")})},
        {"expandAfterMode", platform::Value(-2)},
        {"writable", platform::Value(platform::Data{})}}));
    EXPECT_EQ(g->name(), "(Untitled)");
    // The array is filtered entry by entry: the number is dropped and "B" survives.
    EXPECT_EQ(g->snippetUUIDs(), std::vector<std::string>{"B"});
    EXPECT_EQ(g->expandAfterMode(), 0u);
    // The default is true, so a malformed entry does not lock the group.
    EXPECT_TRUE(g->writable());
}

TEST_F(SnippetModelTest, ReplacementTextsAreSimplifiedByMode) {
    auto s = SNPSnippet::snippet();
    s->setPlainText("\tline one\nline two %-");
    // Mode 0 removes the closing %- macro and keeps tabs and line breaks, while mode 1 leaves the
    // macro as written. The simplified form below turns the line break into a space and drops the
    // leading tab, yet keeps the macro.
    EXPECT_EQ(s->plainSnippetReplacementSimplifying(0), "\tline one\nline two ");
    EXPECT_EQ(s->plainSnippetReplacementSimplifying(1), "\tline one\nline two %-");
    EXPECT_EQ(s->plainSnippetReplacementWithSimplifications(), "line one line two %-");
    // EF BF BC is U+FFFC, the object replacement character, which marks a picture. Its place
    // decides where the dots go: after the word at the start, on both sides in the middle, before
    // it at the end. The literals are split because a and b are hex digits.
    s->setPlainText("\xEF\xBF\xBC" "a\xEF\xBF\xBC" "b\xEF\xBF\xBC");
    EXPECT_EQ(s->plainSnippetReplacementSimplifying(1), "(Picture...)a(...Picture...)b(...Picture)");
    // The length 3 is needed, as a string built from the pointer alone would end at the zero
    // character and hold just "a".
    s->setPlainText(std::string("a\0b", 3));
    s->clearZeroCharacters();
    EXPECT_EQ(s->plainText(), "ab");
    s->setPlainText("%title:Greeting% Hello");
    // A title macro in the text supplies the label, ahead of the text that follows it.
    EXPECT_EQ(s->defaultLabel(), "Greeting");
    s->setPlainText(" \n");
    EXPECT_EQ(s->defaultLabel(), "(White Space)");
    // Sorting uses the raw white space, not the "(White Space)" shown to the user.
    EXPECT_EQ(s->labelForSort(), " \n");
}

TEST_F(SnippetModelTest, AbbreviationErrorsNameTheOtherSnippet) {
    ASSERT_TRUE(loadShared(settingsWith({groupForm("G", "g", {"A", "B"})},
                                        {snippetForm("A", "addr", "one"), snippetForm("B", "sig", "two")})));
    EXPECT_EQ(SNPSnippet::createTESnippetErrorForAbbreviation("sig", 0, nullptr),
              "Error: The abbreviation \"sig\" is already in use!");
    // "add" is the beginning of "addr", so the two clash although they are not equal.
    EXPECT_EQ(SNPSnippet::createTESnippetErrorForAbbreviation("add", 0, nullptr),
              "Error: The abbreviations \"add\" and \"addr\" interfere with each other!");
    // Mode 1 makes the comparison ignore case, so "ADD" meets "addr" even though that snippet has
    // mode 0. With mode 1 on one side the clash is reported.
    EXPECT_EQ(SNPSnippet::createTESnippetErrorForAbbreviation("ADD", 1, nullptr),
              "Error: The abbreviations \"ADD\" and \"addr\" interfere with each other!");
    // An empty string means there is no error.
    EXPECT_EQ(SNPSnippet::createTESnippetErrorForAbbreviation("zz", 0, nullptr), "");
    auto b = store().snippetByUUID("B");
    // B holds "sig" itself, and a snippet must not count as its own rival.
    EXPECT_EQ(b->teSnippetAbbreviationError(), "");
    b->setAbbreviation("addr2");
    b->setWarning(std::nullopt);
    // "addr2" begins with A's "addr". The clash is found although the stored warning was just
    // emptied.
    EXPECT_NE(b->teSnippetAbbreviationError(), "");
    store().clearWarnings();
    EXPECT_FALSE(b->warning());
}

TEST_F(SnippetModelTest, WatchedChangesStampTheModificationDate) {
    auto s = SNPSnippet::snippet();
    const double made = clock().now();
    s->setPlainText("unwatched");
    clock().advance(5);
    s->setPlainText("still unwatched");
    // The clock has moved 5 seconds, but nothing is stamped before observe(), so filling in a new
    // snippet leaves its date alone.
    EXPECT_DOUBLE_EQ(s->modificationDate()->secondsSince1970, made);
    s->observe();
    s->setLabel("watched");
    EXPECT_DOUBLE_EQ(s->modificationDate()->secondsSince1970, made + 5);
    clock().advance(0.1);
    s->setFlags(1);
    // This change comes 0.1 seconds after the last stamp and does not move the date. The next one
    // comes 0.3 seconds after it (0.1 + 0.2) and does, giving made + 5.3. Changes in quick
    // succession thus share one stamp.
    EXPECT_DOUBLE_EQ(s->modificationDate()->secondsSince1970, made + 5);
    clock().advance(0.2);
    s->setAbbreviationMode(1);
    EXPECT_DOUBLE_EQ(s->modificationDate()->secondsSince1970, made + 5.3);
}

TEST_F(SnippetModelTest, CopiesTakeFreshIdentifiers) {
    auto s = SNPSnippet::fromPlist(snippetForm("S", "ab", "text", 1));
    auto c = s->copy();
    EXPECT_NE(c->uuidString(), s->uuidString());
    EXPECT_EQ(c->abbreviation(), "ab");
    // The copy has the same abbreviation but does not compare equal to its source.
    EXPECT_FALSE(*c == *s);
    auto g = SNPSnippetGroup::group();
    g->setName("Mine");
    g->setSnippets({s});
    auto gc = g->mutableCopy();
    EXPECT_EQ(gc->name(), "Mine copy");
    ASSERT_EQ(gc->snippets().size(), 1u);
    // Copying a group copies its members as well, each with a new identifier and linked to the new
    // group. Sharing them would leave one snippet claimed by two groups.
    EXPECT_NE(gc->snippets()[0]->uuidString(), "S");
    EXPECT_EQ(gc->snippets()[0]->group(), gc);
    // The same string gives equal identifiers, while two calls without a string give different
    // ones.
    EXPECT_EQ(SNPUUID::uuidWithString("x"), SNPUUID::uuidWithString("x"));
    EXPECT_NE(SNPUUID::uuid(), SNPUUID::uuid());
    EXPECT_NE(SNPUUID::uuidWithString("x").description().find(">: x"), std::string::npos);
}

TEST_F(SnippetModelTest, FilteredSnippetsMatchIgnoringCaseAndDiacritics) {
    auto g = SNPSnippetGroup::group();
    auto a = SNPSnippet::fromPlist(snippetForm("A", "cafe", "Caf\xC3\xA9 au lait"));
    auto b = SNPSnippet::fromPlist(snippetForm("B", "tea", "green tea"));
    auto c = SNPSnippet::fromPlist(snippetForm("C", "abc", "letters"));
    c->setLabel("CAFETERIA");
    g->setSnippets({a, b, c});
    g->setFilter("caf\xC3\xA9");
    // The accented filter finds "cafe" without its accent and also C, whose label "CAFETERIA" is
    // its one match. "tea" matches in none of its fields.
    ASSERT_EQ(g->filteredSnippets().size(), 2u);
    // The order is set before the filter is applied again, so the result comes out by abbreviation
    // and "abc" precedes "cafe".
    store().setSortDescriptors({{"abbreviation", true}});
    g->setFilter("cafe");
    EXPECT_EQ(g->filteredSnippets()[0]->abbreviation(), "abc");
    // The count follows the filter: 2 of the 3 snippets held.
    EXPECT_EQ(g->snippetCount(), 2u);
    // Replacing the filtered part keeps the others in place.
    auto d = SNPSnippet::fromPlist(snippetForm("D", "mocha", "coffee"));
    g->setFilteredSnippets({d});
    // The filter still covers A and C, so those two are replaced by D while B, hidden by the
    // filter, stays. That leaves D and B, and A loses its link to the group.
    ASSERT_EQ(g->snippets().size(), 2u);
    EXPECT_EQ(g->snippets()[0]->abbreviation(), "mocha");
    EXPECT_EQ(g->snippets()[1]->abbreviation(), "tea");
    EXPECT_EQ(a->group(), nullptr);
}

TEST_F(SnippetModelTest, DictionaryHelpersAnswerDefaultsForOtherTypes) {
    platform::Value d(platform::Dictionary{{"yes", platform::Value("YES")},
                                           {"n", platform::Value(42)},
                                           {"text", platform::Value("12abc")},
                                           {"list", platform::Value(platform::Array{})}});
    // The string "YES" counts as true. A value of an unsuitable type gives false, and the passed
    // default is used when the key is missing.
    EXPECT_TRUE(SNPDictionary::boolForKey(d, "yes"));
    EXPECT_FALSE(SNPDictionary::boolForKey(d, "list"));
    EXPECT_TRUE(SNPDictionary::boolForKey(d, "missing", true));
    EXPECT_EQ(SNPDictionary::integerForKey(d, "n"), 42);
    // A string is read up to its first non-digit, so "12abc" gives 12. A list cannot be read as a
    // number and gives the default, 7.
    EXPECT_EQ(SNPDictionary::integerForKey(d, "text"), 12);
    EXPECT_EQ(SNPDictionary::integerForKey(d, "list", 7), 7);
    EXPECT_EQ(SNPDictionary::unsignedShortForKey(d, "n"), 42);
    SNPDictionary::setBool(d, "flag", true);
    SNPDictionary::setInteger(d, "count", 3);
    SNPDictionary::tryToRemoveObjectForKey(d, "yes");
    EXPECT_EQ(d["count"], platform::Value(3));
    EXPECT_FALSE(d.contains("yes"));
    auto copy = SNPDictionary::deeplyMutableCopy(d);
    ASSERT_TRUE(copy);
    EXPECT_EQ(*copy, d);
    // Copying anything but a dictionary gives no result, and so does reading a file that does not
    // exist.
    EXPECT_FALSE(SNPDictionary::deeplyMutableCopy(platform::Value(3)));
    EXPECT_FALSE(SNPDictionary::deeplyMutableDictionaryWithContentsOfFile((root() / "none.plist").string()));
}

TEST_F(SnippetModelTest, LoggingSwitchesAreTheSnippetDomainsPreferences) {
    platform::Console::startCapture();
    SNPLogging::logger().chatty("quiet");
    SNPLogging::logger().setChattyLoggingEnabled(true);
    SNPLogging::logger().chatty("groups: 2");
    auto lines = platform::Console::stopCapture();
    // "quiet" was sent before the switch was turned on and must be missing here.
    EXPECT_EQ(lines, std::vector<std::string>{"groups: 2"});
    // Written back, and read again by a process that starts afresh.
    SNPLogging::logger().reset();
    // The reset makes the logger read the preference again, so true shows that it was stored. The
    // general logging switch is separate and stays off.
    EXPECT_TRUE(SNPLogging::logger().chattyLoggingEnabled());
    EXPECT_FALSE(SNPLogging::logger().loggingEnabled());
}

}  // namespace
