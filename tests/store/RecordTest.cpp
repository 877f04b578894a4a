// The record base and the table layer on a real file: the statements, the
// one object per row, lazy loading, hydration on its thread, saves that fail.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "WidgetFixture.hpp"
#include "platform/Console.hpp"
#include "Widget.hpp"
#include "platform/NotificationCenter.hpp"
#include "platform/RunLoop.hpp"
#include "store/PZErrors.hpp"

namespace {

using RecordTest = WidgetFixture;

TEST_F(RecordTest, StatementTexts) {
    auto widget = std::make_shared<Widget>();
    widget->setRowid(7);
    widget->setName("t");
    widget->setNote("n");
    EXPECT_EQ(widgets_->updateSQL(*widget), "UPDATE widgets SET name=?,note=? WHERE pk=?");
    EXPECT_EQ(widgets_->insertSQL({widgets_->columnsArray()[0], widgets_->columnsArray()[1]}),
              "INSERT INTO widgets (name,note) VALUES (?,?)");
    EXPECT_EQ(widgets_->insertSQL({}), "INSERT INTO widgets ) VALUES )");
    EXPECT_EQ(widgets_->selectSQL("priority=2", "name COLLATE NOCASE ASC", false),
              "SELECT pk FROM widgets WHERE (priority=2) ORDER BY name COLLATE NOCASE ASC");
    EXPECT_EQ(widgets_->selectSQL("", "", true), "SELECT " + widgets_->columnListString() + " FROM widgets");
    EXPECT_EQ(db_->tableWithName("prefs")->selectSQL("", "", false), "SELECT pk,val1,val2 FROM prefs");
}

TEST_F(RecordTest, UpdateWritesOnlyTheModifiedColumns) {
    addRows(7);
    auto widget = Widget::findObjectWithID(7);
    ASSERT_NE(widget, nullptr);
    EXPECT_TRUE(widget->isHydrated());
    EXPECT_EQ(widget->save(), 0u);   // nothing modified: nothing run

    db_->executeSQL("UPDATE widgets SET priority=1 WHERE pk=7");   // a change behind the record's back
    widget->setName(std::string("renamed"));
    widget->setNote(std::string("new note"));
    EXPECT_EQ(widget->modifiedProperties(), (std::set<std::string>{"name", "note"}));
    EXPECT_EQ(widget->save(), 7u);
    EXPECT_FALSE(widget->needsSaving());
    auto rows = db_->findBySQL("SELECT name, note, priority FROM widgets WHERE pk=7");
    EXPECT_EQ(rows[0]["name"], platform::Value("renamed"));
    EXPECT_EQ(rows[0]["note"], platform::Value("new note"));
    EXPECT_EQ(rows[0]["priority"], platform::Value("1"));   // not written

    // A modified name that is not a column makes no statement: nothing written, the set kept.
    widget->setModifiedForKey("sortGroup1");
    platform::Error error;
    platform::Console::startCapture();
    EXPECT_EQ(widget->save(&error), 0u);
    platform::Console::stopCapture();
    EXPECT_EQ(error.code(), 8);
    EXPECT_TRUE(widget->hasPropertyChanged("sortGroup1"));
}

TEST_F(RecordTest, InsertWritesPresentValuesAndCachesTheRecord) {
    auto widget = std::make_shared<Widget>();
    widget->setName("first");
    widget->setDuedate(platform::Date{1300000000.7});
    widget->setStarred(true);
    widget->setRating(2.5);
    widget->setOwnerID(4000000000u);
    std::uint32_t rowid = widget->save();
    ASSERT_NE(rowid, 0u);
    EXPECT_EQ(widget->rowid(), rowid);
    EXPECT_FALSE(widget->needsSaving());
    EXPECT_EQ(widgets_->objectWithRowID(rowid), widget);
    auto rows = db_->findBySQL("SELECT name, note, duedate, starred, rating, owner_id, code FROM widgets");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_FALSE(rows[0].contains("note"));   // absent text: not inserted
    EXPECT_FALSE(rows[0].contains("code"));
    EXPECT_EQ(rows[0]["duedate"], platform::Value("1300000000"));
    EXPECT_EQ(rows[0]["starred"], platform::Value("1"));
    EXPECT_EQ(rows[0]["rating"], platform::Value("2.5"));
    EXPECT_EQ(rows[0]["owner_id"], platform::Value("4000000000"));

    // Read back in a new run: the date column gives a date, the unsigned one its value.
    PlinkoraDB::resetSharedDB();
    auto again = Widget::findObjectWithID(rowid);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->duedate(), std::optional<platform::Date>(platform::Date{1300000000}));
    EXPECT_EQ(again->ownerID(), 4000000000u);
    EXPECT_TRUE(again->starred());
    EXPECT_DOUBLE_EQ(again->rating(), 2.5);
}

