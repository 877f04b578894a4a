// Notebook pages on a real database file: stamps and notifications of saves,
// the folder check, deletion, cloning, the list finders and list rows.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "TaskFixture.hpp"
#include "lists/ObjectListTree.hpp"
#include "platform/NotificationCenter.hpp"
#include "platform/UserDefaults.hpp"
#include "services/PZBadgeCountManager.hpp"
#include "shell/PZPrefs.hpp"
#include "store/Folder.hpp"
#include "store/Notebook.hpp"
#include "store/PZErrors.hpp"

namespace {

class NotebookTest : public TaskFixture {
protected:
    void SetUp() override {
        TaskFixture::SetUp();
        // The four names share one handler that appends to one list, so the order of posting
        // across different names is kept. The deletion test depends on that.
        for (const char* name : {NotificationNotebookAdded, NotificationNotebookUpdated, NotificationNotebookDeleted,
                                 NotificationDeletedGroupItem}) {
            platform::NotificationCenter::defaultCenter().addObserver(
                name, nullptr, [this](const platform::Notification& n) { posted_.push_back(n); }, this);
        }
    }

    // Saves without an error slot, so the folder number is not checked here; 0 files the page in
    // no folder. The save posts a notification, which is why tests clear posted_ before the step
    // they examine.
    std::shared_ptr<Notebook> page(const std::string& name, std::int32_t folder = 0) {
        auto page = Notebook::emptyNotebook();
        page->setName(name);
        page->setFolder(folder);
        EXPECT_NE(page->save(), kRefused);
        return page;
    }

    // The row id is read after the save, since the row has to exist before pages can refer to it.
    std::uint32_t folder(const std::string& name) {
        auto folder = Folder::groupWithName(name);
        folder->save();
        return folder->rowid();
    }

    std::vector<std::string> postedNames() const {
        std::vector<std::string> names;
        for (const auto& n : posted_) names.push_back(n.name);
        return names;
    }

    // Holds whole notifications rather than names, so that a test can still look at userInfo and
    // the sender after the save or delete has returned.
    std::vector<platform::Notification> posted_;
};

}  // namespace

TEST_F(NotebookTest, NewPageIsStampedMarkedAndAnnounced) {
    // Lowered first, so that the raised flag checked below can only come from this save.
    PZBadgeCountManager::sharedObject().setNotebookDirty(false);
    auto page = Notebook::emptyNotebook();
    std::uint32_t rowid = page->save();
    ASSERT_NE(rowid, 0u);
    ASSERT_NE(rowid, kRefused);
    // Both stamps are compared with the moment at which the fixture's clock stands, 9:30 on 10
    // March 2026. A test that needs a different stamp has to move the clock itself.
    const std::string now = std::to_string(wall(2026, 3, 10, 9, 30));
    EXPECT_EQ(column("name", rowid, "notebook"), "Untitled");
    EXPECT_EQ(column("dirty", rowid, "notebook"), "1");
    EXPECT_EQ(column("dateadd", rowid, "notebook"), now);
    EXPECT_EQ(column("datemod", rowid, "notebook"), now);
    EXPECT_TRUE(PZBadgeCountManager::sharedObject().notebookDirty());

    ASSERT_EQ(postedNames(), std::vector<std::string>{NotificationNotebookAdded});
    const auto& info = posted_[0].userInfo;
    EXPECT_EQ(info.at(NotebookID).integerValue(), rowid);
    // This compares pointers: the notification leads back to the very object that was saved, not
    // to a second one loaded from the row.
    EXPECT_EQ(Notebook::pageFromNotification(posted_[0]), page);
    // The columns changed before the write, the stamps among them.
    const auto& fields = info.at(ModifiedFieldsKey).array();
    EXPECT_NE(std::find(fields.begin(), fields.end(), platform::Value("datemod")), fields.end());
}

