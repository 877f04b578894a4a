/*
 * Lists the help topics and opens the one that is tapped. The topic index travels inside the row:
 * topicGroups stores it as the row's group id, the delegate reads it back on a tap, and openTopic
 * checks it before showing the page. Count, order and titles come from DocPage.
 */
#include "screens/notebook_settings/settings/Documentation.hpp"

#include "platform/AlertView.hpp"
#include "screens/notebook_settings/settings/DocPage.hpp"
#include "shell/PZLocalization.hpp"
#include "sync/Reachability.hpp"
#include "ui/PZTableDataGroup.hpp"

namespace {

class DocumentationDelegate : public PZTableViewControllerDelegate {
public:
    bool respondsTo(Operation op) const override { return op == DidSelectDisclosureRow; }
    void pzTableViewControllerDidSelectDisclosureRowWithData(PZTableViewController& screen,
                                                            PZTableDataRow& row) override {
        // A row without a descriptor carries no topic index, so the tap is dropped.
        if (screen.identifier() != "Documentation" || !row.itemDescriptor()) return;
        Documentation::openTopic(static_cast<int>(row.itemDescriptor()->groupID()));
    }
};

PZTableViewController::Groups topicGroups() {
    std::vector<PZTableDataRowRef> rows;
    for (int topic = 0; topic < DocPage::topicCount(); ++topic)
        rows.push_back(SettingsPage::disclosureRow(topic, DocPage::englishTitle(topic)));
    return {PZTableDataGroup::groupWithRowsFromArray(rows)};
}

}  // namespace

Documentation::Documentation(std::string nibName, std::string title, Groups groups)
    : PZTableViewController(std::move(nibName), std::move(title), std::move(groups)),
      SettingsPageState("SettingsDocumentationHelp") {}

PZTableViewControllerDelegate& Documentation::classDelegate() {
    // Created at first use and never deleted, so the pointer given to setDelegate stays valid
    // until the process ends.
    static auto* delegate = new DocumentationDelegate();
    return *delegate;
}

std::shared_ptr<Documentation> Documentation::documentationController() {
    auto page = SettingsPage::make<Documentation>("Documentation", topicGroups());
    // The delegate ignores taps from a page whose identifier differs from this string.
    page->setIdentifier("Documentation");
    page->setDelegate(&classDelegate());
    return page;
}

std::vector<std::string> Documentation::titles() {
    std::vector<std::string> out;
    for (int topic = 0; topic < DocPage::topicCount(); ++topic)
        out.push_back(PZLocalization::localizedString(DocPage::englishTitle(topic)));
    return out;
}

void Documentation::openTopic(int topic) {
    // Checked here because DocPage reads an index out of range as the video: openTopic(-1) does
    // nothing instead of opening the player.
    if (topic < 0 || topic >= DocPage::topicCount()) return;
    if (topic == DocPage::kVideoTopic &&
        Reachability::reachabilityForInternetConnection()->currentReachabilityStatus() == Reachability::NotReachable) {
        platform::AlertView::create("Internet connection required",
                                    "Viewing the tutorial video requires an active internet connection.", nullptr, "Ok")
            ->show();
        return;
    }
    DocPage::displayDocPage(topic);
}
