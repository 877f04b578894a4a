// The notebook page list on a seeded database, on the notebook tab of a
// phone and of a tablet, driven with the driver's commands and read as the
// terminal shows it: its factories and titles, the sort bar, the inline
// quick add and where its pages land, the quick-add sheet, opening and
// deleting pages (and the syncs a deletion asks for), an inline page that
// cannot be stored (its title kept, the reason shown), rows leaving the list
// when their page is deleted elsewhere or by a sync, row layout and heights,
// the saved place and its restore.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "navigation/AppState.hpp"
#include "platform/Driver.hpp"
#include "platform/Font.hpp"
#include "platform/ScreenRenderer.hpp"
#include "platform/Thread.hpp"
#include "screens/notebook_settings/AddNotebookPageController.hpp"
#include "screens/notebook_settings/NotebookCell.hpp"
#include "screens/notebook_settings/NotebookListViewControllerS1.hpp"
#include "screens/notebook_settings/NotebookPageDetailControllerS1.hpp"
#include "store/Notebook.hpp"
#include "store/QueuedDelete.hpp"
#include "sync/SyncBarController.hpp"
#include "tests/app/CoordinatorFixture.hpp"
#include "tests/navigation/DescribedScreen.hpp"
#include "tests/support/HeldWrite.hpp"
#include "ui/DetailListCellBackground.hpp"
#include "ui/PZStyle.hpp"

namespace {

using platform::Driver;

// Seeds three pages whose alphabetical order, Loose ends, Minutes, Recipes, is row ids 3, 2, 1,
// the exact reverse of the order they are inserted in. A list that ignored its sort and read the
// rows by id would therefore show up as 1, 2, 3.
class NotebookListTest : public CoordinatorFixture {
protected:
    void SetUp() override {
        CoordinatorFixture::SetUp();
        // Page 3 has folder 0, which has no row in folders and is shown as "No Folder"; folder 3,
        // Garden, starts without pages. Minutes is the one page whose modified date is later than
        // its added date, so it is the middle page by date added but the last by date modified.
        installTemplate(
            "INSERT INTO folders (pk, name) VALUES (1, 'Work'), (2, 'Home'), (3, 'Garden');"
            "INSERT INTO notebook (pk, name, folder, dateadd, datemod) VALUES "
            "(1, 'Recipes', 2, 1773100000, 1773100000), (2, 'Minutes', 1, 1773000000, 1773150000), "
            "(3, 'Loose ends', 0, 1772900000, 1772900000);");
        PZPrefs::registerDefaults();
        // The tests change the folder field, the multi-line setting and the sort, so each start
        // sets all three outright instead of relying on what an earlier test left. The orders
        // expected below hold for the alphabetical sort unless a test picks another.
        showFolders(true);
        PZPrefs::setMultiline(false);
        PZPrefs::setNoteSortPreference(NotebookListViewControllerS1::kSortAlphabetical);
        // While a restore is pending, opening a list goes on to the saved page, as the restore
        // test shows. Clearing it here makes open() end on the list itself.
        AppState::sharedAppState().clearRestore();
    }
    void TearDown() override {
        // The reverse of SetUp: alerts and the window go first, while what the base fixture
        // provides still stands, and the base is torn down last.
        platform::AlertView::resetAll();
        window_.reset();
        CoordinatorFixture::TearDown();
    }