// Saves of different sets of columns, in turns: each writes its own columns
// (a save keeps the statement of each set it meets).
TEST_F(RecordTest, EachSetOfColumnsWritesItsOwnColumns) {
    auto named = std::make_shared<Widget>();
    named->setName(std::string("named"));
    auto noted = std::make_shared<Widget>();
    noted->setNote(std::string(""));   // an empty text is stored as one, not as NULL
    noted->setCode(std::string("N"));
    auto both = std::make_shared<Widget>();
    both->setName(std::string("both"));
    both->setNote(std::string("note"));
    for (const auto& widget : {named, noted, both}) ASSERT_NE(widget->save(), 0u);

    named->setNote(std::string("later"));
    ASSERT_EQ(named->save(), named->rowid());
    noted->setName(std::string("noted"));
    noted->setPriority(3);
    ASSERT_EQ(noted->save(), noted->rowid());
    both->setNote(std::nullopt);
    ASSERT_EQ(both->save(), both->rowid());
    named->setPriority(2);
    ASSERT_EQ(named->save(), named->rowid());

    auto rows = db_->findBySQL("SELECT pk, name, note, priority, code FROM widgets ORDER BY pk");
    ASSERT_EQ(rows.size(), 3u);
    const platform::Dictionary expected[] = {
        {{"pk", platform::Value("1")}, {"name", platform::Value("named")}, {"note", platform::Value("later")},
         {"priority", platform::Value("2")}},
        {{"pk", platform::Value("2")}, {"name", platform::Value("noted")}, {"note", platform::Value("")},
         {"priority", platform::Value("3")}, {"code", platform::Value("N")}},
        {{"pk", platform::Value("3")}, {"name", platform::Value("both")}, {"priority", platform::Value("0")}},
    };
    for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i], expected[i]) << "row " << i + 1;
}

// A column whose accessor is renamed is read through the new property by the next save.
TEST_F(RecordTest, ASaveReadsAColumnThroughItsRenamedAccessor) {
    auto first = std::make_shared<Widget>();
    first->setNote(std::string("own note"));
    first->setCode(std::string("A"));
    ASSERT_NE(first->save(), 0u);
    widgets_->renameColumnAccessor("note", "code");
    auto second = std::make_shared<Widget>();
    second->setNote(std::string("own note"));
    second->setCode(std::string("B"));
    ASSERT_NE(second->save(), 0u);
    auto rows = db_->findBySQL("SELECT note FROM widgets ORDER BY pk");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0]["note"], platform::Value("own note"));
    EXPECT_EQ(rows[1]["note"], platform::Value("B"));
}

TEST_F(RecordTest, InsertOfNothingFailsToPrepare) {
    auto memo = std::make_shared<Memo>();
    platform::Error error;
    platform::Console::startCapture();
    EXPECT_EQ(memo->save(&error), 0u);
    platform::Console::stopCapture();
    EXPECT_EQ(error.code(), PZErrorStatementFailed);
    EXPECT_EQ(memo->rowid(), 0u);
    memo->setBody(std::string("text"));
    EXPECT_NE(memo->save(), 0u);
}

