#pragma once
// The settings page "Application Badge": which count the application icon's
// badge shows (none, the hotlist, overdue, due today, starred, top priority,
// next action, overdue and due today, all tasks; a count offered only while
// its field is used) and, when logged in, whether the service updates the
// badge. Its reports are class-level (one delegate object). While shown it
// follows NotificationSettingsChanged (rows rebuilt, the stored count
// checked); it builds its rows again each time it appears. Main thread only.

#include <cstdint>
#include <memory>

#include "screens/notebook_settings/settings/SettingsPage.hpp"
#include "ui/PZTableViewController.hpp"

class Badge : public PZTableViewController, public SettingsPageState {
public:
    static constexpr std::int32_t kRemoteBadgesRow = -1;

    Badge(std::string nibName, std::string title, Groups groups);
    ~Badge() override;
    static std::shared_ptr<Badge> badgeContoller();
    static Groups groupList();
    static PZTableViewControllerDelegate& classDelegate();

    // The groups built again and the stored count checked.
    void settingsChanged();
    void startObserving();
    void stopObserving();
};
