/*
 * Builds the table of settings pages, opens the page behind a tapped row and runs the timed "Sync"
 * button. A tap travels as a page id, stored as the row descriptor's group id, through
 * showPageForPreferencePageID, which takes the screen kept on the row or has
 * viewControllerForPageID make one. Setting, passcode, locale and sync notifications registered in
 * viewDidLoad keep rows and button up to date. currentSettingsPage_ blocks reopening the same page
 * until viewDidAppear clears it. Two one-shot timers drive the button: one delays the request, the
 * other delays its return after a sync ends.
 */
#include "screens/notebook_settings/SettingsControllerS1.hpp"

#include "app/PZLockManager.hpp"
#include "app/PZPasscodeEntry.hpp"
#include "platform/Device.hpp"
#include "platform/Image.hpp"
#include "platform/NotificationCenter.hpp"
#include "screens/notebook_settings/MasterSettingsViewController.hpp"
#include "screens/notebook_settings/settings/AboutController.hpp"
#include "screens/notebook_settings/settings/AppLanguage.hpp"
#include "screens/notebook_settings/settings/Badge.hpp"
#include "screens/notebook_settings/settings/Documentation.hpp"
#include "screens/notebook_settings/settings/FieldDefaultsS1.hpp"
#include "screens/notebook_settings/settings/General.hpp"
#include "screens/notebook_settings/settings/GroupSettings.hpp"
#include "screens/notebook_settings/settings/Hotlist.hpp"
#include "screens/notebook_settings/settings/LocationSettings.hpp"
#include "screens/notebook_settings/settings/Passcode.hpp"
#include "screens/notebook_settings/settings/PurgeDataController.hpp"
#include "screens/notebook_settings/settings/RemindersViewController.hpp"
#include "screens/notebook_settings/settings/SettingsPage.hpp"
#include "screens/notebook_settings/settings/Sounds.hpp"
#include "screens/notebook_settings/settings/StartPage.hpp"
#include "screens/notebook_settings/settings/Synchronization.hpp"
#include "screens/notebook_settings/settings/WebsiteView.hpp"
#include "shell/PZDevice.hpp"
#include "shell/PZLocalization.hpp"
#include "shell/PZPrefs.hpp"
#include "shell/ShellNotifications.hpp"
#include "store/Tag.hpp"
#include "sync/SyncBarController.hpp"
#include "ui/PZStyle.hpp"

namespace {

// Position of "Tasks" in the list returned by groupList(); it must change if a group is put before
// it.
constexpr int kTasksGroup = 1;
// The field pages of the "Tasks" section, by their row index there, with the field each follows.
struct FieldPage {
    int row;
    bool (*shown)();
};
// These indexes count hidden rows too and must match the order in groupList(): inserting a row
// above "Location Alarms" shifts all five. Rows 4 and 8, "Location Alarms" and "Locations", both
// follow the location field, so they come and go together.
const FieldPage kFieldPages[] = {
    {4, &PZPrefs::showLocation}, {5, &PZPrefs::showFolder}, {6, &PZPrefs::showContext},
    {7, &PZPrefs::showGoal},     {8, &PZPrefs::showLocation},
};

// Read afresh at each call, so a row built or updated after a passcode change gets the current
// lock.
const char* lockImageName() { return PZPrefs::isPasscodeSet() ? "lock.png" : "lock_open.png"; }

}  // namespace

// groupList() may run here, before the base class is constructed, because it is static and touches
// no member.
SettingsControllerS1::SettingsControllerS1()
    : PZTableViewController(nibNameForStyle(0, false), PZLocalization::localizedString("Settings"), groupList()) {
    platform::ViewController::setTitle(PZLocalization::localizedString("Settings"));
}

// The observers capture a raw this, so they have to be removed before the object goes. The timer
// blocks hold weak references; invalidating them just stops timers that have nothing left to do.
SettingsControllerS1::~SettingsControllerS1() {
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    if (syncTimer_) syncTimer_->invalidate();
    if (enableTimer_) enableTimer_->invalidate();
}

