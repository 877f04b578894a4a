/*
 * Listens for deleted groups and sets a new-task default that pointed at the deleted one back to
 * 0; the listener passes kind and id to groupDeleted, which looks them up in a small table of
 * preferences.
 */
#include "services/DefaultGroupReset.hpp"

#include "platform/NotificationCenter.hpp"
#include "shell/PZPrefs.hpp"
#include "store/Group.hpp"
#include "store/Tag.hpp"

namespace {
// The owner of the one registration.
const char kObserver = 0;
}  // namespace

void DefaultGroupReset::startObserving() {
    auto& center = platform::NotificationCenter::defaultCenter();
    // The address of kObserver is the key of the registration; removing it first keeps repeated
    // calls from adding a second listener.
    center.removeObserver(&kObserver);
    center.addObserver(
        NotificationDeletedGroupItem, nullptr,
        [](const platform::Notification& n) {
            auto kind = n.userInfo.find(kType);
            auto id = n.userInfo.find(kID);
            if (kind == n.userInfo.end() || id == n.userInfo.end()) return;
            groupDeleted(kind->second.integerValue(), id->second.integerValue());
        },
        &kObserver);
}

void DefaultGroupReset::stopObserving() { platform::NotificationCenter::defaultCenter().removeObserver(&kObserver); }

void DefaultGroupReset::groupDeleted(std::int64_t kind, std::int64_t rowid) {
    struct Default {
        std::int64_t kind;
        long (*read)();
        void (*write)(long);
    };
    static constexpr Default kDefaults[] = {
        {1, &PZPrefs::defaultFolder, &PZPrefs::setDefaultFolder},
        {2, &PZPrefs::defaultContext, &PZPrefs::setDefaultContext},
        {3, &PZPrefs::defaultGoal, &PZPrefs::setDefaultGoal},
        {15, &PZPrefs::defaultLocation, &PZPrefs::setDefaultLocation},
    };
    // An unset default is 0 as well, so id 0 would match it and post a change that never happened.
    if (rowid == 0) return;
    for (const auto& d : kDefaults) {
        // With default context 7, kind 2 and id 7 clear it; id 5 does nothing.
        if (d.kind != kind || d.read() != rowid) continue;
        d.write(0);
        // An open settings page shows the default again (on the main thread, whoever deleted).
        platform::NotificationCenter::defaultCenter().postOnMainThread(NotificationSettingsChanged);
    }
}
