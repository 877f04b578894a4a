// Adds left unanswered, kept in the `prefs` table: one row per record,
// on disk across a reopening, beside the schema version's row, written and
// removed with the transaction they are part of.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <iterator>
#include <memory>

#include "StoreFixture.hpp"
#include "platform/ProcessIdentity.hpp"
#include "tests/platform/ChildProcess.hpp"
#include "store/Task.hpp"
#include "store/DBTransaction.hpp"
#include "store/LeftAdd.hpp"
#include "store/Pref.hpp"
#include "store/QueuedDelete.hpp"

namespace {

using LeftAddTest = StoreFixture;

LeftAdd leftAdd(std::int32_t kind, std::uint32_t rowid, const std::string& title) {
    // A title with the separators of the row's text, and fields with line breaks.
    return {kind, rowid, std::int64_t{1800000000} + rowid, title, "title=" + title + ";note=a\nb;", {}};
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

// The claim before an add goes out: written with this process as its sender
// only when the record's row has no service id and no add is kept for it,
// the id read from the row itself (another copy may have written it, and the
// record in hand does not know). The claim's end without an answer leaves it
// left; a row another copy settled meanwhile is not brought back.
TEST_F(LeftAddTest, AClaimIsWrittenOnlyForARecordWithoutIdOrKeptAdd) {
    auto task = Task::emptyTask();
    task->setTitle("Claimed");
    task->save(nullptr);
    LeftAdd claim = leftAdd(QueuedDelete::kTask, task->rowid(), "Claimed");
    ASSERT_EQ(LeftAdd::claim(claim, *task), LeftAdd::Claim::Claimed);
    EXPECT_EQ(claim.sender, LeftAdd::thisSender());
    EXPECT_EQ(claim.sender.size(), 32u);
    auto kept = LeftAdd::ofKind(QueuedDelete::kTask);
    ASSERT_EQ(kept.size(), 1u);
    expectSame(kept[0], claim);
    EXPECT_EQ(kept[0].sender, claim.sender);
    EXPECT_FALSE(kept[0].onItsWayElsewhere()) << "this process's own";
    LeftAdd again = claim;
    EXPECT_EQ(LeftAdd::claim(again, *task), LeftAdd::Claim::Held) << "kept already";

    ASSERT_TRUE(LeftAdd::markLeft(claim));
    kept = LeftAdd::ofKind(QueuedDelete::kTask);
    ASSERT_EQ(kept.size(), 1u);
    expectSame(kept[0], claim);
    EXPECT_TRUE(kept[0].sender.empty());
    EXPECT_EQ(LeftAdd::claim(again, *task), LeftAdd::Claim::Held) << "left: held back";

    // Settled meanwhile (forgotten): its end does not bring it back.
    LeftAdd::forget(QueuedDelete::kTask, task->rowid());
    ASSERT_EQ(LeftAdd::claim(again, *task), LeftAdd::Claim::Claimed);
    LeftAdd::forget(QueuedDelete::kTask, task->rowid());
    EXPECT_TRUE(LeftAdd::markLeft(again));
    EXPECT_FALSE(LeftAdd::isKept(QueuedDelete::kTask, task->rowid()));

    // The service's id stored by another connection (another copy).
    runSQL(databasePath(), "UPDATE tasks SET pzid=4711 WHERE pk=" + std::to_string(task->rowid()));
    EXPECT_EQ(LeftAdd::claim(again, *task), LeftAdd::Claim::Held);
    EXPECT_FALSE(LeftAdd::isKept(QueuedDelete::kTask, task->rowid()));
}

// Whose add a row is: another running copy's is on its way elsewhere (kept
// by forgetLeft): its sender's token is held in the data folder whatever
// its process ids (another container: its own pid namespace, no /proc),
// and an earlier release's sender is asked of /proc. This copy's own, one
// without a sender (left, or an earlier release's) and, once their
// processes have been killed, the others' are left.
TEST_F(LeftAddTest, OnlyTheAddOfAnotherRunningCopyIsOnItsWayElsewhere) {
    ChildProcess copy([] { return LeftAdd::thisSender(); });
    ASSERT_TRUE(copy.started()) << copy.problem();
    std::unique_ptr<ChildProcess> container;
    if (ChildProcess::namespacesAllowed()) {
        container = std::make_unique<ChildProcess>([] { return LeftAdd::thisSender(); },
                                                   ChildProcess::Where::OwnPidNamespace);
        ASSERT_TRUE(container->started()) << container->problem();
    }
    struct Row {
        const char* name;
        std::string sender;
        bool elsewhere;
    };
    const Row rows[] = {
        {"another copy", copy.said(), true},
        {"another container's copy", container ? container->said() : "", container != nullptr},
        {"an earlier release's copy that runs", platform::ProcessIdentity::ofProcess(copy.pid()), true},
        {"left, or an earlier release's", "", false},
        {"this copy's", LeftAdd::thisSender(), false},
    };
    std::uint32_t rowid = 0;
    for (const Row& row : rows) {
        LeftAdd add = leftAdd(QueuedDelete::kTask, ++rowid, row.name);
        add.sender = row.sender;
        ASSERT_TRUE(LeftAdd::remember(add));
    }
    auto kept = LeftAdd::ofKind(QueuedDelete::kTask);
    ASSERT_EQ(kept.size(), std::size(rows));
    for (std::size_t n = 0; n < kept.size(); ++n) {
        EXPECT_EQ(kept[n].sender, rows[n].sender) << rows[n].name;
        EXPECT_EQ(kept[n].onItsWayElsewhere(), rows[n].elsewhere) << rows[n].name;
    }
    LeftAdd::forgetLeft(QueuedDelete::kTask);
    kept = LeftAdd::ofKind(QueuedDelete::kTask);
    ASSERT_EQ(kept.size(), container ? 3u : 2u);
    for (const LeftAdd& add : kept) EXPECT_TRUE(add.onItsWayElsewhere()) << add.title;

    copy.end(SIGKILL);
    if (container) container->end(SIGKILL);
    for (const LeftAdd& add : LeftAdd::ofKind(QueuedDelete::kTask))
        EXPECT_FALSE(add.onItsWayElsewhere()) << add.title << ": its process ended";
    LeftAdd::forgetLeft(QueuedDelete::kTask);
    EXPECT_TRUE(LeftAdd::ofKind(QueuedDelete::kTask).empty());
}

}  // namespace
