#pragma once
// The notebook home screen, the first screen of the notebook stack (the
// second tab on a phone, the notebook master pane on a tablet): one grouped
// table whose first section holds "All Notes" and the header picture,
// followed by one collapsible section per kind of notebook list: "Folder"
// (while the folder field is shown: the recently used folders, then "Any
// Folder" and "No Folder", or "More..." once five are listed, or a help row
// when none was used) and "Recent" (Added, Modified). A row opens its page
// list; "More..." and a header's disclosure button open the group list. The
// open sections are kept in "NotebookExpandedFieldList". "Add Note" opens
// the quick-add sheet for a page, whose new page is shown.
//
// Each time it appears it starts the coordinator's start-up chores on a new
// worker thread and, while a saved stack is being restored, takes its own
// item off the saved stack and opens the screen saved above it. It saves
// itself as the notebook screens. Main thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "lists/PZItemDescriptor.hpp"
#include "navigation/AppState.hpp"
#include "screens/editing/QuickAddNotebookPage.hpp"
#include "screens/notebook_settings/NotebookHomeRestore.hpp"
#include "ui/HomeTableController.hpp"

class NotebookViewControllerS1 : public HomeTableController,
                                 public StateItemProtocol,
                                 public NotebookHomeRestore,
                                 public QuickAddDelegate {
public:
    static constexpr double kPictureHeight = 26;
    // Recently used folders listed before "More..." takes the place of "Any Folder" and "No Folder".
    static constexpr std::size_t kRecentFolderLimit = 5;
    // The interface file of the header picture row.
    static constexpr const char* kHeaderPictureFile = "NotebookHomeHeaderView";

    NotebookViewControllerS1();
    ~NotebookViewControllerS1() override;

    // --- lists ------------------------------------------------------------------------
    // The entries of a section row (none for anything but a page row); sets
    // the row's subgroup count.
    std::vector<PZItemDescriptor> listItemsForRowData(PZItemDescriptor& item) override;
    void buildLists();
    void updateTableCellLists();
    void saveExpandedFields() override;

    // --- quick add ------------------------------------------------------------------------
    void showQuickAddNoteController();
    const std::shared_ptr<QuickAddNotebookPage>& quickAddNoteController() const { return quickAddNoteController_; }
    // A page added with the Add button is handed to the page sync; a page is
    // shown; the sheet goes, dismissed by the screen that presented it.
    void modelObjectAdded(const std::shared_ptr<DBModelObject>& object, std::int32_t listType) override;

    // --- opening by id and restoring ---------------------------------------------------------
    void showPageForGroupID(std::int32_t groupID) override;
    void showPageDetailForPageID(std::int32_t pageID) override;
    void showRecentListForGroupID(std::int32_t groupID) override;
    // On a tablet the page opens by name; on a phone "NotebookAll" opens
    // without animation, a folder list page the Folder section's list, any
    // other the Recent section's list.
    void showSavedPageNamed(const std::string& pageName) override;

    // --- state ------------------------------------------------------------------------------
    std::optional<StateItem> controllerState() override;
    int navigationBarTitleType() const override { return 1; }
    bool shouldShowTabButton() const { return true; }
    bool shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation o) const override;

    // --- table ----------------------------------------------------------------------------------
    // "All Notes", then the header picture; a section's entries.
    std::optional<double> tableViewHeightForRowAtIndexPath(platform::TableView&, platform::IndexPath path) override;

    // --- view controller --------------------------------------------------------------------------
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;

protected:
    // "All Notes" and the header picture.
    int topSectionRows() const override { return 2; }
    platform::TableViewCellRef topSectionCell(platform::TableView& table, platform::IndexPath path,
                                              PZItemDescriptor* row) override;
    // The notebook's list types keep their scope.
    std::int32_t entryIconListType(const PZItemDescriptor& row) const override { return row.displayListTypeRaw(); }
    // A page row or "More..." opens the group list, any other row its page list.
    std::shared_ptr<platform::ViewController> makeScreenForRow(PZItemDescriptor& row) override;
    // Pushed with animation unless a saved stack is being restored.
    void pushScreen(const std::shared_ptr<platform::ViewController>& screen) override;
    void openPageNamed(const std::string& pageName) override;
    // A section below the first reaches over the header under it while it opens.
    double openingShadow(int section, int count, bool last) const override;

private:
    void settingsChanged();
    // The section row of a list type; null without one.
    PZItemDescriptor* sectionRowOfType(std::int32_t listType);

    std::shared_ptr<QuickAddNotebookPage> quickAddNoteController_;
};
