/*
 * Builds a two-tab application whose delegate and appearance callbacks append plain lines to one
 * shared Log, so that a test can drive the screen and compare the order of what happened. App owns
 * the Log and hands it by reference to TaskList, which passes it on to each Detail it pushes.
 * TaskList is data source, text field delegate and alert delegate at once: the strings in tasks
 * are the model, and each change to them is followed by a matching table update. Building an App
 * already shows the window, so reports of that first appearance may be in the log before a test
 * sends its first command.
 */
#pragma once
// A small demo application for driver and terminal tests: two tabs; the
// first a navigation stack whose list has a quick-add field, a switch, a
// segmented control, rows that open a detail screen, and a Clear button that
// asks before it clears. Every report is written to `log`.

#include <memory>
#include <string>
#include <vector>

#include "platform/AlertView.hpp"
#include "platform/Control.hpp"
#include "platform/NavigationController.hpp"
#include "platform/TabBarController.hpp"
#include "platform/TableViewController.hpp"
#include "platform/TextField.hpp"

namespace demo {

using namespace platform;

// Lines are kept in the order of the calls, which is what the tests compare. The call operator
// lets a Log be used like a function, as in log_("field return").
struct Log {
    std::vector<std::string> lines;
    void operator()(const std::string& s) { lines.push_back(s); }
};

class Detail : public ViewController {
public:
    Detail(std::string title, Log& log) : log_(log) { setTitle(title); }
    void loadView() override {
        auto v = std::make_shared<View>(Screen::applicationFrame());
        auto label = std::make_shared<Label>(Rect(10, 10, 300, 30));
        // The title set in the constructor is read here, when the view is built, so a later
        // setTitle would not change this label.
        label->setText("Details of " + title());
        v->addSubview(label);
        setView(v);
    }
    void viewWillAppear(bool) override { log_("detail will appear"); }
    void viewDidAppear(bool) override { log_("detail did appear"); }
    void viewWillDisappear(bool) override { log_("detail will disappear"); }
    void viewDidDisappear(bool) override { log_("detail did disappear"); }

private:
    Log& log_;
};

class TaskList : public TableViewController, public TextFieldDelegate, public AlertViewDelegate {
public:
    explicit TaskList(Log& log) : TableViewController(TableViewStyle::Grouped), log_(log) {
        setTitle("Tasks");
        navigationItem().setRightBarButtonItem(std::make_shared<BarButtonItem>(
            "Clear", BarButtonItemStyle::Bordered, [this](BarButtonItem&) {
                // The answer comes back through alertViewClickedButtonAtIndex, because this list
                // is passed as the delegate. Nothing is removed until then.
                AlertView::create("Clear", "Remove every task?", this, "Cancel", {"Clear"})->show();
            }));
        // The three option controls are made once and kept as members, while cells are made afresh
        // for each request. Their text, on/off state and selection therefore outlast a reload of
        // the table.
        field_ = std::make_shared<TextField>(Rect(0, 0, 200, 31));
        field_->setPlaceholder("Quick Add");
        field_->setDelegate(this);
        sync_ = std::make_shared<Switch>();
        sync_->addTarget(this, [this](Control& c) {
            // The cast holds because this handler is attached to sync_ alone; the same goes for
            // the segmented control below.
            log_(std::string("switch ") + (static_cast<Switch&>(c).isOn() ? "on" : "off"));
        }, ControlEventValueChanged);
        sort_ = std::make_shared<SegmentedControl>(std::vector<std::string>{"Due", "Title"});
        // The first segment is chosen before the handler is added, so this initial choice writes
        // no sort line.
        sort_->setSelectedSegmentIndex(0);
        sort_->addTarget(this, [this](Control& c) {
            log_("sort " + std::to_string(static_cast<SegmentedControl&>(c).selectedSegmentIndex()));
        }, ControlEventValueChanged);
    }

    // Public so that tests can replace the rows directly; whoever does so must reload the table,
    // or its row count no longer agrees with this vector.
    std::vector<std::string> tasks{"Buy milk", "Call mum"};

    void viewWillAppear(bool animated) override {
        TableViewController::viewWillAppear(animated);
        log_("list will appear");
    }
    void viewDidAppear(bool) override { log_("list did appear"); }
    void viewWillDisappear(bool) override { log_("list will disappear"); }
    void viewDidDisappear(bool) override { log_("list did disappear"); }

