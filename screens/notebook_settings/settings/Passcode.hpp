#pragma once
// The passcode pages. "Passcode" turns the lock on or off, changes the
// passcode (the lock manager's entry screens do the asking) and leads to
// "Passcode Lock", which chooses how long the application may stay away
// before the passcode is asked for again. Both show the stored state only:
// whether a passcode is set, and the time-out. Main thread only.

#include <cstdint>
#include <memory>
#include <optional>

#include "screens/notebook_settings/settings/SettingsPage.hpp"
#include "ui/PZTableViewController.hpp"

// Told by the time-out page when the time-out changed.
class PasscodeTimeoutDelegate {
public:
    virtual ~PasscodeTimeoutDelegate() = default;
    virtual void passcodeTimeoutDidChange() = 0;
};

class Passcode : public PZTableViewController,
                 public PZTableViewControllerDelegate,
                 public PasscodeTimeoutDelegate,
                 public SettingsPageState {
public:
    // The rows' user data.
    enum RowKind : std::int32_t { kTurnOff = 1, kTurnOn = 2, kChange = 3, kRequire = 4 };

    Passcode(std::string nibName, std::string title, Groups groups);

    // Builds the page and pushes it on the settings stack (animated unless a
    // saved stack is replaying).
    static std::shared_ptr<Passcode> pushPasscodeEditor();
    // The page made, not shown.
    static std::shared_ptr<Passcode> passcodeEditor();
    // The three groups, from the stored passcode and time-out.
    static Groups groupList();

    // The end of a lock-manager dialogue: the page is built again.
    void passcodeDidFinish(bool success);
    void passcodeTimeoutDidChange() override;
    bool shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation o) const override;

    bool respondsTo(Operation op) const override;
    void pzTableViewControllerWillAppear(PZTableViewController&) override { setGroupsAndReload(groupList()); }
    // A disabled row (no passcode stored) starts nothing.
    bool pzTableViewControllerWillSelectRowWithData(PZTableViewController&, PZTableDataRow& row) override {
        return !row.isDisabled();
    }
    bool pzTableViewControllerDidSelectRowWithData(PZTableViewController&, PZTableDataRow& row, bool) override;
    void pzTableViewControllerDidSelectDisclosureRowWithData(PZTableViewController&, PZTableDataRow&) override;
};

class PasscodeTimeout : public PZTableViewController,
                        public PZTableViewControllerDelegate,
                        public SettingsPageState {
public:
    // The time-outs offered, in seconds.
    static constexpr double kTimeouts[] = {0, 60, 300, 900, 3600, 14400};

    PasscodeTimeout(std::string nibName, std::string title, Groups groups);

    // Builds the page for the delegate (kept) and shows it: the tablet's
    // detail pane, else pushed on the settings stack.
    static std::shared_ptr<PasscodeTimeout> pushPasscodeTimeoutViewForDelegate(
        std::shared_ptr<PasscodeTimeoutDelegate> delegate);
    static Groups groupList();

    const std::shared_ptr<PasscodeTimeoutDelegate>& timeoutDelegate() const { return timeoutDelegate_; }

    bool respondsTo(Operation op) const override { return op == DidSelectRow; }
    bool pzTableViewControllerDidSelectRowWithData(PZTableViewController&, PZTableDataRow& row, bool) override;

private:
    std::shared_ptr<PasscodeTimeoutDelegate> timeoutDelegate_;
};