    // The notebook tab of a phone (plain roots) or of a tablet (the containers), selected.
    void device(bool tablet) {
        // The kind is set before the tabs are made, since the two kinds get different shells:
        // plain roots in one case, containers in the other.
        platform::Device::setKind(tablet ? platform::DeviceKind::Tablet : platform::DeviceKind::Phone);
        if (!tablet) {
            makeTabs();
        } else {
            makeContainers({});
        }
        tabs_->setSelectedIndex(1);
        runUntilIdle();
    }
    static PZItemDescriptor list(std::int32_t listType, std::int32_t groupID) {
        return PZItemDescriptor::pzItemDescripterWithTypeGroupID(PZItemKindList, groupID, std::string(), listType);
    }
    // Opens a list as the notebook home does, and answers the screen shown.
    NotebookListViewControllerS1* open(std::int32_t listType, std::int32_t groupID) {
        auto item = list(listType, groupID);
        NotebookListViewControllerS1::showNotebookListViewControllerWithItemDescripter(item);
        runUntilIdle();
        // Answers null when something other than a list is on top, so callers check before use. It
        // reads the phone's navigation stack; on a tablet the list sits in masterNotebook_
        // instead, and the tests that run on both devices fetch it from there. The pointer is
        // borrowed, not owned.
        return dynamic_cast<NotebookListViewControllerS1*>(notebook_->topViewController());
    }
    // A field's absolute value says which field it is and its sign whether it is shown; the folder
    // is field 1. Hiding it turns 1 into -1 and leaves the other entries as they are. The work
    // starts from the default order, so any earlier custom order is replaced.
    static void showFolders(bool shown) {
        auto order = PZPrefs::defaultFieldOrder();
        for (auto& field : order)
            if (std::labs(field) == 1) field = shown ? 1 : -1;
        PZPrefs::setFieldDisplayOrder(order);
    }
    static std::string screen() { return platform::ScreenRenderer::renderKeyWindow(); }
    static bool shows(const std::string& text) { return screen().find(text) != std::string::npos; }
    // A failed ASSERT leaves only the function it stands in, so after a refused command the
    // calling test still goes on. The command, its message and the screen are printed here because
    // later failures may be mere consequences.
    static void run(const std::string& command) {
        auto result = Driver::run(command);
        ASSERT_TRUE(result.ok) << command << ": " << result.message << "\n" << screen();
    }
    // The parameter hides the inherited method of the same name, hence the explicit this.
    std::string stored(const std::string& column, std::uint32_t pk) { return this->column(column, pk, "notebook"); }
    std::int64_t pageCount() {
        return db_->findBySQL("SELECT count(*) AS n FROM notebook")[0]["n"].integerValue();
    }
    // Newest means the highest pk. With no pages the answer is -99, a value no test expects, so an
    // empty table cannot pass for folder 0, "No Folder".
    std::int64_t newestPageFolder() {
        auto rows = db_->findBySQL("SELECT folder FROM notebook ORDER BY pk DESC LIMIT 1");
        return rows.empty() ? -99 : rows[0]["folder"].integerValue();
    }
    // Reads the ids from the tree's own objects in list order, not from the table's cells. It thus
    // tells what the list holds even where no cell has been laid out.
    static std::vector<std::uint32_t> rowIDs(NotebookListViewControllerS1& screen) {
        std::vector<std::uint32_t> ids;
        for (const auto& object : screen.tree()->listOfAllTasks()) ids.push_back(object->rowid());
        return ids;
    }
};

TEST_F(NotebookListTest, TitlesByListAndGroup) {
    device(false);
    struct Case {
        std::int32_t type, group;
        const char* title;
    };
    // The group means something else for each type: for folder lists -1 is any folder, 0 is none
    // and a positive number is a folder's pk, so 2 gives "Home"; for recent notes 1 is added and 2
    // is modified.
    const Case cases[] = {
        {PZListTypeAllNotes, -1, "All Notes"},       {PZListTypeNotebookFolder, -1, "Any Folder"},
        {PZListTypeNotebookFolder, 0, "No Folder"},  {PZListTypeNotebookFolder, 2, "Home"},
        {PZListTypeRecentNotes, 1, "Added Notes"},   {PZListTypeRecentNotes, 2, "Modified Notes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        auto* page = open(c.type, c.group);
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->title(), c.title);
        // The title property alone would not prove that the navigation bar shows it, so the
        // rendered screen is searched as well.
        EXPECT_TRUE(shows(c.title)) << screen();
        run("back");
    }
}

TEST_F(NotebookListTest, TheFactoryKeepsOneScreenPerListAndRecordsFoldersAsRecentlyUsed) {
    device(false);
    // The factory also writes the screen into the descriptor it is given, which is why item is a
    // named variable that can be asked for its controller afterwards.
    auto item = list(PZListTypeNotebookFolder, 3);
    auto first = NotebookListViewControllerS1::notebookListViewControllerWithItemDescripter(item);
    EXPECT_EQ(item.controller(), first);
    // A second descriptor built from scratch has no screen of its own yet. Getting the first
    // screen back shows that the lookup goes by list type and group, not by the descriptor object.
    auto copy = list(PZListTypeNotebookFolder, 3);
    EXPECT_EQ(NotebookListViewControllerS1::notebookListViewControllerWithItemDescripter(copy), first);
    auto recent = MostRecentlyUsedPrefs::sharedObject().mostRecentlyUsedGroupsOfType(PZListTypeNotebookFolder);
    ASSERT_TRUE(recent && !recent->empty());
    EXPECT_EQ((*recent)[0].integerValue(), 3);

    // The folder opener makes a new screen each time, pushed, and records the folder too.
    auto pushed = NotebookListViewControllerS1::showNotebookListControlerForFolder(1, notebook_);
    runUntilIdle();
    EXPECT_EQ(notebook_->topViewController(), pushed.get());
    // Without a navigation controller there is nothing to push onto; the call must still not hand
    // back the screen pushed before for the same folder.
    EXPECT_NE(NotebookListViewControllerS1::showNotebookListControlerForFolder(1, nullptr), pushed);
    recent = MostRecentlyUsedPrefs::sharedObject().mostRecentlyUsedGroupsOfType(PZListTypeNotebookFolder);
    ASSERT_TRUE(recent);
    // Folder 1 need only be somewhere among the recent groups; its position is not checked, unlike
    // that of folder 3 above.
    EXPECT_TRUE(std::any_of(recent->begin(), recent->end(), [](const platform::Value& v) { return v.integerValue() == 1; }));
}

TEST_F(NotebookListTest, RowsShowTitleFolderAndDatesAndOpenTheirPage) {
    for (bool tablet : {false, true}) {
        SCOPED_TRACE(tablet);
        // Both devices run inside one test, so each pass drops the shell of the previous one
        // before device() builds its own; the window is released at the end of the pass for the
        // same reason.
        forgetShell();
        device(tablet);
        // On a tablet open() would look in the phone's stack, so the list is shown by the factory
        // below and taken from the left-hand container.
        auto* pages = tablet ? nullptr : open(PZListTypeAllNotes, -1);
        if (tablet) {
            auto item = list(PZListTypeAllNotes, -1);
            NotebookListViewControllerS1::showNotebookListViewControllerWithItemDescripter(item);
            runUntilIdle();
            pages = dynamic_cast<NotebookListViewControllerS1*>(masterNotebook_->currentViewController().get());
        }
        ASSERT_NE(pages, nullptr);
        // Alphabetical: Loose ends, Minutes, Recipes; each with its folder and two dates.
        EXPECT_EQ(rowIDs(*pages), (std::vector<std::uint32_t>{3, 2, 1}));
        const std::string text = screen();
        const auto loose = text.find("Loose ends"), minutes = text.find("Minutes"), recipes = text.find("Recipes");
        ASSERT_NE(loose, std::string::npos) << text;
        EXPECT_LT(loose, minutes);
        EXPECT_LT(minutes, recipes);
        EXPECT_NE(text.find("No Folder"), std::string::npos) << text;
        EXPECT_NE(text.find("Work"), std::string::npos);
        // Section 0, row 1 is the second row, which the order 3, 2, 1 makes page 2, Minutes. It
        // suits the checks because it has a real folder, Work, while row 0 has none.
        auto* cell = dynamic_cast<NotebookCell*>(pages->tree()->mainTable().cellForRowAtIndexPath({0, 1}));
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->detail()->title()->text(), "Minutes");
        EXPECT_EQ(cell->detail()->folderName()->text(), "Work");
        EXPECT_FALSE(cell->detail()->folderIcon()->isHidden());
        EXPECT_FALSE(cell->detail()->dateAdded()->text().empty());
        EXPECT_EQ(cell->myTableView(), &pages->tree()->mainTable());
        EXPECT_NE(cell->accessibilityLabel().find("Minutes"), std::string::npos);

        run("tap Minutes");   // the row by its title
        if (tablet) {
            // The tablet shows the page beside the list, which stays where it is, so this branch
            // needs no "back"; the phone pushes the page over the list and has to return.
            auto* detail = dynamic_cast<NotebookPageDetailControllerS1*>(masterNotebook_->currentDetailViewController());
            ASSERT_NE(detail, nullptr);
            EXPECT_EQ(detail->pageID(), 2u);
        } else {
            auto* detail = dynamic_cast<NotebookPageDetailControllerS1*>(notebook_->topViewController());
            ASSERT_NE(detail, nullptr);
            EXPECT_EQ(detail->pageID(), 2u);
            run("back");
        }
        window_.reset();
    }
}