// The title is a localization key and is translated once, here. A row therefore keeps its language
// until groupList() builds a new one, which is why a locale change reloads the groups.
PZTableDataRowRef SettingsControllerS1::rowWithSettingsPageID(std::int32_t pageID, const std::string& title,
                                                              const std::string& imageName) {
    const std::string localized = PZLocalization::localizedString(title);
    auto descriptor = PZItemDescriptor::pzItemDescripterWithTypeGroupID(PZItemKindSettingsRow, pageID, localized);
    auto row = PZTableDataRow::pzTableViewRowWithTitle(localized, descriptor, platform::Image::imageNamed(imageName));
    row->setDisclosureCell(true);
    return row;
}

PZTableViewController::Groups SettingsControllerS1::groupList() {
    // An empty header string leaves the group without header text, as for the "Purge Data" group.
    auto group = [](std::string header, std::initializer_list<PZTableDataRowRef> rows) {
        auto g = PZTableDataGroup::groupWithRowsFromArray(rows);
        if (!header.empty()) g->setHeaderText(PZLocalization::localizedString(header));
        return g;
    };
    auto general = group("General", {
        rowWithSettingsPageID(kPagePreferences, "Preferences", "wand.png"),
        rowWithSettingsPageID(kPageSynchronization, "Synchronization", "sync.png"),
        rowWithSettingsPageID(kPageBadge, "Application Badge", "shield.png"),
        rowWithSettingsPageID(kPageStartPage, "Start Page", "application.png"),
        rowWithSettingsPageID(kPagePasscode, "Passcode", lockImageName()),
        rowWithSettingsPageID(kPageLanguage, "Language", "comments.png"),
    });
    auto reminders = rowWithSettingsPageID(kPageReminders, "Reminders Syncing", "reminder.png");
    // Versions are compared as one number, 60000 being system 6.0. The row is hidden, not left
    // out, so the rows after it keep the indexes that kFieldPages relies on.
    reminders->setHidden(PZDevice::systemVersion() < 60000);
    auto tasks = group("Tasks", {
        rowWithSettingsPageID(kPageFieldsDefaults, "Fields & Defaults", "fieldsused.png"),
        rowWithSettingsPageID(kPageHotlist, "Hotlist Settings", "hotlist.png"),
        rowWithSettingsPageID(kPageDateAlarms, "Date Alarms", "sound.png"),
        reminders,
        rowWithSettingsPageID(kPageLocationAlarms, "Location Alarms", "world.png"),
        rowWithSettingsPageID(kPageFolders, "Folders", "folder.png"),
        rowWithSettingsPageID(kPageContexts, "Contexts", "context.png"),
        rowWithSettingsPageID(kPageGoals, "Goals", "goal.png"),
        rowWithSettingsPageID(kPageLocations, "Locations", "world.png"),
    });
    // Sets the starting visibility for a newly built list; updateVisibleCells() later applies the
    // same rule to the live table.
    for (const auto& page : kFieldPages) tasks->rows()[page.row]->setHidden(!page.shown());
    auto info = group("Info", {
        rowWithSettingsPageID(kPageHelp, "Documentation / Help", "help.png"),
        rowWithSettingsPageID(kPageAnnouncements, "Announcements", "newspaper.png"),
        rowWithSettingsPageID(kPageAbout, "About", "information.png"),
    });
    auto last = group("", {rowWithSettingsPageID(kPagePurge, "Purge Data", "bin_empty.png")});
    return {general, tasks, info, last};
}

// ---- pages --------------------------------------------------------------------------------------------

void SettingsControllerS1::pzTableViewControllerDidSelectDisclosureRowWithData(PZTableViewController&,
                                                                              PZTableDataRow& row) {
    if (row.itemDescriptor()) showPageForPreferencePageID(row.itemDescriptor()->groupID());
}

