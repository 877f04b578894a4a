// The table cache's hydration thread and the records the screens hold: it
// reads the rows of queued records and the main thread loads the records
// from them, so no field of a cached record is written by another thread.
// Edits made while the rows load are kept, and whatever changed a record or
// its row after the read wins over the read.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "WidgetFixture.hpp"
#include "Widget.hpp"
#include "platform/RunLoop.hpp"
#include "platform/Thread.hpp"
#include "store/DBTransaction.hpp"

namespace {

class RowLoadHandOverTest : public WidgetFixture {
protected:
    void TearDown() override {
        Widget::setHydrationLinger(0);
        WidgetFixture::TearDown();
    }

    // A sync worker's write of rows: through records of its own, on a thread of its own.
    static void writeElsewhere(const std::function<void()>& work) {
        auto worker = platform::WorkerThread::start("com.plinkora.sync.everything", [&work] {
            DBDatabase::PrivateRecords ownRecords;
            work();
        });
        worker->join();
    }

    static void setRatingElsewhere(std::uint32_t first, std::uint32_t last, double rating) {
        writeElsewhere([=] {
            DBTransaction transaction(DBDatabase::sharedDB());   // one write to the disk
            for (std::uint32_t id = first; id <= last; ++id) {
                auto own = Widget::findObjectWithID(id);
                ASSERT_TRUE(own && own->isPrivateCopy());
                own->setRating(rating);
                ASSERT_EQ(own->save(), id);
            }
            ASSERT_TRUE(transaction.commit());
        });
    }

    // Waits until the hydration thread has read its queue and handed the rows
    // over, without running the main loop (which takes them).
    void waitForTheReads() {
        while (widgets_->tableCache().hydrationRunning()) std::this_thread::sleep_for(std::chrono::microseconds(200));
    }

    double ratingInFile(std::uint32_t rowid) {
        auto rows = db_->findBySQL("SELECT rating FROM widgets WHERE pk=" + std::to_string(rowid));
        return rows.empty() ? -1 : rows[0]["rating"].doubleValue();
    }
    std::string noteInFile(std::uint32_t rowid) {
        auto rows = db_->findBySQL("SELECT note FROM widgets WHERE pk=" + std::to_string(rowid));
        return rows.empty() ? "<no row>" : rows[0]["note"].stringValue();
    }
};

// Rows written by a worker while their records wait in the hydration queue
// (half of them loaded once, half never), loaded again while the main
// thread edits them one after the other at random moments. Before, the
// thread loaded the records themselves and each load ended by putting back
// the marks it had copied when it began: edits made meanwhile were not saved.
TEST_F(RowLoadHandOverTest, EditsMadeWhileTheRowsLoadAreKept) {
    constexpr std::uint32_t kRows = 64;
    constexpr int kRounds = 30;
    addRows(kRows);
    Widget::setHydrationLinger(150);
    const int setOnThreadBefore = Widget::prioritiesSetOnHydrationThread();
    std::mt19937 random(79);
    std::uniform_int_distribution<int> pause(0, 300);
    std::bernoulli_distribution takeRows(0.2);
    int lost = 0, stale = 0;
    for (int round = 0; round < kRounds; ++round) {
        widgets_->tableCache().flush();
        std::vector<std::shared_ptr<Widget>> held;
        for (std::uint32_t id = 1; id <= kRows; ++id) {
            held.push_back(Widget::objectWithRowID(id));
            if (id % 2 == 0) held.back()->priority();   // loaded once, still queued
        }
        const double rating = round + 0.5;
        setRatingElsewhere(1, kRows, rating);
        for (const auto& widget : held) ASSERT_FALSE(widget->isHydrated());

        widgets_->hydrateCache();
        for (std::uint32_t i = 0; i < kRows; ++i) {
            const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(pause(random));
            while (std::chrono::steady_clock::now() < until) {
            }
            held[i]->setNote("edit " + std::to_string(round) + "." + std::to_string(i));
            if (takeRows(random)) platform::RunLoop::main().runUntilIdle();
        }
        ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return !widgets_->tableCache().hydrationRunning(); }));
        platform::RunLoop::main().runUntilIdle();
        DBTransaction saves(*db_);
        for (std::uint32_t i = 0; i < kRows; ++i) EXPECT_EQ(held[i]->save(), i + 1);
        ASSERT_TRUE(saves.commit());
        for (std::uint32_t i = 0; i < kRows; ++i) {
            if (noteInFile(i + 1) != "edit " + std::to_string(round) + "." + std::to_string(i)) ++lost;
            if (held[i]->rating() != rating || ratingInFile(i + 1) != rating) ++stale;
        }
    }
    EXPECT_EQ(lost, 0) << "edits lost of " << kRounds * kRows;
    EXPECT_EQ(stale, 0);
    // No row was loaded on the hydration thread: its setters never ran there.
    EXPECT_EQ(Widget::prioritiesSetOnHydrationThread(), setOnThreadBefore);
}

