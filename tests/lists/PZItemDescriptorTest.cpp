/*
 * Exercises PZItemDescriptor, which describes one entry of a list, from its constructors through
 * change tracking, comparison and copying to its archive form. Setters raise a dirty mark when
 * they change a field, and a test clears the mark by hand before it measures anything. The stored
 * list type packs a notebook bit of 4096 on top of the plain type, so one number yields
 * displayListType(), displayListTypeRaw() and scope(). Equality looks at a chosen set of fields,
 * while a copy carries over the fields and the mark, and the archive keeps only five values.
 */
#include <gtest/gtest.h>

#include "lists/PZItemDescriptor.hpp"
#include "platform/TableViewCell.hpp"
#include "platform/ViewController.hpp"
#include "tests/support/PinnedCalendar.hpp"

using Descriptors = PinnedCalendar;

TEST_F(Descriptors, ChangeMark) {
    PZItemDescriptor d;
    // A count of -1 means not set, which keeps it apart from a real count of 0.
    EXPECT_EQ(d.totalCount(), -1);
    EXPECT_EQ(d.displayedCount(), -1);
    // A new descriptor starts out marked, so each check below has to clear the mark first.
    EXPECT_TRUE(d.dirty());

    d.setDirty(false);
    // The group id is the exception among the setters used here: it changes without raising the
    // mark.
    d.setGroupID(42);
    EXPECT_FALSE(d.dirty());
    EXPECT_EQ(d.groupID(), 42);

    d.setTitle("Inbox");
    EXPECT_TRUE(d.dirty());
    d.setDirty(false);
    d.setTitle("Inbox");  // the same text again
    // This and the next two calls pass the values a new descriptor already holds, so nothing
    // changes.
    d.setTotalCount(-1);
    d.setRect({});
    d.setColor(std::nullopt);
    EXPECT_FALSE(d.dirty());

    // Each setter that changes its field marks the descriptor.
    std::vector<std::pair<const char*, std::function<void(PZItemDescriptor&)>>> setters = {
        {"subtitle2", [](PZItemDescriptor& x) { x.setSubtitle2("two"); }},
        {"rect", [](PZItemDescriptor& x) { x.setRect({0, 0, 0, 1}); }},
        {"color", [](PZItemDescriptor& x) { x.setColor(PZItemDescriptor::Color{}); }},
        {"sensitivity", [](PZItemDescriptor& x) { x.setSensitivity(1.5); }},
        {"duration", [](PZItemDescriptor& x) { x.setDuration(60); }},
        {"on", [](PZItemDescriptor& x) { x.setOn(true); }},
        {"date", [](PZItemDescriptor& x) { x.setDate(PZDate(5)); }},
        {"sound", [](PZItemDescriptor& x) { x.setSound("chime"); }},
        {"list type", [](PZItemDescriptor& x) { x.setDisplayListType(4097); }},
    };
    // Runs each setter twice with the same value. The first call must raise the mark and the
    // second must not, which shows that the setter compares before it writes.
    for (auto& [name, set] : setters) {
        PZItemDescriptor x;
        x.setDirty(false);
        set(x);
        EXPECT_TRUE(x.dirty()) << name;
        // Setters only raise the mark, so it has to be lowered here or the second check would see
        // the first call's.
        x.setDirty(false);
        set(x);
        EXPECT_FALSE(x.dirty()) << name << " set twice";
    }

    // Setting the distance also puts it into the variant as a double, replacing what was there.
    PZItemDescriptor distance;
    distance.setDistance(2.5);
    ASSERT_TRUE(std::holds_alternative<double>(distance.variant()));
    EXPECT_EQ(std::get<double>(distance.variant()), 2.5);
}

TEST_F(Descriptors, ListTypeAndScope) {
    struct Case {
        std::int32_t stored, type, raw;
        std::uint32_t scope;
    } cases[] = {{4097, 1, 4097, 1}, {4196, 100, 4196, 1}, {4198, 102, 4198, 1}, {100, 100, 100, 0}, {0, 0, 0, 0}};
    for (const auto& c : cases) {
        // 4097 is 4096 + 1 and splits into type 1 and scope 1; 4198 is 4096 + 102 and gives type
        // 102. Numbers below 4096 pass through with scope 0.
        auto d = PZItemDescriptor::pzItemDescripterWithType(1, c.stored);
        EXPECT_EQ(d.displayListType(), c.type);
        EXPECT_EQ(d.displayListTypeRaw(), c.raw);
        EXPECT_EQ(d.scope(), c.scope);
    }
    for (int kind : {-3, -2, -1, 0, 1, 2, 3, 7}) {
        PZItemDescriptor d;
        d.setType(kind);
        // Kinds -2 to 1 count as group items; -3 and 2 check both edges of the range.
        EXPECT_EQ(d.isGroupItem(), kind >= -2 && kind <= 1) << kind;
    }
}

