// A deleted folder, context, goal or location stops being the default of new
// tasks, whether this device deleted it or a sync fetched its deletion.

#include <gtest/gtest.h>

#include <functional>

#include "platform/NotificationCenter.hpp"
#include "services/DefaultGroupReset.hpp"
#include "store/Tag.hpp"
#include "tests/sync/RecordSyncTestEnvironment.hpp"

namespace {

// Checks that a default pointing at a group goes back to 0 when that group is deleted, and that
// nothing else is reset. The observer of DefaultGroupReset runs from SetUp to TearDown, and the
// deletions reach it from two sides: from the group's own destroy call and from a folder sync
// against the test service. Each test picks a group as the default by its local row id, deletes it
// and reads the preference back.
class DefaultGroupResetTest : public RecordSyncTest {
protected:
    void SetUp() override {
        RecordSyncTest::SetUp();
        DefaultGroupReset::startObserving();
    }
    void TearDown() override {
        // Observing ends before the base fixture takes its environment down, so the cleanup there
        // cannot set off a reset.
        DefaultGroupReset::stopObserving();
        RecordSyncTest::TearDown();
    }
};

TEST_F(DefaultGroupResetTest, DeletingTheDefaultGroupOfEachKindResetsOnlyThatDefault) {
    // Each row bundles the calls of one kind of group, so the same steps run for all four; the
    // cast to Group gives the makers one return type.
    struct Case {
        const char* kind;
        std::function<std::shared_ptr<Group>(const std::string&)> make;
        std::function<long()> read;
        std::function<void(long)> write;
    } cases[] = {
        {"folder", [](const std::string& n) { return std::static_pointer_cast<Group>(Folder::groupWithName(n)); },
         [] { return PZPrefs::defaultFolder(); }, [](long v) { PZPrefs::setDefaultFolder(v); }},
        {"context", [](const std::string& n) { return std::static_pointer_cast<Group>(Context::groupWithName(n)); },
         [] { return PZPrefs::defaultContext(); }, [](long v) { PZPrefs::setDefaultContext(v); }},
        {"goal", [](const std::string& n) { return std::static_pointer_cast<Group>(Goal::groupWithName(n)); },
         [] { return PZPrefs::defaultGoal(); }, [](long v) { PZPrefs::setDefaultGoal(v); }},
        {"location", [](const std::string& n) { return std::static_pointer_cast<Group>(Location::groupWithName(n)); },
         [] { return PZPrefs::defaultLocation(); }, [](long v) { PZPrefs::setDefaultLocation(v); }},
    };
    // An open settings page hears of each reset.
    int settingsChanged = 0;
    platform::NotificationCenter::defaultCenter().addObserver(
        NotificationSettingsChanged, nullptr, [&](const platform::Notification&) { ++settingsChanged; }, this);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        settingsChanged = 0;
        auto chosen = c.make("Chosen");
        auto other = c.make("Other");
        chosen->save();
        other->save();
        // A row id of 0 means no default, so without a real id the check for 0 at the end would
        // prove nothing.
        ASSERT_NE(chosen->rowid(), 0u);
        c.write(chosen->rowid());
        PZPrefs::setDefaultPriority(2);
        // First a group that is not the default goes: the preference must keep its value and no
        // settings change may be posted.
        other->destroyAndQueueForRemoteDelete();
        runUntilIdle();
        EXPECT_EQ(c.read(), static_cast<long>(chosen->rowid()));
        EXPECT_EQ(settingsChanged, 0);
        // Now the default itself goes, which must give 0, exactly one notification and an
        // untouched priority.
        chosen->destroyAndQueueForRemoteDelete();
        runUntilIdle();
        EXPECT_EQ(c.read(), 0);
        EXPECT_EQ(settingsChanged, 1);
        EXPECT_EQ(PZPrefs::defaultPriority(), 2);
    }
    // The block counts into a local variable, so it is removed before the test goes on.
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    // Other defaults are left alone: a folder deletion does not touch the default context.
    auto folder = Folder::groupWithName("F");
    folder->save();
    const long id = folder->rowid();
    // The context default gets the very number of the folder's row id. A reset that compared ids
    // without regard to the kind of group would wrongly clear it.
    PZPrefs::setDefaultContext(id);
    folder->destroyAndQueueForRemoteDelete();
    EXPECT_EQ(PZPrefs::defaultContext(), id);
}

TEST_F(DefaultGroupResetTest, AFolderDeletedBySyncStopsBeingTheDefault) {
    const long going = serviceAdd("folders", {{"title", "Going"}});
    const long staying = serviceAdd("folders", {{"title", "Staying"}});
    auto local = localGroup<Folder>("Going", static_cast<std::uint32_t>(going));
    localGroup<Folder>("Staying", static_cast<std::uint32_t>(staying));
    // The default holds the local row id, while the service knows the folder by its own id, so the
    // sync has to find the local folder before it can reset anything.
    PZPrefs::setDefaultFolder(local->rowid());
    // The last edit is recorded before tick() and the removal follows it, so the sync sees a
    // change newer than the one the device knows.
    PZPrefs::setLastFolderEdit(serviceNow());
    tick();
    serviceRemove("folders", going);
    ASSERT_TRUE(syncStep(Step::Folders));
    runUntilIdle();
    EXPECT_EQ(Folder::findGroupWithName("Going"), nullptr);
    EXPECT_EQ(PZPrefs::defaultFolder(), 0);
    // A task made from the presets must not point at the deleted folder.
    EXPECT_EQ(Task::taskWithPresets(nullptr)->folder(), 0);
}

}  // namespace