TEST_F(NotebookTest, OnlyWatchedChangesStampAndAnnounce) {
    auto saved = page("Plans");
    posted_.clear();
    // Moved on by a day, so that a fresh stamp can be told from the one the page got when it was
    // created.
    clock().set(wall(2026, 3, 11, 8, 0));

    // The section text is not a watched field, so this save posts nothing and leaves datemod at
    // the day before.
    saved->setSortGroup1(std::string("Somewhere"));
    saved->save();
    EXPECT_TRUE(posted_.empty());
    EXPECT_EQ(column("datemod", saved->rowid(), "notebook"), std::to_string(wall(2026, 3, 10, 9, 30)));

    // Takes the dirty mark away first, so that the "1" read further down proves that the ordinary
    // save after the note change set it again.
    saved->clearDirtyAndSaveWithoutNotification();
    saved->setNote(std::string("line one\nline two"));
    saved->save();
    ASSERT_EQ(postedNames(), std::vector<std::string>{NotificationNotebookUpdated});
    EXPECT_EQ(column("datemod", saved->rowid(), "notebook"), std::to_string(wall(2026, 3, 11, 8, 0)));
    EXPECT_EQ(column("dirty", saved->rowid(), "notebook"), "1");
    EXPECT_EQ(saved->noteEncodedForHTML(), "line one<br/>line two");
    EXPECT_EQ(saved->pzDateModified().unixGMTTime(), wall(2026, 3, 11, 8, 0));

    // The synchronisation's write-back: announced with the row id only.
    posted_.clear();
    saved->setNote(std::string("from the service"));
    saved->clearDirtyAndSave();
    ASSERT_EQ(postedNames(), std::vector<std::string>{NotificationNotebookUpdated});
    // One entry means that the list of changed fields is left out, unlike in the notification of
    // an ordinary save. The dirty column ends at 0 although the note has just changed.
    EXPECT_EQ(posted_[0].userInfo.size(), 1u);
    EXPECT_EQ(column("dirty", saved->rowid(), "notebook"), "0");

    // The synchronisation's quiet write.
    posted_.clear();
    // A name change made through save() would be announced; here the column is written all the
    // same, but no notification follows.
    saved->setName(std::string("Plans B"));
    saved->saveWithoutNotification();
    EXPECT_TRUE(posted_.empty());
    EXPECT_EQ(column("name", saved->rowid(), "notebook"), "Plans B");
}

// A title of 300 characters is stored as its first 255. Both pages therefore end up with the same
// name, and the second still gets a row of its own instead of being refused or merged with the
// first.
TEST_F(NotebookTest, TitlesAreCutAndNeedNotBeUnique) {
    auto first = page(std::string(300, 'x'));
    EXPECT_EQ(column("name", first->rowid(), "notebook"), std::string(255, 'x'));
    auto second = page(std::string(300, 'x'));
    EXPECT_NE(second->rowid(), first->rowid());
    EXPECT_EQ(column("name", second->rowid(), "notebook"), std::string(255, 'x'));
}

// Passing an error slot is what turns the folder check on. The same page with folder 77 is refused
// when the slot is given and stored, with 77 in its row, when it is not. Callers that drop the
// slot therefore also drop the check.
TEST_F(NotebookTest, MissingFolderIsRefusedOnlyWithAnErrorSlot) {
    auto page = Notebook::emptyNotebook();
    page->setName(std::string("Orphan"));
    page->setFolder(77);
    platform::Error error;
    EXPECT_EQ(page->save(&error), kRefused);
    EXPECT_EQ(error.code(), PZErrorFolderNotFound);
    EXPECT_EQ(error.domain(), PZPlinkoraErrorDomain);
    EXPECT_EQ(error.localizedDescription(), "Folder not found");
    // The refusal comes before any insert, so the table is still empty and the same object can be
    // saved again below.
    EXPECT_EQ(Notebook::count(), 0u);

    EXPECT_NE(page->save(), kRefused);
    EXPECT_EQ(column("folder", page->rowid(), "notebook"), "77");

    const std::uint32_t home = folder("Home");
    auto filed = Notebook::emptyNotebook();
    filed->setFolder(static_cast<std::int32_t>(home));
    platform::Error none;
    EXPECT_NE(filed->save(&none), kRefused);
    // A save that succeeds leaves the slot empty, so the error can be tested on its own
    // afterwards.
    EXPECT_FALSE(none);
    EXPECT_EQ(filed->folderName(), "Home");
}

