#pragma once
// The settings page "Synchronization": logged out, "Enter Account Login"
// and "Create Account"; logged in, "Modify Account Login", the three
// automatic-sync switches and "View Log File" (the network log). Switches
// are stored at once ("Sync on Start/Quit", or "Sync on Startup" without
// multitasking, and "Sync on Edit" store 0 for on, 1 for off). The page's
// reports are class-level (one delegate object); the page rebuilds its rows
// on NotificationSettingsChanged and shows the groups of the login state
// each time it appears. Main thread only.

#include <cstdint>
#include <memory>

#include "screens/notebook_settings/settings/SettingsPage.hpp"
#include "ui/PZTableViewController.hpp"

class Synchronization : public PZTableViewController, public SettingsPageState {
public:
    enum RowID : std::int32_t {
        kVisit = 1, kModifyLogin = 2, kSyncOnStartQuit = 3, kSyncOnStartup = 4, kSyncOnEdit = 5,
        kSyncTimezone = 6, kEnterLogin = 7, kCreateAccount = 8, kViewLog = 9,
    };

    Synchronization(std::string nibName, std::string title, Groups groups);
    ~Synchronization() override;
    static std::shared_ptr<Synchronization> synchronizationController();
    // The four groups from the preferences, each hidden or shown by the login state.
    static Groups groupList();
    // Hides or shows the groups by the login state and reloads.
    static void updateVisibleCells(PZTableViewController& screen);
    static PZTableViewControllerDelegate& classDelegate();
};
