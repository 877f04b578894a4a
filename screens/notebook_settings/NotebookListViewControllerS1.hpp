#pragma once
// The notebook page list: the pages of one list (all pages 4196 with group
// -1; a folder's 4097, group 0 no folder, -1 any folder; recently added 4198
// group 1 or modified group 2) in the list tree controller's sectioned,
// searchable table, whose delegate it is. Above the table an inline
// quick-add field for a new page's title and a sort bar of four buttons
// (folder, alphabetical, date added, date modified: the current one selected
// and showing its direction; tapping it again inverts the direction, another
// one becomes the sort); "Add Note" opens the quick-add sheet. A row opens
// its page; a swipe deletes it (a synced page's server id then goes to the
// page-deletion sync). The screen never edits the table itself: the record
// notifications and its reloads bring the list in step.
//
// The factory answers the screen already made for that list while one is
// alive; the caller's descriptor carries it. The screen keeps a copy of the
// descriptor without its screen and cell. Main thread.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "navigation/AppState.hpp"
#include "lists/PZItemDescriptor.hpp"
#include "platform/Control.hpp"
#include "platform/ImageView.hpp"
#include "platform/Label.hpp"
#include "platform/TextField.hpp"
#include "screens/editing/QuickAddNotebookPage.hpp"
#include "screens/notebook_settings/NotebookAddParent.hpp"
#include "screens/notebook_settings/NotebookListSortButton.hpp"
#include "screens/tasklists/ObjectListTreeController.hpp"
#include "ui/PZNavigationBarTitleCustomViewController.hpp"
#include "ui/PZTextController.hpp"

namespace platform {
class NavigationController;
}