TEST_F(Descriptors, Constructors) {
    auto a = PZItemDescriptor::pzListItemWithGroupID(7, "Work");
    EXPECT_EQ(a.type(), 1);
    EXPECT_EQ(a.groupID(), 7);
    EXPECT_EQ(a.title(), "Work");

    auto b = PZItemDescriptor::pzItemDescripterWithTypeRowID(2, 55, "Parent", 200);
    EXPECT_EQ(b.type(), 2);
    EXPECT_EQ(b.entryRowID(), 55);
    EXPECT_EQ(b.displayListType(), 200);

    auto c = PZItemDescriptor::pzItemDescripterWithTypeGroupID(3, 4, "Thursday");
    EXPECT_EQ(c.groupID(), 4);
    EXPECT_EQ(c.displayListType(), 0);

    auto d = PZItemDescriptor::pzItemDescripterWithType(1, PZDate(wall(2026, 3, 4, 9)), "Mar 4", 4);
    // The date keeps the exact time, nine o'clock, while the variant gets noon of the same day.
    EXPECT_EQ(d.date()->unixGMTTime(), wall(2026, 3, 4, 9));
    EXPECT_EQ(std::get<PZDate>(d.variant()).unixGMTTime(), wall(2026, 3, 4, 12));
}

TEST_F(Descriptors, TitledListEntries) {
    struct Case {
        std::int32_t listType, groupID;
        bool made;
        std::optional<std::string> title;
        std::int32_t expectedGroup;
    } cases[] = {
        {5, 2, true, "Today", 2},
        {5, -1, true, "Any Due Date", -1},
        {9, 3, true, "Top Priority", 3},
        {9, 7, true, std::nullopt, 7},
        {11, 5, true, "Waiting", 5},
        {12, 9, true, std::nullopt, 0},
        {100, 9, true, std::nullopt, 0},
        {101, 0, true, std::nullopt, 0},
        {15, -2, true, "Nearby", -2},
        {102, 1, true, "Added", 1},
        {102, 2, true, "Modified", 2},
        {102, 3, true, "Completed", 3},
        {4198, 2, true, "Modified", 2},
        {102, 4, false, std::nullopt, 0},
        {6, 1, false, std::nullopt, 0},
        {104, 1, false, std::nullopt, 0},
    };
    // Each title is derived from list type and group id. Types 12, 100 and 101 ignore the id, so 9
    // becomes 0, while 9/7 keeps its id but finds no title. 4198 takes the titles of 102 but keeps
    // its raw number.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.listType) + "/" + std::to_string(c.groupID));
        // The text passed in appears in no expected result: it is not used even where no title can
        // be derived.
        auto d = PZItemDescriptor::pzItemDescripterWithDisplayListType(c.listType, c.groupID, "ignored");
        // An empty optional means that the pair names no entry, as with 102/4, where 102 knows
        // only groups 1 to 3.
        ASSERT_EQ(d.has_value(), c.made);
        if (!d) continue;
        EXPECT_EQ(d->type(), 1);
        EXPECT_EQ(d->displayListTypeRaw(), c.listType);
        EXPECT_EQ(d->title(), c.title);
        EXPECT_EQ(d->groupID(), c.expectedGroup);
        EXPECT_EQ(d->entryRowID(), 0);
    }
}

