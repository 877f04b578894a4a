/*
 * Builds the rows of the automatic-sync settings page from the preferences and writes switch
 * changes straight back to them. The rows come from groupList, which is both the first content and
 * the table's data source, so a rebuild reflects whatever the preferences hold then. Taps and
 * switch changes arrive at one shared delegate, which picks the action by the row id stored as the
 * descriptor's group ID. Which groups show depends on the login state, checked when the rows are
 * built and again whenever the page appears.
 */
#include "screens/notebook_settings/settings/Synchronization.hpp"

#include "platform/NotificationCenter.hpp"
#include "screens/notebook_settings/settings/General.hpp"
#include "screens/notebook_settings/settings/LogViewerController.hpp"
#include "screens/notebook_settings/settings/NewAccount.hpp"
#include "screens/notebook_settings/settings/OnlineCredentials.hpp"
#include "screens/notebook_settings/settings/WebsiteView.hpp"
#include "shell/PZDevice.hpp"
#include "shell/PZPrefs.hpp"
#include "store/Tag.hpp"

namespace {

// These values index the vector made by groupList, so the order here and the order there must
// change together.
enum Group : int { kVisitGroup = 0, kLoggedInGroup = 1, kLoggedOutGroup = 2, kLogGroup = 3 };

const char* kHeader = "Plinkora is a popular online task manager that can seamlessly synchronize with your to-do list.  ";

using SettingsPage::disclosureRow;

// The id goes in as the descriptor's group ID, which is what the delegate switches on when the row
// reports a change.
PZTableDataRowRef switchRow(std::int32_t id, const char* title, bool on) {
    auto descriptor = PZItemDescriptor::pzItemDescripterWithTypeGroupID(PZItemKindSettingsRow, id,
                                                                        PZLocalization::localizedString(title));
    descriptor.setOn(on);
    auto row = PZTableDataRow::pzTableViewRowForItemDescripter(descriptor);
    row->setCellType(5);
    row->setHighlightingDisabled(true);
    return row;
}

// Expects at least four groups, as it indexes up to kLogGroup without a check. The visit group is
// hidden in both login states; the logged-in and log groups show together, and the logged-out
// group is their opposite.
void hideByLogin(PZTableViewController::Groups& groups) {
    const bool loggedIn = PZPrefs::isLoginValid();
    groups[kVisitGroup]->setHidden(true);
    groups[kLoggedInGroup]->setHidden(!loggedIn);
    groups[kLoggedOutGroup]->setHidden(loggedIn);
    groups[kLogGroup]->setHidden(!loggedIn);
}

class SynchronizationDelegate : public PZTableViewControllerDelegate {
public:
    // An operation overridden below has to be listed here as well, since this is the answer given
    // when asked which reports the delegate handles.
    bool respondsTo(Operation op) const override {
        return op == DidAppear || op == HeightForRow || op == DidSelectDisclosureRow || op == SwitchValueChanged;
    }
    void pzTableViewControllerDidAppear(PZTableViewController& screen) override {
        Synchronization::updateVisibleCells(screen);
    }
    float pzTableViewControllerHeightForRowAtIndexPath(PZTableViewController&, platform::IndexPath) override {
        return 39;
    }
    void pzTableViewControllerDidSelectDisclosureRowWithData(PZTableViewController& screen,
                                                            PZTableDataRow& row) override {
        // The delegate object is shared, so the identifier confirms that the report comes from
        // this page. The descriptor is tested before the switch below dereferences it.
        if (screen.identifier() != "Synchronization" || !row.itemDescriptor()) return;
        switch (row.itemDescriptor()->groupID()) {
            case Synchronization::kVisit: WebsiteView::displayWebsiteView(); break;
            // Modifying and entering a login open the same credentials page; they are separate ids
            // because they sit in groups shown for opposite login states.
            case Synchronization::kModifyLogin:
            case Synchronization::kEnterLogin: OnlineCredentials::displayOnlineCredentials(); break;
            case Synchronization::kCreateAccount: NewAccount::displayNewAccount(); break;
            case Synchronization::kViewLog: LogViewerController::displayLogViewerWithFileName("Network"); break;
            default: break;
        }
    }
    void pzTableViewControllerSwitchValueChangedForRowWithData(PZTableViewController& screen,
                                                               PZTableDataRow& row) override {
        if (screen.identifier() != "Synchronization" || !row.itemDescriptor()) return;
        const bool on = row.itemDescriptor()->on();
        switch (row.itemDescriptor()->groupID()) {
            // Just one of these two rows exists on a device, depending on multitasking, and both
            // write the same preference. Switching on stores 0 and off stores 1, matching the
            // comparison with 0 in groupList.
            case Synchronization::kSyncOnStartQuit:
            case Synchronization::kSyncOnStartup: PZPrefs::setStartupSyncType(on ? 0 : 1); break;
            // The stored value is inverted: on is saved as false, and groupList negates it again
            // when it sets the switch. The time zone setting below is stored without inversion.
            case Synchronization::kSyncOnEdit: PZPrefs::setSyncOnEditType(!on); break;
            case Synchronization::kSyncTimezone: PZPrefs::setShouldSyncTimezone(on); break;
            default: break;
        }
    }
};

}  // namespace

