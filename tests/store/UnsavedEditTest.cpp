// An edit the screens made to a cached record reaches the file when it is
// saved, whatever came between the edit and the save: a save of it that
// failed inside a transaction that was rolled back (the edit still to be
// written), a save written and undone by its transaction's rollback (the
// record then reads the file again, and the same edit made again is one), a
// sync worker's write of the same row (the screens' record then stale), or
// a find that read the row again.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>

#include "TaskFixture.hpp"
#include "store/DBTransaction.hpp"

namespace {

class UnsavedEditTest : public TaskFixture {
protected:
    // A saved task, loaded, as a list of the screens holds it.
    std::shared_ptr<Task> shownTask(const std::string& title) {
        auto task = Task::emptyTask();
        task->setTitle(title);
        task->setPriority(1);
        EXPECT_NE(task->save(), 0u);
        EXPECT_FALSE(task->needsSaving());
        return task;
    }
};

TEST_F(UnsavedEditTest, AnEditIsSavedWhateverCameBetweenItAndTheSave) {
    struct Case {
        const char* name;
        // What the screens' task `shown` (title "Shown") goes through; it
        // leaves the title the person means to keep set on it (or about to be).
        std::function<void(Task& shown, PlinkoraDB& db)> between;
        // The title the person then sets (again) before saving; none: saved as it is.
        const char* setAgain;
        // The priority the file then holds.
        int priority = 1;
    };
    const char* const refuse =
        "CREATE TRIGGER refuse_title BEFORE UPDATE OF title ON tasks BEGIN SELECT RAISE(ABORT, 'disk full'); END";
    // The save fails (a full disk, say) inside a transaction that then rolls back.
    auto failedAndRolledBack = [&](Task& shown, PlinkoraDB& db) {
        db.executeSQL(refuse);
        shown.setTitle(std::string("Edited"));
        {
            DBTransaction transaction(db);
            EXPECT_EQ(shown.save(), 0u);
        }
        db.executeSQL("DROP TRIGGER refuse_title");
    };
    const Case cases[] = {
        {"a save that failed and was rolled back, saved again as it is", failedAndRolledBack, nullptr},
        {"a save that failed and was rolled back, the same edit made again", failedAndRolledBack, "Edited"},
        {"a save written and then rolled back with its transaction, the same edit made again",
         [](Task& shown, PlinkoraDB& db) {
             shown.setTitle(std::string("Edited"));
             DBTransaction transaction(db);
             EXPECT_NE(shown.save(), 0u);
             transaction.rollback();
         },
         "Edited"},
        {"a sync worker's write of the row, the title set back to the one shown",
         [](Task& shown, PlinkoraDB&) {
             const std::uint32_t row = shown.rowid();
             std::thread worker([row] {
                 DBDatabase::PrivateRecords own;
                 auto copy = Task::taskWithID(row);
                 ASSERT_TRUE(copy);
                 ASSERT_NE(copy.get(), nullptr);
                 copy->setTitle(std::string("From the service"));
                 EXPECT_NE(copy->clearDirtyAndSave(), 0u);
             });
             worker.join();
         },
         "Shown"},
        {"an edit, a sync worker's write of another column, then another edit",
         [](Task& shown, PlinkoraDB&) {
             shown.setTitle(std::string("Edited"));
             const std::uint32_t row = shown.rowid();
             std::thread worker([row] {
                 DBDatabase::PrivateRecords own;
                 auto copy = Task::taskWithID(row);
                 ASSERT_TRUE(copy);
                 copy->setPriority(3);
                 EXPECT_NE(copy->clearDirtyAndSave(), 0u);
             });
             worker.join();
             // Reads the row the worker wrote; the title edited keeps its value.
             shown.setStarred(true);
         },
         nullptr, 3},
        {"a find of the row by its id",
         [](Task& shown, PlinkoraDB&) {
             shown.setTitle(std::string("Edited"));
             auto found = Task::taskWithID(shown.rowid());
             EXPECT_EQ(found.get(), &shown);
         },
         nullptr},
        {"a find of every task, loaded whole",
         [](Task& shown, PlinkoraDB&) {
             shown.setTitle(std::string("Edited"));
             EXPECT_FALSE(Task::findAllSortedBy("pk").empty());
         },
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto shown = shownTask("Shown");
        c.between(*shown, *db_);
        if (c.setAgain) shown->setTitle(std::string(c.setAgain));
        const std::string meant = c.setAgain ? c.setAgain : "Edited";
        EXPECT_EQ(shown->title().value_or(""), meant) << "the screens show the edit";
        EXPECT_NE(shown->save(), 0u) << "the save writes the edit";
        EXPECT_EQ(column("title", shown->rowid()), meant);
        EXPECT_EQ(column("priority", shown->rowid()), std::to_string(c.priority));
        EXPECT_FALSE(shown->needsSaving());
        runUntilIdle();
    }
}

}  // namespace