TEST_F(NotebookListTest, WithFoldersHiddenRowsShowNoFolder) {
    // Set before the shell is built, so the list loads its rows with the folder field already
    // hidden.
    showFolders(false);
    device(false);
    auto* pages = open(PZListTypeAllNotes, -1);
    ASSERT_NE(pages, nullptr);
    // Row 0 is Loose ends, a page without a folder. With the field shown its label would read "No
    // Folder"; hidden, the label has to be blank, so the two states cannot be confused. Minutes,
    // in Work, covers the page that does have a folder.
    auto* cell = dynamic_cast<NotebookCell*>(pages->tree()->mainTable().cellForRowAtIndexPath({0, 0}));
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->detail()->folderName()->text(), "");
    EXPECT_TRUE(cell->detail()->folderIcon()->isHidden());
    EXPECT_FALSE(shows("No Folder")) << screen();
    EXPECT_FALSE(shows("Work"));
}

TEST_F(NotebookListTest, RowsDrawTheNotebookBackgroundsAndTheListTurnsUnderAStillPicture) {
    device(false);
    auto* pages = open(PZListTypeAllNotes, -1);
    ASSERT_NE(pages, nullptr);
    auto* cell = dynamic_cast<NotebookCell*>(pages->tree()->mainTable().cellForRowAtIndexPath({0, 0}));
    ASSERT_NE(cell, nullptr);
    EXPECT_NE(dynamic_cast<DetailListCellBackground*>(cell->backgroundView().get()), nullptr);
    auto* selected = dynamic_cast<DetailListCellBackgroundHighlighted*>(cell->selectedBackgroundView().get());
    ASSERT_NE(selected, nullptr);
    EXPECT_TRUE(selected->notebook());   // no bottom separator under a selected page

    // The still picture hangs on the screen's view, not inside the table, so it can cover the list
    // while the list is laid out anew. Until the first turn it has no image.
    const auto& cover = pages->tree()->headerRepositioningCoverImageView();
    ASSERT_NE(cover, nullptr);
    EXPECT_EQ(cover->superview(), pages->view().get());
    EXPECT_EQ(cover->image(), nullptr);
    run("rotate landscape");
    // The image is left in place after the turn and the view merely hidden, so a set image
    // together with a hidden view is the proof that the picture was used and then put away.
    EXPECT_NE(cover->image(), nullptr);   // drawn while the screen turned
    EXPECT_TRUE(cover->isHidden());
    EXPECT_TRUE(shows("Minutes")) << screen();
    run("rotate portrait");
}

