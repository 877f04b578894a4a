#pragma once
// The screen of one notebook page: a top area with its title, folder and the
// dates added and modified (a tap on it opens the title and folder editor),
// and under it, in a scroller, the page's note (the note area, which opens
// the note editor). The action button offers "Delete Note" and "Clone Note".
// A leftover note backup of the page is offered back when the screen
// appears (not when it comes back from its own editors, nor while a restore
// replays). The page's deletion, also by a sync, closes the screen; a
// changed page is handed to the sync when the screen goes, and on
// NotificationSyncVisible, which the coordinator posts before every tab
// change. On a phone it is pushed on the notebook stack (one page screen on
// top at a time), on a tablet it fills the notebook detail pane.
// Main thread only.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "navigation/AppState.hpp"
#include "platform/AlertView.hpp"
#include "platform/Label.hpp"
#include "platform/NotificationCenter.hpp"
#include "platform/ScrollView.hpp"
#include "screens/editing/PZTextFieldEditor.hpp"
#include "ui/PZActionSheetMenu.hpp"
#include "ui/PZCustomButtonView.hpp"
#include "ui/PZNavigationBarTitleCustomViewController.hpp"

namespace platform {
class NavigationController;
}
class FieldDetailEditor;
class Notebook;
class PZNoteViewController;

// The top area of the page screen: title (wrapping), folder with its icon
// (or "No Folder"; nothing while the folder field is hidden) and the dates.
// Its spoken label is the page's (title, folder, dates).
class NotebookDetailTopCell : public PZCustomButtonView {
public:
    NotebookDetailTopCell();
    std::string kindName() const override { return "NotebookDetailTopCell"; }

    const std::shared_ptr<Notebook>& note() const { return note_; }
    // Another page is laid out again.
    void setNote(std::shared_ptr<Notebook> page);

    // The size a title needs in a screen of the limit's width: measured in
    // the theme's note-title font within (limit width - 63) by the limit's
    // height, word-wrapped; that width and the height + 22, at least 44.
    // No title: width 0, height 44. The flag changes nothing.
    static platform::Size sizeForString(const std::optional<std::string>& text, platform::Size limit,
                                        bool isDetailCell);

    const std::shared_ptr<platform::Label>& title() const { return title_; }
    const std::shared_ptr<platform::Label>& folderName() const { return folderName_; }
    const std::shared_ptr<platform::ImageView>& folderIcon() const { return folderIcon_; }
    const std::shared_ptr<platform::Label>& dateAdded() const { return dateAdded_; }
    const std::shared_ptr<platform::Label>& dateModified() const { return dateModified_; }

    void layoutSubviews() override;

private:
    std::shared_ptr<Notebook> note_;
    std::shared_ptr<platform::Label> title_, folderName_, dateAdded_, dateModified_;
    std::shared_ptr<platform::ImageView> folderIcon_;
};

