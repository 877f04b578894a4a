// The recently used groups on a real database file: the five most recent
// per kind, reuse, the top-up from the store, archived and deleted groups,
// tags leaving with the tag index, clearing, a stack whose check fails, and
// stored stacks that cannot be read.

#include <gtest/gtest.h>

#include <random>

#include "navigation/MostRecentlyUsedPrefs.hpp"
#include "platform/UserDefaults.hpp"
#include "shell/PZPrefs.hpp"
#include "shell/UserObjects.hpp"
#include "store/Folder.hpp"
#include "store/Goal.hpp"
#include "tests/store/TaskFixture.hpp"

using platform::Array;
using platform::Value;

namespace {

// The last key has a small r in its middle. Keys are looked up exactly as written, so tidying the
// spelling would make the loops below look at a key that nothing writes.
const char* const kAllKeys[] = {"MostRecentlyUsedFolders",   "MostRecentlyUsedContexts", "MostRecentlyUsedGoals",
                                "MostRecentlyUsedLocations", "MostRecentlyUsedTags",     "MostrecentlyUsedSavedSearch"};

// The object under test is shared by the whole process, so each test starts and ends by resetting
// it; otherwise stacks held from one test would show up in the next.
class MostRecentlyUsedPrefsTest : public TaskFixture {
protected:
    // The reset makes the shared object forget its held stacks, so that its next read starts from
    // what is stored. It comes after the base set-up, which prepares the store that read goes to.
    void SetUp() override {
        TaskFixture::SetUp();
        recent().reset();
    }
    // Worker threads are joined first, so that none is still using the shared object or the
    // database while these are taken down.
    void TearDown() override {
        platform::WorkerThread::cancelAndJoinAll();
        recent().reset();
        TaskFixture::TearDown();
    }
    static MostRecentlyUsedPrefs& recent() { return MostRecentlyUsedPrefs::sharedObject(); }

    // Makes and saves a group of class G and returns its row id, narrowed to the width the
    // recently used calls take. The archived mark is set before the save, so the stored row
    // carries it from the start.
    template <class G>
    static std::int32_t group(const std::string& name, bool archived = false) {
        auto g = G::groupWithName(name);
        g->setArchived(archived);
        return static_cast<std::int32_t>(g->save());
    }
    static std::int32_t folder(const std::string& name, bool archived = false) { return group<Folder>(name, archived); }
    static std::int32_t goal(const std::string& name, bool archived = false) { return group<Goal>(name, archived); }