TEST_F(RecordTest, FailedStepsAreFailedSaves) {
    auto first = std::make_shared<Widget>();
    first->setCode(std::string("A"));
    ASSERT_NE(first->save(), 0u);

    // An INSERT that breaks the unique code: 0, changes kept, nothing cached.
    auto second = std::make_shared<Widget>();
    second->setCode(std::string("A"));
    second->setName(std::string("second"));
    platform::Error error;
    EXPECT_EQ(second->save(&error), 0u);
    EXPECT_EQ(second->rowid(), 0u);
    EXPECT_TRUE(second->hasPropertyChanged("code"));
    EXPECT_TRUE(second->hasPropertyChanged("name"));
    EXPECT_EQ(widgets_->objectWithRowID(0), nullptr);
    EXPECT_EQ(widgets_->tableCache().count(), 1u);
    EXPECT_EQ(error.domain(), PZPlinkoraErrorDomain);
    EXPECT_NE(error.localizedDescription().find("UNIQUE constraint failed"), std::string::npos);
    EXPECT_NE(errorLogText().find("UNIQUE constraint failed"), std::string::npos);
    EXPECT_EQ(Widget::count(), 1u);

    // An UPDATE that breaks it: 0, changes kept.
    second->setCode(std::string("B"));
    ASSERT_NE(second->save(), 0u);
    second->setCode(std::string("A"));
    error = platform::Error();
    EXPECT_EQ(second->save(&error), 0u);
    EXPECT_TRUE(second->hasPropertyChanged("code"));
    EXPECT_TRUE(error);
    second->setCode(std::string("C"));
    EXPECT_EQ(second->save(), second->rowid());
}

// A delete a trigger skips without an error has not deleted: the record keeps
// its row and its place in the cache; a row already gone counts as deleted.
TEST_F(RecordTest, ADeleteThatKeepsTheRowIsAFailedDelete) {
    addRows(3);
    auto kept = Widget::findObjectWithID(2);
    ASSERT_NE(kept, nullptr);
    widgets_->executeSQL("CREATE TRIGGER keepWidgets BEFORE DELETE ON widgets BEGIN SELECT RAISE(IGNORE); END");
    EXPECT_FALSE(widgets_->deleteRecord(1));
    kept->destroy();
    EXPECT_EQ(kept->rowid(), 2u);
    EXPECT_EQ(Widget::findObjectWithID(2), kept);
    EXPECT_EQ(Widget::count(), 3u);
    EXPECT_NE(errorLogText().find("Deleting a row of widgets failed: the row was kept"), std::string::npos);

    widgets_->executeSQL("DROP TRIGGER keepWidgets");
    kept->destroy();
    EXPECT_EQ(kept->rowid(), 0u);
    EXPECT_EQ(Widget::count(), 2u);
    EXPECT_TRUE(widgets_->deleteRecord(2));   // already gone
}

// A save whose UPDATE reaches no row (skipped by a trigger, or the row
// deleted elsewhere) stored nothing: 0, the changes kept, the reason logged.
TEST_F(RecordTest, AnUpdateThatReachesNoRowIsAFailedSave) {
    addRows(2);
    auto first = Widget::findObjectWithID(1);
    auto second = Widget::findObjectWithID(2);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    widgets_->executeSQL("CREATE TRIGGER keepWidgets BEFORE UPDATE ON widgets BEGIN SELECT RAISE(IGNORE); END");
    first->setName(std::string("renamed"));
    platform::Error error;
    EXPECT_EQ(first->save(&error), 0u);
    EXPECT_TRUE(first->hasPropertyChanged("name"));
    EXPECT_NE(error.localizedDescription().find("Updating a row of widgets failed: no row was changed"),
              std::string::npos);
    EXPECT_NE(errorLogText().find("no row was changed"), std::string::npos);
    widgets_->executeSQL("DROP TRIGGER keepWidgets");
    EXPECT_EQ(first->save(), 1u);
    EXPECT_FALSE(first->hasPropertyChanged("name"));

    widgets_->executeSQL("DELETE FROM widgets WHERE pk=2");
    second->setName(std::string("gone"));
    EXPECT_EQ(second->save(), 0u);
    EXPECT_TRUE(second->hasPropertyChanged("name"));
    EXPECT_EQ(Widget::count(), 1u);
}