TEST_F(Descriptors, EqualityAndHash) {
    // Builds a fresh descriptor on each call, so that every comparison starts from the same
    // fields.
    auto folder = [](std::int32_t listType, std::int32_t group) {
        auto d = PZItemDescriptor::pzItemDescripterWithTypeGroupID(1, group, "Same", listType);
        d.setEntryRowID(3);
        return d;
    };
    // Entries of different folders with the same title, counts and row id are equal.
    EXPECT_TRUE(folder(1, 10) == folder(1, 11));
    // The notebook bit takes no part; with the same group id they also hash alike.
    EXPECT_TRUE(folder(4097, 10) == folder(1, 10));
    EXPECT_EQ(folder(4097, 10).hash(), folder(1, 10).hash());
    EXPECT_EQ(folder(1, 10).hash(), folder(1, 10).hash());
    EXPECT_NE(folder(1, 10).hash(), folder(1, 11).hash());

    struct Change {
        const char* name;
        std::function<void(PZItemDescriptor&)> apply;
        // True marks a field that equality leaves out, or a change that amounts to no change. A
        // date set through setDate() is not compared, for instance, but the same date in the
        // variant is.
        bool stillEqual;
    } changes[] = {
        {"kind", [](auto& d) { d.setType(2); }, false},
        {"list type", [](auto& d) { d.setDisplayListType(2); }, false},
        {"no title", [](auto& d) { d.setTitle(std::nullopt); }, false},
        {"empty title", [](auto& d) { d.setTitle(""); }, false},
        {"page name", [](auto& d) { d.setPageName("p"); }, false},
        {"colour", [](auto& d) { d.setColor(PZItemDescriptor::Color{0, 0, 0, 0.5f}); }, false},
        {"unset-equivalent colour", [](auto& d) { d.setColor(PZItemDescriptor::Color{}); }, true},
        {"variant", [](auto& d) { d.setVariant(PZDate(100)); }, false},
        {"row id", [](auto& d) { d.setEntryRowID(4); }, false},
        {"parent", [](auto& d) { d.setParentID(1); }, false},
        {"total", [](auto& d) { d.setTotalCount(0); }, false},
        {"displayed", [](auto& d) { d.setDisplayedCount(0); }, false},
        {"level", [](auto& d) { d.setLevel(1); }, false},
        {"latitude", [](auto& d) { d.setLatitude(1); }, false},
        {"longitude", [](auto& d) { d.setLongitude(1); }, false},
        {"distance", [](auto& d) { d.setDistance(1); }, false},
        {"subgroups", [](auto& d) { d.setSubgroupCount(1); }, false},
        {"enabled", [](auto& d) { d.setEnabled(true); }, false},
        {"rect", [](auto& d) { d.setRect({1, 0, 0, 0}); }, false},
        {"sort order", [](auto& d) { d.setSortOrder(1); }, false},
        {"date", [](auto& d) { d.setDate(PZDate(100)); }, true},
        {"value", [](auto& d) { d.setValue(9); }, true},
        {"subtitle", [](auto& d) { d.setSubtitle("s"); }, true},
        {"status", [](auto& d) { d.setStatus(2); }, true},
    };
    for (const auto& c : changes) {
        // A fresh descriptor for each entry keeps the changes from adding up, so a failure points
        // to the one field named.
        auto d = folder(1, 10);
        c.apply(d);
        EXPECT_EQ(d == folder(1, 10), c.stillEqual) << c.name;
        // Checked from both sides, so that equality cannot depend on which operand was changed.
        EXPECT_EQ(folder(1, 10) == d, c.stillEqual) << c.name;
    }
    // The hash is the byte hash of the packed fields; it depends on the compared fields.
    auto titled = folder(1, 10);
    titled.setTitle("Other");
    EXPECT_NE(titled.hash(), folder(1, 10).hash());
}

TEST_F(Descriptors, CopyKeepsEveryFieldAndTheMark) {
    auto source = PZItemDescriptor::pzItemDescripterWithTypeGroupID(6, -1, "All Notes", 4196);
    source.setSubtitle("first");
    source.setSubtitle2("second");
    source.setDistance(3.0);
    // The order matters: setDistance() has put a double into the variant. A copy that replayed the
    // setters in another order could end up with 3.0 instead of the date.
    source.setVariant(PZDate(wall(2026, 3, 4, 12)));  // set after the distance
    source.setGroupList(std::make_shared<std::vector<PZItemDescriptor>>());
    source.setDirty(false);

    PZItemDescriptor copy = source;
    EXPECT_EQ(copy.scope(), 1u);
    EXPECT_EQ(copy.displayListTypeRaw(), 4196);
    EXPECT_EQ(copy.subtitle(), "first");
    EXPECT_EQ(copy.subtitle2(), "second");
    // The mark is copied as it stands. A copy made through the setters would come out marked.
    EXPECT_FALSE(copy.dirty());
    EXPECT_EQ(copy.groupID(), -1);
    EXPECT_EQ(copy.groupList(), source.groupList());  // objects are shared, not duplicated
    // The copy keeps the source's variant, so it equals its source.
    EXPECT_TRUE(std::holds_alternative<PZDate>(copy.variant()));
    EXPECT_TRUE(copy == source);
    EXPECT_EQ(copy.hash(), source.hash());

    source.setDirty(true);
    EXPECT_TRUE(PZItemDescriptor(source).dirty());
}

