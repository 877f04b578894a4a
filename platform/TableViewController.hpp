#pragma once
// A screen whose view is a table and which is the table's data source and
// delegate. The table loads its data when the screen first appears.

#include <memory>

#include "platform/TableView.hpp"
#include "platform/ViewController.hpp"

namespace platform {

class TableViewController : public ViewController, public TableViewDataSource, public TableViewDelegate {
public:
    explicit TableViewController(TableViewStyle style = TableViewStyle::Plain, std::string nibName = "");

    TableView& tableView();
    const std::shared_ptr<TableView>& tableViewRef();
    void setTableView(std::shared_ptr<TableView> table);
    bool clearsSelectionOnViewWillAppear() const { return clearsSelection_; }
    void setClearsSelectionOnViewWillAppear(bool c) { clearsSelection_ = c; }

    void loadView() override;
    void viewWillAppear(bool animated) override;
    void setEditing(bool editing, bool animated) override;

    int tableViewNumberOfRowsInSection(TableView&, int) override { return 0; }
    TableViewCellRef tableViewCellForRowAtIndexPath(TableView&, IndexPath) override { return nullptr; }

private:
    TableViewStyle style_;
    std::shared_ptr<TableView> table_;
    bool clearsSelection_ = true;
};

}  // namespace platform