TEST_F(RecordTest, OneObjectPerRow) {
    addRows(3);
    auto all = Widget::findAll();
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(Widget::findAll(), all);
    EXPECT_EQ(Widget::objectWithRowID(2), all[1]);
    EXPECT_EQ(Widget::findObjectWithID(3), all[2]);
    EXPECT_EQ(widgets_->tableCache().count(), 3u);

    // A custom SELECT with pk reuses the cached objects without overwriting
    // their columns, and hands them the computed values.
    all[0]->setName(std::string("unsaved"));
    auto listed = widgets_->findBySQL("SELECT pk,name, 'Later' AS sortGroup1, '2.5' AS group1SortValue FROM widgets ORDER BY pk");
    ASSERT_TRUE(listed);
    ASSERT_EQ(listed->size(), 3u);
    EXPECT_EQ((*listed)[0], all[0]);
    EXPECT_EQ(all[0]->name(), std::optional<std::string>("unsaved"));
    EXPECT_EQ(all[0]->sortGroup1(), std::optional<std::string>("Later"));
    EXPECT_DOUBLE_EQ(all[0]->group1SortValue(), 2.5);

    // Without pk every row becomes a record through its row values.
    auto noKey = widgets_->findBySQL("SELECT name, note FROM widgets ORDER BY name");
    ASSERT_TRUE(noKey);
    EXPECT_EQ(noKey->size(), 3u);
    EXPECT_EQ(widgets_->findBySQL("SELECT bad FROM widgets"), std::nullopt);
}

TEST_F(RecordTest, ATableKeyedByIdKeepsOneObjectPerRow) {
    auto gadget = std::make_shared<Gadget>();
    gadget->setPk(555);   // a plain column here, not the key
    std::uint32_t rowid = gadget->save();
    ASSERT_EQ(rowid, 1u);
    EXPECT_EQ(Gadget::findAll().front(), gadget);
    EXPECT_EQ(Gadget::findObjectWithID(1), gadget);
    EXPECT_EQ(gadget->pk(), 555);
    auto byKey = Gadget::recordTable()->find("pk=555");
    ASSERT_TRUE(byKey);
    EXPECT_EQ(*byKey, std::vector<std::shared_ptr<DBModelObject>>{gadget});
}

TEST_F(RecordTest, NonHydratedFindGivesEveryRow) {
    addRows(4);
    // No record of these rows is cached yet: each gets an empty record,
    // cached and queued for loading; none is left out.
    auto found = widgets_->find("priority=2");
    ASSERT_TRUE(found);
    ASSERT_EQ(found->size(), 4u);
    EXPECT_FALSE((*found)[0]->isHydrated());
    EXPECT_EQ(widgets_->tableCache().hydrationQueueCount(), 4u);
    EXPECT_EQ(Widget::objectWithRowID(1), (*found)[0]);
    auto widget = std::static_pointer_cast<Widget>((*found)[3]);
    EXPECT_EQ(widget->name(), std::optional<std::string>("w3"));   // loaded on first use
    EXPECT_TRUE(widget->isHydrated());

    // A second find answers the same objects.
    EXPECT_EQ(*widgets_->find("priority=2"), *found);
    EXPECT_EQ(widgets_->find("no_such_column=1"), std::nullopt);
}