TEST_F(Descriptors, ACopyWithoutOwnersDropsOnlyTheScreenAndTheCell) {
    auto source = PZItemDescriptor::pzItemDescripterWithTypeGroupID(0, 7, "Errands", PZListTypeContext);
    source.setGroupList(std::make_shared<std::vector<PZItemDescriptor>>());
    source.setCell(std::make_shared<platform::TableViewCell>(platform::TableViewCellStyle::Default, "Cell"));
    source.setController(std::make_shared<platform::ViewController>());
    source.setDirty(false);
    // A weak pointer watches the controller without keeping it alive.
    std::weak_ptr<platform::ViewController> screen = source.controller();

    // Cell and controller are dropped from the copy only; the source is left as it was, its mark
    // included.
    PZItemDescriptor kept = source.withoutOwners();
    EXPECT_EQ(kept.cell(), nullptr);
    EXPECT_EQ(kept.controller(), nullptr);
    EXPECT_EQ(kept.title(), "Errands");
    EXPECT_EQ(kept.groupID(), 7);
    EXPECT_EQ(kept.groupList(), source.groupList()) << "the shared list stays shared";
    EXPECT_TRUE(kept.dirty()) << "losing the owners is a change";
    EXPECT_NE(source.cell(), nullptr) << "the source keeps its owners";
    EXPECT_NE(source.controller(), nullptr);
    EXPECT_FALSE(source.dirty());
    // The copy holds no screen alive.
    source.setController(nullptr);
    // The source held the last strong reference, so the controller is gone as soon as it lets go.
    // A copy still holding it would keep it alive.
    EXPECT_TRUE(screen.expired());

    // Without owners there is nothing to lose: the mark stays as it was.
    source.setCell(nullptr);
    // Cleared after the owners are gone, so that only withoutOwners() itself could raise the mark
    // in the next check.
    source.setDirty(false);
    EXPECT_FALSE(source.withoutOwners().dirty());
    source.setDirty(true);
    EXPECT_TRUE(source.withoutOwners().dirty());
}

TEST_F(Descriptors, Archiving) {
    auto source = PZItemDescriptor::pzItemDescripterWithTypeRowID(1, 12, "Notes", 4097);
    source.setPageName("notebook");
    source.setGroupID(5);
    source.setSubtitle("not archived");
    platform::Dictionary coder;
    source.encodeWithCoder(coder);
    // Kind, page name, row id, list type and title are stored. Group id and subtitle are not, and
    // come back as 0 and unset.
    EXPECT_EQ(coder.size(), 5u);

    auto decoded = PZItemDescriptor::initWithCoder(coder);
    EXPECT_EQ(decoded.type(), 1);
    EXPECT_EQ(decoded.pageName(), "notebook");
    EXPECT_EQ(decoded.entryRowID(), 12);
    EXPECT_EQ(decoded.displayListTypeRaw(), 4097);  // the notebook side survives the round trip
    EXPECT_EQ(decoded.title(), "Notes");
    EXPECT_EQ(decoded.groupID(), 0);
    EXPECT_FALSE(decoded.subtitle().has_value());
    // Counts are not archived either; the decoded descriptor starts from -1 like a new one.
    EXPECT_EQ(decoded.totalCount(), -1);

    platform::Dictionary untitled;
    PZItemDescriptor::pzItemDescripterWithType(8, 100).encodeWithCoder(untitled);
    // A missing title stays missing through the archive and does not turn into an empty text.
    EXPECT_FALSE(PZItemDescriptor::initWithCoder(untitled).title().has_value());
}

TEST_F(Descriptors, IconAndCounts) {
    auto d = PZItemDescriptor::pzItemDescripterWithType(1, 4097);
    ASSERT_TRUE(d.icon());
    EXPECT_EQ(d.icon()->name(), "icon_home_folder.png");
    ASSERT_TRUE(PZItemDescriptor::pzItemDescripterWithType(1, 101).icon());
    EXPECT_EQ(PZItemDescriptor::pzItemDescripterWithType(1, 101).icon()->name(), "icon_home_hotlist.png");
    // Not every list type has an icon, so callers must be ready for null.
    EXPECT_EQ(PZItemDescriptor::pzItemDescripterWithType(1, 113).icon(), nullptr);
    d.setDisplayedCount(4);
    d.setTotalCount(9);
    // The displayed count comes first, then the total.
    EXPECT_EQ(d.taskCounts(), PZBadgeCounts::taskCountsWithDisplayedCount(4, 9));
    EXPECT_EQ(PZItemDescriptor().taskCounts().displayed(), -1);
}