void SettingsControllerS1::showPageForPreferencePageID(std::int32_t pageID) {
    // Drops a repeated tap on the page already opened. The id 0, set when the root appears,
    // matches no page, so afterwards any row opens again.
    if (pageID == currentSettingsPage_) return;
    currentSettingsPage_ = pageID;
    auto row = pzRowForGroupID(pageID);
    if (!row || !row->itemDescriptor()) return;
    PZItemDescriptor& descriptor = *row->itemDescriptor();
    // The row's descriptor keeps the screen and its splitable flag together, so a second visit
    // reuses both without asking viewControllerForPageID. Rows rebuilt by groupList() have new
    // descriptors and start without a screen.
    std::shared_ptr<platform::ViewController> screen = descriptor.controller();
    bool splitable = descriptor.splitable();
    if (!screen) {
        screen = viewControllerForPageID(pageID, splitable);
        descriptor.setController(screen);
        descriptor.setSplitable(splitable);
    }
    // The passcode page ends here: no screen is stored for it, so a later opening goes through the
    // passcode check again.
    if (!screen) return;
    if (PZStyle::isTablet() && splitable) {
        SettingsPage::display(screen);
        return;
    }
    // Reached on a phone, or on a tablet for a page that may not use the detail pane. The pane is
    // emptied first so that it doesn't go on showing an earlier page beside the pushed one. The
    // push is animated except during a restore.
    SettingsPage::clearDetail();
    if (auto* stack = navigationController())
        stack->pushViewController(screen, AppState::sharedAppState().NOTRestoring());
}

std::shared_ptr<platform::ViewController> SettingsControllerS1::viewControllerForPageID(std::int32_t pageID,
                                                                                       bool& splitable) {
    // Set before the row check, so the caller's flag has a value on each way out. These four pages
    // are pushed on the settings stack even on a tablet.
    splitable = !(pageID == kPageSynchronization || pageID == kPagePasscode || pageID == kPageLocationAlarms ||
                  pageID == kPageHelp);
    if (!pzRowForGroupID(pageID)) return nullptr;
    switch (pageID) {
        case kPagePreferences: return General::generalContoller();
        case kPageSynchronization: return Synchronization::synchronizationController();
        case kPageBadge: return Badge::badgeContoller();
        case kPageStartPage: return StartPage::startPageController();
        // Returns no screen because the check answers later, through the callback: on success
        // authenticationFinished() opens the editor itself. The weak reference lets the root go
        // away while the passcode is being asked for; the answer is then dropped.
        case kPagePasscode: {
            SettingsPage::clearDetail();
            std::weak_ptr<platform::ViewController> self = sharedController();
            PZLockManager::sharedLockManager().authenticateForDelegate(
                this,
                [self](bool success) {
                    if (auto root = std::dynamic_pointer_cast<SettingsControllerS1>(self.lock()))
                        root->authenticationFinished(success);
                },
                false, true);
            return nullptr;
        }
        case kPageLanguage: return AppLanguage::appLanguageController();
        case kPageFieldsDefaults: return FieldDefaultsS1::fieldDefaultController();
        case kPageHotlist: return Hotlist::hotlistContoller();
        case kPageDateAlarms: return Sounds::soundsSettingsController();
        case kPageReminders: return RemindersViewController::remindersViewController();
        case kPageLocationAlarms: return LocationSettings::locationAlarmsSettingsController();
        // The argument is a field type, not a page id: "Folders" is page 12 but type 1, "Contexts"
        // page 13 but type 2. For "Locations" both numbers are 15.
        case kPageFolders: return GroupSettings::groupControllerForFieldType(1);
        case kPageContexts: return GroupSettings::groupControllerForFieldType(2);
        case kPageGoals: return GroupSettings::groupControllerForFieldType(3);
        case kPageLocations: return GroupSettings::groupControllerForFieldType(15);
        case kPageHelp: return Documentation::documentationController();
        case kPageAnnouncements: return WebsiteView::websiteViewWithType(WebsiteView::kTypeAnnouncements);
        case kPageAbout: return AboutController::aboutController();
        case kPagePurge: return PurgeDataController::purgeDataController();
        default: return nullptr;
    }
}