TEST_F(NotebookListTest, RowHeights) {
    const platform::Size limit{320, 1000};
    // With no title the size is 0 wide but still 44 high, so a page without a name keeps a row of
    // the minimum height. The two calls also cover both values of the last argument.
    EXPECT_EQ(NotebookDetail::sizeForString(std::nullopt, limit, false).width, 0);
    EXPECT_EQ(NotebookDetail::sizeForString(std::nullopt, limit, true).height, 44);
    // The expected height is worked out from the real font, as that differs between systems. A
    // line height of 20 gives 20 + 22 = 42, raised to the minimum of 44; one of 25 gives 47. The
    // text width is the limit less 63, here 257.
    const double line = std::ceil(PZStyle::pzStyle().noteTitleFont().lineHeight());
    const auto one = NotebookDetail::sizeForString(std::string("short"), limit, false);
    EXPECT_EQ(one.width, 320 - 63);
    EXPECT_EQ(one.height, std::max(44.0, line + 22));
    EXPECT_GE(one.height, 44);
    const auto many = NotebookDetail::sizeForString(std::string(200, 'w') + " end", limit, true);
    EXPECT_GT(many.height, 44);

    device(false);
    auto* pages = open(PZListTypeAllNotes, -1);
    ASSERT_NE(pages, nullptr);
    auto& table = pages->tree()->mainTable();
    // With multi-line off the row is 44 high whatever its title. The same call after the setting
    // changes gives the measured height, without a reload in between, so the preference is read
    // each time a height is asked for.
    EXPECT_EQ(pages->tree()->tableViewHeightForRowAtIndexPath(table, {0, 0}), 44);   // multi-line off
    PZPrefs::setMultiline(true);
    EXPECT_EQ(pages->tree()->tableViewHeightForRowAtIndexPath(table, {0, 0}),
              NotebookDetail::sizeForString(std::string("Loose ends"), {table.frame().width(), 1000}, false).height);
}

