/*
 * Pins down how numeric field types, sort codes and the stored field order turn into titles, page
 * names and ordered lists. Plain lookups go through static calls, while ordered rows and
 * translated names come from the one shared FieldNames object. The field order and the interface
 * language are global settings, so a test sets them first and queries afterwards, and the same
 * object must then answer by the new setting.
 */
#include <gtest/gtest.h>

#include "lists/FieldNames.hpp"
#include "platform/Device.hpp"
#include "shell/PZPrefs.hpp"
#include "tests/lists/ListsFixture.hpp"

namespace {

using FieldNamesTest = ListsTest;

// Puts "-" in place of a missing title, so an untitled row keeps its position in the compared list
// and shows up as a mismatch.
std::vector<std::string> fieldTitles(const std::vector<PZItemDescriptor>& rows) {
    std::vector<std::string> out;
    for (const auto& row : rows) out.push_back(row.title().value_or("-"));
    return out;
}

TEST_F(FieldNamesTest, SortCodesToFields) {
    // Each pair is a sort code and the field expected for it. There is no fixed offset to rely on:
    // 6 gives 7 and 10 gives 11, but 11 gives 0 and 20 gives 200. Codes without a field, negative
    // ones included, give -1.
    const std::pair<std::int32_t, std::int32_t> cases[] = {
        {-1, -1}, {0, 22}, {6, 7}, {8, 9}, {10, 11}, {11, 0}, {12, 19}, {14, 21},
        {16, 17}, {17, -1}, {18, -1}, {19, 12}, {20, 200}, {21, -1}, {-5, -1},
    };
    for (auto [sort, field] : cases) EXPECT_EQ(FieldNames::fieldForSortType(sort), field) << sort;
}

TEST_F(FieldNamesTest, SortNames) {
    // A negative entry is a field that is switched off. With 6 and 13 off, codes 4 and 5 are named
    // as plain dates; once both are on, the same codes are named as date and time.
    PZPrefs::setFieldDisplayOrder({5, 4, -6, -13});
    EXPECT_EQ(FieldNames::nameForSortType(4), "Start Dates");
    EXPECT_EQ(FieldNames::nameForSortType(5), "Due Dates");
    PZPrefs::setFieldDisplayOrder({5, 4, 6, 13});
    EXPECT_EQ(FieldNames::nameForSortType(4), "Start Date & Time");
    EXPECT_EQ(FieldNames::nameForSortType(5), "Due Date & Time");
    EXPECT_EQ(FieldNames::nameForSortType(0), "Importance");
    EXPECT_EQ(FieldNames::nameForSortType(11), "Alphabetical");
    EXPECT_EQ(FieldNames::nameForSortType(20), "Number of Subtasks");
    EXPECT_EQ(FieldNames::nameForSortType(21), "Manual");
    // Having no field is not the same as having no name: 21 and 18 both map to field -1, yet 21 is
    // called "Manual" and 18 has no name.
    EXPECT_FALSE(FieldNames::nameForSortType(18).has_value());
    EXPECT_FALSE(FieldNames::nameForSortType(22).has_value());
}

TEST_F(FieldNamesTest, PageRows) {
    // A null title or page means the row must carry no value there. Types 7 and 6 come back as
    // list type 0, while 4 and 13 keep their number but still get neither title nor page.
    struct Case {
        std::int32_t asked, listType;
        const char* title;
        const char* page;
    } cases[] = {
        {1, 1, "Folder", "TasksFolders"},     {16, 16, "Timer", "TaskTimer"},
        {100, 100, "All Tasks", "TasksAllTasks"}, {103, 103, "Settings", nullptr},
        {117, 117, "Searches", "SavedSearch"}, {7, 0, nullptr, nullptr},
        {6, 0, nullptr, nullptr},             {4, 4, nullptr, nullptr},
        {13, 13, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        PZItemDescriptor row = FieldNames::listItemForTaskType(c.asked, false);
        SCOPED_TRACE(c.asked);
        EXPECT_EQ(row.type(), PZItemKindPageRow);
        EXPECT_EQ(row.displayListType(), c.listType);
        // The null check comes first because a std::string must not be built from a null pointer.
        EXPECT_EQ(row.title(), c.title ? std::optional<std::string>(c.title) : std::nullopt);
        EXPECT_EQ(row.pageName(), c.page ? std::optional<std::string>(c.page) : std::nullopt);
    }
    // The raw type keeps the full 4196, and the row opens a different page from task type 100.
    PZItemDescriptor all = FieldNames::listItemForNotebookPageType(4196, false);
    EXPECT_EQ(all.displayListTypeRaw(), 4196);
    EXPECT_EQ(all.groupID(), -1);
    EXPECT_EQ(all.pageName(), "NotebookAll");
    EXPECT_FALSE(FieldNames::listItemForNotebookPageType(4100, false).title().has_value());

    auto rows = FieldNames::listArrayTranslated(true);
    // Stops the test on a wrong size, since the checks below index up to row 22.
    ASSERT_EQ(rows.size(), 23u);
    EXPECT_EQ(rows[12].title(), "Starred");
    EXPECT_EQ(rows[17].title(), "All Tasks");
    EXPECT_EQ(rows[18].title(), "Hotlist");
    EXPECT_EQ(rows[21].displayListTypeRaw(), 4097);
    EXPECT_EQ(rows[22].displayListTypeRaw(), 4198);
}

TEST_F(FieldNamesTest, HomeRowsFollowTheFieldOrder) {
    // The negative 2 and 3 drop out of the filtered list. Home then also leaves out 7 and appends
    // Recent and Searches after the ordered fields.
    PZPrefs::setFieldDisplayOrder({1, 5, 7, 10, -2, -3});
    FieldNames& names = FieldNames::sharedFieldNames();
    EXPECT_EQ(FieldNames::orderedFilteredTypeList(), (std::vector<std::int32_t>{1, 5, 7, 10}));
    auto home = names.orderedFilteredFieldListItemsForHome();
    EXPECT_EQ(fieldTitles(home), (std::vector<std::string>{"Folder", "Due Date", "Tag", "Recent", "Searches"}));
    for (const auto& row : home) {
        // The group list has to be present yet empty; the assertion guards the dereference that
        // follows.
        ASSERT_TRUE(row.groupList());
        EXPECT_TRUE(row.groupList()->empty());
    }
    // Unlike the home rows, this type list ends at 102 and has no entry for Searches.
    EXPECT_EQ(names.orderedFilteredTypeListForHome(), (std::vector<std::int32_t>{1, 5, 10, 102}));

    EXPECT_EQ(fieldTitles(names.orderedFilteredFieldListItemsForNotebook()),
              (std::vector<std::string>{"Folder", "Recent"}));
    // With folder negated, neither 5, 7 nor 10 yields a notebook row, so the appended Recent row
    // is the only one left.
    PZPrefs::setFieldDisplayOrder({5, 7, 10, -1});
    auto notebook = names.orderedFilteredFieldListItemsForNotebook();
    ASSERT_EQ(notebook.size(), 1u);
    EXPECT_EQ(notebook[0].displayListTypeRaw(), 4198);
    EXPECT_EQ(names.orderedFilteredTypeListForNotebook(), (std::vector<std::int32_t>{4198}));
}

TEST_F(FieldNamesTest, NamesAndHideKeys) {
    FieldNames& names = FieldNames::sharedFieldNames();
    EXPECT_EQ(names.englishNameForFieldType(4), "StartDate");
    EXPECT_EQ(names.singularNameForFieldType(4), "Start Date");
    EXPECT_EQ(names.pluralFieldNames()[9], "Priorities");
    EXPECT_EQ(names.pluralFieldNames()[11], "Status");
    EXPECT_EQ(names.preferenceOmitNameForIndex(0), "");
    EXPECT_EQ(names.preferenceOmitNameForIndex(5), "OmitDuedate");
    // Types 102 and 117 lie far beyond the 17 entries of the singular name table, so they need an
    // answer that does not come from indexing it.
    EXPECT_EQ(names.singularNameForFieldType(102), "Recent");
    EXPECT_EQ(names.singularNameForFieldType(117), "Saved Search");
    EXPECT_EQ(names.singularFieldNames().size(), 17u);
    EXPECT_EQ(FieldNames::wilmsOrderingSize(), 15);
}

TEST_F(FieldNamesTest, NamesFollowTheInterfaceLanguage) {
    addStrings("de", "\"Folder\" = \"Ordner\";\n\"Recent\" = \"Zuletzt\";\n\"Folders\" = \"Ordner\";\n");
    FieldNames& names = FieldNames::sharedFieldNames();
    // Adding a German table changes nothing until the preferred language is switched.
    EXPECT_EQ(names.singularNameForFieldType(1), "Folder");
    platform::Device::setPreferredLanguages({"de"});
    EXPECT_EQ(names.singularNameForFieldType(1), "Ordner");
    EXPECT_EQ(names.singularNameForFieldType(102), "Zuletzt");
    EXPECT_EQ(names.singularNameForFieldType(2), "Context");   // no entry: the English text
    // The second argument chooses between translated and English text, even while the interface is
    // German.
    EXPECT_EQ(FieldNames::listItemForTaskType(1, true).title(), "Ordner");
    EXPECT_EQ(FieldNames::listItemForTaskType(1, false).title(), "Folder");
    // Switching back shows that a name already looked up in German is not kept.
    platform::Device::setPreferredLanguages({"en"});
    EXPECT_EQ(names.singularNameForFieldType(1), "Folder");
}

}  // namespace
