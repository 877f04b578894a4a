// Tag texts and the tag index on a real file: the normal form, the counts of
// a rebuild, the incremental update, the tag filter clean-up, and rebuild
// requests on a worker thread.

#include <gtest/gtest.h>

#include <atomic>

#include "TaskFixture.hpp"
#include "app/PZPlinkoraSingleton.hpp"
#include "shell/PZPrefs.hpp"
#include "store/TagText.hpp"

namespace {

// The text is cut at the commas, each piece is trimmed, empty pieces are dropped, and a piece
// equal to an earlier one apart from case is dropped too. Here the pieces are "Work", "work",
// "home" and two empty ones, so "Work, home" remains, in the first spelling and joined by a comma
// and one space.
TEST(TagTextTest, NormalFormAppendRemoveContains) {
    const std::string normal = tagStringByNormalizingAndRemovingDuplicateTags(" Work,work , home,,  ");
    EXPECT_EQ(normal, "Work, home");
    struct Case {
        std::string text, expected;
    };
    // Trimming covers tabs, line ends, the no-break space and the ideographic space, and case is
    // folded beyond ASCII, so the three spellings of "Été" are one tag.
    const Case cases[] = {
        {"", ""},
        {" , ,\n", ""},
        {"a,\tb\r\n,A", "a, b"},
        {"Été, été,ÉTÉ", "Été"},
        {"  solo\t", "solo"},
        {"\u3000Bob's\u00A0", "Bob's"},
        {"\n", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(tagStringByNormalizingAndRemovingDuplicateTags(c.text), c.expected) << c.text;
    // The tag is already there in another case: the text keeps its own spelling and does not grow.
    EXPECT_EQ(tagStringByAppendingTag(normal, "Home"), "Work, home");
    EXPECT_EQ(tagStringByAppendingTag("", "new "), "new");
    EXPECT_EQ(tagStringByRemovingTag(normal, " HOME "), "Work");
    EXPECT_TRUE(tagStringContainsTag("a, Work ,b", " work"));
    // Whole tags are compared, so "work" does not match the start of "Workshop". The empty piece
    // in "a,,b" is no tag either, so an empty title is not found in it.
    EXPECT_FALSE(tagStringContainsTag("a, Workshop", "work"));
    EXPECT_FALSE(tagStringContainsTag("a,,b", ""));
}

class TagTest : public TaskFixture {
protected:
    // Writes the row with plain SQL, not through a Task's save, so the tests decide when the index
    // learns of it. A `completed` of 0 means an open task, any moment a finished one.
    std::uint32_t addTask(const std::string& tag, bool completed = false, int assignedUser = 0) {
        return insertRow("INSERT INTO tasks (title, tag, completed, assignedUserID) VALUES ('t', '" + tag + "', " +
                         (completed ? "1700000000" : "0") + ", " + std::to_string(assignedUser) + ")");
    }
    std::shared_ptr<Tag> tag(const std::string& title) { return Tag::findTagWithTitle(title); }
};

TEST_F(TagTest, RebuildCountsOpenTasksOncePerTask) {
    addTask("Work");
    addTask("work, Home, WORK");
    addTask("Old", true);                 // completed: not counted
    addTask("Home, Theirs", false, 3);    // another user's: counted, not displayed
    addTask(" , ,");                      // only separators
    auto all = Tag::findAllTags();        // the first look-up builds the index
    ASSERT_EQ(all.size(), 3u);
    // Title order, not the order in which the rows bring the tags (Work, Home, Theirs).
    EXPECT_EQ(all[0]->title(), "Home");
    EXPECT_EQ(all[1]->title(), "Theirs");
    EXPECT_EQ(all[2]->title(), "Work");   // the first spelling met
    // The first two tasks count, the second one once although it names the tag twice.
    EXPECT_EQ(tag("work")->num(), 2u);
    EXPECT_EQ(tag("work")->displayed(), 2u);
    // Home is on the second and the fourth task, but the fourth belongs to user 3, so only one of
    // the two is displayed.
    EXPECT_EQ(tag("home")->num(), 2u);
    EXPECT_EQ(tag("home")->displayed(), 1u);
    EXPECT_EQ(tag("theirs")->displayed(), 0u);
    EXPECT_EQ(tag("old"), nullptr);

    PZItemDescriptor item = tag("Home")->pzListItemValue();
    EXPECT_EQ(item.groupID(), tag("Home")->tagID());
    EXPECT_EQ(item.totalCount(), 2);
    EXPECT_EQ(item.displayedCount(), 1);
    EXPECT_EQ(item.displayListType(), PZListTypeTag);
    // The dictionary's keys are lower case, while the tag's title keeps "Theirs".
    EXPECT_EQ(Tag::dictionaryOfTags().count("theirs"), 1u);

    // A tag left only on completed tasks leaves at the next rebuild; ids stay.
    std::int32_t workID = tag("Work")->tagID();
    // This completes the "Home, Theirs" task behind the index's back, so the rebuild has to find
    // it: Theirs goes, Home falls from 2 to 1, and two tags remain.
    db_->executeSQL("UPDATE tasks SET completed=1700000000 WHERE tag LIKE '%Theirs%'");
    Tag::rebuildTagList();
    EXPECT_EQ(tag("Theirs"), nullptr);
    EXPECT_EQ(tag("Home")->num(), 1u);
    EXPECT_EQ(Tag::findIDOfTagWithTitle("WORK"), workID);
    EXPECT_EQ(Tag::count(), 2u);
}

TEST_F(TagTest, NamesAndIds) {
    addTask("Work");
    // Two ids are reserved: -1 stands for any tag and 0 for none. An unknown title also answers 0,
    // so 0 alone does not tell the two apart.
    EXPECT_EQ(Tag::findIDOfTagWithTitle("Any Tag"), -1);
    EXPECT_EQ(Tag::findIDOfTagWithTitle("nothing"), 0);
    EXPECT_EQ(Tag::findNameOfTagWithID(0), std::optional<std::string>("No Tag"));
    EXPECT_EQ(Tag::findNameOfTagWithID(-1), std::optional<std::string>("Any Tag"));
    // An id without a tag gives an empty name, not nullopt.
    EXPECT_EQ(Tag::findNameOfTagWithID(987654), std::optional<std::string>(""));
    EXPECT_EQ(Tag::findNameOfTagWithID(Tag::findIDOfTagWithTitle("work")), std::optional<std::string>("Work"));
    Tag::destroyAll();   // emptied, and not built again by a look-up
    EXPECT_EQ(Tag::findTagWithTitle("work"), nullptr);
}

TEST_F(TagTest, IncrementalUpdate) {
    addTask("a, b");
    addTask("z");
    Tag::rebuildTagList();
    std::int32_t bID = tag("b")->tagID();
    std::atomic<int> rebuilt{0};
    platform::NotificationCenter::defaultCenter().addObserver(TagListRebuildNotification, nullptr,
                                                              [&](const platform::Notification&) { ++rebuilt; });
    // The rows are left as they are, so the result comes from the two texts alone: a falls from 1
    // to 0 and leaves, b is in both and keeps its count and id, c enters with 1.
    Tag::updateTagListWithOldTags(std::string("a, b"), std::string("b, c"));
    EXPECT_EQ(tag("a"), nullptr);   // its only task
    EXPECT_EQ(tag("b")->num(), 1u);
    EXPECT_EQ(tag("b")->tagID(), bID);
    EXPECT_EQ(tag("c")->num(), 1u);
    // One notification for the whole update, though one tag left and another came.
    EXPECT_EQ(rebuilt.load(), 1);
    Tag::updateTagListWithOldTags(std::nullopt, std::string("z"));   // only a count changes
    EXPECT_EQ(tag("z")->num(), 2u);
    EXPECT_EQ(rebuilt.load(), 1);
    EXPECT_FALSE(Tag::decrementCountOfTag(nullptr));
}

TEST_F(TagTest, FilterPreferenceLosesUnknownTags) {
    addTask("Work");
    // Set before the observer is added, so the counter sees only what the rebuilds post.
    PZPrefs::setTagNamesToFilter({"<", " work ", "Gone"});
    std::atomic<int> settings{0};
    platform::NotificationCenter::defaultCenter().addObserver(NotificationSettingsChanged, nullptr,
                                                              [&](const platform::Notification&) { ++settings; });
    Tag::rebuildTagList();
    // "<" stays although no task carries such a tag. " work " matches Work without regard to case
    // and is kept trimmed, in the preference's own spelling.
    EXPECT_EQ(PZPrefs::tagNamesToFilter(), (std::vector<std::string>{"<", "work"}));
    EXPECT_EQ(settings.load(), 1);
    Tag::rebuildTagList();   // nothing more to drop
    EXPECT_EQ(settings.load(), 1);
}

TEST_F(TagTest, RebuildRequestsCoalesceIntoOneWorkerRebuild) {
    addTask("First");
    Tag::rebuildTagList();   // the first build registers the observers
    addTask("Second");
    std::atomic<int> rebuilt{0};
    // Added after the first build, whose own notification must not be counted.
    platform::NotificationCenter::defaultCenter().addObserver(TagListRebuildNotification, nullptr,
                                                              [&](const platform::Notification&) { ++rebuilt; });
    Tag::syncOnNextIdle();
    Tag::syncOnNextIdle();
    EXPECT_EQ(tag("second"), nullptr);   // nothing before the idle moment
    runUntilIdle();                      // one request posted: one worker
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return rebuilt.load() > 0; }));
    // Joining the workers and then draining the main loop lets a second rebuild, if there were
    // one, deliver its notification before the count is read. Without both steps the 1 could
    // merely mean "not yet".
    platform::WorkerThread::cancelAndJoinAll();
    runUntilIdle();
    EXPECT_EQ(rebuilt.load(), 1);
    EXPECT_NE(tag("second"), nullptr);

    // A finished sync rebuilds too.
    platform::NotificationCenter::defaultCenter().post(NotificationSyncDone);
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return rebuilt.load() == 2; }));
}

}  // namespace
