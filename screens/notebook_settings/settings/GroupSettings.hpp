#pragma once
// The settings page of a group kind: the user's folders (field type 1),
// contexts (2), goals (3) or locations (15). It lists the records of the
// kind (goals in one headed group per level, archived ones left out), adds
// one with + and edits one through its disclosure (both in the add/edit
// group screen), deletes one by its row's delete button (the record goes
// and its deletion is queued for the service), and, for folders, offers the
// alphabetical or manual folder order and, while manual, rows dragged into
// order (renumbered `ord` 1, 2, 3 ... and saved).
//
// The kind's settings-changed notification (NotificationFolderSettingsChanged
// ...) is posted after an add or edit, a move, a change of folder order and
// when the page is left for good; leaving also asks for a sync when sync on
// edit is on. The page rebuilds itself on that notification and on
// NotificationSyncDone. It is its own table delegate and the add screen's
// delegate. Main thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/RunLoop.hpp"
#include "screens/editing/AddGroupController.hpp"
#include "screens/notebook_settings/settings/SettingsPage.hpp"
#include "ui/PZTableViewController.hpp"

class GroupSettings : public PZTableViewController,
                      public PZTableViewControllerDelegate,
                      public AddGroupDelegate,
                      public SettingsPageState {
public:
    // The two rows of the folder order choice (their group ids).
    enum FolderOrderRow : std::int32_t { kSortAlphabetically = 1, kSortManually = 2 };
    // What the add/edit screen was opened for.
    enum AddScreenIdentifier : std::int32_t { kAddScreenAdds = 1, kAddScreenEdits = 2 };

    GroupSettings(std::string nibName, std::string title, Groups groups, std::int32_t type);
    ~GroupSettings() override;

    // The page of a field type; another type gives a page with no title, no
    // notification and an empty saved name.
    static std::shared_ptr<GroupSettings> groupControllerForFieldType(std::int32_t fieldType);
    // The groups of the page: for folders first the order choice, then the records.
    static Groups groupListForType(std::int32_t type);
    // The page's empty text, localized; none for another type.
    static std::optional<std::string> blankListText(std::int32_t type);
    // The type's settings-changed notification; null for another type.
    static const char* changedNotificationName(std::int32_t type);
    // The saved page name of the type ("SettingsFolders" ...); empty for another type.
    static std::string savedPageName(std::int32_t type);

    std::int32_t type() const { return type_; }
    std::int32_t fieldType() const { return type_; }
    const platform::BarButtonItemRef& addGroupButton() const { return addGroupButton_; }
    // The add/edit screen while it is open (else null).
    std::shared_ptr<AddGroupController> addScreen() const { return addScreen_.lock(); }

    // Opens the add screen for the type (the button's tag).
    void addButtonAction(platform::BarButtonItem& sender);
    // Folders of the record group get `ord` 1, 2, 3 ... in row order and are saved.
    void reorderFolders();
    // Rebuilds the groups, reloads, and shows the empty text as table header
    // when the page is empty (none otherwise).
    void reloadGroupTable();
    void sendChangedNotification();
    // The page shows no record (folders: only the order choice).
    bool showsNoRecords();

    // --- table delegate ------------------------------------------------------------------
    bool respondsTo(Operation op) const override;
    void pzTableViewControllerDidLoad(PZTableViewController&) override;
    void pzTableViewControllerDidAppear(PZTableViewController&) override;
    void pzTableViewControllerDidSelectDisclosureRowWithData(PZTableViewController&, PZTableDataRow& row) override;
    bool pzTableViewControllerDidSelectRowWithData(PZTableViewController&, PZTableDataRow& row, bool) override;
    bool pzTableViewControllerWantsToMoveRowWithData(PZTableViewController&, PZTableDataRow&,
                                                    platform::IndexPath to) override;
    void pzTableViewControllerDidMoveRowWithData(PZTableViewController&, PZTableDataRow&, platform::IndexPath,
                                                platform::IndexPath) override;
    bool pzTableViewControllerWillDeleteRowWithData(PZTableViewController&, PZTableDataRow& row) override;
    void pzTableViewControllerDidDisappear(PZTableViewController&, bool exiting) override;

    // --- add/edit screen delegate -------------------------------------------------------------
    void addGroupViewControllerDidFinishWithNewGroupItem(AddGroupController& screen,
                                                         std::shared_ptr<Group> group) override;

private:
    // Opens the add/edit screen: a new record when `group` is null.
    void openAddScreen(std::shared_ptr<Group> group);
    // The table header: the empty text when no record shows.
    void showEmptyTextIfEmpty();

    std::int32_t type_ = 0;
    platform::BarButtonItemRef addGroupButton_;
    std::weak_ptr<AddGroupController> addScreen_;
    std::int32_t addScreenIdentifier_ = 0;
    platform::TimerRef reloadTimer_;
};