// A save that validation refuses, or whose write fails, announces nothing:
// no page was added or changed.
TEST_F(NotebookTest, RefusedOrFailedSavesAnnounceNothing) {
    auto saved = page("kept");
    // The cases run in order on one database and share the page "kept". Two different answers are
    // told apart: kRefused when validation stops the save, and 0 when the write itself fails.
    const struct {
        const char* what;
        std::function<std::uint32_t()> save;
        std::uint32_t answer;
    } cases[] = {
        {"a new page with a missing folder",
         [] {
             auto orphan = Notebook::emptyNotebook();
             orphan->setFolder(77);
             platform::Error error;
             return orphan->save(&error);
         },
         kRefused},
        {"a saved page given a missing folder",
         [&saved] {
             // The note changes in memory only. Because the folder is refused, the whole save is
             // dropped, and the check after the loop still finds an empty note in the row.
             saved->setNote(std::string("changed"));
             saved->setFolder(78);
             platform::Error error;
             return saved->save(&error);
         },
         kRefused},
        {"a page from the service whose insert fails",
         [this] {
             // The trigger aborts each insert into the table, which gives a write failure that
             // validation cannot foresee. It is dropped before the case returns, so that it does
             // not reach later inserts.
             db_->executeSQL("CREATE TRIGGER refuse_pages BEFORE INSERT ON notebook "
                             "BEGIN SELECT RAISE(ABORT, 'refused'); END");
             auto fetched = Notebook::emptyNotebook();
             fetched->setPzid(9);
             platform::Error error;
             const std::uint32_t answer = fetched->clearDirtyAndSave(&error);
             db_->executeSQL("DROP TRIGGER refuse_pages");
             return answer;
         },
         0u},
    };
    for (const auto& c : cases) {
        posted_.clear();
        EXPECT_EQ(c.save(), c.answer) << c.what;
        // Lets queued work finish before the check, so that a notification posted late would be
        // caught as well.
        runUntilIdle();
        EXPECT_TRUE(posted_.empty()) << c.what;
    }
    // Only "kept" is in the table: neither the orphan nor the page from the service left a row
    // behind.
    EXPECT_EQ(Notebook::count(), 1u);
    EXPECT_EQ(column("note", saved->rowid(), "notebook"), "");
}

