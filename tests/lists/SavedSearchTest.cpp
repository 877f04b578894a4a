// Saved searches: the encoded rule string read into groups and rules, the
// stored record (columns, equality, copies, validation) and its list rows.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lists/SavedSearch.hpp"
#include "platform/Device.hpp"
#include "store/PZErrors.hpp"
#include "store/PlinkoraDB.hpp"
#include "tests/lists/ListsFixture.hpp"
#include "tests/store/StoreFixture.hpp"

namespace {

// A rule as "group:number field/criteria value" for compact comparisons.
std::vector<std::string> describe(const SavedSearch::Groups& groups) {
    // Shows a group's position beside its number, since filler groups can repeat a number. A
    // missing value is written as <null> to tell it from an empty one.
    std::vector<std::string> out;
    for (std::size_t g = 0; g < groups.size(); ++g) {
        // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) on "literal" + std::string&&.
        std::string text = "#";
        text += std::to_string(g);
        text += " group ";
        text += std::to_string(groups[g]->groupNumber());
        text += ":";
        for (const auto& rule : groups[g]->rules()) {
            text += " ";
            text += std::to_string(rule->ruleNumber());
            text += "=";
            text += std::to_string(rule->field());
            text += "/";
            text += std::to_string(rule->criteria());
            text += " ";
            text += rule->value().value_or("<null>");
        }
        out.push_back(text);
    }
    return out;
}

// Setting the string does not read it; the groups and joiners are filled by the parse call, which
// must come after it.
std::shared_ptr<SavedSearch> parsed(const std::string& encoded) {
    auto search = SavedSearch::savedSearch();
    search->setSearch(encoded);
    search->parseEncodedSearchString();
    return search;
}

// The pair mygroupN=G creates rule N in the group at position G, and fieldN, typeN and valueN then
// fill that rule. For mygroup3=1 on an empty list, two groups numbered 1 are appended and rule 3
// goes into the second. For mygroup12=2 with one group present, two more numbered 2 are added and
// rule 12 goes into the last.
TEST(SavedSearchRules, GroupsAndRulesFromTheEncodedString) {
    struct Case {
        const char* encoded;
        std::vector<std::string> groups;
    } cases[] = {
        {"numrules=2&numgroups=1&andor=1&mygroup1=0&field1=19&type1=1&value1=milk&mygroup2=0&field2=13&type2=2&"
         "value2=3",
         {"#0 group 0: 1=19/1 milk 2=13/2 3"}},
        // A group read while the list is short fills it up with groups of that number.
        {"mygroup3=1&field3=9&type3=2&value3=7", {"#0 group 1:", "#1 group 1: 3=9/2 7"}},
        // Pairs for a rule may come in any order once the rule exists.
        {"mygroup1=0&mygroup12=2&type12=5&type1=6&value12=x&field1=2",
         {"#0 group 0: 1=2/6 <null>", "#1 group 2:", "#2 group 2: 12=0/5 x"}},
        // Blanks and escapes in values; a repeated group pair takes the rule it already has.
        {"mygroup1=0&value1=a%20b+c&mygroup1=0&field1=19", {"#0 group 0: 1=19/0 a b c"}},
        {"mygroup1=0&value1=caf%C3%A9%26%3D", {"#0 group 0: 1=0/0 café&="}},
        // Not UTF-8 once decoded: no value.
        {"mygroup1=0&value1=%FF", {"#0 group 0: 1=0/0 <null>"}},
        // Pairs that do not split in two, pairs for missing rules, unknown names.
        {"mygroup1=0&value1=a=b&field2=3&type9=1&junk&color1=red&=", {"#0 group 0: 1=0/0 <null>"}},
        // Negative and huge group numbers are ignored.
        {"mygroup1=-1&field1=3&mygroup2=99999999&value2=x", {}},
        {"", {}},
        // The empty search's own text: group 0 holds rule 1.
        {SavedSearch::kEmptySearch, {"#0 group 0: 1=0/0 <null>"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(describe(parsed(c.encoded)->groups()), c.groups) << c.encoded;
    }
}

// The inner joiner is the opposite of the outer one. Only 2 gives OR outside; an empty or unknown
// value acts like 1. With no andor pair both stay unset.
TEST(SavedSearchRules, AndOrSetsTheJoiners) {
    struct Case {
        const char* encoded;
        std::optional<std::string> outer, inner;
    } cases[] = {
        {"andor=2", "OR", "AND"},
        {"andor=1", "AND", "OR"},
        {"andor=", "AND", "OR"},
        {"andor=7", "AND", "OR"},
        {"mygroup1=0", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        auto search = parsed(c.encoded);
        EXPECT_EQ(search->outerBool(), c.outer) << c.encoded;
        EXPECT_EQ(search->innerBool(), c.inner) << c.encoded;
    }
}

TEST(SavedSearchRules, RulesAreFoundByNumberAcrossGroups) {
    // Rule 4 makes the group at position 0 and rule 7 appends the one at position 1, which rule 9
    // then shares. Rule numbers belong to the whole search, so the lookup needs no group.
    auto search = parsed("mygroup4=0&mygroup7=1&field7=19&mygroup9=1");
    ASSERT_NE(search->ruleWithNumber(7), nullptr);
    EXPECT_EQ(search->ruleWithNumber(7)->field(), 19);
    EXPECT_EQ(search->ruleWithNumber(9)->ruleNumber(), 9);
    EXPECT_EQ(search->ruleWithNumber(5), nullptr);
    ASSERT_EQ(search->groups().size(), 2u);
    EXPECT_EQ(search->groups()[1]->ruleCount(), 2);
    // Parsing again starts from nothing.
    search->setSearch(std::string("mygroup2=0"));
    search->parseEncodedSearchString();
    EXPECT_EQ(search->ruleWithNumber(7), nullptr);
}

// Saves real records, so each test starts with the template installed on top of the base set-up.
class SavedSearchRecord : public ListsTestOn<StoreFixture> {
protected:
    void SetUp() override {
        ListsTestOn<StoreFixture>::SetUp();
        installTemplate();
    }

    // Saves a record and hands it back with its row id set. EXPECT is used because ASSERT cannot
    // return from a function that gives a value.
    static std::shared_ptr<SavedSearch> stored(std::uint32_t pzid, const std::string& title, const std::string& rules) {
        auto search = SavedSearch::savedSearch();
        search->setPzid(pzid);
        search->setTitle(title);
        search->setSearch(rules);
        EXPECT_NE(search->save(), 0u) << title;
        return search;
    }
};

TEST_F(SavedSearchRecord, ColumnsAreStoredAndLoaded) {
    auto search = stored(42, "Milk's", "mygroup1=0&field1=19&type1=1&value1=milk");
    search->setModified(1700000000);
    // The second save changes the row already written, so the query below still finds exactly one.
    // The quote in the title must come back single.
    search->save();
    const auto rows = PlinkoraDB::sharedDB().findBySQL("SELECT pzid, title, search, modified FROM savedSearches");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["pzid"].stringValue(), "42");
    EXPECT_EQ(rows[0]["title"].stringValue(), "Milk's");
    EXPECT_EQ(rows[0]["search"].stringValue(), "mygroup1=0&field1=19&type1=1&value1=milk");
    EXPECT_EQ(rows[0]["modified"].stringValue(), "1700000000");

    // Drops the records held in memory, so the values checked next are loaded from the database.
    PlinkoraDB::resetSharedDB();
    auto loaded = SavedSearch::findObjectWithPZID(42);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->title(), "Milk's");
    EXPECT_EQ(loaded->modified(), 1700000000u);
    EXPECT_EQ(SavedSearch::savedSearchObjectsList().size(), 1u);
    // The name is looked up by local row id and not by the server id 42. An unknown id gives empty
    // text, while 0 gives the notice that stands in for a missing list.
    EXPECT_EQ(SavedSearch::findNameOfSavedSearchWithID(loaded->rowid()), "Milk's");
    EXPECT_EQ(SavedSearch::findNameOfSavedSearchWithID(loaded->rowid() + 1), "");
    EXPECT_EQ(SavedSearch::findNameOfSavedSearchWithID(0), "Please visit Plinkora to create and edit saved searches.");
}

TEST_F(SavedSearchRecord, EqualityCopiesAndLoading) {
    auto a = stored(1, "A", "andor=1&mygroup1=0");
    // The copy is taken before either record is parsed, so both start without joiners.
    auto copy = std::static_pointer_cast<SavedSearch>(a->copy());
    EXPECT_TRUE(copy->isEqual(*a));
    EXPECT_EQ(copy->hash(), a->hash());
    EXPECT_EQ(copy->search(), a->search());

    // The modified time and the groups do not count; the joiners do.
    copy->setModified(5);
    // Parsing a alone sets its joiners to AND and OR while the copy has none, which makes them
    // unequal. Once the copy is parsed too they match again, although their modified times still
    // differ.
    a->parseEncodedSearchString();
    EXPECT_FALSE(copy->isEqual(*a));
    copy->parseEncodedSearchString();
    EXPECT_TRUE(copy->isEqual(*a));
    copy->setTitle(std::string("B"));
    EXPECT_FALSE(copy->isEqual(*a));

    auto other = SavedSearch::savedSearch();
    // Takes over the title, modified time, joiners and groups, but not the server id: pzid stays 0
    // on the receiving record.
    other->loadFromSavedSearch(*copy);
    EXPECT_EQ(other->title(), "B");
    EXPECT_EQ(other->modified(), 5u);
    EXPECT_EQ(other->outerBool(), "AND");
    EXPECT_EQ(other->groups().size(), 1u);
    EXPECT_EQ(other->pzid(), 0u);
}

TEST_F(SavedSearchRecord, ValidationRefusesWithItsReason) {
    // A missing title or search is accepted, while an empty one is refused. The modified time must
    // stay below 0x7FFFFFFF (2147483647), so one less is the largest value that passes.
    struct Case {
        std::uint32_t pzid;
        std::optional<std::string> title, search;
        std::uint32_t modified;
        const char* reason;   // null: accepted
    } cases[] = {
        {0, "T", "s", 0, "Server ID is zero."},
        {1, "", "s", 0, "Title is empty."},
        {1, std::nullopt, "s", 0, nullptr},
        {1, "T", "s", 0x7FFFFFFF, "Date out of range"},
        {1, "T", "s", 0x7FFFFFFE, nullptr},
        {1, "T", "", 0, "Search is empty."},
        {1, "T", std::nullopt, 0, nullptr},
    };
    for (const auto& c : cases) {
        auto search = SavedSearch::savedSearch();
        search->setPzid(c.pzid);
        search->setTitle(c.title);
        search->setSearch(c.search);
        search->setModified(c.modified);
        platform::Error error;
        EXPECT_EQ(search->validateForInsert(&error), c.reason == nullptr) << c.pzid;
        // Updates follow the same rules as inserts, and the error slot may be null.
        EXPECT_EQ(search->validateForUpdate(nullptr), c.reason == nullptr);
        if (c.reason) {
            EXPECT_EQ(error.domain(), PZPlinkoraErrorDomain);
            EXPECT_EQ(error.code(), 3);
            EXPECT_EQ(error.localizedDescription(), c.reason);
            // A refused search is not written.
            EXPECT_EQ(search->save(), SyncableObject::kSaveRefused);
        } else {
            EXPECT_NE(search->save(), 0u);
        }
    }
    // Three of the seven cases are accepted. They all carry server id 1, so a repeated server id
    // does not stop a save here.
    EXPECT_EQ(SavedSearch::count(), 3u);
}

TEST_F(SavedSearchRecord, ListRowsByTitleOrTheNoticeOnATablet) {
    // The list is always one section. With no searches it is empty on the fixture's default
    // device, while a tablet gets a single notice row.
    auto rows = SavedSearch::savedSearchDisplayItemsList();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_TRUE(rows[0].empty());

    platform::Device::setKind(platform::DeviceKind::Tablet);
    rows = SavedSearch::savedSearchDisplayItemsList();
    ASSERT_EQ(rows[0].size(), 1u);
    // Group 0 is the id for which the name lookup gives the same notice. No record stands behind
    // the row, so its model object is null.
    EXPECT_EQ(rows[0][0].groupID(), 0);
    EXPECT_EQ(rows[0][0].displayListType(), PZListTypeSavedSearch);
    EXPECT_EQ(rows[0][0].title(), "Please visit Plinkora to create and edit saved searches.");
    EXPECT_EQ(rows[0][0].modelObject(), nullptr);

    // Saved in an order that differs from the title order, so rows listed by row id or server id
    // would fail the checks.
    auto zed = stored(1, "zed", "x");
    auto alpha = stored(2, "Alpha", "x");
    auto beta = stored(3, "beta", "x");
    rows = SavedSearch::savedSearchDisplayItemsList();
    ASSERT_EQ(rows[0].size(), 3u);
    EXPECT_EQ(rows[0][0].title(), "Alpha");
    EXPECT_EQ(rows[0][1].title(), "beta");
    EXPECT_EQ(rows[0][2].title(), "zed");
    // The row's group is the local row id and not the server id, which is 1 for this search.
    EXPECT_EQ(rows[0][2].groupID(), static_cast<std::int32_t>(zed->rowid()));
    EXPECT_EQ(rows[0][2].type(), PZItemKindList);
    // Compares pointers: the row must carry the very object that was saved, not a second one
    // loaded from the same record.
    EXPECT_EQ(rows[0][2].modelObject(), zed);
}

}  // namespace
