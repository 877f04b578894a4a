#pragma once
// The settings page "General": three display switches (portrait lock on
// phones before system 6.0, dual list counts, multi-line titles), stored at
// once. Its reports are class-level: one delegate object serves every
// General page. Rows are not selectable. Main thread only.

#include <cstdint>
#include <memory>

#include "screens/notebook_settings/settings/SettingsPage.hpp"
#include "ui/PZTableViewController.hpp"

class General : public PZTableViewController, public SettingsPageState {
public:
    enum RowID : std::int32_t { kLockRotation = 3, kDualBadges = 8, kMultiline = 9 };

    General(std::string nibName, std::string title, Groups groups);
    static std::shared_ptr<General> generalContoller();
    static Groups groupList();
    // The class's delegate.
    static PZTableViewControllerDelegate& classDelegate();
};

// A switch row of a settings page: title and subtitle, the switch's state,
// the row id as the descriptor's group id; not selectable.
PZTableDataRowRef settingsSwitchRow(std::int32_t rowID, const std::string& title, const std::string& subtitle,
                                    bool on);
