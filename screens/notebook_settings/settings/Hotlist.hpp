#pragma once
// The settings page "Hotlist": whether the hotlist follows the account's
// settings or the user's own, and the own criteria (priority, due date,
// star, status), each group shown only while its field is used and own
// settings are chosen. Choosing the account's settings again resets the
// criteria to priority 3, due date 7, star 0, status 0 and, when logged in,
// asks for a sync. Every choice marks the hotlist counts stale. The page is
// its own delegate and follows NotificationSettingsChanged. Main thread only.

#include <cstdint>
#include <memory>

#include "screens/notebook_settings/settings/SettingsPage.hpp"
#include "ui/PZTableViewController.hpp"

class Hotlist : public PZTableViewController, public PZTableViewControllerDelegate, public SettingsPageState {
public:
    enum RowID : std::int32_t { kAccountSettings = 101, kOwnSettings = 102 };

    Hotlist(std::string nibName, std::string title, Groups groups);
    ~Hotlist() override;
    static std::shared_ptr<Hotlist> hotlistContoller();
    // The five groups; the criteria groups hidden unless their field is used
    // and own settings are chosen.
    static Groups groupList();

    // The groups built again, then the stored choices checked.
    void reloadHotList();
    void updateTableSelections();

    bool respondsTo(Operation op) const override { return op == DidSelectRow; }
    bool pzTableViewControllerDidSelectRowWithData(PZTableViewController&, PZTableDataRow& row, bool) override;
};