TEST_F(RecordTest, LazyLoading) {
    addRows(2);
    // A record for a row that does not exist: empty values, never loaded.
    auto ghost = Widget::objectWithRowID(99);
    EXPECT_EQ(ghost->name(), std::nullopt);
    EXPECT_EQ(ghost->priority(), 0);
    EXPECT_FALSE(ghost->isHydrated());

    // A SELECT of some columns leaves the record not loaded; a later getter loads the rest.
    auto partial = widgets_->findBySQL("SELECT pk, name FROM widgets WHERE pk=1");
    ASSERT_EQ(partial->size(), 1u);
    auto widget = std::static_pointer_cast<Widget>(partial->front());
    EXPECT_FALSE(widget->isHydrated());
    EXPECT_EQ(widget->note(), std::optional<std::string>("note"));
    EXPECT_TRUE(widget->isHydrated());
    EXPECT_EQ(widget->duedate(), std::optional<platform::Date>(platform::Date{1300000000}));

    // As many result columns as the table has, but not all of its columns: not loaded.
    auto aliased = widgets_->findBySQL(
        "SELECT pk,name,note,priority,rating,starred,duedate,startdate,owner_id,'x' AS sortGroup1 FROM widgets WHERE pk=2");
    ASSERT_EQ(aliased->size(), 1u);
    EXPECT_EQ(widgets_->columnCount(), 10u);
    EXPECT_FALSE(aliased->front()->isHydrated());
    widgets_->tableCache().removeDBObjectWithID(2);

    // A change made before the record loaded survives the load and is saved.
    auto other = Widget::objectWithRowID(2);
    other->setName(std::string("changed first"));
    EXPECT_EQ(other->note(), std::optional<std::string>("note"));   // loads the row
    EXPECT_EQ(other->name(), std::optional<std::string>("changed first"));
    EXPECT_TRUE(other->hasPropertyChanged("name"));
    EXPECT_EQ(other->save(), 2u);
    EXPECT_EQ(nameInFile(2), "changed first");

    // clearIsDetailHydrated makes the next getter load again.
    db_->executeSQL("UPDATE widgets SET note='fresh' WHERE pk=2");
    other->clearIsDetailHydrated();
    EXPECT_EQ(other->note(), std::optional<std::string>("fresh"));
}

TEST_F(RecordTest, SettersCompareTheStoredValue) {
    addRows(1);
    auto widget = Widget::findObjectWithID(1);
    std::string same = "w0";
    widget->setName(same);   // equal text, another string
    widget->setPriority(2);
    EXPECT_FALSE(widget->needsSaving());
    widget->setName(std::nullopt);   // nothing in place of a text is a change
    EXPECT_TRUE(widget->hasPropertyChanged("name"));
    widget->setPriority(9);   // the record's own setter rules apply
    EXPECT_EQ(widget->priority(), 3);
    EXPECT_TRUE(widget->setValueForKey("priority", platform::Value("-5")));
    EXPECT_EQ(widget->priority(), -1);
    EXPECT_FALSE(widget->setValueForKey("nonexistent", platform::Value(1)));
    EXPECT_TRUE(widget->hasAnyPropertyInSetChanged({"x", "priority"}));
    EXPECT_FALSE(widget->hasAnyPropertyInSetChanged({"x", "note"}));
}

// A destroyed record stays deleted: saving it again (say, the write-back of
// a sync that had it on its way) writes nothing. A copy of it is a new record.
TEST_F(RecordTest, ADestroyedRecordIsNotWrittenAgain) {
    addRows(2);
    auto widget = Widget::findObjectWithID(2);
    widget->destroy();
    EXPECT_TRUE(widget->isDestroyed());
    EXPECT_EQ(widget->rowid(), 0u);
    EXPECT_EQ(widgets_->objectWithRowID(2), nullptr);
    EXPECT_EQ(Widget::count(), 1u);
    EXPECT_EQ(widget->name(), std::optional<std::string>("w1"));   // the object keeps its values
    widget->setNote(std::string("back"));
    EXPECT_EQ(widget->save(), 0u);
    EXPECT_EQ(widget->rowid(), 0u);
    EXPECT_EQ(Widget::count(), 1u);

    auto copy = std::static_pointer_cast<Widget>(widget->copy());
    EXPECT_FALSE(copy->isDestroyed());
    EXPECT_EQ(copy->save(), 3u);
    EXPECT_EQ(nameInFile(3), "w1");
}

