/*
 * Builds two table pages, one for the passcode and one for its time-out, with rows made from the
 * stored preferences. Each page is its own table delegate, so a tap comes back to the page that
 * shows the row. On the first page a tap goes to the lock manager, whose completion rebuilds the
 * rows, while the disclosure opens the time-out page. That page stores the chosen duration and
 * then tells the first page, which rereads its subtitle from the preferences.
 */
#include "screens/notebook_settings/settings/Passcode.hpp"

#include "app/PZLockManager.hpp"
#include "shell/PZPrefs.hpp"
#include "ui/PZStyle.hpp"

namespace {

// Index of the "Require Passcode" group in the list groupList() returns: toggle 0, change 1,
// require 2. Reordering that list means changing this too, or the new subtitle goes to another
// row.
constexpr int kRequireGroup = 2;

PZTableDataGroupRef oneRow(const std::string& title, std::int32_t kind, bool disabled) {
    auto row = PZTableDataRow::pzTableViewRowWithTitle(PZLocalization::localizedString(title), kind);
    row->setDisabled(disabled);
    return PZTableDataGroup::groupWithRowsFromArray({row});
}

std::string timeoutDescription() { return PZPrefs::passcodeTimeoutDescription(true).value_or(""); }

}  // namespace

// ---- Passcode ------------------------------------------------------------------------------------------

Passcode::Passcode(std::string nibName, std::string title, Groups groups)
    : PZTableViewController(std::move(nibName), std::move(title), std::move(groups)),
      SettingsPageState("SettingsPasscode") {}

// Without a passcode the change and require rows are disabled, and the first row offers turning it
// on.
PZTableViewController::Groups Passcode::groupList() {
    const bool set = PZPrefs::isPasscodeSet();
    auto toggle = oneRow(set ? "Turn Passcode Off" : "Turn Passcode On", set ? kTurnOff : kTurnOn, false);
    auto change = oneRow("Change Passcode", kChange, !set);
    auto require = oneRow("Require Passcode", kRequire, !set);
    auto& row = *require->rows().front();
    row.setCellStyle(1);
    row.setSubtitle(timeoutDescription());
    row.setDisclosureCell(true);
    return {toggle, change, require};
}

std::shared_ptr<Passcode> Passcode::passcodeEditor() {
    auto page = SettingsPage::make<Passcode>("Passcode", groupList());
    page->setIdentifier("Passcode");
    page->setDelegate(static_cast<PZTableViewControllerDelegate*>(page.get()));
    return page;
}

std::shared_ptr<Passcode> Passcode::pushPasscodeEditor() {
    auto page = passcodeEditor();
    // With no settings stack the page is still built and returned, just not pushed.
    if (auto stack = SettingsPage::settingsStack())
        stack->pushViewController(page, AppState::sharedAppState().shouldAnimateControllerPushes());
    return page;
}

bool Passcode::respondsTo(Operation op) const {
    return op == WillAppear || op == WillSelectRow || op == DidSelectRow || op == DidSelectDisclosureRow;
}

bool Passcode::pzTableViewControllerDidSelectRowWithData(PZTableViewController&, PZTableDataRow& row, bool) {
    const auto kind = row.userData().value().integerValue();
    // Held weakly, so the completion does not keep the page alive: if the page is gone by then,
    // lock() gives null, the cast gives null and nothing is called.
    std::weak_ptr<platform::ViewController> self = sharedController();
    auto finished = [self](bool success) {
        if (auto page = std::dynamic_pointer_cast<Passcode>(self.lock())) page->passcodeDidFinish(success);
    };
    if (kind == kChange) {
        SettingsPage::clearDetail();
        PZLockManager::sharedLockManager().changePasscodeForDelegate(this, finished);
    } else if (kind == kTurnOff || kind == kTurnOn) {
        SettingsPage::clearDetail();
        PZLockManager::sharedLockManager().togglePasscodeEnabledForDelegate(this, finished);
    }
    return false;
}

void Passcode::pzTableViewControllerDidSelectDisclosureRowWithData(PZTableViewController&, PZTableDataRow&) {
    // The time-out page keeps this page as its delegate (shared, not owning the stack).
    PasscodeTimeout::pushPasscodeTimeoutViewForDelegate(
        std::shared_ptr<PasscodeTimeoutDelegate>(std::dynamic_pointer_cast<Passcode>(sharedController())));
}

// The result is ignored because the rows are rebuilt from the preferences, which show the
// passcode's state either way.
void Passcode::passcodeDidFinish(bool) { setGroupsAndReload(groupList()); }

void Passcode::passcodeTimeoutDidChange() {
    setSubtitle(timeoutDescription(), platform::IndexPath::indexPathForRow(0, kRequireGroup));
}

bool Passcode::shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation o) const {
    return o == platform::InterfaceOrientation::Portrait;
}

// ---- PasscodeTimeout -------------------------------------------------------------------------------------

PasscodeTimeout::PasscodeTimeout(std::string nibName, std::string title, Groups groups)
    : PZTableViewController(std::move(nibName), std::move(title), std::move(groups)),
      SettingsPageState("SettingsPasscodeTimeout") {}

PZTableViewController::Groups PasscodeTimeout::groupList() {
    auto group = std::make_shared<PZTableDataGroup>();
    const double stored = PZPrefs::passcodeTimeout();
    for (double seconds : kTimeouts) {
        // The row carries its duration as whole seconds, which the selection turns back into a
        // double: 60.0 goes through 60 and matches again, but 90.5 would come back as 90.
        auto row = PZTableDataRow::pzTableViewRowWithTitle(
            PZPrefs::passcodeTimeoutNameForDuration(seconds, false).value_or(""), static_cast<std::int64_t>(seconds));
        group->addRow(row);
        // An exact comparison: a stored time-out that is not in the list leaves no row checked.
        if (seconds == stored) row->setChecked(true);
    }
    return {group};
}

std::shared_ptr<PasscodeTimeout> PasscodeTimeout::pushPasscodeTimeoutViewForDelegate(
    std::shared_ptr<PasscodeTimeoutDelegate> delegate) {
    auto page = SettingsPage::make<PasscodeTimeout>("Passcode Lock", groupList());
    page->setIdentifier("PasscodeTimeout");
    page->setDelegate(static_cast<PZTableViewControllerDelegate*>(page.get()));
    page->timeoutDelegate_ = std::move(delegate);
    SettingsPage::display(page);
    return page;
}

bool PasscodeTimeout::pzTableViewControllerDidSelectRowWithData(PZTableViewController&, PZTableDataRow& row, bool) {
    // Stored before the delegate is told, since passcodeTimeoutDidChange() reads the description
    // back from the preferences.
    PZPrefs::setPasscodeTimeout(static_cast<double>(row.userData().value().integerValue()));
    setAllUnchecked();
    row.setChecked(true);
    if (timeoutDelegate_) timeoutDelegate_->passcodeTimeoutDidChange();
    return true;
}