Synchronization::Synchronization(std::string nibName, std::string title, Groups groups)
    : PZTableViewController(std::move(nibName), std::move(title), std::move(groups)),
      SettingsPageState("SettingsSynchronization") {}

// The observer registered in synchronizationController holds a bare pointer to this page, so it
// has to be removed before the object goes away.
Synchronization::~Synchronization() { platform::NotificationCenter::defaultCenter().removeObserver(this); }

PZTableViewControllerDelegate& Synchronization::classDelegate() {
    // Created on first use and never deleted, so the raw pointer given to each page stays valid
    // however long the page lives.
    static auto* delegate = new SynchronizationDelegate();
    return *delegate;
}

PZTableViewController::Groups Synchronization::groupList() {
    auto visit = PZTableDataGroup::groupWithRowsFromArray({disclosureRow(kVisit, "Visit Plinkora")});
    visit->setHeaderText(PZLocalization::localizedString(kHeader));
    const bool multitasking = PZDevice::multitaskingIsSupported();
    // Each switch starts from its stored preference. For example, a startup sync type of 0 shows
    // the first switch on, and 1 shows it off.
    auto loggedIn = PZTableDataGroup::groupWithRowsFromArray({
        disclosureRow(kModifyLogin, "Modify Account Login"),
        multitasking ? switchRow(kSyncOnStartQuit, "Sync on Start/Quit", PZPrefs::startupSyncType() == 0)
                     : switchRow(kSyncOnStartup, "Sync on Startup", PZPrefs::startupSyncType() == 0),
        switchRow(kSyncOnEdit, "Sync on Edit", !PZPrefs::syncOnEditType()),
        switchRow(kSyncTimezone, "Sync Timezone", PZPrefs::shouldSyncTimezone()),
    });
    auto loggedOut = PZTableDataGroup::groupWithRowsFromArray(
        {disclosureRow(kEnterLogin, "Enter Account Login"), disclosureRow(kCreateAccount, "Create Account")});
    loggedOut->setHeaderText(PZLocalization::localizedString(kHeader));
    auto log = PZTableDataGroup::groupWithRowsFromArray({disclosureRow(kViewLog, "View Log File")});
    // Must follow the Group order, because hideByLogin finds the groups by position.
    Groups groups{visit, loggedIn, loggedOut, log};
    hideByLogin(groups);
    return groups;
}

void Synchronization::updateVisibleCells(PZTableViewController& screen) {
    // hideByLogin indexes positions 0 to 3, so a table with fewer than four groups is left alone.
    if (screen.groups().size() < 4) return;
    hideByLogin(screen.groups());
    screen.reloadGroups();
}

std::shared_ptr<Synchronization> Synchronization::synchronizationController() {
    auto page = SettingsPage::make<Synchronization>("Synchronization", groupList());
    // The delegate compares against this exact identifier; with another one, row taps and switch
    // changes would be ignored.
    page->setIdentifier("Synchronization");
    page->setDelegate(&classDelegate());
    page->setTableDataSource([] { return groupList(); });
    // A raw pointer keeps the observer from owning the page. A captured shared pointer would hold
    // the page alive, and its destructor, which removes the observer, would never run.
    Synchronization* raw = page.get();
    platform::NotificationCenter::defaultCenter().addObserver(
        NotificationSettingsChanged, nullptr, [raw](const platform::Notification&) { raw->reloadGroupsFromDataDelegate(); },
        raw);
    return page;
}