class NotebookListViewControllerS1 : public PZNavigationBarTitleCustomViewController,
                                     public ObjectListTreeDelegate,
                                     public PZTextControllerDelegate,
                                     public StateItemProtocol,
                                     public QuickAddDelegate,
                                     public QuickAddPresetDelegate,
                                     public NotebookAddParent {
public:
    // Sort codes of the four buttons.
    static constexpr int kSortFolder = 1;
    static constexpr int kSortAlphabetical = 11;
    static constexpr int kSortAdded = 12;
    static constexpr int kSortModified = 13;

    explicit NotebookListViewControllerS1(PZItemDescriptor listItem);
    ~NotebookListViewControllerS1() override;

    // The screen of the descriptor: the one it carries, else the one alive
    // for its list, else a new one; the descriptor carries it afterwards.
    // The list's group is recorded as recently used.
    static std::shared_ptr<NotebookListViewControllerS1> notebookListViewControllerWithItemDescripter(
        PZItemDescriptor& listItem);
    // Gets or makes the screen and shows it: in the tablet's notebook list
    // column, or pushed onto the notebook stack (animated unless a restore replays).
    static void showNotebookListViewControllerWithItemDescripter(PZItemDescriptor& listItem);
    // A new screen of the folder's pages (0: no folder, -1: any folder), shown
    // in the tablet's notebook list column or pushed onto the given stack
    // (animated unless a restore replays); the folder is recorded as recently used.
    static std::shared_ptr<NotebookListViewControllerS1> showNotebookListControlerForFolder(
        std::int32_t folderID, const std::shared_ptr<platform::NavigationController>& navigationController);
    // Switches this screen to the descriptor's list and group.
    void setDescripter(const PZItemDescriptor& listItem);
    const PZItemDescriptor& descripter() const { return listItem_; }
    std::int32_t listType() const { return listType_; }
    std::int32_t groupID() const { return groupID_; }

    // Forgets the screens made so far (tests, as a new process).
    static void forgetScreens();

    // The table engine, made on first use (the store's tree of the list).
    const std::shared_ptr<ObjectListTreeController>& tree();
    // The tree takes the descriptor again and reruns its query.
    void reloadList();
    void reloadListCancelingSearch();
    void updateTitle();

    // --- the sort bar ---------------------------------------------------------------------
    int currentSort() const { return currentSort_; }
    void sortButtonAction(NotebookListSortButton& button);
    void updateSortedByButtons();
    NotebookListSortButton& alphaButton() const { return *alphaButton_; }
    NotebookListSortButton& folderButton() const { return *folderButton_; }
    NotebookListSortButton& addedButton() const { return *addedButton_; }
    NotebookListSortButton& modifiedButton() const { return *modifiedButton_; }

    // --- inline quick add and the quick-add sheet ------------------------------------------
    // Adds a page of that title (nothing for an empty one), in this list's
    // folder when it is a folder's list, and empties the field; a page that
    // cannot be stored leaves the title in the field, and an alert says why.
    void addNotebookPageWithTitle(const std::string& title);
    void addQuickNote();
    void cancelQuickAdd();
    void resignQuickAddAsFirstResponder();
    const std::vector<std::shared_ptr<platform::View>>& coverViews() const { return viewArray_; }
    const std::shared_ptr<PZTextController>& quickAddController() const { return quickAddController_; }
    const std::shared_ptr<platform::TextField>& quickAddField() const { return quickAddField_; }
    const std::shared_ptr<platform::Button>& quickAddButton() const { return addButton_; }
    void showQuickAddNoteController();
    const std::shared_ptr<QuickAddNotebookPage>& quickAddNoteController() const { return quickAddNoteController_; }
    void modelObjectAdded(const std::shared_ptr<DBModelObject>& object, std::int32_t listType) override;
    PZItemDescriptor objectPresets() const override;
    // A page made by the add-note screen: opened, remembered and the list reloaded.
    void noteAdded(std::uint32_t rowid) override;

    bool pzTextControllerShouldReturn(PZTextController& controller) override;
    void pzTextControllerDidBeginEditing(PZTextController& controller) override;

    // --- the list's delegate ----------------------------------------------------------------
    bool implementsDidSelectRow() const override { return true; }
    void objectListTreeDidSelectRowWithData(ObjectListTreeController& tree, const ListObject& object) override;
    bool objectListTreeShouldDeleteRowWithData(ObjectListTreeController& tree, const ListObject& object) override;

    // --- state ------------------------------------------------------------------------------------
    std::optional<StateItem> controllerState() override;
    bool shouldShowTabButton() const { return true; }

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    bool shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation o) const override;
    // While the screen turns the list shows a still picture of itself.
    void willRotateToInterfaceOrientation(platform::InterfaceOrientation o, double duration) override;
    void didRotateFromInterfaceOrientation(platform::InterfaceOrientation from) override;
    const std::shared_ptr<platform::View>& sortBar() const { return sortBar_; }
    const std::shared_ptr<platform::ImageView>& ipadBackgroundView() const { return ipadBackgroundView_; }

private:
    void restoreState();
    // The folder a page added here goes into: a folder list's folder, else none.
    std::int32_t folderForNewPages() const;
    void showResignFirstResponderCover();
    std::shared_ptr<platform::NavigationController> ownNavigationController() const;

    PZItemDescriptor listItem_;
    std::int32_t listType_ = PZListTypeAllNotes;
    std::int32_t groupID_ = -1;
    int currentSort_ = kSortAlphabetical;
    bool observing_ = false;
    std::shared_ptr<ObjectListTreeController> objectListTree_;
    std::shared_ptr<NotebookListSortButton> alphaButton_, folderButton_, addedButton_, modifiedButton_;
    std::shared_ptr<PZTextController> quickAddController_;
    std::shared_ptr<platform::TextField> quickAddField_;
    std::shared_ptr<platform::Button> addButton_;
    std::shared_ptr<QuickAddNotebookPage> quickAddNoteController_;
    std::vector<std::shared_ptr<platform::View>> viewArray_;
    std::shared_ptr<platform::View> sortBar_;
    std::shared_ptr<platform::Label> sortLabel_;
    std::shared_ptr<platform::ImageView> ipadBackgroundView_;
};
