// Adds left unanswered, kept in the `prefs` table: one row per record,
// on disk across a reopening, beside the schema version's row, written and
// removed with the transaction they are part of.

#include <gtest/gtest.h>

#include "StoreFixture.hpp"
#include "store/DBTransaction.hpp"
#include "store/LeftAdd.hpp"
#include "store/Pref.hpp"
#include "store/QueuedDelete.hpp"

namespace {

using LeftAddTest = StoreFixture;

LeftAdd leftAdd(std::int32_t kind, std::uint32_t rowid, const std::string& title) {
    // A title with the separators of the row's text, and fields with line breaks.
    return {kind, rowid, std::int64_t{1800000000} + rowid, title, "title=" + title + ";note=a\nb;"};
}

void expectSame(const LeftAdd& a, const LeftAdd& b) {
    EXPECT_EQ(a.kind, b.kind);
    EXPECT_EQ(a.rowid, b.rowid);
    EXPECT_EQ(a.sentAt, b.sentAt);
    EXPECT_EQ(a.title, b.title);
    EXPECT_EQ(a.sent, b.sent);
}

TEST_F(LeftAddTest, KeptPerRecordAndKindOnDiskBesideTheSchemaVersion) {
    PlinkoraDB& db = PlinkoraDB::sharedDB();
    ASSERT_TRUE(db.isOpen());
    const LeftAdd task = leftAdd(QueuedDelete::kTask, 1000, "12:Left: at quit");
    const LeftAdd page = leftAdd(QueuedDelete::kNotebook, 1000, "");
    const LeftAdd highest = leftAdd(QueuedDelete::kFolder, 0xFFFFFFFFu, "Errands");
    for (const LeftAdd& add : {task, page, highest}) ASSERT_TRUE(LeftAdd::remember(add));
    // Kept again for the same record: replaced.
    LeftAdd again = task;
    again.title = "Left at quit";
    ASSERT_TRUE(LeftAdd::remember(again));

    PlinkoraDB::resetSharedDB();   // the next launch
    EXPECT_EQ(PlinkoraDB::sharedDB().getPreferenceInt(PlinkoraDB::kSchemaVersionKey), PlinkoraDB::kSchemaVersion);
    auto tasks = LeftAdd::ofKind(QueuedDelete::kTask);
    ASSERT_EQ(tasks.size(), 1u);
    expectSame(tasks[0], again);
    auto pages = LeftAdd::ofKind(QueuedDelete::kNotebook);
    ASSERT_EQ(pages.size(), 1u);
    expectSame(pages[0], page);
    auto folders = LeftAdd::ofKind(QueuedDelete::kFolder);
    ASSERT_EQ(folders.size(), 1u);
    expectSame(folders[0], highest);
    EXPECT_TRUE(LeftAdd::ofKind(QueuedDelete::kContext).empty());
    EXPECT_TRUE(LeftAdd::isKept(QueuedDelete::kTask, 1000));
    EXPECT_FALSE(LeftAdd::isKept(QueuedDelete::kTask, 999));

    LeftAdd::forget(QueuedDelete::kTask, 1000);
    EXPECT_FALSE(LeftAdd::isKept(QueuedDelete::kTask, 1000));
    EXPECT_TRUE(LeftAdd::isKept(QueuedDelete::kNotebook, 1000));
    LeftAdd::forgetKind(QueuedDelete::kFolder);
    EXPECT_TRUE(LeftAdd::ofKind(QueuedDelete::kFolder).empty());
    EXPECT_EQ(LeftAdd::ofKind(QueuedDelete::kNotebook).size(), 1u);
    EXPECT_EQ(PlinkoraDB::sharedDB().getPreferenceInt(PlinkoraDB::kSchemaVersionKey), PlinkoraDB::kSchemaVersion);

    // A purge of all data takes them with every other internal value.
    Pref::destroyAll();
    EXPECT_TRUE(LeftAdd::ofKind(QueuedDelete::kNotebook).empty());
}

TEST_F(LeftAddTest, WrittenAndForgottenWithTheTransactionTheyArePartOf) {
    ASSERT_TRUE(LeftAdd::remember(leftAdd(QueuedDelete::kTask, 7, "Kept")));
    {
        DBTransaction transaction(DBDatabase::sharedDB());
        ASSERT_TRUE(transaction.isOpen());
        LeftAdd::forget(QueuedDelete::kTask, 7);
        ASSERT_TRUE(LeftAdd::remember(leftAdd(QueuedDelete::kTask, 8, "Not kept")));
        EXPECT_FALSE(LeftAdd::isKept(QueuedDelete::kTask, 7));
        transaction.rollback();
    }
    EXPECT_TRUE(LeftAdd::isKept(QueuedDelete::kTask, 7));
    EXPECT_FALSE(LeftAdd::isKept(QueuedDelete::kTask, 8));
}

}  // namespace
