#pragma once
// The notebook home in its table-framework form: "All Notes", then (while
// the folder field is shown) a "Folders" group with every folder, then "No
// Folder"; each row with its count badge opens its page list. It follows
// syncs, page changes and folder settings, and restores the saved notebook
// stack as the other home does. Main thread only.

#include <cstdint>
#include <optional>

#include "navigation/AppState.hpp"
#include "screens/notebook_settings/NotebookHomeRestore.hpp"
#include "ui/PZTableViewController.hpp"

class NotebookControllerS1 : public PZTableViewController,
                             public PZTableViewControllerDelegate,
                             public StateItemProtocol,
                             public NotebookHomeRestore {
public:
    NotebookControllerS1();
    ~NotebookControllerS1() override;

    // The rows: All Notes; the folders (while shown); No Folder.
    static Groups groupList();

    void showPageForGroupID(std::int32_t groupID) override;
    void showPageDetailForPageID(std::int32_t pageID) override;

    std::optional<StateItem> controllerState() override;
    bool shouldShowTabButton() const { return true; }

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;

    // ---- its own delegate ----
    bool respondsTo(Operation op) const override;
    void pzTableViewControllerConfigureCell(PZTableViewController&, PZTableDataRow& row, PZTableViewCell* cell) override;
    void pzTableViewControllerDidSelectDisclosureRowWithData(PZTableViewController&, PZTableDataRow& row) override;
    bool pzTableViewControllerShouldShowTabButton(PZTableViewController&) override { return true; }
};
