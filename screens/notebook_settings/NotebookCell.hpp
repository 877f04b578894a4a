#pragma once
// A notebook page's row in the page list: a NotebookDetail filling the
// cell, read out as the page's spoken label. The list tree controller makes
// and reuses these under "TodoTableCell". Main thread.

#include <memory>

#include "platform/TableView.hpp"
#include "platform/TableViewCell.hpp"
#include "screens/notebook_settings/NotebookDetail.hpp"

class NotebookCell : public platform::TableViewCell {
public:
    NotebookCell();
    std::string kindName() const override { return "NotebookCell"; }

    // A new cell (the cell the row's interface file holds).
    static std::shared_ptr<NotebookCell> notebookCell();

    NotebookDetail* detail() const { return detail_.get(); }
    platform::TableView* myTableView() const { return myTableView_; }
    void setMyTableView(platform::TableView* table) { myTableView_ = table; }
    // The notebook look of the selected row's background: no bottom separator.
    void setNotebook(bool notebook);

    // The detail view gets the page; the cell is spoken as the page.
    void setNote(std::shared_ptr<Notebook> note);
    void layoutSubviews() override;

private:
    std::shared_ptr<NotebookDetail> detail_;
    platform::TableView* myTableView_ = nullptr;
};
