/*
 * Builds a navigation controller around a grouped table whose single row repeats the title, with
 * nothing to tap.
 */
#include "cli/PlaceholderHome.hpp"

#include "platform/NavigationController.hpp"
#include "platform/TableViewController.hpp"

namespace {

class PlaceholderList : public platform::TableViewController {
public:
    PlaceholderList() : TableViewController(platform::TableViewStyle::Grouped) { setTitle("Plinkora"); }
    // The same for whatever section is asked about, as the cell below is, which ignores its index
    // path.
    int tableViewNumberOfRowsInSection(platform::TableView&, int) override { return 1; }
    platform::TableViewCellRef tableViewCellForRowAtIndexPath(platform::TableView&, platform::IndexPath) override {
        auto cell = std::make_shared<platform::TableViewCell>(platform::TableViewCellStyle::Default, "");
        cell->textLabel().setText("Plinkora");
        // The row leads nowhere, so it must not light up as if it did when touched.
        cell->setSelectionStyle(platform::TableViewCellSelectionStyle::None);
        return cell;
    }
};

}  // namespace

std::shared_ptr<platform::ViewController> makePlaceholderHome() {
    return std::make_shared<platform::NavigationController>(std::make_shared<PlaceholderList>());
}