// What happens to a record between the thread's read of its row and the
// main thread's turn decides whether the read is taken: anything that
// changed the record's values, its marks or its row since wins.
TEST_F(RowLoadHandOverTest, WhatChangedARecordAfterTheReadWins) {
    struct Case {
        const char* name;
        std::function<void(Widget&)> between;   // after the read, before the main thread's turn
        bool loaded;                             // loaded after that turn
        std::string note;                        // what the record answers then
        double rating;
        bool noteMarked;
    };
    const Case cases[] = {
        {"nothing (taken)", [](Widget&) {}, true, "note", 2.5, false},
        {"an edit (taken, the edit kept)", [](Widget& w) { w.setNote("mine"); }, true, "mine", 2.5, true},
        {"an edit saved (the edit loads the row first)",
         [](Widget& w) {
             w.setNote("mine");
             w.save();
         },
         true, "mine", 2.5, false},
        {"a worker's write", [](Widget& w) { setRatingElsewhere(w.rowid(), w.rowid(), 4.5); }, false, "note", 4.5,
         false},
        {"a load, then an edit",
         [](Widget& w) {
             w.priority();
             w.setNote("mine");
         },
         true, "mine", 2.5, true},
        {"a statement's write, the record told",
         [this](Widget& w) {
             db_->executeSQL("UPDATE widgets SET note='told' WHERE pk=" + w.rowidString());
             w.clearIsDetailHydrated();
         },
         false, "told", 2.5, false},
        {"a transaction's write rolled back",
         [this](Widget& w) {
             DBTransaction transaction(*db_);
             w.setNote("undone");
             w.save();
             transaction.rollback();
         },
         false, "note", 2.5, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::uint32_t id = addRows(1);
        db_->executeSQL("UPDATE widgets SET rating=2.5 WHERE pk=" + std::to_string(id));
        auto widget = Widget::objectWithRowID(id);
        widgets_->hydrateCache();
        waitForTheReads();
        ASSERT_FALSE(widget->isHydrated());
        c.between(*widget);
        platform::RunLoop::main().runUntilIdle();
        EXPECT_EQ(widget->isHydrated(), c.loaded);
        EXPECT_EQ(widget->note(), c.note);
        EXPECT_EQ(widget->rating(), c.rating);
        EXPECT_EQ(widget->priority(), 2);
        EXPECT_EQ(widget->hasPropertyChanged("note"), c.noteMarked);
        if (c.noteMarked) {
            EXPECT_EQ(widget->save(), id);
            EXPECT_EQ(noteInFile(id), c.note);
        }
    }
    EXPECT_EQ(Widget::lastPriorityThread(), "main");
}

TEST_F(RowLoadHandOverTest, ARecordDeletedOrFlushedMeanwhileStaysAsItWas) {
    const std::uint32_t last = addRows(3);
    auto deleted = Widget::objectWithRowID(last - 2);
    auto flushed = Widget::objectWithRowID(last - 1);
    widgets_->hydrateCache();
    waitForTheReads();
    deleted->destroy();
    widgets_->tableCache().flush();
    platform::RunLoop::main().runUntilIdle();
    EXPECT_EQ(deleted->rowid(), 0u);
    EXPECT_TRUE(deleted->isDestroyed());
    EXPECT_FALSE(deleted->isHydrated());
    // A record the cache let go took the row as read: what a load then would have given it.
    EXPECT_EQ(flushed->note(), "note");
    EXPECT_EQ(noteInFile(last - 2), "<no row>");
}

TEST_F(RowLoadHandOverTest, RowsReadForADatabaseThatClosedAreDropped) {
    addRows(20);
    std::vector<std::shared_ptr<Widget>> held;
    for (std::uint32_t id = 1; id <= 20; ++id) held.push_back(Widget::objectWithRowID(id));
    widgets_->hydrateCache();
    waitForTheReads();
    PlinkoraDB::resetSharedDB();   // its tables go; the rows wait on the main loop
    platform::RunLoop::main().runUntilIdle();
    for (const auto& widget : held) EXPECT_FALSE(widget->isHydrated());
}

}  // namespace