TEST_F(RecordTest, CountsMaximaAndDeletes) {
    addRows(3);
    EXPECT_EQ(widgets_->countWithConditions(""), 3u);
    EXPECT_EQ(widgets_->countWithConditions("name='w1'"), 1u);
    EXPECT_EQ(widgets_->maximumValueForColumn("pk"), 3);
    EXPECT_EQ(widgets_->maximumValueForColumn(""), 0);
    EXPECT_EQ(widgets_->maximumValueForColumn("code"), 0);   // a NULL maximum reads 0
    auto kept = Widget::findObjectWithID(1);
    widgets_->deleteRecord(1);
    EXPECT_EQ(Widget::count(), 2u);
    EXPECT_EQ(kept->name(), std::optional<std::string>("w0"));
    EXPECT_EQ(Widget::findObjectWithID(1), nullptr);
    EXPECT_EQ(Widget::findObjectWithID(0), nullptr);
    auto sorted = Widget::findAllSortedBy("name DESC");
    ASSERT_EQ(sorted.size(), 2u);
    EXPECT_EQ(sorted[0]->name(), std::optional<std::string>("w2"));
}

TEST_F(RecordTest, HydrationThreadLoadsQueuedRecords) {
    addRows(300);   // more than two batches of rows handed over
    std::vector<std::shared_ptr<Widget>> empty;
    for (std::uint32_t i = 1; i <= 300; ++i) empty.push_back(Widget::objectWithRowID(i));
    EXPECT_EQ(widgets_->tableCache().hydrationQueueCount(), 300u);
    widgets_->hydrateCache();
    // The thread reads the rows; the main thread loads the records from them.
    EXPECT_TRUE(platform::RunLoop::main().runUntil([&] {
        return std::all_of(empty.begin(), empty.end(), [](const auto& widget) { return widget->isHydrated(); });
    }));
    widgets_->tableCache().stopCaching();   // waits for the thread's end
    EXPECT_EQ(widgets_->tableCache().hydrationQueueCount(), 0u);
    for (std::size_t i = 0; i < empty.size(); ++i) EXPECT_EQ(empty[i]->name(), "w" + std::to_string(i));
    EXPECT_FALSE(empty.front()->needsSaving());
    EXPECT_EQ(Widget::lastPriorityThread(), "main");
}

TEST_F(RecordTest, GettersAndFindsRunWhileTheThreadLoads) {
    addRows(300);
    std::vector<std::shared_ptr<Widget>> empty;
    for (std::uint32_t i = 1; i <= 300; ++i) empty.push_back(Widget::objectWithRowID(i));
    widgets_->hydrateCache();
    // Newest first in the queue, the thread takes the oldest: both ends meet.
    for (std::size_t i = empty.size(); i-- > 0;) {
        EXPECT_EQ(empty[i]->name(), std::optional<std::string>("w" + std::to_string(i)));
        if (i % 50 == 0) {
            auto listed = widgets_->findBySQL("SELECT " + widgets_->columnListString() + " FROM widgets WHERE pk > 250");
            ASSERT_TRUE(listed);
            EXPECT_EQ(listed->size(), 50u);
        }
    }
    widgets_->tableCache().stopCaching();
    for (const auto& widget : empty) EXPECT_TRUE(widget->isHydrated());
}

TEST_F(RecordTest, DestroyAllFlushesTheCacheAfterTheThreadEnds) {
    addRows(200);
    for (std::uint32_t i = 1; i <= 200; ++i) Widget::objectWithRowID(i);
    const void* flushed = nullptr;
    platform::NotificationCenter::defaultCenter().addObserver(
        CacheFlushed, nullptr, [&](const platform::Notification& n) { flushed = n.object; });
    widgets_->hydrateCache();
    Widget::destroyAll();
    EXPECT_TRUE(widgets_->cacheIsEmpty());
    EXPECT_EQ(widgets_->tableCache().hydrationQueueCount(), 0u);
    EXPECT_EQ(Widget::count(), 0u);
    EXPECT_EQ(flushed, &widgets_->tableCache());
}

