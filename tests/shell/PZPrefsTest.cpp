/*
 * Checks how the app's settings are stored, converted, read back and saved. The tests write
 * through PZPrefs setters or put raw values under keys in the one shared UserDefaults store, then
 * compare what the PZPrefs accessors return, so registered defaults, values in memory and the
 * settings file can be told apart. Calls such as reload(), reset() and synchronize() move between
 * those layers, and their order decides which layer a check sees. Later tests cover UserObjects
 * archives, kept in the same store, and PrefsAutosave, whose timer is driven by advance() instead
 * of real waiting.
 */
#include <gtest/gtest.h>

#include <limits>
#include <thread>

#include "platform/AtomicFile.hpp"
#include "platform/Console.hpp"
#include "shell/PZPrefs.hpp"
#include "shell/PrefsAutosave.hpp"
#include "shell/UserObjects.hpp"
#include "values/PZDate.hpp"
#include "values/PZRepeat.hpp"
#include "platform/UserDefaults.hpp"
#include "tests/shell/ShellTestEnvironment.hpp"
#include "tests/support/WriteTrouble.hpp"

using platform::Array;
using platform::UserDefaults;
using platform::Value;

namespace {

// Adds no state of its own; whatever a test finds set up before its first line comes from
// ShellTest.
class PZPrefsTest : public ShellTest {};

// Wraps each long as a Value, so the array holds numbers, unlike the sort direction tables further
// down, which hold text.
Array numbers(std::initializer_list<long> values) {
    Array a;
    for (long v : values) a.emplace_back(v);
    return a;
}

// ---- display order conversion ----------------------------------------------------

struct FieldOrderCase {
    const char* name;
    // The position in the vector is the slot index, so {5, 14} fills field0 with 5 and field1 with
    // 14.
    std::vector<long> legacySlots;            // "field0", "field1", ...
    std::vector<const char*> omitted;         // "Omit..." keys set to YES
    // No value leaves the key untouched, while an empty Array is really written; the conversion
    // has to treat both as nothing stored.
    std::optional<Array> storedFieldOrder;    // "FieldOrder" before the conversion
    std::vector<long> expected;
};

// Runs the one-time move from the numbered slots and "Omit..." flags to the single "FieldOrder"
// list. In that list the position is the display order and the sign is visibility: a negative code
// is a hidden field that keeps its place.
TEST_F(PZPrefsTest, DisplayOrderConversionTable) {
    // Ignoring the sign, this holds the codes 1 to 16 once each. The converted lists below do so
    // too, so a conversion must neither lose a field nor repeat one.
    const std::vector<long> defaults{9, 5, 6, 12, 1, 7, 14, -2, -3, -4, -8, -10, -11, -13, -15, -16};
    // Slots come first in their order, then 14 is added as visible unless a slot has it, then the
    // remaining codes follow as negatives in rising order. With "hidden star", the slots 9, 5, 6,
    // 12, 1, 7 are followed by 14, and OmitStar turns 12 into -12 where it stands. With {1, 0, 2}
    // the 0 ends the slots, so 2 is not taken over as visible and comes back as -2.
    const FieldOrderCase cases[] = {
        {"first launch", {}, {}, std::nullopt, defaults},
        {"hidden star", {9, 5, 6, 12, 1, 7}, {"OmitStar"}, std::nullopt,
         {9, 5, 6, -12, 1, 7, 14, -2, -3, -4, -8, -10, -11, -13, -15, -16}},
        {"alarm already shown", {5, 14, 9}, {}, std::nullopt,
         {5, 14, 9, -1, -2, -3, -4, -6, -7, -8, -10, -11, -12, -13, -15, -16}},
        {"hidden alarm slot", {5, 14}, {"OmitAlarm", "OmitDuedate"}, std::nullopt,
         {-5, -14, -1, -2, -3, -4, -6, -7, -8, -9, -10, -11, -12, -13, -15, -16}},
        {"slots end at the first 0", {1, 0, 2}, {}, std::nullopt,
         {1, 14, -2, -3, -4, -5, -6, -7, -8, -9, -10, -11, -12, -13, -15, -16}},
        {"empty stored list counts as absent", {}, {}, Array{}, defaults},
        {"already converted", {9, 5}, {}, numbers({3, -1}), {3, -1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UserDefaults::standard().reset();
        // reset() only forgets what is in memory, and the file is read again at the next read. The
        // conversion writes to the file, so without this removal a case would start with the list
        // of the case before it.
        std::filesystem::remove(UserDefaults::standard().filePath());
        for (std::size_t i = 0; i < c.legacySlots.size(); ++i)
            PZPrefs::setDisplayedFieldForIndex(static_cast<long>(i), c.legacySlots[i]);
        for (const char* key : c.omitted) UserDefaults::standard().setBool(key, true);
        // Set after the slots and flags, so the "already converted" case shows that an existing
        // non-empty list is returned as it was stored.
        if (c.storedFieldOrder) UserDefaults::standard().setObject("FieldOrder", Value(*c.storedFieldOrder));

        PZPrefs::convertToNewDisplayOrderPreference();

        EXPECT_EQ(PZPrefs::fieldOrderArray(), c.expected);
        // A conversion reaches the disk at once; the legacy slots stay untouched.
        if (!c.storedFieldOrder || c.storedFieldOrder->empty()) {
            // Dropping the values in memory means the second comparison can pass only if the
            // conversion itself wrote the file. The "already converted" case is kept out because
            // its list was set in memory without a synchronize(), and a reload would lose it.
            UserDefaults::standard().reload();
            EXPECT_EQ(PZPrefs::fieldOrderArray(), c.expected);
        }
        for (std::size_t i = 0; i < c.legacySlots.size(); ++i)
            EXPECT_EQ(PZPrefs::displayedFieldForIndex(static_cast<long>(i)), c.legacySlots[i]);
    }
}

// Covers both generations of the field settings: the numbered slots first, then the signed list
// that replaces them.
TEST_F(PZPrefsTest, LegacySlotsAndVisibleFields) {
    PZPrefs::setFirstDisplayedField(4);
    PZPrefs::setSecondDisplayedField(9);
    // A 0 ends the slot list. The array built from the slots is therefore {4, 9}, although the
    // fourth slot still holds 3 and returns it when asked directly.
    PZPrefs::setThirdDisplayedField(0);
    PZPrefs::setForthDisplayedField(3);
    EXPECT_EQ(PZPrefs::fieldDisplayOrderArray(), (std::vector<long>{4, 9}));
    EXPECT_EQ(PZPrefs::forthDisplayedField(), 3);

    // Only 9 reaches the block: the walk does not get to the 6 behind the hidden -5, although 6 is
    // positive. The show...() questions look at the list in their own way, so the two need not
    // agree about a field after a hidden one.
    PZPrefs::setFieldDisplayOrder({9, -5, 6});
    std::vector<long> visible;
    PZPrefs::enumerateVisibleFieldsUsingBlock([&](long t) { visible.push_back(t); });
    EXPECT_EQ(visible, std::vector<long>{9});
    EXPECT_TRUE(PZPrefs::showDueTime());
    EXPECT_FALSE(PZPrefs::showDueDate());
    EXPECT_TRUE(PZPrefs::showPriority());
    EXPECT_TRUE(PZPrefs::showHotlist());
    // Reading by index returns the code with its sign, so a caller has to handle -5 itself. An
    // index past the end or below 0 gives 0, which is no field code.
    EXPECT_EQ(PZPrefs::displayFieldAtIndex(1), -5);
    EXPECT_EQ(PZPrefs::displayFieldAtIndex(3), 0);
    EXPECT_EQ(PZPrefs::displayFieldAtIndex(-1), 0);

    // The order of the next reads matters. showPriority() must be asked while no list is stored,
    // because displayFieldAtIndex() stores the default list when it finds none, after which the
    // same question is answered with true.
    UserDefaults::standard().removeObject("FieldOrder");
    EXPECT_FALSE(PZPrefs::showPriority());  // no fallback to the default list here
    EXPECT_EQ(PZPrefs::displayFieldAtIndex(16), 0);
    EXPECT_EQ(PZPrefs::displayFieldAtIndex(0), 9);  // reading stored the default list
    EXPECT_TRUE(PZPrefs::showPriority());
    EXPECT_FALSE(PZPrefs::showFolder() && PZPrefs::showContext());

    // The setter keeps the opposite of its argument: hiding the timer is stored as "OmitTimer" set
    // to true, the same kind of flag that the display order conversion reads.
    PZPrefs::setShowTimer(false);
    EXPECT_TRUE(UserDefaults::standard().boolForKey("OmitTimer"));
    EXPECT_FALSE(PZPrefs::showTimer());
}

// ---- filters ---------------------------------------------------------------------------

TEST_F(PZPrefsTest, FilterTextsTable) {
    struct Case {
        const char* key;
        const char* stored;
        std::vector<std::string> expected;
    };
    // Tags are split at commas and contexts at blanks. Blanks and commas are stripped from the
    // ends of the text, and for contexts other punctuation too, but an empty piece between two
    // separators stays: "a,,b" gives three tags with an empty one in the middle. The literals with
    // \xBC are broken before "ber" because a hex escape takes in as many hex digits as follow, and
    // b and e are hex digits.
    const Case cases[] = {
        {"FilterTags", "", {}},
        {"FilterTags", ",, \n", {}},
        {"FilterTags", "home", {"home"}},
        {"FilterTags", "a,,b", {"a", "", "b"}},
        {"FilterTags", "a, b ,\tc", {"a", "b", "c"}},
        {"FilterTags", ", <,work ,", {"<", "work"}},
        {"FilterTags", "caf\xC3\xA9,\xC3\xBC" "ber", {"caf\xC3\xA9", "\xC3\xBC" "ber"}},
        {"FilterContexts", "", {}},
        {"FilterContexts", "...", {}},
        {"FilterContexts", "12", {"12"}},
        {"FilterContexts", "12 34", {"12", "34"}},
        {"FilterContexts", "(12 34).", {"12", "34"}},
        {"FilterContexts", "12  34", {"12", "", "34"}},
        {"FilterContexts", "12, 34,", {"12", "34"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " \"" + c.stored + "\"");
        UserDefaults::standard().setString(c.key, c.stored);
        // The key of the case picks the reader, so a row with any key but "FilterTags" is read as
        // contexts.
        auto got = std::string(c.key) == "FilterTags" ? PZPrefs::tagNamesToFilter() : PZPrefs::contextNamesToFilter();
        EXPECT_EQ(got, c.expected);
    }
    // A missing key reads as an empty list, so callers need no separate check for a filter that
    // was never set.
    UserDefaults::standard().removeObject("FilterTags");
    EXPECT_TRUE(PZPrefs::tagNamesToFilter().empty());
}

TEST_F(PZPrefsTest, FilterSettersJoinAndWriteOnlyChanges) {
    // The separators differ: contexts are joined with a blank, tags with a comma. That is why the
    // tag "b c" below comes back whole; a context name with a blank in it would be split on
    // reading.
    PZPrefs::setContextNamesToFilter({"4", "17"});
    EXPECT_EQ(UserDefaults::standard().stringForKey("FilterContexts"), "4 17");
    PZPrefs::setContextNamesToFilter({});
    EXPECT_EQ(UserDefaults::standard().stringForKey("FilterContexts"), "");
    EXPECT_TRUE(PZPrefs::contextNamesToFilter().empty());
    PZPrefs::setTagNamesToFilter({"a", "b c"});
    EXPECT_EQ(UserDefaults::standard().stringForKey("FilterTags"), "a,b c");
    EXPECT_EQ(PZPrefs::tagNamesToFilter(), (std::vector<std::string>{"a", "b c"}));

    // From here on hidemonths has a registered value of 2 that is not stored, which lets the next
    // lines tell a value in effect from a value written.
    PZPrefs::registerDefaults();
    ASSERT_EQ(PZPrefs::hideMonths(), 2);
    // Setting the value already in effect writes nothing, even if it is only a registered default.
    // 2 leaves the key unstored, 3 differs and is stored. A setter that wrote regardless would pin
    // the default, and a later change of the registered value would no longer show.
    PZPrefs::setHideMonths(2);
    EXPECT_FALSE(UserDefaults::standard().hasStoredValue("hidemonths"));
    PZPrefs::setHideMonths(3);
    EXPECT_TRUE(UserDefaults::standard().hasStoredValue("hidemonths"));
    PZPrefs::setShouldFilterSubtasks(false);
    EXPECT_FALSE(UserDefaults::standard().hasStoredValue("FilterHideSubs"));
    PZPrefs::setShouldFilterSubtasks(true);
    EXPECT_TRUE(PZPrefs::shouldFilterSubtasks());
}

// ---- sort directions ----------------------------------------------------------------------

TEST_F(PZPrefsTest, DirectionTableAndFallback) {
    // The table has one row for each of the three sort levels, and all three start out the same.
    const auto defaults = PZPrefs::defaultDirectionsArray();
    ASSERT_EQ(defaults.size(), 3u);
    // The index is the sort code and the text is its direction: code 0 is "1", code 5 is "-1" and
    // code 17 is "0". The tests below rely on these three.
    const char* expectedRow[22] = {"1",  "-1", "-1", "-1", "-1", "-1", "1",  "-1", "1", "-1", "-1",
                                   "-1", "1",  "1",  "1",  "-1", "-1", "0",  "0",  "1", "1",  "-1"};
    for (const auto& row : defaults)
        for (int code = 0; code < 22; ++code) EXPECT_EQ(row[static_cast<std::size_t>(code)], expectedRow[code]) << code;

    // Rows of zeros differ from the default row, so a table that was accepted cannot be mistaken
    // for a fall back to the defaults.
    Array row22, row21;
    for (int i = 0; i < 22; ++i) row22.emplace_back("0");
    for (int i = 0; i < 21; ++i) row21.emplace_back("0");
    struct Case {
        const char* name;
        Value stored;
        bool valid;
    };
    // The table is taken whole or not at all: exactly three rows of 22 entries are needed, and a
    // single row of 21 sends all three rows back to the defaults.
    const Case cases[] = {
        {"absent", Value(), false},
        {"two rows", Value(Array{Value(row22), Value(row22)}), false},
        {"a row of 21", Value(Array{Value(row22), Value(row21), Value(row22)}), false},
        {"not an array", Value("1"), false},
        {"three rows of 22", Value(Array{Value(row22), Value(row22), Value(row22)}), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UserDefaults::standard().setObject("SortDirectionPreference", c.stored);
        auto table = PZPrefs::getDirectionsArray();
        // The comparison is expected to be true just for the invalid cases, where the reader has
        // to answer with the default table.
        EXPECT_EQ(table == defaults, !c.valid);
        // A single direction is read from the same table (code 0: the default 1, stored "0").
        PZPrefs::setSortFieldFirst(0);
        EXPECT_EQ(PZPrefs::sortFieldFirstDirection(), c.valid ? 0 : 1);
        // Reading never replaces the stored value.
        EXPECT_EQ(UserDefaults::standard().objectForKey("SortDirectionPreference"), c.stored);
    }
}

TEST_F(PZPrefsTest, DirectionsReadWriteAndInvert) {
    // Each level looks up its own sort code in its own row, so codes 0, 5 and 17 read "1", "-1"
    // and "0" from the first, second and third rows.
    PZPrefs::setSortFieldFirst(0);
    PZPrefs::setSortFieldSecond(5);
    PZPrefs::setSortFieldThird(17);
    EXPECT_EQ(PZPrefs::sortFieldFirstDirection(), 1);
    EXPECT_EQ(PZPrefs::sortFieldSecondDirection(), -1);
    EXPECT_EQ(PZPrefs::sortFieldThirdDirection(), 0);
    EXPECT_EQ(PZPrefs::sortFieldManualDirection(), -1);

    // Nothing is stored yet, so the inversion has to start from the default table and store all of
    // it. Row 0, column 0 goes from "1" to "-1", and the other two rows stay equal to the
    // defaults.
    PZPrefs::sortFieldFirstInvertDirection();
    auto table = PZPrefs::getDirectionsArray();
    auto defaults = PZPrefs::defaultDirectionsArray();
    EXPECT_EQ(table[0][0], "-1");
    EXPECT_EQ(table[1], defaults[1]);
    EXPECT_EQ(table[2], defaults[2]);
    EXPECT_EQ(PZPrefs::sortFieldFirstDirection(), -1);

    // The direction comes first and the sort code second. Both are plain numbers, so swapped
    // arguments would compile without complaint.
    PZPrefs::setSortFieldThirdDirection(1, 17);
    EXPECT_EQ(PZPrefs::sortFieldThirdDirection(), 1);
    PZPrefs::sortFieldManualInvertDirection();
    EXPECT_EQ(PZPrefs::sortFieldManualDirection(), 1);

    // Codes outside 0-21 neither read nor write.
    auto before = UserDefaults::standard().objectForKey("SortDirectionPreference");
    // 22 and -1 lie just outside the two ends of the row. With 30 chosen as the sort field, the
    // direction reads as 0 and inverting leaves the stored table as it was.
    PZPrefs::setSortFieldFirstDirection(1, 22);
    PZPrefs::setSortFieldFirstDirection(1, -1);
    PZPrefs::setSortFieldFirst(30);
    PZPrefs::sortFieldFirstInvertDirection();
    EXPECT_EQ(PZPrefs::sortFieldFirstDirection(), 0);
    EXPECT_EQ(UserDefaults::standard().objectForKey("SortDirectionPreference"), before);
}

// The notebook has a single row of 22 directions instead of three, indexed by the note sort
// preference. Code 12 starts at 1 and is turned to -1.
TEST_F(PZPrefsTest, NotebookDirections) {
    PZPrefs::registerDefaults();
    PZPrefs::setNoteSortPreference(12);
    EXPECT_EQ(PZPrefs::notebookSortDirection(), 1);
    PZPrefs::sortNotebookInvertDirection();
    EXPECT_EQ(PZPrefs::notebookSortDirection(), -1);
    EXPECT_EQ(PZPrefs::getNotebookDirectionsArray().size(), 22u);

    // An empty table gains the entry it needs rather than losing the write.
    UserDefaults::standard().setObject("SortNotebookPreference", Value(Array{}));
    EXPECT_EQ(PZPrefs::notebookSortDirection(), 0);
    // The preference is still 12, so the write needs an entry at index 12 in a table that has
    // none. Before it the direction read 0, the answer for a missing entry.
    PZPrefs::setNotebookSortDirection(1);
    EXPECT_EQ(PZPrefs::notebookSortDirection(), 1);
}

// ---- start page -------------------------------------------------------------------------------

TEST_F(PZPrefsTest, StartPageConversionTable) {
    // Numbers that stand for no page, including 0 and negative ones, become an empty name, so the
    // conversion always leaves a name behind and can remove the number.
    const std::pair<long, const char*> cases[] = {
        {1, "TasksAllTasks"}, {2, "TasksHotlist"},   {3, "TasksStarred"}, {4, "TasksFolders"},
        {5, "TasksContexts"}, {6, ""},               {7, ""},             {8, "TasksDueDates"},
        {9, "TasksPriorities"}, {10, ""},            {11, "TasksStatus"}, {12, ""},
        {13, "WhereverIWas"}, {14, ""},              {0, ""},             {-3, ""},
    };
    for (const auto& [stored, expected] : cases) {
        SCOPED_TRACE(stored);
        UserDefaults::standard().setInteger("StartPage", stored);
        PZPrefs::convertToNewStartPagePreference();
        EXPECT_EQ(PZPrefs::startPageName(), std::string(expected));
        // Removing the old number is what makes the conversion run only once. If it stayed, the
        // next launch would overwrite the page chosen since, here "TasksTags".
        EXPECT_FALSE(UserDefaults::standard().hasStoredValue("StartPage"));
        // A second launch changes nothing.
        PZPrefs::setStartPageName("TasksTags");
        PZPrefs::convertToNewStartPagePreference();
        EXPECT_EQ(PZPrefs::startPageName(), std::string("TasksTags"));
    }
}

TEST_F(PZPrefsTest, TabletStartPages) {
    // The second value is the page expected on a tablet. The hotlist, the notebook home page and
    // "WhereverIWas" are kept; the folders page and a missing or empty choice turn into
    // "TasksAllTasks".
    const std::pair<std::optional<std::string>, std::string> cases[] = {
        {"TasksFolders", "TasksAllTasks"}, {"NotebookHomePage", "NotebookHomePage"},
        {"TasksHotlist", "TasksHotlist"},  {"WhereverIWas", "WhereverIWas"},
        {"", "TasksAllTasks"},             {std::nullopt, "TasksAllTasks"},
    };
    for (const auto& [stored, expected] : cases) {
        // Clears the name left by the case before, which would otherwise be found by the case that
        // stores nothing.
        UserDefaults::standard().removeObject("StartPageName");
        if (stored) PZPrefs::setStartPageName(*stored);
        platform::Device::setKind(platform::DeviceKind::Tablet);
        PZPrefs::upgradeStartPageForiPad();
        EXPECT_EQ(PZPrefs::startPageName(), expected);
        // The choice stays stored: the same settings on a phone start where the user chose.
        EXPECT_EQ(UserDefaults::standard().stringForKey("StartPageName"), stored);
        // The device kind is set for the whole process, so it is put back here to read the same
        // stored name as a phone does, and the last case leaves it on the phone.
        platform::Device::setKind(platform::DeviceKind::Phone);
        EXPECT_EQ(PZPrefs::startPageName(), stored);
    }
    // A page chosen on the tablet is the start page from then on, on both.
    platform::Device::setKind(platform::DeviceKind::Tablet);
    PZPrefs::setStartPageName("TasksHotlist");
    EXPECT_EQ(PZPrefs::startPageName(), std::string("TasksHotlist"));
    platform::Device::setKind(platform::DeviceKind::Phone);
    EXPECT_EQ(PZPrefs::startPageName(), std::string("TasksHotlist"));
}

TEST_F(PZPrefsTest, StartPageTests) {
    // With no name stored, the start page counts as a fixed page and its number is 0.
    EXPECT_TRUE(PZPrefs::startPageIsNOTWhereIWas());
    EXPECT_EQ(PZPrefs::startPageInteger(), 0);
    PZPrefs::setStartPageName("");
    EXPECT_EQ(PZPrefs::startPageInteger(), 0);
    PZPrefs::setStartPageName("NotebookHomePage");
    // Names map to numbers separately from the conversion above: this name gives 14, while
    // converting a stored 14 gives an empty name.
    EXPECT_EQ(PZPrefs::startPageInteger(), 14);
    EXPECT_TRUE(PZPrefs::startPageIsNotebookHome());
    EXPECT_TRUE(PZPrefs::startTabIsNotebook());
    EXPECT_FALSE(PZPrefs::startTabIsTasks());
    PZPrefs::setStartPageName("WhereverIWas");
    EXPECT_EQ(PZPrefs::startPageInteger(), 13);
    EXPECT_FALSE(PZPrefs::startPageIsNOTWhereIWas());
    PZPrefs::setStartPageName("TasksAddTask");
    EXPECT_TRUE(PZPrefs::startPageIsAddTask());
    // A page without a number of its own also gives 0, so 0 does not mean that no page was chosen;
    // the name has to be asked for that.
    EXPECT_EQ(PZPrefs::startPageInteger(), 0);
    EXPECT_TRUE(PZPrefs::startTabIsTasks());
}

// ---- store-wide ----------------------------------------------------------------------------------

TEST_F(PZPrefsTest, RegisteredDefaultsSitUnderStoredValues) {
    // Read before registerDefaults() on purpose: 0 is the answer when neither a stored nor a
    // registered value exists.
    EXPECT_EQ(PZPrefs::hotlistPriority(), 0);
    PZPrefs::registerDefaults();
    EXPECT_EQ(PZPrefs::hotlistPriority(), 3);
    EXPECT_EQ(PZPrefs::alertSound(), std::string("sub.caf"));
    PZPrefs::setHotlistPriority(1);
    EXPECT_EQ(PZPrefs::hotlistPriority(), 1);
    // Removing the stored 1 does not lead back to 0; the registered 3 underneath shows again.
    UserDefaults::standard().removeObject("hotlistpriority");
    EXPECT_EQ(PZPrefs::hotlistPriority(), 3);
    // No default for the field list: the conversion sees only stored values.
    EXPECT_FALSE(UserDefaults::standard().arrayForKey("FieldOrder").has_value());

    PZPrefs::setLoginEmail("a@b.c");
    PZPrefs::setHotlistStar(4);
    PZPrefs::clearPreferences();
    EXPECT_FALSE(PZPrefs::loginEmail().has_value());
    // The 4 set above is gone and the value beneath it shows.
    EXPECT_EQ(PZPrefs::hotlistStar(), 1);
}

// A flag is kept between reads while the settings stay as they are (lists
// ask some once a row): every way the settings change is seen at the next read.
TEST_F(PZPrefsTest, AFlagReadAgainFollowsEveryChangeOfTheSettings) {
    UserDefaults& defaults = UserDefaults::standard();
    EXPECT_FALSE(PZPrefs::multiline());   // nothing stored, nothing registered
    // Only the registered layer changes here, with nothing stored, and the kept answer of false
    // must still be dropped.
    defaults.registerDefaults({{"multiline", Value(true)}});
    EXPECT_TRUE(PZPrefs::multiline());
    PZPrefs::setMultiline(false);
    EXPECT_FALSE(PZPrefs::multiline());
    defaults.removeObject("multiline");
    EXPECT_TRUE(PZPrefs::multiline());
    defaults.setObject("multiline", Value(false));
    // Puts false into the file while the next line sets true in memory only, so that the reload
    // further down really changes the answer.
    ASSERT_TRUE(defaults.synchronize());
    defaults.setObject("multiline", Value(true));
    EXPECT_TRUE(PZPrefs::multiline());
    defaults.reload();   // the file's value again
    EXPECT_FALSE(PZPrefs::multiline());
    defaults.reset();
    defaults.registerDefaults({{"multiline", Value(true)}});
    // The file still holds the false saved earlier, which would hide the registered true. Removing
    // it is a change in memory only, so the reset() that follows brings the false back from the
    // file.
    defaults.removeObject("multiline");
    EXPECT_TRUE(PZPrefs::multiline());
    defaults.reset();   // the file is read again on the next read
    EXPECT_FALSE(PZPrefs::multiline());
}

// The build turns the property lists in the resources folder into binary ones for the bundle. This
// compares the two sides by value, since their bytes may differ.
TEST_F(PZPrefsTest, TheBundlesPropertyListsAreTheResourceFilesValuesInTheBinaryFormat) {
    // Counted so that a folder without any .plist file cannot pass by never entering the loop
    // body.
    int lists = 0;
    for (const auto& entry : std::filesystem::directory_iterator(std::string(PLINKORA_SOURCE_DIR) + "/resources")) {
        if (entry.path().extension() != ".plist") continue;
        SCOPED_TRACE(entry.path().filename().string());
        ++lists;
        const std::string bundled = platform::Paths::pathForResource(entry.path().filename().string(), "");
        std::ifstream in(bundled, std::ios::binary);
        // The buffer starts as eight zero bytes, so a bundled file that is missing or too short
        // fails the comparison instead of matching by chance.
        std::string magic(8, '\0');
        in.read(magic.data(), 8);
        EXPECT_EQ(magic, "bplist00") << bundled;

        const auto compiled = Value::fromPropertyListFile(bundled);
        const auto source = Value::fromPropertyListFile(entry.path().string());
        ASSERT_TRUE(compiled && source);
        EXPECT_TRUE(*compiled == *source);
    }
    EXPECT_GE(lists, 2);   // the settings defaults and the sound packs at least
    const auto defaults = Value::fromPropertyListFile(platform::Paths::pathForResource("ApplicationDefaults", "plist"));
    ASSERT_TRUE(defaults && defaults->isDictionary());
    EXPECT_GT(defaults->dictionary().size(), 50u);
}

TEST_F(PZPrefsTest, RegisteringAgainReadsADefaultsFileThatChanged) {
    // Registers the original file first, so that anything remembered from it would be caught by
    // the changed files below.
    PZPrefs::registerDefaults();
    EXPECT_EQ(PZPrefs::hotlistPriority(), 3);
    // Another bundle whose defaults say otherwise, then that file changed
    // again (each time to another length: the test does not wait for the
    // file system's clock to tick).
    const auto file = ownBundle() / "ApplicationDefaults.plist";
    // A binary property list stores 1000 in two bytes and 100000 in four, which is what makes the
    // file length differ from one round to the next.
    for (const std::int64_t priority : {1000, 100000}) {
        // Reads the file as the round before left it and changes one entry, so the other defaults
        // stay in place.
        auto defaults = Value::fromPropertyListFile(file.string());
        ASSERT_TRUE(defaults && defaults->isDictionary());
        platform::Dictionary values = defaults->dictionary();
        values["hotlistpriority"] = Value(priority);
        const auto bytes = Value(values).toBinaryPropertyList();
        // Makes the write below create a new file. If the bundle entry were a link, writing
        // without this step would go through it and change its target.
        std::filesystem::remove(file);
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before registerDefaults() reads the file.
        std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<std::streamsize>(bytes.size()));
        PZPrefs::registerDefaults();
        EXPECT_EQ(PZPrefs::hotlistPriority(), priority);
    }
}

// Sets account data and personal choices together, then checks which of them resetPreferences()
// keeps. The login and the default priority stay; the API key, the sync marks and the default
// folder and location go.
TEST_F(PZPrefsTest, ResetPreferencesForgetsTheAccountsData) {
    PZPrefs::setLoginEmail("me@example.com");
    PZPrefs::setLoginPassword("pw-123456");
    PZPrefs::setLoginUserid("u123");
    PZPrefs::setAPIKey("0123456789abcdef");
    PZPrefs::setAPIKeyExpires(99);
    PZPrefs::setLastSync("yesterday");
    PZPrefs::setLastFolderEdit(5);
    PZPrefs::setLastNotebook(6);
    PZPrefs::setDefaultFolder(3);
    PZPrefs::setDefaultLocation(4);
    PZPrefs::setDefaultPriority(2);

    PZPrefs::resetPreferences();

    EXPECT_EQ(PZPrefs::loginEmail(), std::string("me@example.com"));
    EXPECT_EQ(PZPrefs::loginPassword(), std::string("pw-123456"));
    EXPECT_EQ(PZPrefs::loginUserid(), std::string("u123"));
    EXPECT_FALSE(PZPrefs::apiKey().has_value());
    // Two ways of forgetting are told apart: the expiry key is removed, while lastnotebook is
    // written as 0 and so still counts as stored.
    EXPECT_FALSE(UserDefaults::standard().hasStoredValue("APIKeyExpires"));
    EXPECT_FALSE(PZPrefs::lastSync().has_value());
    EXPECT_EQ(PZPrefs::lastFolderEdit(), 0);
    EXPECT_TRUE(UserDefaults::standard().hasStoredValue("lastnotebook"));
    EXPECT_EQ(PZPrefs::lastNotebook(), 0);
    EXPECT_EQ(PZPrefs::defaultFolder(), 0);
    EXPECT_EQ(PZPrefs::defaultLocation(), 0);
    EXPECT_EQ(PZPrefs::defaultPriority(), 2);
}

TEST_F(PZPrefsTest, AccountAndLaunchFacts) {
    const std::pair<std::optional<std::string>, bool> ids[] = {
        {std::nullopt, false}, {"", false}, {"7", false}, {"\u00e9", false}, {"12", true}, {"\u00e9\u00e9", true}};
    for (const auto& [id, valid] : ids) {
        if (id) PZPrefs::setLoginUserid(*id);
        else PZPrefs::loginUseridRemove();
        EXPECT_EQ(PZPrefs::isLoginValid(), valid) << id.value_or("<none>");
    }

    PZPrefs::setFirstLaunch();
    auto first = PZPrefs::firstLaunch();
    ASSERT_TRUE(first.has_value());
    EXPECT_DOUBLE_EQ(first->secondsSince1970, clock().now());
    // Moves the clock on by an hour, so a second setFirstLaunch() that overwrote the date would be
    // noticed.
    clock().advance(3600);
    PZPrefs::setFirstLaunch();
    EXPECT_EQ(PZPrefs::firstLaunch(), first);

    PZPrefs::incrementNumberOfLaunches();
    EXPECT_EQ(PZPrefs::numberOfLaunches(), 1);
    PZPrefs::incrementNumberOfLaunches();
    EXPECT_EQ(PZPrefs::numberOfLaunches(), 2);

    PZPrefs::calculateAndSaveNextSendStatisticsDate();
    // The date must survive a reload, so the call has to write the file itself. 604800 seconds are
    // 7 days of 86400.
    UserDefaults::standard().reload();
    EXPECT_DOUBLE_EQ(PZPrefs::nextSendStatisticsDate()->secondsSince1970, clock().now() + 604800.0);

    EXPECT_FALSE(PZPrefs::didPromptUserForRating());
    PZPrefs::setPromptUserForRating();
    EXPECT_TRUE(PZPrefs::didPromptUserForRating());
    EXPECT_EQ(PZPrefs::applicationVersion(), "1.0");
    EXPECT_EQ(PZPrefs::applicationVersionString(), "1.0 (1)");
}

TEST_F(PZPrefsTest, NewTaskDefaults) {
    PZPrefs::registerDefaults();
    EXPECT_FALSE(PZPrefs::defaultTag().has_value());
    EXPECT_FALSE(PZPrefs::defaultRepeatString().has_value());
    PZPrefs::setDefaultTag("errand");
    PZPrefs::setDefaultRepeatString("Weekly");
    PZPrefs::setDefaultPriority(2);
    // Types 10 and 7 answer -1 even with a default tag and repeat set, while 9 gives the priority
    // just stored. -1 thus marks a type without a number, and 0 stays an ordinary answer, as for
    // 16.
    EXPECT_EQ(PZPrefs::defaultForFieldType(10), -1);
    EXPECT_EQ(PZPrefs::defaultForFieldType(7), -1);
    EXPECT_EQ(PZPrefs::defaultForFieldType(9), 2);
    EXPECT_EQ(PZPrefs::defaultForFieldType(16), 0);
    // The field type comes first and the value second: type 5 gets 3, which the due date accessor
    // returns. The text defaults set earlier must not change.
    PZPrefs::setDefaultForFieldType(5, 3);
    EXPECT_EQ(PZPrefs::defaultDueDate(), 3);
    EXPECT_EQ(PZPrefs::defaultTag(), std::string("errand"));
    EXPECT_FALSE(PZPrefs::defaultRepeatString().value_or("").empty());
    // Times of day are kept as seconds since midnight and turned into a PZDate from that number: 9
    // hours are 32400.
    PZPrefs::setDefaultDueTime(3600 * 9);
    PZPrefs::setDefaultStartTime(1800);
    EXPECT_EQ(PZPrefs::defaultPZDueTime(), PZDate::pzDateWithUnixTime(32400));
    EXPECT_EQ(PZPrefs::defaultPZStartTime(), PZDate::pzDateWithUnixTime(1800));
    // Both sides go through PZRepeat, so the test compares its stored form and does not depend on
    // how that form is spelled.
    EXPECT_EQ(PZPrefs::defaultPZRepeat().storedRepeatString(),
              PZRepeat::pzRepeatWithRepeatString(std::string("Weekly")).storedRepeatString());
    EXPECT_FALSE(PZPrefs::defaultPZRepeat().isEmpty());
}

TEST_F(PZPrefsTest, SearchHistoryKeepsTenNewestFirst) {
    for (const char* s : {"a", "b", "c", "d"}) PZPrefs::addSearchString(s);
    // The history is d, c, b, a at this point. Adding "b" again moves it to the front instead of
    // listing it twice, which gives b, d, c, a.
    PZPrefs::addSearchString("b");  // third in the history
    EXPECT_EQ(PZPrefs::searchHistory(), (std::vector<std::string>{"b", "d", "c", "a"}));
    // Seven new entries on top of four make eleven, one more than the limit of ten, so just the
    // last one is dropped.
    for (int i = 0; i < 7; ++i) PZPrefs::addSearchString("s" + std::to_string(i));
    auto history = PZPrefs::searchHistory();
    ASSERT_EQ(history.size(), 10u);
    EXPECT_EQ(history.front(), "s6");
    EXPECT_EQ(history.back(), "c");  // the oldest, "a", went
}

TEST_F(PZPrefsTest, ScreenMemories) {
    EXPECT_EQ(PZPrefs::lastMapDisplayRegion(), PZMapRegion{});
    PZMapRegion region{52.1, 4.3, 0.5, 0.25};
    PZPrefs::setLastMapDisplayRegion(region);
    EXPECT_EQ(PZPrefs::lastMapDisplayRegion(), region);

    // Only durations on the fixed list have a name. 120 seconds is not on it and gives no value,
    // while 60 has a long and a short form, picked by the flag.
    EXPECT_FALSE(PZPrefs::passcodeTimeoutNameForDuration(120, false).has_value());
    EXPECT_EQ(PZPrefs::passcodeTimeoutNameForDuration(60, false), std::string("After 1 minute"));
    EXPECT_EQ(PZPrefs::passcodeTimeoutNameForDuration(60, true), std::string("After 1 min."));
    EXPECT_EQ(PZPrefs::passcodeTimeout(), 0);
    PZPrefs::setPasscodeTimeout(14400);
    EXPECT_EQ(PZPrefs::passcodeTimeoutDescription(false), std::string("After 4 hours"));

    PZPrefs::setLastSuccessfulAuthentication(platform::Date{1767225600.5});
    UserDefaults::standard().reload();  // saved at once
    EXPECT_EQ(PZPrefs::lastSuccessfulAuthentication(), platform::Date{1767225600.5});

    // These two setters do not affect what the getters answer: dividers stay on and sorted lists
    // stay off.
    EXPECT_TRUE(PZPrefs::useDividers());
    PZPrefs::setUseDividers(false);
    EXPECT_TRUE(PZPrefs::useDividers());
    PZPrefs::setKeepListSorted(true);
    EXPECT_FALSE(PZPrefs::keepListSorted());

    PZPrefs::setSavedStateSettings({2, 5});
    EXPECT_EQ(PZPrefs::savedStateSettings(), (std::vector<long>{2, 5}));
}

TEST_F(PZPrefsTest, LocationRadiusUpgrade) {
    // 1609 is a mile in metres. The upgrade replaces a radius of exactly 1000 under the US locale;
    // 999 and 0 are kept, and so is 1000 under a German locale.
    const struct { const char* locale; double stored; double expected; } cases[] = {
        {"en_US", 1000, 1609}, {"de_DE", 1000, 1000}, {"en_US", 999, 999}, {"en_US", 0, 0},
    };
    for (const auto& c : cases) {
        platform::Device::setLocaleIdentifier(c.locale);
        PZPrefs::setLocationInsideRadius(c.stored);
        PZPrefs::upgradeLocationInsideRadius();
        EXPECT_EQ(PZPrefs::locationInsideRadius(), c.expected) << c.locale << " " << c.stored;
    }
}

// ---- archives and help counts -----------------------------------------------------------------------

TEST_F(PZPrefsTest, ArchivesCheckTheirClass) {
    UserObjects::setIndexPath({1, 2}, "k");
    EXPECT_EQ(UserObjects::indexPathForKey("k"), (std::vector<long>{1, 2}));
    // The class name is stored along with the archive, and asking for another class gives no value
    // even though the key exists.
    EXPECT_FALSE(UserObjects::archiveForKey("k", "Location").has_value());
    EXPECT_FALSE(UserObjects::indexPathForKey("missing").has_value());
    // A key can hold data that is no archive, or no data at all. Both read as no value, just like
    // a missing key.
    UserDefaults::standard().setObject("junk", Value(platform::Data{{1, 2, 3}}));
    EXPECT_FALSE(UserObjects::indexPathForKey("junk").has_value());
    UserDefaults::standard().setString("text", "not data");
    EXPECT_FALSE(UserObjects::indexPathForKey("text").has_value());
}

TEST_F(PZPrefsTest, ALocationFixReadsBackWholeOrNotAtAll) {
    // The fields are compared exactly, so the archive has to keep the full double, including the
    // sign and the quarter second.
    const platform::LocationFix fix{52.37, -4.89, 65, 1767225600.25};
    UserObjects::setCLLocation(fix, "fix");
    auto read = UserObjects::cllocationForKey("fix");
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->latitude, fix.latitude);
    EXPECT_EQ(read->longitude, fix.longitude);
    EXPECT_EQ(read->horizontalAccuracy, fix.horizontalAccuracy);
    EXPECT_EQ(read->timestamp, fix.timestamp);
    // Kept in the settings file: read again after a reload.
    UserDefaults::standard().synchronize();
    UserDefaults::standard().reload();
    ASSERT_TRUE(UserObjects::cllocationForKey("fix").has_value());
    EXPECT_EQ(UserObjects::cllocationForKey("fix")->timestamp, fix.timestamp);

    using platform::Dictionary;
    // A complete archive that the cases below spoil one field at a time, so a refusal can be put
    // down to that field.
    const Dictionary whole{{"latitude", Value(1.5)}, {"longitude", Value(2.5)},
                           {"horizontalAccuracy", Value(10.0)}, {"timestamp", Value(100.0)}};
    // Works on a copy, so the complete dictionary stays intact for the next case. An empty value
    // erases the field; anything else replaces it.
    auto with = [&whole](const char* field, std::optional<Value> v) {
        Dictionary d = whole;
        if (v) d[field] = *v;
        else d.erase(field);
        return Value(d);
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // A fix is readable only if the class fits, the root is a dictionary and all four fields are
    // finite numbers, with latitude and longitude on the globe. An integer such as 100 is accepted
    // for a number, the text "2.5" is not. 90.5 and -180.5 lie half a degree beyond the limits of
    // 90 and -180.
    const struct {
        const char* name;
        std::optional<Value> stored;   // none: nothing under the key
        const char* className;
        bool readable;
    } cases[] = {
        {"whole", Value(whole), "LocationFix", true},
        {"whole numbers", with("timestamp", Value(100L)), "LocationFix", true},
        {"nothing stored", std::nullopt, "LocationFix", false},
        {"another class", Value(whole), "Location", false},
        {"no latitude", with("latitude", std::nullopt), "LocationFix", false},
        {"no time", with("timestamp", std::nullopt), "LocationFix", false},
        {"text for a number", with("longitude", Value("2.5")), "LocationFix", false},
        {"not a number", with("horizontalAccuracy", Value(nan)), "LocationFix", false},
        {"infinite", with("timestamp", Value(inf)), "LocationFix", false},
        {"latitude off the globe", with("latitude", Value(90.5)), "LocationFix", false},
        {"longitude off the globe", with("longitude", Value(-180.5)), "LocationFix", false},
        {"root not a dictionary", Value(platform::Array{Value(1.5), Value(2.5)}), "LocationFix", false},
    };
    for (const auto& c : cases) {
        // Without this, the "nothing stored" case would read the archive of the case before it.
        UserDefaults::standard().removeObject("fix");
        if (c.stored) UserObjects::setArchive("fix", c.className, *c.stored);
        EXPECT_EQ(UserObjects::cllocationForKey("fix").has_value(), c.readable) << c.name;
    }
    // Bytes that are no archive at all.
    UserDefaults::standard().setObject("fix", Value(platform::Data{{0x62, 0x70, 0x6c, 0x69, 0x73, 0x74}}));
    EXPECT_FALSE(UserObjects::cllocationForKey("fix").has_value());
    UserDefaults::standard().setString("fix", "52.37,4.89");
    EXPECT_FALSE(UserObjects::cllocationForKey("fix").has_value());
}

}  // namespace

// ---- the settings saved soon after they change ------------------------------------------------------

namespace {

// The value the settings file holds under `key` (null when none).
Value savedValue(const std::string& key) {
    auto bytes = platform::AtomicFile::read(UserDefaults::standard().filePath());
    auto file = bytes ? Value::fromPropertyList(*bytes) : std::nullopt;
    return file ? (*file)[key] : Value();
}

}  // namespace

// A change reaches the file 2 s after the last change (not at each one, and
// not while changes keep coming close together), and no later than 6 s
// after the first unsaved one; a change made on a worker thread too. Once
// stopped, nothing more is saved.
TEST_F(PZPrefsTest, ChangesAreSavedTwoSecondsAfterTheLastAndAtMostSixAfterTheFirst) {
    PrefsAutosave::start();
    PZPrefs::setBadgeField(3);
    // Stops just short of the 2 s delay; the next step of 0.2 goes past it, to 2.1.
    advance(1.9);
    EXPECT_TRUE(savedValue("Badge").isNull());
    EXPECT_TRUE(PrefsAutosave::pending());
    advance(0.2);
    EXPECT_EQ(savedValue("Badge").integerValue(), 3);
    EXPECT_FALSE(PrefsAutosave::pending());

    // A change each second: saved 6 s after the first (not 2 s after the
    // last), with what was set by then.
    for (int i = 0; i <= 5; ++i) {
        // Sets 10 to 15 at seconds 0 to 5, each change coming before the 2 s of the one before are
        // over. At 5.9 s the file still holds 3, and at 6.1 s it holds 15, although 2 s after the
        // last change would be 7 s.
        PZPrefs::setBadgeField(10 + i);
        if (i < 5) advance(1.0);
    }
    advance(0.9);
    EXPECT_EQ(savedValue("Badge").integerValue(), 3);
    advance(0.2);
    EXPECT_EQ(savedValue("Badge").integerValue(), 15);

    // From a worker: saved on the main thread's timer.
    std::thread([] { PZPrefs::setBadgeField(30); }).join();
    advance(2.1);
    EXPECT_EQ(savedValue("Badge").integerValue(), 30);

    PZPrefs::setBadgeField(40);
    // Stopping drops the pending save without writing it, so 40 stays in memory and the file keeps
    // 30.
    PrefsAutosave::stop();
    advance(10);
    EXPECT_EQ(savedValue("Badge").integerValue(), 30);
    EXPECT_FALSE(PrefsAutosave::pending());
}

// A save that cannot be written (a full disk, a folder that cannot be
// written) keeps the changes in memory, says so on the screen with the
// reason, and is tried again 10 s later, and again, without saying it again
// (on the screen or on the console); once a save has gone through, the next failure is said again. A failure
// that a screen has said itself is not said a second time.
TEST_F(PZPrefsTest, AFailedSaveIsSaidOnceAndTriedAgainUntilOneGoesThrough) {
    for (auto kind : {WriteTrouble::Kind::FullDisk, WriteTrouble::Kind::FolderNotWritable}) {
        SCOPED_TRACE(WriteTrouble::name(kind));
        const std::string why = WriteTrouble::reason(kind);
        // Created per round but started only through troubleOn(), after a first save has worked,
        // so the file has a known value of 1 to be compared with later.
        WriteTrouble trouble;
        auto troubleOn = [&] { trouble.start(kind, platform::Paths::preferences()); };
        auto alerts = [] { return platform::AlertView::visibleAlerts(); };
        PrefsAutosave::start();
        PZPrefs::setBadgeField(1);
        advance(2.1);
        ASSERT_EQ(savedValue("Badge").integerValue(), 1);

        troubleOn();
        // Captures from just before the first failure up to the last silent retry, so the single
        // line counted below covers all the attempts.
        platform::Console::startCapture();
        PZPrefs::setBadgeField(2);
        advance(2.1);
        ASSERT_EQ(alerts().size(), 1u);
        EXPECT_EQ(alerts()[0]->title(), "Settings Not Saved");
        EXPECT_NE(alerts()[0]->message().find("Your settings could not be saved"), std::string::npos);
        EXPECT_NE(alerts()[0]->message().find(why), std::string::npos) << alerts()[0]->message();
        // Dismisses the alert, so that an empty list later on means that no new one has come up.
        ASSERT_TRUE(alerts()[0]->pressButtonAtIndex(0));
        EXPECT_EQ(PZPrefs::badgeField(), 2);
        EXPECT_TRUE(PrefsAutosave::pending());
        // Tried again 10 s after the failure, whatever changes meanwhile; not said again.
        PZPrefs::setBadgeField(3);
        // The failure came 2.0 s after the change and the clock is at 2.1, so the retry is due at
        // 12.0. This step ends at 11.9 and the next one at 12.2. The change to 3 does not bring
        // the retry forward.
        advance(9.8);
        EXPECT_TRUE(PrefsAutosave::pending());
        advance(0.3);
        EXPECT_TRUE(alerts().empty());
        EXPECT_TRUE(PrefsAutosave::pending());
        // Long enough for three more attempts at the 10 s interval, all of them failing without a
        // message.
        advance(30.0);
        EXPECT_TRUE(alerts().empty());
        // The console, too, says it once, not at each try.
        const auto console = platform::Console::stopCapture();
        EXPECT_EQ(console.size(), 1u) << ::testing::PrintToString(console);
        trouble.end();
        // Checked before the next retry: the failed attempts have left the old file readable, with
        // its last saved value.
        EXPECT_EQ(savedValue("Badge").integerValue(), 1);
        advance(10.1);
        // The retry writes the settings as they are by then, so 3 arrives and the 2 of the first
        // failed save is never seen in the file.
        EXPECT_EQ(savedValue("Badge").integerValue(), 3);
        EXPECT_FALSE(PrefsAutosave::pending());
        EXPECT_TRUE(alerts().empty());

        // After a save that went through, a failure is said again.
        troubleOn();
        PZPrefs::setBadgeField(4);
        advance(2.1);
        ASSERT_EQ(alerts().size(), 1u);
        EXPECT_EQ(alerts()[0]->title(), "Settings Not Saved");
        alerts()[0]->pressButtonAtIndex(0);
        trouble.end();
        advance(10.1);
        EXPECT_EQ(savedValue("Badge").integerValue(), 4);

        // A save now, for a screen that says its failure itself: answered
        // with the reason; the autosave tries again without saying it.
        troubleOn();
        PZPrefs::setBadgeField(5);
        platform::Error reason;
        // Returns false and fills in the reason for the caller, who is expected to show it. The
        // change stays pending for the autosave.
        EXPECT_FALSE(PrefsAutosave::saveNow(reason));
        EXPECT_NE(reason.localizedDescription().find(why), std::string::npos) << reason.localizedDescription();
        advance(2.1);
        EXPECT_TRUE(PrefsAutosave::pending());
        // Together with the 2.1 s before, this passes the 10 s after the failed call, so a retry
        // has had time to fail without an alert.
        advance(8.0);
        EXPECT_TRUE(alerts().empty());
        EXPECT_TRUE(PrefsAutosave::pending());
        trouble.end();
        advance(10.1);
        EXPECT_EQ(savedValue("Badge").integerValue(), 5);
        // With everything already written, a save on demand still reports success.
        EXPECT_TRUE(PrefsAutosave::saveNow(reason));
        // Ends this round's autosave, so the next kind of trouble begins with a fresh start() and
        // no pending changes.
        PrefsAutosave::stop();
    }
}
