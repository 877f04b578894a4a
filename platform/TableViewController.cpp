/*
 * Makes sure a table exists by the time the view is loaded, connects it to this controller and
 * passes appearance and editing changes on to it. tableView() loads the view first if need be.
 */
#include "platform/TableViewController.hpp"

namespace platform {

TableViewController::TableViewController(TableViewStyle style, std::string nibName)
    : ViewController(std::move(nibName)), style_(style) {}

void TableViewController::loadView() {
    if (!nibName().empty()) ViewController::loadView();
    // A table set earlier wins, then a loaded view that is itself a table, and only then a new
    // one.
    if (!table_) {
        if (auto t = std::dynamic_pointer_cast<TableView>(isViewLoaded() ? view() : nullptr)) {
            setTableView(t);
        } else {
            auto table = std::make_shared<TableView>(Screen::applicationFrame(), style_);
            table->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
            setTableView(table);
        }
    }
    if (!isViewLoaded()) setView(table_);
}

TableView& TableViewController::tableView() { return *tableViewRef(); }

const std::shared_ptr<TableView>& TableViewController::tableViewRef() {
    // Called for its effect: loading the view is what fills table_.
    view();
    return table_;
}

void TableViewController::setTableView(std::shared_ptr<TableView> table) {
    table_ = std::move(table);
    if (!table_) return;
    // A data source or delegate that the table already has is kept.
    if (!table_->dataSource()) table_->setDataSource(this);
    if (!table_->delegate()) table_->setDelegate(this);
}

void TableViewController::viewWillAppear(bool animated) {
    if (!table_) return;
    // Only a table that hasn't loaded yet is filled here; later appearances keep its rows.
    if (!table_->hasLoaded()) table_->reloadData();
    if (clearsSelection_)
        if (auto p = table_->indexPathForSelectedRow()) table_->deselectRowAtIndexPath(*p, animated);
}

void TableViewController::setEditing(bool editing, bool animated) {
    ViewController::setEditing(editing, animated);
    if (table_) table_->setEditing(editing, animated);
}

}  // namespace platform