TEST_F(NotebookTest, DeletingPostsAfterTheGroupNotification) {
    auto doomed = page("Doomed");
    // Copied before the delete, because destroy() sets the page's row id to 0 and the checks below
    // still need the old number.
    const auto rowid = doomed->rowid();
    posted_.clear();
    doomed->destroy();
    EXPECT_EQ(postedNames(), (std::vector<std::string>{NotificationDeletedGroupItem, NotificationNotebookDeleted}));
    EXPECT_EQ(posted_[0].userInfo.at(kType).integerValue(), 0);
    EXPECT_EQ(posted_[1].userInfo.at(NotebookID).integerValue(), rowid);
    // The sender is the deleted page itself. It is still a live object here because the test holds
    // a shared pointer to it.
    EXPECT_EQ(posted_[1].object, doomed.get());
    EXPECT_EQ(doomed->rowid(), 0u);
    EXPECT_EQ(column("name", rowid, "notebook"), "<no row>");

    // A delete that fails keeps the page and announces nothing.
    auto kept = page("Kept");
    // Makes the delete fail inside the database. The page then has to keep its row id, since that
    // is what lets the second destroy(), after the trigger is gone, find the row and remove it.
    db_->executeSQL("CREATE TRIGGER keepPages BEFORE DELETE ON notebook BEGIN SELECT RAISE(ABORT, 'kept'); END");
    posted_.clear();
    kept->destroy();
    EXPECT_NE(kept->rowid(), 0u);
    EXPECT_TRUE(postedNames().empty());
    EXPECT_EQ(column("name", kept->rowid(), "notebook"), "Kept");
    db_->executeSQL("DROP TRIGGER keepPages");
    kept->destroy();
    EXPECT_EQ(kept->rowid(), 0u);

    // Saved again afterwards (a sync's write-back): nothing is written or announced.
    posted_.clear();
    doomed->setNote(std::string("Still here?"));
    // A deleted page has row id 0, yet none of the four ways to save may insert it again. Each
    // answers 0 rather than kRefused, and the final count of 0 shows that no row came back.
    EXPECT_EQ(doomed->save(), 0u);
    EXPECT_EQ(doomed->saveWithoutNotification(nullptr), 0u);
    EXPECT_EQ(doomed->clearDirtyAndSave(), 0u);
    EXPECT_EQ(doomed->clearDirtyAndSaveWithoutNotification(), 0u);
    runUntilIdle();
    EXPECT_TRUE(posted_.empty());
    EXPECT_EQ(Notebook::count(), 0u);
}

TEST_F(NotebookTest, CloneIsANewUnsynchronisedPage) {
    const std::uint32_t work = folder("Work");
    auto source = page("Minutes", static_cast<std::int32_t>(work));
    source->setNote(std::string("agenda"));
    source->setPzid(4711);
    // Stores the source as a synchronised page, with a service id and no dirty mark. The 0 in pzid
    // and the 1 in dirty found on the copy are thus set by cloning and not carried over.
    source->clearDirtyAndSaveWithoutNotification();
    // Two days after the source was made, so that stamps taken from the clock differ from stamps
    // copied from the source.
    clock().set(wall(2026, 3, 12, 10, 0));
    posted_.clear();
    PZPrefs::setLoginUserid("u1");
    SyncBarController::sharedController().setSyncInProgress(true);   // so the request waits in its queue

    // The clone comes back already saved: it has a row, has been announced as added and has been
    // queued for synchronisation by its row id, without a save call here.
    auto copy = source->clone();
    EXPECT_EQ(SyncBarController::sharedController().notesToSync(),
              std::vector<std::int32_t>{static_cast<std::int32_t>(copy->rowid())});
    ASSERT_NE(copy->rowid(), 0u);
    EXPECT_NE(copy->rowid(), source->rowid());
    EXPECT_EQ(copy->cloned(), static_cast<std::int32_t>(source->rowid()));
    EXPECT_EQ(column("pzid", copy->rowid(), "notebook"), "0");
    EXPECT_EQ(column("dirty", copy->rowid(), "notebook"), "1");
    EXPECT_EQ(column("note", copy->rowid(), "notebook"), "agenda");
    EXPECT_EQ(column("folder", copy->rowid(), "notebook"), std::to_string(work));
    EXPECT_EQ(column("datemod", copy->rowid(), "notebook"), std::to_string(wall(2026, 3, 12, 10, 0)));
    // The added moment shown is now; the stored number is the source's.
    EXPECT_EQ(copy->pzDateAdded().unixGMTTime(), wall(2026, 3, 12, 10, 0));
    EXPECT_EQ(column("dateadd", copy->rowid(), "notebook"), std::to_string(wall(2026, 3, 10, 9, 30)));
    ASSERT_EQ(postedNames(), std::vector<std::string>{NotificationNotebookAdded});
    EXPECT_EQ(posted_[0].userInfo.at(NotebookID).integerValue(), copy->rowid());
    // Clearing the service id concerns the copy alone; the source stays tied to its entry at the
    // service.
    EXPECT_EQ(source->pzid(), 4711u);
}