// A page renamed or moved to another folder while its list is shown: the
// list re-sorts, and every row, the moved one too, shows its page's title
// and folder as saved (the table hands its cells out again on the reload, a
// cell often to the very page it showed before the change).
TEST_F(NotebookListTest, ARowMovedByItsPagesChangeShowsThePageAsSaved) {
    struct Case {
        const char* what;
        int sort;
        std::uint32_t page;
        const char* name;        // nullptr: the title stays
        std::int32_t folder;     // -1: the folder stays
        std::vector<std::uint32_t> order;
    };
    // The folder sort goes by folder name with folderless pages last. Moving page 2 to Garden
    // gives Garden, Home, none: 2, 1, 3; by folder id Home (2) would come before Garden (3). In
    // the last case page 3 joins page 2 in Work, and the title decides between them: "Aa Loose
    // ends" before "Minutes", after Home, so 1, 3, 2.
    const Case cases[] = {
        {"renamed to the top", NotebookListViewControllerS1::kSortAlphabetical, 1, "Aa Recipes", -1, {1, 3, 2}},
        {"renamed to the bottom", NotebookListViewControllerS1::kSortAlphabetical, 3, "Zz Loose ends", -1, {2, 1, 3}},
        {"renamed in place", NotebookListViewControllerS1::kSortAlphabetical, 2, "Minutes of May", -1, {3, 2, 1}},
        {"to another folder", NotebookListViewControllerS1::kSortFolder, 2, nullptr, 3, {2, 1, 3}},
        {"renamed and moved", NotebookListViewControllerS1::kSortFolder, 3, "Aa Loose ends", 1, {1, 3, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        forgetShell();
        // Chosen before the list is opened, so that the only re-sort during the case is the one
        // caused by the page's change.
        PZPrefs::setNoteSortPreference(c.sort);
        device(false);
        auto* pages = open(PZListTypeAllNotes, -1);
        ASSERT_NE(pages, nullptr);
        // Lays the rows out before the change, so the table has used cells to hand out again on
        // the reload. Without this step the rows could all be built afresh and a cell keeping its
        // old text would go unnoticed.
        pages->tree()->mainTable().layoutIfNeeded();

        auto page = Notebook::findNotebookWithID(c.page);
        ASSERT_TRUE(page);
        // Kept so that the page can be put back at the end of the case; both are read before the
        // setters run.
        const auto name = page->name();
        const std::int32_t folder = page->folder();
        if (c.name) page->setName(std::string(c.name));
        if (c.folder >= 0) page->setFolder(c.folder);
        // A save that stored nothing would leave the list unchanged, and "renamed in place"
        // expects the seeded order anyway, so the result is checked before going on.
        ASSERT_GT(page->save(nullptr), 0u);
        runUntilIdle();
        pages->tree()->mainTable().layoutIfNeeded();

        EXPECT_EQ(rowIDs(*pages), c.order);
        auto& table = pages->tree()->mainTable();
        int shown = 0;
        for (int s = 0; s < table.numberOfSections(); ++s)
            for (int r = 0; r < table.numberOfRowsInSection(s); ++r) {
                auto* cell = dynamic_cast<NotebookCell*>(table.cellForRowAtIndexPath({s, r}));
                // Each cell is compared with the object the tree holds at the same index path, not
                // with a fixed text, so the check covers the moved row and the rows that shifted
                // to make room for it.
                auto held = std::dynamic_pointer_cast<Notebook>(pages->tree()->tree()->listObjectForIndexPath({s, r}));
                ASSERT_TRUE(cell && held) << s << "." << r;
                ++shown;
                EXPECT_EQ(cell->detail()->title()->text(), held->name().value_or("")) << s << "." << r;
                const std::string folder = held->folderName();
                EXPECT_EQ(cell->detail()->folderName()->text(), folder.empty() ? "No Folder" : folder) << s << "." << r;
                EXPECT_NE(cell->accessibilityLabel().find(held->name().value_or("")), std::string::npos);
            }
        // Guards the loops above: with no sections or rows their checks would not run at all, and
        // the case would pass without having looked at anything.
        EXPECT_EQ(shown, 3);
        const std::string text = screen();
        if (c.name) {
            EXPECT_TRUE(shows(c.name)) << text;
        }
        // The database is shared by all five cases, so the page is saved back below once the
        // window is gone. Were "Aa Recipes" left from the first case, the second would list 1, 2,
        // 3 instead of the expected 2, 1, 3.
        window_.reset();
        // The seeded page again for the next case.
        page->setName(name);
        page->setFolder(folder);
        page->save(nullptr);
        runUntilIdle();
    }
}

TEST_F(NotebookListTest, TheSortBarTogglesTheCurrentDirectionAndKeepsEachFieldsOwn) {
    device(false);
    auto* pages = open(PZListTypeAllNotes, -1);
    ASSERT_NE(pages, nullptr);
    EXPECT_TRUE(pages->alphaButton().isSelected());
    EXPECT_FALSE(pages->folderButton().isSelected());
    // The starting direction is read, not assumed; everything after it is checked as this value or
    // its negative.
    const int alphaDirection = static_cast<int>(PZPrefs::notebookSortDirection());
    EXPECT_EQ(pages->alphaButton().sortOrder(), alphaDirection);
    const std::string alphaLabel = pages->alphaButton().accessibilityLabel();
    EXPECT_TRUE(shows(alphaLabel)) << screen();

    // The current sort's button twice: inverted, then back.
    run("tap " + alphaLabel);
    EXPECT_EQ(PZPrefs::notebookSortDirection(), -alphaDirection);
    EXPECT_EQ(pages->alphaButton().sortOrder(), -alphaDirection);
    // Inverted alphabetical order: Recipes, Minutes, Loose ends.
    EXPECT_EQ(rowIDs(*pages), (std::vector<std::uint32_t>{1, 2, 3}));
    // The label is asked for again because the button is tapped by its accessibility label, and
    // that may change with the direction.
    run("tap " + pages->alphaButton().accessibilityLabel());
    EXPECT_EQ(PZPrefs::notebookSortDirection(), alphaDirection);
    EXPECT_EQ(rowIDs(*pages), (std::vector<std::uint32_t>{3, 2, 1}));

    // Another button: its code is stored; its own direction, then alphabetical keeps its own.
    run("tap " + pages->modifiedButton().accessibilityLabel());
    EXPECT_EQ(PZPrefs::noteSortPreference(), NotebookListViewControllerS1::kSortModified);
    EXPECT_TRUE(pages->modifiedButton().isSelected());
    EXPECT_FALSE(pages->alphaButton().isSelected());
    // Read after the first tap has made modified the current sort, since the direction answered is
    // that of whichever sort is current. The next tap then inverts it.
    const int modifiedDirection = static_cast<int>(PZPrefs::notebookSortDirection());
    run("tap " + pages->modifiedButton().accessibilityLabel());
    EXPECT_EQ(PZPrefs::notebookSortDirection(), -modifiedDirection);
    run("tap " + pages->alphaButton().accessibilityLabel());
    EXPECT_EQ(PZPrefs::noteSortPreference(), NotebookListViewControllerS1::kSortAlphabetical);
    EXPECT_EQ(PZPrefs::notebookSortDirection(), alphaDirection);
    // Changing the sort code alone, with no tap, brings back the inverted direction left for
    // modified. Directions are therefore stored per field, and going through alphabetical in
    // between did not disturb this one.
    PZPrefs::setNoteSortPreference(NotebookListViewControllerS1::kSortModified);
    EXPECT_EQ(PZPrefs::notebookSortDirection(), -modifiedDirection);
}

TEST_F(NotebookListTest, InlineQuickAddPutsAPageInAFolderOnlyFromAFoldersList) {
    device(false);
    struct Case {
        std::int32_t type, group;
        std::int64_t folder;
    };
    // Recent groups 1 and 2 are also the pks of Work and Home, so passing the group on without
    // looking at the list type would file a page from Added Notes under Work. Likewise -1, any
    // folder, has to be stored as 0. Only the Garden list gives its own group, 3.
    const Case cases[] = {
        {PZListTypeAllNotes, -1, 0},       {PZListTypeRecentNotes, 1, 0}, {PZListTypeRecentNotes, 2, 0},
        {PZListTypeNotebookFolder, -1, 0}, {PZListTypeNotebookFolder, 0, 0}, {PZListTypeNotebookFolder, 3, 3},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + "/" + std::to_string(c.group));
        auto* pages = open(c.type, c.group);
        ASSERT_NE(pages, nullptr);
        const auto before = pageCount();
        // A new number for each case, so finding the title on the screen proves this page was
        // added and not one from an earlier case.
        const std::string title = "typed " + std::to_string(++n);
        run("tap Quick Add Note");
        run("type " + title);
        EXPECT_TRUE(pages->quickAddButton()->isEnabled());
        run("return");
        EXPECT_EQ(pageCount(), before + 1);
        EXPECT_EQ(newestPageFolder(), c.folder);
        EXPECT_EQ(pages->quickAddField()->text(), "");
        EXPECT_FALSE(pages->quickAddButton()->isEnabled());
        // The text being typed is also held in the shared singleton; once the page is stored that
        // copy has to go too, or it would outlive the title it belongs to.
        EXPECT_FALSE(PZPlinkoraSingleton::sharedPZPlinkora().currentEditingText().has_value());
        if (c.type == PZListTypeAllNotes) {
            EXPECT_TRUE(shows(title)) << screen();   // the list reloaded
        }
        run("back");
    }
}

TEST_F(NotebookListTest, AnEmptyInlineTitleAddsNothingButClearsTheField) {
    device(false);
    auto* pages = open(PZListTypeAllNotes, -1);
    ASSERT_NE(pages, nullptr);
    run("tap Quick Add Note");
    // Starting to edit lays four cover views over the screen around the field; they stay while the
    // editing lasts and are taken away at the end of this test.
    EXPECT_EQ(pages->coverViews().size(), 4u);
    const auto before = pageCount();
    run("return");
    EXPECT_EQ(pageCount(), before);
    // Puts text in the field and enables the button by hand, then passes an empty title. The
    // argument decides, not the field: nothing is stored, yet both are reset.
    pages->quickAddField()->setText("left over");
    pages->quickAddButton()->setEnabled(true);
    pages->addNotebookPageWithTitle("");
    EXPECT_EQ(pageCount(), before);
    EXPECT_EQ(pages->quickAddField()->text(), "");
    EXPECT_FALSE(pages->quickAddButton()->isEnabled());
    // A tap beside the field ends the editing and takes the covers away.
    pages->resignQuickAddAsFirstResponder();
    runUntilIdle();
    EXPECT_TRUE(pages->coverViews().empty());
}

TEST_F(NotebookListTest, AnInlinePageThatCannotBeStoredKeepsItsTitleAndTheAlertSaysWhy) {
    device(false);
    auto* pages = open(PZListTypeAllNotes, -1);
    ASSERT_NE(pages, nullptr);
    const auto before = pageCount();
    run("tap Quick Add Note");
    run("type Shopping");
    // SQLite then fails writes on this connection while reads go on working, so the page count can
    // still be taken. It is switched off right after the attempt, as the second try below needs to
    // write.
    db_->executeSQL("PRAGMA query_only = 1");   // the database refuses every write
    run("return");
    db_->executeSQL("PRAGMA query_only = 0");
    EXPECT_EQ(pageCount(), before);
    auto alert = platform::AlertView::frontmostAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->title(), "Not Saved");
    // The fixed sentence ends in a line break with the reason after it. Only the sentence is
    // compared, since the reason's wording comes from elsewhere.
    EXPECT_NE(alert->message().find("The note could not be saved.\n"), std::string::npos) << alert->message();
    alert->pressButtonAtIndex(0);
    EXPECT_EQ(pages->quickAddField()->text(), "Shopping");
    EXPECT_TRUE(pages->quickAddButton()->isEnabled());
    EXPECT_EQ(PZPlinkoraSingleton::sharedPZPlinkora().currentEditingText(), "Shopping");

    // Nothing is typed between the two attempts: the title is taken from the field, so this works
    // only because the failed attempt left "Shopping" there.
    pages->addQuickNote();   // again, with the database writable
    EXPECT_EQ(pageCount(), before + 1);
    EXPECT_EQ(pages->quickAddField()->text(), "");
}

