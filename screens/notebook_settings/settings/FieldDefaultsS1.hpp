#pragma once
// The settings page "Fields & Defaults": which task fields the application
// uses (group 0, in display order) and which it does not (group 1), and the
// value each used field takes in a new task. Rows are dragged between and
// within the groups while the page edits (it always does); a tap on a used
// field other than the timer opens the default-value editor on the settings
// stack. Hiding a field repairs what depended on it: the start page, the
// icon badge and the sort fields.
//
// A move between the groups posts NotificationSettingsChanged whose object
// is a dictionary: "Action" ("add" or "remove") and "FieldType" (the field,
// a number). It is valid while the post runs (synchronous, main thread);
// observers read it with `fieldUseChange`, which answers null for every
// other post of that name, whatever its object.
//
// The page rebuilds its groups on every NotificationSettingsChanged from its
// creation to its end. Main thread only.

#include <cstdint>
#include <memory>

#include "platform/NotificationCenter.hpp"
#include "platform/Value.hpp"
#include "screens/notebook_settings/settings/SettingsPage.hpp"
#include "ui/PZTableViewController.hpp"

class FieldDetailEditor;

class FieldDefaultsS1 : public PZTableViewController, public PZTableViewControllerDelegate, public SettingsPageState {
public:
    static constexpr const char* kCellInterfaceFile = "FieldsAndDefaultsCell";
    static constexpr std::int32_t kUsedGroup = 0;
    static constexpr std::int32_t kUnusedGroup = 1;

    FieldDefaultsS1(std::string nibName, std::string title, Groups groups);
    ~FieldDefaultsS1() override;

    static std::shared_ptr<FieldDefaultsS1> fieldDefaultController();
    // The used and the unused fields from the stored field list.
    static Groups groupList();
    // Fills a field row's descriptor (its group id the field type, `on` for a
    // used field): the field's name upper-cased, the default value as subtitle
    // for a used field (empty otherwise).
    static void setTitleAndSubtitle(PZItemDescriptor& descriptor);
    // Repairs the start page and the badge choice that relied on a field
    // being hidden now; showing a field changes nothing.
    static void setShowForFieldOfType(std::int32_t fieldType, bool show);

    // The dictionary of a field moved between used and unused; null for any
    // other notification.
    static const platform::Dictionary* fieldUseChange(const platform::Notification& notification);
    // The default-value editor opened last (kept until the next one opens).
    static std::shared_ptr<FieldDetailEditor> lastEditor();

    // Groups rebuilt and the table reloaded.
    void settingsChanged();
    // Opens the default-value editor of a field on the settings stack.
    void showEditorForFieldType(std::int32_t fieldType);
    // Stores the field list as the page shows it; sort fields of unused fields become alphabetical.
    void updateFieldOrderPreferences();
    // Reopens a saved default-value editor while a saved stack replays.
    void restoreState();

    // --- the page's own reports ---
    bool respondsTo(Operation op) const override;
    void pzTableViewControllerDidLoad(PZTableViewController& screen) override;
    void pzTableViewControllerWillAppear(PZTableViewController& screen) override;
    void pzTableViewControllerDidAppear(PZTableViewController& screen) override;
    void pzTableViewControllerConfigureCell(PZTableViewController& screen, PZTableDataRow& row,
                                            PZTableViewCell* cell) override;
    void pzTableViewControllerDidMoveRowWithData(PZTableViewController& screen, PZTableDataRow& row,
                                                 platform::IndexPath from, platform::IndexPath to) override;
    void pzTableViewControllerDidSelectDisclosureRowWithData(PZTableViewController& screen,
                                                             PZTableDataRow& row) override;

private:
    platform::ObserverToken settingsObserver_ = 0;
};