TEST_F(NotebookTest, FolderOfAPageThatIsGone) {
    const std::uint32_t trip = folder("Trip");
    auto filed = page("Packing", static_cast<std::int32_t>(trip));
    // The folder exists but was only saved locally, and the answer for it is -1. After the folder
    // is deleted the answer becomes 0, so the two values must not be treated alike.
    EXPECT_EQ(filed->folderPZID(), -1);
    Folder::findObjectWithID(trip)->destroy();
    EXPECT_EQ(filed->folderPZID(), 0);
    // The page object held since before the deletion also reports folder 0 and an empty name,
    // without being loaded again.
    EXPECT_EQ(filed->folder(), 0);
    EXPECT_EQ(filed->folderName(), "");
}

// The three bytes are the UTF-8 form of U+FFFD. That leading mark and the closing plus sign are
// trimmed, while the space inside the text stays. Setting no value gives no value back, not an
// empty string.
TEST_F(NotebookTest, SectionTextTrimsSymbols) {
    auto page = Notebook::emptyNotebook();
    page->setSortGroup1(std::string("\xEF\xBF\xBD" "No Folder+"));
    EXPECT_EQ(page->sortGroup1(), "No Folder");
    page->setSortGroup1(std::nullopt);
    EXPECT_FALSE(page->sortGroup1());
}

TEST_F(NotebookTest, PositionsOfPagesGroupedByFolder) {
    const std::int32_t a = static_cast<std::int32_t>(folder("A"));
    const std::int32_t b = static_cast<std::int32_t>(folder("B"));
    page("a1", a);
    page("a2", a);
    auto b1 = page("b1", b);
    auto b2 = page("b2", b);
    // An index path is section, then row. Grouped by folder, A is section 0 and B is section 1, so
    // b1 is at {1, 0} and b2 at {1, 1}. The -1 does not narrow the search to one folder.
    EXPECT_EQ(Notebook::indexPathOfNotebookPageWithID(b1->rowid(), -1, PZSortFolder), (platform::IndexPath{1, 0}));
    EXPECT_EQ(Notebook::indexPathOfNotebookPageWithID(b2->rowid(), -1, PZSortFolder), (platform::IndexPath{1, 1}));
    // A row id that is not in the list gives no path at all, so callers have to test the result
    // before using it.
    EXPECT_FALSE(Notebook::indexPathOfNotebookPageWithID(999, -1, PZSortFolder));
    EXPECT_EQ(Notebook::notebookPagesMatchingFolderID(b, PZSortTitle).size(), 2u);

    // This finder answers for a list without folder sections: a1, a2, b1 and b2 stand in one
    // section, which puts b2 at row 3 and leaves the section name unset.
    auto path = Notebook::objectPathForNotebookMatchingSelectionPropertiesWithID(b2->rowid());
    ASSERT_TRUE(path);
    EXPECT_EQ(path->indexPath(), (platform::IndexPath{0, 3}));
    EXPECT_FALSE(path->sectionName());
}