// A failed check leaves the settings root as it is.
void SettingsControllerS1::authenticationFinished(bool success) {
    if (success) Passcode::pushPasscodeEditor();
}

// The second argument of setRowAtIndexPath means hidden, hence the negation: with the folder field
// off, shown() is false and row 5 of "Tasks" is hidden. The five changes lie between beginUpdates
// and endUpdates so that the table takes them as one update.
void SettingsControllerS1::updateVisibleCells() {
    beginUpdates();
    for (const auto& page : kFieldPages)
        setRowAtIndexPath(platform::IndexPath::indexPathForRow(page.row, kTasksGroup), !page.shown());
    endUpdates();
}

// Changes the row's data first, then redraws its cell. The path found by group id counts groups,
// while the table wants a section number, so sectionForGroupIndex translates it; without a section
// there is no cell to reload, and the new image waits on the row.
void SettingsControllerS1::updatePasscodeLockImage() {
    auto row = pzRowForGroupID(kPagePasscode);
    if (!row) return;
    row->setImage(platform::Image::imageNamed(lockImageName()));
    if (auto path = indexPathForRowWithGroupID(kPagePasscode))
        if (auto section = sectionForGroupIndex(path->section))
            reloadRowAtIndexPath(platform::IndexPath::indexPathForRow(path->row, *section),
                                 platform::TableViewRowAnimation::None);
}

// ---- the sync button ------------------------------------------------------------------------------------

void SettingsControllerS1::syncButtonTapped() {
    // A disabled button means a request is pending or its wait is running, so a further call is
    // ignored and can't schedule a second sync.
    if (!syncButton_ || !syncButton_->isEnabled()) return;
    syncButton_->setTitle(PZLocalization::localizedString("Syncing"));
    syncButton_->setEnabled(false);
    if (syncTimer_) syncTimer_->invalidate();
    // The timer block holds a weak reference, since a strong one would keep the root alive until
    // the timer fired.
    std::weak_ptr<platform::ViewController> self = sharedController();
    syncTimer_ = platform::RunLoop::main().scheduleTimer(kSyncDelaySeconds, false, [self](platform::Timer&) {
        if (auto root = std::dynamic_pointer_cast<SettingsControllerS1>(self.lock())) root->startSync();
    });
}

// Runs once the delay is over. "Sync" returns at once just when the request is refused and no sync
// end is to come; otherwise syncDoneNotification() brings it back.
void SettingsControllerS1::startSync() {
    syncTimer_.reset();
    auto& coordinator = SyncBarController::sharedController();
    // Refused while another sync runs or a failed sync's error shows: that
    // end is announced all the same, and "Sync" comes back 60 s after it, as
    // after a sync this button started. A request nothing will answer
    // (asleep, no background time, no login yet) brings "Sync" back now.
    if (!coordinator.synchronizeEverything() && !coordinator.syncEndToCome()) enableSyncButton();
}

// Runs at the end of any announced sync, not just one started here. A new end restarts the wait:
// with ends at 10 s and 30 s, the button returns at 90 s, not at 70 s.
void SettingsControllerS1::syncDoneNotification() {
    // The button keeps "Syncing" (disabled) for its wait after the sync.
    if (enableTimer_) enableTimer_->invalidate();
    std::weak_ptr<platform::ViewController> self = sharedController();
    enableTimer_ = platform::RunLoop::main().scheduleTimer(kSyncWaitSeconds, false, [self](platform::Timer&) {
        if (auto root = std::dynamic_pointer_cast<SettingsControllerS1>(self.lock())) root->enableSyncButton();
    });
}

// Reached from the wait timer or straight from startSync(). The button doesn't exist before
// viewDidLoad, hence the null check.
void SettingsControllerS1::enableSyncButton() {
    enableTimer_.reset();
    if (!syncButton_) return;
    syncButton_->setTitle(PZLocalization::localizedString("Sync"));
    syncButton_->setEnabled(true);
}