    int numberOfSectionsInTableView(TableView&) override { return 2; }
    // The 3 goes with the names array and the choice of accessory views in the cell method: an
    // option row added here needs an entry in both.
    int tableViewNumberOfRowsInSection(TableView&, int s) override { return s == 0 ? 3 : static_cast<int>(tasks.size()); }
    std::optional<std::string> tableViewTitleForHeaderInSection(TableView&, int s) override {
        return s == 0 ? "Options" : "Tasks";
    }
    TableViewCellRef tableViewCellForRowAtIndexPath(TableView& t, IndexPath p) override {
        auto cell = std::make_shared<TableViewCell>();
        if (p.section == 0) {
            cell->setSelectionStyle(TableViewCellSelectionStyle::None);
            const char* names[] = {"Add", "Sync", "Sort"};
            cell->textLabel().setText(names[p.row]);
            cell->setAccessoryView(p.row == 0 ? std::shared_ptr<View>(field_)
                                   : p.row == 1 ? std::shared_ptr<View>(sync_) : std::shared_ptr<View>(sort_));
        } else {
            cell->textLabel().setText(tasks[static_cast<size_t>(p.row)]);
            cell->setAccessoryType(TableViewCellAccessoryType::DisclosureIndicator);
        }
        return cell;
    }
    std::optional<IndexPath> tableViewWillSelectRowAtIndexPath(TableView&, IndexPath p) override {
        log_("will select " + p.description());
        // Returning no path refuses the selection after it has been logged. Option rows thus never
        // reach the did-select method, which uses the row number as an index into tasks.
        if (p.section == 0) return std::nullopt;
        return p;
    }
    void tableViewDidSelectRowAtIndexPath(TableView& t, IndexPath p) override {
        log_("did select " + p.description());
        t.deselectRowAtIndexPath(p, true);
        navigationController()->pushViewController(
            std::make_shared<Detail>(tasks[static_cast<size_t>(p.row)], log_), true);
    }
    void tableViewCommitEditingStyle(TableView& t, TableViewCellEditingStyle, IndexPath p) override {
        log_("delete " + p.description());
        // The task goes before the table is told, since the table checks its deletion against the
        // row count that the data source now gives.
        tasks.erase(tasks.begin() + p.row);
        t.deleteRowsAtIndexPaths({p}, TableViewRowAnimation::Fade);
    }
    bool respondsToCommitEditingStyle() const override { return true; }
    bool tableViewCanEditRowAtIndexPath(TableView&, IndexPath p) override { return p.section == 1; }

    // The comma operator logs first and then yields true, as the call on the log returns nothing.
    bool textFieldShouldBeginEditing(TextField&) override { return log_("field should begin"), true; }
    void textFieldDidBeginEditing(TextField&) override { log_("field did begin"); }
    bool textFieldShouldChangeCharactersInRange(TextField&, Range r, const std::string& s) override {
        log_("field change " + std::to_string(r.location) + " '" + s + "'");
        return true;
    }
    bool textFieldShouldReturn(TextField& f) override {
        log_("field return");
        if (f.text().empty()) return false;
        // The text is copied into tasks before the field is emptied, and the row is inserted after
        // the vector has grown. With two tasks and "ab" typed, the size becomes 3 and the new row
        // is 1.2.
        tasks.push_back(f.text());
        f.setText("");
        tableView().insertRowsAtIndexPaths({{1, static_cast<int>(tasks.size()) - 1}}, TableViewRowAnimation::Top);
        return true;
    }
    void textFieldDidEndEditing(TextField&) override { log_("field did end"); }

    void alertViewClickedButtonAtIndex(AlertView&, int i) override {
        log_("alert button " + std::to_string(i));
        // Cancel is button 0 and Clear is button 1, so any other index leaves the tasks alone.
        if (i != 1) return;
        tasks.clear();
        tableView().reloadData();
    }

private:
    Log& log_;
    std::shared_ptr<TextField> field_;
    std::shared_ptr<Switch> sync_;
    std::shared_ptr<SegmentedControl> sort_;
};

// The demo's root: Tasks (a navigation stack) and Notes tabs, shown in a key window.
struct App {
    // Declared first and so destroyed last: the controllers below hold references to it and may
    // still report while they are torn down.
    Log log;
    std::shared_ptr<TaskList> list;
    std::shared_ptr<NavigationController> nav;
    std::shared_ptr<ViewController> notes;
    std::shared_ptr<TabBarController> tabs;
    std::shared_ptr<Window> window;

    App() {
        list = std::make_shared<TaskList>(log);
        nav = std::make_shared<NavigationController>(list);
        nav->setTitle("Tasks");
        // A fixed text, not a count: it does not follow the tasks as they are added or removed.
        nav->tabBarItem().setBadgeValue("2");
        notes = std::make_shared<ViewController>();
        notes->setTitle("Notes");
        tabs = std::make_shared<TabBarController>();
        tabs->setViewControllers({nav, notes});
        window = std::make_shared<Window>(Screen::bounds());
        window->setRootViewController(tabs);
        // Shown last, when both tabs and the root controller are in place.
        window->makeKeyAndVisible();
    }
};

}  // namespace demo