TEST_F(RecordTest, DeletesThatFailAnswerNoAndLeaveTheRecordAsStored) {
    addRows(3);
    auto kept = Widget::findObjectWithID(2);
    ASSERT_TRUE(kept);
    db_->executeSQL("CREATE TRIGGER keepWidgets BEFORE DELETE ON widgets BEGIN SELECT RAISE(ABORT, 'kept'); END");

    // One record: its row id stays, it is still cached and can still be saved.
    kept->destroy();
    EXPECT_EQ(kept->rowid(), 2u);
    EXPECT_EQ(Widget::findObjectWithID(2), kept);
    kept->setNote(std::string("still here"));
    EXPECT_EQ(kept->save(nullptr), 2u);
    // The whole table (the cache is emptied either way).
    EXPECT_FALSE(Widget::destroyAll());
    EXPECT_EQ(Widget::count(), 3u);
    kept = Widget::findObjectWithID(2);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->note(), "still here");

    db_->executeSQL("DROP TRIGGER keepWidgets");
    kept->destroy();
    EXPECT_EQ(kept->rowid(), 0u);
    EXPECT_FALSE(Widget::findObjectWithID(2));
    EXPECT_TRUE(Widget::destroyAll());
    EXPECT_EQ(Widget::count(), 0u);
}

class Listener : public DBModelObjectObserver {
public:
    explicit Listener(bool removeSelf = false) : removeSelf_(removeSelf) {}
    void dbObjectDidChange(DBModelObject& object) override {
        ++told;
        if (removeSelf_) object.removeObserver(this);
    }
    int told = 0;

private:
    bool removeSelf_;
};

TEST_F(RecordTest, ObserversMayLeaveWhileBeingTold) {
    auto widget = std::make_shared<Widget>();
    Listener stays, leaves(true);
    widget->addObserver(&stays);
    widget->addObserver(&leaves);
    widget->notifyObserversOfChange();
    EXPECT_EQ(stays.told, 1);
    EXPECT_EQ(leaves.told, 1);
    EXPECT_EQ(widget->observers().size(), 1u);

    // Added back later, it stays through the next round.
    Listener returns;
    widget->addObserver(&returns);
    widget->notifyObserversOfChange();
    widget->removeObserver(&returns);
    widget->addObserver(&returns);
    widget->notifyObserversOfChange();
    EXPECT_EQ(returns.told, 2);
    EXPECT_EQ(widget->observers().count(&returns), 1u);
}

TEST_F(RecordTest, EqualityCopiesAndDescription) {
    auto a = std::make_shared<Widget>();
    auto b = std::make_shared<Widget>();
    EXPECT_TRUE(a->isEqual(*b));   // both unsaved
    a->setRowid(3);
    b->setRowid(4);
    auto memoA = std::make_shared<Memo>();
    auto memoB = std::make_shared<Memo>();
    memoA->setRowid(3);
    memoB->setRowid(4);
    EXPECT_FALSE(memoA->isEqual(*memoB));
    b->setRowid(3);
    a->setName(std::string("x"));
    b->setName(std::string("y"));
    EXPECT_FALSE(a->isEqual(*b));   // titled records compare names too
    b->setName(std::string("x"));
    EXPECT_TRUE(a->isEqual(*b));
    EXPECT_EQ(a->hash(), 33u);

    a->setNote(std::string("a note"));
    auto copy = std::dynamic_pointer_cast<Widget>(a->copy());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->rowid(), 3u);
    EXPECT_EQ(copy->note(), std::optional<std::string>("a note"));
    EXPECT_EQ(copy->modifiedProperties(), a->modifiedProperties());

    auto fresh = std::make_shared<Widget>();
    fresh->setName(std::string(50, 'n'));
    std::string text = fresh->description();
    EXPECT_NE(text.find("\nwidgets <"), std::string::npos) << text;
    EXPECT_NE(text.find("  rowid = 0,\n"), std::string::npos) << text;
    EXPECT_NE(text.find("**name            = '" + std::string(40, 'n') + "\u2026',\n"), std::string::npos) << text;
    EXPECT_NE(text.find("  duedate         = (null),\n"), std::string::npos) << text;
    auto unloaded = Widget::objectWithRowID(40);
    EXPECT_NE(unloaded->description().find("  Not hydreated!\n"), std::string::npos);
}

}  // namespace