// The add page's folder is one static value shared by all lists, so each list has to set it when
// it comes into view.
TEST_F(NotebookListTest, TheAddPageFolderFollowsTheListShown) {
    device(false);
    open(PZListTypeNotebookFolder, 2);
    EXPECT_EQ(AddNotebookPageController::folderID(), 2);
    run("back");
    open(PZListTypeNotebookFolder, 3);
    EXPECT_EQ(AddNotebookPageController::folderID(), 3);
    run("back");
    // This screen was made by the first open, and Garden's list has set the folder to 3 since.
    // Setting it only when a screen is created would leave 3 here.
    open(PZListTypeNotebookFolder, 2);   // the kept screen
    EXPECT_EQ(AddNotebookPageController::folderID(), 2);
    run("back");
    open(PZListTypeRecentNotes, 1);
    // A list that is not a folder's sets -1, so the folder of the list visited before does not
    // linger.
    EXPECT_EQ(AddNotebookPageController::folderID(), -1);
}

TEST_F(NotebookListTest, TheQuickAddSheetClosesAfterSaveAndCancelOnBothDevices) {
    PZPrefs::setLoginUserid("u1");
    PZPrefs::setSyncOnEditType(false);
    for (bool tablet : {false, true}) {
        SCOPED_TRACE(tablet);
        forgetShell();
        SyncBarController::sharedController().reset();
        // With a sync marked as running, new requests stay in the queues, where the test can count
        // them. The reset before it empties what the previous pass left.
        SyncBarController::sharedController().setSyncInProgress(true);   // requests wait in the queues
        device(tablet);
        NotebookListViewControllerS1* pages = nullptr;
        auto item = list(PZListTypeNotebookFolder, 2);
        NotebookListViewControllerS1::showNotebookListViewControllerWithItemDescripter(item);
        runUntilIdle();
        pages = dynamic_cast<NotebookListViewControllerS1*>(
            tablet ? masterNotebook_->currentViewController().get() : notebook_->topViewController());
        ASSERT_NE(pages, nullptr);

        run("tap Add Note");
        ASSERT_NE(pages->quickAddNoteController(), nullptr);
        EXPECT_NE(pages->quickAddNoteController()->presentingViewController(), nullptr);
        const auto before = pageCount();
        run("tap Cancel");
        // The sheet's controller is kept after it closes, so being closed is seen from its having
        // no presenter, not from a null pointer.
        EXPECT_EQ(pages->quickAddNoteController()->presentingViewController(), nullptr);
        EXPECT_EQ(pageCount(), before);

        // Return in the sheet: the page is made in the list's folder and opened.
        run("tap Add Note");
        run("type From the sheet");
        run("return");
        EXPECT_EQ(pages->quickAddNoteController()->presentingViewController(), nullptr) << screen();
        EXPECT_EQ(pageCount(), before + 1);
        EXPECT_EQ(newestPageFolder(), 2);
        // Runs its query at each call, so the same helper finds the first page here and the second
        // one further down.
        auto newest = [this] {
            return static_cast<std::int32_t>(db_->findBySQL("SELECT max(pk) AS pk FROM notebook")[0]["pk"].integerValue());
        };
        auto* detail = dynamic_cast<NotebookPageDetailControllerS1*>(
            tablet ? masterNotebook_->currentDetailViewController() : notebook_->topViewController());
        ASSERT_NE(detail, nullptr);
        EXPECT_EQ(detail->pageID(), static_cast<std::uint32_t>(newest()));
        // The page is synced as a page, once.
        auto queuedPages = SyncBarController::sharedController().notesToSync();
        // Counts instead of merely searching, because a page queued twice would be sent twice.
        // This queue holds local row ids, unlike the deletion queue, which holds server ids.
        EXPECT_EQ(std::count(queuedPages.begin(), queuedPages.end(), newest()), 1);
        if (!tablet) run("back");

        // The sheet's add button reports a page as Return does: it opens. (On
        // a tablet the page shown beside the list has an Add Note of its own.)
        run(tablet ? "tap left:Add Note" : "tap Add Note");
        run("type Second");
        // The bar has two buttons on the right and the one that adds is at index 1. It is tapped
        // by its own title, so the test does not depend on the wording.
        auto add = pages->quickAddNoteController()->navigationItem().rightBarButtonItems();
        ASSERT_EQ(add.size(), 2u);
        run("tap " + add[1]->title());
        EXPECT_EQ(pages->quickAddNoteController()->presentingViewController(), nullptr) << screen();
        EXPECT_EQ(pageCount(), before + 2);
        detail = dynamic_cast<NotebookPageDetailControllerS1*>(
            tablet ? masterNotebook_->currentDetailViewController() : notebook_->topViewController());
        ASSERT_NE(detail, nullptr);
        EXPECT_EQ(detail->pageID(), static_cast<std::uint32_t>(newest()));
        // Any report of a page asks for its sync.
        pages->modelObjectAdded(Notebook::findNotebookWithID(1), 999);
        const auto queued = SyncBarController::sharedController().notesToSync();
        EXPECT_EQ(std::count(queued.begin(), queued.end(), 1), 1);
        // The controller is shared by the whole process, so the mark is taken back before the next
        // pass or test.
        SyncBarController::sharedController().setSyncInProgress(false);
        window_.reset();
    }
}

