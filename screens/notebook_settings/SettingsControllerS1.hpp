#pragma once
// The settings root, the first screen of the settings stack (the third tab on
// a phone, the left column of the tablet's settings container): every
// settings page in four sections, the pages of fields not in use hidden, the
// passcode row's lock showing whether a passcode is set, and a "Sync" button
// for a full synchronisation.
//
// A page opens pushed on the settings stack, or on a tablet in the settings
// detail pane when it allows it; its screen is kept on its row. The row of
// the page opened last does nothing until the root appears again. The
// passcode page opens only after the lock manager accepted the passcode.
//
// "Sync" becomes "Syncing" (disabled) at a tap and asks for a full sync 3 s
// later; it comes back 60 s after the sync finished (a request refused while
// another sync runs or a failed sync's error shows: 60 s after that end), or
// at once when nothing will end (asleep, no background time). Main thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "navigation/AppState.hpp"
#include "platform/RunLoop.hpp"
#include "ui/PZTableViewController.hpp"

class SettingsControllerS1 : public PZTableViewController,
                             public PZTableViewControllerDelegate,
                             public StateItemProtocol {
public:
    // The settings page ids (the rows' group ids).
    enum PageID : std::int32_t {
        kPagePreferences = 1, kPageSynchronization = 2, kPageBadge = 3, kPageStartPage = 4, kPagePasscode = 5,
        kPageLanguage = 6, kPageFieldsDefaults = 7, kPageHotlist = 8, kPageDateAlarms = 9, kPageReminders = 10,
        kPageLocationAlarms = 11, kPageFolders = 12, kPageContexts = 13, kPageGoals = 14, kPageLocations = 15,
        kPageHelp = 17, kPageAnnouncements = 18, kPageAbout = 19, kPagePurge = 20,
    };
    // The sync button's delay before asking and its wait after a sync (both
    // "Syncing", disabled).
    static constexpr double kSyncDelaySeconds = 3.0;
    static constexpr double kSyncWaitSeconds = 60.0;

    SettingsControllerS1();
    ~SettingsControllerS1() override;

    // A row of a page: a settings-row descriptor (group id = page id), the
    // localized title, the image, the disclosure indicator.
    static PZTableDataRowRef rowWithSettingsPageID(std::int32_t pageID, const std::string& title,
                                                   const std::string& imageName);
    // The four groups ("General", "Tasks", "Info", and one without header);
    // "Reminders Syncing" hidden before system 6.0, the field pages hidden
    // while their field is not shown.
    static Groups groupList();

    std::int32_t currentSettingsPage() const { return currentSettingsPage_; }
    void setCurrentSettingsPage(std::int32_t v) { currentSettingsPage_ = v; }
    // Opens a page (nothing when it is the one opened last from here).
    void showPageForPreferencePageID(std::int32_t pageID);
    // The page's screen and whether it may open in the tablet's detail pane;
    // none for the passcode page (it asks for the passcode first) and for an
    // unknown id.
    std::shared_ptr<platform::ViewController> viewControllerForPageID(std::int32_t pageID, bool& splitable);
    // Hides or shows the field pages of the "Tasks" section in one batch.
    void updateVisibleCells();
    // The passcode row's lock follows whether a passcode is stored.
    void updatePasscodeLockImage();
    // The end of the passcode check: YES opens the passcode page.
    void authenticationFinished(bool success);

    // The "Sync" bar button.
    const platform::BarButtonItemRef& syncButton() const { return syncButton_; }
    void syncButtonTapped();
    void syncStartedNotification() {}
    void syncDoneNotification();
    void enableSyncButton();

    std::optional<StateItem> controllerState() override;
    bool shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation o) const override;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;

    // ---- its own delegate ----
    bool respondsTo(Operation op) const override;
    void pzTableViewControllerWillAppear(PZTableViewController&) override { updateVisibleCells(); }
    void pzTableViewControllerDidSelectDisclosureRowWithData(PZTableViewController&, PZTableDataRow& row) override;
    bool pzTableViewControllerShouldShowTabButton(PZTableViewController&) override { return true; }

private:
    void restoreState();
    void startSync();

    std::int32_t currentSettingsPage_ = 0;
    platform::BarButtonItemRef syncButton_;
    platform::TimerRef syncTimer_, enableTimer_;
};
