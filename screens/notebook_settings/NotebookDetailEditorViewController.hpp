#pragma once
// The title and folder editor of a notebook page: a multi-line title field
// (limited to the page-title length; the return key closes the editor) above
// the list of folders ("No Folder", then every folder), with an add button
// that opens the add-folder screen. A folder chosen or added is stored at
// once; the title is stored when the editor goes, and a changed page is then
// handed to the sync. With the folder field hidden the editor is only the
// title ("Edit Title", 320 x 140 in a popover). On a phone it is pushed on
// the notebook stack, on a tablet it is the coordinator's popover, its add
// button in the popover's own title bar. Main thread only.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/NotificationCenter.hpp"
#include "platform/PopoverController.hpp"
#include "platform/TextView.hpp"
#include "screens/editing/AddGroupController.hpp"
#include "ui/PZTableViewController.hpp"

class Notebook;

class NotebookDetailEditorViewController : public PZTableViewController,
                                           public PZTableViewControllerDelegate,
                                           public AddGroupDelegate,
                                           public platform::TextViewDelegate,
                                           public platform::PopoverControllerDelegate {
public:
    // The height of the editor in a popover while the folder field is hidden.
    static constexpr double kTitleOnlyHeight = 140;

    NotebookDetailEditorViewController(std::string nibName, std::string title, Groups groups,
                                       std::shared_ptr<Notebook> page);
    NotebookDetailEditorViewController(const NotebookDetailEditorViewController&) = delete;
    NotebookDetailEditorViewController& operator=(const NotebookDetailEditorViewController&) = delete;
    ~NotebookDetailEditorViewController() override;

    // Builds and shows the editor of the page: in the popover pointing at the
    // view (tablet) or pushed on the notebook stack (phone). Null for no page.
    static std::shared_ptr<NotebookDetailEditorViewController> presentNotebookPageDetailEditor(
        std::shared_ptr<Notebook> page, platform::View* view);
    // "No Folder", then, when folders exist, one row per folder.
    static Groups groupsList();

    const std::shared_ptr<Notebook>& notebook() const { return notebook_; }
    const std::shared_ptr<platform::TextView>& titleTextView() const { return titleTextView_; }
    void setTitleTextView(std::shared_ptr<platform::TextView> view) { titleTextView_ = std::move(view); }
    platform::View* presentationView() const { return presentationView_; }
    std::uint32_t characterLimit() const { return characterLimit_; }
    bool exceededFieldLength() const { return exceededFieldLength_; }
    // The add button (null while the folder field is hidden).
    platform::BarButtonItemRef addButton() const;

    // Ends title editing (the tap recogniser's action).
    void dismissKeyboard();
    // Stores the title shown when it differs from the page's; a changed page goes to the sync.
    void saveTitle(bool handToSync);

    // ---- the table screen ----
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    platform::Size contentSizeForViewInPopover() const override;
    bool shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation o) const override;

    // ---- its own delegate ----
    bool respondsTo(Operation operation) const override;
    void pzTableViewControllerDidLoad(PZTableViewController& table) override;
    void pzTableViewControllerDidAppear(PZTableViewController& table) override;
    bool pzTableViewControllerDidSelectRowWithData(PZTableViewController& table, PZTableDataRow& row,
                                                   bool willDismiss) override;
    void pzTableViewControllerRightButtonAction(PZTableViewController& table) override;
    void pzTableViewControllerWillDisappear(PZTableViewController& table, bool exiting) override;

    // The add-folder screen finished: a new folder becomes the page's; none leaves it.
    void addGroupViewControllerDidFinishWithNewGroupItem(AddGroupController& screen,
                                                         std::shared_ptr<Group> group) override;

    // Return closes the editor (the line break is never inserted); a change
    // past the limit leaves the text cut to it, vibrating the first time.
    bool textViewShouldChangeTextInRange(platform::TextView& view, platform::Range range,
                                         const std::string& replacement) override;

    // The popover may always close.
    bool respondsToShouldDismissPopover() const override { return true; }
    bool popoverControllerShouldDismissPopover(platform::PopoverController&) override { return true; }

private:
    void keyboardDidShow(const platform::Notification& notification);
    void keyboardWillHide();
    // Stores a folder as the page's and announces the change.
    void storeFolder(std::int32_t folder);
    void close();

    std::shared_ptr<Notebook> notebook_;
    std::shared_ptr<platform::TextView> titleTextView_;
    platform::View* presentationView_ = nullptr;
    std::uint32_t characterLimit_ = 0;
    bool exceededFieldLength_ = false;
};
