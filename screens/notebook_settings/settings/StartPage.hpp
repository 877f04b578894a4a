#pragma once
// The settings page "Start Page": the page the application opens at start
// (the tablet offers no tasks home and reads a stored "TasksHome" as all
// tasks). The page is its own delegate; it follows NotificationSettingsChanged
// (rows rebuilt for the fields in use, the stored page checked again).
// Choosing the stored page again changes nothing. Main thread only.

#include <memory>
#include <string>

#include "screens/notebook_settings/settings/SettingsPage.hpp"
#include "ui/PZTableViewController.hpp"

class StartPage : public PZTableViewController, public PZTableViewControllerDelegate, public SettingsPageState {
public:
    StartPage(std::string nibName, std::string title, Groups groups);
    ~StartPage() override;
    static std::shared_ptr<StartPage> startPageController();
    static Groups groupList();
    // The stored start page; on a tablet "TasksHome" reads as "TasksAllTasks".
    static std::string pageName();

    bool respondsTo(Operation op) const override { return op == DidSelectRow || op == ShouldUpdateSelection; }
    bool pzTableViewControllerDidSelectRowWithData(PZTableViewController&, PZTableDataRow& row, bool) override;
    void pzTableViewControllerShouldUpdateSelection(PZTableViewController&) override;
};