    // Uses a group a minute after the previous use.
    void use(std::int32_t listType, std::int32_t id) {
        // Stacks are ordered by the time of last use. Without this step two uses would carry the
        // same time on the test's clock and their order would prove nothing.
        clock().advance(60);
        recent().setUsedGroupOfType(listType, id);
    }
    void useTag(const std::string& title) {
        clock().advance(60);
        recent().setUsedTag(title);
    }
    static Array ids(std::initializer_list<std::int32_t> list) {
        Array out;
        for (std::int32_t id : list) out.emplace_back(id);
        return out;
    }
    static Array titles(std::initializer_list<const char*> list) {
        Array out;
        for (const char* t : list) out.emplace_back(t);
        return out;
    }
    // Reads the stack from the user defaults, not the one held in memory. A missing or unreadable
    // stack gives an empty list just as an empty one does, so tests that must tell these apart
    // call stackForKey themselves.
    static std::vector<std::int32_t> storedIDs(const char* key) {
        std::vector<std::int32_t> out;
        for (const UsedItem& item : MostRecentlyUsedPrefs::stackForKey(key).value_or(std::vector<UsedItem>()))
            out.push_back(item.rowid());
        return out;
    }
};

TEST_F(MostRecentlyUsedPrefsTest, ASixthFolderDropsTheLeastRecentlyUsed) {
    std::vector<std::int32_t> f;
    for (int i = 1; i <= 6; ++i) f.push_back(folder("Folder " + std::to_string(i)));
    // f[0] is used first and f[5] last, a minute apart, so with room for five it is f[0] that
    // falls out. Each use also stores the stack, as no separate save is made before the check
    // below.
    for (std::int32_t id : f) use(1, id);

    EXPECT_EQ(storedIDs("MostRecentlyUsedFolders"), (std::vector<std::int32_t>{f[5], f[4], f[3], f[2], f[1]}));
    EXPECT_EQ(recent().mostRecentlyUsedGroupsOfType(1), ids({f[5], f[4], f[3], f[2], f[1]}));
    // The notebook's folders share the stack.
    EXPECT_EQ(recent().mostRecentlyUsedGroupsOfType(4097), ids({f[5], f[4], f[3], f[2], f[1]}));
}

TEST_F(MostRecentlyUsedPrefsTest, ReusingAGroupMovesItFirstAndCountsWithoutGrowingTheStack) {
    std::int32_t a = folder("A"), b = folder("B"), c = folder("C");
    use(1, a);
    use(1, b);
    use(4097, c);
    // The uses run a, b, c, a. The second use of a raises its count to 2 and makes it the latest,
    // which gives a, c, b. It came under type 1 the first time and 4097 now, yet both count on one
    // entry.
    use(4097, a);

    auto held = recent().heldStack("MostRecentlyUsedFolders");
    ASSERT_EQ(held.size(), 3u);
    EXPECT_EQ(held[0].rowid(), a);
    EXPECT_EQ(held[0].usedCount(), 2);
    EXPECT_EQ(held[1].rowid(), c);
    EXPECT_EQ(held[2].rowid(), b);
    EXPECT_EQ(held[2].usedCount(), 1);
    EXPECT_EQ(storedIDs("MostRecentlyUsedFolders"), (std::vector<std::int32_t>{a, c, b}));
}

TEST_F(MostRecentlyUsedPrefsTest, AShortStackIsToppedUpInTheStoresOrderWithoutBeingStored) {
    std::vector<std::int32_t> f;
    for (int i = 0; i < 10; ++i) f.push_back(folder("Folder " + std::to_string(i)));
    use(1, f[7]);
    use(1, f[2]);
    use(1, f[9]);

    // Three folders are held, so two places are free. The store lists Folder 0, Folder 1, Folder 2
    // and so on, and the first two not yet in the stack are f[0] and f[1]; they follow the used
    // ones.
    EXPECT_EQ(recent().mostRecentlyUsedGroupsOfType(1), ids({f[9], f[2], f[7], f[0], f[1]}));
    EXPECT_EQ(storedIDs("MostRecentlyUsedFolders"), (std::vector<std::int32_t>{f[9], f[2], f[7]}));

    // With folders sorted by hand the store's order is the hand-made one.
    PlinkoraDB::sharedDB().executeSQL("UPDATE folders SET ord=" + std::to_string(100) + "-pk");
    // An order of 100 minus the row id turns the list round: Folder 9, 8, 7, 6. Since 9 and 7 are
    // in the stack already, the two free places go to 8 and 6.
    PZPrefs::setFolderManualSorting(true);
    // Forgets the held stack, so the next read begins with the three stored folders and has two
    // places to fill again.
    recent().reset();
    EXPECT_EQ(recent().mostRecentlyUsedGroupsOfType(1), ids({f[9], f[2], f[7], f[8], f[6]}));
}

TEST_F(MostRecentlyUsedPrefsTest, ArchivedGoalsAndDeletedGroupsDisappearAndAreNotAddedBack) {
    std::int32_t archivedEarly = goal("Aardvark", true);   // first in the store, never used
    std::int32_t g1 = goal("Garden"), g2 = goal("Health"), g3 = goal("Money");
    use(3, g1);
    use(3, g2);
    use(3, g3);
    auto health = Goal::findObjectWithID(static_cast<std::uint32_t>(g2));
    // The goal is archived through the store after its use, and the recently used object is not
    // told. It has to find out when it next checks its stack.
    health->setArchived(true);
    health->save();

    auto read = recent().mostRecentlyUsedGroupsOfType(3);
    // Two of the four goals remain although there is room for five: the top-up must bring back
    // neither Health, just dropped, nor Aardvark, which was archived all along.
    EXPECT_EQ(read, ids({g3, g1}));
    (void)archivedEarly;

    // A deleted folder goes as well.
    std::int32_t kept = folder("Kept"), gone = folder("Gone"), archived = folder("Old", true);
    use(1, kept);
    use(1, gone);
    use(1, archived);
    Folder::findObjectWithID(static_cast<std::uint32_t>(gone))->destroy();
    EXPECT_EQ(recent().mostRecentlyUsedGroupsOfType(1), ids({kept}));
}

TEST_F(MostRecentlyUsedPrefsTest, IdZeroAndUnknownTypesChangeNothing) {
    std::int32_t a = folder("A");
    recent().setUsedGroupOfType(1, 0);
    recent().setUsedGroupOfType(10, a);    // tags go by title
    recent().setUsedGroupOfType(999, a);
    recent().setUsedGroupOfType(100, a);
    // A null object means that no stack was written at all, which is stricter than finding an
    // empty one.
    for (const char* key : kAllKeys) EXPECT_TRUE(platform::UserDefaults::standard().objectForKey(key).isNull()) << key;
    // An unknown type gives no value, which differs from the empty array a known type gives when
    // it has no groups.
    EXPECT_FALSE(recent().mostRecentlyUsedGroupsOfType(999));
    EXPECT_FALSE(recent().mostRecentlyUsedGroupsOfType(0));
}

TEST_F(MostRecentlyUsedPrefsTest, ClearAllStoresAnEmptyArchivedStackUnderEveryKey) {
    std::int32_t a = folder("A");
    use(1, a);
    useTag("home");
    recent().clearAll();
    for (const char* key : kAllKeys) {
        auto data = platform::UserDefaults::standard().dataForKey(key);
        // The bytes must be there: an empty stack is stored as an archive with no items, not by
        // removing the key or storing empty data.
        ASSERT_TRUE(data && !data->bytes.empty()) << key;
        auto stack = MostRecentlyUsedPrefs::stackForKey(key);
        ASSERT_TRUE(stack) << key;
        EXPECT_TRUE(stack->empty()) << key;
    }

    // Leaving the account empties them too.
    use(1, a);
    EXPECT_EQ(storedIDs("MostRecentlyUsedFolders").size(), 1u);
    PZPrefs::resetPreferences();
    EXPECT_TRUE(storedIDs("MostRecentlyUsedFolders").empty());
    // The held stack has to go together with the stored one, or the next use would write the old
    // folder back.
    EXPECT_TRUE(recent().heldStack("MostRecentlyUsedFolders").empty());
}

TEST_F(MostRecentlyUsedPrefsTest, TagsAreToppedUpFromTheIndexAndLeaveWithTheRebuild) {
    // Three rows give four tags, as "home, errands" is split at the comma.
    for (const char* tags : {"work", "home, errands", "garden"}) {
        db_->executeSQL(std::string("INSERT INTO tasks (title, tag) VALUES ('t', '") + tags + "')");
    }
    Tag::rebuildTagList();   // posts the rebuild notification on this, the main, thread
    runUntilIdle();
    // The rebuild topped the empty stack up with the index's tags.
    EXPECT_EQ(recent().heldStack("MostRecentlyUsedTags").size(), 4u);

    // Also empties the held stack that the rebuild has just topped up, so garden and home are the
    // only tags with a use of their own.
    recent().clearAll();
    useTag("garden");
    useTag("home");
    // Tags added by a read count as used now, so they come first; nothing is stored.
    clock().advance(60);
    // Garden was used at minute one, home at minute two, and the read at minute three adds errands
    // and work with that same time. The tie between these two leaves them in alphabetical order.
    EXPECT_EQ(recent().mostRecentlyUsedGroupsOfType(10), titles({"errands", "work", "home", "garden"}));
    EXPECT_EQ(MostRecentlyUsedPrefs::stackForKey("MostRecentlyUsedTags")->size(), 2u);

    // No other row carries garden, so the rebuilt index loses it and keeps errands, home and work.
    db_->executeSQL("UPDATE tasks SET tag='' WHERE tag='garden'");
    Tag::rebuildTagList();
    runUntilIdle();
    auto held = recent().heldStack("MostRecentlyUsedTags");
    std::vector<std::string> heldTitles;
    for (const UsedItem& item : held) heldTitles.push_back(item.title().value_or(""));
    EXPECT_EQ(std::count(heldTitles.begin(), heldTitles.end(), "garden"), 0);
    // Home is both in the stack and in the index; topping up must not enter it twice.
    EXPECT_EQ(std::count(heldTitles.begin(), heldTitles.end(), "home"), 1);
    EXPECT_EQ(held.size(), 3u);
}

TEST_F(MostRecentlyUsedPrefsTest, TheFirstReadOfTheTagsBuildsTheIndexAndHearsItsRebuildWithoutWaitingOnItself) {
    db_->executeSQL("INSERT INTO tasks (title, tag) VALUES ('t', 'work, home')");
    Tag::resetIndex();   // not built yet: the read below builds it, and the rebuild is announced at once
    recent().reset();
    // The read builds the index, and the rebuild's notification comes back into the same object on
    // the same thread while that read is still under way. A lock that cannot be taken twice would
    // show here as a hang, not as a failed expectation.
    EXPECT_EQ(recent().mostRecentlyUsedGroupsOfType(10), titles({"home", "work"}));
    useTag("home");
    Tag::resetIndex();
    EXPECT_EQ(recent().mostRecentlyUsedGroupsOfType(10).value_or(Array()).size(), 2u);
}

TEST_F(MostRecentlyUsedPrefsTest, AStackWhoseCheckFailsStartsOverAndTheOthersStay) {
    std::int32_t f = folder("Kept");
    std::int32_t g = goal("Lost");
    use(1, f);
    use(3, g);
    // With its table gone, the goals stack cannot be checked against the store, while the folders
    // table still answers.
    db_->executeSQL("DROP TABLE goals");

    // The failed check gives an empty array, not a missing value, and the lines below show that
    // the stored stack was replaced by an empty one as well.
    EXPECT_EQ(recent().mostRecentlyUsedGroupsOfType(3), Array());
    auto stored = MostRecentlyUsedPrefs::stackForKey("MostRecentlyUsedGoals");
    ASSERT_TRUE(stored);
    EXPECT_TRUE(stored->empty());
    EXPECT_EQ(recent().mostRecentlyUsedGroupsOfType(1), ids({f}));
    EXPECT_EQ(storedIDs("MostRecentlyUsedFolders"), (std::vector<std::int32_t>{f}));
}

// A clock that goes back a second at every reading.
class SlippingClock : public platform::Clock {
public:
    explicit SlippingClock(double start) : now_(start) {}
    // Steps back before it answers, so the first reading is start - 1, the second start - 2. The
    // field is mutable because the reading is const.
    double now() const override { return now_ = now_ - 1; }
    double monotonic() const override { return 1000; }

private:
    mutable double now_;
};

TEST_F(MostRecentlyUsedPrefsTest, ASortReadsTheClockOnceSoItsOrderIsConsistent) {
    // Items used a fraction of a second apart; a clock read per comparison
    // would see some of them in the future part-way through the sort, and
    // order them by readings that contradict each other.
    const double start = clock().now();
    std::vector<UsedItem> items;
    std::mt19937 random(7);
    std::vector<int> offsets(60);
    for (int i = 0; i < 60; ++i) offsets[static_cast<std::size_t>(i)] = i;
    std::shuffle(offsets.begin(), offsets.end(), random);
    for (int offset : offsets) {
        UsedItem item = UsedItem::usedItemWithID(offset + 1);
        // Offset 0 was used at start - 2 and offset 59 at start - 16.75, so a lower id means a
        // later use and the sorted ids run from 1 to 60. A single reading, at start - 1, has all
        // of them in the past; from the third reading on, some would lie in the future.
        item.setLastUsed(platform::Date{start - 2 - offset * 0.25});
        items.push_back(item);
    }
    auto manual = platform::Clock::sharedPtr();
    platform::Clock::setShared(std::make_shared<SlippingClock>(start));
    UsedItem::sortUsedItems(items);
    // The fixture's clock is put back before anything is checked, so the slipping one does not
    // reach the tear-down.
    platform::Clock::setShared(manual);
    for (std::size_t i = 0; i < items.size(); ++i) EXPECT_EQ(items[i].rowid(), static_cast<std::int32_t>(i + 1));
}

TEST_F(MostRecentlyUsedPrefsTest, UnreadableStoredStacksAreEmptyAndNeverBreakTheReader) {
    std::int32_t a = folder("A"), b = folder("B");
    use(1, a);
    use(1, b);
    const std::vector<std::uint8_t> valid =
        platform::UserDefaults::standard().dataForKey("MostRecentlyUsedFolders")->bytes;

    std::mt19937 random(99);
    // Three kinds of damage take turns: a valid archive cut short, one with a few bytes changed,
    // and pure noise. The fixed seed repeats the same rounds on each run.
    for (int round = 0; round < 1500; ++round) {
        std::vector<std::uint8_t> bytes = valid;
        if (round % 3 == 0) {
            // The remainder is below the old size, so the archive really loses bytes, and may lose
            // all of them.
            bytes.resize(random() % bytes.size());
        } else if (round % 3 == 1) {
            // The mask runs from 1 to 255 and is never 0, so each step changes the byte it hits.
            for (int n = 1 + static_cast<int>(random() % 3); n > 0; --n) bytes[random() % bytes.size()] ^= static_cast<std::uint8_t>(1 + random() % 255);
        } else {
            bytes.assign(random() % 120, 0);
            for (auto& x : bytes) x = static_cast<std::uint8_t>(random());
        }
        platform::UserDefaults::standard().setObject("MostRecentlyUsedFolders", Value(platform::Data{bytes}));
        recent().reset();
        auto decoded = UserObjects::unarchiveArray<UsedItem>(platform::Data{bytes});
        // Damage may still leave a readable archive, so the expected size comes from decoding the
        // same bytes directly. Empty or undecodable bytes count as no items.
        std::size_t expected = bytes.empty() || !decoded ? 0 : decoded->size();
        EXPECT_EQ(recent().heldStack("MostRecentlyUsedFolders").size(), expected) << "round " << round;
        // Reading checks whatever was read against the store.
        auto read = recent().mostRecentlyUsedGroupsOfType(1);
        ASSERT_TRUE(read);
        EXPECT_LE(read->size(), MostRecentlyUsedPrefs::kLimit);
    }

    // An archive of another class, under a key of its own, gives an empty stack.
    UserObjects::setIndexPath({1, 2}, "MostRecentlyUsedContexts");
    recent().reset();
    EXPECT_TRUE(recent().heldStack("MostRecentlyUsedContexts").empty());
}

}  // namespace