TEST_F(NotebookListTest, DeletingAPageSendsOnlyASyncedPagesServerID) {
    PZPrefs::setLoginUserid("u1");
    PZPrefs::setSyncOnEditType(false);
    auto& bar = SyncBarController::sharedController();
    bar.setSyncInProgress(true);   // requests wait in the queues
    // The ids cross on purpose: page 9 has server id 4, and an unrelated page has row id 4.
    // Sending the local id would queue 9, and taking the server id for a row id would delete "Row
    // four". Its folder, 3, keeps that page out of the list opened here.
    insertRow("INSERT INTO notebook (pk, name, folder, pzid) VALUES (9, 'Synced', 0, 4)");
    insertRow("INSERT INTO notebook (pk, name, folder) VALUES (4, 'Row four', 3)");
    device(false);
    auto* pages = open(PZListTypeNotebookFolder, 0);
    ASSERT_NE(pages, nullptr);
    EXPECT_EQ(rowIDs(*pages), (std::vector<std::uint32_t>{3, 9}));

    // Never synced: gone, nothing to send.
    run("swipe 0.0");
    run("confirm");
    EXPECT_EQ(stored("name", 3), "<no row>");
    EXPECT_TRUE(bar.noteDeletionsToSync().empty());
    EXPECT_TRUE(bar.notesToSync().empty());
    EXPECT_EQ(rowIDs(*pages), (std::vector<std::uint32_t>{9}));
    EXPECT_FALSE(shows("Loose ends")) << screen();

    // Synced: its server id goes as a deletion; page 4 (row id 4) is not sent.
    run("swipe 0.0");
    run("confirm");
    EXPECT_EQ(bar.noteDeletionsToSync(), (std::vector<std::int32_t>{4}));
    EXPECT_TRUE(bar.notesToSync().empty());
    // The deletion is also written to the database as a queued delete, besides the controller's
    // queue in memory. The count of one confirms that page 3, which has no server id, left none
    // behind.
    EXPECT_EQ(QueuedDelete::findQueuedDeletesWithType(QueuedDelete::kNotebook).size(), 1u);
    EXPECT_TRUE(rowIDs(*pages).empty());
    EXPECT_EQ(stored("name", 4), "Row four");
    // A row without an object behind it is refused, not treated as deleted.
    EXPECT_FALSE(pages->objectListTreeShouldDeleteRowWithData(*pages->tree(), nullptr));
    bar.setSyncInProgress(false);
}