class NotebookPageDetailControllerS1 : public PZNavigationBarTitleCustomViewController,
                                       public PZTextFieldEditorDelegate,
                                       public StateItemProtocol,
                                       public platform::AlertViewDelegate {
public:
    // The action codes of the sheet's buttons, by button index.
    enum ActionCode : int { kActionNone = 0, kActionDelete = 1, kActionClone = 2, kActionCancel = 3 };
    static constexpr int kActionSlots = PZActionSheetMenu::kSlots;

    // The screen of the page with that row id (none loaded when it does not exist).
    explicit NotebookPageDetailControllerS1(std::uint32_t pageID);
    explicit NotebookPageDetailControllerS1(std::shared_ptr<Notebook> page);
    NotebookPageDetailControllerS1(const NotebookPageDetailControllerS1&) = delete;
    NotebookPageDetailControllerS1& operator=(const NotebookPageDetailControllerS1&) = delete;
    ~NotebookPageDetailControllerS1() override;

    // Opens the page's screen: in the tablet's notebook detail pane, or pushed
    // onto the given stack (a page screen on top of it is replaced, not
    // stacked). Nothing for a row id that is not a stored page.
    static std::shared_ptr<NotebookPageDetailControllerS1> showNotebookPageWithID(
        std::int32_t rowid, const std::shared_ptr<platform::NavigationController>& navigationController);

    // The row id of the page shown (kept apart from the record: a deleted
    // record forgets its own).
    std::uint32_t pageID() const { return pageID_; }
    const std::shared_ptr<Notebook>& notebookPage() const { return notebookPage_; }
    // The stack the screen was pushed on (null on a tablet).
    std::shared_ptr<platform::NavigationController> navController() const;
    void setNavController(const std::shared_ptr<platform::NavigationController>& stack);

    // Redraws the page data (also on NotificationSyncVisible).
    void refreshScreenData();
    // A page notification or a settings change: the screen goes for this
    // page's deletion, else the top area is laid out again.
    void refreshScreenData(const platform::Notification& notification);
    // How often NotificationSyncVisible reached the screen.
    int refreshCount() const { return refreshCount_; }
    // A sync ended: the screen goes when its page is gone.
    void syncDone();
    // Hands the page to the sync when it is among the dirty pages.
    void syncMe();

    // ---- what a tap opens ----
    // The top area: the title and folder editor.
    void editTitleAction();
    // Asked by the title editor sheet: the page's folder editor.
    void shouldEditFolder() override;
    const std::shared_ptr<FieldDetailEditor>& propertyEditorController() const { return propertyEditorController_; }

    // ---- actions ----
    // The "Actions" sheet (nothing more while it is up); on a tablet the
    // screen first takes the detail pane.
    void actionButtonPressed();
    void cloneNotebook();
    // Deletes the page (a synced page's deletion goes to the sync by its
    // server id, a never-synced page is not handed over) and leaves.
    void deleteNotebook();
    const std::shared_ptr<platform::BarButtonItem>& actionButton() const { return actionButton_; }
    const std::shared_ptr<platform::ActionSheet>& actionSheet() const { return actionMenu_.sheet(); }
    const std::array<int, kActionSlots>& buttonIndexValues() const { return actionMenu_.buttonIndexValues(); }
    // A sheet button was chosen and the sheet has gone: its action runs.
    void runAction(int code);

    // The leftover-backup question: "Yes" (1) opens the note editor, else the backup goes.
    void alertViewClickedButtonAtIndex(platform::AlertView& alert, int buttonIndex) override;
    const std::shared_ptr<platform::AlertView>& backupAlert() const { return backupAlert_; }

    std::optional<StateItem> controllerState() override;

    // ---- layout ----
    void updateLayout();
    void detailSizeChanged(const platform::Notification& notification);

    // ---- parts ----
    const std::shared_ptr<NotebookDetailTopCell>& noteView() const { return noteView_; }
    const std::shared_ptr<PZNoteViewController>& noteController() const { return noteController_; }
    const std::shared_ptr<platform::ScrollView>& scroller() const { return scroller_; }

    // ---- the screen's life ----
    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    std::vector<platform::ViewController*> visibleChildViewControllers() const override;
    bool shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation o) const override;
    void willRotateToInterfaceOrientation(platform::InterfaceOrientation o, double duration) override;
    void didRotateFromInterfaceOrientation(platform::InterfaceOrientation from) override;

private:
    // The screen leaves its stack or the detail pane.
    void goAway();
    // The page shown, as stored now (null when it is gone).
    std::shared_ptr<Notebook> shownPage() const;
    void observe();

    std::shared_ptr<Notebook> notebookPage_;
    std::uint32_t pageID_ = 0;
    std::weak_ptr<platform::Object> navController_;
    std::shared_ptr<NotebookDetailTopCell> noteView_;
    std::shared_ptr<PZNoteViewController> noteController_;
    std::shared_ptr<platform::ScrollView> scroller_;
    std::shared_ptr<platform::BarButtonItem> actionButton_;
    std::shared_ptr<FieldDetailEditor> propertyEditorController_;
    std::shared_ptr<platform::AlertView> backupAlert_;
    int refreshCount_ = 0;
    PZActionSheetMenu actionMenu_{[this](int code) { runAction(code); }};
};