TEST_F(NotebookTest, ListRowsAndListTree) {
    const std::int32_t home = static_cast<std::int32_t>(folder("Home"));
    page("h1", home);
    page("loose");
    page("h2", home);

    auto sections = Notebook::notebookFoldersDisplayItemsList(false);
    // The first section holds the saved folders and the second the two fixed rows. Of the three
    // pages, "Any Folder" counts the two that are filed, h1 and h2, and "No Folder" counts the
    // loose one.
    ASSERT_EQ(sections.size(), 2u);
    ASSERT_EQ(sections[0].size(), 1u);
    EXPECT_EQ(sections[0][0].title(), "Home");
    EXPECT_EQ(sections[0][0].displayListTypeRaw(), PZListTypeNotebookFolder);
    EXPECT_EQ(sections[0][0].groupID(), home);
    EXPECT_NE(sections[0][0].modelObject(), nullptr);
    ASSERT_EQ(sections[1].size(), 2u);
    EXPECT_EQ(sections[1][0].title(), "Any Folder");
    EXPECT_EQ(sections[1][0].totalCount(), 2);
    EXPECT_EQ(sections[1][1].title(), "No Folder");
    EXPECT_EQ(sections[1][1].groupID(), 0);
    EXPECT_EQ(sections[1][1].totalCount(), 1);

    // Set before the tree is built, because the tree takes its grouping from this preference and
    // not from the list type in the descriptor.
    PZPrefs::setNoteSortPreference(PZSortFolder);
    // With group id -2 the tree takes in pages from a folder as well as pages without one.
    auto item = PZItemDescriptor::pzItemDescripterWithTypeGroupID(PZItemKindList, -2, "All", PZListTypeNotebookFolder);
    auto pages = Notebook::objectListTreeForItemDescriptor(item);
    EXPECT_EQ(pages->properties()->displayListType(), PZSortFolder);   // the sort preference's value
    const auto& tree = *pages;
    ASSERT_EQ(tree.numberOfSections(), 2);
    EXPECT_EQ(tree.titleForSection(0), "Home");
    // Section titles in the tree keep the leading U+FFFD that sortGroup1() trims, so code that
    // compares the two has to allow for it.
    EXPECT_EQ(tree.titleForSection(1), "\xEF\xBF\xBDNo Folder");
    EXPECT_EQ(tree.numberOfTasksInSection(0), 2);
}

TEST_F(NotebookTest, RecentCounts) {
    // Both rows are present even when there are no pages, each with a count of 0.
    auto empty = Notebook::recentItemsList();
    ASSERT_EQ(empty.size(), 1u);
    ASSERT_EQ(empty[0].size(), 2u);
    EXPECT_EQ(empty[0][0].title(), "Added");
    EXPECT_EQ(empty[0][0].groupID(), 1);
    EXPECT_EQ(empty[0][0].totalCount(), 0);
    EXPECT_EQ(empty[0][1].title(), "Modified");
    EXPECT_EQ(empty[0][1].groupID(), 2);
    EXPECT_EQ(empty[0][1].displayListTypeRaw(), PZListTypeRecentNotes);
    EXPECT_EQ(empty[0][1].totalCount(), 0);

    // Inserted by SQL because save() would put its own stamps on the row. The added stamp of 1000
    // lies in 1970 and is too old to count, while the modified stamp is from the day before the
    // clock's date. With the new page this makes 1 added and 2 modified.
    insertRow("INSERT INTO notebook (name, dateadd, datemod) VALUES ('old', 1000, " +
              std::to_string(wall(2026, 3, 9)) + ")");
    page("new");
    auto counts = Notebook::recentItemsList();
    EXPECT_EQ(counts[0][0].totalCount(), 1);
    EXPECT_EQ(counts[0][1].totalCount(), 2);
}

TEST_F(NotebookTest, AccessibilityLabel) {
    auto loose = page("Loose");
    // Built with the date formatter instead of being written out, so the expected text follows
    // whatever date format is in force.
    const std::string stamp = PZDate(wall(2026, 3, 10, 9, 30)).localizedShortDateTimeDescription();
    platform::UserDefaults::standard().setObject("FieldOrder", platform::Value(platform::Array{1, 2}));
    EXPECT_EQ(loose->accessibilityLabel(), "Loose,No Folder,Added: " + stamp + ",Modified: " + stamp);
    // With -1 in place of 1 in the first position the folder part drops out of the label, together
    // with its comma. The name and both dates remain.
    platform::UserDefaults::standard().setObject("FieldOrder", platform::Value(platform::Array{-1, 2}));
    EXPECT_EQ(loose->accessibilityLabel(), "Loose,Added: " + stamp + ",Modified: " + stamp);
}