// ---- state and life ----------------------------------------------------------------------------------------

std::optional<StateItem> SettingsControllerS1::controllerState() {
    // restoreState() looks for this same type when it takes the root's item off the saved stack;
    // the two must agree.
    return AppState::stateItemWithType(StateItem::SettingsRoot);
}

bool SettingsControllerS1::shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation o) const {
    return o == platform::InterfaceOrientation::Portrait;
}

// Names the three delegate callbacks this class overrides; keep this list and the overrides in
// step.
bool SettingsControllerS1::respondsTo(Operation op) const {
    return op == WillAppear || op == DidSelectDisclosureRow || op == ShouldShowTabButton;
}

void SettingsControllerS1::viewDidLoad() {
    setIdentifier("Settings");
    // Delegate, data source, action and cell style are set before the base viewDidLoad, so that
    // they are in place when it runs. The cast picks the delegate base of this object, which
    // serves as its own delegate.
    setDelegate(static_cast<PZTableViewControllerDelegate*>(this));
    setTableDataSource([] { return groupList(); });
    setAction(ActionStay);
    setCellStyle(0);
    PZTableViewController::viewDidLoad();
    // The root owns the button and the button owns its handler; a strong reference here would form
    // a cycle and neither would be freed.
    std::weak_ptr<platform::ViewController> self = sharedController();
    syncButton_ = std::make_shared<platform::BarButtonItem>(
        PZLocalization::localizedString("Sync"), platform::BarButtonItemStyle::Bordered,
        [self](platform::BarButtonItem&) {
            if (auto root = std::dynamic_pointer_cast<SettingsControllerS1>(self.lock())) root->syncButtonTapped();
        });
    navigationItem().setRightBarButtonItem(syncButton_);
    updateVisibleCells();
    // Registered with this as the observer, which is what the destructor's removeObserver(this)
    // relies on to remove all five together.
    auto& center = platform::NotificationCenter::defaultCenter();
    center.addObserver(NotificationPasscodeChanged, nullptr,
                       [this](const platform::Notification&) { updatePasscodeLockImage(); }, this);
    center.addObserver(NotificationSettingsChanged, nullptr,
                       [this](const platform::Notification&) { updateVisibleCells(); }, this);
    center.addObserver(platform::kCurrentLocaleDidChangeNotification, nullptr,
                       [this](const platform::Notification&) { reloadGroupsFromDataDelegate(); }, this);
    center.addObserver(NotificationSyncStarted, nullptr,
                       [this](const platform::Notification&) { syncStartedNotification(); }, this);
    center.addObserver(NotificationSyncDone, nullptr,
                       [this](const platform::Notification&) { syncDoneNotification(); }, this);
}

void SettingsControllerS1::viewWillAppear(bool animated) {
    // Coming back to the root empties the tablet's detail pane, so no page stays open there
    // without a chosen row.
    SettingsPage::clearDetail();
    PZTableViewController::viewWillAppear(animated);
}

void SettingsControllerS1::viewDidAppear(bool animated) {
    PZTableViewController::viewDidAppear(animated);
    // Cleared before restoring: were the saved page's id still held here,
    // showPageForPreferencePageID() would return without opening it.
    currentSettingsPage_ = 0;
    if (AppState::sharedAppState().restoring()) restoreState();
}

void SettingsControllerS1::restoreState() {
    AppState& state = AppState::sharedAppState();
    auto item = state.popNextRestoreState();
    if (item && PZPrefs::startPageIsWhereIWas() && item->type() == StateItem::SettingsRoot) {
        auto next = state.popNextRestoreState();
        if (next && next->type() == StateItem::Page) showPageForPreferencePageID(next->displayType());
    }
    // Called in all cases, even when nothing was opened, and after the push, so that the push
    // still counts as part of the restore and isn't animated.
    state.finishedRestoringView();
}