// A page swiped and deleted while another copy holds a write of the
// database: the deletion fails and says why, and the row stays.
TEST_F(NotebookListTest, ASwipedPageThatCouldNotBeDeletedSaysWhyAndItsRowStays) {
    device(false);
    auto* pages = open(PZListTypeNotebookFolder, 0);
    ASSERT_NE(pages, nullptr);
    // Taken before the attempt, so that the list can be compared as a whole afterwards, order
    // included.
    const auto before = rowIDs(*pages);
    ASSERT_FALSE(before.empty());
    {
        // Lives only within these braces, so the write is held during the swipe and the
        // confirmation and has ended before the row is looked up again.
        HeldWrite held;
        ASSERT_TRUE(held.held());
        run("swipe 0.0");
        run("confirm");
        HeldWrite::expectNotDeletedAlert("The note could not be deleted.");
    }
    EXPECT_EQ(rowIDs(*pages), before);
    EXPECT_NE(stored("name", before[0]), "<no row>");
}

TEST_F(NotebookListTest, APageDeletedElsewhereOrByASyncLeavesTheList) {
    device(false);
    auto* pages = open(PZListTypeAllNotes, -1);
    ASSERT_NE(pages, nullptr);
    ASSERT_EQ(rowIDs(*pages), (std::vector<std::uint32_t>{3, 2, 1}));

    // Deleted by another screen (the page detail's Delete Note).
    Notebook::findNotebookWithID(2)->destroyAndQueueForRemoteDelete();
    runUntilIdle();
    EXPECT_EQ(rowIDs(*pages), (std::vector<std::uint32_t>{3, 1}));
    EXPECT_FALSE(shows("Minutes")) << screen();

    // Deleted by a sync on its worker thread: the row goes on the main thread.
    auto page = Notebook::findNotebookWithID(1);
    // The lambda takes its own copy of the pointer, which keeps the page alive for as long as the
    // worker needs it.
    auto worker = platform::WorkerThread::start("com.plinkora.sync.note", [page] { page->destroyAndDontQueueForRemoteDelete(); });
    worker->join();
    // join() proves only that the deletion has finished; the row is removed on the main thread,
    // whose loop has to run for that. Waiting for the row count avoids relying on how many turns
    // of the loop it takes.
    platform::RunLoop::main().runUntil([&] { return rowIDs(*pages).size() == 1; });
    EXPECT_EQ(rowIDs(*pages), (std::vector<std::uint32_t>{3}));
    EXPECT_FALSE(shows("Recipes")) << screen();

    // Another page of the same row id kept in another list is not touched by
    // a notice about an unknown page.
    platform::NotificationCenter::defaultCenter().post(NotificationNotebookDeleted, nullptr,
                                                       {{NotebookID, platform::Value(std::int64_t(77))}});
    // Id 77 belongs to no page and the notice carries no object, so the list has to cope with both
    // and leave its remaining row alone.
    EXPECT_EQ(rowIDs(*pages), (std::vector<std::uint32_t>{3}));
}

TEST_F(NotebookListTest, TheSavedPlaceAndItsRestore) {
    device(false);
    // A folder or recent list is saved as state type 2 with its group as the row id, so Home gives
    // 2 and 2. All Notes has no group to remember and is saved as type 1.
    struct Case {
        std::int32_t type, group;
        int stateType;
    };
    for (const Case& c : {Case{PZListTypeNotebookFolder, 2, 2}, Case{PZListTypeRecentNotes, 1, 2}, Case{PZListTypeAllNotes, -1, 1}}) {
        auto* pages = open(c.type, c.group);
        ASSERT_NE(pages, nullptr);
        auto state = pages->controllerState();
        ASSERT_TRUE(state);
        EXPECT_EQ(state->type(), c.stateType);
        if (c.stateType == 2) {
            EXPECT_EQ(state->rowid(), c.group);
        }
        run("back");
    }

    // Restoring "Wherever I Was": the list opens the saved page.
    PZPrefs::setStartPageName("WhereverIWas");
    // Page 1, Recipes, lies in folder 2, the list opened next, so the restore goes the way a user
    // would: the folder's list, then the page.
    saveStackOf({AppState::notebookPageWithID(1)});
    ASSERT_TRUE(AppState::sharedAppState().restoring());
    auto item = list(PZListTypeNotebookFolder, 2);
    // The factory is called directly because the screen on top will be the page, for which open()
    // would answer null.
    NotebookListViewControllerS1::showNotebookListViewControllerWithItemDescripter(item);
    runUntilIdle();
    auto* detail = dynamic_cast<NotebookPageDetailControllerS1*>(notebook_->topViewController());
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(detail->pageID(), 1u);
    // The saved place is used up by the restore; an entry left over would send the next list
    // opened to the same page again.
    EXPECT_TRUE(AppState::sharedAppState().restoreStack().empty());
}

TEST_F(NotebookListTest, APageFromTheAddScreenOpensAndIsRemembered) {
    device(false);
    auto* pages = open(PZListTypeAllNotes, -1);
    ASSERT_NE(pages, nullptr);
    // Inserted by plain SQL with the list already open, so no model object announces it. The list
    // learns of the page from noteAdded alone.
    const auto made = insertRow("INSERT INTO notebook (name) VALUES ('Made elsewhere')");
    pages->noteAdded(made);
    runUntilIdle();
    auto* detail = dynamic_cast<NotebookPageDetailControllerS1*>(notebook_->topViewController());
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(detail->pageID(), made);
    // The page opened is also remembered in the preferences by its row id.
    EXPECT_EQ(PZPrefs::savedStateNoteDetails(), static_cast<long>(made));
    const auto ids = rowIDs(*pages);
    // Opening the page is not enough: the list underneath must have reloaded too, or going back
    // would show it without the new row.
    EXPECT_NE(std::find(ids.begin(), ids.end(), made), ids.end());
}

}  // namespace
